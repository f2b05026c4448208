// EntryList: a list of shared entries that reads and compares like a
// QList<LibraryEntry>.
#include "Query/EntryList.h"

#include <gtest/gtest.h>

using namespace frondel;

namespace {

LibraryEntry entry(const QString &id, const QString &name = {})
{
    LibraryEntry e;
    e.clip.id = id;
    e.clip.name = name;
    return e;
}

} // namespace

TEST(EntryListTest, ComparesByContentsWhetherSharedOrNot)
{
    const EntryList ab{entry(QStringLiteral("A")), entry(QStringLiteral("B"))};
    const EntryList copy = ab;
    struct Case
    {
        const char *what;
        EntryList other;
        bool equal;
    };
    const Case cases[] = {
        {"the same list", copy, true},
        {"the same elements in a list of their own", EntryList::ofHandles({ab.handle(0), ab.handle(1)}), true},
        {"equal entries, not shared", EntryList{entry(QStringLiteral("A")), entry(QStringLiteral("B"))}, true},
        {"one entry changed", EntryList{entry(QStringLiteral("A")), entry(QStringLiteral("B"), QStringLiteral("x"))},
         false},
        {"another order", EntryList{entry(QStringLiteral("B")), entry(QStringLiteral("A"))}, false},
        {"shorter", EntryList{entry(QStringLiteral("A"))}, false},
        {"empty", EntryList{}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ab == c.other, c.equal) << c.what;
        EXPECT_EQ(c.other == ab, c.equal) << c.what;
        const QList<LibraryEntry> plain = c.other.toList();
        EXPECT_EQ(ab == plain, c.equal) << c.what;
        EXPECT_EQ(plain == ab, c.equal) << c.what;
    }
}

TEST(EntryListTest, AReplacedEntryLeavesOtherListsAsTheyWere)
{
    EntryList list{entry(QStringLiteral("A"), QStringLiteral("one")), entry(QStringLiteral("B"))};
    const EntryList taken = list;
    list.replace(0, entry(QStringLiteral("A"), QStringLiteral("two")));
    EXPECT_EQ(list[0].clip.name, QStringLiteral("two"));
    EXPECT_EQ(taken[0].clip.name, QStringLiteral("one"));
    EXPECT_EQ(list.handle(1), taken.handle(1));

    // Reads like a list: iteration, ends, a plain copy.
    QStringList ids;
    for (const LibraryEntry &e : list)
        ids.append(e.id());
    EXPECT_EQ(ids, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(list.first().id(), QStringLiteral("A"));
    EXPECT_EQ(list.last().id(), QStringLiteral("B"));
    EXPECT_EQ(std::distance(list.cbegin(), list.cend()), 2);
    const QList<LibraryEntry> plain = list;
    EXPECT_TRUE(plain == list);
}
