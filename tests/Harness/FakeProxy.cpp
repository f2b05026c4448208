/*
 * Serves scripted HTTP answers over a local socket and points the AI client at them through
 * environment variables. Bytes from a connection gather in a buffer per socket until a whole
 * request is there; it is then recorded, looked up by method and target, and answered on the same
 * connection. Signals run through one context object, so dropping that object cuts all callbacks
 * at once. The second half swaps the two variables and a process-wide message handler in its
 * constructor and puts them back in its destructor, so nested environments must end in reverse
 * order.
 */
#include "Harness/FakeProxy.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

namespace frondel::test {

namespace {

// Limits only the wait for the blank line that ends the head; body size isn't checked against it.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// HTTP header names ignore case, so "content-length" and "Content-Length" must match.
bool sameName(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Joins the pair as "GET /upload/one". Lookup is exact, so case and a query string in the target
// count.
QByteArray key(const QByteArray &method, const QByteArray &path) { return method + ' ' + path; }

} // namespace

// ---- Request and Answer ----------------------------------------------------

QByteArray FakeProxy::Request::header(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (sameName(n, name))
            return v;
    return {};
}

bool FakeProxy::Request::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return sameName(h.first, name); });
}

QList<QByteArray> FakeProxy::Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &h : headers)
        names << h.first;
    return names;
}

// A body that doesn't parse, or holds an array at the top, ends up as an empty object too.
QJsonObject FakeProxy::Request::json() const { return QJsonDocument::fromJson(body).object(); }

FakeProxy::Answer FakeProxy::Answer::json(int status, const QJsonObject &object)
{
    return raw(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

FakeProxy::Answer FakeProxy::Answer::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    Answer a;
    a.status = status;
    a.body = body;
    a.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    return a;
}

FakeProxy::Answer FakeProxy::Answer::text(int status, const QByteArray &body)
{
    return raw(status, body, QByteArrayLiteral("text/plain; charset=utf-8"));
}

FakeProxy::Answer FakeProxy::Answer::empty(int status)
{
    Answer a;
    a.status = status;
    return a;
}

FakeProxy::Answer FakeProxy::Answer::redirect(int status, const QUrl &location)
{
    Answer a;
    a.status = status;
    a.headers.append({QByteArrayLiteral("Location"), location.toEncoded()});
    return a;
}

FakeProxy::Answer FakeProxy::Answer::hold()
{
    Answer a;
    a.kind = Kind::Hold;
    return a;
}

FakeProxy::Answer FakeProxy::Answer::closeWithoutAnswer()
{
    Answer a;
    a.kind = Kind::Close;
    return a;
}

FakeProxy::Answer FakeProxy::Answer::stall(int status, const QByteArray &body, qsizetype sendBytes)
{
    // Keeps the whole body so that the announced length is the full one: with 10 bytes and
    // sendBytes 4, the client is told 10 and receives 4.
    Answer a = raw(status, body);
    a.kind = Kind::Stall;
    a.sendBytes = sendBytes;
    return a;
}

FakeProxy::Answer &FakeProxy::Answer::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

FakeProxy::Answer &FakeProxy::Answer::closing()
{
    close = true;
    return *this;
}

// ---- Server ----------------------------------------------------------------

FakeProxy::FakeProxy() : m_server(std::make_unique<QTcpServer>()), m_context(std::make_unique<QObject>())
{
    QObject::connect(m_server.get(), &QTcpServer::newConnection, m_context.get(), [this]() { onNewConnection(); });
    // Port 0 lets the system choose a free one, so several proxies can run side by side; port()
    // tells which it became.
    m_server->listen(QHostAddress::LocalHost, 0);
}

FakeProxy::~FakeProxy()
{
    // Connections first, so no socket calls back into a half-destroyed proxy.
    m_context.reset();
    // abort() can emit disconnected, whose handler removes the socket from this very list. With
    // the context gone that handler no longer runs, so the loop stays valid.
    for (QTcpSocket *socket : std::as_const(m_sockets)) {
        socket->abort();
        delete socket;
    }
    m_sockets.clear();
}

bool FakeProxy::isListening() const { return m_server->isListening(); }

quint16 FakeProxy::port() const { return m_server->serverPort(); }

QUrl FakeProxy::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

QUrl FakeProxy::url(const QString &path) const { return QUrl(url().toString() + path); }

void FakeProxy::on(const QByteArray &method, const QByteArray &path, const Answer &answer)
{
    m_scripts.insert(key(method, path), [answer](const Request &) { return answer; });
}

void FakeProxy::on(const QByteArray &method, const QByteArray &path, Script script)
{
    m_scripts.insert(key(method, path), std::move(script));
}

void FakeProxy::onSequence(const QByteArray &method, const QByteArray &path, QList<Answer> answers)
{
    Q_ASSERT(!answers.isEmpty());
    // The position is shared because a script is called as const and may be copied; copies then
    // advance the same count.
    auto next = std::make_shared<qsizetype>(0);
    m_scripts.insert(key(method, path), [answers = std::move(answers), next](const Request &) {
        // With answers A and B, requests get A, B, B: the index runs 0, 1, then stays at 1. An
        // empty list would make it -1, hence the assertion.
        const Answer &a = answers.at(std::min(*next, answers.size() - 1));
        ++*next;
        return a;
    });
}

int FakeProxy::count(const QByteArray &method, const QByteArray &path) const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [&](const Request &r) { return r.method == method && r.path == path; }));
}

