/*
 * Pins down the filter tree as a value: its exact JSON text, strict reading, equality and hashing,
 * and the operations that join, query and prune it. Most tests walk a table of small trees made by
 * the helpers below and compare whole trees, so they lean on operator== being structural. Tag ids
 * behave as a set, whereas the order of a group's children counts. Reading failures arrive as
 * DecodingError, whose kind tells a missing key, a wrong type and an unacceptable value apart.
 */
#include "Models/FilterNode.h"

#include "Models/ActiveFilters.h"
#include "Models/DecodingError.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace frondel;
using N = FilterNode;

namespace {

// Builds an instant in UTC, so the seconds written to JSON do not shift with the local time zone.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

N tagsOf(std::optional<qint64> field, N::TagMode mode, QSet<qint64> ids)
{
    return N::tags(field, mode, std::move(ids));
}

N all(QList<N> children)
{
    return N::group(N::GroupOp::All, std::move(children));
}

N any(QList<N> children)
{
    return N::group(N::GroupOp::Any, std::move(children));
}

// Two leaves of different kinds that the tests below reuse as plain building blocks.
const N kScale = N::scale(4, N::ScaleOp::AtLeast, 3);
const N kStatus = N::status(N::MatchOp::Equals, ClipStatus::Ready);

// Lets gtest compare and print the JSON as ordinary text when a row fails.
std::string str(const QByteArray &bytes)
{
    return bytes.toStdString();
}

} // namespace

// Every case, text targets, dates and nesting: the exact compact text, and
// reading it back gives an equal tree.
TEST(FilterNodeJson, WritesTheExactFormAndReadsItBack)
{
    // Members are written in alphabetical order and tag ids ascending, so equal trees give
    // identical text. A tag condition without a property leaves fieldId out rather than writing
    // null. Dates are seconds from the start of 2001 in UTC: January 2 is 86400, half a second
    // past the start is 0.5, and December 31, 2000 is -86400. Query text keeps its outer white
    // space and line break.
    const struct
    {
        N tree;
        const char *json;
    } cases[] = {
        {all({}), R"({"group":{"children":[],"op":"all"}})"},
        {tagsOf(std::nullopt, N::TagMode::AnyOf, {5, 1}), R"({"tags":{"ids":[1,5],"mode":"anyOf"}})"},
        {tagsOf(7, N::TagMode::NoneInField, {}), R"({"tags":{"fieldId":7,"ids":[],"mode":"noneInField"}})"},
        {N::boolean(3, BoolFilterState::NotSet), R"({"bool":{"fieldId":3,"state":"notSet"}})"},
        {N::scale(4, N::ScaleOp::AtMost, -2), R"({"scale":{"fieldId":4,"op":"atMost","value":-2}})"},
        {N::text(N::TextTarget::prose(), N::TextMode::Fuzzy, QStringLiteral("  cat \n")),
         R"({"text":{"mode":"fuzzy","target":{"prose":{}},"text":"  cat \n"}})"},
        {N::text(N::TextTarget::name(), N::TextMode::Includes, QStringLiteral("a\"b")),
         R"({"text":{"mode":"includes","target":{"name":{}},"text":"a\"b"}})"},
        {N::text(N::TextTarget::description(), N::TextMode::Meaning, QStringLiteral("sea")),
         R"({"text":{"mode":"meaning","target":{"description":{}},"text":"sea"}})"},
        {N::text(N::TextTarget::field(12), N::TextMode::Meaning, QStringLiteral("x")),
         R"({"text":{"mode":"meaning","target":{"field":{"_0":12}},"text":"x"}})"},
        {N::orientation(MediaItem::Orientation::Portrait), R"({"orientation":{"_0":"portrait"}})"},
        {N::date(N::DateField::Created, N::DateOp::Between, utc(2001, 1, 2), utc(2001, 1, 1, 0, 0, 0, 500)),
         R"({"date":{"field":"created","from":86400,"op":"between","to":0.5}})"},
        {N::date(N::DateField::Imported, N::DateOp::OnOrAfter, utc(2000, 12, 31), utc(2024, 3, 1, 12, 30)),
         R"({"date":{"field":"imported","from":-86400,"op":"onOrAfter","to":730989000}})"},
        {N::status(N::MatchOp::Differs, ClipStatus::Archive), R"({"status":{"op":"differs","status":"archive"}})"},
        {N::aiStatus(N::MatchOp::Equals, N::AIStatusFilter::InProgress),
         R"({"aiStatus":{"op":"equals","status":"inProgress"}})"},
        {any({all({kScale, N::orientation(MediaItem::Orientation::Square)}), kStatus}),
         R"({"group":{"children":[{"group":{"children":[{"scale":{"fieldId":4,"op":"atLeast","value":3}},)"
         R"({"orientation":{"_0":"square"}}],"op":"all"}},{"status":{"op":"equals","status":"ready"}}],"op":"any"}})"},
        // 64-bit ids beyond what a double holds exactly.
        {tagsOf(9007199254740993LL, N::TagMode::AllOf, {9223372036854775807LL}),
         R"({"tags":{"fieldId":9007199254740993,"ids":[9223372036854775807],"mode":"allOf"}})"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(str(row.tree.toJsonText()), row.json);
        const N back = N::fromJsonText(row.tree.toJsonText());
        EXPECT_EQ(back, row.tree);
        // Equal trees must hash alike, or a tree read back would not be found in a QSet that holds
        // the original.
        EXPECT_EQ(qHash(back), qHash(row.tree));
        // Readers accept any member order and white space.
        EXPECT_EQ(N::fromJsonText(QJsonDocument(row.tree.toJson()).toJson(QJsonDocument::Indented)), row.tree);
    }
}

