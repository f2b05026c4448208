// The file store and generation client against a fake proxy that also
// plays the upload address: the upload's two requests, polling on a manual
// clock, the generation request, and the reading of its answer.
#include "AI/GeminiClient.h"
#include "AI/QuilletClient.h"
#include "AI/QuilletError.h"
#include "Harness/FakeProxy.h"
#include "Harness/ResultDelivery.h"
#include "Harness/TestEnvironment.h"
#include "Support/FileSystemError.h"
#include "Support/Scheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <gtest/gtest.h>
#include <optional>

namespace frondel {
namespace {

using namespace std::chrono_literals;
using test::FakeProxy;
using Answer = FakeProxy::Answer;
using test::Delivery;
using test::into;

using namespace test::gemini;

// Runs the generation client through upload, polling and generation against a fake local server,
// and checks both what was sent and what was delivered. The fixture registers answers on the proxy
// first, starts a call, and then lets drive() turn the event loop and move a manual clock, so
// three minutes of polling pass without real waiting. One proxy plays service and upload address,
// which puts a whole sequence into a single ordered request log. The tests after the fixture's
// call the static result() and filePath() directly, with no network.
QJsonObject fileAnswer(const QString &name, const QString &uri, const std::optional<QString> &state)
{
    QJsonObject file{{"name", name}, {"uri", uri}};
    if (state)
        file.insert("state", *state);
    return QJsonObject{{"file", file}};
}

class GeminiClientTest : public ::testing::Test
{
protected:
    // The order matters: the environment is built from the proxy, so the proxy must be listening
    // first. A failed ASSERT skips the test body, but TearDown still runs, possibly with env null,
    // which reset() accepts.
    void SetUp() override
    {
        ASSERT_TRUE(proxy.isListening());
        env = std::make_unique<test::QuilletTestEnvironment>(proxy);
        // The space in the name and the folder in front of it let the upload test see that only
        // the base name is sent as the display name.
        clip = test::makeTempDir() + "/clip copy.mp4";
        // The explicit length is needed because the data starts with a zero byte, at which a plain
        // C string would end. It counts 2 leading bytes, 11 of text and 1 trailing byte: 14, the
        // sizeBytes expected later.
        ASSERT_TRUE(test::writeFile(clip, QByteArray("\x00\x01video bytes\xff", 14)));
        Scheduler::install(&clock);
    }
    // The installed scheduler is a pointer to a member of this fixture, so it must be taken out
    // before the fixture dies.
    void TearDown() override
    {
        Scheduler::install(nullptr);
        env.reset();
    }

    // Each call gets a new client, and in the callers below that temporary is gone at the end of
    // the statement, while the request still runs. A running request must therefore not lean on
    // the client object.
    GeminiClient client() const { return GeminiClient(QString::fromUtf8(env->token()), "gemini-3.7-flash"); }

    // Runs the event loop, advancing the manual clock whenever a wait is
    // pending, until `delivery` arrives.
    template <typename T>
    void drive(const std::shared_ptr<Delivery<T>> &delivery)
    {
        // ASSERT in a helper leaves only the helper. If the limit runs out, the caller goes on and
        // returns a delivery that has neither arrived nor holds a value, after the failure is
        // recorded.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                // The clock moves only while a wait is pending, one poll interval per round.
                // Moving it while an answer is still on its way would add time that no wait asked
                // for, and the polling test compares the elapsed time exactly.
                if (clock.pendingCount() > 0)
                    clock.advance(GeminiClient::kPollInterval);
                return delivery->delivered;
            },
            60000));
    }

    // Turns the callback interface into a return value: the delivery is shared between the
    // callback and this method, and copied out once drive() has seen it arrive.
    Delivery<GeminiClient::RemoteFile> upload()
    {
        auto d = std::make_shared<Delivery<GeminiClient::RemoteFile>>();
        client().upload(clip, "video/mp4", &context, into(d));
        drive(d);
        return *d;
    }

    // Same pattern as upload(). A file that is already ACTIVE or FAILED is delivered without a
    // single poll, so nothing need be registered for it.
    Delivery<GeminiClient::RemoteFile> wait(const GeminiClient::RemoteFile &file)
    {
        auto d = std::make_shared<Delivery<GeminiClient::RemoteFile>>();
        client().waitUntilActive(file, &context, into(d));
        drive(d);
        return *d;
    }

    // The start answer carries an absolute address on the same proxy, so the raw upload lands in
    // the same request log, right behind the start request.
    void startPointsAtUpload()
    {
        proxy.on("POST", kStart, Answer::json(200, {{"uploadUrl", proxy.url(QString::fromUtf8(kUpload)).toString()}}));
    }

    QObject context;
    ManualScheduler clock;
    FakeProxy proxy;
    // Held by pointer because it can only be built once the proxy listens. TearDown drops it
    // before the proxy is destroyed.
    std::unique_ptr<test::QuilletTestEnvironment> env;
    QString clip;
};

