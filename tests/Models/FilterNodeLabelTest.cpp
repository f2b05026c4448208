// Condition labels against a real store's catalog: property and tag names
// as they stand now, the fallbacks for ones that are gone, and text and
// dates as people read them.
#include "Harness/BrowserStateFixture.h"
#include "Models/FilterNode.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace frondel::test {
namespace {

using N = FilterNode;
using TM = FilterNode::TagMode;

// Gives the label tests an opened fixture library and a fixed locale, so that the expected date
// texts do not depend on the machine running them.
class FilterNodeLabelTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the library is opened, and TearDown undoes things in the
        // reverse order.
        BrowserStateFixture::SetUp();
        // The default locale is shared by the whole process. English (United States) yields the
        // "Mar 3, 2024" form that the expected labels spell out.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        openFixtureLibrary();
    }
    void TearDown() override
    {
        // Puts the system locale back so that tests run later in the same process do not inherit
        // the US one.
        QLocale::setDefault(QLocale::system());
        BrowserStateFixture::TearDown();
    }

    // Noon UTC stays on the same calendar day in zones less than twelve hours away, so the
    // expected dates hold there too.
    static QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0), QTimeZone::utc()); }
};

TEST_F(FilterNodeLabelTest, EveryKindOfNodeReadsAsOneLine)
{
    // An id used both as a property and as a tag that the catalog does not know.
    constexpr qint64 gone = 9999;
    const N statusNew = N::status(N::MatchOp::Equals, ClipStatus::New);
    struct Case
    {
        N node;
        QString expected;
    };
    // AnyOf joins tag names with "or", AllOf with "+", and NoneOf puts "not" in front. The
    // in-field modes ignore the ids, so NoneInField with beach still reads "none". Where a
    // property is gone, in-field labels fall back to "Tags", while scale and text labels fall back
    // to "Property". If no tag name is left, AnyOf gives an empty label but NoneOf keeps its "not
    // ". OnOrAfter shows only the first date and OnOrBefore only the second, though both nodes
    // carry two. An empty All group has no text, while an empty Any group keeps its "any of: ".
    const Case cases[] = {
        // Tags: ascending ids, names of the catalog; a tag that is gone is left out.
        {N::tags(places, TM::AnyOf, {city, beach}), QStringLiteral("Places: Beach or City")},
        {N::tags(places, TM::AllOf, {people, beach}), QStringLiteral("Places: Beach + People")},
        {N::tags(places, TM::NoneOf, {mountain}), QStringLiteral("not Places: Mountain")},
        {N::tags(places, TM::AnyOf, {beach, gone}), QStringLiteral("Places: Beach")},
        {N::tags(std::nullopt, TM::AnyOf, {beach}), QStringLiteral("Beach")},
        {N::tags(places, TM::AnyInField, {}), QStringLiteral("Places: any")},
        {N::tags(places, TM::NoneInField, {beach}), QStringLiteral("Places: none")},
        // A property and its tags that are gone.
        {N::tags(gone, TM::AnyOf, {gone}), QString()},
        {N::tags(gone, TM::NoneOf, {gone}), QStringLiteral("not ")},
        {N::tags(gone, TM::AnyInField, {}), QStringLiteral("Tags: any")},
        {N::tags(std::nullopt, TM::NoneInField, {}), QStringLiteral("Tags: none")},
        // Yes/no and scale.
        {N::boolean(drone, BoolFilterState::Yes), QStringLiteral("Drone: Yes")},
        {N::boolean(drone, BoolFilterState::NotSet), QStringLiteral("Drone: Not set")},
        {N::scale(rating, N::ScaleOp::AtLeast, 4), QStringLiteral(u"Rating \u2265 4")},
        {N::scale(rating, N::ScaleOp::Exactly, 2), QStringLiteral("Rating = 2")},
        {N::scale(gone, N::ScaleOp::AtMost, 3), QStringLiteral(u"Property \u2264 3")},
        // Text, as typed.
        {N::text(N::TextTarget::prose(), N::TextMode::Fuzzy, QStringLiteral("sun")),
         QStringLiteral(u"Text \u2248 \u201Csun\u201D")},
        {N::text(N::TextTarget::name(), N::TextMode::Includes, QStringLiteral("beach")),
         QStringLiteral(u"Name includes \u201Cbeach\u201D")},
        {N::text(N::TextTarget::prose(), N::TextMode::Meaning, QStringLiteral("  dogs ")),
         QStringLiteral(u"About \u201C  dogs \u201D")},
        {N::text(N::TextTarget::description(), N::TextMode::Meaning, QStringLiteral("calm")),
         QStringLiteral(u"Description about \u201Ccalm\u201D")},
        {N::text(N::TextTarget::field(notes), N::TextMode::Fuzzy, QStringLiteral("neon")),
         QStringLiteral(u"Notes \u2248 \u201Cneon\u201D")},
        {N::text(N::TextTarget::field(gone), N::TextMode::Includes, QStringLiteral("x")),
         QStringLiteral(u"Property includes \u201Cx\u201D")},
        // Orientation, dates, statuses.
        {N::orientation(MediaItem::Orientation::Landscape), QStringLiteral("Landscape")},
        {N::date(N::DateField::Created, N::DateOp::Between, day(2024, 3, 3), day(2024, 4, 1)),
         QStringLiteral(u"Created Mar 3, 2024 \u2013 Apr 1, 2024")},
        {N::date(N::DateField::Imported, N::DateOp::OnOrAfter, day(2024, 3, 3), day(2025, 1, 1)),
         QStringLiteral(u"Imported \u2265 Mar 3, 2024")},
        {N::date(N::DateField::Imported, N::DateOp::OnOrBefore, day(2020, 1, 1), day(2024, 12, 24)),
         QStringLiteral(u"Imported \u2264 Dec 24, 2024")},
        {N::status(N::MatchOp::Differs, ClipStatus::Archive), QStringLiteral("Status is not Archived")},
        {N::aiStatus(N::MatchOp::Differs, N::AIStatusFilter::None), QStringLiteral("AI is not Nothing")},
        {N::aiStatus(N::MatchOp::Equals, N::AIStatusFilter::InProgress), QStringLiteral("AI is In progress")},
        // Groups, nested.
        {N::group(N::GroupOp::All,
                  {statusNew, N::group(N::GroupOp::Any, {N::orientation(MediaItem::Orientation::Portrait),
                                                        N::orientation(MediaItem::Orientation::Square)})}),
         QStringLiteral(u"Status is New + any of: Portrait \u00B7 Square")},
        {N::group(N::GroupOp::All, {}), QString()},
        {N::group(N::GroupOp::Any, {}), QStringLiteral("any of: ")},
    };
    // The node's JSON is printed on failure because many expected labels look alike and an empty
    // one would say nothing about its row.
    for (const Case &c : cases)
        EXPECT_EQ(c.node.label(store->labelCatalog()), c.expected) << c.node.toJsonText().toStdString();
}

