#pragma once
// EmbeddingIndexer: keeps the meaning-search vectors of the open library
// current and answers query vectors.
//
// One vector per clip and text target is stored in the table clipEmbedding
// beside the embedder's model id and the SHA-256 of the embedded text, so a
// library opens with its vectors ready and a run embeds only texts whose
// text or model changed (or whose stored vector could not be used). Runs are
// debounced: 0.1 s for a full run (reconcile), 0.3 s after the last edit
// for edited clips (refresh). Texts are embedded and stored 32 at a time,
// each batch in one write, and the index and progress are published after
// every batch. Query vectors are computed in the background and memoised
// per trimmed, lowercased text until the library opens or closes.
//
// Failures never raise an alert: a failing embedder turns the status into
// unavailable with the error's description; failed reads and writes change
// nothing and the next run recomputes what is missing.
//
// Ownership and wiring: owns its embedder. It does not know the store: it
// reaches the open library's database through `database` (null when no
// library is open) and reads search documents through `documents`; the
// store connects meaningIndexChanged() to its own reload of windows that
// hold a meaning condition.
//
// Threads: GUI thread only (every public method). The database's async read
// and writes run on the pool; embedding runs on the embedder's executor.
// Every asynchronous step carries the generation it started with and drops
// its work when a library opened or closed in between.
#include "Search/Embedding/Embedder.h"
#include "Search/Embedding/EmbeddingIndex.h"
#include "Models/FilterNode.h"
#include "Models/SemanticDocument.h"
#include "Support/Scheduler.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace frondel {

class AppDatabase;
class Connection;

class EmbeddingIndexer : public QObject
{
    Q_OBJECT

public:
    using TextTarget = FilterNode::TextTarget;

    struct Status
    {
        enum class Kind { Idle, Preparing, Indexing, Ready, Unavailable };
        Kind kind = Kind::Idle;
        int done = 0;    // Indexing: texts stored so far
        int total = 0;   // Indexing: texts of the run
        QString message; // Unavailable: the error's description

        static Status idle() { return {}; }
        static Status preparing() { return {Kind::Preparing, 0, 0, {}}; }
        static Status indexing(int done, int total) { return {Kind::Indexing, done, total, {}}; }
        static Status ready() { return {Kind::Ready, 0, 0, {}}; }
        static Status unavailable(QString message) { return {Kind::Unavailable, 0, 0, std::move(message)}; }

        friend bool operator==(const Status &a, const Status &b)
        {
            return a.kind == b.kind && a.done == b.done && a.total == b.total && a.message == b.message;
        }
        friend bool operator!=(const Status &a, const Status &b) { return !(a == b); }
    };

    // One text to embed. Its hash (textHash) is worked out when its vector
    // is written: a library without vectors plans hundreds of thousands of
    // texts at once, and their hashes held beside them cost tens of
    // megabytes until then.
    struct Prose
    {
        QString id; // clip id
        TextTarget target;
        QString text;
    };

    // A stored row: clip id and target storage key.
    struct RowKey
    {
        QString clipId;
        QString target;
        friend bool operator==(const RowKey &a, const RowKey &b)
        {
            return a.clipId == b.clipId && a.target == b.target;
        }
    };

    // The open library's database, or null when none is open.
    using DatabaseSource = std::function<std::shared_ptr<AppDatabase>()>;
    // Hands `sink` the search documents of the given clips (every clip for
    // nullopt) one at a time, read inside the caller's read on `db`
    // (ClipQuery::forEachSemanticDocument), until the sink returns false.
    // Runs on a pool thread: it must not touch GUI-thread state.
    using DocumentSink = std::function<bool(ClipDocument &&document)>;
    using DocumentReader =
        std::function<void(const std::optional<QSet<QString>> &ids, Connection &db, const DocumentSink &sink)>;
    // Texts named by clip id and target storage key.
    using TextKeys = QSet<std::pair<QString, QString>>;

    // What a run's read found: the texts to embed (whose text or model
    // changed since their vectors were stored), the keys of the current
    // ones (kept if their vectors are in memory) and the stored rows whose
    // text went. Made by a Reconciliation, applied on the GUI thread.
    struct Plan;

