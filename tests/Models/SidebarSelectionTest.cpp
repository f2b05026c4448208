/*
 * Checks that a sidebar selection can serve as a hash key and that enum values convert to and from
 * their raw words. The key test uses rows that share numbers across kinds, so that kind and
 * arguments must all take part in equality. The raw value test pins exact words, which do not
 * always match the enum names, and expects an unknown word to give no value.
 */
#include "Models/SidebarSelection.h"

#include "Models/AIState.h"
#include "Models/BoolFilterState.h"
#include "Models/ClipStatus.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace frondel;

TEST(SidebarSelection, EachRowIsItsOwnKey)
{
    // The number 3 occurs as a view, a tag, a yes/no value and a scale. The last rows differ by
    // one argument at a time: the threshold (4 or 5), then the id (3 or 4).
    const QList<SidebarSelection> rows{
        SidebarSelection::shelf(Shelf::Library), SidebarSelection::shelf(Shelf::All),
        SidebarSelection::view(3),               SidebarSelection::tag(3),
        SidebarSelection::boolValue(3, true),    SidebarSelection::boolValue(3, false),
        SidebarSelection::scaleAtLeast(3, 4),    SidebarSelection::scaleAtLeast(3, 5),
        SidebarSelection::scaleAtLeast(4, 4),
    };
    QHash<SidebarSelection, int> state;
    for (int i = 0; i < rows.size(); ++i)
        state.insert(rows[i], i);
    // Inserting an equal key replaces the earlier entry, so two rows that compared equal would
    // make the hash smaller than the list.
    EXPECT_EQ(state.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(state.value(rows[i], -1), i);
        for (int j = 0; j < rows.size(); ++j)
            EXPECT_EQ(rows[i] == rows[j], i == j) << i << " " << j;
    }
    EXPECT_EQ(SidebarSelection::boolValue(7, true), SidebarSelection::boolValue(7, true));
    // QHash finds a key only if equal keys also hash alike.
    EXPECT_EQ(qHash(SidebarSelection::tag(9)), qHash(SidebarSelection::tag(9)));
}

TEST(RawValues, ShelvesStatusesAndStates)
{
    EXPECT_EQ(rawValue(Shelf::Library), QStringLiteral("ready"));
    // The raw word for the Library shelf is "ready", so the enum's own name is not accepted.
    EXPECT_FALSE(fromRaw<Shelf>(QStringLiteral("library")));
    EXPECT_EQ(fromRaw<Shelf>(QStringLiteral("inProgress")), Shelf::InProgress);
    // The comparison is ordered, so moving a shelf in the list fails here.
    const auto shelves = allCases<Shelf>();
    EXPECT_EQ(QList<Shelf>(shelves.begin(), shelves.end()),
              (QList<Shelf>{Shelf::Library, Shelf::All, Shelf::InProgress, Shelf::Archive}));

    EXPECT_EQ(rawValue(ClipStatus::New), QStringLiteral("new"));
    EXPECT_EQ(fromRaw<ClipStatus>(QStringLiteral("archive")), ClipStatus::Archive);
    // An old status word is converted when a saved predicate is decoded, not by this lookup.
    EXPECT_FALSE(fromRaw<ClipStatus>(QStringLiteral("processed")));
    EXPECT_EQ(fromRaw<AIState>(QStringLiteral("processing")), AIState::Processing);
    EXPECT_FALSE(fromRaw<AIState>(QString()));
    EXPECT_EQ(fromRaw<BoolFilterState>(QStringLiteral("notSet")), BoolFilterState::NotSet);
    EXPECT_FALSE(fromRaw<BoolFilterState>(QStringLiteral("true")));
}
