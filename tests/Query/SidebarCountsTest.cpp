// The sidebar's numbers: totals and AI counts include archived clips, the
// tag, yes/no and scale counts leave them out, and every shelf's count
// matches what the shelf lists.
#include "Query/ClipQueryFixture.h"

#include "Query/ClipQuery.h"

namespace frondel::test {
namespace {

class SidebarCountsTest : public ClipQueryFixture
{
protected:
    SidebarCounts counts()
    {
        return db().read([](Connection &c) { return ClipQuery::sidebarCounts(c); });
    }
    void clip(const char *id, const char *status, const char *aiState = nullptr, const char *aiError = nullptr)
    {
        ClipRow c;
        c.id = QString::fromLatin1(id);
        c.status = QString::fromLatin1(status);
        if (aiState)
            c.aiState = QString::fromLatin1(aiState);
        if (aiError)
            c.aiError = QString::fromLatin1(aiError);
        addClip(c);
    }
};

TEST_F(SidebarCountsTest, AnEmptyLibraryCountsNothing)
{
    const SidebarCounts empty = counts();
    EXPECT_EQ(empty, SidebarCounts());
    for (const Shelf shelf : allCases<Shelf>())
        EXPECT_EQ(empty.count(shelf), 0) << rawValue(shelf).toStdString();
}

TEST_F(SidebarCountsTest, CountsEveryKind)
{
    clip("A", "new", "queued", "boom");
    clip("B", "draft", "processing");
    clip("C", "ready");
    clip("D", "ready", nullptr, "failed");
    clip("E", "archive", "queued");
    clip("F", "odd");

    const qint64 mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"));
    const qint64 calm = addTag(mood, QStringLiteral("calm"));
    const qint64 wild = addTag(mood, QStringLiteral("wild"));
    tag(QStringLiteral("A"), calm);
    tag(QStringLiteral("C"), calm);
    tag(QStringLiteral("E"), calm); // archived: not counted
    tag(QStringLiteral("E"), wild);

    const qint64 drone = addField(QStringLiteral("Drone"), QStringLiteral("boolean"));
    setBool(QStringLiteral("A"), drone, true);
    setBool(QStringLiteral("B"), drone, false);
    setBool(QStringLiteral("C"), drone, true);
    setBool(QStringLiteral("E"), drone, false);
    setValue(QStringLiteral("D"), drone, {}, {}, {});

    const qint64 rating = addField(QStringLiteral("Rating"), QStringLiteral("scale"));
    const qint64 low = addField(QStringLiteral("Low"), QStringLiteral("scale"));
    setInt(QStringLiteral("A"), rating, 4);
    setInt(QStringLiteral("B"), rating, 6);
    setInt(QStringLiteral("C"), rating, 2);
    setInt(QStringLiteral("D"), rating, 4);
    setInt(QStringLiteral("E"), rating, 5);
    setInt(QStringLiteral("A"), low, 2);

    SidebarCounts expected;
    expected.all = 6;
    expected.byStatus = {{ClipStatus::New, 1}, {ClipStatus::Draft, 1}, {ClipStatus::Ready, 2},
                         {ClipStatus::Archive, 1}};
    expected.withAI = 3;
    expected.aiFailed = 2;
    expected.byTag = {{calm, 2}};
    expected.byBool = {{drone, {{true, 2}, {false, 1}}}};
    expected.byScaleAtLeast = {{rating, {{5, 1}, {4, 3}, {3, 3}}}};
    const SidebarCounts actual = counts();
    EXPECT_EQ(actual.all, expected.all);
    EXPECT_EQ(actual.byStatus, expected.byStatus);
    EXPECT_EQ(actual.withAI, expected.withAI);
    EXPECT_EQ(actual.aiFailed, expected.aiFailed);
    EXPECT_EQ(actual.byTag, expected.byTag);
    EXPECT_EQ(actual.byBool, expected.byBool);
    EXPECT_EQ(actual.byScaleAtLeast, expected.byScaleAtLeast);
    EXPECT_FALSE(actual.byScaleAtLeast.contains(low)) << "no value reaches 3";

    // The odd status counts in the all shelf only.
    EXPECT_EQ(actual.count(Shelf::All), 6);
    EXPECT_EQ(actual.count(Shelf::Library), 2);
    EXPECT_EQ(actual.count(Shelf::InProgress), 2);
    EXPECT_EQ(actual.count(Shelf::Archive), 1);

    // Each shelf's count is the length of its listing.
    for (const Shelf shelf : allCases<Shelf>()) {
        const int listed = db().read([&](Connection &c) {
            return int(ClipQuery::loadEntries(SidebarSelection::shelf(shelf),
                                              ClipSortOrder::newestImportFirst(), {}, {}, c)
                           .entries.size());
        });
        EXPECT_EQ(actual.count(shelf), listed) << rawValue(shelf).toStdString();
    }
}

} // namespace
} // namespace frondel::test