// The second request goes to an address taken from an answer, not to the configured service, so
// neither the credential nor the service's own headers may travel with it.
TEST_F(GeminiClientTest, UploadStartsThenSendsTheBytesWithoutCredential)
{
    startPointsAtUpload();
    // PROCESSING is a good result for an upload: the file is handed back as it was described, and
    // waiting for it is a separate call. That is why exactly two requests are expected.
    proxy.on("POST", kUpload, Answer::json(200, fileAnswer("files/abc123", "https://files/abc123", "PROCESSING")));
    const auto d = upload();
    ASSERT_TRUE(d.value) << d.error.toStdString();
    EXPECT_EQ(*d.value, (GeminiClient::RemoteFile{"files/abc123", "https://files/abc123", "PROCESSING"}));

    ASSERT_EQ(proxy.requests().size(), 2);
    const FakeProxy::Request &start = proxy.requests().at(0);
    EXPECT_EQ(start.path, kStart);
    EXPECT_EQ(start.json(), (QJsonObject{{"mimeType", "video/mp4"}, {"sizeBytes", 14}, {"displayName", "clip copy.mp4"}}));
    EXPECT_FALSE(start.hasHeader("X-Quillet-Feature"));

    const FakeProxy::Request &raw = proxy.requests().at(1);
    EXPECT_EQ(raw.method, "POST");
    EXPECT_EQ(raw.path, kUpload);
    EXPECT_EQ(raw.body, QByteArray("\x00\x01video bytes\xff", 14));
    // Offset 0 together with "upload, finalize" means that the whole file goes out in one piece
    // and the upload is closed by the same request.
    EXPECT_EQ(raw.header("X-Goog-Upload-Offset"), "0");
    EXPECT_EQ(raw.header("X-Goog-Upload-Command"), "upload, finalize");
    // Header names are compared in lower case because HTTP ignores their case. The two permitted
    // x-goog headers are then matched in their exact spelling, so another x-goog header, or one of
    // these in different case, fails.
    for (const QByteArray &name : raw.headerNames()) {
        EXPECT_NE(name.toLower(), "authorization");
        EXPECT_FALSE(name.toLower().startsWith("x-quillet")) << name.toStdString();
        if (name.toLower().startsWith("x-goog")) {
            EXPECT_TRUE(name == "X-Goog-Upload-Offset" || name == "X-Goog-Upload-Command") << name.toStdString();
        }
    }
    // The loop looks at header names only, so the body needs its own check for the token.
    EXPECT_FALSE(raw.body.contains(env->token()));
}