    // Decides, one document at a time, what a run embeds: each text is
    // hashed and compared with the hash stored beside its vector, and only
    // a text that changed is kept with its text. The stored hashes are read
    // when it is made, in their compact form. Any thread: it holds nothing
    // of the indexer; one thread at a time.
    class Reconciliation
    {
    public:
        // Over the stored rows of `ids` (every clip for nullopt) for `model`,
        // read through `db`. With `only`, just those texts are kept (as
        // changed, whatever is stored) and nothing else is planned.
        Reconciliation(const std::optional<QSet<QString>> &ids, const QString &model, Connection &db,
                       std::optional<TextKeys> only = std::nullopt);
        ~Reconciliation();
        Reconciliation(const Reconciliation &) = delete;
        Reconciliation &operator=(const Reconciliation &) = delete;

        void add(const QString &clipId, const SemanticDocument &document);
        // The plan of the documents added; the reconciliation is spent.
        std::shared_ptr<Plan> take();

    private:
        struct State;
        std::unique_ptr<State> m_state;
    };

    // A full run whose documents someone else reads: the store reads every
    // document once for both of its indexes and feeds this run's
    // Reconciliation from the same pass.
    struct FullPass
    {
        quint64 generation = 0;
        quint64 id = 0;
        QString model; // what the Reconciliation compares the stored rows with
    };

    static constexpr int kBatchSize = 32;
    // The current keys of a plan looked up in one turn of the event loop.
    static constexpr std::size_t kCurrentCheckSlice = 8192;
    static constexpr std::chrono::milliseconds kReconcileDelay{100};
    static constexpr std::chrono::milliseconds kRefreshDelay{300};

    EmbeddingIndexer(std::unique_ptr<Embedder> embedder, DatabaseSource database, DocumentReader documents,
                     QObject *parent = nullptr);
    ~EmbeddingIndexer() override;

    const Status &status() const { return m_status; }
    // Raised by one whenever the index's vectors change.
    int revision() const { return m_revision; }
    // How many clips have no prose text to match.
    int withoutProse() const { return m_withoutProse; }
    const EmbeddingIndex &index() const { return m_index; }
    Embedder &embedder() const { return *m_embedder; }

    // A library opened: forget the last one's state, start loading the stored
    // vectors of the current model off the GUI thread, then reconcile(). Runs
    // asked for while the vectors load wait for them.
    void libraryOpened();
    // The library closed: forget everything of it and cancel pending runs.
    void libraryClosed();
    // Embeds, 0.1 s from now, every clip whose vectors are missing or stale.
    void reconcile();
    // Embeds these clips 0.3 s after the last such call.
    void refresh(const QSet<QString> &ids);
    // Clips were deleted (their rows go with them by the table's cascade).
    // From kRemovedOnPoolFrom clips their vectors leave the index on the
    // pool (a whole library's take the GUI thread a tenth of a second) and
    // index() holds them until that lands; a clip given a vector after this
    // call keeps it.
    void removeClips(const QSet<QString> &ids);
    static constexpr qsizetype kRemovedOnPoolFrom = 2000;
    // Whether a removal of many clips has not landed yet.
    bool isRemovingClips() const { return !m_removals.empty(); }

    // Starts a full run fed from outside, in place of a pending reconcile()
    // and of any full run whose read is under way (a newer pass drops an
    // older one). Clips edited or deleted until finishFullPass() are left
    // out of its plan: their own runs read them as they are now.
    FullPass beginFullPass();
    // The pass's plan, or null when its read failed (nothing changes). It is
    // applied unless a library opened or closed or a newer pass began
    // meanwhile, and not before 0.1 s after beginFullPass() (a full run's
    // pause) nor before the stored vectors are in memory.
    void finishFullPass(const FullPass &pass, std::shared_ptr<Plan> plan);

    // The vector of a search text, or nothing while it is being computed, when
    // the text is blank, when the embedder is unavailable, or when the
    // embedder gave no vector for it (remembered: asked once). When a vector
    // arrives, meaningIndexChanged() is emitted.
    std::optional<std::vector<float>> queryVector(const QString &text);
    // The trimmed, lowercased search texts whose vectors are being computed,
    // and, while the stored vectors load, every text asked for meanwhile:
    // its matches wait for the loaded index, and meaningIndexChanged() is
    // emitted when it is in place.
    const QSet<QString> &pendingQueries() const { return m_pendingQueries; }
    // Whether the stored vectors of the open library are still being read.
    bool isLoadingVectors() const { return m_loadingVectors; }

