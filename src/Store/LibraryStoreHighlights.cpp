// LibraryStore: highlights, trim and split.
//
// The store wraps LibraryService's file work: the work runs on the global
// pool with a copy of the library, and each step continues on the GUI
// thread with the store as context. While a trim or split runs the clip's
// id stays in trimmingClipIDs or splittingClipIDs, and a second one on the
// same clip is refused: it would cut the file again with times from the
// timeline before the first cut.
#include "Store/LibraryStore.h"

#include "Database/AppDatabase.h"
#include "Browser/BrowserClient.h"
#include "Library/Library.h"
#include "Media/LibraryService.h"
#include "Models/Uuid.h"
#include "Support/Error.h"
#include "Support/OffThread.h"
#include "Support/ThumbnailCache.h"

#include <QDateTime>
#include <QHash>
#include <QThreadPool>

#include <cmath>
#include <limits>

namespace frondel {

namespace {

// Shared by trimClip and splitClip, which refuse a clip found in either busy set.
QString stillBusyMessage()
{
    return QStringLiteral("This clip is still being trimmed or split.");
}

// What a highlight write changed on disk and in the set of rows.
struct HighlightWrite
{
    // Ids taken out of m_renderedHighlightIDs once the write is back on the GUI thread.
    QSet<QString> deletedIds;
};

// The rows the specs ask for, and the ids of rows to delete.
struct HighlightPlan
{
    QList<Highlight> rows;
    // Whole rows, not just ids: dropRenders needs them after they have left the table.
    QList<Highlight> deleted;
};

// Works out the new rows without touching the database. Each range is cut to the clip: with a
// duration of 10, a spec of 8 to 12 becomes 8 to 10, and -1 to 3 becomes 0 to 3. A spec of 12 to
// 15 gets upper 10 below lower 12 and is dropped. Existing rows that no surviving spec names end
// up in deleted.
HighlightPlan planHighlights(const QString &clipId, std::optional<double> duration,
                             const QList<LibraryStore::HighlightSpec> &specs, const QList<Highlight> &existing)
{
    QHash<QString, Highlight> byId;
    for (const Highlight &h : existing)
        byId.insert(h.id, h);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    HighlightPlan plan;
    QSet<QString> kept;
    for (qsizetype position = 0; position < specs.size(); ++position) {
        const LibraryStore::HighlightSpec &spec = specs[position];
        const double start = spec.range.start.seconds();
        const double end = spec.range.end().seconds();
        // NaN is tested on its own because every comparison with it is false, so the sign check
        // would let it through.
        const double lower = std::isnan(start) || start < 0 ? 0.0 : start;
        // An end that is not finite means "to the end of the clip". Without a known duration it
        // stays infinite and the check below drops the spec.
        double upper;
        if (std::isfinite(end))
            upper = duration ? std::min(end, *duration) : end;
        else
            upper = duration ? *duration : std::numeric_limits<double>::infinity();
        // Dropped like an empty one: a row with an infinite end would be
        // stored and exported as a range that never ends.
        if (!std::isfinite(upper) || !(upper > lower))
            continue;
        // A known id starts from the stored row and so keeps its createdAt. An id with no stored
        // row is used as given for a new one, and a spec without an id gets a fresh one.
        Highlight row;
        const auto found = spec.id ? byId.constFind(*spec.id) : byId.constEnd();
        if (found != byId.constEnd()) {
            row = *found;
        } else {
            row.id = spec.id ? *spec.id : makeRecordId();
            row.clipId = clipId;
            row.createdAt = now;
        }
        row.inSeconds = lower;
        row.outSeconds = upper;
        // The position in specs, not in plan.rows: if the second of three specs is dropped, the
        // others get 0 and 2. The order holds but the numbers can have gaps.
        row.sortIndex = position;
        row.name = spec.name.trimmed();
        // Reached only by specs that passed the range check, so an existing row whose new range is
        // empty is deleted rather than left with its old range.
        kept.insert(row.id);
        plan.rows.append(row);
    }
    for (const Highlight &h : existing)
        if (!kept.contains(h.id))
            plan.deleted.append(h);
    return plan;
}

} // namespace

// Builds an alert title such as Couldn't Trim “beach.mov”, using the filename when the clip has no
// name.
QString LibraryStore::clipTitle(const QString &verb, const MediaItem &clip)
{
    return verb + QStringLiteral(" \u201C") + (clip.name.isEmpty() ? clip.filename : clip.name) + QStringLiteral("\u201D");
}

void LibraryStore::setTrimmingClipIDs(const QSet<QString> &ids)
{
    // The signal goes out only when the set really changes.
    if (ids == m_trimmingClipIDs)
        return;
    m_trimmingClipIDs = ids;
    emit trimmingClipIDsChanged();
}

void LibraryStore::setSplittingClipIDs(const QSet<QString> &ids)
{
    if (ids == m_splittingClipIDs)
        return;
    m_splittingClipIDs = ids;
    emit splittingClipIDsChanged();
}

// The cached image goes before the epoch signal, so whoever reloads on that signal does not find
// the old entry. The epoch rises even when no library is open.
void LibraryStore::thumbnailRewritten(const QString &clipId)
{
    if (m_library)
        ThumbnailCache::shared().remove(m_library->thumbnailPath(clipId));
    ++m_thumbnailEpoch;
    emit thumbnailEpochChanged();
}

// Makes specs the clip's complete highlight list: rows not named in it are deleted, so an empty
// list removes them all. It shows no error itself but hands it to done, which may be empty and
// otherwise runs once, on the GUI thread, with null for success.
void LibraryStore::writeHighlights(const MediaItem &clip, const QList<HighlightSpec> &specs,
                                   std::function<void(std::exception_ptr)> done)
{
    assertGuiThread();
    if (!m_library) {
        // No open library counts as nothing to do, not as an error, so callers that care must
        // check m_library themselves.
        if (done)
            done(nullptr);
        return;
    }
    // The worker uses its own copy, since m_library may be closed or swapped on the GUI thread
    // while it runs.
    const Library library = *m_library;
    const QString clipId = clip.id;
    const std::optional<double> duration = clip.durationSeconds;
    // The read and the write share one transaction, so a row another
    // writer adds in between is not lost or revived.
    runLibraryWork<HighlightWrite>(
        workPool(),
        [library, clipId, duration, specs]() {
            const HighlightPlan plan = library.database()->write([&](Connection &c) {
                HighlightPlan p = planHighlights(clipId, duration, specs, Highlight::fetchForClip(c, clipId));
                for (const Highlight &row : p.rows)
                    c.execute(QStringLiteral("INSERT OR REPLACE INTO highlight (id, clipId, name, inSeconds, "
                                             "outSeconds, sortIndex, createdAt) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                              row.id, row.clipId, row.name, row.inSeconds, row.outSeconds, row.sortIndex,
                              row.createdAt);
                for (const Highlight &row : p.deleted)
                    Highlight::deleteOne(c, row.id);
                return p;
            });
            // Only after the commit: a failed write keeps its renders.
            LibraryService(library).dropRenders(plan.deleted);
            HighlightWrite written;
            for (const Highlight &h : plan.deleted)
                written.deletedIds.insert(h.id);
            return written;
        },
        [this, rootPath = library.rootPath(), clipId, done](Result<HighlightWrite> result) {
            std::exception_ptr error = result.error();
            // A library closed or swapped meanwhile has nothing to republish.
            if (!error && m_library && m_library->rootPath() == rootPath) {
                setRenderedHighlightIDs(m_renderedHighlightIDs - result.get().deletedIds);
                reloadClips({clipId});
                reloadCatalog();
                reloadClipCounts();
                forEachLiveBrowser([](BrowserClient &b) { b.reloadCounts(); });
                reloadRenderIndex();
                refreshFuzzyEntries({clipId});
            }
            // Runs after the reloads, so the caller sees the refreshed store, and also runs when
            // the library was swapped and nothing was reloaded.
            if (done)
                done(error);
        });
}

void LibraryStore::saveHighlights(const MediaItem &clip, const QList<HighlightSpec> &specs)
{
    assertGuiThread();
    writeHighlights(clip, specs, [this](std::exception_ptr error) {
        if (error)
            setPresentedError(AppError::make(QStringLiteral("Couldn't Save Highlights"), describe(error)));
    });
}

// Cuts the file first, then stores the specs moved onto the new timeline; specs are given in times
// of the uncut clip. done gets true only when both the cut and the highlight write report no
// error.
void LibraryStore::trimClip(const MediaItem &clip, double keepFrom, double keepTo, const QList<HighlightSpec> &specs,
                            std::function<void(bool)> done)
{
    assertGuiThread();
    const auto finish = [done](bool ok) {
        if (done)
            done(ok);
    };
    if (!m_library) {
        finish(false);
        return;
    }
    const QString title = clipTitle(QStringLiteral("Couldn't Trim"), clip);
    // Both sets are checked, so a trim also blocks a split and the reverse. A refused call does
    // not store its specs.
    if (m_trimmingClipIDs.contains(clip.id) || m_splittingClipIDs.contains(clip.id)) {
        setPresentedError(AppError::make(title, stillBusyMessage()));
        finish(false);
        return;
    }
    // Marked before the work is queued. Check and mark both happen on the GUI thread, so no second
    // call can slip in between.
    setTrimmingClipIDs(m_trimmingClipIDs + QSet<QString>{clip.id});
    // Frees the clip before calling finish, so done may start another trim at once. It subtracts
    // from the current set, leaving marks that other clips gained meanwhile.
    const auto release = [this, id = clip.id, finish](bool ok) {
        setTrimmingClipIDs(m_trimmingClipIDs - QSet<QString>{id});
        finish(ok);
    };

    const Library library = *m_library;
    const QString id = clip.id;
    runLibraryWork<LibraryService::Trim>(
        workPool(),
        [library, id, keepFrom, keepTo]() { return LibraryService(library).trimClip(id, keepFrom, keepTo); },
        [this, clip, keepFrom, specs, title, release](Result<LibraryService::Trim> result) {
            if (!result.hasValue()) {
                // The file is as it was: keep the person's highlight edits
                // on the clip's own timeline.
                setPresentedError(AppError::make(title, describe(result.error())));
                // The clip stays busy until this write ends. Its own error is not shown, as the
                // trim's error already is.
                writeHighlights(clip, specs, [release](std::exception_ptr) { release(false); });
                return;
            }
            const LibraryService::Trim trim = std::move(result).get();
            // Clamped like a highlight's start. With keepFrom 5, a highlight of 8 to 12 becomes 3
            // to 7; one of 3 to 7 becomes -2 to 2, which planHighlights cuts to 0 to 2; one of 1
            // to 4 ends at -1 and is dropped.
            const MediaTime offset =
                MediaTime::fromSeconds(std::isnan(keepFrom) || keepFrom < 0 ? 0.0 : keepFrom);
            QList<HighlightSpec> shifted;
            shifted.reserve(specs.size());
            // Only the start moves. The id goes along so that the stored row is updated instead of
            // replaced by a new one.
            for (const HighlightSpec &spec : specs)
                shifted.append(HighlightSpec{spec.id, MediaTimeRange{spec.range.start - offset, spec.range.duration},
                                             spec.name});
            // Done before the highlight write, so the new image appears even if that write fails.
            thumbnailRewritten(clip.id);
            // Takes the clip returned by the service, not the old one, because its duration is the
            // upper limit for the shifted ranges. A successful write also reloads the clip and the
            // counts.
            writeHighlights(trim.clip, shifted, [this, title, release](std::exception_ptr error) {
                if (error) {
                    // The file is cut: the highlights the service moved onto
                    // the new timeline stay, unshifted ones would not fit.
                    setPresentedError(AppError::make(title, describe(error)));
                }
                release(!error);
            });
        });
}

// Stores the specs before the cut, the reverse of trimClip: the service is given only an id and a
// time, so unsaved edits can reach it only through the stored rows. done gets the second clip, or
// nullopt when the split did not happen.
void LibraryStore::splitClip(const MediaItem &clip, double at, const QList<HighlightSpec> &specs,
                             std::function<void(std::optional<MediaItem>)> done)
{
    assertGuiThread();
    const auto finish = [done](std::optional<MediaItem> second) {
        if (done)
            done(std::move(second));
    };
    if (!m_library) {
        finish(std::nullopt);
        return;
    }
    const QString title = clipTitle(QStringLiteral("Couldn't Split"), clip);
    if (m_trimmingClipIDs.contains(clip.id) || m_splittingClipIDs.contains(clip.id)) {
        setPresentedError(AppError::make(title, stillBusyMessage()));
        finish(std::nullopt);
        return;
    }
    // The mark covers the highlight save as well as the cut.
    setSplittingClipIDs(m_splittingClipIDs + QSet<QString>{clip.id});
    const auto release = [this, id = clip.id, finish](std::optional<MediaItem> second) {
        setSplittingClipIDs(m_splittingClipIDs - QSet<QString>{id});
        finish(std::move(second));
    };

    writeHighlights(clip, specs, [this, clip, at, title, release](std::exception_ptr saveError) {
        // If the edits cannot be stored, the file is not cut.
        if (saveError) {
            setPresentedError(AppError::make(title, describe(saveError)));
            release(std::nullopt);
            return;
        }
        // The library may have closed during the save, which writeHighlights does not report as an
        // error. The split then ends without an alert.
        if (!m_library) {
            release(std::nullopt);
            return;
        }
        const Library library = *m_library;
        const QString id = clip.id;
        runLibraryWork<LibraryService::Split>(
            workPool(),
            [library, id, at]() { return LibraryService(library).splitClip(id, at); },
            [this, title, release](Result<LibraryService::Split> result) {
                if (!result.hasValue()) {
                    setPresentedError(AppError::make(title, describe(result.error())));
                    release(std::nullopt);
                    return;
                }
                const LibraryService::Split split = std::move(result).get();
                thumbnailRewritten(split.first.id);
                // Guards only the reloads; the caller still receives the second clip. No highlight
                // write follows the cut, so the refresh that writeHighlights would do is done
                // here, for both clips.
                if (m_library) {
                    reloadClips({split.first.id, split.second.id});
                    reloadCatalog();
                    reloadClipCounts();
                    forEachLiveBrowser([](BrowserClient &b) { b.reloadCounts(); });
                    reloadRenderIndex();
                    refreshFuzzyEntries({split.first.id, split.second.id});
                }
                // Last, so that the lists already include the second clip when done receives it.
                release(split.second);
            });
    });
}

} // namespace frondel
