// The Ask planner against the fake proxy: the request it sends, the usage
// row of each request, the cache, unreadable answers, failures and cancels;
// and its system prompt as golden text.
#include "Search/Ask/GatewayPlanner.h"

#include "AI/QuilletError.h"
#include "Harness/FakeProxy.h"
#include "Harness/TestEnvironment.h"
#include "Library/LibrarySettings.h"
#include "Models/AICall.h"
#include "Search/Ask/SearchPlannerError.h"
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

const QByteArray kPath = "/v1/ai/gateway/chat/completions";

// A golden file that cannot be opened fails the test here but does not stop it: the function goes
// on and returns an empty text, which then differs from the prompt too.
QString golden(const QString &name)
{
    QFile file(qEnvironmentVariable("FRONDEL_TEST_DATA") + QStringLiteral("/ai/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Wraps the content as the message of the first choice. The content is a JSON value and not a
// string, so that a case can pass null; with an empty usage the key is left out, not sent as an
// empty object.
Answer reply(const QJsonValue &content, const QJsonObject &usage = {})
{
    QJsonObject message;
    message.insert(QStringLiteral("content"), content);
    QJsonObject object{{"choices", QJsonArray{QJsonObject{{"message", message}}}}};
    if (!usage.isEmpty())
        object.insert(QStringLiteral("usage"), usage);
    return Answer::json(200, object);
}

// The date is fixed so that the prompt a test builds from this schema equals the one in the
// request, character for character.
SearchSchema schema()
{
    SearchSchema s;
    s.today = QDateTime(QDate(2024, 6, 12), QTime(15, 30));
    s.about = QStringLiteral("Surf films.");
    s.properties.append({7, QStringLiteral("Shot"), FieldType::SingleSelect, QString(),
                         {{QStringLiteral("Wide"), QString(), 3}, {QStringLiteral("Close"), QString(), 1}}});
    return s;
}

// What the callback of one request left behind. The flag is kept apart from the plan and the
// error, so that a wait has one sign for success and failure alike.
struct Delivery
{
    bool delivered = false;
    std::optional<SearchPlan> plan;
    QString error;
};

// Wires a planner to the fake proxy, a hand-moved clock and a list of usage rows. A test makes a
// planner, registers an answer and calls plan(), or start() when it has to act while the request
// is open; it then looks at the delivery, the proxy's requests and the rows.
class GatewayPlannerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(proxy.isListening());
        env = std::make_unique<test::QuilletTestEnvironment>(proxy);
        Scheduler::install(&clock);
    }
    void TearDown() override
    {
        // The planner goes first, while the clock and the environment still stand. The scheduler
        // must be cleared because the clock is a member of the fixture: a pointer left installed
        // would dangle once the fixture is gone.
        planner.reset();
        Scheduler::install(nullptr);
        env.reset();
    }

    GatewayPlanner &makePlanner(QJsonObject settings = {{"aiGatewayModel", "alibaba/qwen3.8-max"}})
    {
        planner = std::make_unique<GatewayPlanner>(
            [this, settings]() -> std::optional<LibrarySettings> {
                // Looked up when the planner asks, not when it is built, so a test can close the
                // library after makePlanner().
                if (!libraryOpen)
                    return std::nullopt;
                return LibrarySettings(settings);
            },
            [this](const AICall &call) { rows.append(call); });
        return *planner;
    }

    // Returns without waiting for the answer. The delivery is shared with the callback, so it
    // stays valid even if the test ends before the callback runs.
    std::shared_ptr<Delivery> start(const QString &sentence, QuilletCall *call = nullptr)
    {
        auto d = std::make_shared<Delivery>();
        QuilletCall c = planner->plan(sentence, schema(), &context, [d](Result<SearchPlan> result) {
            d->delivered = true;
            try {
                // get() either yields the plan or throws the failure, so the plan and the error
                // are not both filled.
                d->plan = std::move(result).get();
            } catch (...) {
                d->error = describe(std::current_exception());
            }
        });
        if (call)
            *call = c;
        return d;
    }

    // On a timeout the test is marked failed and the result comes back undelivered, with no plan
    // and an empty error, so a caller has to check the plan before it dereferences it.
    Delivery plan(const QString &sentence)
    {
        auto d = start(sentence);
        EXPECT_TRUE(test::waitUntil([&] { return d->delivered; }, 60000));
        return *d;
    }

    QObject context;
    ManualScheduler clock;
    FakeProxy proxy;
    std::unique_ptr<test::QuilletTestEnvironment> env;
    std::unique_ptr<GatewayPlanner> planner;
    QList<AICall> rows;
    bool libraryOpen = true;
};

TEST_F(GatewayPlannerTest, SendsOneAskRequestAndAnswersARepeatFromItsCache)
{
    makePlanner();
    proxy.on("POST", kPath, reply(QStringLiteral("{\"layout\": \"table\"}"),
                                  {{"prompt_tokens", 1000}, {"completion_tokens", 200}}));
    const Delivery first = plan(QStringLiteral("Drone shots"));
    ASSERT_TRUE(first.plan) << first.error.toStdString();
    EXPECT_EQ(first.plan->layout, QStringLiteral("table"));

    ASSERT_EQ(proxy.requests().size(), 1);
    const FakeProxy::Request &request = proxy.requests().first();
    EXPECT_EQ(request.header("X-Quillet-Feature"), "ask");
    // The raw bytes are searched because parsing would turn 0 and 0.0 into the same number. Two
    // endings are allowed, as the key may be followed by another or close the object.
    EXPECT_TRUE(request.body.contains("\"temperature\":0,") || request.body.contains("\"temperature\":0}"))
        << request.body.toStdString();
    const QJsonObject body = request.json();
    // keys() returns the names sorted, so the expected list is alphabetical, and an added or a
    // dropped key fails.
    EXPECT_EQ(body.keys(), QStringList({"max_tokens", "messages", "model", "reasoning", "response_format",
                                        "temperature"}));
    EXPECT_EQ(body.value("model").toString(), "alibaba/qwen3.8-max");
    EXPECT_EQ(body.value("max_tokens").toInt(), 600);
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("content").toString(), GatewayPlanner::instructions(schema()));
    EXPECT_EQ(messages[1].toObject().value("content").toString(), "Drone shots");

    // The row: kind search, the sentence as sent, the tokens and the price
    // computed from the built-in rate (2.0 and 6.0 per million).
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].kind, AICall::Kind::Search);
    EXPECT_EQ(rows[0].subject, "Drone shots");
    EXPECT_FALSE(rows[0].clipId);
    EXPECT_EQ(rows[0].model, "alibaba/qwen3.8-max");
    EXPECT_EQ(rows[0].inputTokens, 1000);
    EXPECT_EQ(rows[0].outputTokens, 200);
    ASSERT_TRUE(rows[0].costUSD);
    // 1000 input tokens at 2.0 per million are 0.002 and 200 output tokens at 6.0 are 0.0012,
    // together 0.0032.
    EXPECT_NEAR(*rows[0].costUSD, 0.0032, 1e-12);
    EXPECT_FALSE(rows[0].error);

    // Another case of the same sentence: the cached plan, no request, no row.
    const Delivery again = plan(QStringLiteral("drone SHOTS"));
    ASSERT_TRUE(again.plan);
    EXPECT_EQ(*again.plan, *first.plan);
    EXPECT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(rows.size(), 1);
}

