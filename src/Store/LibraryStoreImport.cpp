// LibraryStore: importing files and folders as one batch in the long-job
// slot.
//
// The batch is a small GUI-thread object (ImportBatch) whose steps chain
// through queued callbacks with the store as context:
//   1. hash every video file, one after another, in one pool task;
//   2. read the library's content hashes through the pool's async read;
//   3. ask once about duplicates (a modal question: the only time the GUI
//      thread waits, and it waits on the person, not on work);
//   4. import the files kJobConcurrency at a time in a BoundedTaskGroup,
//      publishing a whole new progress record after each file; each new
//      row gets the import defaults and, when tagging was asked, its
//      "queued" mark in the insert's own transaction, so a batch killed
//      midway leaves no clip without them;
//   5. refresh the indexes and the windows once, hand the new clips to the
//      tagging queue, list the failures, and give the slot back after the
//      linger.
// The GUI thread never waits on hashing, copying, decoding or thumbnails:
// all of that happens inside the importer on pool threads.
//
// A cancel stops the batch between steps: before the files start it ends
// the job at once like "Cancel Import"; during the imports the group starts
// no further file and the running ones are still counted.
#include "Store/LibraryStore.h"

#include "Database/Connection.h"
#include "Browser/BrowserClient.h"
#include "Library/Library.h"
#include "Media/LibraryService.h"
#include "Library/LibrarySettings.h"
#include "Models/AIState.h"
#include "Support/Alerts.h"
#include "Support/Error.h"
#include "Support/OffThread.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QThreadPool>
#include <QUrl>

#include <mutex>

namespace frondel {

namespace {

using Outcome = MediaImporter::ImportOutcome;

// The question's title for `count` repeated files among `total`.
QString duplicatesTitle(qsizetype count, qsizetype total)
{
    if (count == 1 && total == 1)
        return QStringLiteral("This file is already in the library");
    if (count == total)
        return QStringLiteral("All %1 files are already in the library").arg(count);
    return QStringLiteral("%1 of %2 files are already in the library").arg(count).arg(total);
}

// How many files repeat content the library already holds or that an
// earlier file of the batch has. A file without a hash (no video, or
// unreadable) counts as new.
qsizetype countDuplicates(const QList<std::optional<QString>> &hashes, const QSet<QString> &libraryHashes)
{
    qsizetype count = 0;
    QSet<QString> seen;
    for (const std::optional<QString> &hash : hashes) {
        if (!hash)
            continue;
        if (libraryHashes.contains(*hash) || seen.contains(*hash))
            ++count;
        else
            seen.insert(*hash);
    }
    return count;
}

} // namespace

// --- The batch --------------------------------------------------------------------

class LibraryStore::ImportBatch : public std::enable_shared_from_this<ImportBatch>
{
public:
    ImportBatch(LibraryStore &store, std::shared_ptr<LongJob> job, QStringList files,
                std::optional<ClipDefaults> defaults, std::optional<bool> tagWithAI, MediaImporter importer,
                FileImport fileImport)
        : m_store(store), m_job(std::move(job)), m_files(std::move(files)), m_defaults(std::move(defaults)),
          m_tagWithAI(tagWithAI), m_importer(std::move(importer)), m_fileImport(std::move(fileImport))
    {
    }

    void start() { hashFiles(); }

private:
    void hashFiles()
    {
        auto self = shared_from_this();
        // On the job pool: hashing a batch takes as long as reading every
        // file once.
        runOffThread<QList<std::optional<QString>>>(
            *m_store.m_jobPool, &m_store,
            [files = m_files]() {
                QList<std::optional<QString>> hashes;
                hashes.reserve(files.size());
                for (const QString &file : files) {
                    // The importer refuses a file that is no video, so it is
                    // never in the library nor a duplicate: it takes no part
                    // in the question and counts once, as skipped.
                    if (!MediaImporter::isVideo(file)) {
                        hashes.append(std::nullopt);
                        continue;
                    }
                    try {
                        hashes.append(MediaImporter::contentHash(file));
                    } catch (...) {
                        // No hash: the file takes no part in the question and
                        // the importer decides about it.
                        hashes.append(std::nullopt);
                    }
                }
                return hashes;
            },
            // The work catches everything: the result always holds the hashes.
            [self](Result<QList<std::optional<QString>>> hashes) {
                self->readLibraryHashes(std::move(hashes).get());
            });
    }

