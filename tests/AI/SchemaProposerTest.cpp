// Schema drafting against a fake proxy: the request each operation sends,
// its prompts (golden files in tests/data/ai), the readers of the answer,
// and the retry rule on a manual clock.
#include "AI/ChatCompletion.h"
#include "AI/QuilletError.h"
#include "AI/SchemaProposer.h"
#include "Harness/FakeProxy.h"
#include "Harness/ResultDelivery.h"
#include "Harness/TestEnvironment.h"
#include "Schema/SchemaProposalError.h"
#include "Support/Scheduler.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using namespace std::chrono_literals;
using test::FakeProxy;
using Answer = FakeProxy::Answer;
using test::Delivery;
using test::into;

// The chat route that the tests here script and count. FakeProxy matches answers by method and
// path, so a call sent elsewhere would not meet the scripted answer.
const QByteArray kPath = "/v1/ai/gateway/chat/completions";

// Reads a golden file from the ai folder under FRONDEL_TEST_DATA. A missing file fails the EXPECT,
// but the function still goes on and returns an empty string, because gtest's ASSERT macros cannot
// be used in a function that returns a value.
QString golden(const QString &name)
{
    QFile file(qEnvironmentVariable("FRONDEL_TEST_DATA") + QStringLiteral("/ai/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// An answer whose first choice says `content`.
Answer reply(const QString &content)
{
    // The content is a string inside the outer JSON. When a test passes JSON as content, it is
    // escaped here and has to be parsed a second time by the reader of the answer.
    return Answer::json(200, {{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}}});
}

// toJson indents by default, so these contents span several lines and the readers have to accept
// white space between tokens.
QString json(const QJsonObject &object) { return QString::fromUtf8(QJsonDocument(object).toJson()); }

ProposedProperty::Tag tag(const QString &name, const QString &description = {})
{
    ProposedProperty::Tag t;
    t.name = name;
    t.description = description;
    return t;
}

// Members are destroyed in reverse order, so env goes before the proxy it was built from, and
// context, which is handed to the calls, goes last.
class SchemaProposerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, yet gtest still runs TearDown, where env may
        // be null; resetting a null pointer does nothing.
        ASSERT_TRUE(proxy.isListening());
        env = std::make_unique<test::QuilletTestEnvironment>(proxy);
        Scheduler::install(&clock);
    }
    void TearDown() override
    {
        // The scheduler holds a pointer to the fixture's clock, so it is taken out before the
        // clock is destroyed with the fixture.
        Scheduler::install(nullptr);
        env.reset();
    }

    // Runs the event loop until `delivery` arrives, advancing the clock by
    // `step` whenever a wait is pending; returns the total advanced.
    template <typename T>
    std::chrono::milliseconds drive(const std::shared_ptr<Delivery<T>> &delivery, std::chrono::milliseconds step = 1s)
    {
        // The total is a multiple of step. A wait that is not a multiple is rounded up: a 1500 ms
        // wait driven in 1 s steps would count as 2000 ms. Tests that measure time should
        // therefore pass a step that is small against the waits.
        std::chrono::milliseconds waited{0};
        EXPECT_TRUE(test::waitUntil(
            [&] {
                // The clock moves just while something waits on it. Time spent on the request
                // itself adds nothing to the total, so a result of zero means that no wait was
                // seen.
                if (clock.pendingCount() > 0) {
                    clock.advance(step);
                    waited += step;
                }
                return delivery->delivered;
            },
            60000));
        return waited;
    }

    // Scripts one answer, runs a whole propose call and returns a copy of the outcome, value or
    // error. Requests are not cleared between calls, so the proxy's count keeps growing over a
    // test.
    Delivery<QList<ProposedProperty>> propose(const QString &content)
    {
        proxy.on("POST", kPath, reply(content));
        auto d = std::make_shared<Delivery<QList<ProposedProperty>>>();
        SchemaProposer::propose("gym b-roll", "model-x", &context, into(d));
        drive(d);
        return *d;
    }

    QObject context;
    ManualScheduler clock;
    FakeProxy proxy;
    std::unique_ptr<test::QuilletTestEnvironment> env;
};

