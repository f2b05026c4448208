#pragma once
// GeminiClient: the AI file store and generation, as the tagging job uses
// them. A job uploads its clip's small copy, waits until the store reports
// it ready, asks for a generation that refers to it by uri, reads the
// answer, and finally deletes the stored file (a plain DELETE through
// QuilletClient::json() on filePath()).
//
// Every request but the raw upload of the bytes goes through QuilletClient
// with `token`; the bytes go to the one-time address the proxy hands out,
// with exactly the two X-Goog-Upload headers and no credential. An address
// that is not https (or http on this computer) counts as no address.
//
// A value; copies may run at once. Every operation delivers one Result on
// the GUI thread unless its context was destroyed, and returns a handle
// whose abort() ends it as QuilletError Network. QuilletError passes
// through unchanged; the client's own failures are Failure. The token is
// replaced by "[credential]" in every text taken from an answer.
//
// GUI thread only.
#include "AI/QuilletCall.h"
#include "Support/Error.h"
#include "Support/Result.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace frondel {

class GeminiClient
{
public:
    static constexpr int kMaxPolls = 90;
    static constexpr std::chrono::milliseconds kPollInterval{2000};
    static constexpr std::chrono::milliseconds kFileTimeout{60000};     // start, raw upload, state, delete
    static constexpr std::chrono::milliseconds kGenerateTimeout{300000};

    // A file as the store reported it.
    struct RemoteFile
    {
        QString name;  // "files/<id>"
        QString uri;   // what a generation refers to
        QString state; // "PROCESSING", "ACTIVE", or a failure state such as "FAILED"
        friend bool operator==(const RemoteFile &, const RemoteFile &) = default;
    };

    // What a generation answered. (Named Answer, not Result, so it does not
    // hide the Result<T> every call delivers.)
    struct Answer
    {
        QString text; // as the model wrote it, untrimmed
        qint64 inputTokens = 0;
        qint64 outputTokens = 0; // total − input: includes thinking tokens
    };

    class Failure;

    GeminiClient(QString token, QString model) : m_token(std::move(token)), m_model(std::move(model)) {}

    const QString &token() const { return m_token; }
    const QString &model() const { return m_model; }

    // Reads the whole file at `path` (a read failure is FileSystemError),
    // starts an upload, sends the bytes and delivers the stored file.
    QuilletCall upload(const QString &path, const QString &mimeType, QObject *context,
                       std::function<void(Result<RemoteFile>)> done) const;

    // Polls the file's state every kPollInterval (on Scheduler::shared())
    // while it is "PROCESSING", at most kMaxPolls times; delivers the file
    // with its latest uri once "ACTIVE". A file that is not processing is
    // decided without any request.
    QuilletCall waitUntilActive(const RemoteFile &file, QObject *context,
                                std::function<void(Result<RemoteFile>)> done) const;

    // Asks `model` for a JSON answer on the stored file (feature "tag", low
    // media resolution) and reads it with result().
    QuilletCall generate(const QString &fileURI, const QString &mimeType, double durationSeconds,
                         const QJsonObject &schema, const QString &prompt, QObject *context,
                         std::function<void(Result<Answer>)> done) const;

    // Reads a generation answer, in this order: a block reason, the first
    // candidate's texts, its finish reason, an empty text, the token counts.
    // Throws Failure. `credential` is redacted from every text taken over.
    static Answer result(const QJsonObject &answer, const QString &credential = {});

    // The file in an answer's "file" object: "name" and "uri" texts, "state"
    // text or else "ACTIVE"; nullopt when those are missing or the name
    // gives no usable id (see filePath()).
    static std::optional<RemoteFile> fileOf(const QJsonObject &answer);

    // "ai/gemini/files/" + the name with every "files/" removed, encoded as
    // one path segment; nullopt when that id is empty, "." or ".." or holds
    // a "/". For the state request and the deletion.
    static std::optional<QString> filePath(const QString &name);

private:
    QString m_token;
    QString m_model;
};

class GeminiClient::Failure : public Error
{
public:
    enum class Kind {
        Upload,       // the upload was refused, or no upload address came
        FileNotReady, // the stored file failed or stayed processing
        Stopped,      // the model was blocked or stopped before a usable answer
        Api,          // an answer of unexpected shape
    };

    static Failure upload(int status, const QString &message);
    static Failure fileNotReady(const QString &state, const std::optional<QString> &message);
    static Failure stopped(const QString &reason);
    static Failure api(const QString &message);

    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }       // Upload
    const QString &state() const noexcept { return m_state; } // FileNotReady
    // Upload, FileNotReady (may be absent), Api: the message; Stopped: the reason.
    const std::optional<QString> &message() const noexcept { return m_message; }

private:
    Failure(Kind kind, QString description, int status, QString state, std::optional<QString> message);

    Kind m_kind;
    int m_status;
    QString m_state;
    std::optional<QString> m_message;
};

} // namespace frondel