    void readLibraryHashes(QList<std::optional<QString>> hashes)
    {
        if (endIfCancelled())
            return;
        auto self = shared_from_this();
        m_store.m_library->database()->asyncRead<QSet<QString>>(
            &m_store,
            [](Connection &c) {
                QSet<QString> found;
                Statement statement = c.prepare(QStringLiteral("SELECT fileHash FROM mediaItem"));
                while (statement.step())
                    found.insert(statement.text(QStringLiteral("fileHash")));
                return found;
            },
            [self, hashes = std::move(hashes)](Result<QSet<QString>> result) {
                QSet<QString> libraryHashes;
                try {
                    libraryHashes = std::move(result).get();
                } catch (...) {
                    // Only repeats within the batch count then; not reported.
                }
                self->askAboutDuplicates(hashes, libraryHashes);
            });
    }

    void askAboutDuplicates(const QList<std::optional<QString>> &hashes, const QSet<QString> &libraryHashes)
    {
        if (endIfCancelled())
            return;
        const qsizetype count = countDuplicates(hashes, libraryHashes);
        if (count > 0) {
            const DuplicateResolution answer = promptDuplicates(
                duplicatesTitle(count, m_files.size()),
                QStringLiteral("You can skip them, or import them again as duplicates."),
                QStringLiteral("Cancel Import"));
            if (answer == DuplicateResolution::CancelImport) {
                endNow();
                return;
            }
            if (endIfCancelled())
                return;
            m_allowDuplicates = answer == DuplicateResolution::KeepDuplicates;
        }
        importFiles();
    }

    void importFiles()
    {
        // Decided once, before the first row goes in: every clip of the
        // batch is treated alike.
        m_tag = shouldTag();
        MediaImporter importer = m_importer;
        importer.setInsertStep(insertStep(m_defaults, m_tag, m_defaultsFailure));

        m_progress.kind = ImportProgress::Kind::Importing;
        m_progress.total = m_files.size();
        m_store.setImportProgress(m_progress);
        m_store.setImportFailures({});

        m_group = m_store.makeJobGroup(m_job);
        auto self = shared_from_this();
        m_group->start<Outcome>(
            m_files.size(),
            [importer = std::move(importer), fileImport = m_fileImport, files = m_files,
             allowDuplicates = m_allowDuplicates](qsizetype index, const CancelToken &) {
                const QString &file = files.at(index);
                return fileImport ? fileImport(importer, file, allowDuplicates)
                                  : importer.importFile(file, allowDuplicates);
            },
            [self](qsizetype index, Result<Outcome> result) { self->onFileDone(index, std::move(result)); },
            [self]() { self->finish(); });
    }

    void onFileDone(qsizetype index, Result<Outcome> result)
    {
        const QString filename = QFileInfo(m_files.at(index)).fileName();
        ++m_progress.done;
        try {
            const Outcome &outcome = result.get();
            switch (outcome.kind) {
            case Outcome::Kind::Imported:
                if (outcome.item)
                    m_importedInOrder.append(outcome.item->id);
                break;
            case Outcome::Kind::Duplicate:
                ++m_progress.duplicates;
                break;
            case Outcome::Kind::Unsupported:
                ++m_progress.skipped;
                break;
            case Outcome::Kind::Failed:
                ++m_progress.skipped;
                m_failures.append(ImportFailure::make(filename, outcome.message()));
                break;
            }
        } catch (...) {
            ++m_progress.skipped;
            m_failures.append(ImportFailure::make(filename, describe(std::current_exception())));
        }
        if (m_job->isCancelled())
            m_progress.cancelled = true;
        m_store.setImportProgress(m_progress);
    }

    void finish()
    {
        m_group->deleteLater();
        m_group = nullptr;

        if (const std::optional<QString> failure = m_defaultsFailure->first())
            m_store.setPresentedError(AppError::make(QStringLiteral("Couldn't Apply Properties"), *failure));
        m_store.rebuildFuzzyIndex();
        m_store.reload();
        m_store.reloadCatalogAndCounts();
        if (m_tag && !m_importedInOrder.isEmpty())
            m_store.handToTaggingQueue(m_importedInOrder);
        m_store.setImportFailures(m_failures);
        m_store.endJob(m_job, JobEnd::AfterLinger);
    }

    // The first failure to write the import defaults, from any import
    // thread; shown once when the batch ends.
    class DefaultsFailure
    {
    public:
        void note(const QString &message)
        {
            std::lock_guard lock(m_mutex);
            if (!m_first)
                m_first = message;
        }
        std::optional<QString> first() const
        {
            std::lock_guard lock(m_mutex);
            return m_first;
        }

    private:
        mutable std::mutex m_mutex;
        std::optional<QString> m_first;
    };