TEST_F(SchemaProposerTest, PromptsMatchTheGoldenTexts)
{
    EXPECT_EQ(SchemaProposer::describeSystem().toStdString(), golden("schema-describe-system.txt").toStdString());
    EXPECT_EQ(SchemaProposer::schemaSystem().toStdString(), golden("schema-propose-system.txt").toStdString());
    EXPECT_EQ(SchemaProposer::refineSystem().toStdString(), golden("schema-refine-system.txt").toStdString());
    EXPECT_EQ(SchemaProposer::suggestSystem().toStdString(), golden("schema-suggestMore-system.txt").toStdString());

    // The three properties cover the cases of the refine prompt: a select with tags, a property
    // that is not kept, and a boolean that carries a tag it should not send.
    ProposedProperty energy;
    energy.name = "Energy";
    energy.type = FieldType::SingleSelect;
    energy.description = "how hard";
    energy.tags = {tag("Calm", "still"), tag("Intense")};
    ProposedProperty off;
    off.name = "Off";
    off.kept = false;
    ProposedProperty face;
    face.name = "Face";
    face.type = FieldType::Boolean;
    face.aiMode = FieldAIMode::Manual;
    face.tags = {tag("never sent")};
    // Expected JSON is compact with keys in alphabetical order, the order in which QJsonObject
    // stores them. Off is left out because kept is false, and Face has no tags key because it is a
    // boolean. Intense has no description but still gets an empty one.
    EXPECT_EQ(SchemaProposer::refineUser("gym", {energy, off, face}, "add drone").toStdString(),
              "About: gym\n\nCurrent properties (JSON):\n"
              R"({"properties":[{"aiMode":"ai","description":"how hard","name":"Energy","tags":[{"description":"still","name":"Calm"},{"description":"","name":"Intense"}],"type":"singleSelect"},{"aiMode":"manual","description":"","name":"Face","type":"boolean"}]})"
              "\n\nChange requested: add drone");
    EXPECT_EQ(SchemaProposer::suggestUser("gym", energy).toStdString(),
              "About: gym\n\nProperty: Energy (singleSelect)\nMeans: how hard\nExisting tags: Calm, Intense");
    face.tags.clear();
    // With no description and no tags, both labels stay in the prompt, each followed by its space
    // and nothing else.
    EXPECT_EQ(SchemaProposer::suggestUser("gym", face).toStdString(),
              "About: gym\n\nProperty: Face (boolean)\nMeans: \nExisting tags: ");
}

TEST_F(SchemaProposerTest, EachOperationSendsOneChatRequest)
{
    // The answer has spaces and a newline around the text to show that the description is trimmed.
    // The user's text is treated differently: " gym " goes out with its spaces, as the expected
    // messages show.
    proxy.on("POST", kPath, reply(R"({"description": "  Gym clips.\n"})"));
    auto d = std::make_shared<Delivery<QString>>();
    SchemaProposer::describe(" gym ", "model-x", &context, into(d));
    drive(d);
    ASSERT_TRUE(d->value) << d->error.toStdString();
    EXPECT_EQ(*d->value, "Gym clips.");

    ASSERT_EQ(proxy.requests().size(), 1);
    const FakeProxy::Request &request = proxy.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("X-Quillet-Feature"), "schema");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + env->token());
    // The whole body is compared, so an added or missing key fails the test. Key order does not
    // matter in a QJsonObject, but messages is an array, so the system prompt has to come before
    // the user's text.
    const QJsonObject expected{
        {"model", "model-x"},
        {"temperature", 0.3},
        {"max_tokens", 600},
        {"reasoning", QJsonObject{{"enabled", false}}},
        {"response_format", QJsonObject{{"type", "json_object"}}},
        {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", SchemaProposer::describeSystem()}},
                                QJsonObject{{"role", "user"}, {"content", " gym "}}}},
    };
    EXPECT_EQ(request.json(), expected);

    // The token limits of the other three.
    const QString properties = json({{"properties", QJsonArray{QJsonObject{
                                                        {"name", "Energy"},
                                                        {"type", "singleSelect"},
                                                        {"tags", QJsonArray{QJsonObject{{"name", "Calm"}}}}}}}});
    // This answer stays in place until the next on() call, so it serves both propose and refine.
    proxy.on("POST", kPath, reply(properties));
    auto p = std::make_shared<Delivery<QList<ProposedProperty>>>();
    SchemaProposer::propose("gym", "m", &context, into(p));
    drive(p);
    auto r = std::make_shared<Delivery<SchemaDraft::Merge>>();
    SchemaProposer::refine("gym", {}, "more", "m", &context, into(r));
    drive(r);
    proxy.on("POST", kPath, reply(R"({"tags": [{"name": "Loud"}]})"));
    auto s = std::make_shared<Delivery<QList<ProposedProperty::Tag>>>();
    SchemaProposer::suggestMore("gym", ProposedProperty{}, "m", &context, into(s));
    drive(s);
    // Requests are kept in sending order: describe at 0, propose at 1, refine at 2 and suggestMore
    // at 3. A total of four also shows that no operation sent a second request.
    ASSERT_EQ(proxy.requests().size(), 4);
    EXPECT_EQ(proxy.requests().at(1).json().value("max_tokens").toInt(), 1800);
    EXPECT_EQ(proxy.requests().at(2).json().value("max_tokens").toInt(), 2200);
    EXPECT_EQ(proxy.requests().at(3).json().value("max_tokens").toInt(), 900);
    ASSERT_TRUE(s->value);
    EXPECT_TRUE(s->value->at(0).isNew);
}

