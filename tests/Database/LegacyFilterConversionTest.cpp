/*
 * Checks how saved filter conditions become predicate trees, by comparing the JSON objects the
 * conversion returns with JSON written out by hand. Two tests are tables of cases: one starts from
 * the columns of a view without conditions, changes some and passes them to flatPredicate, the
 * other passes stored JSON text to decodePredicate. Both hand the result to expectTree, which
 * takes the word none for an absent tree and names a failing case by its label. The last test
 * calls conjunction directly, which joins several nodes into one. The cases share nothing but a
 * constant map from tag to property.
 */
#include "Database/LegacyFilterConversion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::legacyfilter;

namespace {

// Tag → property: tags 3 and 5 in properties 1 and 2, tags 4 and 9 in 7.
const QHash<qint64, qint64> kFieldIdByTagId{{3, 1}, {5, 2}, {4, 7}, {9, 7}};

// The columns as a new view stores them: no condition.
LegacyFilterColumns defaults()
{
    // Orientation stays unset here while the other columns get explicit empty values, so a case
    // that changes one column tests that column alone.
    LegacyFilterColumns c;
    c.scaleFilters = QStringLiteral("{}");
    c.boolFilters = QStringLiteral("{}");
    // With true the tag conditions are joined under all; a case that wants any has to switch this
    // off itself.
    c.matchAllTags = true;
    // The id lists are JSON text, so a list without ids is the text of an empty array and not a
    // null string.
    c.tagIds = c.anyCategoryIds = c.excludedTagIds = c.excludedCategoryIds = QStringLiteral("[]");
    return c;
}

// Makes a result printable for failure messages, with the same word for a missing tree as the
// expectations use.
QString text(const std::optional<QJsonObject> &node) { return node ? encode(*node) : QStringLiteral("none"); }

// Compares as JSON values, so member order does not matter; "none" for no
// tree.
void expectTree(const std::optional<QJsonObject> &actual, const char *expected, const char *label)
{
    // Wrapping the pointer in a QByteArray compares characters; comparing the bare pointer with
    // the literal would compare addresses.
    if (QByteArray(expected) == "none") {
        EXPECT_FALSE(actual) << label << ": " << qPrintable(text(actual));
        return;
    }
    // The parser skips the line breaks and indentation inside the raw strings, so expectations can
    // be laid out freely. The order of array elements still counts, and that is how the cases pin
    // down the order of children.
    const QJsonDocument want = QJsonDocument::fromJson(expected);
    // A typo in an expectation is reported as such and not as a wrong conversion. ASSERT returns
    // from this helper only, so the loop in the calling test goes on with its next case.
    ASSERT_TRUE(want.isObject()) << label << ": bad expectation";
    // The check for a value comes first because an empty optional must not be dereferenced.
    EXPECT_TRUE(actual && QJsonDocument(*actual) == want)
        << label << "\n  got:  " << qPrintable(text(actual)) << "\n  want: " << expected;
}

} // namespace

