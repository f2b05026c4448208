// What the sort menu offers and the direction a newly chosen key starts in.
#include "Browser/SortMenuItems.h"

#include "Harness/ModelValues.h"

#include <gtest/gtest.h>

namespace frondel::test {
namespace {

using SortKind = ClipSortKey::Kind;

// Joins the titles into one line, with "| " before an item that starts a new section, so one
// comparison covers titles, order and dividers.
QString titles(const QList<SortMenuItems::Item> &items)
{
    QStringList list;
    for (const SortMenuItems::Item &item : items)
        list.append((item.dividerBefore ? QStringLiteral("| ") : QString()) + item.title);
    return list.join(QStringLiteral(", "));
}

TEST(SortMenuItemsTest, OffersBuiltInKeysPropertiesAndRelevanceOnlyWithText)
{
    // A property without an id is left out of the menu, which is why "Draft" is missing from the
    // expected text.
    Field noId = field(0, "Draft", FieldType::Text);
    noId.id.reset();
    const QList<Field> fields{field(1, "Places", FieldType::MultiSelect), field(2, "Drone", FieldType::Boolean), noId,
                              field(4, "Notes", FieldType::Text), field(5, "Rating", FieldType::Scale)};
    const ClipSortOrder newest = ClipSortOrder::newestImportFirst();
    const ActiveFilters none;
    const ActiveFilters withText{
        FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Fuzzy, QStringLiteral("sun"))};
    // A query of one space counts as no text, so it does not bring in Relevance.
    const ActiveFilters blankText{
        FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Fuzzy, QStringLiteral(" "))};

    // The divider belongs to the first property, not to the last built-in key.
    const QString base = QStringLiteral("Imported, Created, Name, Duration, File size, Dimensions, | Places, Drone, "
                                        "Notes, Rating");
    EXPECT_EQ(titles(SortMenuItems::keys(fields, none, newest)), base);
    EXPECT_EQ(titles(SortMenuItems::keys(fields, blankText, newest)), base);
    EXPECT_EQ(titles(SortMenuItems::keys(fields, withText, newest)), base + QStringLiteral(", Relevance"));
    // Relevance stays in the menu while it is the current sort, even with no text filter;
    // otherwise the active key would have no entry.
    EXPECT_EQ(titles(SortMenuItems::keys(fields, none, ClipSortOrder{ClipSortKey::of(SortKind::Relevance), false})),
              base + QStringLiteral(", Relevance"));
    // With no properties the divider moves to Relevance, which then opens the second section.
    EXPECT_EQ(titles(SortMenuItems::keys({}, withText, newest)),
              QStringLiteral("Imported, Created, Name, Duration, File size, Dimensions, | Relevance"));

    const QList<SortMenuItems::Item> items = SortMenuItems::keys(fields, none, newest);
    // Indexes 0 to 5 are the built-in keys, so 6 is the first property. The property's type picks
    // the kind of key, and its id goes into the key.
    EXPECT_EQ(items.at(6).key, ClipSortKey::tags(1));
    EXPECT_EQ(items.at(7).key, ClipSortKey::boolean(2));
    EXPECT_EQ(items.at(8).key, ClipSortKey::text(4));
    EXPECT_EQ(items.at(9).key, ClipSortKey::scale(5));
}

TEST(SortMenuItemsTest, ANewKeyStartsAscendingOnlyForNamesTextsAndTags)
{
    // Names, texts and tags start ascending. Dates, durations, scales, yes/no properties and
    // relevance start descending.
    const struct
    {
        ClipSortKey key;
        bool ascending;
    } cases[] = {
        {ClipSortKey::of(SortKind::Name), true},       {ClipSortKey::text(4), true},         {ClipSortKey::tags(1), true},
        {ClipSortKey::of(SortKind::Duration), false},  {ClipSortKey::of(SortKind::Imported), false}, {ClipSortKey::scale(5), false},
        {ClipSortKey::boolean(2), false},       {ClipSortKey::of(SortKind::Relevance), false},
    };
    for (const auto &c : cases) {
        // The key's raw value is streamed so that a failure tells which row it came from.
        EXPECT_EQ(SortMenuItems::choosing(c.key), (ClipSortOrder{c.key, c.ascending})) << rawValue(c.key.kind()).toStdString();
    }
}

} // namespace
} // namespace frondel::test
