// Table rows and the table's sort descriptors: which column sorts by what,
// how two rows compare, and how a browser order maps back to a header.
#include "Browser/ClipSort.h"

#include "Browser/ClipRow.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using Kind = ClipSortKey::Kind;

// All rows share one import date and leave duration, size and dimensions unset, so two rows differ
// only by name until a test changes them. The id equals the name, which makes failure labels
// readable.
ClipRow row(const QString &name)
{
    ClipRow r;
    r.entry.clip.id = name;
    r.entry.clip.name = name;
    r.entry.clip.filename = name.toLower() + QStringLiteral(".mov");
    r.entry.clip.importedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    return r;
}

Field field(qint64 id, FieldType type)
{
    Field f;
    f.id = id;
    f.name = QStringLiteral("P%1").arg(id);
    f.type = type;
    return f;
}

// Reduces a comparison to -1, 0 or 1, because only the sign of compare matters to the tests: a
// result of 7 and a result of 1 both count as "greater".
int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

TEST(ClipSort, ColumnsCarryTheirKeysAndTheBrowserOrderFindsTheColumnBack)
{
    // One property for each field type under test, with ids 1 to 5. The column "field-9" in the
    // table below therefore names a property that does not exist.
    const QList<Field> fields{field(1, FieldType::Boolean), field(2, FieldType::Text), field(3, FieldType::Scale),
                              field(4, FieldType::MultiSelect), field(5, FieldType::SingleSelect)};
    struct Case
    {
        const char *column;
        // No key means that the column cannot be sorted, as with the thumbnail or the status.
        std::optional<ClipSortKey> key;
    };
    const Case cases[] = {
        {"name", ClipSortKey::of(Kind::Name)},       {"duration", ClipSortKey::of(Kind::Duration)},
        {"dimensions", ClipSortKey::of(Kind::Pixels)}, {"created", ClipSortKey::of(Kind::Created)},
        {"imported", ClipSortKey::of(Kind::Imported)}, {"size", ClipSortKey::of(Kind::Size)},
        {"field-1", ClipSortKey::boolean(1)},        {"field-2", ClipSortKey::text(2)},
        {"field-3", ClipSortKey::scale(3)},          {"field-4", ClipSortKey::tags(4)},
        {"field-5", ClipSortKey::tags(5)},           {"thumbnail", std::nullopt},
        {"status", std::nullopt},                    {"aiStatus", std::nullopt},
        {"description", std::nullopt},               {"field-9", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<ClipSort> sort = ClipSort::forColumn(QString::fromLatin1(c.column), fields);
        // This has to be an ASSERT: once both sides agree, a missing sort means a missing key too,
        // and the lines after the continue can read both without a further check.
        ASSERT_EQ(sort.has_value(), c.key.has_value()) << c.column;
        if (!sort)
            continue;
        EXPECT_TRUE(sort->key == *c.key) << c.column;
        EXPECT_TRUE(sort->forward) << c.column << ": the first click sorts ascending";
        // The way back from key to column must give the same header, or the table would mark the
        // wrong column as sorted.
        EXPECT_EQ(ClipSort::columnFor(sort->key, fields), QString::fromLatin1(c.column)) << c.column;
    }
    // Relevance and PrimaryScale are orders without a column of their own, so neither leads to a
    // header.
    EXPECT_FALSE(ClipSort::fromOrder({ClipSortKey::of(Kind::Relevance), false}).has_value());
    EXPECT_FALSE(ClipSort::columnFor(ClipSortKey::of(Kind::PrimaryScale), fields).has_value());
    // The direction of the order has to survive the conversion: descending by size stays
    // descending.
    EXPECT_EQ(ClipSort::fromOrder({ClipSortKey::of(Kind::Size), false}), (ClipSort{ClipSortKey::of(Kind::Size), false}));
    // A property without an id still answers to the column "field-0", but there is no id to build
    // a property key from, so the sort falls back to the name.
    Field unsaved = field(0, FieldType::Text);
    unsaved.id.reset();
    EXPECT_TRUE(ClipSort::forColumn(QStringLiteral("field-0"), {unsaved})->key == ClipSortKey::of(Kind::Name));
}

TEST(ClipSort, ComparesTwoRowsBothWaysWithMissingValuesAsTheLeast)
{
    // The third row gets no text, number, tag, duration or size, which makes it the "missing" side
    // of the cases. Its name differs from the first only in case, so the two must tie by name.
    ClipRow yes = row(QStringLiteral("Alpha")), no = row(QStringLiteral("beta")), none = row(QStringLiteral("ALPHA"));
    yes.values.insert(1, PropertyValue::boolean(true));
    no.values.insert(1, PropertyValue::boolean(false));
    none.values.insert(1, PropertyValue::text(QStringLiteral("not a yes/no"))); // counts as no value
    // In a plain character comparison "Banana" would come before "apple", since capitals have the
    // lower codes; the pair shows that case is ignored.
    yes.values.insert(2, PropertyValue::text(QStringLiteral("apple")));
    no.values.insert(2, PropertyValue::text(QStringLiteral("Banana")));
    yes.values.insert(3, PropertyValue::integer(4));
    no.values.insert(3, PropertyValue::integer(2));
    yes.tagsByField.insert(4, QStringLiteral("beach"));
    no.tagsByField.insert(4, QStringLiteral("Mountain"));
    yes.entry.clip.durationSeconds = 12;
    no.entry.clip.durationSeconds = 3;
    yes.entry.clip.fileSize = 10;
    no.entry.clip.fileSize = 20;
    // 1920 by 1080 gives 2,073,600 pixels, so this row beats the wider one below, which has no
    // height.
    yes.entry.clip.width = 1920;
    yes.entry.clip.height = 1080;
    no.entry.clip.width = 3840; // no height: 0 pixels
    // Moves this row to 2 January 2024 while the others stay on 1 January, which decides the
    // Imported and Relevance cases.
    yes.entry.clip.importedAt = yes.entry.clip.importedAt.addDays(1);
    // Only this row has a capture date. Sorting by Created compares 1 January 2025 here with the
    // other row's import date, 2 January 2024, so this row is the greater one although it was
    // imported earlier.
    no.entry.clip.capturedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());

    struct Case
    {
        ClipSortKey key;
        const ClipRow *a;
        const ClipRow *b;
        int forward; // sign of compare(a, b) ascending
    };
    const Case cases[] = {
        {ClipSortKey::boolean(1), &yes, &no, 1},
        {ClipSortKey::boolean(1), &no, &none, 1},
        {ClipSortKey::boolean(1), &no, &no, 0},
        {ClipSortKey::text(2), &yes, &no, -1},       // apple < Banana, case ignored
        {ClipSortKey::text(2), &none, &yes, -1},     // missing is the empty text
        {ClipSortKey::scale(3), &yes, &no, 1},
        {ClipSortKey::scale(3), &none, &no, -1},     // missing counts as 0
        {ClipSortKey::tags(4), &yes, &no, -1},
        {ClipSortKey::of(Kind::Name), &yes, &none, 0}, // Alpha and ALPHA
        {ClipSortKey::of(Kind::Name), &yes, &no, -1},
        {ClipSortKey::of(Kind::Duration), &none, &no, -1}, // missing duration first
        {ClipSortKey::of(Kind::Duration), &none, &none, 0},
        {ClipSortKey::of(Kind::Size), &yes, &no, -1},
        {ClipSortKey::of(Kind::Pixels), &no, &yes, -1},
        {ClipSortKey::of(Kind::Imported), &yes, &no, 1},
        {ClipSortKey::of(Kind::Relevance), &yes, &no, 1}, // as imported
        {ClipSortKey::of(Kind::Created), &no, &yes, 1},   // capture date, else import date
        {ClipSortKey::of(Kind::PrimaryScale), &yes, &no, 0},
    };
    // Each pair is compared in both directions, and the descending result must be the exact
    // opposite. A tie stays a tie, because -0 is 0. PrimaryScale gives 0 for two rows that differ
    // in every other respect.
    for (const Case &c : cases) {
        // The label takes the first key of the sort key's JSON and the two row ids, since a
        // ClipSortKey has no plain text used here.
        const QString label = QString::fromUtf8(c.key.toJson().keys().value(0).toUtf8()) + QLatin1Char(' ')
                            + c.a->id() + QStringLiteral(" vs ") + c.b->id();
        EXPECT_EQ(sign(ClipSort{c.key, true}.compare(*c.a, *c.b)), c.forward) << label.toStdString();
        EXPECT_EQ(sign(ClipSort{c.key, false}.compare(*c.a, *c.b)), -c.forward) << label.toStdString() << " reversed";
    }
}

