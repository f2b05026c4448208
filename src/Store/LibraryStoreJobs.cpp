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
//
// The export to a folder: one child at a time (a group of one), so the
// cancel is looked at before each clip and the clip in hand is finished and
// counted. Names and paths are formed on the GUI thread from copies; a copy
// goes through files::copyFile (a hidden temporary beside the destination,
// renamed when whole under a name still free, its writing to disk left to
// the system as cp leaves it: the original stays in the library), a merge
// through AudioMerger, whose temporary folder is removed on every way out.
// One journal covers the whole export (ExportRecord below).
//
// The metadata rebuild: every clip's original is read again by a child of
// the job's group (file reading, thumbnail drawing and the row's write all
// off the GUI thread); the GUI thread only counts and publishes. A child
// whose job was cancelled before its write skips the write, so a cancel
// never clears stored facts with what a cut-short read returned.
#include "Store/LibraryStore.h"

#include "Database/AppDatabase.h"
#include "Database/DatabaseError.h"
#include "Library/Library.h"
#include "Library/LibraryPaths.h"
#include "Media/AudioMerger.h"
#include "Media/EditJournal.h"
#include "Media/FileTransfer.h"
#include "Media/LibraryService.h"
#include "Models/FileNames.h"
#include "Models/MediaTime.h"
#include "Store/LibraryStoreEditing.h"
#include "Support/Desktop.h"
#include "Support/FileSystemError.h"
#include "Support/ThumbnailCache.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <optional>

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

// --- Metadata rebuild ------------------------------------------------------------------

namespace {

// The result for one clip.
enum class RebuildOutcome {
    Updated, // row written
    Missing, // no file at the clip's original path (or a path leaving originals/)
    Failed,  // writing the row failed
    Skipped, // the job was cancelled before the write: nothing written
};

// What a child needs of one clip, formed on the GUI thread.
struct RebuildItem
{
    MediaItem clip;
    std::optional<QString> source;    // absent: the stored path leaves originals/
    std::optional<QString> thumbnail; // absent: the id cannot name a file
};

bool existsAsFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

// The clip's row with the new facts: four keep the stored value when the
// reader found none, eight take what was found, NULL included.
MediaItem rebuiltRow(const MediaItem &stored, const MetadataExtractor::Extracted &found)
{
    MediaItem row = stored;
    if (found.width)
        row.width = *found.width;
    if (found.height)
        row.height = *found.height;
    if (found.duration)
        row.durationSeconds = *found.duration;
    if (found.capturedAt)
        row.capturedAt = *found.capturedAt;
    row.cameraMake = found.cameraMake;
    row.cameraModel = found.cameraModel;
    row.lensModel = found.lensModel;
    row.videoCodec = found.videoCodec;
    row.frameRate = found.frameRate;
    row.isHDR = found.isHDR;
    row.audioChannels = found.audioChannels ? std::optional<qint64>(*found.audioChannels) : std::nullopt;
    row.audioSpatial = found.audioSpatial;
    return row;
}

RebuildOutcome rebuild(const RebuildItem &item, const LibraryStore::MetadataReader &reader,
                       const std::shared_ptr<AppDatabase> &database, const LibraryPaths &paths, const CancelToken &token)
{
    if (!item.source || !existsAsFile(*item.source))
        return RebuildOutcome::Missing;
    const MetadataExtractor::Extracted found = reader ? reader(*item.source) : MetadataExtractor::extract(*item.source);
    const MediaItem row = rebuiltRow(item.clip, found);
    if (item.thumbnail) {
        try {
            MediaImporter::generateThumbnail(*item.source, *item.thumbnail, MediaTime{0, 600}, paths);
            ThumbnailCache::shared().remove(*item.thumbnail);
        } catch (...) {
            // The old thumbnail stays and the cache keeps it; the row is
            // still written.
        }
    }
    if (token.isCancelled())
        return RebuildOutcome::Skipped;
    try {
        database->write([&](Connection &c) {
            c.execute(QStringLiteral("UPDATE mediaItem SET width = ?, height = ?, durationSeconds = ?, capturedAt = ?, "
                                     "cameraMake = ?, cameraModel = ?, lensModel = ?, videoCodec = ?, frameRate = ?, "
                                     "isHDR = ?, audioChannels = ?, audioSpatial = ? WHERE id = ?"),
                      row.width, row.height, row.durationSeconds, row.capturedAt, row.cameraMake, row.cameraModel,
                      row.lensModel, row.videoCodec, row.frameRate, row.isHDR, row.audioChannels, row.audioSpatial,
                      row.id);
            if (c.changes() == 0)
                throw DatabaseError(DatabaseError::Kind::RecordNotFound, QStringLiteral("The clip no longer exists."));
        });
    } catch (...) {
        return RebuildOutcome::Failed;
    }
    return RebuildOutcome::Updated;
}

QString rebuildSummary(qint64 updated, qint64 missing, qint64 failed)
{
    QString text = QStringLiteral("Updated %1 item%2.").arg(updated).arg(updated == 1 ? "" : "s");
    if (missing > 0)
        text += QStringLiteral(" %1 original file%2 missing.").arg(missing).arg(missing == 1 ? "" : "s");
    if (failed > 0)
        text += QStringLiteral(" %1 failed.").arg(failed);
    return text;
}

} // namespace