TEST_F(GatewayPlannerTest, TheCostTheServiceReportsWinsOverThePrice)
{
    struct Case
    {
        const char *model;
        QJsonValue cost;
        std::optional<double> expected;
    };
    // A reported number counts even for a model without a price. A string counts if the whole of
    // it is a number, so "0.5 dollars" falls back to the price, 0.0032. With neither a readable
    // cost nor a price the row has no cost.
    const Case cases[] = {
        {"some/unpriced-model", 0.0021, 0.0021},
        {"alibaba/qwen3.8-max", QStringLiteral("0.5"), 0.5},
        {"alibaba/qwen3.8-max", QStringLiteral("0.5 dollars"), 0.0032},
        {"some/unpriced-model", QJsonValue(), std::nullopt},
    };
    int n = 0;
    for (const Case &c : cases) {
        makePlanner({{"aiGatewayModel", QString::fromLatin1(c.model)}});
        rows.clear();
        QJsonObject usage{{"prompt_tokens", 1000}, {"completion_tokens", 200}};
        // QJsonValue() is null, not undefined, so the last case sends an explicit null cost.
        if (!c.cost.isUndefined())
            usage.insert("cost", c.cost);
        proxy.on("POST", kPath, reply(QStringLiteral("{}"), usage));
        // A new sentence for each case keeps a cached plan from standing in for the request.
        plan(QStringLiteral("sentence %1").arg(n++));
        ASSERT_EQ(rows.size(), 1) << c.model;
        EXPECT_EQ(rows[0].costUSD.has_value(), c.expected.has_value()) << c.model;
        if (c.expected && rows[0].costUSD) {
            EXPECT_NEAR(*rows[0].costUSD, *c.expected, 1e-12) << c.model;
        }
    }
}