TEST(FilterNodeJson, ReadsWhatOtherWritersMayProduce)
{
    // A null fieldId reads like a missing one, and the repeated 3 in the ids collapses. Numbers
    // count by value, so 3.0 is 3 and 1e1 is 10. Unknown members are skipped, even beside the key
    // that names the condition, as "note" shows.
    const struct
    {
        const char *json;
        N expected;
    } cases[] = {
        {R"({"tags":{"fieldId":null,"mode":"anyOf","ids":[3,3,2]}})", tagsOf(std::nullopt, N::TagMode::AnyOf, {2, 3})},
        {R"({"status":{"status":"new","op":"equals"},"note":"ignored"})", N::status(N::MatchOp::Equals, ClipStatus::New)},
        {R"({"scale":{"value":3.0,"op":"exactly","fieldId":1e1,"extra":[]}})", N::scale(10, N::ScaleOp::Exactly, 3)},
        {R"( { "orientation" : { "_0" : "landscape" } } )", N::orientation(MediaItem::Orientation::Landscape)},
        {R"({"date":{"field":"created","op":"onOrBefore","from":0,"to":1.25}})",
         N::date(N::DateField::Created, N::DateOp::OnOrBefore, utc(2001, 1, 1), utc(2001, 1, 1, 0, 0, 1, 250))},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.json);
        // Catching the exception here ties the failure to its row and lets the remaining rows run.
        try {
            EXPECT_EQ(N::fromJsonText(row.json), row.expected);
        } catch (const DecodingError &e) {
            ADD_FAILURE() << e.description().toStdString();
        }
    }
}

