// AI tagging: the answer schema and properties digest, the tagging queue's
// life with the library, and the operations that queue, cancel and clear.

#include "Store/LibraryStore.h"

#include "AI/AITagger.h"
#include "AI/AITaggingHost.h"
#include "AI/TaggingPrompt.h"
#include "Browser/BrowserClient.h"
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Query/ClipQuery.h"
#include "Store/LibraryStoreEditing.h"

#include <QLoggingCategory>

namespace frondel {

namespace {
Q_LOGGING_CATEGORY(lcTagging, "frondel.tagging")
}

// Gives the tagger its view of the store. It keeps only a reference, so its getters and callbacks
// act on whatever library the store has open at the moment of the call, not the one a job began
// in; recordUsage() is the exception and is told the job's library.
class LibraryStore::TaggingHost final : public AITaggingHost
{
public:
    explicit TaggingHost(LibraryStore &store) : m_store(store) {}

    std::optional<Library> library() const override
    {
        if (!m_store.m_library)
            return std::nullopt;
        // Returns a copy, so the caller's Library value outlasts a later change of m_library.
        return *m_store.m_library;
    }
    const QList<Field> &fields() const override { return m_store.m_fields; }
    const QList<FieldOption> &tags() const override { return m_store.m_tags; }
    void clipClaimed(const QString &clipId) override { m_store.reloadClips({clipId}); }
    void jobEnded(const QString &clipId) override
    {
        m_store.refreshFuzzyEntries({clipId});
        m_store.reloadRenderIndex();
        m_store.reloadClips({clipId});
        m_store.reloadCatalogAndCounts();
    }
    void recordUsage(const AICall &call, const Library &library) override
    {
        // The database handles are compared because library() gives out copies of the Library,
        // whose own addresses would never match. The test for an open library has to come first,
        // as m_library is dereferenced next.
        if (m_store.m_library && m_store.m_library->database() == library.database()) {
            m_store.recordAICall(call);
            return;
        }
        // The job's library is no longer the open one: the row still belongs
        // to it, never to whatever library is open now.
        AICall row = call;
        try {
            library.database()->write([&](Connection &c) { row.insert(c); });
        } catch (...) {
            qCWarning(lcTagging).noquote() << "Couldn't record an AI request of" << call.model << ":"
                                           << describe(std::current_exception());
        }
    }

private:
    LibraryStore &m_store;
};

QJsonObject LibraryStore::aiResponseSchema() const
{
    assertGuiThread();
    return TaggingPrompt::responseSchema(m_fields, m_tags);
}

QString LibraryStore::aiPropertiesDigest() const
{
    assertGuiThread();
    return TaggingPrompt::propertiesDigest(m_fields, m_tags);
}

// Queues only clips whose aiState is NULL. Given A with NULL, B 'queued' and C 'processing', only
// A is updated and becomes a job, so asking twice doesn't queue a clip twice.
void LibraryStore::requestAIDraft(const QSet<QString> &clipIDs)
{
    assertGuiThread();
    if (!m_library || clipIDs.isEmpty())
        return;
    QList<AITagger::Job> jobs;
    try {
        m_library->database()->write([&](Connection &c) {
            // Selecting and marking share one write, so the job list holds just the ids marked
            // here. The ids are read out before the updates begin, in order of import, which is
            // also the order of the jobs.
            SqlFragment select = editing::withIdList(QStringLiteral("SELECT id FROM mediaItem WHERE id IN "), clipIDs);
            select.append(QStringLiteral("\n  AND aiState IS NULL ORDER BY importedAt"));
            QStringList ids;
            Statement rows = select.prepare(c);
            while (rows.step())
                ids.append(rows.text(0));
            Statement update =
                c.prepare(QStringLiteral("UPDATE mediaItem SET aiState = 'queued', aiError = NULL WHERE id = ?"));
            for (const QString &id : std::as_const(ids)) {
                // The one prepared statement serves every id, so it must be reset before it is
                // bound again.
                update.reset();
                update.bindAll(id);
                update.run();
                jobs.append(AITagger::Job{id, 0});
            }
        });
    } catch (...) {
        // Dropped without an alert: the clips simply stay as they were.
        jobs.clear();
    }
    // Enqueued only after the write has returned, so a job's row is already marked 'queued'. After
    // a failed write the list is empty.
    if (m_aiTagger)
        m_aiTagger->enqueue(jobs);
    reloadClips(clipIDs);
    reloadCatalogAndCounts();
}

void LibraryStore::cancelAIDraft(const QSet<QString> &clipIDs)
{
    assertGuiThread();
    if (!m_library || clipIDs.isEmpty())
        return;
    // Waiting jobs leave the queue before their rows are cleared; a job already running is not
    // stopped here, only its row's state is reset.
    if (m_aiTagger)
        m_aiTagger->takeBackWaiting(clipIDs);
    try {
        m_library->database()->write([&](Connection &c) {
            SqlFragment update = editing::withIdList(QStringLiteral("UPDATE mediaItem SET aiState = NULL\nWHERE id IN "),
                                                     clipIDs);
            // Clips in any other state keep it, even when their ids were passed in.
            update.append(QStringLiteral(" AND aiState IN ('queued', 'processing')"));
            update.prepare(c).run();
        });
    } catch (...) {
        // Dropped: a running job's guarded writes still find its clip.
    }
    reloadClips(clipIDs);
    reloadCatalogAndCounts();
}

void LibraryStore::clearAIError(const QString &clipID)
{
    assertGuiThread();
    if (!m_library)
        return;
    try {
        m_library->database()->write([&](Connection &c) {
            // Only the error text goes; aiState is left as it is.
            c.execute(QStringLiteral("UPDATE mediaItem SET aiError = NULL WHERE id = ?"), clipID);
        });
    } catch (...) {
        // Dropped: the failure stays listed.
    }
    reloadClips({clipID});
}

QSet<QString> LibraryStore::clipIDs(FilterNode::AIStatusFilter withAI) const
{
    assertGuiThread();
    if (!m_library)
        return {};
    try {
        return m_library->database()->read([&](Connection &c) {
            QSet<QString> ids;
            c.forEach(QStringLiteral("SELECT id FROM mediaItem WHERE ") + ClipQuery::aiStatusCondition(withAI),
                      [&](const Statement &row) { ids.insert(row.text(0)); });
            return ids;
        });
    } catch (...) {
        // A failed read looks the same to the caller as no matching clips.
        return {};
    }
}

void LibraryStore::startTaggingQueue()
{
    Q_ASSERT(!m_aiTagger);
    m_aiTagger = new AITagger(std::make_shared<TaggingHost>(*this), this);
    // Listeners learn of the new queue before it resumes pending work.
    emit aiTaggerChanged();
    m_aiTagger->resumePending();
}

void LibraryStore::stopTaggingQueue()
{
    // The member is emptied first, so anything that detach() or the signal reaches already finds
    // no current queue.
    AITagger *tagger = std::exchange(m_aiTagger, nullptr);
    if (!tagger)
        return;
    // Running jobs keep the detached queue (still a child of the store) and
    // end in the library they started in.
    tagger->detach();
    emit aiTaggerChanged();
}

void LibraryStore::pickUpQueuedClips()
{
    if (m_aiTagger)
        m_aiTagger->pickUpQueued();
}

// Writes nothing to the database, unlike requestAIDraft(): the rows' aiState is left to the
// caller. Jobs keep the order of the list.
void LibraryStore::handToTaggingQueue(const QStringList &clipIDs)
{
    if (!m_aiTagger || clipIDs.isEmpty())
        return;
    QList<AITagger::Job> jobs;
    jobs.reserve(clipIDs.size());
    for (const QString &id : clipIDs)
        jobs.append(AITagger::Job{id, 0});
    m_aiTagger->enqueue(jobs);
}

// Touches the queue alone; cancelAIDraft() also clears aiState.
void LibraryStore::takeBackWaitingTaggingJobs(const QSet<QString> &clipIDs)
{
    if (m_aiTagger)
        m_aiTagger->takeBackWaiting(clipIDs);
}

} // namespace frondel
