/*
 * Checks the JSON text and the equality of sort orders and of the view states that contain them. A
 * sort key is an object with one member named after its kind; an order adds the direction, and a
 * view state embeds the order beside layout, wrapped names and optional columns. Written text is
 * compared character by character, which also fixes the alphabetical order of members. Reading is
 * strict and reports faults by throwing DecodingError, whose kind the tests compare.
 */
#include "Models/ClipSortOrder.h"

#include "Models/DecodingError.h"
#include "Models/ViewState.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

using namespace frondel;

TEST(ClipSortOrderJson, WritesAndReadsEveryKey)
{
    // Kinds tied to a field carry its id under "_0"; the others hold an empty object. The id
    // 9007199254740993 is 2^53 + 1, so it survives only if it never passes through a double.
    const struct
    {
        ClipSortOrder order;
        const char *json;
    } cases[] = {
        {ClipSortOrder::newestImportFirst(), R"({"ascending":false,"key":{"imported":{}}})"},
        {{ClipSortKey::tags(3), false}, R"({"ascending":false,"key":{"tags":{"_0":3}}})"},
        {{ClipSortKey::scale(12), true}, R"({"ascending":true,"key":{"scale":{"_0":12}}})"},
        {{ClipSortKey::boolean(5), true}, R"({"ascending":true,"key":{"bool":{"_0":5}}})"},
        {{ClipSortKey::text(9007199254740993LL), true}, R"({"ascending":true,"key":{"text":{"_0":9007199254740993}}})"},
        {{ClipSortKey::of(ClipSortKey::Kind::PrimaryScale), true}, R"({"ascending":true,"key":{"primaryScale":{}}})"},
        {{ClipSortKey::of(ClipSortKey::Kind::Relevance), false}, R"({"ascending":false,"key":{"relevance":{}}})"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.json);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(row.order.toJsonText().toStdString(), row.json);
        EXPECT_EQ(ClipSortOrder::fromJsonText(row.json), row.order);
    }
    // Covers the kinds the table leaves out. Those with a field are skipped because of() takes
    // only the kind and has no id to give them.
    for (ClipSortKey::Kind kind : allCases<ClipSortKey::Kind>()) {
        if (ClipSortKey::hasField(kind))
            continue;
        const ClipSortKey key = ClipSortKey::of(kind);
        EXPECT_EQ(ClipSortKey::fromJson(key.toJson()), key) << rawValue(kind).toStdString();
    }
}

TEST(ClipSortOrderJson, ReadingRules)
{
    using K = DecodingError::Kind;
    // The same message is expected for too many keys and for none.
    const QString oneKey = QStringLiteral("Invalid number of keys found, expected one.");
    // Accepted.
    EXPECT_EQ(ClipSortKey::fromJson(QJsonDocument::fromJson(R"({"relevance":{"other":1}})").object()),
              ClipSortKey::of(ClipSortKey::Kind::Relevance));
    // The unknown "rating" is not counted, so one key remains. In the refused rows "name" stands
    // beside "imported", is counted as a second key and makes the text invalid. Likewise, extra
    // members inside a key without a field are ignored above.
    EXPECT_EQ(ClipSortKey::fromJson(QJsonDocument::fromJson(R"({"imported":{},"rating":{}})").object()),
              ClipSortKey::imported());
    // Refused.
    const struct
    {
        const char *json;
        K kind;
        // Left empty where only the kind of error matters; the check below then skips the wording.
        QString description;
    } cases[] = {
        {R"({"key":{"imported":{},"name":{}},"ascending":true})", K::TypeMismatch, oneKey},
        {R"({"key":{},"ascending":true})", K::TypeMismatch, oneKey},
        {R"({"key":{"scale":{}},"ascending":true})", K::KeyNotFound, {}},
        {R"({"key":{"scale":{"_0":"4"}},"ascending":true})", K::TypeMismatch, {}},
        {R"({"key":{"imported":true},"ascending":true})", K::TypeMismatch, {}},
        {R"({"key":{"imported":{}}})", K::KeyNotFound, QStringLiteral("No value associated with key \"ascending\".")},
        {R"({"key":{"imported":{}},"ascending":1})", K::TypeMismatch, {}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.json);
        try {
            ClipSortOrder::fromJsonText(row.json);
            // Not fatal, so the remaining rows still run.
            ADD_FAILURE() << "read succeeded";
        } catch (const DecodingError &e) {
            EXPECT_EQ(e.kind(), row.kind);
            if (!row.description.isEmpty()) {
                EXPECT_EQ(e.description(), row.description);
            }
        }
    }
}

TEST(ClipSortOrder, EqualityAndHash)
{
    // The kind is part of the identity: field id 4 as a scale and as a yes/no property are
    // different keys.
    EXPECT_NE(ClipSortKey::scale(4), ClipSortKey::boolean(4));
    EXPECT_NE(ClipSortKey::scale(4), ClipSortKey::scale(5));
    EXPECT_EQ(ClipSortKey::scale(4), ClipSortKey::scale(4));
    EXPECT_NE((ClipSortOrder{ClipSortKey::imported(), true}), ClipSortOrder::newestImportFirst());
    // Equal orders must also hash alike to merge: of three entries the first two collapse, while
    // the third differs in direction and stays, which leaves 2.
    const QSet<ClipSortOrder> set{{ClipSortKey::tags(1), true}, {ClipSortKey::tags(1), true}, {ClipSortKey::tags(1), false}};
    EXPECT_EQ(set.size(), 2);
}

