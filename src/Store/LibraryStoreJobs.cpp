// LibraryStore: the long-job slot shared by the import, the export to a
// folder and the metadata rebuild.
//
// At most one of them runs: the job holds `m_importTask` from its start
// until it gives the slot back, and while it does a second import, an
// export, closing or switching the library are refused with the texts
// below and a rebuild simply does not start. A job publishes a whole new
// ImportProgress after every item; its children run in a BoundedTaskGroup
// that shares the job's cancel flag, so a cancel starts no further child and
// still counts those already running.
//
// How a job ends: an import or export keeps its finished record on screen
// for kJobLinger before hiding it and freeing the slot (the slot stays
// taken during that pause); a cancelled job, or a cancel during the pause,
// ends at once. The rebuild always ends at once.
#include "Store/LibraryStore.h"

namespace frondel {

bool LibraryStore::refuseWhileJobRuns(SlotRequest request)
{
    assertGuiThread();
    if (!m_importTask)
        return false;
    switch (request) {
    case SlotRequest::Import:
        setPresentedError(
            AppError::make(QStringLiteral("Import Already Running"),
                           QStringLiteral("Wait for the current batch to finish (or cancel it) before importing more files.")));
        break;
    case SlotRequest::Export:
        setPresentedError(
            AppError::make(QStringLiteral("Busy"), QStringLiteral("Wait for the current import or export to finish first.")));
        break;
    case SlotRequest::MetadataRebuild:
        // A rebuild asked for during another job is simply not started.
        break;
    case SlotRequest::Close:
        setPresentedError(AppError::make(
            QStringLiteral("Busy"), QStringLiteral("Cancel or wait for the running import/export before closing the library.")));
        break;
    }
    return true;
}

std::shared_ptr<LibraryStore::LongJob> LibraryStore::takeJobSlot(ImportProgress::Kind kind)
{
    assertGuiThread();
    Q_ASSERT_X(!m_importTask, "LibraryStore::takeJobSlot", "the slot must be free: ask refuseWhileJobRuns() first");
    m_importTask = std::make_shared<LongJob>(kind);
    return m_importTask;
}

void LibraryStore::endJob(const std::shared_ptr<LongJob> &job, JobEnd end, std::function<void()> then)
{
    assertGuiThread();
    if (end == JobEnd::AtOnce || job->isCancelled()) {
        releaseJobSlot(job, then);
        return;
    }
    job->isLingering = true;
    job->afterRelease = std::move(then);
    // The wait holds the job; a cancel meanwhile cuts it short (cancelJob()).
    job->linger = Scheduler::shared().after(kJobLinger, this, [this, job]() {
        releaseJobSlot(job, job->afterRelease);
    });
}

void LibraryStore::releaseJobSlot(const std::shared_ptr<LongJob> &job, const std::function<void()> &then)
{
    job->isLingering = false;
    job->linger.cancel();
    // Only the job that holds the slot gives it back.
    if (m_importTask != job)
        return;
    // Copied first: `then` may be the job's own member.
    const std::function<void()> follow = then;
    setImportProgress(std::nullopt);
    m_importTask.reset();
    if (follow)
        follow();
}

void LibraryStore::cancelJob()
{
    assertGuiThread();
    if (!m_importTask)
        return;
    const std::shared_ptr<LongJob> job = m_importTask;
    job->token.cancel();
    if (job->isLingering)
        releaseJobSlot(job, job->afterRelease);
}

BoundedTaskGroup *LibraryStore::makeJobGroup(const std::shared_ptr<LongJob> &job, int limit)
{
    assertGuiThread();
    return new BoundedTaskGroup(limit, job->token, m_jobPool.get(), this);
}

void LibraryStore::setImportProgress(const std::optional<ImportProgress> &progress)
{
    if (m_importProgress == progress)
        return;
    m_importProgress = progress;
    emit importProgressChanged();
}

void LibraryStore::setImportFailures(const QList<ImportFailure> &failures)
{
    if (m_importFailures == failures)
        return;
    m_importFailures = failures;
    emit importFailuresChanged();
}

} // namespace frondel
