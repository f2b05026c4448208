/*
 * Runs HTTP requests over one shared network manager and turns each outcome into a Result for the
 * caller's callback. exchange() starts the reply, and its signal handlers collect the body,
 * enforce the size limit and choose between a Reply and a network error. Those handlers and the
 * returned handle share one control block: whichever marks it decided first settles the call, and
 * the others then back off. upload() is exchange() with a fixed method, and errorMessage() turns a
 * received body into redacted text for display.
 */
#include "AI/JSONHTTP.h"

#include "AI/QuilletClient.h"
#include "AI/QuilletError.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>

namespace frondel::JSONHTTP {

namespace {

constexpr qsizetype kUploadMessageBytes = 300;

// Errors Qt derives from an unsuccessful HTTP status: the answer itself
// arrived and its status decides. Everything else is the transport failing.
bool isStatusError(QNetworkReply::NetworkError error)
{
    // These ranges are Qt's own error numbers, not HTTP statuses: a 404 answer arrives as
    // ContentNotFoundError (203) and a 500 as InternalServerError (401), while a 400 has the
    // separate ProtocolInvalidOperationError. A refused connection is 1, so it counts as a
    // transport failure.
    const int code = int(error);
    return (code >= 201 && code <= 299) || error == QNetworkReply::ProtocolInvalidOperationError
        || (code >= 401 && code <= 499);
}

QString transportReason(const QNetworkReply &reply)
{
    // Our own aborts never reach here (they are decided before abort()), so
    // a cancelled reply is the transfer timeout firing.
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("the request timed out");
    // Reached when the reply finished without an error but carried no HTTP status.
    if (reply.error() == QNetworkReply::NoError)
        return QStringLiteral("the answer was not an HTTP answer");
    return reply.errorString();
}

QString oversizedReason()
{
    return QStringLiteral("the answer is larger than %1 MiB").arg(kMaxAnswerBytes / (1024 * 1024));
}

} // namespace

QNetworkAccessManager &manager()
{
    // The application owns the manager and deletes it with itself. The QPointer then reads null,
    // so a later call builds a new manager instead of returning a dangling one.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = new QNetworkAccessManager(QCoreApplication::instance());
        // No automatic redirects beyond what each request allows, no cache.
        shared->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return *shared;
}

std::optional<QString> utf8Prefix(const QByteArray &bytes, qsizetype limit)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Converting to QString is what runs the decoder, so hasError() means something only after
    // this line. Being stateless, the decoder counts a character cut off at the limit as an error
    // rather than waiting for its remaining bytes.
    const QString text = decoder.decode(bytes.left(limit));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString Reply::errorMessage(const QString &credential) const
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        // A missing or non-object "error" becomes an empty object here, so the lookup ends in a
        // non-string value and the raw body is used instead.
        const QJsonValue message = document.object().value(QLatin1String("error")).toObject().value(QLatin1String("message"));
        if (message.isString())
            return QuilletClient::redact(message.toString(), credential);
    }
    // Redacted before the cut: a cut inside the echoed credential would
    // leave a part that no longer reads as the credential.
    return utf8Prefix(QuilletClient::redact(body, credential), kUploadMessageBytes).value_or(QStringLiteral("no details"));
}

QuilletCall exchange(QNetworkRequest request, const QByteArray &method, const std::optional<QByteArray> &body,
                     QObject *context, std::function<void(Result<Reply>)> done)
{
    Q_ASSERT(context);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QNetworkAccessManager &network = manager();
    QNetworkReply *reply = nullptr;
    if (body)
        reply = network.sendCustomRequest(request, method, *body);
    else if (method == "GET")
        reply = network.get(request);
    else if (method == "DELETE")
        reply = network.deleteResource(request);
    else
        reply = network.sendCustomRequest(request, method);

    // The reply's handlers hold these shared states too, so a caller may drop the handle without
    // ending the request.
    auto control = std::make_shared<QuilletCall::Control>();
    auto received = std::make_shared<QByteArray>();
    auto oversized = std::make_shared<bool>(false);
    QPointer<QObject> guard(context);

    auto deliver = [control, guard, done](Result<Reply> result) {
        if (control->decided)
            return;
        // Set before the callback runs, so an abort() made from inside it finds the call already
        // decided. Clearing the step also releases the callback copy it holds.
        control->decided = true;
        control->stopStep = nullptr;
        if (guard)
            done(std::move(result));
    };
    auto cutOff = [reply, oversized]() {
        if (*oversized)
            return;
        *oversized = true;
        // Not from inside the reply's own signal: Qt leaves the aborted
        // transfer's objects behind when abort() runs in its handler.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cutOff]() {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxAnswerBytes)
            cutOff();
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, received, oversized, cutOff]() {
        if (*oversized) {
            // Bytes still arriving before the queued abort runs are thrown away, so the buffer
            // stops growing.
            reply->skip(reply->bytesAvailable());
            return;
        }
        received->append(reply->readAll());
        if (received->size() > kMaxAnswerBytes)
            cutOff();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, control, received, oversized, deliver]() {
        reply->deleteLater();
        // Aborting emits finished as well. After a cancel or the loss of the context the call is
        // already decided, and only the reply's cleanup above remains to be done.
        if (control->decided)
            return;
        if (!*oversized && reply->isOpen())
            received->append(reply->readAll());
        if (*oversized || received->size() > kMaxAnswerBytes) {
            deliver(Result<Reply>(std::make_exception_ptr(QuilletError::network(oversizedReason()))));
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // Both conditions are needed: a 200 whose connection drops mid-body has a valid status but
        // a transport error, and must not pass as a whole answer.
        if (status.isValid() && (error == QNetworkReply::NoError || isStatusError(error))) {
            deliver(Reply{status.toInt(), std::move(*received)});
            return;
        }
        deliver(Result<Reply>(std::make_exception_ptr(QuilletError::network(transportReason(*reply)))));
    });
    // The caller's object went away: nobody waits for the answer.
    QObject::connect(context, &QObject::destroyed, reply, [reply, control]() {
        control->decided = true;
        control->stopStep = nullptr;
        reply->abort();
    });

    QPointer<QNetworkReply> running(reply);
    std::weak_ptr<QuilletCall::Control> weakControl = control; // the control owns this step: no cycle
    // Marks the call decided before aborting, so the finished handler stays silent and the
    // cancellation posted below is the only result. That is also why it calls done directly:
    // deliver would see the flag and return.
    control->stopStep = [weakControl, running, guard, done]() {
        if (auto control = weakControl.lock())
            control->decided = true;
        if (running)
            running->abort();
        if (guard)
            runSoon(guard, [done]() {
                done(Result<Reply>(std::make_exception_ptr(QuilletError::network(QuilletCall::cancelledReason()))));
            });
    };
    return QuilletCall(control);
}

QuilletCall upload(QNetworkRequest request, const QByteArray &bytes, QObject *context,
                   std::function<void(Result<Reply>)> done)
{
    // The bytes always fill the optional, so even an empty array takes the branch that sends a
    // body.
    return exchange(std::move(request), QByteArrayLiteral("POST"), bytes, context, std::move(done));
}

} // namespace frondel::JSONHTTP
