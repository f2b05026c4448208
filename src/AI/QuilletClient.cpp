/*
 * Builds one JSON request to the proxy, sends it and reads back the reply. json() settles the
 * address and credential first, merges the headers, then hands the request to JSONHTTP::exchange.
 * The reply goes through objectOf() and check() inside Result::capture, so an unsuccessful status
 * reaches the caller as a failed Result, not as an exception. Text quoted from a reply passes
 * through redact() before an error is built from it.
 */
#include "AI/QuilletClient.h"

#include "AI/JSONHTTP.h"
#include "AI/QuilletAPI.h"
#include "AI/QuilletError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QUrl>
#include <cmath>
#include <limits>

namespace frondel {

namespace {

constexpr qsizetype kErrorBodyBytes = 200;
const char kRedacted[] = "[credential]";

// The forms in which an answer may echo the credential: as sent, and as a
// JSON writer escapes it inside a string.
QStringList credentialForms(const QString &credential)
{
    QStringList forms{credential};
    // The array wrapper gets Qt to do the escaping. For a"b the writer gives ["a\"b"], eight
    // characters, and mid(2, 4) leaves a\"b.
    const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{credential}).toJson(QJsonDocument::Compact));
    const QString escaped = quoted.mid(2, quoted.size() - 4); // inside ["…"]
    if (!escaped.isEmpty() && !forms.contains(escaped))
        forms << escaped;
    // Some JSON writers escape slashes too, which Qt does not. Without a slash this form equals
    // `escaped` and is not added twice.
    QString slashes = escaped;
    slashes.replace(QLatin1Char('/'), QLatin1String("\\/"));
    if (!forms.contains(slashes))
        forms << slashes;
    return forms;
}

std::optional<int> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The checks come before the cast because converting an out-of-range double to int is
    // undefined. 429 passes; 429.5 and 3e9 give nullopt.
    if (!std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

bool sameName(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

QString QuilletClient::redact(QString text, const QString &credential)
{
    // An empty search text would match at every position and fill the result with markers.
    if (credential.isEmpty())
        return text;
    for (const QString &form : credentialForms(credential))
        text.replace(form, QLatin1String(kRedacted));
    return text;
}

QByteArray QuilletClient::redact(QByteArray bytes, const QString &credential)
{
    if (credential.isEmpty())
        return bytes;
    for (const QString &form : credentialForms(credential))
        bytes.replace(form.toUtf8(), QByteArray(kRedacted));
    return bytes;
}

QJsonObject QuilletClient::objectOf(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A broken or empty body is no error here. With a 2xx status the caller gets an empty object,
    // and with another status check() falls back to its other texts.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

void QuilletClient::check(int status, const QJsonObject &object, const QByteArray &raw, const QString &credential)
{
    if (status >= 200 && status <= 299)
        return;
    if (status == 502) {
        // The service's own status travels inside the body: {"status": 429, "provider": "busy"}
        // becomes Provider 429 with "busy".
        const QJsonValue provider = object.value(QLatin1String("provider"));
        const QString message = provider.isString() ? provider.toString() : QStringLiteral("temporary failure");
        throw QuilletError::provider(integerOf(object.value(QLatin1String("status"))).value_or(502),
                                     redact(message, credential));
    }
    const QJsonValue error = object.value(QLatin1String("error"));
    QString message = error.isString() ? redact(error.toString(), credential) : QString();
    // Redaction comes before the cut. The other way round, a credential lying across byte 200
    // would leave its first part in the message.
    if (message.isEmpty())
        message = JSONHTTP::utf8Prefix(redact(raw, credential), kErrorBodyBytes).value_or(QStringLiteral("no details"));
    throw QuilletError::http(status, message);
}

QUrl QuilletClient::address(const QUrl &base, const QString &path)
{
    QString basePath = base.path(QUrl::FullyEncoded);
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    qsizetype start = 0;
    while (start < path.size() && path.at(start) == QLatin1Char('/'))
        ++start;
    QUrl url = base;
    // TolerantMode keeps existing percent-escapes as they are. Base path "/x/" and path "/ai/tags"
    // give "/x/v1/ai/tags".
    url.setPath(basePath + QStringLiteral("/v1/") + path.mid(start), QUrl::TolerantMode);
    return url;
}

QuilletCall QuilletClient::json(const QString &path, const QByteArray &method, const std::optional<QJsonObject> &body,
                                const Headers &headers, std::chrono::milliseconds timeout, QObject *context,
                                Done done) const
{
    QUrl base;
    // Faults found before sending are also delivered through `done`. The address is read first, so
    // its error wins when the credential is empty too.
    try {
        base = QuilletAPI::api();
        if (m_credential.isEmpty())
            throw QuilletError::missingCredential();
    } catch (...) {
        return failSoon<QJsonObject>(context, std::move(done), std::current_exception());
    }

    Headers all{{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_credential.toUtf8()},
                {QByteArrayLiteral("X-Quillet-Client"), QuilletAPI::clientHeader().toUtf8()}};
    if (body)
        all.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    for (const auto &[name, value] : headers) {
        // The search covers headers already added from the caller's list, so of two with the same
        // name the later one wins, in the earlier one's place.
        auto same = std::find_if(all.begin(), all.end(), [&](const auto &h) { return sameName(h.first, name); });
        if (same != all.end())
            *same = {name, value};
        else
            all.append({name, value});
    }

    QNetworkRequest request(address(base, path));
    for (const auto &[name, value] : all)
        request.setRawHeader(name, value);
    request.setTransferTimeout(int(timeout.count()));

    // No body stays nullopt, which differs from an empty object: that is sent as {}.
    std::optional<QByteArray> bytes;
    if (body)
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);

    // The handler captures a copy, not `this`, because the client may be gone when the answer
    // comes.
    const QString credential = m_credential;
    return JSONHTTP::exchange(
        std::move(request), method, bytes, context, [credential, done = std::move(done)](Result<JSONHTTP::Reply> sent) {
            Result<QJsonObject> result = Result<QJsonObject>::capture([&]() {
                try {
                    JSONHTTP::Reply reply = std::move(sent).get();
                    QJsonObject object = objectOf(reply.body);
                    check(reply.status, object, reply.body, credential);
                    return object;
                } catch (const QuilletError &e) {
                    // Network text comes from the transport and has not been redacted yet; check()
                    // has already done so for the other kinds.
                    if (e.kind() == QuilletError::Kind::Network)
                        throw QuilletError::network(redact(e.message(), credential));
                    throw;
                }
            });
            done(std::move(result));
        });
}

} // namespace frondel