void LibraryStore::setMetadataReader(MetadataReader reader)
{
    assertGuiThread();
    m_metadataReader = std::move(reader);
}

void LibraryStore::setThumbnailEpoch(int epoch)
{
    if (m_thumbnailEpoch == epoch)
        return;
    m_thumbnailEpoch = epoch;
    emit thumbnailEpochChanged();
}

void LibraryStore::rebuildMetadata()
{
    assertGuiThread();
    if (!m_library)
        return;
    if (refuseWhileJobRuns(SlotRequest::MetadataRebuild))
        return;
    QList<MediaItem> clips;
    try {
        clips = m_library->database()->read([](Connection &c) { return MediaItem::fetchAll(c); });
    } catch (...) {
        setPresentedError(AppError::make(QStringLiteral("Couldn't Read Library"), describe(std::current_exception())));
        return;
    }
    if (clips.isEmpty())
        return;

    // Paths are formed here, from the stored values, and checked: a path
    // leaving originals/ is never read, and only a UUID id names a
    // thumbnail file.
    const LibraryService service(*m_library);
    QList<RebuildItem> items;
    items.reserve(clips.size());
    for (const MediaItem &clip : std::as_const(clips)) {
        RebuildItem item{clip, std::nullopt, std::nullopt};
        try {
            item.source = service.originalPath(clip.relativePath);
        } catch (const LibraryServiceError &) {
        }
        if (editing::isRecordId(clip.id))
            item.thumbnail = m_library->thumbnailPath(clip.id);
        items.append(std::move(item));
    }

    const std::shared_ptr<LongJob> job = takeJobSlot(ImportProgress::Kind::RebuildingMetadata);
    ImportProgress progress;
    progress.kind = ImportProgress::Kind::RebuildingMetadata;
    progress.total = items.size();
    setImportProgress(progress);

    struct Counts
    {
        qint64 updated = 0;
        qint64 missing = 0;
        qint64 failed = 0;
    };
    auto counts = std::make_shared<Counts>();
    BoundedTaskGroup *group = makeJobGroup(job);
    group->start<RebuildOutcome>(
        items.size(),
        [items, reader = m_metadataReader, database = m_library->database(),
         paths = LibraryPaths(m_library->rootPath())](qsizetype index, const CancelToken &token) {
            return rebuild(items.at(index), reader, database, paths, token);
        },
        [this, job, counts](qsizetype, Result<RebuildOutcome> result) {
            if (!m_importProgress)
                return;
            ImportProgress next = *m_importProgress;
            ++next.done;
            RebuildOutcome outcome = RebuildOutcome::Failed;
            try {
                outcome = std::move(result).get();
            } catch (...) {
                // A child that threw counts as failed.
            }
            switch (outcome) {
            case RebuildOutcome::Updated:
                ++counts->updated;
                break;
            case RebuildOutcome::Missing:
                ++counts->missing;
                break;
            case RebuildOutcome::Failed:
                ++counts->failed;
                break;
            case RebuildOutcome::Skipped:
                break;
            }
            if (job->isCancelled())
                next.cancelled = true;
            setImportProgress(next);
        },
        [this, job, counts, group]() {
            group->deleteLater();
            setThumbnailEpoch(m_thumbnailEpoch + 1);
            reload();
            const QString summary = rebuildSummary(counts->updated, counts->missing, counts->failed);
            endJob(job, JobEnd::AtOnce, [this, summary]() {
                setPresentedError(AppError::make(QStringLiteral("Metadata Rebuild Complete"), summary));
            });
        });
}