TEST(ViewStateJson, DefaultFormAndStrictReading)
{
    EXPECT_EQ(ViewState::defaultState(), ViewState());
    EXPECT_EQ(ViewState().toJsonText().toStdString(),
              R"({"layout":"grid","sort":{"ascending":false,"key":{"imported":{}}},"wrapped":[]})");
    // The wrapped names are given as b, a and written sorted, so the text does not depend on their
    // order. The columns are themselves JSON but stored as a string, hence the escaped quotes.
    const ViewState full{BrowserLayout::Table, {ClipSortKey::text(2), true}, QStringLiteral(R"({"a":1})"), {"b", "a"}};
    EXPECT_EQ(full.toJsonText().toStdString(),
              R"({"columns":"{\"a\":1}","layout":"table","sort":{"ascending":true,"key":{"text":{"_0":2}}},"wrapped":["a","b"]})");
    EXPECT_EQ(ViewState::fromJsonText(full.toJsonText()), full);

    // A valid sort member shared by the rows below, so that each fails for its own fault.
    const char *sort = R"("sort":{"ascending":false,"key":{"imported":{}}})";
    auto object = [&](const char *members) { return QByteArray("{") + members + "}"; };
    // Missing or null columns read as absent.
    EXPECT_EQ(ViewState::fromJsonText(object((QByteArray(R"("layout":"grid",)") + sort + R"(,"wrapped":[],"columns":null)").constData())),
              ViewState());
    // Unlike columns, wrapped may not be missing. An unknown layout such as "list" has the right
    // type but no matching value, so it counts as corrupted data rather than a type mismatch.
    const struct
    {
        QByteArray json;
        DecodingError::Kind kind;
    } bad[] = {
        {object((QByteArray(R"("layout":"grid",)") + sort).constData()), DecodingError::Kind::KeyNotFound},
        {object((QByteArray(R"("layout":"list",)") + sort + R"(,"wrapped":[])").constData()), DecodingError::Kind::DataCorrupted},
        {object(R"("layout":"grid","wrapped":[])"), DecodingError::Kind::KeyNotFound},
        {object((QByteArray(R"("layout":"grid",)") + sort + R"(,"wrapped":[1])").constData()), DecodingError::Kind::TypeMismatch},
        {object((QByteArray(R"("layout":"grid",)") + sort + R"(,"wrapped":[],"columns":3)").constData()), DecodingError::Kind::TypeMismatch},
    };
    for (const auto &row : bad) {
        SCOPED_TRACE(row.json.toStdString());
        try {
            ViewState::fromJsonText(row.json);
            ADD_FAILURE() << "read succeeded";
        } catch (const DecodingError &e) {
            EXPECT_EQ(e.kind(), row.kind);
        }
    }
}

TEST(ViewState, SameColumnsAndLooseEquality)
{
    // Two JSON objects are compared by content: spacing, member order and 1 against 1.0 make no
    // difference, but the order inside an array does. Anything else is the same only if the text
    // is identical, so "[1]" and "[ 1 ]" differ. Absent columns match only absent ones, not an
    // empty object.
    const struct
    {
        std::optional<QString> a, b;
        bool same;
    } cases[] = {
        {std::nullopt, std::nullopt, true},
        {QStringLiteral("{}"), std::nullopt, false},
        {QStringLiteral(R"({"a":1,"b":[1,2]})"), QStringLiteral(R"({ "b" : [1,2], "a" : 1.0 })"), true},
        {QStringLiteral(R"({"b":[1,2]})"), QStringLiteral(R"({"b":[2,1]})"), false},
        {QStringLiteral("not json"), QStringLiteral("not json"), true},
        {QStringLiteral("not json"), QStringLiteral("also not"), false},
        {QStringLiteral("[1]"), QStringLiteral("[ 1 ]"), false}, // not objects
    };
    for (const auto &row : cases)
        EXPECT_EQ(ViewState::sameColumns(row.a, row.b), row.same)
            << row.a.value_or("<none>").toStdString() << " / " << row.b.value_or("<none>").toStdString();

    ViewState a{BrowserLayout::Grid, {}, QStringLiteral(R"({"x":1,"y":2})"), {"n"}};
    ViewState b = a;
    b.columns = QStringLiteral(R"({"y":2,"x":1})");
    // Plain equality compares the columns as text, so reordered members already make the states
    // differ.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.isEqualIgnoringColumnOrder(b));
    // The loose comparison forgives column order alone; a different wrapped name must still count.
    b.wrapped = {"m"};
    EXPECT_FALSE(a.isEqualIgnoringColumnOrder(b));
}
