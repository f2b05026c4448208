// A condition row's subjects and the condition each starts with, the
// builder's default condition, and the value rules of the rows (date order,
// tag chips and menus, scale glyphs).
#include "Browser/ConditionSubject.h"
#include "Browser/ConditionValues.h"
#include "Browser/FilterBuilderDefaults.h"
#include "Harness/BrowserStateFixture.h"

#include <gtest/gtest.h>

namespace frondel::test {
namespace {

using N = FilterNode;
using S = ConditionSubject;
using K = ConditionSubject::Kind;

// The base SetUp runs before the library is opened, and the tests then read properties and tags
// through store. An override that skipped the base call would leave out the fixture's own
// preparation.
class ConditionSubjectTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
    }
    // A fixed day instead of the clock, so that expected dates can be written down. It is midnight
    // in local time converted to UTC: in a zone two hours ahead that is 22:00 on 31 May.
    // Comparisons still hold in any zone, because the same value goes into the call and into the
    // expectation.
    QDateTime today() const { return QDateTime(QDate(2024, 6, 1), QTime(0, 0)).toUTC(); }
};

TEST_F(ConditionSubjectTest, ChoosingASubjectGivesItsDefaultCondition)
{
    // The mode is Meaning and the text is not empty, so the cases can tell what is carried over to
    // a new subject (the mode) from what is cleared (the word "sea").
    const N meaningProse = N::text(N::TextTarget::prose(), N::TextMode::Meaning, QStringLiteral("sea"));
    const N tagsOnPlaces = N::tags(places, N::TagMode::AllOf, {beach});
    struct Case
    {
        const char *what;
        S chosen;
        N current;
        // Empty when the choice must leave the condition alone, as opposed to replacing it with an
        // equal one.
        std::optional<N> expected;
    };
    // Moving between text subjects keeps Meaning but empties the text; coming from tags there is
    // no text mode to keep, so it starts as Fuzzy. A select property starts with no tags, a scale
    // at "at least 3", and a date with both ends on today. Choosing the subject a condition
    // already has gives nothing, so the tags picked for places are not lost. Property 9999 is not
    // in the catalog and gives nothing either.
    const Case cases[] = {
        {"text keeps the mode", S::of(K::Description), meaningProse,
         N::text(N::TextTarget::description(), N::TextMode::Meaning, QString())},
        {"text property keeps the mode", S::field(notes), meaningProse,
         N::text(N::TextTarget::field(notes), N::TextMode::Meaning, QString())},
        {"from tags, text is fuzzy", S::of(K::Prose), tagsOnPlaces,
         N::text(N::TextTarget::prose(), N::TextMode::Fuzzy, QString())},
        {"select property", S::field(places), meaningProse, N::tags(places, N::TagMode::AnyOf, {})},
        {"yes/no property", S::field(drone), meaningProse, N::boolean(drone, BoolFilterState::Yes)},
        {"scale property", S::field(rating), meaningProse, N::scale(rating, N::ScaleOp::AtLeast, 3)},
        {"orientation", S::of(K::Orientation), meaningProse, N::orientation(MediaItem::Orientation::Portrait)},
        {"created", S::of(K::Created), meaningProse,
         N::date(N::DateField::Created, N::DateOp::OnOrAfter, today(), today())},
        {"imported", S::of(K::Imported), meaningProse,
         N::date(N::DateField::Imported, N::DateOp::OnOrAfter, today(), today())},
        {"status", S::of(K::Status), meaningProse, N::status(N::MatchOp::Equals, ClipStatus::New)},
        {"AI status", S::of(K::AIStatus), meaningProse, N::aiStatus(N::MatchOp::Equals, N::AIStatusFilter::Pending)},
        // Nothing happens.
        {"same subject", S::of(K::Prose), meaningProse, std::nullopt},
        {"same property", S::field(places), tagsOnPlaces, std::nullopt},
        {"a tag list without property reads as Name", S::of(K::Name), N::tags(std::nullopt, N::TagMode::AnyOf, {beach}),
         std::nullopt},
        {"a property that is gone", S::field(9999), meaningProse, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(S::conditionFor(c.chosen, c.current, store->fields(), today()), c.expected) << c.what;
}

TEST_F(ConditionSubjectTest, SubjectsOfConditionsAndTheirTitles)
{
    EXPECT_EQ(S::of(N::scale(rating, N::ScaleOp::AtMost, 2)), S::field(rating));
    EXPECT_EQ(S::of(N::date(N::DateField::Imported, N::DateOp::Between, {}, {})), S::of(K::Imported));
    // A group has no subject of its own and reads as Name, the same fallback as for a tag list
    // without a property.
    EXPECT_EQ(S::of(N::group(N::GroupOp::Any, {})), S::of(K::Name));
    EXPECT_EQ(S::field(rating).title(store->fields()), QStringLiteral("Rating"));
    QStringList fixed;
    // The fixed subjects are titled with an empty property list, which shows that their titles do
    // not depend on the catalog. The bar after each run makes the grouping part of the comparison:
    // six subjects in the first run, two in the second.
    for (const QList<S> &run : S::fixedRuns()) {
        for (const S &s : run)
            fixed.append(s.title({}));
        fixed.append(QStringLiteral("|"));
    }
    EXPECT_EQ(fixed.join(QLatin1Char(',')),
              QStringLiteral("Any text,Name,Description,Orientation,Created,Imported,|,Status,AI status,|"));
}

TEST_F(ConditionSubjectTest, ANewRowStartsOnTheFirstSelectPropertyElseOnNames)
{
    EXPECT_EQ(FilterBuilderDefaults::condition(*store), N::tags(places, N::TagMode::AnyOf, {}));
    // The rows are deleted directly in the database, behind the store's back, so the catalog must
    // be reloaded before the default is asked for again. With no select property left, the row
    // starts as an empty fuzzy search on names.
    execute(QStringLiteral("DELETE FROM field WHERE type IN ('multiSelect', 'singleSelect')"));
    store->reloadCatalog();
    EXPECT_EQ(FilterBuilderDefaults::condition(*store), N::text(N::TextTarget::name(), N::TextMode::Fuzzy, QString()));
}

TEST_F(ConditionSubjectTest, DatesStayInOrder)
{
    const QDateTime mar = QDateTime(QDate(2024, 3, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime apr = mar.addMonths(1);
    const QDateTime may = mar.addMonths(2);
    // The range runs from 1 March to 1 April; the edits below move one end past the other or keep
    // it inside.
    const N::Date between{N::DateField::Created, N::DateOp::Between, mar, apr};
    // A start of 1 May lies after the end, so the end is pulled along and both are 1 May. The end
    // just set by the user wins over the other one.
    EXPECT_EQ(ConditionValues::withFrom(between, may), N::date(N::DateField::Created, N::DateOp::Between, may, may));
    // 4 March is still before 1 April, so only the start changes.
    EXPECT_EQ(ConditionValues::withFrom(between, mar.addDays(3)),
              N::date(N::DateField::Created, N::DateOp::Between, mar.addDays(3), apr));
    // The mirror case: an end of 29 February lies before the start, and the start follows it back.
    EXPECT_EQ(ConditionValues::withTo(between, mar.addDays(-1)),
              N::date(N::DateField::Created, N::DateOp::Between, mar.addDays(-1), mar.addDays(-1)));
    EXPECT_EQ(ConditionValues::withTo(between, may), N::date(N::DateField::Created, N::DateOp::Between, mar, may));
}

TEST_F(ConditionSubjectTest, TagChipsAndMenus)
{
    using namespace ConditionValues;
    const QList<FieldOption> placeTags = fieldTags(store->tags(), places);
    // The four are beach, city, people and mountain. The count is asserted first because the menu
    // checks below rely on knowing what is left over.
    ASSERT_EQ(placeTags.size(), 4);
    EXPECT_TRUE(fieldTags(store->tags(), std::nullopt).isEmpty());

    // chipIDs receives ids without names, so the order of the chips comes from the ids alone and
    // does not change with the set's iteration order.
    EXPECT_EQ(chipIDs({people, beach, city}), (QList<qint64>{beach, city, people}));
    const auto names = [](const QList<FieldOption> &tags) {
        QStringList list;
        for (const FieldOption &t : tags)
            list.append(t.name);
        return list.join(QLatin1Char(','));
    };
    // The catalog is by name; the add menu leaves out chosen tags, a chip's
    // menu keeps its own.
    EXPECT_EQ(names(menuTags(placeTags, {beach, city}, std::nullopt)), QStringLiteral("Mountain,People"));
    // The third argument is the chip whose menu is open. City stays in its own menu although it is
    // chosen, while Beach, which belongs to another chip, is left out.
    EXPECT_EQ(names(menuTags(placeTags, {beach, city}, city)), QStringLiteral("City,Mountain,People"));
    // Picking from a chip's menu replaces that chip's tag: city goes, people comes, beach is
    // untouched. Without a chip, as in the next check, the tag is added.
    EXPECT_EQ(picking({beach, city}, city, people), (QSet<qint64>{beach, people}));
    EXPECT_EQ(picking({beach}, std::nullopt, city), (QSet<qint64>{beach, city}));
    // Picking the tag a chip already has must change nothing. The old tag has to go before the new
    // one is added; the other way round the set would end up empty.
    EXPECT_EQ(picking({beach}, beach, beach), (QSet<qint64>{beach}));
    // The add menu shows as long as one tag is left to pick: with three of four chosen it does,
    // with all four it does not, nor does it for a property without tags.
    EXPECT_TRUE(showsAddMenu(placeTags, {beach, city, people}));
    EXPECT_FALSE(showsAddMenu(placeTags, {beach, city, people, mountain}));
    EXPECT_FALSE(showsAddMenu({}, {}));
    EXPECT_EQ(addMenuTitle({}), QStringLiteral(u"choose tag\u2026"));
    EXPECT_EQ(addMenuTitle({beach}), QStringLiteral(u"add\u2026"));
}

TEST_F(ConditionSubjectTest, ScaleValuesUseTheShapesGlyph)
{
    using namespace ConditionValues;
    const struct
    {
        const char *shape;
        QString three;
    } cases[] = {{"star", QStringLiteral(u"\u2605\u2605\u2605")}, {"heart", QStringLiteral(u"\u2665\u2665\u2665")},
                 {"dot", QStringLiteral(u"\u25CF\u25CF\u25CF")},   {"flame", QStringLiteral("3")},
                 {"number", QStringLiteral("3")}};
    for (const auto &c : cases) {
        // The shape is changed in the database for each case, so the catalog is reloaded before
        // the glyph is looked up.
        execute(QStringLiteral("UPDATE field SET scaleSymbol = '%1' WHERE id = %2").arg(QLatin1String(c.shape)).arg(rating));
        store->reloadCatalog();
        // A shape with a glyph repeats it once per point, so 3 gives three stars. "flame" and
        // "number" have no glyph here and show the digit.
        EXPECT_EQ(scaleValueTitle(scaleGlyph(store->fields(), rating), 3), c.three) << c.shape;
    }
    // An unknown property has no glyph either, and its value falls back to the number.
    EXPECT_EQ(scaleValueTitle(scaleGlyph(store->fields(), 9999), 5), QStringLiteral("5"));
}

} // namespace
} // namespace frondel::test
