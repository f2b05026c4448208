// The proxy transport against a fake proxy on 127.0.0.1: request form and
// headers, the mapping of answers to results and errors, timeouts, the
// address and credential rules, and that the credential shows up nowhere.
#include "AI/QuilletAPI.h"
#include "AI/QuilletClient.h"
#include "AI/QuilletError.h"
#include "Harness/FakeProxy.h"
#include "Harness/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QSysInfo>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace frondel {
namespace {

using namespace std::chrono_literals;
using test::FakeProxy;
using Answer = FakeProxy::Answer;

// Sends requests through the transport client to a fake local server, folds each delivery into an
// Outcome and compares it with tables of exact texts. Answers must be registered before a request
// is sent, and the server's request log then shows what really left the client. The first fixture
// sets address and credential up for every test; the second leaves both to the tests, because they
// are what is being varied. Rules that need no network, such as joining or judging an address, are
// checked by calling the static functions directly.
const QByteArray kChatPath = "/v1/ai/gateway/chat/completions";

// What one call delivered: the object, or the error's kind and text.
struct Outcome
{
    // Needed beside the two optionals, because before the delivery both of them are empty.
    // Afterwards one of them is set.
    bool delivered = false;
    std::optional<QJsonObject> object;
    std::optional<QuilletError::Kind> kind;
    int status = 0;
    QString text;
};

// Gives the kinds readable names in failure output, with "none" for success, so an expected
// success and an actual error can be compared directly. The switch has no default label, which
// lets a compiler warn when a kind is added without a name.
QString kindName(std::optional<QuilletError::Kind> kind)
{
    if (!kind)
        return QStringLiteral("none");
    switch (*kind) {
    case QuilletError::Kind::Provider: return QStringLiteral("provider");
    case QuilletError::Kind::Http: return QStringLiteral("http");
    case QuilletError::Kind::Network: return QStringLiteral("network");
    case QuilletError::Kind::MissingCredential: return QStringLiteral("missingCredential");
    case QuilletError::Kind::MissingAddress: return QStringLiteral("missingAddress");
    }
    return {};
}

class QuilletClientTest : public ::testing::Test
{
protected:
    // Sends one request and waits for its result.
    Outcome send(const QuilletClient &client, const QString &path, const QByteArray &method,
                 const std::optional<QJsonObject> &body = std::nullopt, const QuilletClient::Headers &headers = {},
                 std::chrono::milliseconds timeout = 30s)
    {
        // Shared with the callback, so a result that arrives after the wait below has given up
        // still writes to living memory.
        auto outcome = std::make_shared<Outcome>();
        client.json(path, method, body, headers, timeout, &context, [outcome](Result<QJsonObject> result) {
            outcome->delivered = true;
            try {
                // get() either returns the object or throws the error that was delivered, so each
                // result passes through this one place.
                outcome->object = result.get();
            } catch (const QuilletError &e) {
                outcome->kind = e.kind();
                outcome->status = e.status();
                outcome->text = e.description();
            }
        });
        // Delivery must come through the event loop, even for a call that could fail at once.
        // Callers may then finish their own set-up before the callback runs.
        EXPECT_FALSE(outcome->delivered) << "delivered inside the call";
        EXPECT_TRUE(test::waitUntil([&] { return outcome->delivered; }, 30000));
        return *outcome;
    }
    // Shorthand for a request to kChatPath. The path given here lacks the leading "/v1/", which
    // the client adds.
    Outcome chat(std::chrono::milliseconds timeout = 30s)
    {
        return send(client(), QStringLiteral("ai/gateway/chat/completions"), "POST",
                    QJsonObject{{QStringLiteral("q"), 1}}, {}, timeout);
    }
    QuilletClient client() const { return QuilletClient(QString::fromUtf8(env->token())); }

    void SetUp() override
    {
        ASSERT_TRUE(proxy.isListening());
        env = std::make_unique<test::QuilletTestEnvironment>(proxy);
    }
    // Drops the environment while the proxy it was built from is still alive.
    void TearDown() override { env.reset(); }

