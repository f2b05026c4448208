// The folded filter's strip text: top-level items joined by middle dots,
// softer texts for top-level conditions still being filled in, plain labels
// inside groups.
#include "Browser/FilterSummary.h"
#include "Harness/BrowserStateFixture.h"

#include <gtest/gtest.h>

namespace frondel::test {
namespace {

using N = FilterNode;

// The library is opened after the base SetUp, because the summary looks up property names such as
// "Rating" and "Places" in the store.
class FilterSummaryTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
    }
};

TEST_F(FilterSummaryTest, TopLevelItemsAndIncompleteConditions)
{
    // An id with no property in the catalog, for the fallback titles: a text condition then reads
    // "Property" and a tag condition "Tags".
    constexpr qint64 gone = 9999;
    const N statusNew = N::status(N::MatchOp::Equals, ClipStatus::New);
    // Spaces and a line break only. It counts as nothing typed, so the check must look at the
    // trimmed text and not just at whether it is empty.
    const N blankProse = N::text(N::TextTarget::prose(), N::TextMode::Fuzzy, QStringLiteral(" \n "));
    struct Case
    {
        std::optional<N> predicate;
        QString expected;
    };
    // An "all" group at the root is not shown as a group: its children are the top-level items and
    // get the softer texts. An "any" group at the root is one item, so the same blank text inside
    // it keeps its plain label with the whitespace between the quotes. No predicate and an empty
    // root group both give an empty strip.
    const Case cases[] = {
        {std::nullopt, QString()},
        {N::group(N::GroupOp::All, {}), QString()},
        {N::group(N::GroupOp::All, {statusNew, N::scale(rating, N::ScaleOp::AtLeast, 4)}),
         QStringLiteral(u"Status is New \u00B7 Rating \u2265 4")},
        {N::orientation(MediaItem::Orientation::Landscape), QStringLiteral("Landscape")},
        {N::group(N::GroupOp::Any, {N::orientation(MediaItem::Orientation::Portrait),
                                    N::orientation(MediaItem::Orientation::Square)}),
         QStringLiteral(u"any of: Portrait \u00B7 Square")},
        // Still being filled in, at the top level only.
        {N::group(N::GroupOp::All, {blankProse}), QStringLiteral("Text: nothing typed")},
        {N::group(N::GroupOp::Any, {blankProse}), QStringLiteral(u"any of: Text \u2248 \u201C \n \u201D")},
        {N::text(N::TextTarget::name(), N::TextMode::Meaning, QString()), QStringLiteral("Name: nothing typed")},
        {N::text(N::TextTarget::description(), N::TextMode::Includes, QString()),
         QStringLiteral("Description: nothing typed")},
        {N::text(N::TextTarget::field(notes), N::TextMode::Fuzzy, QStringLiteral("\t")),
         QStringLiteral("Notes: nothing typed")},
        {N::text(N::TextTarget::field(gone), N::TextMode::Fuzzy, QString()), QStringLiteral("Property: nothing typed")},
        {N::group(N::GroupOp::All, {N::tags(places, N::TagMode::AnyOf, {}), statusNew}),
         QStringLiteral(u"Places: no tags picked \u00B7 Status is New")},
        {N::tags(std::nullopt, N::TagMode::NoneOf, {}), QStringLiteral("Tags: no tags picked")},
        {N::tags(gone, N::TagMode::AllOf, {}), QStringLiteral("Tags: no tags picked")},
        // Whole-property modes carry no list: their plain label.
        {N::tags(places, N::TagMode::NoneInField, {}), QStringLiteral("Places: none")},
        // Text with words keeps its spaces.
        {N::text(N::TextTarget::prose(), N::TextMode::Fuzzy, QStringLiteral(" sun ")),
         QStringLiteral(u"Text \u2248 \u201C sun \u201D")},
    };
    for (const Case &c : cases) {
        // The predicate's JSON goes into the failure message, since the cases have no names;
        // "none" stands for the case without a predicate, which must not be dereferenced.
        EXPECT_EQ(FilterSummary::text(c.predicate, *store), c.expected)
            << (c.predicate ? c.predicate->toJsonText().toStdString() : std::string("none"));
    }
}

} // namespace
} // namespace frondel::test