// Takes flatPredicate through its columns one by one, then together. A column that is empty or
// malformed adds no condition, and a lone condition still gets a group with op all around it.
TEST(LegacyFilterConversionTest, ConvertsEachLegacyColumn)
{
    struct Case
    {
        const char *label;
        // Edits a fresh set of default columns. Each lambda has a type of its own, and
        // std::function gives them a common one so that they fit in one array.
        std::function<void(LegacyFilterColumns &)> set;
        // JSON text of the tree, or none when no condition is left.
        const char *expected;
    };
    // Scale and bool columns are objects from property id to text. {"7":"3"} gives a scale node
    // with fieldId 7 and the number 3, while "0", "-2" and " 3" give nothing. The key
    // 9223372036854775808 is one above the largest signed 64-bit value and is dropped. A bad text
    // value costs only its own entry, as "maybe" does beside "no", but a value of another JSON
    // type empties the whole object: {"7":3,"8":"2"} loses property 8 too.
    const Case cases[] = {
        {"defaults", [](LegacyFilterColumns &) {}, "none"},
        {"all NULL", [](LegacyFilterColumns &c) { c = LegacyFilterColumns(); }, "none"},

        // orientation
        {"orientation", [](LegacyFilterColumns &c) { c.orientation = QStringLiteral("portrait"); },
         R"({"group":{"op":"all","children":[{"orientation":{"_0":"portrait"}}]}})"},
        {"orientation, other case", [](LegacyFilterColumns &c) { c.orientation = QStringLiteral("Portrait"); }, "none"},
        {"orientation, unknown", [](LegacyFilterColumns &c) { c.orientation = QStringLiteral("diagonal"); }, "none"},

        // scaleFilters
        {"scale 3", [](LegacyFilterColumns &c) { c.scaleFilters = QStringLiteral(R"({"7":"3"})"); },
         R"({"group":{"op":"all","children":[{"scale":{"fieldId":7,"op":"atLeast","value":3}}]}})"},
        {"scale 0", [](LegacyFilterColumns &c) { c.scaleFilters = QStringLiteral(R"({"7":"0"})"); }, "none"},
        {"scale negative", [](LegacyFilterColumns &c) { c.scaleFilters = QStringLiteral(R"({"7":"-2"})"); }, "none"},
        {"scale value not a number", [](LegacyFilterColumns &c) { c.scaleFilters = QStringLiteral(R"({"7":"x"})"); }, "none"},
        {"scale value with a space", [](LegacyFilterColumns &c) { c.scaleFilters = QStringLiteral(R"({"7":" 3"})"); }, "none"},
        {"scale key not a number", [](LegacyFilterColumns &c) { c.scaleFilters = QStringLiteral(R"({"x":"3"})"); }, "none"},
        {"scale key overflows",
         [](LegacyFilterColumns &c) { c.scaleFilters = QStringLiteral(R"({"9223372036854775808":"3"})"); }, "none"},
        {"scale value is a number: whole object empty",
         [](LegacyFilterColumns &c) { c.scaleFilters = QStringLiteral(R"({"7":3,"8":"2"})"); }, "none"},
        {"scale key with plus, entries by id",
         [](LegacyFilterColumns &c) { c.scaleFilters = QStringLiteral(R"({"9":"2","+7":"4"})"); },
         R"({"group":{"op":"all","children":[{"scale":{"fieldId":7,"op":"atLeast","value":4}},
                                             {"scale":{"fieldId":9,"op":"atLeast","value":2}}]}})"},

        // boolFilters
        {"bool yes", [](LegacyFilterColumns &c) { c.boolFilters = QStringLiteral(R"({"12":"yes"})"); },
         R"({"group":{"op":"all","children":[{"bool":{"fieldId":12,"state":"yes"}}]}})"},
        {"bool true is no state", [](LegacyFilterColumns &c) { c.boolFilters = QStringLiteral(R"({"12":"true"})"); }, "none"},
        {"bool states by id",
         [](LegacyFilterColumns &c) { c.boolFilters = QStringLiteral(R"({"12":"notSet","3":"no","4":"maybe"})"); },
         R"({"group":{"op":"all","children":[{"bool":{"fieldId":3,"state":"no"}},
                                             {"bool":{"fieldId":12,"state":"notSet"}}]}})"},

        // tagIds with matchAllTags
        {"tags, any", [](LegacyFilterColumns &c) { c.tagIds = QStringLiteral("[3, 5]"); c.matchAllTags = false; },
         R"({"group":{"op":"any","children":[{"tags":{"fieldId":1,"mode":"anyOf","ids":[3]}},
                                             {"tags":{"fieldId":2,"mode":"anyOf","ids":[5]}}]}})"},
        {"tags, all", [](LegacyFilterColumns &c) { c.tagIds = QStringLiteral("[3, 5]"); },
         R"({"group":{"op":"all","children":[{"tags":{"fieldId":1,"mode":"allOf","ids":[3]}},
                                             {"tags":{"fieldId":2,"mode":"allOf","ids":[5]}}]}})"},
        {"tags, NULL switch counts as all", [](LegacyFilterColumns &c) { c.tagIds = QStringLiteral("[3]"); c.matchAllTags.reset(); },
         R"({"group":{"op":"all","children":[{"tags":{"fieldId":1,"mode":"allOf","ids":[3]}}]}})"},
        {"tags of one property, repeated", [](LegacyFilterColumns &c) { c.tagIds = QStringLiteral("[4, 9, 4]"); },
         R"({"group":{"op":"all","children":[{"tags":{"fieldId":7,"mode":"allOf","ids":[4,9]}}]}})"},
        {"unknown tag comes first, without a property", [](LegacyFilterColumns &c) { c.tagIds = QStringLiteral("[3, 42]"); },
         R"({"group":{"op":"all","children":[{"tags":{"mode":"allOf","ids":[42]}},
                                             {"tags":{"fieldId":1,"mode":"allOf","ids":[3]}}]}})"},
        {"tags not JSON", [](LegacyFilterColumns &c) { c.tagIds = QStringLiteral("3,5"); }, "none"},
        {"tags with a text element", [](LegacyFilterColumns &c) { c.tagIds = QStringLiteral(R"([3, "5"])"); }, "none"},
        {"tags with a fraction", [](LegacyFilterColumns &c) { c.tagIds = QStringLiteral("[3.5]"); }, "none"},

        // anyCategoryIds, alone and joined with tags
        {"any tag of a property, all", [](LegacyFilterColumns &c) { c.anyCategoryIds = QStringLiteral("[7]"); },
         R"({"group":{"op":"all","children":[{"tags":{"fieldId":7,"mode":"anyInField","ids":[]}}]}})"},
        {"one joined node under any stands alone",
         [](LegacyFilterColumns &c) { c.anyCategoryIds = QStringLiteral("[7]"); c.matchAllTags = false; },
         R"({"group":{"op":"all","children":[{"tags":{"fieldId":7,"mode":"anyInField","ids":[]}}]}})"},
        {"tags and properties under any",
         [](LegacyFilterColumns &c) {
             // Tag 3 belongs to property 1 in the map, which gives the node its fieldId. Tag nodes
             // come before the nodes made from anyCategoryIds.
             c.tagIds = QStringLiteral("[3]");
             // Stored as 9 then 7 and expected as 7 then 9: the nodes are ordered by property id,
             // not by their place in the column.
             c.anyCategoryIds = QStringLiteral("[9, 7]");
             // Turns both the op of the group into any and the mode of the tag node into anyOf. No
             // other column adds a condition, so this group is the root itself.
             c.matchAllTags = false;
         },
         R"({"group":{"op":"any","children":[{"tags":{"fieldId":1,"mode":"anyOf","ids":[3]}},
                                             {"tags":{"fieldId":7,"mode":"anyInField","ids":[]}},
                                             {"tags":{"fieldId":9,"mode":"anyInField","ids":[]}}]}})"},

        // exclusions
        {"excluded tags", [](LegacyFilterColumns &c) { c.excludedTagIds = QStringLiteral("[5, 3]"); },
         R"({"group":{"op":"all","children":[{"tags":{"fieldId":1,"mode":"noneOf","ids":[3]}},
                                             {"tags":{"fieldId":2,"mode":"noneOf","ids":[5]}}]}})"},
        {"excluded properties", [](LegacyFilterColumns &c) { c.excludedCategoryIds = QStringLiteral("[2, 1, 2]"); },
         R"({"group":{"op":"all","children":[{"tags":{"fieldId":1,"mode":"noneInField","ids":[]}},
                                             {"tags":{"fieldId":2,"mode":"noneInField","ids":[]}}]}})"},

        // everything, in its order
        {"all columns",
         [](LegacyFilterColumns &c) {
             // The expected children follow a fixed order: orientation, scale, bool, the joined
             // tags, excluded tags, excluded properties.
             c.excludedCategoryIds = QStringLiteral("[2]");
             // Tag 4 maps to property 7, which anyCategoryIds names as well; the two conditions
             // stay separate nodes.
             c.excludedTagIds = QStringLiteral("[4]");
             // Tag 3 comes out ahead of tag 5 because its property 1 sorts before property 2.
             c.tagIds = QStringLiteral("[5, 3]");
             c.anyCategoryIds = QStringLiteral("[7]");
             // Beside other conditions the any group becomes one child of the outer all group. The
             // exclusions stay outside it, so they must hold whichever of the joined conditions
             // matches.
             c.matchAllTags = false;
             c.boolFilters = QStringLiteral(R"({"12":"yes"})");
             c.scaleFilters = QStringLiteral(R"({"6":"2"})");
             c.orientation = QStringLiteral("square");
         },
         R"({"group":{"op":"all","children":[
              {"orientation":{"_0":"square"}},
              {"scale":{"fieldId":6,"op":"atLeast","value":2}},
              {"bool":{"fieldId":12,"state":"yes"}},
              {"group":{"op":"any","children":[{"tags":{"fieldId":1,"mode":"anyOf","ids":[3]}},
                                               {"tags":{"fieldId":2,"mode":"anyOf","ids":[5]}},
                                               {"tags":{"fieldId":7,"mode":"anyInField","ids":[]}}]}},
              {"tags":{"fieldId":7,"mode":"noneOf","ids":[4]}},
              {"tags":{"fieldId":2,"mode":"noneInField","ids":[]}}]}})"},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so that no change leaks into the next one.
        LegacyFilterColumns columns = defaults();
        c.set(columns);
        expectTree(flatPredicate(columns, kFieldIdByTagId), c.expected, c.label);
    }
}

