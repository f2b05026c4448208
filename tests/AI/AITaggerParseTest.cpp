// Reading the model's answer into a draft: the members by property kind,
// tag matching, highlight clamping and the time texts.
#include "AI/AITagger.h"
#include "AI/FakeTaggingHost.h"
#include "AI/GeminiClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace frondel {
namespace {

// A draft as one readable line (createdAt left out).
QString render(const AIDraft &draft)
{
    // Name and description are always printed, "-" standing for unset; the other members appear
    // only when filled. So the bare "name=- | description=-" also proves that no tag, value or
    // highlight slipped in.
    QStringList parts;
    parts << "name=" + draft.name.value_or("-") << "description=" + draft.description.value_or("-");
    for (const auto &tag : draft.tags)
        parts << QStringLiteral("tag %1:%2").arg(tag.fieldId).arg(tag.name);
    for (auto it = draft.bools.begin(); it != draft.bools.end(); ++it)
        parts << QStringLiteral("bool %1=%2").arg(it.key()).arg(it.value() ? "yes" : "no");
    for (auto it = draft.texts.begin(); it != draft.texts.end(); ++it)
        parts << QStringLiteral("text %1=%2").arg(it.key()).arg(it.value());
    for (auto it = draft.ints.begin(); it != draft.ints.end(); ++it)
        parts << QStringLiteral("int %1=%2").arg(it.key()).arg(it.value());
    for (const auto &h : draft.highlights)
        parts << QStringLiteral("hl '%1' %2-%3").arg(h.title).arg(h.start).arg(h.end);
    return parts.join(" | ");
}

// Gives each test a fresh library with every property kind the cases need. Property 6 is filled by
// hand, and property 7 is titled "name", like the answer's own member.
class AITaggerParseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host->addField(1, "Shot", FieldType::MultiSelect);
        host->addTag(1, "Close-up");
        host->addTag(1, "Caf\u00e9"); // precomposed é
        host->addField(2, "Angle", FieldType::SingleSelect);
        host->addTag(2, "Side");
        host->addField(3, "Outdoors", FieldType::Boolean);
        host->addField(4, "Notes", FieldType::Text);
        host->addField(5, "Rating", FieldType::Scale);
        host->addField(6, "Client", FieldType::Text, FieldAIMode::Manual);
        host->addField(7, "name", FieldType::Text);
    }
    // Declared before the tagger, since members are initialised in this order and the tagger takes
    // the pointer. SetUp() fills the host afterwards, and the tagger sees those properties through
    // the shared object.
    std::shared_ptr<test::FakeTaggingHost> host = std::make_shared<test::FakeTaggingHost>();
    AITagger tagger{host};
};

TEST_F(AITaggerParseTest, AnswersBecomeDrafts)
{
    struct Case
    {
        const char *answer;
        const char *expected;
    };
    // A value of the wrong type leaves its property out instead of failing the whole answer. One
    // number in a tag list drops the list, while an unknown tag such as "Wide" drops only itself,
    // and a repeated tag is not merged. Single choice tags match by exact case and only within
    // their own property. A scale value is cut to a whole number and capped at 5, so 3.9 gives 3
    // and 7 gives 5, but 0 and below give nothing.
    const Case cases[] = {
        {R"({"name":"  Swings \n","description":"Two reps\n","highlights":[]})",
         "name=Swings | description=Two reps"},
        {R"({"name":"   ","description":7})", "name=- | description=-"},
        {R"({"Shot":["Close-up","Wide","Close-up","close-up"]})", "name=- | description=- | tag 1:Close-up | tag 1:Close-up"},
        // Canonically equivalent spelling finds the library's tag, spelt as the library spells it.
        {"{\"Shot\":[\"Cafe\u0301\"]}", "name=- | description=- | tag 1:Caf\u00e9"},
        {R"({"Shot":["Close-up",3]})", "name=- | description=-"},
        {R"({"Angle":"Side"})", "name=- | description=- | tag 2:Side"},
        {R"({"Angle":"side"})", "name=- | description=-"},
        {R"({"Angle":"Close-up"})", "name=- | description=-"},
        {R"({"Angle":["Side"]})", "name=- | description=-"},
        {R"({"Outdoors":true})", "name=- | description=- | bool 3=yes"},
        {R"({"Outdoors":0})", "name=- | description=- | bool 3=no"},
        {R"({"Outdoors":1})", "name=- | description=- | bool 3=yes"},
        {R"({"Outdoors":2})", "name=- | description=-"},
        {R"({"Outdoors":"yes"})", "name=- | description=-"},
        {R"({"Notes":"  wet floor \n"})", "name=- | description=- | text 4=wet floor"},
        {R"({"Notes":"  "})", "name=- | description=-"},
        {R"({"Rating":7})", "name=- | description=- | int 5=5"},
        {R"({"Rating":3.9})", "name=- | description=- | int 5=3"},
        {R"({"Rating":0})", "name=- | description=-"},
        {R"({"Rating":-2})", "name=- | description=-"},
        {R"({"Rating":"4"})", "name=- | description=-"},
        // Manual properties and the property that collides with "name" are never read.
        {R"({"Client":"ACME","name":"Title"})", "name=Title | description=-"},
        {R"({"Unknown":"x"})", "name=- | description=-"},
    };
    for (const Case &c : cases) {
        // The answers hold UTF-8 bytes for the accented tag, hence fromUtf8().
        const AIDraft draft = tagger.parseDraft(QString::fromUtf8(c.answer), std::nullopt);
        EXPECT_EQ(render(draft).toStdString(), std::string(c.expected)) << "answer: " << c.answer;
    }
}

