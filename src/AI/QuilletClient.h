#pragma once
// QuilletClient: the JSON client of the Quillet proxy service. Every AI
// request but the raw upload of a file's bytes goes through json().
//
// A client is a value holding one credential; callers make one per
// exchange or job (from QuilletAPI::credential()) and copy it freely. It
// keeps no state between requests: no retries, no cache. Each call is one
// request and one answer, delivered as a Result on the GUI thread.
//
// Request form: POST/GET/DELETE to base + "/v1/" + path, headers in this
// order: "Authorization: Bearer <credential>", "X-Quillet-Client",
// "Content-Type: application/json" (only with a body), then the caller's
// headers (one of the same name, in any case, replaces a standard one).
//
// Failures (QuilletError): before sending, MissingAddress, Network for a
// refused address, MissingCredential for an empty credential; after, Network
// when no whole answer came, Provider for status 502, Http for any other
// status outside 200…299. The credential is replaced by "[credential]" in
// every text taken from an answer.
//
// GUI thread only.
#include "AI/QuilletCall.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace frondel {

class QuilletClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Done = std::function<void(Result<QJsonObject>)>;

    explicit QuilletClient(QString credential) : m_credential(std::move(credential)) {}

    const QString &credential() const { return m_credential; }

    // Sends one request; `done` gets the answer's JSON object (empty when the
    // body is empty or not an object) unless `context` was destroyed first.
    // `path` is relative ("ai/gemini/generate"), already percent-encoded
    // where it carries outside text, without a query. `timeout` is the
    // longest silence of the transfer.
    QuilletCall json(const QString &path, const QByteArray &method, const std::optional<QJsonObject> &body,
                     const Headers &headers, std::chrono::milliseconds timeout, QObject *context, Done done) const;

    // The address of `path` below `base`: base + "/v1/" + path with exactly
    // one slash at each join.
    static QUrl address(const QUrl &base, const QString &path);

    // Returns for a status in 200…299; otherwise throws the matching
    // QuilletError. 502: Provider with the object's integer "status" (else
    // 502) and text "provider" (else "temporary failure"). Other statuses:
    // Http with the object's "error" text when not empty, else the first
    // 200 bytes of `raw` as UTF-8 (empty body: empty text; invalid UTF-8:
    // "no details"). Every occurrence of a non-empty `credential` becomes
    // "[credential]" first.
    static void check(int status, const QJsonObject &object, const QByteArray &raw, const QString &credential = {});

    // `text` with every occurrence of `credential` (and its JSON-escaped
    // form) replaced by "[credential]".
    static QString redact(QString text, const QString &credential);
    static QByteArray redact(QByteArray bytes, const QString &credential);

    // The answer body as the client reads it: a JSON object, else empty.
    static QJsonObject objectOf(const QByteArray &body);

private:
    QString m_credential;
};

} // namespace frondel
