#pragma once
// AITagger: the tagging queue of the open library, and the reading of a
// tagging answer into an AIDraft.
//
// The database is the source of truth: a clip's mediaItem.aiState says
// whether it is queued or being tagged, and every write a job makes is
// guarded by that state, so a clip cancelled, reset or deleted meanwhile
// is never written. The queue in memory holds only clip ids with attempt
// counts: `pending` (waiting, first starts first) and `processingJobs`
// (holding a slot, in start order; a job waiting out a retry delay keeps
// its slot). At most "aiConcurrency" (read from the library's settings
// at every kick(), 1…8, else 4; 1 with no library) hold a slot at once.
//
// `batchTotal` counts the jobs enqueued since the queue was last empty; a
// retried job re-enters `pending` without being counted again.
//
// The queue's reads of the database (resumePending(), pickUpQueued()) run
// off the GUI thread and enqueue what they found when they land, unless the
// queue was detached or another library opened meanwhile. A clip whose job
// ended or was taken back while a read ran is not enqueued from that read
// (it saw the clip before). Until the resume at open has landed no job
// starts: its update would put back to "queued" a clip a job had claimed.
//
// Closing the library detaches the queue: `pending` empties, batchTotal
// goes to 0, and from then on it starts nothing (a running job that would
// retry leaves its clip "queued" for the next open). It deletes itself
// once its last running job has ended.
//
// GUI thread only.
#include "AI/AITaggingHost.h"
#include "Models/AIDraft.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace frondel {

class AppDatabase;

class AITagger final : public QObject
{
    Q_OBJECT

public:
    struct Job
    {
        QString id;       // the clip's id
        int attempts = 0; // passing failures so far
        friend bool operator==(const Job &, const Job &) = default;
    };

    // Retry delays in seconds, indexed by the failed job's attempts.
    static constexpr std::array<int, 3> kBackoffSeconds{15, 45, 120};

    // Runs one job and calls `done` exactly once on the GUI thread when it
    // has ended. The default runs the tagging job (AITaggingJob).
    using Runner = std::function<void(AITagger &tagger, const Job &job, std::function<void()> done)>;

    explicit AITagger(std::shared_ptr<AITaggingHost> host, QObject *parent = nullptr);
    ~AITagger() override;

    const QList<Job> &processingJobs() const { return m_processing; }
    const QList<Job> &pending() const { return m_pending; }
    int batchTotal() const { return m_batchTotal; }
    int remaining() const { return int(m_pending.size() + m_processing.size()); }
    // (batchTotal − remaining) / batchTotal; 0 while batchTotal < 1.
    double progress() const;
    // Whether some waiting or running job has this clip id.
    bool isQueued(const QString &clipId) const { return m_known.contains(clipId); }

    // Adds the jobs not yet known (in order, counting each into batchTotal;
    // a new batch starts when the queue was empty), then kick().
    void enqueue(const QList<Job> &jobs);
    // Starts waiting jobs while fewer than the limit run.
    void kick();
    // Right after the library opened: rows left "processing" go back to
    // "queued", and every queued clip is enqueued, oldest import first.
    // Off the GUI thread; jobs enqueued meanwhile wait for it.
    void resumePending();
    // After another process changed the library: queued clips not yet
    // known are enqueued, oldest import first. Off the GUI thread.
    void pickUpQueued();
    // Whether a read of resumePending() or pickUpQueued() has not landed.
    bool isReadingQueue() const { return !m_queueReads.isEmpty(); }
    // Drops the waiting jobs of these clips; running ones go on.
    void takeBackWaiting(const QSet<QString> &clipIDs);
    // The library closed; see the header comment.
    void detach();
    bool isDetached() const { return m_detached; }

    // The job's retry: the job goes to the end of `pending` (nothing when
    // detached: its clip stays "queued" in the database).
    void retry(const Job &job);
    // A job ended: its slot is freed, the store republishes, the next start.
    void finish(const Job &job);

    // The limit kick() applies now.
    int concurrencyLimit() const;

    // --- Reading the answer ----------------------------------------------
    // The model's answer text as a draft, against the store's tags as they
    // are now. Throws GeminiClient::Failure (Api) when the text is not a
    // JSON object.
    AIDraft parseDraft(const QString &text, std::optional<double> duration) const;
    // The same against a given catalog (a job whose library has closed
    // reads its answer against the catalog it started with).
    static AIDraft parseDraft(const QString &text, std::optional<double> duration, const QList<Field> &fields,
                              const QList<FieldOption> &tags);
    // The answer's "highlights" value as picks: clamped to [0, duration],
    // at least half a second long, sorted by start (stable), at most 12.
    static QList<AIDraft::HighlightPick> parseHighlights(const QJsonValue &value, std::optional<double> duration);
    // A JSON number, or a text "[[H:]M:]S" with decimal pieces, as seconds.
    static std::optional<double> seconds(const QJsonValue &value);
    // Whether the store holds a tag of this property with exactly this name
    // (canonically equivalent Unicode counts as equal).
    bool optionExists(const QString &name, qint64 fieldId) const;

    // Whether a failure is worth retrying: network failures, and refusals
    // with status 408, 429 or 500 and above.
    static bool isTransient(const std::exception_ptr &error);

    AITaggingHost &host() const { return *m_host; }
    void setRunner(Runner runner);

signals:
    void processingJobsChanged();
    void pendingChanged();
    void batchTotalChanged();

private:
    void setBatchTotal(int total);
    void forget(const QString &clipId);
    // Reads the queued clips off the GUI thread (first putting "processing"
    // rows back to "queued" when `resumeProcessing`) and enqueues them.
    void readQueued(bool resumeProcessing);
    void onQueuedRead(quint64 read, const std::shared_ptr<AppDatabase> &database, bool resumeProcessing,
                      std::optional<QList<Job>> jobs);
    // A job of this clip ended or was taken back: reads under way saw it
    // before.
    void noteSettled(const QString &clipId);

    std::shared_ptr<AITaggingHost> m_host;
    Runner m_runner;
    QList<Job> m_processing;
    QList<Job> m_pending;
    QHash<QString, int> m_known; // clip id → jobs of it in both lists
    int m_batchTotal = 0;
    bool m_detached = false;
    // The reads under way, each with the clips settled since it started.
    QHash<quint64, QSet<QString>> m_queueReads;
    quint64 m_lastQueueRead = 0;
    int m_resumesUnderWay = 0; // no job starts while above 0
};

} // namespace frondel