// Covers a fenced block, valid JSON that is not an object, a trailing comma, empty text and a
// cut-off object. Each must throw the same failure; none may come back as an empty draft.
TEST_F(AITaggerParseTest, TextThatIsNoJSONObjectFails)
{
    for (const char *answer : {"```json\n{\"name\":\"x\"}\n```", "[1,2]", "\"text\"", "{\"name\":\"x\",}", "", "{"}) {
        try {
            tagger.parseDraft(QString::fromUtf8(answer), 10.0);
            // Reached only if parseDraft() did not throw. It records the failure and lets the
            // remaining answers run.
            ADD_FAILURE() << "parsed: " << answer;
        } catch (const GeminiClient::Failure &failure) {
            EXPECT_EQ(failure.kind(), GeminiClient::Failure::Kind::Api) << answer;
            EXPECT_EQ(failure.description(), "The AI returned something that isn't the requested JSON.") << answer;
        }
    }
}

// Times that overflow to infinity, beside one sound pick: 400 digits, and
// 308 digits of minutes (finite on their own, not once made seconds).
const std::string kEndlessAnswer = [] {
    // A double ends near 1.8e308. 400 nines are beyond that already; 308 nines are about 1e308 and
    // still fit, but times 60 they do not. The second entry therefore catches a check made only on
    // the separate parts.
    const std::string digits(400, '9');
    return R"([{"title":"text","start":"0:01","end":")" + digits + R"("},)"
        + R"({"title":"minutes","start":"0:01","end":")" + digits.substr(0, 308) + R"(:00"},)"
        + R"({"title":"start","start":")" + digits + R"(","end":"0:02"},)"
        + R"({"title":"kept","start":1,"end":2}])";
}();
// Points into the string above, which is initialised first because it is defined first in the same
// source file. The string must stay unchanged, or the pointer would dangle.
const char *const kEndlessTexts = kEndlessAnswer.c_str();

