#include "Views/Browser/ClipCardPills.h"

#include "Harness/ModelValues.h"

#include <gtest/gtest.h>

namespace frondel {
namespace {

using test::field;
using test::tag;

QString describe(const QList<TagPill> &pills)
{
    QStringList parts;
    for (const TagPill &pill : pills)
        parts.append(QStringLiteral("%1:%2%3").arg(pill.id).arg(pill.name, pill.color ? QStringLiteral("*") : QString()));
    return parts.join(QStringLiteral(", "));
}

// A library with a loose Tags property (1), a select property Mood (2), a
// yes/no (3), a text (4), a rating scale (5, the primary one) and another
// scale (6).
ClipCardCatalog catalog()
{
    ClipCardCatalog c;
    c.fields = {field(1, "Tags", FieldType::MultiSelect), field(2, "Mood", FieldType::SingleSelect),
                field(3, "Licensed", FieldType::Boolean), field(4, "Note", FieldType::Text),
                field(5, "Rating", FieldType::Scale), field(6, "Energy", FieldType::Scale)};
    c.primaryScaleField = c.fields[4];
    c.tagsByID = {{10, tag(10, 1, "harbour", "#FF0000")}, {11, tag(11, 1, "Boats")}, {12, tag(12, 2, "calm", "xyz")},
                  {13, tag(13, 1, "fjord")}, {14, tag(14, 1, "e\u0301cole")}, {15, tag(15, 1, "\u00e9t\u00e9")}};
    c.tagDisplayNamesByID = {{12, QStringLiteral("Mood: calm")}};
    return c;
}

TEST(ClipCardPillsTest, TagsSortedThenShownValuesInPropertyOrder)
{
    const ClipValues values{{3, PropertyValue::boolean(true)},
                                              {4, PropertyValue::text(QStringLiteral("  shot on the pier \n"))},
                                              {5, PropertyValue::integer(4)},
                                              {6, PropertyValue::integer(2)}};
    const QList<qint64> tags{10, 11, 12, 13, 99};
    const QSet<qint64> all{1, 2, 3, 4, 5, 6};
    // Tags by code point of their shown name (upper case first), the unknown
    // tag 99 skipped; the primary scale (5) is the rating badge, not a pill.
    EXPECT_EQ(describe(ClipCardPills::pills(tags, values, catalog(), all)),
              "11:Boats, 12:Mood: calm, 13:fjord, 10:harbour*, -3:Licensed: Yes, -4:Note: shot on the pier, "
              "-6:Energy: 2/5");
    // Hidden columns drop their tags and values.
    EXPECT_EQ(describe(ClipCardPills::pills(tags, values, catalog(), {2, 6})), "12:Mood: calm, -6:Energy: 2/5");
    EXPECT_TRUE(ClipCardPills::pills(tags, values, catalog(), {}).isEmpty());
}

TEST(ClipCardPillsTest, NamesCompareInComposedForm)
{
    // "e" + combining acute composes to U+00E9, which sorts after "f"; the
    // decomposed text alone would sort before it.
    EXPECT_EQ(describe(ClipCardPills::pills({15, 14, 13}, {}, catalog(), {1})),
              "13:fjord, 14:e\u0301cole, 15:\u00e9t\u00e9");
}

TEST(ClipCardPillsTest, ValueTexts)
{
    const QString fortyChars = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    struct Case
    {
        PropertyValue value;
        QString text;
    } cases[] = {
        {PropertyValue::boolean(false), QStringLiteral("No")},
        {PropertyValue::integer(3), QStringLiteral("3/5")},
        {PropertyValue::text(fortyChars), fortyChars.left(27) + QStringLiteral("…")},
        {PropertyValue::text(fortyChars.left(28)), fortyChars.left(28)},
        {PropertyValue::text(QStringLiteral("  padded\t")), QStringLiteral("padded")},
        // 28 user-visible characters, each with a combining mark: not cut.
        {PropertyValue::text(QString(QStringLiteral("a\u0301")).repeated(28)), QString(QStringLiteral("a\u0301")).repeated(28)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClipCardPills::valueText(c.value), c.text);
}

TEST(ClipCardPillsTest, CodePointOrderIsNotUtf16Order)
{
    // U+1F600 (a surrogate pair) is above U+FF21, though its first UTF-16
    // unit (0xD83D) is below.
    EXPECT_GT(ClipCardPills::compareCodePoints(QStringLiteral("\U0001F600"), QStringLiteral("\uFF21")), 0);
    EXPECT_LT(ClipCardPills::compareCodePoints(QStringLiteral("ab"), QStringLiteral("abc")), 0);
    EXPECT_EQ(ClipCardPills::compareCodePoints(QStringLiteral("ab"), QStringLiteral("ab")), 0);
}

} // namespace
} // namespace frondel
