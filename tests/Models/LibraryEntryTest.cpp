/*
 * Checks how a library entry turns its highlights into bands and a hover range, and how typed
 * property values are read from stored columns and compared. Entries are built in memory by
 * entryWith, and bands are compared as short text so that a table row stays readable. Equality
 * covers the full content including highlight order, while an entry's id does not change with its
 * highlights.
 */
#include "Models/LibraryEntry.h"

#include "Models/ClipDefaults.h"
#include "Models/PropertyValue.h"

#include <gtest/gtest.h>

using namespace frondel;

namespace {

LibraryEntry entryWith(std::optional<double> duration, const QList<std::pair<double, double>> &ranges)
{
    LibraryEntry e;
    e.clip.id = QStringLiteral("C");
    e.clip.durationSeconds = duration;
    // Braced initializers run left to right, so the i++ in the id is done before i is read as the
    // sort index: the first highlight gets id "0" and sort index 1.
    int i = 0;
    for (const auto &[in, out] : ranges)
        e.highlights.append(Highlight{QString::number(i++), e.clip.id, QString(), in, out, i, QDateTime()});
    return e;
}

// Writes bands as "0.2-0.4 0.8-1". QString::arg prints six significant digits, which hides the
// rounding noise of the divisions.
QString bandsText(const QList<ClosedRange> &bands)
{
    QStringList parts;
    for (const ClosedRange &b : bands)
        parts << QStringLiteral("%1-%2").arg(b.lower).arg(b.upper);
    return parts.join(QLatin1Char(' '));
}

} // namespace

TEST(LibraryEntry, HighlightBands)
{
    // Each end is divided by the duration and held within 0 to 1: with 10 seconds, 8 to 15 gives
    // 0.8 and 1.5, and the latter is cut to 1. Without a positive duration there is nothing to
    // divide by, so no bands come out.
    const struct
    {
        std::optional<double> duration;
        QList<std::pair<double, double>> ranges;
        const char *expected;
    } cases[] = {
        {10, {{2, 4}, {8, 15}}, "0.2-0.4 0.8-1"},
        {10, {{-1, 3}}, "0-0.3"},
        {10, {{6, 4}}, "0.6-0.6"}, // ends before it starts: zero width at its start
        {10, {{12, 14}}, "1-1"},
        {std::nullopt, {{2, 4}}, ""},
        {0, {{2, 4}}, ""},
        {-5, {{2, 4}}, ""},
    };
    for (const auto &row : cases)
        EXPECT_EQ(bandsText(entryWith(row.duration, row.ranges).highlightBands()), QLatin1String(row.expected))
            << row.expected;
}

TEST(LibraryEntry, HoverRangeIsTheFirstProperHighlight)
{
    // Only the first highlight is considered. The empty range 5 to 5 gives no hover range,
    // although 1 to 2 follows it.
    EXPECT_EQ(entryWith(10, {{5, 5}, {1, 2}}).hoverRange(), std::nullopt);
    EXPECT_EQ(entryWith(10, {}).hoverRange(), std::nullopt);
    EXPECT_EQ(entryWith(10, {{8, 15}}).hoverRange(), (ClosedRange{8, 15})); // not clamped
}

TEST(LibraryEntry, HighlightOrderMattersToEqualityNotIdentity)
{
    const LibraryEntry a = entryWith(10, {{1, 2}, {3, 4}});
    LibraryEntry b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Swapping the list entries leaves each highlight unchanged, so only their order can make the
    // two entries differ.
    std::swap(b.highlights[0], b.highlights[1]);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
}

TEST(PropertyValue, FromAStoredRowTakesTheColumnOfTheType)
{
    // A stand-alone type with the three column members is enough for PropertyValue::from, so no
    // database is needed here.
    struct Row
    {
        std::optional<bool> boolValue;
        std::optional<QString> textValue;
        std::optional<qint64> intValue;
    };
    // With each column filled, the field type alone decides which one is read.
    const Row full{true, QStringLiteral("hi"), 3};
    // The select types give no value even from a full row. An empty stored text also counts as no
    // value, but a stored false is a real value and must not be taken for an unset one. A column
    // of another type is not used as a fallback.
    const struct
    {
        Row row;
        FieldType type;
        std::optional<PropertyValue> expected;
    } cases[] = {
        {full, FieldType::Boolean, PropertyValue::boolean(true)},
        {full, FieldType::Text, PropertyValue::text(QStringLiteral("hi"))},
        {full, FieldType::Scale, PropertyValue::integer(3)},
        {full, FieldType::MultiSelect, std::nullopt},
        {full, FieldType::SingleSelect, std::nullopt},
        {{false, std::nullopt, std::nullopt}, FieldType::Boolean, PropertyValue::boolean(false)},
        {{std::nullopt, QStringLiteral(""), std::nullopt}, FieldType::Text, std::nullopt},
        {{true, std::nullopt, std::nullopt}, FieldType::Text, std::nullopt},
        {{std::nullopt, std::nullopt, std::nullopt}, FieldType::Scale, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PropertyValue::from(c.row, c.type), c.expected) << rawValue(c.type).toStdString();
}

TEST(PropertyValue, KindsNeverEqualEachOther)
{
    EXPECT_NE(PropertyValue::boolean(false), PropertyValue::integer(0));
    EXPECT_NE(PropertyValue::boolean(true), PropertyValue::integer(1));
    EXPECT_NE(PropertyValue::text(QStringLiteral("1")), PropertyValue::integer(1));
    EXPECT_EQ(PropertyValue::integer(4), PropertyValue::integer(4));
    EXPECT_EQ(qHash(PropertyValue::text(QStringLiteral("a"))), qHash(PropertyValue::text(QStringLiteral("a"))));
    // Boolean true and integer 1 stay separate members while the repeated integer collapses, which
    // leaves two.
    const QSet<PropertyValue> set{PropertyValue::boolean(true), PropertyValue::integer(1), PropertyValue::integer(1)};
    EXPECT_EQ(set.size(), 2);

    // The ids 1 and 2 are given in opposite orders, and the defaults still have to compare equal.
    ClipDefaults a{{1, 2}, {{7, PropertyValue::integer(3)}}, QStringLiteral("d")};
    ClipDefaults b{{2, 1}, {{7, PropertyValue::integer(3)}}, QStringLiteral("d")};
    EXPECT_EQ(a, b);
    // Replaces an integer with a boolean under the same property id, so the difference lies in the
    // value alone.
    b.values[7] = PropertyValue::boolean(true);
    EXPECT_NE(a, b);
}
