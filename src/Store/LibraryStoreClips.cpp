// LibraryStore: clip edits and deletion; statuses, reset and the batch
// summary.
//
// Preferred audio track: every edit of an original and every read of its
// new state runs on one pool of a single thread, so two runs never touch
// the same file at once and a refresh never reads a file being rewritten.
// Each run carries a generation; a newer call makes older runs stop before
// their next file, and a run also stops when the library it started on is
// no longer open. A file's edit and its row's refresh are one piece of the
// library's work, which a close finishes before it closes the database;
// an edit journal stands from before the file's first written byte until
// the row describes the file, so after a kill in between the next open
// describes the file anew in its row. The refresh writes only the four file facts, so edits made meanwhile (a
// name typed during the run) survive.
//
// Deletion order: the originals go first (to the Trash, or removed on
// request), then the rows in one transaction, then the files and index
// entries derived from the rows (thumbnails, renders, fuzzy and vector
// entries). When the row delete fails the clips stay whole in the library
// apart from their originals: nothing derived is cleaned up for rows that
// still exist.
//
// Paths: every path built from stored values (a clip's relativePath, its
// id for the thumbnail, a highlight id for its render folder) is checked to
// stay inside the library before anything is moved or deleted, because the
// command-line tool writes the same database.
#include "Store/LibraryStore.h"
#include "Store/ClipHoldings.h"

#include "Database/AppDatabase.h"
#include "Database/ReadIndexes.h"
#include "Query/ClipQuery.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Library/Library.h"
#include "Library/LibraryPaths.h"
#include "Media/LibraryService.h"
#include "Store/LibraryStoreEditing.h"
#include "Media/AudioTrackEditor.h"
#include "Media/EditJournal.h"
#include "Media/MediaImporter.h"
#include "Media/MetadataExtractor.h"
#include "Support/OffThread.h"
#include "Support/ThumbnailCache.h"
#include "Support/Trash.h"
#include "Store/ValueWriteQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