// The reader works on two levels. A reply of the wrong shape fails as a whole, while a single
// unusable property is dropped and the others are kept in order. If none is left, the call fails
// with its own message.
TEST_F(SchemaProposerTest, ProposeReadsTheAnswerStrictly)
{
    // Returns its argument unchanged. The parameter type makes a braced list of pairs a
    // QJsonObject, which would be ambiguous inside the braces of a QJsonArray.
    auto prop = [](QJsonObject fields) { return fields; };
    const QJsonArray tagsAB{QJsonObject{{"name", "A"}}, QJsonObject{{"name", "B"}}};
    // A row with an error is checked on its message alone; names counts just for rows without one.
    struct Row
    {
        const char *name;
        QString content;
        QStringList names; // accepted, in order
        QString error;
    };
    // Seven valid properties against a cap of five: P0 to P4 are kept, P5 and P6 are cut.
    QJsonArray many;
    for (int i = 0; i < 7; ++i)
        many.append(prop({{"name", QStringLiteral("P%1").arg(i)}, {"type", "boolean"}}));
    QJsonArray nineTags;
    for (int i = 0; i < 9; ++i)
        nineTags.append(QJsonObject{{"name", QStringLiteral("T%1").arg(i)}});
    // Names are compared trimmed and without regard to case, so " description " counts as reserved
    // and "energy" repeats "Energy". A type may have a leading space, but not a capital or a
    // trailing newline. A select without tags is dropped unless its aiMode is manual. The name
    // limit is 40 characters as read, not UTF-16 units: forty decomposed é take 80 units and still
    // pass, and the name comes back in its decomposed form.
    const Row rows[] = {
        {"empty list", json({{"properties", QJsonArray{}}}), {}, "The reply couldn't be used: nothing usable came back"},
        {"no properties key", json({{"other", 1}}), {}, "The reply couldn't be used: not the JSON object asked for"},
        {"bare array", "[{\"name\": \"A\"}]", {}, "The reply couldn't be used: not the JSON object asked for"},
        {"code fence", "```json\n{\"properties\": []}\n```", {}, "The reply couldn't be used: not the JSON object asked for"},
        {"element not an object", json({{"properties", QJsonArray{1}}}), {},
         "The reply couldn't be used: not the JSON object asked for"},
        {"reserved and repeated names",
         json({{"properties", QJsonArray{prop({{"name", "Tags"}, {"type", "boolean"}}),
                                         prop({{"name", " description "}, {"type", "boolean"}}),
                                         prop({{"name", "NAME"}, {"type", "boolean"}}),
                                         prop({{"name", "Energy"}, {"type", "boolean"}}),
                                         prop({{"name", "energy"}, {"type", "text"}})}}}),
         {"Energy"}, {}},
        {"types",
         json({{"properties", QJsonArray{prop({{"name", "A"}, {"type", "Boolean"}}),
                                         prop({{"name", "B"}, {"type", "select"}}),
                                         prop({{"name", "C"}, {"type", " boolean"}}),
                                         prop({{"name", "D"}, {"type", "boolean\n"}}),
                                         prop({{"name", "E"}, {"type", 3}}), prop({{"name", "F"}})}}}),
         {"C"}, {}},
        {"select tags",
         json({{"properties", QJsonArray{prop({{"name", "A"}, {"type", "multiSelect"}, {"tags", QJsonArray{}}}),
                                         prop({{"name", "B"}, {"type", "multiSelect"}}),
                                         prop({{"name", "C"}, {"type", "singleSelect"}, {"aiMode", "manual"}}),
                                         prop({{"name", "D"}, {"type", "singleSelect"}, {"tags", tagsAB}})}}}),
         {"C", "D"}, {}},
        {"name lengths",
         json({{"properties", QJsonArray{prop({{"name", QString(41, 'n')}, {"type", "text"}}),
                                         prop({{"name", QString(40, 'n')}, {"type", "text"}}),
                                         prop({{"name", QString(40, QChar(0x00E9)).normalized(QString::NormalizationForm_D)},
                                               {"type", "text"}}),
                                         prop({{"name", 5}, {"type", "text"}}), prop({{"name", "  "}, {"type", "text"}})}}}),
         {QString(40, 'n'), QString(40, QChar(0x00E9)).normalized(QString::NormalizationForm_D)}, {}},
        {"caps", json({{"properties", many}}), {"P0", "P1", "P2", "P3", "P4"}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto d = propose(row.content);
        if (!row.error.isEmpty()) {
            EXPECT_EQ(d.error.toStdString(), row.error.toStdString());
            continue;
        }
        ASSERT_TRUE(d.value) << d.error.toStdString();
        QStringList names;
        for (const ProposedProperty &p : *d.value)
            names << p.name;
        EXPECT_EQ(names, row.names);
    }
    // One request per row, including the failing ones. This has to stand before the next propose
    // call, which would add one more.
    EXPECT_EQ(proxy.requests().size(), std::size(rows)); // reading errors are never retried

    const auto modes = propose(json(
        {{"properties",
          QJsonArray{prop({{"name", "S"}, {"type", "scale"}, {"aiMode", "ai"}}),
                     prop({{"name", "M"}, {"type", "text"}, {"aiMode", "MANUAL"}, {"description", " means \n"}}),
                     prop({{"name", "X"}, {"type", "boolean"}, {"aiMode", 3}, {"tags", tagsAB}}),
                     prop({{"name", "T"}, {"type", "multiSelect"}, {"tags", nineTags}})}}}));
    ASSERT_TRUE(modes.value) << modes.error.toStdString();
    ASSERT_EQ(modes.value->size(), 4);
    // A scale is set to manual even though the reply asked for "ai".
    EXPECT_EQ(modes.value->at(0).aiMode, FieldAIMode::Manual);
    EXPECT_EQ(modes.value->at(1).aiMode, FieldAIMode::Manual);
    EXPECT_EQ(modes.value->at(1).description, "means");
    // An aiMode that is not a string falls back to Ai instead of dropping the property, and tags
    // on a boolean are discarded.
    EXPECT_EQ(modes.value->at(2).aiMode, FieldAIMode::Ai);
    EXPECT_TRUE(modes.value->at(2).tags.isEmpty());
    // Nine tags were sent; the ninth is cut.
    EXPECT_EQ(modes.value->at(3).tags.size(), 8);
    for (const ProposedProperty &p : *modes.value)
        EXPECT_TRUE(p.kept && !p.isNew && !p.mine && p.scaleSymbol == ScaleSymbol::Star && !p.multiline);
}

TEST_F(SchemaProposerTest, TagListsAndDescriptions)
{
    // Five entries leave two. "wide" repeats " Wide " once trimmed and compared without case, so
    // the first one stays with its description; the empty name and the 41-character name are
    // dropped.
    const QJsonValue list = QJsonArray{QJsonObject{{"name", " Wide "}, {"description", " far \n"}},
                                       QJsonObject{{"name", "wide"}}, QJsonObject{{"name", ""}},
                                       QJsonObject{{"name", QString(41, 'x')}}, QJsonObject{{"name", "Close"}}};
    const auto tags = SchemaProposer::parseTagList(list, std::nullopt);
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0].name, "Wide");
    EXPECT_EQ(tags[0].description, "far");
    EXPECT_FALSE(tags[0].colorHex);
    // The second argument caps the number of tags, and nullopt sets no cap: the same list gives
    // two tags without it and one here.
    EXPECT_EQ(SchemaProposer::parseTagList(list, 1).size(), 1);
    // One element that is not an object empties the whole list, even though "A" is usable by
    // itself.
    EXPECT_TRUE(SchemaProposer::parseTagList(QJsonArray{QJsonObject{{"name", "A"}}, 3}, std::nullopt).isEmpty());

    // An overlong description is cut to 1200 characters, not refused.
    EXPECT_EQ(SchemaProposer::parseDescription(json({{"description", QString(1500, 'd')}})), QString(1200, 'd'));
    EXPECT_EQ(SchemaProposer::parseDescription("not json"), QString());
    EXPECT_EQ(SchemaProposer::parseDescription(json({{"description", 4}})), QString());

    // parseDescription reports unusable text as an empty string, and describe turns that into the
    // error below.
    proxy.on("POST", kPath, reply("plain words"));
    auto d = std::make_shared<Delivery<QString>>();
    SchemaProposer::describe("gym", "m", &context, into(d));
    drive(d);
    EXPECT_EQ(d->error, "The reply couldn't be used: no description came back");

    ProposedProperty shot;
    shot.name = "Shot";
    shot.tags = {tag("Wide")};
    // The tag "  wide " matches the existing "Wide", so nothing new remains. A missing tags key is
    // treated like an empty list here, unlike a missing properties key in propose, which is an
    // error of shape.
    for (const auto &[content, error] : std::initializer_list<std::pair<QString, QString>>{
             {R"({"tags": [{"name": "  wide "}]})", "The reply couldn't be used: nothing new came back"},
             {R"([])", "The reply couldn't be used: not the JSON object asked for"},
             {R"({"other": 1})", "The reply couldn't be used: nothing new came back"}}) {
        proxy.on("POST", kPath, reply(content));
        auto s = std::make_shared<Delivery<QList<ProposedProperty::Tag>>>();
        SchemaProposer::suggestMore("gym", shot, "m", &context, into(s));
        drive(s);
        EXPECT_EQ(s->error.toStdString(), error.toStdString());
    }
}