    QObject context;
    FakeProxy proxy;
    std::unique_ptr<test::QuilletTestEnvironment> env;
};

// One row per kind of answer. The text is compared in full, since it is what a user gets to read.
TEST_F(QuilletClientTest, AnswersBecomeObjectsOrErrorsWithExactTexts)
{
    const QByteArray token = env->token();
    const QByteArray thousand(1000, 'x');
    // 199 ASCII bytes, then "é" (two bytes) straddling the 200-byte cut.
    const QByteArray cutInside = QByteArray(199, 'a') + "\xC3\xA9" + "tail";
    struct Row
    {
        const char *name;
        Answer answer;
        // Empty when the answer must count as a success.
        std::optional<QuilletError::Kind> kind;
        QString text; // the description, or the compact JSON of the object
    };
    // Under 200, 201 and 204, a body that is empty, broken or an array becomes an empty object
    // instead of an error. A 502 speaks for the AI service behind the proxy: an integer status in
    // its body replaces the 502, and its provider text is shown. Other error statuses show a
    // non-empty error string, or else the first 200 bytes of the body. If the cut leaves half a
    // character, the bytes are no valid UTF-8 and "no details" is shown. The last row, at 33 MiB,
    // exceeds the 32 MiB limit.
    const Row rows[] = {
        {"object", Answer::json(200, {{"a", 1}}), {}, R"({"a":1})"},
        {"201 object", Answer::json(201, {{"b", true}}), {}, R"({"b":true})"},
        {"204", Answer::empty(204), {}, "{}"},
        {"empty 200", Answer::empty(200), {}, "{}"},
        {"bad JSON", Answer::raw(200, "{nope"), {}, "{}"},
        {"array", Answer::raw(200, "[1,2]"), {}, "{}"},
        {"502 status and provider", Answer::json(502, {{"status", 429}, {"provider", "quota exceeded"}}),
         QuilletError::Kind::Provider, "The AI service answered 429: quota exceeded"},
        {"502 empty", Answer::empty(502), QuilletError::Kind::Provider,
         "The AI service answered 502: temporary failure"},
        {"502 ignores error, non-integer status", Answer::json(502, {{"error", "x"}, {"status", 4.5}}),
         QuilletError::Kind::Provider, "The AI service answered 502: temporary failure"},
        {"500 error text", Answer::json(500, {{"error", "boom"}}), QuilletError::Kind::Http,
         "Quillet answered 500: boom"},
        {"500 empty error", Answer::json(500, {{"error", ""}}), QuilletError::Kind::Http,
         R"(Quillet answered 500: {"error":""})"},
        {"500 number error", Answer::json(500, {{"error", 7}}), QuilletError::Kind::Http,
         R"(Quillet answered 500: {"error":7})"},
        {"500 object error", Answer::json(500, {{"error", QJsonObject{{"m", "n"}}}}), QuilletError::Kind::Http,
         R"(Quillet answered 500: {"error":{"m":"n"}})"},
        {"500 1000-byte text", Answer::text(500, thousand), QuilletError::Kind::Http,
         "Quillet answered 500: " + QString(200, QLatin1Char('x'))},
        {"500 cut inside a character", Answer::text(500, cutInside), QuilletError::Kind::Http,
         "Quillet answered 500: no details"},
        {"400", Answer::json(400, {{"error", "bad request"}}), QuilletError::Kind::Http,
         "Quillet answered 400: bad request"},
        {"401 echoing the token", Answer::json(401, {{"error", "token " + QString::fromUtf8(token) + " unknown"}}),
         QuilletError::Kind::Http, "Quillet answered 401: token [credential] unknown"},
        {"401 plain body echoing the token", Answer::text(401, "Bearer " + token), QuilletError::Kind::Http,
         "Quillet answered 401: Bearer [credential]"},
        {"429 empty", Answer::empty(429), QuilletError::Kind::Http, "Quillet answered 429: "},
        {"503 text", Answer::text(503, "down for maintenance"), QuilletError::Kind::Http,
         "Quillet answered 503: down for maintenance"},
        {"oversized", Answer::raw(200, QByteArray(33 * 1024 * 1024, ' ')), QuilletError::Kind::Network,
         "Quillet could not be reached: the answer is larger than 32 MiB"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        proxy.on("POST", kChatPath, row.answer);
        const Outcome outcome = chat();
        EXPECT_EQ(kindName(outcome.kind), kindName(row.kind));
        // Compact JSON gives the object a single exact spelling, so success rows compare as text
        // just like error rows.
        const QString got = outcome.object
            ? QString::fromUtf8(QJsonDocument(*outcome.object).toJson(QJsonDocument::Compact))
            : outcome.text;
        EXPECT_EQ(got.toStdString(), row.text.toStdString());
        // Checked for each row and not only for those that echo the token, so no path from an
        // answer to a message is left out.
        EXPECT_FALSE(got.toUtf8().contains(token));
    }
}

// The message of a plain body is its first 200 bytes; a body that echoes
// the credential across that cut leaves no part of it, wherever the cut.
TEST(QuilletClientCheck, ACutInsideTheEchoedCredentialLeavesNoPartOfIt)
{
    const QString credential = QStringLiteral("tok-SECRET-123");
    // `inside` is the number of credential bytes before the 200-byte cut, from one byte to all 14.
    for (qsizetype inside = 1; inside <= credential.size(); ++inside) {
        SCOPED_TRACE(inside);
        const QByteArray padding(200 - inside, 'x');
        const QByteArray body = padding + credential.toUtf8() + " unknown";
        try {
            // Calls the check directly, without a server. The body is no JSON, so there is no
            // error field and the message has to come from the body's own bytes.
            QuilletClient::check(401, QuilletClient::objectOf(body), body, credential);
            ADD_FAILURE() << "a 401 is an error";
        } catch (const QuilletError &e) {
            // The marker replaces the credential before the cut, so `inside` characters of marker
            // and tail remain. For 3 that is 197 times x and "[cr"; for 14 it is 186 times x and
            // "[credential] u".
            EXPECT_EQ(e.description().toStdString(),
                      ("Quillet answered 401: " + QString::fromLatin1(padding)
                       + QStringLiteral("[credential] unknown").left(inside))
                          .toStdString());
        }
    }
}

// Failures below HTTP must all surface as network errors, whatever part of an answer had already
// arrived.
TEST_F(QuilletClientTest, TransportFailuresAreNetworkErrors)
{
    struct Row
    {
        const char *name;
        Answer answer;
        std::chrono::milliseconds timeout;
        QString text; // empty: any reason
    };
    // Rows that must time out use 300 ms. The closed connection gets 30 s, so that the close and
    // not the timer ends it; its reason comes from the network layer and is left unchecked. In the
    // last row a 500 has already begun, yet the timeout is reported, because the error text never
    // arrived in full.
    const Row rows[] = {
        {"answer held back", Answer::hold(), 300ms, "Quillet could not be reached: the request timed out"},
        {"stalled mid-body", Answer::stall(200, R"({"a":"0123456789"})", 6), 300ms,
         "Quillet could not be reached: the request timed out"},
        {"closed without answer", Answer::closeWithoutAnswer(), 30s, {}},
        {"error status stalled mid-body", Answer::stall(500, R"({"error":"0123456789"})", 6), 300ms,
         "Quillet could not be reached: the request timed out"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        proxy.on("POST", kChatPath, row.answer);
        const Outcome outcome = chat(row.timeout);
        EXPECT_EQ(kindName(outcome.kind), kindName(QuilletError::Kind::Network));
        EXPECT_TRUE(outcome.text.startsWith(QStringLiteral("Quillet could not be reached: "))) << outcome.text.toStdString();
        if (!row.text.isEmpty()) {
            EXPECT_EQ(outcome.text.toStdString(), row.text.toStdString());
        }
    }
}

// Three requests are sent first and then read back from the log by position: 0 is the POST, 1 the
// GET, 2 the DELETE.
TEST_F(QuilletClientTest, RequestsCarryTheirHeadersInOrderAndNoBodyWithoutOne)
{
    proxy.on("POST", "/v1/ai/gemini/generate", Answer::json(200, {}));
    proxy.on("GET", "/v1/ai/gemini/files/abc", Answer::json(200, {}));
    proxy.on("DELETE", "/v1/ai/gemini/files/abc", Answer::json(200, {}));

    const QJsonObject body{{"model", "m"}, {"n", 2}};
    // The content type is given in lower case on purpose: it must replace the client's own header
    // despite the different case, not be added as a second one.
    ASSERT_TRUE(send(client(), "ai/gemini/generate", "POST", body,
                     {{"X-Quillet-Feature", "tag"}, {"content-type", "application/json; charset=utf-8"}})
                    .object);
    ASSERT_TRUE(send(client(), "ai/gemini/files/abc", "GET").object);
    ASSERT_TRUE(send(client(), "ai/gemini/files/abc", "DELETE").object);
    // Fatal, because the checks below index into the log.
    ASSERT_EQ(proxy.requests().size(), 3);

    const FakeProxy::Request &post = proxy.requests().at(0);
    EXPECT_EQ(post.header("Authorization"), "Bearer " + env->token());
    const QByteArray clientHeader = "frondel/dev (" + QSysInfo::prettyProductName().toUtf8() + ")";
    EXPECT_EQ(post.header("X-Quillet-Client"), clientHeader);
    // The caller's content type replaced the standard one, in its place.
    EXPECT_EQ(post.header("Content-Type"), "application/json; charset=utf-8");
    // Keeps only the headers this client is responsible for, as the network library adds its own.
    // Lower case makes the comparison independent of spelling, while the list keeps the order in
    // which they were sent.
    QList<QByteArray> ours;
    for (const QByteArray &name : post.headerNames())
        if (name.toLower().startsWith("x-quillet") || name.toLower() == "authorization"
            || name.toLower() == "content-type")
            ours << name.toLower();
    // The replaced content type stays in third place, where the standard one stands, and the
    // caller's additional header comes after it.
    EXPECT_EQ(ours, (QList<QByteArray>{"authorization", "x-quillet-client", "content-type", "x-quillet-feature"}));
    EXPECT_EQ(post.header("X-Quillet-Feature"), "tag");
    EXPECT_EQ(post.json(), body);
    EXPECT_FALSE(post.body.contains('\n')) << "compact JSON";

    for (int i : {1, 2}) {
        const FakeProxy::Request &r = proxy.requests().at(i);
        SCOPED_TRACE(r.method.toStdString());
        EXPECT_EQ(r.path, "/v1/ai/gemini/files/abc");
        EXPECT_FALSE(r.hasHeader("Content-Type"));
        EXPECT_TRUE(r.body.isEmpty());
        // toInt() gives 0 for an empty value as well as for "0", so a request may either state a
        // zero length or leave the length out.
        EXPECT_EQ(r.header("Content-Length").toInt(), 0);
        EXPECT_EQ(r.header("Authorization"), "Bearer " + env->token());
        // The feature header belonged to the first request alone and must not carry over to later
        // ones.
        EXPECT_FALSE(r.hasHeader("X-Quillet-Feature"));
    }
    EXPECT_EQ(proxy.requests().at(1).method, "GET");
    EXPECT_EQ(proxy.requests().at(2).method, "DELETE");
}

TEST_F(QuilletClientTest, AddressJoinsWithOneSlashAtEachJoin)
{
    const struct
    {
        const char *base;
        const char *path;
        const char *url;
    } rows[] = {
        {"https://q.example", "ai/gemini/generate", "https://q.example/v1/ai/gemini/generate"},
        {"https://q.example/", "/ai/x", "https://q.example/v1/ai/x"},
        {"https://q.example/proxy//", "ai/x", "https://q.example/proxy/v1/ai/x"},
        {"http://127.0.0.1:8080/p", "ai/gemini/files/a%20b", "http://127.0.0.1:8080/p/v1/ai/gemini/files/a%20b"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(QuilletClient::address(QUrl(row.base), row.path).toEncoded().toStdString(), row.url) << row.base;
}

TEST_F(QuilletClientTest, AbortEndsAsNetworkAndAGoneContextGetsNothing)
{
    proxy.on("POST", kChatPath, Answer::hold());
    // Lives on the stack and is captured by reference, which holds only because the test waits for
    // the delivery before it ends.
    Outcome outcome;
    QuilletCall call = client().json("ai/gateway/chat/completions", "POST", QJsonObject{}, {}, 30s, &context,
                                     [&](Result<QJsonObject> result) {
                                         outcome.delivered = true;
                                         try {
                                             result.get();
                                         } catch (const QuilletError &e) {
                                             outcome.kind = e.kind();
                                             outcome.text = e.description();
                                         }
                                     });
    // Wait until the proxy has seen the request, so that the abort hits one that is really under
    // way.
    ASSERT_TRUE(test::waitUntil([&] { return proxy.requests().size() == 1; }));
    EXPECT_TRUE(call.isRunning());
    // The call counts as ended as soon as abort() returns, but its result still comes later
    // through the event loop, as for any other ending.
    call.abort();
    EXPECT_FALSE(outcome.delivered) << "delivered inside abort()";
    EXPECT_FALSE(call.isRunning());
    ASSERT_TRUE(test::waitUntil([&] { return outcome.delivered; }));
    EXPECT_EQ(kindName(outcome.kind), "network");
    EXPECT_EQ(outcome.text.toStdString(), "Quillet could not be reached: the request was cancelled");

    // A context destroyed while the request runs: nothing arrives.
    bool called = false;
    // The context object decides whether a result is still wanted: once it is destroyed, the
    // callback must not run, since what it refers to may be gone too.
    auto gone = std::make_unique<QObject>();
    client().json("ai/gateway/chat/completions", "POST", QJsonObject{}, {}, 300ms, gone.get(),
                  [&](Result<QJsonObject>) { called = true; });
    // Two, because the aborted request above is still in the log.
    ASSERT_TRUE(test::waitUntil([&] { return proxy.requests().size() == 2; }));
    gone.reset();
    QObject probe;
    bool later = false;
    // 600 ms is twice the request's timeout. Had the destroyed context not silenced the call, its
    // timeout error would have arrived by then.
    QTimer::singleShot(600, &probe, [&] { later = true; });
    ASSERT_TRUE(test::waitUntil([&] { return later; }));
    EXPECT_FALSE(called);
}

// A redirect is followed only within the same origin, because the repeated request would carry the
// credential along. The port is part of the origin.
TEST_F(QuilletClientTest, RedirectsLeaveNoOrigin)
{
    // Listens on this computer too, but on another port, which is enough to make it a different
    // origin.
    FakeProxy elsewhere;
    elsewhere.on("POST", kChatPath, Answer::json(200, {{"stolen", true}}));
    // 307 asks for the same method and body again, so a client that followed it would reach the
    // POST registered above and get an object.
    proxy.on("POST", kChatPath, Answer::redirect(307, elsewhere.url(QString::fromUtf8(kChatPath))));
    const Outcome outcome = chat();
    EXPECT_FALSE(outcome.object) << "followed a redirect to another port";
    EXPECT_TRUE(outcome.kind);
    // The decisive check: not even a request whose answer was then thrown away may have reached
    // the other origin.
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    // Within the same origin a redirect is followed.
    proxy.on("POST", "/v1/moved", Answer::json(200, {{"here", true}}));
    // Replaces the answer registered before for the same path, now pointing back to the proxy's
    // own address.
    proxy.on("POST", kChatPath, Answer::redirect(307, proxy.url(QStringLiteral("/v1/moved"))));
    const Outcome followed = chat();
    ASSERT_TRUE(followed.object) << followed.text.toStdString();
    EXPECT_EQ(followed.object->value("here").toBool(), true);
}

// ---- Configuration ---------------------------------------------------------

class QuilletConfigurationTest : public ::testing::Test
{
protected:
    // Takes the credential as an argument and leaves the address to whatever environment the
    // calling test has set up. The fixture installs none itself, so a test must create one before
    // sending.
    Outcome sendWith(const QString &credential)
    {
        auto outcome = std::make_shared<Outcome>();
        QuilletClient(credential).json("ai/gateway/chat/completions", "POST", QJsonObject{}, {}, 30s, &context,
                                       [outcome](Result<QJsonObject> result) {
                                           outcome->delivered = true;
                                           try {
                                               outcome->object = result.get();
                                           } catch (const QuilletError &e) {
                                               outcome->kind = e.kind();
                                               outcome->text = e.description();
                                           }
                                       });
        EXPECT_TRUE(test::waitUntil([&] { return outcome->delivered; }));
        return *outcome;
    }
    void SetUp() override
    {
        ASSERT_TRUE(proxy.isListening());
        proxy.on("POST", "/v1/ai/gateway/chat/completions", Answer::json(200, {{"ok", true}}));
    }

    QObject context;
    FakeProxy proxy;
};

// An empty address and a refused one are told apart by kind: the first is missing set-up, the
// second is reported as a network error that states the rule.
TEST_F(QuilletConfigurationTest, RefusedOrMissingAddressesSendNothing)
{
    const QString refused = "Quillet could not be reached: QUILLET_API must be an https address, or http on this computer";
    const struct
    {
        QByteArray address;
        QuilletError::Kind kind;
        QString text;
    } rows[] = {
        {"", QuilletError::Kind::MissingAddress,
         "No Quillet address is set: put the service's https address in QUILLET_API."},
        {"http://example.com", QuilletError::Kind::Network, refused},
        {"http://10.0.0.1:8080", QuilletError::Kind::Network, refused},
        {"http://127.0.0.1.example.com", QuilletError::Kind::Network, refused},
        {"ftp://127.0.0.1/", QuilletError::Kind::Network, refused},
        {"not a url", QuilletError::Kind::Network, refused},
        {"https://", QuilletError::Kind::Network, refused},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.address.toStdString());
        // A new environment for each row, because the address is read once and then kept. The
        // credential is always present, so only the address can be at fault.
        test::QuilletTestEnvironment env(row.address, "tok");
        const Outcome outcome = sendWith("tok");
        EXPECT_EQ(kindName(outcome.kind), kindName(row.kind));
        EXPECT_EQ(outcome.text.toStdString(), row.text.toStdString());
    }
    EXPECT_TRUE(proxy.requests().isEmpty());
}

// Covers the address rule without sending anything: https with any host, or http to this computer,
// with scheme and host compared regardless of case.
TEST_F(QuilletConfigurationTest, AllowedAddresses)
{
    const struct
    {
        const char *url;
        bool allowed;
    } rows[] = {
        {"https://quillet.example/api", true},   {"HTTPS://Quillet.Example", true},
        {"http://127.0.0.1:9", true},             {"http://127.8.9.10/", true},
        {"http://[::1]:8080/", true},             {"http://localhost:1", true},
        {"http://LOCALHOST/", true},              {"http://128.0.0.1/", false},
        {"http://[::2]/", false},                 {"http://localhost.evil.example/", false},
        {"file:///etc/passwd", false},            {"https:relative", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(QuilletAPI::isAllowedAddress(QUrl(QString::fromLatin1(row.url))), row.allowed) << row.url;
}

TEST_F(QuilletConfigurationTest, AddressIsReadOnceAndLaterChangesAreNotSeen)
{
    test::QuilletTestEnvironment env(proxy, "tok");
    // This first request makes the client read the address, which the later ones must then keep
    // using.
    ASSERT_TRUE(sendWith("tok").object);
    FakeProxy other;
    other.on("POST", "/v1/ai/gateway/chat/completions", Answer::json(200, {}));
    qputenv("QUILLET_API", other.url().toEncoded());
    ASSERT_TRUE(sendWith("tok").object);
    // Even with the variable gone the third request must reach the first proxy, so the kept
    // address is used and no missing address is reported.
    qunsetenv("QUILLET_API");
    ASSERT_TRUE(sendWith("tok").object);
    EXPECT_EQ(proxy.requests().size(), 3);
    EXPECT_TRUE(other.requests().isEmpty());
}

// The variable comes before the file, and the file counts only if nobody but its owner has rights
// to it.
TEST_F(QuilletConfigurationTest, CredentialFromVariableOrPrivateFileOnly)
{
    const QString file = QuilletAPI::credentialsFilePath();
    // Must hold before going on, as the rows below delete and rewrite the file at this path. It
    // has to lie in the configured folder.
    ASSERT_TRUE(file.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << file.toStdString();
    const QString missing =
        "No Quillet credential is set: put it in QUILLET_TOKEN or in the credentials file in Frondel's config folder.";
    const QString exposed = "The Quillet credentials file must be readable by you alone (mode 0600).";
    // The prefix keeps a credential that was found distinct from an error text, so one string
    // comparison covers both. Each refusal here, an exposed file included, must be of the kind for
    // a missing credential.
    auto credentialOrError = []() -> QString {
        try {
            return "token:" + QuilletAPI::credential();
        } catch (const QuilletError &e) {
            EXPECT_EQ(e.kind(), QuilletError::Kind::MissingCredential);
            return e.description();
        }
    };
    const auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const struct
    {
        const char *name;
        QByteArray variable;
        std::optional<QByteArray> content; // nullopt: no file
        QFileDevice::Permissions permissions;
        QString expected;
    } rows[] = {
        {"variable", "  env-token \n", "file-token", privateFile, "token:env-token"},
        {"0600 file", "", "  file-token\n", privateFile, "token:file-token"},
        {"0400 file", "", "file-token", QFileDevice::ReadOwner, "token:file-token"},
        {"0644 file", "", "file-token", privateFile | QFileDevice::ReadGroup | QFileDevice::ReadOther, exposed},
        {"0620 file", "", "file-token", privateFile | QFileDevice::WriteGroup, exposed},
        {"blank 0600 file", "", " \n", privateFile, missing},
        {"no file", "", std::nullopt, privateFile, missing},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row without a file. One left over with mode 0400 could not be opened for
        // writing by an ordinary user.
        QFile::remove(file);
        if (row.variable.isEmpty())
            qunsetenv("QUILLET_TOKEN");
        else
            qputenv("QUILLET_TOKEN", row.variable);
        if (row.content) {
            ASSERT_TRUE(test::writeFile(file, *row.content));
            // Set after writing, because a file that is read-only from the start could not be
            // filled.
            ASSERT_TRUE(QFile::setPermissions(file, row.permissions));
        }
        EXPECT_EQ(credentialOrError().toStdString(), row.expected.toStdString());
    }

    // A link to a private file is not the file.
    qunsetenv("QUILLET_TOKEN");
    QFile::remove(file);
    // The target itself has mode 0600, so the refusal can only be due to the link.
    const QString target = test::makeTempDir() + "/real";
    ASSERT_TRUE(test::writeFile(target, "linked-token"));
    ASSERT_TRUE(QFile::setPermissions(target, privateFile));
    ASSERT_TRUE(QFile::link(target, file));
    EXPECT_EQ(credentialOrError().toStdString(), exposed.toStdString());
    // A folder in its place neither.
    QFile::remove(file);
    // A folder at this path is reported as an exposed file, not as a missing one: something is
    // there, but it is no private file.
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_EQ(credentialOrError().toStdString(), exposed.toStdString());
    // QFile::remove() doesn't delete folders, so this one would stay in the way of later tests
    // that write the file.
    QDir(file).removeRecursively();
}

// Every request reads the address and the credential through access(): a
// machine missing both is told about both in one message, so the second is
// not found only after the first is mended.
TEST_F(QuilletConfigurationTest, TheSetUpMessageNamesEverythingThatIsMissing)
{
    const QString noAddress = "No Quillet address is set: put the service's https address in QUILLET_API.";
    const QString noCredential =
        "No Quillet credential is set: put it in QUILLET_TOKEN or in the credentials file in Frondel's config folder.";
    const QString exposed = "The Quillet credentials file must be readable by you alone (mode 0600).";
    const struct
    {
        const char *name;
        QByteArray address, token;
        bool exposedFile; // a credentials file others may read, no variable
        std::optional<QuilletError::Kind> kind;
        QString text; // the error, or the credential found
    } rows[] = {
        {"both set", "http://127.0.0.1:9", "tok", false, std::nullopt, "tok"},
        {"no address", "", "tok", false, QuilletError::Kind::MissingAddress, noAddress},
        {"no credential", "http://127.0.0.1:9", "", false, QuilletError::Kind::MissingCredential, noCredential},
        {"neither", "", "", false, QuilletError::Kind::MissingAddress,
         "No Quillet address or credential is set: put the service's https address in QUILLET_API, and the credential "
         "in QUILLET_TOKEN or in the credentials file in Frondel's config folder."},
        {"no address, an exposed file", "", "", true, QuilletError::Kind::MissingAddress, noAddress + " " + exposed},
        {"a refused address, no credential", "http://example.com", "", false, QuilletError::Kind::MissingCredential,
         "Quillet could not be reached: QUILLET_API must be an https address, or http on this computer. " + noCredential},
    };
    const QString file = QuilletAPI::credentialsFilePath();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(file);
        if (row.exposedFile) {
            ASSERT_TRUE(test::writeFile(file, "file-token"));
            ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        // An empty token leaves the file as the only possible source, so rows with an exposed file
        // reach the check of its mode.
        test::QuilletTestEnvironment env(row.address, row.token);
        std::optional<QuilletError::Kind> kind;
        QString text;
        try {
            text = QuilletAPI::access().credential;
        } catch (const QuilletError &e) {
            kind = e.kind();
            text = e.description();
            // Nothing was sent, and waiting mends none of these.
            EXPECT_TRUE(QuilletError::needsSetUp(std::current_exception()));
        }
        EXPECT_EQ(kindName(kind), kindName(row.kind));
        EXPECT_EQ(text.toStdString(), row.text.toStdString());
    }
    QFile::remove(file);
}

// The address is good and the proxy would answer 200, so a request that was sent after all would
// show up both as a success and in the log.
TEST_F(QuilletConfigurationTest, AClientWithoutCredentialSendsNothing)
{
    test::QuilletTestEnvironment env(proxy, "");
    const Outcome outcome = sendWith(QString());
    EXPECT_EQ(kindName(outcome.kind), "missingCredential");
    EXPECT_TRUE(proxy.requests().isEmpty());
}

} // namespace
} // namespace frondel
