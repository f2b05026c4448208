/*
 * Pins down the JSON form of a draft: literal stored text is read and compared field by field,
 * drafts are written and read back, and malformed text must give no draft at all. The literal text
 * matters beside the round trip, because a change made to writer and reader alike would still
 * round trip but could no longer read what is stored. Expected dates are built from the same
 * reference date that the stored seconds count from.
 */
#include "Models/AIDraft.h"

#include <gtest/gtest.h>

using namespace frondel;

namespace {

QDateTime secondsAfterReference(double seconds)
{
    return AIDraft::referenceDate().addMSecs(qint64(seconds * 1000.0));
}

} // namespace

// The form older versions stored in mediaItem.aiDraft: maps keyed by ids as
// flat [id, value, …] arrays, the date as seconds since 2001.
TEST(AIDraftTest, ReadsTheStoredForm)
{
    const QByteArray json = R"({"name":"Cat nap","description":null,
        "tags":[{"fieldId":3,"name":"Close"},{"fieldId":1,"name":"Cat"},{"fieldId":1,"name":"Cat"}],
        "bools":[4,true,9007199254740993,false],"texts":[5,"sleepy"],"ints":[2,4],
        "highlights":[{"title":"Yawn","start":1.5,"end":3},{"title":"","start":0,"end":0.75}],
        "createdAt":700000000.25,"somethingNewer":{"x":1}})";
    const std::optional<AIDraft> draft = AIDraft::fromJson(json);
    // Stops the test here, since reading through an empty optional below would be undefined.
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->name, QStringLiteral("Cat nap"));
    EXPECT_FALSE(draft->description);
    // Order and duplicates survive reading; the repeated pick is not merged.
    const QList<AIDraft::TagPick> tags{{3, QStringLiteral("Close")}, {1, QStringLiteral("Cat")}, {1, QStringLiteral("Cat")}};
    EXPECT_EQ(draft->tags, tags);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. Read through a double, the id
    // would turn into 9007199254740992 and miss this key.
    EXPECT_EQ(draft->bools, (QMap<qint64, bool>{{4, true}, {9007199254740993LL, false}}));
    EXPECT_EQ(draft->texts, (QMap<qint64, QString>{{5, QStringLiteral("sleepy")}}));
    // The stored [2,4] is one pair, key 2 with value 4, not two numbers.
    EXPECT_EQ(draft->ints, (QMap<qint64, qint64>{{2, 4}}));
    // QString compares null and empty as equal, so QString() matches the stored empty title.
    const QList<AIDraft::HighlightPick> highlights{{QStringLiteral("Yawn"), 1.5, 3.0}, {QString(), 0.0, 0.75}};
    EXPECT_EQ(draft->highlights, highlights);
    EXPECT_EQ(draft->createdAt, secondsAfterReference(700000000.25));
}

TEST(AIDraftTest, WritingAndReadingGivesAnEqualDraft)
{
    // The values are picked to strain the writer: quotes and a line break that need escaping,
    // letters outside ASCII, a negative key and a date with milliseconds.
    AIDraft draft;
    draft.name = QStringLiteral("Kettlebell swings, side view");
    draft.description = QStringLiteral("Putting back \"equipment\"");
    draft.tags = {{7, QStringLiteral("Gym")}, {8, QStringLiteral("Ünïcode ✓")}};
    draft.bools = {{4, false}};
    draft.texts = {{5, QStringLiteral("line\nbreak")}};
    draft.ints = {{2, 5}, {-3, 1}};
    draft.highlights = {{QStringLiteral("Rep"), 58.0, 60.0}};
    draft.createdAt = secondsAfterReference(123456.789);

    const std::optional<AIDraft> read = AIDraft::fromJson(draft.toJson());
    ASSERT_TRUE(read) << draft.toJson().constData();
    EXPECT_EQ(*read, draft) << draft.toJson().constData();

    // Name and description stay unset and must come back unset rather than as empty text. The date
    // is stored as 0, which must count as a value and not as a missing one.
    AIDraft empty;
    empty.createdAt = secondsAfterReference(0);
    ASSERT_TRUE(AIDraft::fromJson(empty.toJson()));
    EXPECT_EQ(*AIDraft::fromJson(empty.toJson()), empty);
}