// Runs decodePredicate over stored trees: old words are translated, current ones pass unchanged,
// and a node that cannot be read makes the whole tree absent, even from inside a group.
TEST(LegacyFilterConversionTest, ReadsStoredTreesWithTheirOlderWords)
{
    struct Case
    {
        const char *label;
        // Holds no value in the case of a view without a stored tree, which is kept apart from
        // text that does not parse.
        std::optional<QString> stored;
        const char *expected;
    };
    // The old status aiQueued leaves the status node and becomes an aiStatus node with pending,
    // whichever of op and status is written first. The translation goes by position and not by
    // word: tagged as the text of a search stays as typed. Ids are sorted and made unique, so
    // [5,3,5] becomes [3,5], and a null fieldId is left out.
    const Case cases[] = {
        {"no text", std::nullopt, "none"},
        {"not JSON", QStringLiteral("not json"), "none"},
        {"scene status processed", QStringLiteral(R"({"sceneStatus":{"op":"equals","status":"processed"}})"),
         R"({"status":{"op":"equals","status":"ready"}})"},
        {"library status", QStringLiteral(R"({"status":{"op":"differs","status":"library"}})"),
         R"({"status":{"op":"differs","status":"ready"}})"},
        {"queued, op first", QStringLiteral(R"({"status":{"op":"differs","status":"aiQueued"}})"),
         R"({"aiStatus":{"op":"differs","status":"pending"}})"},
        {"processing, op last", QStringLiteral(R"({"status":{"status":"aiProcessing","op":"equals"}})"),
         R"({"aiStatus":{"op":"equals","status":"inProgress"}})"},
        {"scene AI status drafted", QStringLiteral(R"({"sceneAIStatus":{"op":"equals","status":"drafted"}})"),
         R"({"aiStatus":{"op":"equals","status":"pending"}})"},
        {"meaning search", QStringLiteral(R"({"semantic":{"text":"red car","strictness":"normal"}})"),
         R"({"text":{"target":{"prose":{}},"mode":"meaning","text":"red car"}})"},
        {"strictness", QStringLiteral(R"({"text":{"target":{"name":{}},"strictness":"loose","text":"x"}})"),
         R"({"text":{"target":{"name":{}},"mode":"fuzzy","text":"x"}})"},
        {"a current tree keeps an old word typed as text",
         QStringLiteral(R"({"text":{"target":{"field":{"_0":5}},"mode":"includes","text":"tagged"}})"),
         R"({"text":{"target":{"field":{"_0":5}},"mode":"includes","text":"tagged"}})"},
        {"tags without property, ids repeated", QStringLiteral(R"({"tags":{"fieldId":null,"mode":"anyOf","ids":[5,3,5]}})"),
         R"({"tags":{"mode":"anyOf","ids":[3,5]}})"},
        {"member that names no case is ignored",
         QStringLiteral(R"({"status":{"op":"equals","status":"new","extra":1},"note":"x"})"),
         R"({"status":{"op":"equals","status":"new"}})"},
        {"date", QStringLiteral(R"({"date":{"field":"created","op":"onOrAfter","from":1.5,"to":100}})"),
         R"({"date":{"field":"created","op":"onOrAfter","from":1.5,"to":100}})"},
        {"nested group", QStringLiteral(R"({"group":{"op":"any","children":[{"bool":{"fieldId":2,"state":"no"}},{"group":{"op":"all","children":[]}}]}})"),
         R"({"group":{"op":"any","children":[{"bool":{"fieldId":2,"state":"no"}},{"group":{"op":"all","children":[]}}]}})"},
        {"two cases", QStringLiteral(R"({"orientation":{"_0":"square"},"bool":{"fieldId":2,"state":"no"}})"), "none"},
        {"fractional scale value", QStringLiteral(R"({"scale":{"fieldId":2,"op":"atLeast","value":2.5}})"), "none"},
        {"unknown tag mode", QStringLiteral(R"({"tags":{"mode":"sometimes","ids":[]}})"), "none"},
        {"date without its other end", QStringLiteral(R"({"date":{"field":"created","op":"onOrAfter","from":1}})"), "none"},
        {"two text targets", QStringLiteral(R"({"text":{"target":{"name":{},"prose":{}},"mode":"fuzzy","text":"x"}})"), "none"},
        {"a bad child fails the group", QStringLiteral(R"({"group":{"op":"all","children":[{"orientation":{"_0":"round"}}]}})"), "none"},
    };
    for (const Case &c : cases)
        expectTree(decodePredicate(c.stored), c.expected, c.label);
}