TEST(FilterNodeJson, StrictReadingErrors)
{
    using K = DecodingError::Kind;
    // Shared by the rows that name no known condition or target, or more than one.
    const QString oneKey = QStringLiteral("Invalid number of keys found, expected one.");
    // TypeMismatch covers a wrong JSON type and a wrong number of case keys; KeyNotFound covers a
    // missing member; DataCorrupted covers a value of the right type that cannot be accepted, such
    // as 3.5 for a whole number or an unknown mode, as well as text that is not JSON. Names are
    // case sensitive, so "Portrait" is refused. Null is refused as the fieldId of a bool, although
    // a tag condition takes it. A date needs both "from" and "to", even when its op uses only one.
    const struct
    {
        const char *json;
        K kind;
        QString description; // checked when not empty
    } cases[] = {
        {R"({"tags":{"mode":"anyOf","ids":[]},"text":{"target":{"prose":{}},"mode":"fuzzy","text":""}})", K::TypeMismatch, oneKey},
        {R"({})", K::TypeMismatch, oneKey},
        {R"({"semantic":{"text":"x"}})", K::TypeMismatch, oneKey},
        {R"({"text":{"target":{"prose":{},"name":{}},"mode":"fuzzy","text":""}})", K::TypeMismatch, oneKey},
        {R"({"text":{"target":{},"mode":"fuzzy","text":""}})", K::TypeMismatch, oneKey},
        {R"({"group":{"op":"all","children":[{"bool":{"fieldId":1,"state":"yes"},"scale":{}}]}})", K::TypeMismatch, oneKey},
        {R"({"scale":{"fieldId":1,"op":"atLeast"}})", K::KeyNotFound, QStringLiteral("No value associated with key \"value\".")},
        {R"({"date":{"field":"created","op":"onOrAfter","from":0}})", K::KeyNotFound, {}},
        {R"({"group":{"op":"all"}})", K::KeyNotFound, {}},
        {R"({"bool":{"fieldId":null,"state":"yes"}})", K::TypeMismatch, {}},
        {R"({"scale":{"fieldId":"1","op":"atLeast","value":3}})", K::TypeMismatch, {}},
        {R"({"scale":{"fieldId":1,"op":"atLeast","value":3.5}})", K::DataCorrupted, {}},
        {R"({"tags":{"mode":"anyOf","ids":[1,"2"]}})", K::TypeMismatch, {}},
        {R"({"tags":{"mode":"someOf","ids":[]}})", K::DataCorrupted, {}},
        {R"({"status":{"op":"equals","status":"tagged"}})", K::DataCorrupted, {}},
        {R"({"orientation":{"_0":"Portrait"}})", K::DataCorrupted, {}},
        {R"({"status":true})", K::TypeMismatch, {}},
        {R"({"text":{"target":{"prose":1},"mode":"fuzzy","text":""}})", K::TypeMismatch, {}},
        {R"({"text":{"target":{"field":{}},"mode":"fuzzy","text":""}})", K::KeyNotFound, {}},
        {R"([{"status":{"op":"equals","status":"new"}}])", K::TypeMismatch, {}},
        {R"({"status":)", K::DataCorrupted, {}},
        {"", K::DataCorrupted, {}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.json);
        try {
            N::fromJsonText(row.json);
            // Reached only if nothing was thrown; without it a row that reads successfully would
            // pass unnoticed.
            ADD_FAILURE() << "read succeeded";
        } catch (const DecodingError &e) {
            EXPECT_EQ(e.kind(), row.kind) << e.description().toStdString();
            if (!row.description.isEmpty()) {
                EXPECT_EQ(e.description(), row.description);
            }
        }
    }
}

TEST(FilterNodeJson, DepthIsBoundedAt64Levels)
{
    // Wraps one status leaf in depth - 1 groups, so the leaf counts as a level: nested(1) is the
    // bare leaf, and nested(64) is 63 groups around it.
    auto nested = [](int depth) {
        return QByteArray(R"({"group":{"op":"any","children":[)").repeated(depth - 1)
            + R"({"status":{"op":"equals","status":"new"}})" + QByteArray("]}}").repeated(depth - 1);
    };
    EXPECT_NO_THROW(N::fromJsonText(nested(64)));
    // One level past the limit is caught by hand rather than with EXPECT_THROW, so that the kind
    // can be checked too.
    try {
        N::fromJsonText(nested(65));
        ADD_FAILURE() << "a tree 65 levels deep was read";
    } catch (const DecodingError &e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::DataCorrupted);
    }
    // Far deeper text fails cleanly instead of exhausting the stack.
    EXPECT_THROW(N::fromJsonText(nested(100000)), DecodingError);
}