TEST(AIDraftTest, OptionalTextsMayBeMissingAndWholeNumbersMayHaveAFraction)
{
    // 3.0 and 2.0 are whole numbers written with a fraction and pass as ids and values; 3.5 is
    // refused in the table of the next test.
    const std::optional<AIDraft> draft = AIDraft::fromJson(
        R"({"tags":[{"fieldId":3.0,"name":"A"}],"bools":[],"texts":[],"ints":[2.0,4.0],"highlights":[],"createdAt":0})");
    ASSERT_TRUE(draft);
    EXPECT_FALSE(draft->name);
    EXPECT_FALSE(draft->description);
    EXPECT_EQ(draft->tags.value(0).fieldId, 3);
    // QMap::value gives 0 for a missing key, so a lost entry fails the comparison.
    EXPECT_EQ(draft->ints.value(2), 4);
    EXPECT_EQ(draft->createdAt, AIDraft::referenceDate());
}

TEST(AIDraftTest, RejectsTextThatIsNoDraft)
{
    // The control for the table below: this minimal draft is accepted, so a refusal there comes
    // from the fault in the row and not from the empty lists. The rows may omit the name, which is
    // optional.
    const QByteArray valid =
        R"({"name":"n","tags":[],"bools":[],"texts":[],"ints":[],"highlights":[],"createdAt":1})";
    ASSERT_TRUE(AIDraft::fromJson(valid));

    struct Case
    {
        const char *why;
        QByteArray json;
    };
    // Maps must be flat arrays of complete pairs with numeric keys, so [4] lacks a value and
    // {"5":"x"} has the wrong shape. Types are not converted either: 1 does not pass for true, nor
    // "0:05" for a time.
    const Case cases[] = {
        {"not JSON", "{name: 1"},
        {"an array at the top", "[]"},
        {"tags missing", R"({"bools":[],"texts":[],"ints":[],"highlights":[],"createdAt":1})"},
        {"createdAt missing", R"({"tags":[],"bools":[],"texts":[],"ints":[],"highlights":[]})"},
        {"createdAt as text", R"({"tags":[],"bools":[],"texts":[],"ints":[],"highlights":[],"createdAt":"2020-01-01"})"},
        {"name not text", R"({"name":5,"tags":[],"bools":[],"texts":[],"ints":[],"highlights":[],"createdAt":1})"},
        {"map with an odd length", R"({"tags":[],"bools":[4],"texts":[],"ints":[],"highlights":[],"createdAt":1})"},
        {"yes/no given as a number", R"({"tags":[],"bools":[4,1],"texts":[],"ints":[],"highlights":[],"createdAt":1})"},
        {"map key as text", R"({"tags":[],"bools":[],"texts":["5","x"],"ints":[],"highlights":[],"createdAt":1})"},
        {"map given as an object", R"({"tags":[],"bools":[],"texts":{"5":"x"},"ints":[],"highlights":[],"createdAt":1})"},
        {"fractional scale value", R"({"tags":[],"bools":[],"texts":[],"ints":[2,3.5],"highlights":[],"createdAt":1})"},
        {"tag without a name", R"({"tags":[{"fieldId":3}],"bools":[],"texts":[],"ints":[],"highlights":[],"createdAt":1})"},
        {"fractional property id", R"({"tags":[{"fieldId":3.5,"name":"A"}],"bools":[],"texts":[],"ints":[],"highlights":[],"createdAt":1})"},
        {"highlight without end", R"({"tags":[],"bools":[],"texts":[],"ints":[],"highlights":[{"title":"t","start":1}],"createdAt":1})"},
        {"highlight time as text", R"({"tags":[],"bools":[],"texts":[],"ints":[],"highlights":[{"title":"t","start":"0:05","end":6}],"createdAt":1})"},
        {"highlight that is no object", R"({"tags":[],"bools":[],"texts":[],"ints":[],"highlights":[3],"createdAt":1})"},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(AIDraft::fromJson(c.json)) << c.why;
}