TEST_F(SchemaProposerTest, RetriesAfterOneThenTwoSeconds)
{
    const Answer fail = Answer::json(500, {{"error", "busy"}});
    // A success status whose first choice has no message. It is retried like a failed request,
    // whereas a message with unusable content is not.
    const Answer noMessage = Answer::json(200, {{"choices", QJsonArray{QJsonObject{}}}});
    proxy.onSequence("POST", kPath, {fail, noMessage, reply(R"({"description": "ok"})")});
    auto d = std::make_shared<Delivery<QString>>();
    const QDateTime start = clock.now();
    SchemaProposer::describe("gym", "m", &context, into(d));
    // Steps of 250 ms make the measured time finer than the waits: four steps for the first and
    // eight for the second give 3000 ms. With 1 s steps, a wait of 500 ms would pass for a full
    // second.
    drive(d, 250ms);
    ASSERT_TRUE(d->value) << d->error.toStdString();
    EXPECT_EQ(proxy.count("POST", kPath), 3);
    EXPECT_EQ(start.msecsTo(clock.now()), 3000);

    // Three failures end with the third error.
    proxy.clearRequests();
    // The third answer has a different status from the first two, so the message shows which
    // failure was reported.
    proxy.onSequence("POST", kPath, {fail, fail, Answer::json(429, {{"error", "slow down"}})});
    auto e = std::make_shared<Delivery<QString>>();
    SchemaProposer::describe("gym", "m", &context, into(e));
    drive(e);
    EXPECT_EQ(proxy.count("POST", kPath), 3);
    EXPECT_EQ(e->error, "Quillet answered 429: slow down");

    // No message three times: the reading error of the client.
    proxy.clearRequests();
    // Replaces the used-up sequence with one answer for every try.
    proxy.on("POST", kPath, noMessage);
    auto n = std::make_shared<Delivery<QString>>();
    SchemaProposer::describe("gym", "m", &context, into(n));
    drive(n);
    EXPECT_EQ(proxy.count("POST", kPath), 3);
    EXPECT_EQ(n->error, "The reply couldn't be used: no message in the reply");
}