TEST(FilterNode, StructuralEqualityAndHash)
{
    QSet<qint64> forward;
    QSet<qint64> backward;
    // Fills both sets with the same 50 ids in opposite orders. Their iteration order may then
    // differ, so equality and hash must not depend on it.
    for (qint64 i = 0; i < 50; ++i) {
        forward.insert(i * 7919);
        backward.insert((49 - i) * 7919);
    }
    const N a = tagsOf(3, N::TagMode::AllOf, forward);
    const N b = tagsOf(3, N::TagMode::AllOf, backward);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The same must hold when the tag condition sits inside a group, since the group's hash has to
    // build on its children's.
    EXPECT_EQ(qHash(all({a, kStatus})), qHash(all({b, kStatus})));
    EXPECT_EQ((QSet<N>{a, b}).size(), 1);

    // Pairs that are close but must stay apart: no property against property 0, the same children
    // in another order, a group of one against its only child, and dates one millisecond apart.
    const struct
    {
        N left, right;
    } unequal[] = {
        {tagsOf(std::nullopt, N::TagMode::AnyOf, {1}), tagsOf(0, N::TagMode::AnyOf, {1})},
        {tagsOf(1, N::TagMode::AnyOf, {1}), tagsOf(1, N::TagMode::AllOf, {1})},
        {all({kScale, kStatus}), all({kStatus, kScale})},
        {all({kScale}), any({kScale})},
        {all({kScale}), kScale},
        {N::text(N::TextTarget::field(1), N::TextMode::Fuzzy, QStringLiteral("a")),
         N::text(N::TextTarget::field(2), N::TextMode::Fuzzy, QStringLiteral("a"))},
        {N::date(N::DateField::Created, N::DateOp::Between, utc(2024, 1, 1), utc(2024, 1, 2)),
         N::date(N::DateField::Created, N::DateOp::Between, utc(2024, 1, 1), utc(2024, 1, 2, 0, 0, 0, 1))},
        {N::boolean(1, BoolFilterState::Yes), N::boolean(1, BoolFilterState::No)},
    };
    for (const auto &row : unequal)
        EXPECT_NE(row.left, row.right) << str(row.left.toJsonText()) << " vs " << str(row.right.toJsonText());

    // Dates compare as instants.
    EXPECT_EQ(N::date(N::DateField::Created, N::DateOp::Between, utc(2024, 1, 1), utc(2024, 1, 2)),
              N::date(N::DateField::Created, N::DateOp::Between,
                      utc(2024, 1, 1).toTimeZone(QTimeZone("Europe/Berlin")), utc(2024, 1, 2)));

    EXPECT_EQ(ActiveFilters{}, ActiveFilters{});
    EXPECT_NE(ActiveFilters{kScale}, ActiveFilters{});
    // ActiveFilters compares the trees it holds, so the differing insertion order of the tag ids
    // does not matter here either.
    EXPECT_EQ(ActiveFilters{all({a})}, ActiveFilters{all({b})});
}

// Joins conditions into one tree that must match as a whole, without piling up needless All
// groups.
TEST(FilterNode, Conjunction)
{
    const N a = N::boolean(1, BoolFilterState::Yes);
    const N b = N::boolean(2, BoolFilterState::No);
    const N c = kStatus;
    // All groups in the input are opened by one level and their children put in place. Nothing
    // left gives nullopt. A single group left over is returned as it is, so all({any({a})})
    // becomes any({a}), but a single plain condition is wrapped, so a result that exists has a
    // group at its root.
    const struct
    {
        QList<N> input;
        std::optional<N> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{kScale}, all({kScale})},
        {{any({a, b})}, any({a, b})},
        {{all({a, b}), c}, all({a, b, c})},
        {{all({all({a}), b})}, all({all({a}), b})}, // one level only
        {{all({})}, std::nullopt},
        {{all({any({a})})}, any({a})},
        {{any({a}), all({b, c})}, all({any({a}), b, c})},
    };
    for (const auto &row : cases)
        EXPECT_EQ(N::conjunction(row.input), row.expected);
}

TEST(FilterNode, TextQueriesMentionsStatusAndMeaning)
{
    // The blank name query is there to be skipped, and the one inside the Any group to show that
    // nested conditions are visited.
    const N tree = all({
        N::text(N::TextTarget::name(), N::TextMode::Fuzzy, QStringLiteral("   ")),
        any({N::text(N::TextTarget::prose(), N::TextMode::Includes, QStringLiteral("  cat \n")), kScale}),
        N::text(N::TextTarget::field(9), N::TextMode::Meaning, QStringLiteral("waves")),
    });
    // Queries come out in tree order with their text trimmed: "  cat \n" becomes "cat". The stored
    // condition itself keeps the white space, as the JSON test shows.
    const QList<N::TextQuery> expected{
        {N::TextTarget::prose(), N::TextMode::Includes, QStringLiteral("cat")},
        {N::TextTarget::field(9), N::TextMode::Meaning, QStringLiteral("waves")},
    };
    EXPECT_EQ(tree.textQueries(), expected);
    EXPECT_TRUE(tree.hasMeaning());
    // A meaning query of only white space asks for nothing, so it does not count.
    EXPECT_FALSE(N::text(N::TextTarget::prose(), N::TextMode::Meaning, QStringLiteral(" \t")).hasMeaning());
    EXPECT_FALSE(tree.mentionsStatus());

    // An AI status two groups down counts as a mention just like a clip status.
    EXPECT_TRUE(all({kScale, any({N::aiStatus(N::MatchOp::Differs, N::AIStatusFilter::Failed)})}).mentionsStatus());
    EXPECT_TRUE(kStatus.mentionsStatus());
    EXPECT_FALSE(kScale.mentionsStatus());

    // An All group at the root lists its children. An Any group cannot be split without changing
    // what it matches, so it comes back whole as the only condition.
    EXPECT_EQ(all({kScale, kStatus}).topLevelConditions(), (QList<N>{kScale, kStatus}));
    EXPECT_EQ(any({kScale}).topLevelConditions(), (QList<N>{any({kScale})}));
}