// --- Export to a folder -------------------------------------------------------------------

namespace {

// What the worker needs of one clip, formed on the GUI thread.
struct ExportItem
{
    QString displayName; // the clip's name, else its file name
    std::optional<QString> source; // absent: the stored path leaves originals/
    QString outsideMessage;        // why, when absent
    QString exportName;            // a safe file name
    std::optional<AudioMerger::ChannelSelection> merge;
};

std::optional<AudioMerger::ChannelSelection> channelSelection(LibraryStore::ExportAudio audio)
{
    switch (audio) {
    case LibraryStore::ExportAudio::Original:
        return std::nullopt;
    case LibraryStore::ExportAudio::Mix:
        return AudioMerger::ChannelSelection::Mix;
    case LibraryStore::ExportAudio::Left:
        return AudioMerger::ChannelSelection::Left;
    case LibraryStore::ExportAudio::Right:
        return AudioMerger::ChannelSelection::Right;
    }
    return std::nullopt;
}

// The one journal of an export: begun (written and synced) before its first
// copy, finished once after its last, so a clip costs no sync of its own.
// Every copy is written under a hidden name that carries the journal's id
// and renamed when whole; a process killed midway leaves only such names,
// which the next open removes, whatever names the export had chosen by
// then. Shared by the export's children, one at a time.
class ExportRecord
{
public:
    ExportRecord(Library library, QString folder) : m_library(std::move(library)), m_folder(std::move(folder)) {}

    // Begins the journal at the first call. Throws what begin() throws.
    EditJournal &journal()
    {
        std::lock_guard lock(m_mutex);
        if (!m_journal) {
            EditJournal::Plan plan;
            plan.kind = QStringLiteral("export");
            plan.exportFolder = m_folder;
            m_journal.emplace(EditJournal::begin(m_library, std::move(plan)));
        }
        return *m_journal;
    }
    // Removes the journal, once every copy is in place (or removed).
    void finish()
    {
        std::lock_guard lock(m_mutex);
        if (m_journal)
            m_journal->finish();
        m_journal.reset();
    }

private:
    const Library m_library;
    const QString m_folder;
    std::mutex m_mutex;
    std::optional<EditJournal> m_journal;
};

// The longest file name the folders we write to take, in bytes.
constexpr qsizetype kFileNameLimit = NAME_MAX;

// `name` cut at the end, a whole character at a time, to at most `bytes`
// bytes of UTF-8 (the file system's measure of a name).
QString cutToBytes(QString name, qsizetype bytes)
{
    while (!name.isEmpty() && name.toUtf8().size() > bytes)
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    return name;
}

// Where the copy named `name` is written before it takes its name: the
// journal's temporary for it, with the name cut so that this temporary,
// and the one files::copyFile() writes beside it on the way, fit the
// file-name limit whatever name the clip has. Only the temporary is
// shortened; the copy still takes its whole name.
QString exportTemporary(const EditJournal &journal, const QString &name)
{
    const auto bytesOf = [](const QString &path) { return QFileInfo(path).fileName().toUtf8().size(); };
    const QString probe = journal.exportTemporaryFor(QStringLiteral("x"));
    const qsizetype added = bytesOf(probe) - 1 + bytesOf(files::temporarySibling(probe)) - bytesOf(probe);
    return journal.exportTemporaryFor(cutToBytes(name, kFileNameLimit - added));
}

// Copies (or merges) one clip into `folder` under a free name. Throws what
// failed; leaves no partial file and no temporary folder.
void exportOne(ExportRecord &record, const ExportItem &item, const QString &folder)
{
    if (!item.source)
        throw LibraryServiceError(LibraryServiceError::Kind::OutsideLibrary, item.outsideMessage);
    const auto copyInto = [&](const QString &source, const QString &name, bool move) {
        EditJournal &journal = record.journal();
        QString destination = LibraryService::uniqueDestination(name, folder);
        const QString temporary = exportTemporary(journal, QFileInfo(destination).fileName());
        EditJournal::passed("exporting");
        try {
            if (move)
                files::moveFile(source, temporary);
            else
                files::copyFile(source, temporary, files::Durability::LeftToSystem);
            // Renamed without a sync, as the copy was written: the original
            // stays in the library whatever happens to the copy. A name
            // taken meanwhile is left to whoever took it.
            while (!files::renameIfFree(temporary, destination))
                destination = LibraryService::uniqueDestination(name, folder);
        } catch (...) {
            files::removeFile(temporary);
            throw;
        }
    };
    if (!item.merge) {
        copyInto(*item.source, item.exportName, false);
        return;
    }
    const QString merged = AudioMerger::render(*item.source, *item.merge, deletingPathExtension(item.exportName));
    struct Discard
    {
        const QString &file;
        ~Discard() { LibraryService::discard(file); }
    } discard{merged};
    copyInto(merged, QFileInfo(merged).fileName(), true);
}

} // namespace