TEST_F(GatewayPlannerTest, UnreadableAnswersFailAfterTheirRowIsRecorded)
{
    makePlanner();
    struct Case
    {
        Answer answer;
        const char *error;
    };
    // The first three replies hold no message text: no choices, an empty list, null content. The
    // fourth has text but no object in it, and just the beginning of its error is given here,
    // which is why the check below compares beginnings.
    const Case cases[] = {
        {Answer::json(200, {{"id", "x"}}), "The model's answer couldn't be read: no message in the reply"},
        {Answer::json(200, {{"choices", QJsonArray{}}}), "The model's answer couldn't be read: no message in the reply"},
        {reply(QJsonValue::Null), "The model's answer couldn't be read: no message in the reply"},
        {reply(QStringLiteral("Sorry, I can't.")), "The model's answer couldn't be read: "},
    };
    int n = 0;
    for (const Case &c : cases) {
        rows.clear();
        proxy.on("POST", kPath, c.answer);
        const QString sentence = QStringLiteral("unreadable %1").arg(n++);
        const Delivery d = plan(sentence);
        EXPECT_FALSE(d.plan);
        EXPECT_TRUE(d.error.startsWith(QString::fromUtf8(c.error))) << d.error.toStdString();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_FALSE(rows[0].error) << "an answer that came records no error";
        // Nothing unreadable is cached: the same sentence asks again.
        plan(sentence);
        // A cached plan would add no row, so the second row shows that the sentence was sent
        // again.
        EXPECT_EQ(rows.size(), 2);
    }
}

TEST_F(GatewayPlannerTest, AFailedRequestRecordsItsErrorAndTheElapsedTime)
{
    makePlanner();
    // A handler and not a ready answer, so that the clock moves while the request is under way:
    // the duration then comes out as exactly 1234, whatever real time has passed.
    proxy.on("POST", kPath, [this](const FakeProxy::Request &) {
        clock.advance(1234ms);
        return Answer::json(503, {{"error", "overloaded"}});
    });
    const Delivery d = plan(QStringLiteral("wide beach"));
    EXPECT_FALSE(d.plan);
    ASSERT_FALSE(d.error.isEmpty());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].error, d.error);
    EXPECT_EQ(rows[0].inputTokens, 0);
    EXPECT_EQ(rows[0].outputTokens, 0);
    EXPECT_EQ(rows[0].durationMs, 1234);
    // Zero tokens at a known rate give a cost that is set to 0, unlike the unset cost of a model
    // without a price.
    EXPECT_EQ(rows[0].costUSD, 0.0) << "a failed request at a known rate costs 0";
}