// Covers refusals at either request. The number in the text is the HTTP status of the raw upload,
// or 0 when the start answer gave no usable address and no raw upload was made.
TEST_F(GeminiClientTest, UploadFailuresTellStatusAndMessage)
{
    const QString uploadUrl = proxy.url(QString::fromUtf8(kUpload)).toString();
    // 400 bytes lie beyond the 300-byte limit on a quoted body, so the expected text below holds
    // exactly 300 of them.
    const QByteArray longBody = QByteArray(400, 'z');
    struct Row
    {
        const char *name;
        // Body of a 200 answer to the start request. The row in which the proxy refuses the start
        // doesn't use it, because the loop registers a 429 instead.
        QJsonObject start;
        std::optional<Answer> raw; // nullopt: no raw upload may happen
        QString text;
    };
    // A complete file under status 201 is still refused: only 200 counts. A 200 needs a file with
    // a uri and a name that yields a usable id, which "files/.." doesn't. Quoted bodies show their
    // keys as name, state, uri because QJsonObject keeps keys sorted, whatever order fileAnswer()
    // inserted them in.
    const Row rows[] = {
        {"no uploadUrl", {}, std::nullopt, "The upload was refused (0): no upload URL"},
        {"uploadUrl not text", {{"uploadUrl", 5}}, std::nullopt, "The upload was refused (0): no upload URL"},
        {"uploadUrl elsewhere over http", {{"uploadUrl", "http://example.com/up"}}, std::nullopt,
         "The upload was refused (0): no upload URL"},
        {"201 with file", {{"uploadUrl", uploadUrl}}, Answer::json(201, fileAnswer("files/x", "u", "ACTIVE")),
         R"(The upload was refused (201): {"file":{"name":"files/x","state":"ACTIVE","uri":"u"}})"},
        {"200 without file", {{"uploadUrl", uploadUrl}}, Answer::text(200, longBody),
         "The upload was refused (200): " + QString(300, QLatin1Char('z'))},
        {"error message", {{"uploadUrl", uploadUrl}},
         Answer::json(400, {{"error", QJsonObject{{"message", "Bad offset"}}}}), "The upload was refused (400): Bad offset"},
        {"file without uri", {{"uploadUrl", uploadUrl}}, Answer::json(200, QJsonObject{{"file", QJsonObject{{"name", "files/x"}}}}),
         R"(The upload was refused (200): {"file":{"name":"files/x"}})"},
        {"file name leaving '..'", {{"uploadUrl", uploadUrl}}, Answer::json(200, fileAnswer("files/..", "u", "ACTIVE")),
         R"(The upload was refused (200): {"file":{"name":"files/..","state":"ACTIVE","uri":"u"}})"},
        {"error echoing the token", {{"uploadUrl", uploadUrl}},
         Answer::json(403, {{"error", QJsonObject{{"message", "no " + QString::fromUtf8(env->token())}}}}),
         "The upload was refused (403): no [credential]"},
        {"proxy refuses the start", {}, std::nullopt, "Quillet answered 429: slow down"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Empties the log so that the upload count below belongs to this row alone.
        proxy.clearRequests();
        // The name is wrapped in a QByteArray because == on two char pointers would compare
        // addresses, not text.
        if (QByteArray(row.name) == "proxy refuses the start")
            proxy.on("POST", kStart, Answer::json(429, {{"error", "slow down"}}));
        else
            proxy.on("POST", kStart, Answer::json(200, row.start));
        if (row.raw)
            proxy.on("POST", kUpload, *row.raw);
        const auto d = upload();
        EXPECT_FALSE(d.value);
        EXPECT_EQ(d.error.toStdString(), row.text.toStdString());
        // Shows where the failure arose: a refused start or an unusable address must stop the
        // client before any file bytes leave.
        EXPECT_EQ(proxy.count("POST", kUpload), row.raw ? 1 : 0);
    }

    // The start path still answers 429 from the last row. An error about opening the file
    // therefore shows that the local file is tried before the start's answer can count. Only the
    // beginning of the text is compared, since the rest depends on the path and the system.
    const auto unreadable = std::make_shared<Delivery<GeminiClient::RemoteFile>>();
    client().upload(clip + ".missing", "video/mp4", &context, into(unreadable));
    drive(unreadable);
    EXPECT_TRUE(unreadable->error.startsWith("Couldn't open")) << unreadable->error.toStdString();
}

// A refusal quotes the first 300 bytes of a plain body. When the body
// echoes the credential across that cut, the part before the cut must not
// come through: it is redacted before the body is cut, wherever the cut
// falls inside it.
TEST_F(GeminiClientTest, ARefusalCutInsideTheEchoedCredentialHoldsNoPartOfIt)
{
    const QByteArray token = env->token();
    startPointsAtUpload();
    // `inside` is how many bytes of the token lie before byte 300. With 1, the padding is 299
    // bytes and only the token's first byte precedes the cut; with the full size, the token ends
    // exactly on it.
    for (qsizetype inside = 1; inside <= token.size(); ++inside) {
        SCOPED_TRACE(inside);
        const QByteArray padding(300 - inside, 'x');
        proxy.on("POST", kUpload, Answer::text(403, padding + token + " was refused"));
        const auto d = upload();
        ASSERT_FALSE(d.value);
        // After redaction the marker starts where the token did, at 300 - inside, so `inside`
        // characters of it remain: for 3, 297 times x and then "[cr". Should the token be longer
        // than marker and tail together, left() returns them whole, which matches a body that then
        // needs no cut.
        const QString expected = QStringLiteral("The upload was refused (403): ") + QString::fromLatin1(padding)
            + QStringLiteral("[credential] was refused").left(inside);
        EXPECT_EQ(d.error.toStdString(), expected.toStdString());
    }
}

// Checks the number of polls, the time they span and the final file or error text for each way a
// wait can end.
TEST_F(GeminiClientTest, WaitingPollsEveryTwoSecondsUntilActiveOrFailed)
{
    const GeminiClient::RemoteFile processing{"files/abc123", "uri-0", "PROCESSING"};
    // Left with an open parenthesis: each row adds the state or reason, the closing one and, where
    // the service gave a message, that message.
    const QString notReady = "The AI service didn't finish processing the file (";
    struct Row
    {
        const char *name;
        GeminiClient::RemoteFile file;
        // Handed out one per poll, with the last one repeated: the rows that process for ever
        // register a single answer and are polled 90 times.
        QList<Answer> polls;
        int expectedPolls;
        QString result; // "uri" of the active file, or the failure text
    };
    // The limit of 3 minutes at one poll per 2 seconds gives 180 / 2 = 90 polls. A poll answer
    // without a state counts as still processing, as the second answer of the third row shows. The
    // ACTIVE answer after FAILED must never be fetched, because FAILED ends the wait.
    const Row rows[] = {
        {"active at once", {"files/abc123", "uri-0", "ACTIVE"}, {}, 0, "uri-0"},
        {"failed at once", {"files/abc123", "uri-0", "FAILED"}, {}, 0, notReady + "FAILED)."},
        {"processing twice then active with a new uri", processing,
         {Answer::json(200, {{"state", "PROCESSING"}}), Answer::json(200, {{"uri", "uri-1"}}),
          Answer::json(200, {{"state", "ACTIVE"}, {"uri", "uri-2"}})},
         3, "uri-2"},
        {"failed on the third poll", processing,
         {Answer::json(200, {{"state", "PROCESSING"}}), Answer::json(200, {{"state", "PROCESSING"}}),
          Answer::json(200, {{"state", "FAILED"}, {"error", QJsonObject{{"message", "bad codec"}}}}),
          Answer::json(200, {{"state", "ACTIVE"}})},
         3, notReady + "FAILED): bad codec"},
        {"processing for ever", processing, {Answer::json(200, {{"state", "PROCESSING"}})}, 90,
         notReady + "still processing after 3 minutes)."},
        {"processing for ever, last poll with a message", processing,
         {Answer::json(200, {{"state", "PROCESSING"}, {"error", QJsonObject{{"message", "queue is long"}}}})}, 90,
         notReady + "still processing after 3 minutes): queue is long"},
        {"a poll refused", processing, {Answer::json(404, {{"error", "gone"}})}, 1, "Quillet answered 404: gone"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        proxy.clearRequests();
        // Rows that start in a final state register nothing, since no poll may come.
        if (!row.polls.isEmpty())
            proxy.onSequence("GET", kFile, row.polls);
        const QDateTime started = clock.now();
        const auto d = wait(row.file);
        EXPECT_EQ(proxy.count("GET", kFile), row.expectedPolls);
        // Manual clock time, not real time. Three polls must take exactly 6000 ms, which means
        // that a wait precedes each poll, the first included, and that none follows the last.
        EXPECT_EQ(started.msecsTo(clock.now()), row.expectedPolls * 2000);
        if (d.value) {
            EXPECT_EQ(d.value->state, "ACTIVE");
            // The poll answers here carry no name, so it has to come from the file passed in,
            // while the uri is the newest one received.
            EXPECT_EQ(d.value->name, row.file.name);
            EXPECT_EQ(d.value->uri.toStdString(), row.result.toStdString());
        } else {
            EXPECT_EQ(d.error.toStdString(), row.result.toStdString());
        }
        // However the wait ended, no timer may stay behind in the scheduler.
        EXPECT_EQ(clock.pendingCount(), 0);
    }
}

// Moves the clock by hand instead of using drive(), because the abort has to fall between an
// answered poll and the next one.
TEST_F(GeminiClientTest, AbortEndsAWaitBetweenPolls)
{
    proxy.on("GET", kFile, Answer::json(200, {{"state", "PROCESSING"}}));
    auto d = std::make_shared<Delivery<GeminiClient::RemoteFile>>();
    QuilletCall call = client().waitUntilActive({"files/abc123", "u", "PROCESSING"}, &context, into(d));
    // The first wait is already scheduled when the call returns, before any request.
    EXPECT_EQ(clock.pendingCount(), 1);
    clock.advance(GeminiClient::kPollInterval);
    // A pending wait can only be the second one here: the first fired with the advance, and the
    // next is scheduled once the PROCESSING answer has been read.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingCount() == 1; }));
    call.abort();
    // abort() must remove the pending wait at once, whereas the delivery may follow through the
    // event loop. The error reads like that of a cancelled request even though none was running at
    // that moment.
    EXPECT_EQ(clock.pendingCount(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return d->delivered; }));
    EXPECT_EQ(d->error.toStdString(), "Quillet could not be reached: the request was cancelled");
    EXPECT_EQ(proxy.count("GET", kFile), 1);
}

// Follows one file through its whole life and checks that each step feeds the next: the uploaded
// name is polled, the uri from the last poll is generated from, and the name is used again for the
// deletion.
TEST_F(GeminiClientTest, UploadWaitGenerateDeleteEndToEnd)
{
    startPointsAtUpload();
    proxy.on("POST", kUpload, Answer::json(200, fileAnswer("files/abc123", "uri-0", "PROCESSING")));
    proxy.onSequence("GET", kFile,
                     {Answer::json(200, {{"state", "PROCESSING"}}), Answer::json(200, {{"state", "ACTIVE"}, {"uri", "uri-9"}})});
    // Echoes the uri found in the request back in the answer, so the generated text proves which
    // uri was sent: uri-9 from the last poll, not uri-0 from the upload. Splitting it over two
    // parts with spaces at the ends also shows that parts are joined untrimmed.
    proxy.on("POST", kGenerate, [](const FakeProxy::Request &request) {
        // A missing level makes the chain end in an empty string instead of an error here, so a
        // wrongly built request shows up later as a difference in the text.
        const QString uri = request.json()
                                .value("request").toObject()
                                .value("contents").toArray().at(0).toObject()
                                .value("parts").toArray().at(0).toObject()
                                .value("fileData").toObject()
                                .value("fileUri").toString();
        return Answer::json(
            200, {{"candidates", QJsonArray{QJsonObject{
                                     {"content", QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", " {\"on\":\""}},
                                                                                  QJsonObject{{"text", uri + "\"} "}}}}}},
                                     {"finishReason", "STOP"}}}},
                  {"usageMetadata", QJsonObject{{"promptTokenCount", 1200}, {"totalTokenCount", 1500}}}});
    });
    proxy.on("DELETE", kFile, Answer::empty(204));

    const auto uploaded = upload();
    ASSERT_TRUE(uploaded.value) << uploaded.error.toStdString();
    const auto active = wait(*uploaded.value);
    ASSERT_TRUE(active.value) << active.error.toStdString();

    const QJsonObject schema{{"type", "OBJECT"}};
    auto generated = std::make_shared<Delivery<GeminiClient::Answer>>();
    client().generate(active.value->uri, "video/mp4", 12.5, schema, "Describe it.", &context, into(generated));
    drive(generated);
    ASSERT_TRUE(generated->value) << generated->error.toStdString();
    EXPECT_EQ(generated->value->text.toStdString(), " {\"on\":\"uri-9\"} ");
    EXPECT_EQ(generated->value->inputTokens, 1200);
    // The output count is derived as total minus prompt: 1500 - 1200 = 300.
    EXPECT_EQ(generated->value->outputTokens, 300);

    // Deletion needs the file's name, not its uri. filePath() turns the name into a path relative
    // to the service, and the plain transport client puts the version prefix in front.
    const std::optional<QString> path = GeminiClient::filePath(uploaded.value->name);
    ASSERT_TRUE(path);
    auto deleted = std::make_shared<Delivery<QJsonObject>>();
    QuilletClient(QString::fromUtf8(env->token()))
        .json(*path, "DELETE", std::nullopt, {}, GeminiClient::kFileTimeout, &context, into(deleted));
    drive(deleted);
    // The 204 has no body, but it is still delivered as an object, an empty one, so a value is
    // present.
    EXPECT_TRUE(deleted->value) << deleted->error.toStdString();

    QStringList trail;
    for (const FakeProxy::Request &r : proxy.requests())
        trail << QString::fromUtf8(r.method + ' ' + r.path);
    EXPECT_EQ(trail.join(" | ").toStdString(),
              "POST /v1/ai/gemini/upload/start | POST /upload/one | GET /v1/ai/gemini/files/abc123 | "
              "GET /v1/ai/gemini/files/abc123 | POST /v1/ai/gemini/generate | DELETE /v1/ai/gemini/files/abc123");

    // Index 4 is the generation request in the trail checked above; index 5 is the deletion.
    const FakeProxy::Request &generate = proxy.requests().at(4);
    EXPECT_EQ(generate.header("X-Quillet-Feature"), "tag");
    // The whole body is compared, so an extra or missing key fails too. Key order is irrelevant
    // for objects, but the parts form an array: the file must come before the prompt.
    const QJsonObject expected{
        {"model", "gemini-3.7-flash"},
        {"durationSeconds", 12.5},
        {"request",
         QJsonObject{{"contents",
                      QJsonArray{QJsonObject{
                          {"parts", QJsonArray{QJsonObject{{"fileData", QJsonObject{{"fileUri", "uri-9"},
                                                                                     {"mimeType", "video/mp4"}}}},
                                               QJsonObject{{"text", "Describe it."}}}}}}},
                     {"generationConfig", QJsonObject{{"responseMimeType", "application/json"},
                                                      {"responseSchema", schema},
                                                      {"mediaResolution", "MEDIA_RESOLUTION_LOW"}}}}}};
    EXPECT_EQ(generate.json(), expected);
    const FakeProxy::Request &remove = proxy.requests().at(5);
    EXPECT_TRUE(remove.body.isEmpty());
    EXPECT_FALSE(remove.hasHeader("Content-Type"));
}