void LibraryStore::exportItems(const QSet<QString> &clipIDs, const QString &folder, ExportAudio audio)
{
    assertGuiThread();
    if (!m_library)
        return;
    if (refuseWhileJobRuns(SlotRequest::Export))
        return;
    const QList<LibraryEntry> entries = resolveEntries(clipIDs);
    if (entries.isEmpty())
        return;

    const LibraryService service(*m_library);
    QList<ExportItem> items;
    items.reserve(entries.size());
    for (const LibraryEntry &entry : entries) {
        const MediaItem &clip = entry.clip;
        ExportItem item;
        item.displayName = clip.name.isEmpty() ? clip.filename : clip.name;
        try {
            item.source = service.originalPath(clip.relativePath);
        } catch (const LibraryServiceError &error) {
            item.outsideMessage = error.message();
        }
        item.exportName = sanitizedFileName(clip.exportFilename());
        if (clip.audioChannels.value_or(0) >= 2)
            item.merge = channelSelection(audio);
        items.append(std::move(item));
    }

    const std::shared_ptr<LongJob> job = takeJobSlot(ImportProgress::Kind::Exporting);
    ImportProgress progress;
    progress.kind = ImportProgress::Kind::Exporting;
    progress.total = items.size();
    setImportProgress(progress);

    auto failures = std::make_shared<QList<ImportFailure>>();
    auto record = std::make_shared<ExportRecord>(*m_library, folder);
    // One clip at a time; the group looks at the cancel before each.
    BoundedTaskGroup *group = makeJobGroup(job, 1);
    group->start<bool>(
        items.size(),
        [record, items, folder](qsizetype index, const CancelToken &) {
            exportOne(*record, items.at(index), folder);
            return true;
        },
        [this, job, items, failures](qsizetype index, Result<bool> result) {
            if (!m_importProgress)
                return;
            ImportProgress next = *m_importProgress;
            try {
                std::move(result).get();
            } catch (...) {
                failures->append(ImportFailure::make(items.at(index).displayName, describe(std::current_exception())));
                ++next.skipped;
            }
            ++next.done;
            setImportProgress(next);
        },
        [this, job, failures, group, folder, record]() {
            group->deleteLater();
            // Removing the journal syncs the library folder: not on this thread.
            m_jobPool->start([record]() { record->finish(); });
            setImportFailures(*failures);
            if (job->isCancelled()) {
                if (m_importProgress) {
                    ImportProgress next = *m_importProgress;
                    next.cancelled = true;
                    setImportProgress(next);
                }
            } else {
                Desktop::shared().revealInFileManager(folder);
            }
            endJob(job, JobEnd::AfterLinger);
        });
}

} // namespace frondel