void FakeProxy::onNewConnection()
{
    // One signal may stand for several waiting connections, so take them until none is left.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(nullptr); // ours, not the server's
        m_sockets.append(socket);
        QObject::connect(socket, &QTcpSocket::readyRead, m_context.get(), [this, socket]() { onReadable(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, m_context.get(), [this, socket]() {
            m_sockets.removeOne(socket);
            m_buffers.remove(socket);
            // Deleted later, as the socket is still in the middle of emitting this signal.
            socket->deleteLater();
        });
    }
}

void FakeProxy::onReadable(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may bring several requests, or only part of one. The loop answers what is complete
    // and leaves the rest in the buffer for the next readyRead.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer.size() > kMaxHeadBytes)
                socket->abort();
            return;
        }
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        // value() yields empty bytes for missing parts, so a malformed request line becomes an
        // empty method or target rather than an out-of-range access.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        qsizetype length = 0;
        bool requestCloses = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (sameName(name, "Content-Length"))
                length = value.toLongLong();
            if (sameName(name, "Connection") && value.compare("close", Qt::CaseInsensitive) == 0)
                requestCloses = true;
        }
        // The 4 is the blank line's "\r\n\r\n". A 50-byte head with a 20-byte body needs 74 bytes;
        // until then nothing is recorded, and the head is parsed again on the next read.
        const qsizetype total = headEnd + 4 + length;
        if (buffer.size() < total)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        // Taken out before answering, so the buffer already starts at the next request when the
        // loop comes round.
        buffer.remove(0, total);
        // Recorded before the answer is chosen, so held, closed and unscripted requests show up as
        // well.
        m_requests.append(request);
        answer(socket, request, requestCloses);
        // Answering may have closed the connection, and the disconnected handler then drops the
        // buffer that `buffer` refers to. Return before touching it again.
        if (socket->state() != QAbstractSocket::ConnectedState || !m_sockets.contains(socket))
            return;
    }
}

void FakeProxy::answer(QTcpSocket *socket, const Request &request, bool requestCloses)
{
    const auto script = m_scripts.constFind(key(request.method, request.path));
    const Answer answer = script != m_scripts.constEnd()
        ? (*script)(request)
        : Answer::text(404, "no script for " + request.method + ' ' + request.path);

    if (answer.kind == Answer::Kind::Hold)
        return;
    if (answer.kind == Answer::Kind::Close) {
        socket->disconnectFromHost();
        return;
    }
    // These statuses carry no body in HTTP; bytes sent after the head would be taken for the start
    // of the next reply.
    const bool noBody = answer.status == 204 || answer.status == 304 || (answer.status >= 100 && answer.status < 200);
    const bool closes = answer.close || requestCloses;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    bool hasLength = false;
    for (const auto &[name, value] : answer.headers) {
        head += name + ": " + value + "\r\n";
        // A length set by the script replaces the computed one, so a test can announce a size that
        // differs from the body.
        hasLength = hasLength || sameName(name, "Content-Length");
    }
    if (!noBody && !hasLength)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (closes)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    // Returns ahead of the disconnect below, so a stalled connection stays open even when the
    // answer or request asks for closing.
    if (answer.kind == Answer::Kind::Stall) {
        socket->write(answer.body.left(answer.sendBytes));
        return;
    }
    if (!noBody)
        socket->write(answer.body);
    // Unlike abort(), this lets the bytes already written go out first.
    if (closes)
        socket->disconnectFromHost();
}

} // namespace frondel::test

#include "AI/QuilletAPI.h"

#include <QtGlobal>
#include <gtest/gtest.h>

namespace frondel::test {

namespace {

// Globals, because a Qt message handler is a plain function and can't carry an object's state.
QByteArray g_watchedToken;
QtMessageHandler g_previousHandler = nullptr;

void failOnToken(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // An empty token would be found in any message, so it turns the watch off. Messages still go
    // on to the earlier handler either way.
    if (!g_watchedToken.isEmpty() && message.toUtf8().contains(g_watchedToken))
        ADD_FAILURE() << "a log message holds the credential: " << message.toStdString();
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

QuilletTestEnvironment::QuilletTestEnvironment(const FakeProxy &proxy, const QByteArray &token)
    : QuilletTestEnvironment(proxy.url().toEncoded(), token)
{
}

namespace {

// Tells an unset variable from one set to nothing, so restore() can bring back either state.
std::optional<QByteArray> variable(const char *name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
}

void restore(const char *name, const std::optional<QByteArray> &value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

} // namespace

QuilletTestEnvironment::QuilletTestEnvironment(const QByteArray &address, const QByteArray &token)
    : m_token(token), m_previousAddress(variable("QUILLET_API")), m_previousToken(variable("QUILLET_TOKEN")),
      m_previousWatched(g_watchedToken)
{
    if (address.isEmpty())
        qunsetenv("QUILLET_API");
    else
        qputenv("QUILLET_API", address);
    if (token.isEmpty())
        qunsetenv("QUILLET_TOKEN");
    else
        qputenv("QUILLET_TOKEN", token);
    // Must follow the change of the variable, so that the client reads the new address instead of
    // one it has kept.
    QuilletAPI::forgetAddressForTests();
    g_watchedToken = token;
    const QtMessageHandler before = qInstallMessageHandler(failOnToken);
    // Inside another environment the handler found is failOnToken itself. Storing it as the
    // previous one would make it call itself without end, so the outer environment's handler is
    // kept.
    m_nested = before == failOnToken;
    if (!m_nested)
        g_previousHandler = before;
}

QuilletTestEnvironment::~QuilletTestEnvironment()
{
    // Only the outermost environment takes the handler out; an inner one just hands the watch back
    // to the outer token.
    if (!m_nested) {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
    g_watchedToken = m_previousWatched;
    restore("QUILLET_API", m_previousAddress);
    restore("QUILLET_TOKEN", m_previousToken);
    QuilletAPI::forgetAddressForTests();
}

} // namespace frondel::test