    // The run: embeds the texts of the given clips (every clip for nullopt)
    // that are missing or stale, if `generation` still holds.
    void embed(const std::optional<QSet<QString>> &ids, quint64 generation);
    // Reads the stored vectors of the current model on a pool thread and
    // builds their index there; the index replaces the current one in one
    // step on the GUI thread, if no library opened or closed meanwhile.
    void loadStoredVectors();
    // Starts loading the embedder; a failure makes the status unavailable.
    // While the stored vectors load it starts once they are in (a text to
    // embed meanwhile loads the embedder itself).
    void prewarm();

    // What is embedded for one clip: its texts by target, with the embedding
    // text in place of the prose text (no prose when it is empty).
    static QMap<TextTarget, QString> texts(const SemanticDocument &document);
    // SHA-256 of the text's UTF-8, 64 lowercase hexadecimal digits.
    static QString textHash(const QString &text);

    quint64 generation() const { return m_generation; }

signals:
    void statusChanged();
    void revisionChanged();
    void withoutProseChanged();
    // Stored clip vectors changed, a query vector arrived, or the embedder
    // failed: windows that hold a meaning condition should reload.
    void meaningIndexChanged();

private:
    struct LoadedVectors;
    void onVectorsLoaded(LoadedVectors loaded);
    void forgetLoading();
    void onPlanRead(const std::optional<QSet<QString>> &ids, quint64 generation, Plan &plan);
    // The rest of a plan once its current keys were looked up in memory, a
    // slice per turn of the event loop: a full run of a big library holds
    // hundreds of thousands of them.
    struct CurrentCheck;
    void checkCurrent(std::shared_ptr<CurrentCheck> check);
    void applyCheckedPlan(CurrentCheck &check);
    // Embeds again texts found current whose vectors are not in memory.
    void embedMissing(const TextKeys &keys, quint64 generation);
    FullPass startPass(bool due);
    void applyWaitingPlan();
    void embedTexts(std::vector<Prose> texts, quint64 generation);
    void embedBatch(std::shared_ptr<const std::vector<Prose>> texts, std::size_t start, quint64 generation);
    void fail(const QString &message);

    void setStatus(const Status &status);
    void setWithoutProse(int count);
    void raiseRevision();
    void assertGuiThread() const;

    // Set once at construction.
    std::unique_ptr<Embedder> m_embedder;
    DatabaseSource m_database;
    DocumentReader m_documents;

    // GUI thread only.
    Status m_status;
    int m_revision = 0;
    int m_withoutProse = 0;
    EmbeddingIndex m_index;
    quint64 m_generation = 0;
    Scheduler::Handle m_reconcileTask;
    Scheduler::Handle m_refreshTask;
    QSet<QString> m_pendingRefresh;
    // The memo of query vectors; an empty optional is a text the embedder
    // gave no vector for.
    QHash<QString, std::optional<std::vector<float>>> m_queryVectors;
    QSet<QString> m_pendingQueries;
    // While the stored vectors load: the runs asked for meanwhile (a full run
    // covers every clip) and the clips deleted meanwhile, left out of the
    // loaded index.
    bool m_loadingVectors = false;
    bool m_runAfterLoad = false;
    // A warm-up asked for while the vectors load: it would take the
    // processors from their read, so it starts once they are in.
    bool m_prewarmAfterLoad = false;
    bool m_fullRunAfterLoad = false;
    QSet<QString> m_idsAfterLoad;
    QSet<QString> m_removedWhileLoading;
    // The full pass under way, whether its pause is over, the clips edited
    // or deleted since it began, and its plan when it came before its pause
    // was over or the stored vectors were in memory.
    std::optional<FullPass> m_pass;
    bool m_passDue = false;
    quint64 m_lastPassId = 0;
    QSet<QString> m_touchedDuringPass;
    std::shared_ptr<Plan> m_waitingPlan;
    // Runs of embedMissing() whose read is under way: until they end the
    // status is not ready.
    int m_missingRuns = 0;

    // The removals of many clips, in the order asked; the first runs on a
    // copy of the index on the pool, which takes the index's place when it
    // lands unless the index changed meanwhile: then it runs again on the
    // index as it is. Each leaves out the clips given a vector since it was
    // asked (`setSince`).
    struct Removal
    {
        QSet<QString> ids;
        QSet<QString> setSince;
    };
    void startRemoval();
    void forgetRemovals();
    std::deque<Removal> m_removals;
    bool m_removalRunning = false;
    quint64 m_indexChanges = 0; // raised at every change of m_index
};

} // namespace frondel