// Pruning takes the ids that still exist and the current owner of each tag, and returns a new
// tree, or nullopt when no condition is left.
TEST(FilterNode, PruningDropsWhatNoLongerExists)
{
    // Properties 7 and 9 exist; tags 1 (now in 9), 3 (in 7), 4 (in 9) exist.
    const QSet<qint64> fields{7, 9};
    const QSet<qint64> tags{1, 3, 4};
    // Tag 1 now belongs to property 9, so a condition that still names property 7 has to be bound
    // anew.
    const QHash<qint64, qint64> owner{{1, 9}, {3, 7}, {4, 9}};
    const N date = N::date(N::DateField::Imported, N::DateOp::OnOrAfter, utc(2024, 1, 1), utc(2024, 1, 1));
    // Traced for tags {1, 2} on property 7: 2 no longer exists and is dropped, 1 is owned by 9, so
    // the result is {1} on property 9. When the remaining tags have different owners, a live
    // property keeps the condition exactly as it was, including the deleted id 2; with no property
    // the condition goes. In-field modes depend on the property alone, so a live tag id does not
    // save one on property 8. A group that loses its last child is removed, which can carry on up
    // to the root.
    const struct
    {
        const char *what;
        N tree;
        std::optional<N> expected;
    } cases[] = {
        {"deleted tag dropped and rebound", tagsOf(7, N::TagMode::AnyOf, {1, 2}), tagsOf(9, N::TagMode::AnyOf, {1})},
        {"no property: bound to the one owner", tagsOf(std::nullopt, N::TagMode::NoneOf, {4, 2}),
         tagsOf(9, N::TagMode::NoneOf, {4})},
        {"owners span properties, no property: removed", tagsOf(std::nullopt, N::TagMode::AllOf, {1, 3}), std::nullopt},
        {"owners span properties, valid property: unchanged", tagsOf(7, N::TagMode::AllOf, {1, 3, 2}),
         tagsOf(7, N::TagMode::AllOf, {1, 3, 2})},
        {"every tag deleted", tagsOf(7, N::TagMode::AnyOf, {2, 5}), std::nullopt},
        {"in-field on a live property", tagsOf(7, N::TagMode::AnyInField, {}), tagsOf(7, N::TagMode::AnyInField, {})},
        {"in-field on a deleted property", tagsOf(8, N::TagMode::NoneInField, {1}), std::nullopt},
        {"in-field without property", tagsOf(std::nullopt, N::TagMode::AnyInField, {}), std::nullopt},
        {"bool on a deleted property", N::boolean(8, BoolFilterState::Yes), std::nullopt},
        {"scale on a live property", N::scale(9, N::ScaleOp::Exactly, 2), N::scale(9, N::ScaleOp::Exactly, 2)},
        {"text on a deleted property", N::text(N::TextTarget::field(8), N::TextMode::Fuzzy, QStringLiteral("a")),
         std::nullopt},
        {"text on prose", N::text(N::TextTarget::prose(), N::TextMode::Fuzzy, QStringLiteral("a")),
         N::text(N::TextTarget::prose(), N::TextMode::Fuzzy, QStringLiteral("a"))},
        {"empty groups vanish up to the root", all({any({N::boolean(8, BoolFilterState::No)}), tagsOf(7, N::TagMode::AnyOf, {2})}),
         std::nullopt},
        {"a group left with one child stays a group", all({kStatus, N::boolean(8, BoolFilterState::No)}), all({kStatus})},
        {"conditions on no property survive", any({date, kStatus, N::orientation(MediaItem::Orientation::Square)}),
         any({date, kStatus, N::orientation(MediaItem::Orientation::Square)})},
    };
    for (const auto &row : cases)
        EXPECT_EQ(row.tree.pruned(fields, tags, owner), row.expected) << row.what;
    // Conditions that need no records survive even with nothing in the library.
    EXPECT_EQ(all({date, kStatus}).pruned({}, {}, {}), all({date, kStatus}));
}