namespace frondel {

using editing::idValues;
using editing::kMostWrittenInline;
using editing::writeManyInBackground;
using editing::isRecordId;
using editing::withIdList;

namespace {

// How many failed file names the permanent-deletion alert lists.
constexpr qsizetype kListedFailures = 5;

bool existsOnDisk(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QList<Highlight> highlightsWithIds(const QSet<QString> &ids)
{
    QList<Highlight> highlights;
    for (const QString &id : ids) {
        Highlight h;
        h.id = id;
        highlights.append(h);
    }
    return highlights;
}

// Deletes the clips' rows in the caller's write transaction. Their tags,
// values, highlights and vectors would go with them by cascade, looked up
// clip by clip; each goes here first in one statement, and the cascade
// finds nothing left. The clips made from a deleted one let go of it by the
// foreign key, which finds them through their index: made at open, and
// here when the open has not made it yet, since without it every clip
// deleted reads every clip's row.
void deleteClipRows(Connection &c, const QSet<QString> &clipIds)
{
    ReadIndexes::createIfMissing(c, ReadIndexes::kSourcedClips);
    for (const char *statement :
         {"DELETE FROM mediaFieldOption WHERE mediaItemId IN ", "DELETE FROM mediaFieldValue WHERE mediaItemId IN ",
          "DELETE FROM highlight WHERE clipId IN ", "DELETE FROM clipEmbedding WHERE clipId IN ",
          "DELETE FROM mediaItem WHERE id IN "})
        withIdList(QString::fromLatin1(statement), clipIds).prepare(c).run();
}

} // namespace

namespace editing {

void writeManyInBackground(LibraryStore &store, ValueWriteQueue &queue, const QString &failureTitle,
                           std::function<void(Connection &)> body, std::function<void()> republish)
{
    ValueWriteQueue::Write write;
    write.database = store.library()->database();
    write.run = std::move(body);
    const QPointer<LibraryStore> guard(&store);
    queue.submit(std::move(write), [guard, failureTitle, republish = std::move(republish)](
                                       const ValueWriteQueue::Write &written, std::exception_ptr error) {
        // Landed in a library that is no longer the open one: nothing of it
        // is shown here.
        if (!guard || !guard->library() || guard->library()->database() != written.database)
            return;
        if (error)
            guard->setPresentedError(AppError::make(failureTitle, describe(error)));
        else if (republish)
            republish();
    });
}

} // namespace editing

// --- Clip edits ------------------------------------------------------------------

bool LibraryStore::updateClip(const MediaItem &clip, const std::function<void(MediaItem &)> &change)
{
    if (!m_library)
        return false;
    bool changed = false;
    performWrite(
        QStringLiteral("Couldn't Save Changes"),
        [&](Connection &c) {
            const std::optional<MediaItem> stored = MediaItem::fetchOne(c, clip.id);
            if (!stored)
                return; // deleted meanwhile: nothing to save
            MediaItem edited = *stored;
            change(edited);
            if (edited == *stored)
                return;
            edited.update(c);
            ClipQuery::touch({clip.id}, c);
            changed = true;
        },
        [&]() {
            if (changed)
                reloadClips({clip.id});
        });
    return changed;
}

void LibraryStore::setName(const QString &name, const LibraryEntry &entry)
{
    assertGuiThread();
    if (name == entry.clip.name)
        return;
    const QString trimmed = editing::trimmedName(name);
    // A name equal to the file name is stored empty: the clip shows its file
    // name either way, and keeps following it.
    updateClip(entry.clip, [&](MediaItem &clip) {
        clip.name = trimmed == clip.filename ? QString(QLatin1String("")) : trimmed;
    });
}

void LibraryStore::setDescription(const QString &description, const LibraryEntry &entry)
{
    assertGuiThread();
    if (description == entry.clip.description)
        return;
    updateClip(entry.clip, [&](MediaItem &clip) { clip.description = description; });
}

// --- Deletion ----------------------------------------------------------------------

void LibraryStore::deleteItems(const QSet<QString> &clipIDs)
{
    assertGuiThread();
    if (!m_library || clipIDs.isEmpty())
        return;
    if (clipIDs.size() > kMostWrittenInline) {
        deleteManyInBackground(clipIDs);
        return;
    }
    QList<MediaItem> clips;
    try {
        clips = m_library->database()->read([&](Connection &c) {
            Statement s = withIdList(MediaItem::selectSql() + QStringLiteral(" WHERE id IN "), clipIDs).prepare(c);
            QList<MediaItem> read;
            while (s.step())
                read.append(MediaItem::fromRow(s));
            return read;
        });
    } catch (...) {
        // Nothing is deleted; the views are refreshed below all the same.
    }

    const LibraryService service(*m_library);
    const LibraryPaths paths(m_library->rootPath());
    QList<MediaItem> removed;
    QList<MediaItem> refused;
    for (const MediaItem &clip : clips) {
        std::optional<QString> original;
        try {
            original = paths.deletable(service.originalPath(clip.relativePath));
        } catch (const LibraryServiceError &) {
        }
        if (!original) {
            // The stored path leaves the library, or reaches a file through a
            // further link or in a folder another library holds: that file is
            // not ours to trash. The clip goes, the file is left alone.
            removed.append(clip);
            continue;
        }
        if (moveToTrash(*original) || !existsOnDisk(*original))
            removed.append(clip); // trashed, or the original was already gone
        else
            refused.append(clip);
    }

    const bool republished = removeRecords(removed);
    setTrashFailures(refused);
    if (!republished && removed.isEmpty()) {
        reload();
        reloadCatalogAndCounts();
    }
}

void LibraryStore::deleteManyInBackground(const QSet<QString> &clipIDs)
{
    // What the write did, read by the republishing once it has landed.
    struct Deletion
    {
        QSet<QString> removed;        // rows deleted
        QList<MediaItem> refused;     // originals the Trash refused: their clips stay
        QSet<QString> highlightIds;   // of the deleted rows
    };
    const auto outcome = std::make_shared<Deletion>();
    const Library library = *m_library;
    // Runs on the value queue's thread, in the order the writes were given;
    // a close finishes it. The same order as one clip at a time: the
    // originals first, then the rows.
    const auto body = [clipIDs, library, outcome](Connection &c) {
        *outcome = Deletion{};
        QList<MediaItem> clips;
        Statement read = withIdList(MediaItem::selectSql() + QStringLiteral(" WHERE id IN "), clipIDs).prepare(c);
        while (read.step())
            clips.append(MediaItem::fromRow(read));
        const LibraryService service(library);
        const LibraryPaths paths(library.rootPath());
        for (const MediaItem &clip : std::as_const(clips)) {
            std::optional<QString> original;
            try {
                original = paths.deletable(service.originalPath(clip.relativePath));
            } catch (const LibraryServiceError &) {
            }
            // As deleteItems(): a file that is not the library's is left
            // alone, a file already gone is no reason to keep the clip.
            if (!original || moveToTrash(*original) || !existsOnDisk(*original))
                outcome->removed.insert(clip.id);
            else
                outcome->refused.append(clip);
        }
        if (outcome->removed.isEmpty())
            return;
        Statement highlights =
            withIdList(QStringLiteral("SELECT id FROM highlight WHERE clipId IN "), outcome->removed).prepare(c);
        while (highlights.step())
            outcome->highlightIds.insert(highlights.text(0));
        deleteClipRows(c, outcome->removed);
    };
    const auto republish = [this, outcome]() {
        Deletion done = std::exchange(*outcome, Deletion{});
        setTrashFailures(done.refused);
        if (done.removed.isEmpty()) {
            reload();
            reloadCatalogAndCounts();
            return;
        }
        // The files derived from the rows (thumbnails, renders) go on the
        // pool: tens of thousands of removals would hold the GUI thread.
        workPool().start(
            [library = *m_library, removed = done.removed, highlightIds = done.highlightIds]() {
                const LibraryPaths paths(library.rootPath());
                for (const QString &id : removed) {
                    if (!isRecordId(id))
                        continue; // an id that could name a path outside thumbnails/
                    const QString thumbnail = library.thumbnailPath(id);
                    if (const std::optional<QString> real = paths.deletable(thumbnail))
                        QFile::remove(*real);
                    ThumbnailCache::shared().remove(thumbnail);
                }
                LibraryService(library).dropRenders(highlightsWithIds(highlightIds));
            });
        setRenderedHighlightIDs(m_renderedHighlightIDs - done.highlightIds);
        removeFuzzyEntries(done.removed);
        m_embeddings->removeClips(done.removed);
        reloadClips(done.removed);
        reloadCatalogAndCounts();
        letGoOn(workPool(), std::move(done), [](const Deletion &) { return false; });
    };
    writeManyInBackground(*this, valueWrites(), QStringLiteral("Couldn't Update Library Index"), body, republish);
}

void LibraryStore::deletePermanently(const QList<MediaItem> &clips)
{
    assertGuiThread();
    if (!m_library)
        return;
    const LibraryService service(*m_library);
    const LibraryPaths paths(m_library->rootPath());
    QList<MediaItem> removed;
    QStringList failedNames;
    for (const MediaItem &clip : clips) {
        bool deleted = false;
        try {
            // A file that is already missing fails too: the clip stays, and
            // the alert names it. A file that is not the library's to delete
            // (outside it, below a further link, in a folder another library
            // holds) is never deleted.
            const std::optional<QString> original = paths.deletable(service.originalPath(clip.relativePath));
            deleted = original && QFile::remove(*original);
        } catch (const LibraryServiceError &) {
            deleted = false;
        }
        if (deleted)
            removed.append(clip);
        else
            failedNames.append(clip.filename);
    }
    removeRecords(removed);
    setTrashFailures({});
    if (!failedNames.isEmpty()) {
        setPresentedError(AppError::make(QStringLiteral("Couldn't Delete %1 File(s)").arg(failedNames.size()),
                                         failedNames.mid(0, kListedFailures).join(QLatin1Char('\n'))));
    }
}

void LibraryStore::dismissTrashFailures()
{
    assertGuiThread();
    setTrashFailures({});
}

bool LibraryStore::removeRecords(const QList<MediaItem> &clips)
{
    if (!m_library || clips.isEmpty())
        return false;
    QSet<QString> clipIds;
    for (const MediaItem &clip : clips)
        clipIds.insert(clip.id);
    QSet<QString> highlightIds;
    const bool deleted = performWrite(QStringLiteral("Couldn't Update Library Index"), [&](Connection &c) {
        Statement highlights =
            withIdList(QStringLiteral("SELECT id FROM highlight WHERE clipId IN "), clipIds).prepare(c);
        while (highlights.step())
            highlightIds.insert(highlights.text(0));
        deleteClipRows(c, clipIds);
    });
    // The rows are still there after a failure: their thumbnails, renders and
    // index entries stay with them.
    if (!deleted)
        return false;

    const LibraryPaths paths(m_library->rootPath());
    for (const QString &id : clipIds) {
        if (!isRecordId(id))
            continue; // an id that could name a path outside thumbnails/
        const QString thumbnail = m_library->thumbnailPath(id);
        // A thumbnail that cannot be removed is only a stale cache file.
        if (const std::optional<QString> real = paths.deletable(thumbnail))
            QFile::remove(*real);
        ThumbnailCache::shared().remove(thumbnail);
    }
    LibraryService(*m_library).dropRenders(highlightsWithIds(highlightIds));
    setRenderedHighlightIDs(m_renderedHighlightIDs - highlightIds);
    removeFuzzyEntries(clipIds);
    m_embeddings->removeClips(clipIds);

    reloadClips(clipIds);
    reloadCatalogAndCounts();
    return true;
}

// --- Statuses, reset and the batch summary -------------------------------------------

void LibraryStore::setStatus(ClipStatus status, const QSet<QString> &clipIDs)
{
    assertGuiThread();
    if (!m_library || clipIDs.isEmpty())
        return;
    // Pure: runs on a pool thread for many clips.
    const auto body = [status, clipIDs](Connection &c) {
        SqlFragment(QStringLiteral("UPDATE mediaItem SET status = "))
            .bind(rawValue(status))
            .append(QStringLiteral(" WHERE id IN "))
            .bindList(idValues(clipIDs))
            .prepare(c)
            .run();
    };
    const auto republish = [this, clipIDs]() {
        // The status is no part of a clip's text: the indexes stay.
        reloadClips(clipIDs);
        reloadCatalogAndCounts();
    };
    if (clipIDs.size() > kMostWrittenInline)
        writeManyInBackground(*this, valueWrites(), QStringLiteral("Couldn't Set Status"), body, republish);
    else
        performWrite(QStringLiteral("Couldn't Set Status"), body, republish);
}

void LibraryStore::reset(const QSet<QString> &clipIDs, bool toNew)
{
    assertGuiThread();
    if (!m_library || clipIDs.isEmpty())
        return;
    // Filled by the write (on a pool thread for many clips), read by the
    // republishing once it has landed.
    const auto highlights = std::make_shared<QSet<QString>>();
    const auto body = [clipIDs, toNew, highlights](Connection &c) {
        Statement found = withIdList(QStringLiteral("SELECT id FROM highlight WHERE clipId IN "), clipIDs).prepare(c);
        while (found.step())
            highlights->insert(found.text(0));
        // The tags themselves stay; only the clips' links go.
        withIdList(QStringLiteral("DELETE FROM mediaFieldOption WHERE mediaItemId IN "), clipIDs).prepare(c).run();
        withIdList(QStringLiteral("DELETE FROM mediaFieldValue WHERE mediaItemId IN "), clipIDs).prepare(c).run();
        withIdList(QStringLiteral("DELETE FROM highlight WHERE clipId IN "), clipIDs).prepare(c).run();
        withIdList(QStringLiteral("UPDATE mediaItem SET description = '', name = '', aiState = NULL, aiError = NULL\n"
                                  "WHERE id IN "),
                   clipIDs)
            .prepare(c)
            .run();
        if (toNew)
            withIdList(QStringLiteral("UPDATE mediaItem SET status = 'new' WHERE id IN "), clipIDs).prepare(c).run();
    };
    const auto republish = [this, clipIDs, highlights]() {
        // Only now that the reset is committed: a failed reset keeps the
        // clips' waiting AI requests and their renders.
        const QSet<QString> highlightIds = std::exchange(*highlights, {});
        takeBackWaitingTaggingJobs(clipIDs);
        // Many highlights' renders go on the pool, as a trash's do: their
        // removals would hold the GUI thread.
        if (highlightIds.size() > kMostWrittenInline) {
            workPool().start([library = *m_library, highlightIds]() {
                LibraryService(library).dropRenders(highlightsWithIds(highlightIds));
            });
        } else {
            LibraryService(*m_library).dropRenders(highlightsWithIds(highlightIds));
        }
        setRenderedHighlightIDs(m_renderedHighlightIDs - highlightIds);
        refreshFuzzyEntries(clipIDs);
        reloadClips(clipIDs);
        reloadCatalogAndCounts();
    };
    if (clipIDs.size() > kMostWrittenInline)
        writeManyInBackground(*this, valueWrites(), QStringLiteral("Couldn't Reset Clips"), body, republish);
    else
        performWrite(QStringLiteral("Couldn't Reset Clips"), body, republish);
}

ClipBatch LibraryStore::clipBatch(const QSet<QString> &clipIDs) const
{
    assertGuiThread();
    if (!m_library || clipIDs.isEmpty())
        return {};
    try {
        return m_library->database()->read([&](Connection &c) {
            Statement s = withIdList(MediaItem::selectSql() + QStringLiteral(" WHERE id IN "), clipIDs).prepare(c);
            QList<MediaItem> clips;
            while (s.step())
                clips.append(MediaItem::fromRow(s));
            return ClipBatch(clips);
        });
    } catch (...) {
        return {}; // menus built from an empty batch offer nothing
    }
}

QSet<QString> LibraryStore::clipIDsWithAnything(const QSet<QString> &clipIDs) const
{
    assertGuiThread();
    // A failed read answers empty here; ClipHoldings tells it apart.
    return ClipHoldings::read(*this, clipIDs).value_or(QSet<QString>());
}

bool LibraryStore::hasAnything(const QSet<QString> &clipIDs) const
{
    assertGuiThread();
    if (!m_library || clipIDs.isEmpty())
        return false;
    try {
        const QVariantList ids = idValues(clipIDs);
        const std::optional<bool> any = m_library->database()->read([&](Connection &c) -> std::optional<bool> {
            Statement s = SqlFragment(QStringLiteral("SELECT EXISTS (SELECT 1 FROM mediaFieldOption WHERE mediaItemId IN "))
                              .bindList(ids)
                              .append(QStringLiteral(")\n    OR EXISTS (SELECT 1 FROM mediaFieldValue WHERE mediaItemId IN "))
                              .bindList(ids)
                              .append(QStringLiteral(")\n    OR EXISTS (SELECT 1 FROM highlight WHERE clipId IN "))
                              .bindList(ids)
                              .append(QStringLiteral(")\n    OR EXISTS (SELECT 1 FROM mediaItem WHERE id IN "))
                              .bindList(ids)
                              .append(QStringLiteral(" AND (description <> '' OR name <> ''))"))
                              .prepare(c);
            if (!s.step() || s.isNull(0))
                return std::nullopt;
            return s.int64(0) != 0;
        });
        // No answer asks for confirmation before AI tagging overwrites.
        return any.value_or(true);
    } catch (...) {
        return true;
    }
}

// --- Preferred audio track and file state ------------------------------------------

namespace {

// What one clip's turn of an audio-track run did.
struct AudioTrackEdit
{
    bool rowWritten = false;      // the original was rewritten and its row now describes it
    QSet<QString> droppedRenders; // highlights whose renders went with the old tracks
};

} // namespace

class LibraryStore::AudioTrackRun : public std::enable_shared_from_this<AudioTrackRun>
{
public:
    AudioTrackRun(LibraryStore &store, quint64 generation, QList<MediaItem> clips, PreferredAudioTrack track)
        : m_store(store), m_generation(generation), m_database(store.m_library->database()),
          m_service(*store.m_library), m_paths(store.m_library->rootPath()), m_clips(std::move(clips)), m_track(track)
    {
        ++m_store.m_audioTrackRuns;
    }