// Nothing is sent while no address or credential is set, and trying again
// cannot change that: the failure comes at once, naming what is missing.
TEST_F(SchemaProposerTest, AMachineWithoutTheServiceSetUpFailsWithoutWaiting)
{
    const struct
    {
        const char *name;
        QByteArray address, credential;
        const char *says;
    } rows[] = {
        {"no address", QByteArray(), "token", "No Quillet address is set"},
        {"no credential", "http://127.0.0.1:9", QByteArray(), "No Quillet credential is set"},
        {"neither", QByteArray(), QByteArray(), "No Quillet address or credential is set"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Lives for one pass of the loop and puts the row's address and credential in place of the
        // fixture's.
        test::QuilletTestEnvironment unset(row.address, row.credential);
        auto d = std::make_shared<Delivery<QString>>();
        SchemaProposer::describe("gym", "m", &context, into(d));
        // drive still runs the event loop until the failure is delivered; a zero total means that
        // no retry wait was scheduled on the way.
        EXPECT_EQ(drive(d).count(), 0) << "no wait before the failure";
        EXPECT_TRUE(d->error.startsWith(QLatin1String(row.says))) << d->error.toStdString();
        // A refine, as the New Library sheet's Refine sends it, says the same.
        auto r = std::make_shared<Delivery<SchemaDraft::Merge>>();
        SchemaProposer::refine("gym", {}, "fewer", "m", &context, into(r));
        drive(r);
        EXPECT_EQ(r->error, d->error);
    }
    // Two calls in each of three rows, and the fixture's proxy saw none of them.
    EXPECT_EQ(proxy.requests().size(), 0u);
}

TEST_F(SchemaProposerTest, CancelEndsAtOnceDuringAWaitOrARequest)
{
    proxy.on("POST", kPath, Answer::json(500, {{"error", "busy"}}));
    auto d = std::make_shared<Delivery<QString>>();
    QuilletCall call = SchemaProposer::describe("gym", "m", &context, into(d));
    // Waits for the first retry wait without moving the clock, so the call stays in it. drive
    // would advance the clock and let the retry go out.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingCount() == 1; }, 60000));
    call.abort();
    ASSERT_TRUE(test::waitUntil([&] { return d->delivered; }, 60000));
    EXPECT_EQ(d->error, QuilletError::network(QuilletCall::cancelledReason()).description());
    // The cancelled wait is gone from the scheduler, so no later advance of the clock can send a
    // second request.
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(proxy.count("POST", kPath), 1);

    proxy.clearRequests();
    proxy.on("POST", kPath, Answer::hold());
    auto h = std::make_shared<Delivery<QString>>();
    QuilletCall held = SchemaProposer::describe("gym", "m", &context, into(h));
    // Aborting before the proxy has the request would test a call that was not yet sent; the held
    // answer keeps it in flight until the abort.
    ASSERT_TRUE(test::waitUntil([&] { return proxy.count("POST", kPath) == 1; }, 60000));
    held.abort();
    ASSERT_TRUE(test::waitUntil([&] { return h->delivered; }, 60000));
    EXPECT_EQ(h->error, QuilletError::network(QuilletCall::cancelledReason()).description());
    // Cancelling is reported as a network error but is final: no retry is scheduled, and the count
    // stays at one.
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(proxy.count("POST", kPath), 1);
}

} // namespace
} // namespace frondel
