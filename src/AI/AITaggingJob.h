#pragma once
// AITaggingJob: one clip's tagging, from the claim to the last clean-up,
// as a small GUI-thread object whose steps chain through callbacks:
//
//   claim ("queued" → "processing") → Downscale (off the GUI thread) →
//   Upload → File processing → Model → delete the stored file → Answer →
//   usage row → guarded apply → remove the local copy.
//
// Every write goes to the library the job started in (held for its whole
// life) and is guarded by the clip's aiState, so a clip cancelled, reset,
// deleted or re-queued meanwhile is left alone. A failure is written as
// "<stage>: <description>", except a passing one (AITagger::isTransient) of
// a job tried fewer than four times: the clip goes back to "queued", the job
// waits its backoff on Scheduler::shared() while keeping its slot, then
// re-enters the queue behind the clips waiting. Every job that got past the
// claim records one usage row.
//
// Deletes itself once it has called `done`. GUI thread only.
#include "AI/AITagger.h"
#include "AI/GeminiClient.h"
#include "AI/QuilletCall.h"
#include "AI/AIUsage.h"
#include "Library/Library.h"
#include "Models/MediaItem.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace frondel {

class AITaggingJob final : public QObject
{
    Q_OBJECT

public:
    // Setup: the job's own preparation before the first stage, which reads
    // the service's address and credential (labelled "Setup", since no
    // upload has begun when it fails).
    enum class Stage { Setup, Downscale, Upload, FileProcessing, Model, Answer };
    static QString label(Stage stage);

    // The job's library is the host's open one at this moment.
    AITaggingJob(AITagger &tagger, AITagger::Job job, std::function<void()> done);

    // A job destroyed before it ended (its tagger went with the store)
    // removes its local copy, also one still being made.
    ~AITaggingJob() override;

    // Runs the job (process); `done` follows when it has ended (finish).
    void start();

private:
    bool claim();
    void downscale();
    void upload();
    void waitUntilActive();
    void generate();
    void answered(const GeminiClient::Answer &answer);
    // `mayRetry` false: a configuration fault no wait mends.
    void failed(Stage stage, std::exception_ptr error, qint64 inputTokens = 0, qint64 outputTokens = 0,
                bool mayRetry = true);
    void deleteStoredFile();
    void removeLocalCopy();
    void recordUsage(qint64 inputTokens, qint64 outputTokens, const std::optional<QString> &error);
    // Guarded writes; each swallows its own failure.
    bool requeue();
    void writeFailure(const QString &message);
    void end();

    // The downscaled copy on its way from the worker: a job gone before it
    // arrives must still remove it. Guarded by `mutex`.
    struct Handoff
    {
        std::mutex mutex;
        bool jobGone = false;
        QString copy;
    };
    const std::shared_ptr<Handoff> m_handoff = std::make_shared<Handoff>();
    QPointer<AITagger> m_tagger;
    const AITagger::Job m_job;
    std::function<void()> m_done;
    std::optional<Library> m_library;
    MediaItem m_clip;
    QString m_model;
    ModelPricing m_pricing;
    std::optional<AIUsage> m_usage;
    QJsonObject m_schema;
    QList<Field> m_fields; // the catalog at the start
    QList<FieldOption> m_tags;
    QString m_prompt;
    QString m_token;
    QString m_source;
    QString m_localCopy;
    std::optional<GeminiClient::RemoteFile> m_stored;
};

} // namespace frondel
