// Reading the model's reply, and turning a plan into filters, sort and
// layout against a small catalog (today Wednesday 12 June 2024, weeks from
// Monday).
#include "Search/Ask/SearchPlan.h"

#include "Harness/ModelValues.h"
#include "Models/DecodingError.h"
#include "Models/RawValue.h"

#include <gtest/gtest.h>

namespace frondel {
namespace {

using test::field;
using test::tag;

// With weeks from Monday, "last week" asked on Wednesday 12 June is 3 to 9 June.
const QLocale kLocale(QLocale::English, QLocale::UnitedKingdom);
const QDateTime kAskedAt(QDate(2024, 6, 12), QTime(15, 30));

// The ids return in the expected texts. Two scales are needed to tell a sort by "best", shown as
// primaryScale, from one by "energy", which finds field 5 by its name.
const QList<Field> kFields{
    field(1, "Shot Type", FieldType::SingleSelect), field(2, "Mood", FieldType::MultiSelect),
    field(3, "Has Drone", FieldType::Boolean),      field(4, "Rating", FieldType::Scale),
    field(5, "Energy level", FieldType::Scale),     field(6, "Notes", FieldType::Text),
};
// The second number is the property a tag belongs to. Beach is a tag of Shot Type and Beach sunset
// one of Mood, so "beach" asked of Mood must give 21 and not 13, even though 13 fits the word
// exactly.
const QList<FieldOption> kTags{
    tag(10, 1, "Drone"), tag(11, 1, "Drone shot"), tag(12, 1, "Wide"), tag(13, 1, "Beach"),
    tag(20, 2, "Calm"),  tag(21, 2, "Beach sunset"),
};

QString day(const QDateTime &t) { return t.date().toString(Qt::ISODate); }

// One line per node, then the sort and the layout.
QString shown(const SearchPlan::Outcome &outcome)
{
    // The whole outcome becomes one text, so a case checks the kinds, the values and the order of
    // the nodes in a single comparison. A node of a kind the chain below does not know adds no
    // line, so a new kind needs a branch here or it will go unnoticed.
    QStringList lines;
    for (const FilterNode &node : outcome.filters) {
        if (const auto *t = node.as<FilterNode::Tags>()) {
            QList<qint64> ids(t->ids.cbegin(), t->ids.cend());
            // The ids are sorted so that the text does not depend on the order in which the node
            // holds them.
            std::sort(ids.begin(), ids.end());
            QStringList idTexts;
            for (qint64 id : ids)
                idTexts.append(QString::number(id));
            lines.append(QStringLiteral("tags %1 %2 %3").arg(*t->fieldId).arg(rawValue(t->mode), idTexts.join(u',')));
        } else if (const auto *b = node.as<FilterNode::Bool>()) {
            lines.append(QStringLiteral("bool %1 %2").arg(b->fieldId).arg(b->state == BoolFilterState::Yes ? "yes" : "no"));
        } else if (const auto *s = node.as<FilterNode::Scale>()) {
            lines.append(QStringLiteral("scale %1 %2 %3").arg(s->fieldId).arg(rawValue(s->op)).arg(s->value));
        } else if (const auto *x = node.as<FilterNode::Text>()) {
            const QString target = x->target == FilterNode::TextTarget::prose()
                                       ? QStringLiteral("prose")
                                       : QStringLiteral("field%1").arg(x->target.fieldId());
            // The words go into one arg() call together with the target and the mode. That call
            // replaces its markers in a single pass, so a "%1" inside the words would stay as it
            // is.
            lines.append(QStringLiteral("text %1 %2 '%3'").arg(target, rawValue(x->mode), x->text));
        } else if (const auto *o = node.as<FilterNode::Orientation>()) {
            lines.append(QStringLiteral("orientation ") + rawValue(o->value));
        } else if (const auto *st = node.as<FilterNode::Status>()) {
            lines.append(QStringLiteral("status %1 %2").arg(rawValue(st->op), rawValue(st->status)));
        } else if (const auto *ai = node.as<FilterNode::AIStatus>()) {
            lines.append(QStringLiteral("ai %1 %2").arg(rawValue(ai->op), rawValue(ai->status)));
        } else if (const auto *d = node.as<FilterNode::Date>()) {
            // Both ends are printed for one-sided operators too, so "onOrBefore" shows the same
            // day twice.
            lines.append(QStringLiteral("date %1 %2 %3 %4").arg(rawValue(d->field), rawValue(d->op), day(d->from), day(d->to)));
        }
    }
    if (outcome.sort) {
        QString key = rawValue(outcome.sort->key.kind());
        if (outcome.sort->key.hasField())
            key += QString::number(outcome.sort->key.fieldId());
        lines.append(QStringLiteral("sort %1 %2").arg(key, outcome.sort->ascending ? "asc" : "desc"));
    }
    if (outcome.layout)
        lines.append(QStringLiteral("layout ") + (*outcome.layout == BrowserLayout::Table ? "table" : "grid"));
    return lines.join(QStringLiteral("; "));
}

// Runs the full way from the raw reply to the matched filters. A reply that cannot be parsed
// throws out of here and fails the test, so a case with an empty expectation still proves that the
// parsing worked.
QString outcomeOf(const char *json)
{
    return shown(SearchPlan::parse(QString::fromUtf8(json)).outcome(kFields, kTags, kLocale, kAskedAt));
}

TEST(SearchPlanTest, ParseReadsTheObjectLenientlyAndConditionsStrictly)
{
    struct Case
    {
        const char *reply;
        const char *expected; // conditions' kinds | about | sort | layout, or "throws"
    };
    // Conditions stand or fall together: a "tags" that is a string, a condition without a kind, or
    // a bound of 4.5 or "4" empties the whole list, with the valid ones beside it. A null bound
    // counts as absent. The other keys are read one by one, so "about" survives a broken
    // condition, and a key of the wrong type is dropped without an error. The cases that throw are
    // replies with no object to read, such as "[1, 2]".
    const Case cases[] = {
        {"```json\n{\"conditions\": [{\"kind\": \"tags\"}], \"about\": \"dogs\"}\n```", "tags|dogs|-|-"},
        {"Here you go: {\"layout\": \"table\"} Enjoy!", "|-|-|table"},
        {"} nothing {", "throws"},
        {"", "throws"},
        {"no object here", "throws"},
        {"[1, 2]", "throws"},
        {"{\"conditions\": [{\"kind\": \"tags\", \"tags\": \"Drone\"}], \"about\": \"sea\"}", "|sea|-|-"},
        {"{\"conditions\": [{\"kind\": \"orientation\"}, {\"property\": \"x\"}]}", "|-|-|-"},
        {"{\"conditions\": [{\"kind\": \"status\", \"exclude\": \"yes\"}]}", "|-|-|-"},
        {"{\"conditions\": [{\"kind\": \"scale\", \"atLeast\": 4.5}]}", "|-|-|-"},
        {"{\"conditions\": [{\"kind\": \"scale\", \"atLeast\": \"4\"}]}", "|-|-|-"},
        {"{\"conditions\": [{\"kind\": \"scale\", \"atLeast\": 4, \"atMost\": null}]}", "scale|-|-|-"},
        {"{\"conditions\": [{\"kind\": \"date\", \"value\": [1]}]}", "|-|-|-"},
        {"{\"conditions\": {\"kind\": \"tags\"}, \"about\": 3, \"sort\": {\"descending\": true}, \"layout\": 1}",
         "|-|-|-"},
        {"{\"sort\": {\"by\": \"name\"}}", "|-|name/?|-"},
        {"{\"sort\": {\"by\": \"name\", \"descending\": false}, \"about\": null}", "|-|name/false|-"},
        {"{\"sort\": {\"by\": \"name\", \"descending\": \"no\"}}", "|-|-|-"},
    };
    for (const Case &c : cases) {
        QString got;
        try {
            const SearchPlan plan = SearchPlan::parse(QString::fromUtf8(c.reply));
            QStringList kinds;
            for (const SearchPlan::Condition &condition : plan.conditions)
                kinds.append(condition.kind);
            // The direction has three states, and the text keeps them apart: "name/?" when the
            // model gave none, "name/false" when it gave an explicit false.
            const QString sort = plan.sort ? plan.sort->by + u'/'
                                                 + (plan.sort->descending ? (*plan.sort->descending ? "true" : "false") : "?")
                                           : QStringLiteral("-");
            got = kinds.join(u',') + u'|' + plan.about.value_or(QStringLiteral("-")) + u'|' + sort + u'|'
                  + plan.layout.value_or(QStringLiteral("-"));
        } catch (const DecodingError &) {
            got = QStringLiteral("throws");
        }
        EXPECT_EQ(got.toStdString(), c.expected) << "reply: " << c.reply;
    }
}

TEST(SearchPlanTest, ValueIsTriedAsBoolThenNumberThenText)
{
    const SearchPlan plan = SearchPlan::parse(QStringLiteral(
        R"({"conditions": [{"kind": "a", "value": true}, {"kind": "b", "value": 4}, {"kind": "c", "value": "4"},
            {"kind": "d", "value": null}, {"kind": "e", "value": 2.5}]})"));
    // The null value of "d" leaves that condition without a value but does not remove it, so five
    // remain.
    ASSERT_EQ(plan.conditions.size(), 5);
    EXPECT_EQ(plan.conditions[0].value, SearchPlan::JSONValue{true});
    EXPECT_EQ(plan.conditions[1].value, SearchPlan::JSONValue{4.0});
    EXPECT_EQ(plan.conditions[2].value, SearchPlan::JSONValue{QStringLiteral("4")});
    EXPECT_FALSE(plan.conditions[3].value);
    EXPECT_EQ(plan.conditions[0].value->text(), "yes");
    // A whole number is held as a double and written with its decimal, so 4 reads "4.0". This is
    // why a text condition with the value 4 searches for '4.0' in the cases below.
    EXPECT_EQ(plan.conditions[1].value->text(), "4.0");
    EXPECT_EQ(plan.conditions[4].value->text(), "2.5");
}

// A condition that matches nothing is dropped without an error, so an empty expectation means that
// no filter, sort or layout came out. Names are compared loosely: "shot_type", "Shot-Type" and
// "shot type" find the same property, and " drone ", "DRONE" and "wid" give the ids 10 and 12,
// with the repeated tag counted once.
TEST(SearchPlanTest, OutcomeMatchesConditionsToTheLibrary)
{
    struct Case
    {
        // The reply as the model would send it. A blank "words" does not fall back on "value":
        // three spaces beside "gold" give no filter, while with "words" missing the value is used.
        const char *plan;
        const char *expected;
    };
    // Date conditions merge into one node. When "last week" follows a start in 2020, it brings
    // both ends and replaces the range; in the other order the start alone is changed, and the end
    // stays at 9 June. Dates in the wrong order are swapped, but scale bounds are not: 5 and 3
    // stay as given. Scale bounds are held between 1 and 5, so 0 and 9 become 1 and 5, and two
    // equal bounds become one "exactly".
    const Case cases[] = {
        {R"({})", ""},
        // Tags: property by name key, fuzzy tag names, exclude.
        {R"({"conditions": [{"kind": "TAGS", "property": "shot_type", "tags": ["drones"]}]})", "tags 1 anyOf 10"},
        {R"({"conditions": [{"kind": "tag", "property": "Shot-Type", "tags": ["drones"], "exclude": true}]})",
         "tags 1 noneOf 10"},
        {R"({"conditions": [{"kind": "tags", "property": "shot type", "tags": [" drone ", "DRONE", "wid"]}]})",
         "tags 1 anyOf 10,12"},
        // "beach" still reaches "Beach sunset" (one unmatched name word costs
        // 17.5 %); "calm sunset" half-matches two tags and reaches neither.
        {R"({"conditions": [{"kind": "tags", "property": "Mood", "tags": ["beach", "calm sunset"]}]})",
         "tags 2 anyOf 21"},
        {R"({"conditions": [{"kind": "tags", "property": "Mood", "tags": ["calm sunset"]}]})", ""},
        {R"({"conditions": [{"kind": "tags", "property": "Mood", "tags": ["beach sunsets"]}]})", "tags 2 anyOf 21"},
        {R"({"conditions": [{"kind": "tags", "property": "Has Drone", "tags": ["yes"]}]})", ""},
        {R"({"conditions": [{"kind": "tags", "property": "Nowhere", "tags": ["Wide"]}]})", ""},
        // Yes/no.
        {R"({"conditions": [{"kind": "yesno", "property": "has drone", "value": "ON"}]})", "bool 3 yes"},
        {R"({"conditions": [{"kind": "bool", "property": "Has Drone", "value": 0}]})", "bool 3 no"},
        {R"({"conditions": [{"kind": "boolean", "property": "Has Drone", "value": "maybe"}]})", ""},
        {R"({"conditions": [{"kind": "yesno", "property": "Mood", "value": true}]})", ""},
        // Scale.
        {R"({"conditions": [{"kind": "scale", "property": "Rating", "atLeast": 0, "atMost": 9}]})",
         "scale 4 atLeast 1; scale 4 atMost 5"},
        {R"({"conditions": [{"kind": "rating", "property": "Rating", "atLeast": 4, "atMost": 4}]})",
         "scale 4 exactly 4"},
        {R"({"conditions": [{"kind": "range", "property": "Rating", "atLeast": 5, "atMost": 3}]})",
         "scale 4 atLeast 5; scale 4 atMost 3"},
        {R"({"conditions": [{"kind": "scale", "property": "Rating", "value": 4}]})", ""},
        // Text.
        {R"({"conditions": [{"kind": "words", "property": "notes", "words": " neon "}]})", "text field6 fuzzy 'neon'"},
        {R"({"conditions": [{"kind": "text", "property": "Notes", "words": "   ", "value": "gold"}]})", ""},
        {R"({"conditions": [{"kind": "text", "property": "Notes", "value": 4}]})", "text field6 fuzzy '4.0'"},
        // Orientation, status, AI status.
        {R"({"conditions": [{"kind": "orientation", "value": " Tall "}]})", "orientation portrait"},
        {R"({"conditions": [{"kind": "status", "value": "Approved "}]})", "status equals ready"},
        {R"({"conditions": [{"kind": "status", "value": "in progress"}]})", ""},
        {R"({"conditions": [{"kind": "status", "value": "archived", "exclude": true}]})", "status differs archive"},
        {R"({"conditions": [{"kind": "ai_status", "value": "In Progress"}]})", "ai equals inProgress"},
        {R"({"conditions": [{"kind": "ai", "value": "errored", "exclude": true}]})", "ai differs failed"},
        {R"({"conditions": [{"kind": "colour", "value": "red"}]})", ""},
        // Dates: swapped, replaced, widened, one-sided.
        {R"({"conditions": [{"kind": "date", "from": "2024-03-10", "to": "2024-03-01"}]})",
         "date created between 2024-03-01 2024-03-10"},
        {R"({"conditions": [{"kind": "date", "from": "2020-01-01"}, {"kind": "when", "value": "last week"}]})",
         "date created between 2024-06-03 2024-06-09"},
        {R"({"conditions": [{"kind": "shot", "value": "last week"}, {"kind": "date", "from": "2020-01-01"}]})",
         "date created between 2020-01-01 2024-06-09"},
        {R"({"conditions": [{"kind": "created", "to": "2024-03-01"}]})", "date created onOrBefore 2024-03-01 2024-03-01"},
        {R"({"conditions": [{"kind": "dates", "from": "June 3"}]})", "date created onOrAfter 2024-06-03 2024-06-03"},
        {R"({"conditions": [{"kind": "date", "from": "soon", "to": "later", "value": "yesterday"}]})",
         "date created between 2024-06-11 2024-06-11"},
        // A day no date-time holds gives no condition, on either side.
        {R"({"conditions": [{"kind": "date", "from": "300000000-01-01"}]})", ""},
        {R"({"conditions": [{"kind": "date", "value": "since 300000000-01-01"}]})", ""},
        {R"({"conditions": [{"kind": "date", "from": "300000000-01-01", "to": "2024-03-01"}]})",
         "date created onOrBefore 2024-03-01 2024-03-01"},
        // "since" a day still to come: that day on, never today's clips.
        {R"({"conditions": [{"kind": "date", "value": "since June 30 2024"}]})",
         "date created between 2024-06-30 2024-06-30"},
        // About first, the date last, whatever the order.
        {R"({"conditions": [{"kind": "date", "value": "today"}, {"kind": "orientation", "value": "square"}],
             "about": "  waves at dusk. "})",
         "text prose meaning 'waves at dusk'; orientation square; date created between 2024-06-12 2024-06-12"},
        {R"({"about": "NULL"})", ""},
        {R"({"about": "?!..."})", ""},
        {R"({"about": "one two three four five six seven eight nine ten eleven twelve thirteen fourteen"})",
         "text prose meaning 'one two three four five six seven eight nine ten eleven twelve'"},
        // Sort and layout words.
        {R"({"sort": {"by": "oldest first", "descending": true}})", "sort imported asc"},
        {R"({"sort": {"by": "newest"}})", "sort imported desc"},
        {R"({"sort": {"by": "name"}})", "sort name asc"},
        {R"({"sort": {"by": "name", "descending": true}})", "sort name desc"},
        {R"({"sort": {"by": "best"}})", "sort primaryScale desc"},
        {R"({"sort": {"by": "shortest", "descending": true}})", "sort duration asc"},
        {R"({"sort": {"by": "closest match", "descending": false}})", "sort relevance desc"},
        {R"({"sort": {"by": "energy", "descending": false}})", "sort scale5 asc"},
        {R"({"sort": {"by": "filmed"}})", "sort created desc"},
        {R"({"sort": {"by": "??"}})", ""},
        {R"({"layout": "list of cards"})", "layout table"},
        {R"({"layout": "cards"})", "layout grid"},
        {R"({"layout": "tiles"})", ""},
    };
    // Some sort words fix the direction themselves: "oldest first" stays ascending and "closest
    // match" descending, against the flag in the reply. For "name" the flag decides, and without
    // one the sort is ascending. The about text loses its outer blanks and its full stop and is
    // cut to twelve words, so the last two of fourteen are gone.
    for (const Case &c : cases)
        EXPECT_EQ(outcomeOf(c.plan).toStdString(), c.expected) << "plan: " << c.plan;
}