TEST_F(AITaggerParseTest, HighlightsAreClampedSortedAndCut)
{
    struct Case
    {
        const char *highlights;
        std::optional<double> duration;
        const char *expected;
    };
    // With a length of 60, an end at 1:30 is pulled back to 60 and a start at -5 up to 0. A
    // highlight from 1:30 to 1:40 has nothing left after that and is dropped, as is one only 0.4
    // seconds long. Without a length there is no upper limit, so 500-900 stays. One entry that is
    // no object empties the whole result, and equal starts keep the order of the answer.
    const Case cases[] = {
        {R"([{"title":" Rep ","start":"0:10","end":"0:10.4"}])", 60.0, ""},
        {R"([{"title":"a","start":"0:58","end":"1:30"}])", 60.0, "'a' 58-60"},
        {R"([{"title":"a","start":"1:30","end":"1:40"}])", 60.0, ""},
        {R"([{"title":"a","start":-5,"end":3}])", 60.0, "'a' 0-3"},
        {R"([{"start":1,"end":3}])", 60.0, "'' 1-3"},
        {R"([{"title":"a","start":"1: 05","end":"1:30"}])", 600.0, ""},
        {R"([{"title":"late","start":9,"end":12},{"title":"early","start":1,"end":2},{"title":"tie","start":9,"end":10}])",
         std::nullopt, "'early' 1-2, 'late' 9-12, 'tie' 9-10"},
        {R"([{"title":"a","start":500,"end":900}])", std::nullopt, "'a' 500-900"},
        {R"([{"title":"a","start":1,"end":3}])", 0.0, ""},
        {R"([{"title":"a","start":1,"end":3}, 5])", 60.0, ""},
        {R"({"title":"a","start":1,"end":3})", 60.0, ""},
        // Times too large to be finite are no times: on a clip of unknown
        // length they would make a highlight without end.
        {kEndlessTexts, std::nullopt, "'kept' 1-2"},
        {kEndlessTexts, 60.0, "'kept' 1-2"},
    };
    for (const Case &c : cases) {
        const QJsonValue value = QJsonDocument::fromJson(QByteArray("{\"h\":") + c.highlights + "}").object().value("h");
        // A mistyped row would parse to an undefined value and give no highlights, which would
        // pass unnoticed wherever "" is expected.
        ASSERT_TRUE(value.isArray() || value.isObject()) << c.highlights;
        QStringList got;
        for (const auto &h : AITagger::parseHighlights(value, c.duration))
            got << QStringLiteral("'%1' %2-%3").arg(h.title).arg(h.start).arg(h.end);
        EXPECT_EQ(got.join(", ").toStdString(), std::string(c.expected)) << c.highlights;
    }

    // The starts run from 20 down to 1, so the test tells sorting before the cut from cutting
    // first: the twelve kept must start at 1 to 12, whereas the first twelve as given would start
    // at 9 to 20.
    QJsonArray twenty;
    for (int i = 20; i > 0; --i)
        twenty.append(QJsonObject{{"title", QString::number(i)}, {"start", i}, {"end", i + 1}});
    const auto kept = AITagger::parseHighlights(twenty, std::nullopt);
    // An assertion, because first() and last() below need a list that is not empty.
    ASSERT_EQ(kept.size(), 12);
    EXPECT_EQ(kept.first().start, 1);
    EXPECT_EQ(kept.last().start, 12);
}

TEST_F(AITaggerParseTest, TimeTexts)
{
    struct Case
    {
        QJsonValue value;
        std::optional<double> seconds;
    };
    // Each part counts sixty times the one after it: "1:02:03" is 3600 + 120 + 3 = 3723. Empty
    // parts are skipped, so "1::30" is 90, but ":" has no part left and gives none. Spaces and
    // tabs around the text are allowed; a space inside it or a line break at its end is not. "inf"
    // is refused although number parsers commonly accept it.
    const Case cases[] = {
        {QJsonValue(12.5), 12.5}, {QJsonValue("1:05"), 65},   {QJsonValue("0:07.5"), 7.5},
        {QJsonValue("1:02:03"), 3723}, {QJsonValue("90"), 90}, {QJsonValue("1::30"), 90},
        {QJsonValue(" \t1:05 "), 65}, {QJsonValue("1: 05"), std::nullopt}, {QJsonValue("1:05\n"), std::nullopt},
        {QJsonValue(":"), std::nullopt}, {QJsonValue(""), std::nullopt}, {QJsonValue("1:xx"), std::nullopt},
        {QJsonValue("inf"), std::nullopt}, {QJsonValue(true), std::nullopt}, {QJsonValue(), std::nullopt},
        {QJsonValue(QString(400, QLatin1Char('9'))), std::nullopt},
        {QJsonValue(QString(308, QLatin1Char('9')) + ":00"), std::nullopt},
        {QJsonValue(std::numeric_limits<double>::infinity()), std::nullopt},
    };
    // Compares optionals, so a refused time must be nullopt and not 0. The value is wrapped in an
    // array because QJsonDocument prints only arrays and objects.
    for (const Case &c : cases)
        EXPECT_EQ(AITagger::seconds(c.value), c.seconds) << QJsonDocument(QJsonArray{c.value}).toJson().toStdString();
}

} // namespace
} // namespace frondel
