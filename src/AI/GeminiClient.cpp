/*
 * Takes a local clip to a model's answer in separate requests. upload() asks the service for an
 * upload address and sends the bytes there, waitUntilActive() polls the stored file until it is
 * ready, and generate() has the model read it by URI; the RemoteFile from one step feeds the next.
 * Uploading and polling are chains of several steps that share one QuilletCall::Control: its
 * stopStep ends whichever step is pending, and its decided flag lets only the first result
 * through.
 */
#include "AI/GeminiClient.h"

#include "AI/JSONHTTP.h"
#include "AI/QuilletAPI.h"
#include "AI/QuilletClient.h"
#include "AI/QuilletError.h"
#include "Support/FileSystemError.h"
#include "Support/RegularFile.h"
#include "Support/Scheduler.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <cmath>

namespace frondel {

namespace {

// PROCESSING means poll on and ACTIVE means ready; a different state ends the wait as a failure.
const QLatin1String kProcessing("PROCESSING");
const QLatin1String kActive("ACTIVE");

// Accepts a JSON number only when it is a whole one: 1200 passes, while 12.5 and the string "1200"
// give none. The range test has to come before the cast, since converting a double that qint64
// can't hold is undefined.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Within ±2^53 a double holds every integer exactly.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

// The handed-out upload address, when it is one we may send the bytes to.
std::optional<QUrl> uploadAddress(const QJsonObject &answer)
{
    const QJsonValue value = answer.value(QLatin1String("uploadUrl"));
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    // The address comes out of a reply, so it must be absolute and pass QuilletAPI's own rule
    // before the clip's bytes go to it. "/upload/x", having no scheme, fails the first test.
    if (url.isRelative() || !QuilletAPI::isAllowedAddress(url))
        return std::nullopt;
    return url;
}

// Delivers a chain's result once: marks it decided, drops its current step
// and calls `done` when the context still lives.
template <typename T>
std::function<void(Result<T>)> finisher(std::shared_ptr<QuilletCall::Control> control, QObject *context,
                                        std::function<void(Result<T>)> done)
{
    // A QPointer turns null when the context is destroyed, so a late result finds no receiver
    // instead of a dangling pointer.
    QPointer<QObject> guard(context);
    return [control, guard, done = std::move(done)](Result<T> result) {
        if (control->decided)
            return;
        // Set before `done` runs, so a second result that arrives during the callback is dropped.
        control->decided = true;
        control->stopStep = nullptr;
        if (guard)
            done(std::move(result));
    };
}

// A network failure of a step, retold without the credential.
std::exception_ptr redacted(std::exception_ptr error, const QString &credential)
{
    // An exception_ptr can be inspected only by throwing it again. A network error is rebuilt with
    // its text redacted; others come back as the same pointer and keep their type and details.
    try {
        std::rethrow_exception(error);
    } catch (const QuilletError &e) {
        if (e.kind() == QuilletError::Kind::Network)
            return std::make_exception_ptr(QuilletError::network(QuilletClient::redact(e.message(), credential)));
        return error;
    } catch (...) {
        return error;
    }
}

// The polling of one file, alive while a wait or a state request is pending.
struct Poll : std::enable_shared_from_this<Poll>
{
    QString token;
    QString path; // the state request's path
    GeminiClient::RemoteFile file;
    // The error message of the latest state reply, already redacted; none when that reply carried
    // none.
    std::optional<QString> detail;
    int polls = 0;
    std::shared_ptr<QuilletCall::Control> control;
    QPointer<QObject> context;
    std::function<void(Result<GeminiClient::RemoteFile>)> finish;

    // Acts on the last known state: wait and poll again, succeed, or fail. waitUntilActive() calls
    // it once and onState() after each good reply, so the loop runs step, timer, poll, onState,
    // step. It ends when the state leaves PROCESSING or kMaxPolls requests have gone out.
    void step()
    {
        if (file.state == kProcessing && polls < GeminiClient::kMaxPolls) {
            // The timer's callback keeps this Poll alive during the wait. stopStep may hold it
            // only weakly: it lives in the control that the Poll itself owns, so a strong
            // reference would close a cycle.
            std::weak_ptr<Poll> weak = weak_from_this();
            Scheduler::Handle wait = Scheduler::shared().after(GeminiClient::kPollInterval, context,
                                                               [self = shared_from_this()]() { self->poll(); });
            control->stopStep = [weak, wait]() mutable {
                // A cancelled timer reports nothing by itself, whereas an aborted request ends
                // with an error, so the cancellation error is made here.
                wait.cancel();
                auto self = weak.lock();
                if (!self || !self->context)
                    return;
                // Nothing else is pending now, so nothing can decide first.
                runSoon(self->context, [self]() {
                    self->finish(std::make_exception_ptr(QuilletError::network(QuilletCall::cancelledReason())));
                });
            };
            return;
        }
        if (file.state == kActive) {
            finish(GeminiClient::RemoteFile{file.name, file.uri, kActive});
            return;
        }
        // PROCESSING gets this far only when the poll limit is used up; otherwise the service's
        // own state word goes into the message.
        const QString state = file.state == kProcessing ? QStringLiteral("still processing after 3 minutes") : file.state;
        finish(std::make_exception_ptr(GeminiClient::Failure::fileNotReady(state, detail)));
    }