// Pins down how conjunction treats no node, one node, and groups among its nodes.
TEST(LegacyFilterConversionTest, ConjunctionFlattensOneLevel)
{
    // Malformed JSON would give an empty object here without an error, so these literals have to
    // be right.
    const auto node = [](const char *json) { return QJsonDocument::fromJson(json).object(); };
    const QJsonObject a = node(R"({"scale":{"fieldId":1,"op":"atLeast","value":2}})");
    const QJsonObject b = node(R"({"bool":{"fieldId":2,"state":"yes"}})");
    const QJsonObject c = node(R"({"orientation":{"_0":"square"}})");
    const QJsonObject anyGroup = node(R"({"group":{"op":"any","children":[{"orientation":{"_0":"square"}}]}})");
    // Builds the expected all group by hand, so the expectations do not depend on the function
    // under test.
    const auto all = [](QList<QJsonObject> children) {
        QJsonArray array;
        for (const QJsonObject &child : children)
            array.append(child);
        return QJsonObject{{QStringLiteral("group"), QJsonObject{{QStringLiteral("op"), QStringLiteral("all")},
                                                                 {QStringLiteral("children"), array}}}};
    };

    // With nothing to join there is no tree, rather than an all group without children.
    EXPECT_FALSE(conjunction({}));
    // A single plain condition is wrapped, so the result is a group.
    EXPECT_EQ(conjunction({a}), all({a}));
    // A single group is already a fit root and comes back without a second group around it.
    EXPECT_EQ(conjunction({anyGroup}), anyGroup);
    // The children of an all group are spliced into the result in place, ahead of c. This keeps
    // the meaning, since all within all asks for the same conditions.
    EXPECT_EQ(conjunction({all({a, b}), c}), all({a, b, c}));
    // Only the outer group is opened: the inner all group around a survives as a child. Flattening
    // at every depth would give a and b side by side.
    EXPECT_EQ(conjunction({all({all({a}), b})}), all({all({a}), b}));
}