    void next()
    {
        if (!isOnOpenLibrary()) {
            end(); // closed, or another library: its own open republished everything
            return;
        }
        if (m_store.m_audioTrackGeneration != m_generation || m_index >= m_clips.size()) {
            // Done, or superseded by a newer run: what this run changed is
            // shown once either way.
            if (m_changed > 0)
                m_store.reload();
            end();
            return;
        }
        const MediaItem clip = m_clips.at(m_index++);
        QString path;
        try {
            path = m_service.originalPath(clip.relativePath);
        } catch (const LibraryServiceError &) {
            next(); // a stored path outside originals/ is never edited
            return;
        }
        // The edit and the row's refresh are one piece of the library's
        // work: a close that comes meanwhile waits for both, so a file is
        // never left edited under a row that describes its old bytes.
        auto self = shared_from_this();
        m_store.runLibraryWork<AudioTrackEdit>(
            m_store.audioTrackPool(),
            [path, clip, track = m_track, paths = m_paths, service = m_service]() {
                AudioTrackEdit edit;
                // Begun before the file's first byte is written and
                // finished once its row is: a kill in between leaves it
                // for the next open, which describes the file anew.
                std::optional<EditJournal> journal;
                const auto beginJournal = [&] {
                    EditJournal::Plan plan;
                    plan.kind = QStringLiteral("audio");
                    plan.clipId = clip.id;
                    journal.emplace(EditJournal::begin(service.library(), std::move(plan)));
                    journal->committed(); // from here on only a written row finishes it
                };
                try {
                    AudioTrackEditor::apply(track, path, paths, beginJournal);
                } catch (...) {
                    // Not a QuickTime movie, missing, unreadable, not a
                    // regular file, or a link to a file outside the
                    // library: left as it is. A write that failed midway
                    // is described anew below all the same.
                }
                if (!journal)
                    return edit;
                EditJournal::passed("audio track edited");
                try {
                    edit.droppedRenders = service.refreshFileState(clip);
                    edit.rowWritten = true;
                    journal->finish();
                } catch (...) {
                    // The journal stays: the next open writes the row.
                }
                return edit;
            },
            [self, id = clip.id](Result<AudioTrackEdit> result) {
                AudioTrackEdit edit;
                try {
                    edit = std::move(result).get();
                } catch (...) {
                    // The work catches everything.
                }
                if (edit.rowWritten && self->isOnOpenLibrary()) {
                    LibraryStore &store = self->m_store;
                    if (!edit.droppedRenders.isEmpty())
                        store.setRenderedHighlightIDs(store.m_renderedHighlightIDs - edit.droppedRenders);
                    // Re-read by the next listing; the run reloads once at its end.
                    store.m_entryCache.markStale({id});
                    ++self->m_changed;
                }
                self->next();
            });
    }

private:
    void end() { --m_store.m_audioTrackRuns; }