    void poll()
    {
        // The context may have gone during the wait; then no request is made and no result
        // delivered.
        if (!context)
            return;
        // Counts requests, not waits. With a limit of 3, the third reply that still says
        // PROCESSING makes step() fail.
        ++polls;
        QuilletCall request = QuilletClient(token).json(
            path, QByteArrayLiteral("GET"), std::nullopt, {}, GeminiClient::kFileTimeout, context,
            [self = shared_from_this()](Result<QJsonObject> answer) { self->onState(std::move(answer)); });
        // The timer has fired, so from here an abort has to end the request instead.
        control->stopStep = [request]() mutable { request.abort(); };
    }

    // Merges a state reply into the known file. A missing or non-string state or uri keeps its
    // earlier value, so a reply without a state counts as still processing. The detail is replaced
    // each time, so an old message can't slip into a later failure.
    void onState(Result<QJsonObject> answer)
    {
        if (!answer.hasValue()) {
            // A failed state request ends the whole wait; polling doesn't go on after it.
            finish(answer.error());
            return;
        }
        const QJsonObject object = answer.get();
        const QJsonValue state = object.value(QLatin1String("state"));
        if (state.isString())
            file.state = state.toString();
        const QJsonValue uri = object.value(QLatin1String("uri"));
        if (uri.isString())
            file.uri = uri.toString();
        const QJsonValue message = object.value(QLatin1String("error")).toObject().value(QLatin1String("message"));
        detail = message.isString() ? std::optional<QString>(QuilletClient::redact(message.toString(), token))
                                    : std::nullopt;
        step();
    }
};

} // namespace

// ---- Failure ---------------------------------------------------------------

GeminiClient::Failure::Failure(Kind kind, QString description, int status, QString state,
                               std::optional<QString> message)
    : Error(std::move(description)), m_kind(kind), m_status(status), m_state(std::move(state)),
      m_message(std::move(message))
{
}

// Status 403 with the message "quota" reads "The upload was refused (403): quota". Status 0 stands
// for an upload that never got an address.
GeminiClient::Failure GeminiClient::Failure::upload(int status, const QString &message)
{
    return Failure(Kind::Upload,
                   QStringLiteral("The upload was refused (") + QString::number(status) + QStringLiteral("): ") + message,
                   status, {}, message);
}

GeminiClient::Failure GeminiClient::Failure::fileNotReady(const QString &state, const std::optional<QString> &message)
{
    // State FAILED with the message "bad codec" ends in "(FAILED): bad codec"; without a message
    // it ends in "(FAILED)."
    QString text = QStringLiteral("The AI service didn't finish processing the file (") + state + QLatin1Char(')');
    text += message ? QStringLiteral(": ") + *message : QStringLiteral(".");
    return Failure(Kind::FileNotReady, text, 0, state, message);
}

GeminiClient::Failure GeminiClient::Failure::stopped(const QString &reason)
{
    return Failure(Kind::Stopped, QStringLiteral("The model stopped before finishing: ") + reason + QLatin1Char('.'), 0,
                   {}, reason);
}

GeminiClient::Failure GeminiClient::Failure::api(const QString &message)
{
    return Failure(Kind::Api, message, 0, {}, message);
}

// ---- Reading answers -------------------------------------------------------

std::optional<QString> GeminiClient::filePath(const QString &name)
{
    // The id becomes a single path segment, so whatever could alter the path is refused: an empty
    // id, dot segments, and a slash left after "files/" is removed. "files/a b" gives
    // "ai/gemini/files/a%20b", and "files/a/b" gives none.
    QString id = name;
    id.remove(QStringLiteral("files/"));
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || id.contains(QLatin1Char('/')))
        return std::nullopt;
    return QStringLiteral("ai/gemini/files/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

std::optional<GeminiClient::RemoteFile> GeminiClient::fileOf(const QJsonObject &answer)
{
    const QJsonValue file = answer.value(QLatin1String("file"));
    if (!file.isObject())
        return std::nullopt;
    const QJsonObject object = file.toObject();
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue uri = object.value(QLatin1String("uri"));
    // A name that can't form a path is refused at once, because later state requests are addressed
    // by it.
    if (!name.isString() || !uri.isString() || !filePath(name.toString()))
        return std::nullopt;
    const QJsonValue state = object.value(QLatin1String("state"));
    // A file reported without a state counts as ACTIVE, so waitUntilActive() passes it on without
    // polling.
    return RemoteFile{name.toString(), uri.toString(), state.isString() ? state.toString() : QString(kActive)};
}

GeminiClient::Answer GeminiClient::result(const QJsonObject &answer, const QString &credential)
{
    const QJsonValue blockReason =
        answer.value(QLatin1String("promptFeedback")).toObject().value(QLatin1String("blockReason"));
    // Tested before the candidates, since a blocked prompt can come back without any and would
    // then be reported as an unexpected response.
    if (blockReason.isString())
        throw Failure::stopped(QStringLiteral("the request was blocked (")
                               + QuilletClient::redact(blockReason.toString(), credential) + QLatin1Char(')'));

    const QJsonValue candidatesValue = answer.value(QLatin1String("candidates"));
    const QJsonArray candidates = candidatesValue.toArray();
    // all_of is true for an empty array, which is why emptiness has its own test below.
    const bool allObjects = std::all_of(candidates.begin(), candidates.end(),
                                        [](const QJsonValue &v) { return v.isObject(); });
    if (!candidatesValue.isArray() || candidates.isEmpty() || !allObjects)
        throw Failure::api(QStringLiteral("Unexpected generateContent response: no candidates"));
    const QJsonObject candidate = candidates.first().toObject();

    QString text;
    const QJsonArray parts = candidate.value(QLatin1String("content")).toObject().value(QLatin1String("parts")).toArray();
    // An answer may be split over several parts; their texts are joined with nothing between them,
    // and parts without text are skipped.
    for (const QJsonValue &part : parts) {
        const QJsonValue partText = part.toObject().value(QLatin1String("text"));
        if (partText.isString())
            text += partText.toString();
    }

    const QJsonValue finishReason = candidate.value(QLatin1String("finishReason"));
    // A missing reason is accepted. One other than STOP throws even when text has arrived, because
    // that text may break off in the middle of the JSON.
    if (finishReason.isString() && finishReason.toString() != QLatin1String("STOP")) {
        if (finishReason.toString() == QLatin1String("MAX_TOKENS"))
            throw Failure::stopped(QStringLiteral("the answer ran past the output limit"));
        throw Failure::stopped(QStringLiteral("finish reason ")
                               + QuilletClient::redact(finishReason.toString(), credential));
    }
    if (text.trimmed().isEmpty())
        throw Failure::stopped(QStringLiteral("the answer was empty"));

    const QJsonObject usage = answer.value(QLatin1String("usageMetadata")).toObject();
    const qint64 input = std::max<qint64>(0, integerOf(usage.value(QLatin1String("promptTokenCount"))).value_or(0));
    // Output is whatever the total holds beyond the prompt: 1000 prompt and 1250 total tokens give
    // 250. Without a total it falls back to the input count, so output is 0, and a total below the
    // prompt is clamped to 0 as well.
    const qint64 total = integerOf(usage.value(QLatin1String("totalTokenCount"))).value_or(input);
    return Answer{text, input, std::max<qint64>(0, total - input)};
}

// ---- Requests --------------------------------------------------------------

QuilletCall GeminiClient::upload(const QString &path, const QString &mimeType, QObject *context,
                                 std::function<void(Result<RemoteFile>)> done) const
{
    QByteArray bytes;
    try {
        // The whole file is read before the first request, so the size announced there is that of
        // the very bytes sent later, even if the file changes meanwhile.
        bytes = *files::readRegularFile(path);
    } catch (...) {
        return failSoon<RemoteFile>(context, std::move(done), std::current_exception());
    }

    auto control = std::make_shared<QuilletCall::Control>();
    auto finish = finisher<RemoteFile>(control, context, std::move(done));
    const QString token = m_token;
    const QJsonObject body{{QStringLiteral("mimeType"), mimeType},
                           {QStringLiteral("sizeBytes"), qint64(bytes.size())},
                           {QStringLiteral("displayName"), QFileInfo(path).fileName()}};

    QuilletCall start = QuilletClient(token).json(
        QStringLiteral("ai/gemini/upload/start"), QByteArrayLiteral("POST"), body, {}, kFileTimeout, context,
        [control, finish, context, token, bytes](Result<QJsonObject> started) {
            if (!started.hasValue()) {
                finish(started.error());
                return;
            }
            const std::optional<QUrl> address = uploadAddress(started.get());
            if (!address) {
                finish(std::make_exception_ptr(Failure::upload(0, QStringLiteral("no upload URL"))));
                return;
            }
            // This request goes to the handed-out address without QuilletClient, and no credential
            // header is set on it. Offset 0 together with "upload, finalize" sends the file in one
            // piece and closes the upload.
            QNetworkRequest request(*address);
            request.setRawHeader(QByteArrayLiteral("X-Goog-Upload-Offset"), QByteArrayLiteral("0"));
            request.setRawHeader(QByteArrayLiteral("X-Goog-Upload-Command"), QByteArrayLiteral("upload, finalize"));
            request.setTransferTimeout(int(kFileTimeout.count()));
            QuilletCall sending = JSONHTTP::upload(
                std::move(request), bytes, context, [finish, token](Result<JSONHTTP::Reply> sent) {
                    if (!sent.hasValue()) {
                        // QuilletClient has no part in this step, so its network errors are
                        // redacted here.
                        finish(redacted(sent.error(), token));
                        return;
                    }
                    const JSONHTTP::Reply &reply = sent.get();
                    // A 200 whose body names no usable file falls through and is reported as a
                    // refused upload with status 200.
                    if (reply.status == 200) {
                        if (auto file = fileOf(QuilletClient::objectOf(reply.body))) {
                            finish(*file);
                            return;
                        }
                    }
                    finish(std::make_exception_ptr(
                        Failure::upload(reply.status, reply.errorMessage(token))));
                });
            // Replaces the start request's stop, so an abort now reaches the transfer.
            control->stopStep = [sending]() mutable { sending.abort(); };
        });
    // Relies on json() not delivering inside the call; otherwise this line would overwrite the
    // stop of the second step.
    control->stopStep = [start]() mutable { start.abort(); };
    return QuilletCall(control);
}

QuilletCall GeminiClient::waitUntilActive(const RemoteFile &file, QObject *context,
                                          std::function<void(Result<RemoteFile>)> done) const
{
    // An already settled file needs no request, but its outcome still travels through the
    // callback, as a polled one does.
    if (file.state != kProcessing) {
        Result<RemoteFile> decided = file.state == kActive
            ? Result<RemoteFile>(RemoteFile{file.name, file.uri, kActive})
            : Result<RemoteFile>(std::make_exception_ptr(Failure::fileNotReady(file.state, std::nullopt)));
        return deliverSoon<RemoteFile>(context, std::move(done), std::move(decided));
    }
    const std::optional<QString> path = filePath(file.name);
    if (!path)
        return failSoon<RemoteFile>(
            context, std::move(done),
            std::make_exception_ptr(Failure::fileNotReady(file.state, QStringLiteral("the file has no usable id"))));

    auto poll = std::make_shared<Poll>();
    poll->token = m_token;
    poll->path = *path;
    poll->file = file;
    poll->control = std::make_shared<QuilletCall::Control>();
    poll->context = context;
    poll->finish = finisher<RemoteFile>(poll->control, context, std::move(done));
    // Comes last because step() uses the control, the context and the finisher. The timer it
    // schedules then keeps the Poll alive after this function returns.
    poll->step();
    return QuilletCall(poll->control);
}

QuilletCall GeminiClient::generate(const QString &fileURI, const QString &mimeType, double durationSeconds,
                                   const QJsonObject &schema, const QString &prompt, QObject *context,
                                   std::function<void(Result<Answer>)> done) const
{
    const QJsonObject fileData{{QStringLiteral("fileUri"), fileURI}, {QStringLiteral("mimeType"), mimeType}};
    const QJsonArray parts{QJsonObject{{QStringLiteral("fileData"), fileData}},
                           QJsonObject{{QStringLiteral("text"), prompt}}};
    const QJsonObject request{
        {QStringLiteral("contents"), QJsonArray{QJsonObject{{QStringLiteral("parts"), parts}}}},
        {QStringLiteral("generationConfig"),
         QJsonObject{{QStringLiteral("responseMimeType"), QStringLiteral("application/json")},
                     {QStringLiteral("responseSchema"), schema},
                     {QStringLiteral("mediaResolution"), QStringLiteral("MEDIA_RESOLUTION_LOW")}}}};
    // The model's own request is nested whole; the model name and the clip's duration travel
    // beside it, outside the part the model reads.
    const QJsonObject body{{QStringLiteral("model"), m_model},
                           {QStringLiteral("request"), request},
                           {QStringLiteral("durationSeconds"), durationSeconds}};
    const QString token = m_token;
    return QuilletClient(token).json(
        QStringLiteral("ai/gemini/generate"), QByteArrayLiteral("POST"), body,
        {{QByteArrayLiteral("X-Quillet-Feature"), QByteArrayLiteral("tag")}}, kGenerateTimeout, context,
        [token, done = std::move(done)](Result<QJsonObject> answer) {
            // result() reports faults by throwing while `done` takes a Result; capture() bridges
            // the two.
            done(Result<Answer>::capture([&]() { return result(std::move(answer).get(), token); }));
        });
}

} // namespace frondel