TEST_F(GatewayPlannerTest, ACancelAbortsTheRequestAndStillRecordsItsRow)
{
    makePlanner();
    proxy.on("POST", kPath, Answer::hold());
    QuilletCall call;
    auto d = start(QStringLiteral("slow"), &call);
    // The abort is meant for a request the proxy has received; without this wait it could come
    // before anything was sent.
    ASSERT_TRUE(test::waitUntil([&] { return proxy.requests().size() == 1; }, 60000));
    call.abort();
    ASSERT_TRUE(test::waitUntil([&] { return d->delivered; }, 60000));
    EXPECT_EQ(d->error, QuilletError::network(QuilletCall::cancelledReason()).description());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].error);
}

TEST_F(GatewayPlannerTest, WithoutTheServiceSetUpTheFailureNamesAllThatIsMissing)
{
    makePlanner();
    env.reset();
    // The old environment is reset first: a plain assignment would build the new one before
    // destroying the old, whose clean-up would then run last. The planner was made before the
    // swap, so the test also shows that the address and the credential are looked up at the time
    // of plan().
    env = std::make_unique<test::QuilletTestEnvironment>(QByteArray(), QByteArray());
    const Delivery d = plan(QStringLiteral("wide beach"));
    EXPECT_FALSE(d.plan);
    EXPECT_EQ(d.error.toStdString(),
              "No Quillet address or credential is set: put the service's https address in QUILLET_API, and the "
              "credential in QUILLET_TOKEN or in the credentials file in Frondel's config folder.");
    EXPECT_TRUE(proxy.requests().isEmpty());
}

TEST_F(GatewayPlannerTest, WithoutALibraryNothingIsSent)
{
    makePlanner();
    libraryOpen = false;
    const Delivery d = plan(QStringLiteral("anything"));
    EXPECT_EQ(d.error, "No library is open.");
    EXPECT_TRUE(proxy.requests().isEmpty());
    // Unlike a request that failed on its way, a plan refused for want of a library leaves no row.
    EXPECT_TRUE(rows.isEmpty());
}

TEST(GatewayPlannerPromptTest, MatchesTheGoldenTexts)
{
    // instructions() takes no locale, so the test has to change the default of the whole process,
    // and must put it back before later tests run.
    const QLocale saved;
    // An empty description, a property without description, counts on some
    // tags, a 300-character tag description, every property type.
    SearchSchema s;
    s.today = QDateTime(QDate(2024, 6, 12), QTime(15, 30));
    const QString longDescription = QString(QStringLiteral("Long words. ")).repeated(25);
    s.properties = {
        {1, QStringLiteral("Location"), FieldType::SingleSelect, QString(),
         {{QStringLiteral("Beach"), QString(), 12}, {QStringLiteral("City"), QStringLiteral("  "), std::nullopt}}},
        {2, QStringLiteral("Mood "), FieldType::MultiSelect, QStringLiteral("  How it feels \n"),
         {{QStringLiteral("Calm"), longDescription, 3}}},
        {3, QStringLiteral("Drone"), FieldType::Boolean, QStringLiteral("Shot from the air"), {}},
        {4, QStringLiteral("Notes"), FieldType::Text, QString(), {}},
        {5, QStringLiteral("Energy"), FieldType::Scale, QString(), {}},
    };
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(GatewayPlanner::instructions(s).toStdString(), golden("ask-system-english.txt").toStdString());

    // French: the weekday changes, the date form does not.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    s.about = QStringLiteral("Films de surf.");
    s.properties = {};
    const QString french = GatewayPlanner::instructions(s);
    QLocale::setDefault(saved);
    EXPECT_EQ(french.toStdString(), golden("ask-system-french.txt").toStdString());
}

} // namespace
} // namespace frondel