TEST(SearchPlanTest, FuzzyTagRankingPrefersThePropertyOnEqualScores)
{
    // "drones" against Drone scores 0.92 and matches; against "Drone shot"
    // it would score about 0.76 and does not.
    const QList<FieldOption> candidates{tag(11, 1, "Drone shot"), tag(30, 7, "Drone"), tag(10, 1, "Drone")};
    // Tags 30 and 10 share a name and so a score; 10 wins by belonging to property 1, although 30
    // stands before it in the list.
    EXPECT_EQ(SearchPlan::tag(QStringLiteral("drones"), candidates, 1)->id, 10);
    // With no property to prefer, the earlier of the two equals wins, which is 30.
    EXPECT_EQ(SearchPlan::tag(QStringLiteral("drones"), candidates, std::nullopt)->id, 30);
    // The property is a preference and not a filter: the full match in property 1 beats Drone of
    // the preferred property 7.
    EXPECT_EQ(SearchPlan::tag(QStringLiteral("DRONE SHOT"), candidates, 7)->id, 11);
    EXPECT_FALSE(SearchPlan::tag(QStringLiteral("the"), candidates, 1));
    // The match is not symmetric: "beach" reaches Beach sunset in the cases above, but "beach
    // sunset" does not reach Beach, which lacks one of the words asked for.
    EXPECT_FALSE(SearchPlan::tag(QStringLiteral("beach sunset"), {tag(13, 1, "Beach")}, 1));
}

} // namespace
} // namespace frondel