    bool isOnOpenLibrary() const
    {
        return m_store.m_library && m_store.m_library->database() == m_database;
    }

    LibraryStore &m_store; // outlives every callback: each has the store as context
    const quint64 m_generation;
    const std::shared_ptr<AppDatabase> m_database;
    const LibraryService m_service;
    const LibraryPaths m_paths; // resolved once for the run
    const QList<MediaItem> m_clips;
    const PreferredAudioTrack m_track;
    qsizetype m_index = 0;
    int m_changed = 0;
};

QThreadPool &LibraryStore::audioTrackPool()
{
    if (!m_audioTrackPool) {
        m_audioTrackPool = std::make_unique<QThreadPool>();
        m_audioTrackPool->setMaxThreadCount(1);
        m_audioTrackPool->setObjectName(QStringLiteral("Frondel audio tracks"));
    }
    return *m_audioTrackPool;
}

void LibraryStore::applyPreferredAudioTrack()
{
    assertGuiThread();
    if (!m_library)
        return;
    const PreferredAudioTrack track = m_prefs.preferredAudioTrack;
    QList<MediaItem> clips;
    try {
        clips = m_library->database()->read([](Connection &c) { return MediaItem::fetchAll(c); });
    } catch (...) {
        // An unreadable library edits nothing; the preference stays saved.
    }
    auto run = std::make_shared<AudioTrackRun>(*this, ++m_audioTrackGeneration, std::move(clips), track);
    run->next();
}

} // namespace frondel