    // What goes into each insert's transaction. The "queued" mark goes
    // with the row or not at all. The defaults run under a savepoint: when
    // they cannot be written (a property deleted meanwhile …) the clip is
    // imported without them and the batch reports it once, as a failure
    // to apply properties, not to import.
    static MediaImporter::InsertStep insertStep(const std::optional<ClipDefaults> &defaults, bool tag,
                                                const std::shared_ptr<DefaultsFailure> &failure)
    {
        if (!defaults && !tag)
            return {};
        return [defaults, tag, failure](Connection &c, const MediaItem &item) {
            if (tag)
                c.execute(QStringLiteral("UPDATE mediaItem SET aiState = ?, aiError = NULL WHERE id = ? AND aiState IS NULL"),
                          rawValue(AIState::Queued), item.id);
            if (!defaults)
                return;
            c.execute(QStringLiteral("SAVEPOINT importDefaults"));
            try {
                LibraryService::writeDefaults(c, *defaults, {item.id});
            } catch (...) {
                failure->note(describe(std::current_exception()));
                c.execute(QStringLiteral("ROLLBACK TO importDefaults"));
            }
            c.execute(QStringLiteral("RELEASE importDefaults"));
        };
    }

    // Tagging as asked, or as the library's settings say: read afresh,
    // since the command-line tool may have changed them.
    bool shouldTag() const
    {
        if (m_tagWithAI)
            return *m_tagWithAI;
        return LibrarySettings::load(m_store.m_library->rootPath()).autoTag();
    }

    // Ends the job before any file started, when it was cancelled meanwhile:
    // nothing is shown and the failures of the last job stay.
    bool endIfCancelled()
    {
        if (!m_job->isCancelled())
            return false;
        endNow();
        return true;
    }

    void endNow() { m_store.endJob(m_job, JobEnd::AtOnce); }

    LibraryStore &m_store; // outlives every callback: each has the store as context
    const std::shared_ptr<LongJob> m_job;
    const QStringList m_files;
    const std::optional<ClipDefaults> m_defaults;
    const std::optional<bool> m_tagWithAI;
    const MediaImporter m_importer;
    const FileImport m_fileImport;

    bool m_allowDuplicates = false;
    bool m_tag = false; // the new clips are queued for AI tagging
    const std::shared_ptr<DefaultsFailure> m_defaultsFailure = std::make_shared<DefaultsFailure>();
    BoundedTaskGroup *m_group = nullptr; // child of the store while the files run
    ImportProgress m_progress;
    QStringList m_importedInOrder; // the same ids in the order they were imported
    QList<ImportFailure> m_failures;
};

// --- Store operations --------------------------------------------------------------

void LibraryStore::importFiles(const QStringList &paths, const std::optional<ClipDefaults> &defaults,
                               std::optional<bool> tagWithAI)
{
    assertGuiThread();
    if (!m_library)
        return;
    if (refuseWhileJobRuns(SlotRequest::Import))
        return;

    // The library's own files are never imported again; dropped silently.
    QStringList files = MediaImporter::filesToTry(paths, m_library->originalsPath());
    if (files.isEmpty())
        return;

    // The worker gets a copy of the preference as it is now.
    MediaImporter importer(*m_library, [track = m_prefs.preferredAudioTrack]() { return track; });
    auto batch = std::make_shared<ImportBatch>(*this, takeJobSlot(ImportProgress::Kind::Importing), std::move(files),
                                               defaults, tagWithAI, std::move(importer), m_fileImport);
    batch->start();
}

void LibraryStore::importFromPasteboard()
{
    assertGuiThread();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls())
        return;
    // Only local files: a web address names nothing on this computer, even
    // when its path happens to look like a local folder.
    QStringList paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        return;
    if (BrowserClient *browser = activeBrowser())
        browser->requestImport(paths);
    else
        importFiles(paths);
}

void LibraryStore::setFileImport(FileImport fileImport)
{
    assertGuiThread();
    m_fileImport = std::move(fileImport);
}

LibraryStore::DuplicateResolution LibraryStore::promptDuplicates(const QString &title, const QString &details,
                                                                 const QString &cancelLabel)
{
    Alerts::Alert alert;
    alert.title = title;
    alert.message = details;
    alert.style = Alerts::Style::Confirmation;
    alert.buttons = {
        {QStringLiteral("Skip Duplicates"), Alerts::Role::Default},
        {QStringLiteral("Keep Duplicates"), Alerts::Role::Default},
        {cancelLabel, Alerts::Role::Cancel},
    };
    // Modal for the whole application: no window is named.
    switch (Alerts::shared().run(alert, nullptr)) {
    case 0:
        return DuplicateResolution::SkipDuplicates;
    case 1:
        return DuplicateResolution::KeepDuplicates;
    default:
        return DuplicateResolution::CancelImport;
    }
}

} // namespace frondel