TEST(ClipRow, TagTextsArePerPropertySortedPlainlyAndSkipUnknownTags)
{
    QHash<qint64, FieldOption> tags;
    const auto tag = [&](qint64 id, qint64 fieldId, const char *name) {
        FieldOption option;
        option.id = id;
        option.fieldId = fieldId;
        option.name = QString::fromLatin1(name);
        tags.insert(id, option);
    };
    tag(1, 10, "beta");
    tag(2, 10, "Alpha");
    tag(3, 20, "zebra");
    LibraryEntry entry;
    entry.clip.filename = QStringLiteral("forest.mov");
    entry.clip.width = 1920;
    // Tag 99 is not in the catalog and must be skipped. Tag 2 comes after tag 1 by id but "Alpha"
    // sorts before "beta", so the text for property 10 follows the names and not the ids or the
    // order given.
    const ClipRow r = ClipRow::make(entry, {1, 99, 3, 2}, tags, {});
    EXPECT_EQ(r.tagsByField.value(10), QStringLiteral("Alpha, beta"));
    EXPECT_EQ(r.tagsByField.value(20), QStringLiteral("zebra"));
    // Two entries, for properties 10 and 20: the unknown tag leaves no empty entry behind.
    EXPECT_EQ(r.tagsByField.size(), 2);
    // The clip has no name, so the file name stands in for it.
    EXPECT_EQ(r.displayName(), QStringLiteral("forest.mov"));
    // A width without a height is not shown in part; the dash stands for the whole value.
    EXPECT_EQ(r.dimensions(), QStringLiteral("\u2013"));
    entry.clip.height = 1080;
    EXPECT_EQ(ClipRow::make(entry, {}, tags, {}).dimensions(), QStringLiteral("1920 \u00d7 1080"));
}

} // namespace
} // namespace frondel