TEST(GeminiClientAnswer, ReadsTheFirstCandidateInOrder)
{
    // Undefined stands for "leave the finish reason out", which differs from a JSON null.
    // Candidates built this way show that a missing finish reason is accepted as a normal end.
    auto candidate = [](QJsonArray parts, const QJsonValue &finish = QJsonValue::Undefined) {
        QJsonObject c{{"content", QJsonObject{{"parts", parts}}}};
        if (!finish.isUndefined())
            c.insert("finishReason", finish);
        return c;
    };
    auto text = [](const char *t) { return QJsonObject{{"text", t}}; };
    const QJsonObject usage{{"promptTokenCount", 1200}, {"totalTokenCount", 1500}};
    struct Row
    {
        const char *name;
        QJsonObject answer;
        QString expected; // "text|in|out" or the failure's text
    };
    // Output tokens are total minus input and never below 0: 4 - 9 gives 0, and a missing total
    // also gives 0. Counts that are text or fractions are read as 0. A block reason is reported
    // even when a candidate has text. One member that is no object makes the whole candidate list
    // unusable, even though the first is good.
    const Row rows[] = {
        {"two candidates: the first only",
         {{"candidates", QJsonArray{candidate({text("a"), QJsonObject{{"x", 1}}, text("b")}, "STOP"), candidate({text("zzz")})}},
          {"usageMetadata", usage}},
         "ab|1200|300"},
        {"kept untrimmed", {{"candidates", QJsonArray{candidate({text("  x \n")})}}}, "  x \n|0|0"},
        {"no total: no output", {{"candidates", QJsonArray{candidate({text("x")})}}, {"usageMetadata", QJsonObject{{"promptTokenCount", 7}}}}, "x|7|0"},
        {"total below input", {{"candidates", QJsonArray{candidate({text("x")})}}, {"usageMetadata", QJsonObject{{"promptTokenCount", 9}, {"totalTokenCount", 4}}}}, "x|9|0"},
        {"counts that are no integers", {{"candidates", QJsonArray{candidate({text("x")})}}, {"usageMetadata", QJsonObject{{"promptTokenCount", "9"}, {"totalTokenCount", 4.5}}}}, "x|0|0"},
        {"MAX_TOKENS", {{"candidates", QJsonArray{candidate({text("x")}, "MAX_TOKENS")}}},
         "The model stopped before finishing: the answer ran past the output limit."},
        {"SAFETY", {{"candidates", QJsonArray{candidate({text("x")}, "SAFETY")}}},
         "The model stopped before finishing: finish reason SAFETY."},
        {"block reason wins", {{"promptFeedback", QJsonObject{{"blockReason", "OTHER"}}}, {"candidates", QJsonArray{candidate({text("x")})}}},
         "The model stopped before finishing: the request was blocked (OTHER)."},
        {"only part without text", {{"candidates", QJsonArray{candidate({QJsonObject{{"inlineData", 1}}}, "STOP")}}},
         "The model stopped before finishing: the answer was empty."},
        {"blank text", {{"candidates", QJsonArray{candidate({text(" \n\t")})}}},
         "The model stopped before finishing: the answer was empty."},
        {"no content", {{"candidates", QJsonArray{QJsonObject{{"finishReason", "STOP"}}}}},
         "The model stopped before finishing: the answer was empty."},
        {"no candidates", {}, "Unexpected generateContent response: no candidates"},
        {"empty candidates", {{"candidates", QJsonArray{}}}, "Unexpected generateContent response: no candidates"},
        {"candidates not objects", {{"candidates", QJsonArray{candidate({text("x")}), 3}}}, "Unexpected generateContent response: no candidates"},
    };
    for (const Row &row : rows) {
        QString got;
        try {
            const GeminiClient::Answer a = GeminiClient::result(row.answer);
            // Success and failure both end up in one string, so a row that fails unexpectedly
            // shows its error text in the comparison.
            got = a.text + '|' + QString::number(a.inputTokens) + '|' + QString::number(a.outputTokens);
        } catch (const GeminiClient::Failure &f) {
            got = f.description();
        }
        EXPECT_EQ(got.toStdString(), row.expected.toStdString()) << row.name;
    }
    try {
        // The second argument is the credential to redact: a block reason is text from the service
        // and might repeat it.
        GeminiClient::result({{"promptFeedback", QJsonObject{{"blockReason", "says sk-1"}}}}, "sk-1");
        ADD_FAILURE();
    } catch (const GeminiClient::Failure &f) {
        EXPECT_EQ(f.kind(), GeminiClient::Failure::Kind::Stopped);
        EXPECT_EQ(f.description().toStdString(), "The model stopped before finishing: the request was blocked (says [credential]).");
    }
}

// The leading "files/" is dropped, even when doubled, and the rest must form a single path
// segment. Reserved characters are percent-encoded, but a remaining slash, an empty id, "." or
// ".." gives no path at all, so a name can't lead to another address of the service.
TEST(GeminiClientAnswer, FilePathsHoldOneEncodedSegment)
{
    const struct
    {
        const char *name;
        const char *path; // empty: no usable id
    } rows[] = {
        {"files/abc123", "ai/gemini/files/abc123"},
        {"abc123", "ai/gemini/files/abc123"},
        {"files/files/x", "ai/gemini/files/x"},
        {"files/a b?c#d%", "ai/gemini/files/a%20b%3Fc%23d%25"},
        {"files/", ""},
        {"", ""},
        {"files/.", ""},
        {"files/..", ""},
        {"files/a/b", ""},
        {"files/../../v1/admin", ""},
    };
    // value_or() maps "no path" to an empty string, which is how the table writes it.
    for (const auto &row : rows)
        EXPECT_EQ(GeminiClient::filePath(QString::fromUtf8(row.name)).value_or(QString()).toStdString(), row.path)
            << row.name;
}

} // namespace
} // namespace frondel
