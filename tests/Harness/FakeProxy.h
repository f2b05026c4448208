#pragma once
// A fake of the Quillet proxy service (and of the upload address it hands
// out) for one test: an HTTP/1.1 server on 127.0.0.1 only, on a port the
// system picks, living on the test's thread.
//
// Scripted per method and path: each request gets the answer scripted for
// its method and exact target ("/v1/ai/gemini/generate"); a sequence gives
// one answer per request in turn and then repeats its last; an unscripted
// request gets 404. Besides plain answers it can hold a request without
// answering, close the connection without answering, and stall after part
// of a body. Request bodies are read by Content-Length; connections stay
// open between requests (keep-alive) unless an answer or the request says
// "Connection: close".
//
// Every request is recorded with its method, target, headers (in the order
// received, names as sent) and body.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTcpServer;
class QTcpSocket;

namespace frondel::test {

class FakeProxy
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        QByteArray path; // the request target as sent
        Headers headers;
        QByteArray body;

        // The value of the first header of that name (any case); empty when absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
        // The header names in the order received.
        QList<QByteArray> headerNames() const;
        // The body as a JSON object (empty when it is none).
        QJsonObject json() const;
    };

    struct Answer
    {
        enum class Kind {
            Reply, // status line, headers, whole body
            Hold,  // never answers (until the proxy goes)
            Close, // closes the connection without a byte
            Stall, // status line, headers announcing the whole body, then `sendBytes` of it, then nothing
        };
        Kind kind = Kind::Reply;
        int status = 200;
        Headers headers;
        QByteArray body;
        qsizetype sendBytes = 0; // Stall only
        bool close = false;      // close the connection after the answer

        static Answer json(int status, const QJsonObject &object);
        // `body` sent as it stands, labelled as JSON.
        static Answer raw(int status, const QByteArray &body,
                          const QByteArray &contentType = QByteArrayLiteral("application/json"));
        static Answer text(int status, const QByteArray &body);
        static Answer empty(int status);
        static Answer redirect(int status, const QUrl &location);
        static Answer hold();
        static Answer closeWithoutAnswer();
        static Answer stall(int status, const QByteArray &body, qsizetype sendBytes);

        Answer &withHeader(const QByteArray &name, const QByteArray &value);
        Answer &closing();
    };

    using Script = std::function<Answer(const Request &)>;

    FakeProxy();
    ~FakeProxy();
    FakeProxy(const FakeProxy &) = delete;
    FakeProxy &operator=(const FakeProxy &) = delete;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>": the address to put in QUILLET_API.
    QUrl url() const;
    // url() with `path` ("/upload/1") appended.
    QUrl url(const QString &path) const;

    // Every request of `method` to `path` gets `answer` (or what `script`
    // makes of it). Replaces an earlier script of the same pair.
    void on(const QByteArray &method, const QByteArray &path, const Answer &answer);
    void on(const QByteArray &method, const QByteArray &path, Script script);
    // One answer per request in turn; the last repeats.
    void onSequence(const QByteArray &method, const QByteArray &path, QList<Answer> answers);

    const QList<Request> &requests() const { return m_requests; }
    int count(const QByteArray &method, const QByteArray &path) const;
    void clearRequests() { m_requests.clear(); }

private:
    void onNewConnection();
    void onReadable(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request, bool requestCloses);

    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QObject> m_context; // every connection's context: gone first on destruction
    QHash<QByteArray, Script> m_scripts; // "METHOD path"
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QTcpSocket *> m_sockets;
};

} // namespace frondel::test

namespace frondel::test {

// Points the AI client at a fake proxy for as long as it lives: sets
// QUILLET_API to the proxy's address (made to be read again) and
// QUILLET_TOKEN to `token`, and fails the test when any Qt message (a log
// line, a warning) holds the token. Restores both variables, and the watch
// of an enclosing environment, when it goes.
class QuilletTestEnvironment
{
public:
    explicit QuilletTestEnvironment(const FakeProxy &proxy, const QByteArray &token = QByteArrayLiteral("tok-SECRET-123"));
    // With an address of the test's choosing (unset when empty).
    QuilletTestEnvironment(const QByteArray &address, const QByteArray &token);
    ~QuilletTestEnvironment();
    QuilletTestEnvironment(const QuilletTestEnvironment &) = delete;
    QuilletTestEnvironment &operator=(const QuilletTestEnvironment &) = delete;

    const QByteArray &token() const { return m_token; }

private:
    QByteArray m_token;
    std::optional<QByteArray> m_previousAddress, m_previousToken;
    QByteArray m_previousWatched;
    bool m_nested = false; // inside another environment, whose watch stays installed
};

} // namespace frondel::test

// The service's addresses a video's tagging asks for, as the fake sees them:
// the upload's start, the upload address its answer names, the uploaded
// file's state and the generation.
namespace frondel::test::gemini {
inline const QByteArray kStart = "/v1/ai/gemini/upload/start";
inline const QByteArray kUpload = "/upload/one";
inline const QByteArray kFile = "/v1/ai/gemini/files/abc123";
inline const QByteArray kGenerate = "/v1/ai/gemini/generate";
} // namespace frondel::test::gemini