// Labels are worked out from ids and the current catalog on each call, so a node stores no names
// that could go stale after a rename.
TEST_F(FilterNodeLabelTest, TheLooseTagsPropertyGivesNoPrefixAndRenamesShowAtOnce)
{
    // The names are changed by SQL rather than through the store, so reloadCatalog has to run
    // before the labels are read.
    execute(QStringLiteral("UPDATE field SET name = 'Tags' WHERE id = %1").arg(places));
    store->reloadCatalog();
    EXPECT_EQ(N::tags(places, TM::AnyOf, {city, beach}).label(store->labelCatalog()), QStringLiteral("Beach or City"));
    EXPECT_EQ(N::tags(places, TM::NoneOf, {city, beach}).label(store->labelCatalog()), QStringLiteral("not Beach or City"));
    EXPECT_EQ(N::tags(places, TM::AllOf, {city, beach}).label(store->labelCatalog()), QStringLiteral("Beach + City"));
    // With no tag names to show, the property name is still needed here, so "Tags" is not dropped
    // as it is in the three labels above.
    EXPECT_EQ(N::tags(places, TM::AnyInField, {}).label(store->labelCatalog()), QStringLiteral("Tags: any"));

    execute(QStringLiteral("UPDATE fieldOption SET name = 'Shore' WHERE id = %1").arg(beach));
    execute(QStringLiteral("UPDATE field SET name = 'Mood' WHERE id = %1").arg(places));
    store->reloadCatalog();
    // Shore still comes before City although the alphabet would swap them: the order follows the
    // tag ids, which a rename leaves alone.
    EXPECT_EQ(N::tags(places, TM::AnyOf, {city, beach}).label(store->labelCatalog()), QStringLiteral("Mood: Shore or City"));
}

} // namespace
} // namespace frondel::test
