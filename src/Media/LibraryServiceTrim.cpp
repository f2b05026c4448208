// LibraryService: trimming and splitting a clip's stored file.
//
// Crash-consistent through an EditJournal: the new files are written beside
// the stored one under temporary names and synced, the rows are committed,
// and only then are the files renamed into place; a process killed at any
// point leaves what the next open (EditJournal::recover) rolls back or
// finishes. A failure before the commit removes the new files and leaves
// the clip as it was; the stored file is never kept under a second name.
#include "Media/LibraryService.h"

#include "Library/LibraryPaths.h"
#include "Query/ClipQuery.h"
#include "Media/ClipExporter.h"
#include "Media/EditJournal.h"
#include "Media/FileTransfer.h"
#include "Media/MediaImporter.h"
#include "Media/ThumbnailWriter.h"
#include "Models/FileNames.h"
#include "Models/Uuid.h"
#include "Support/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace frondel {

namespace {

double clamp(double value, double upper)
{
    return std::min(std::max(value, 0.0), upper);
}

MediaTimeRange secondsRange(double from, double to)
{
    const MediaTime start = MediaTime::fromSeconds(from);
    return MediaTimeRange::fromStartEnd(start, std::isfinite(to) ? MediaTime::fromSeconds(to) : MediaTime::positiveInfinity());
}

// The new first picture of a cut file, drawn while the file goes to disk;
// null when it cannot be drawn.
QImage firstPicture(const QString &moviePath)
{
    try {
        return ThumbnailWriter::picture(moviePath, MediaTime::zero(), MediaImporter::kThumbnailSize);
    } catch (const std::exception &) {
        return {};
    }
}

void writeThumbnail(const Library &library, const QString &clipId, const QImage &picture)
{
    if (picture.isNull())
        return;
    try {
        ThumbnailWriter::writeJPEG(picture, library.thumbnailsPath() + QLatin1Char('/') + clipId + QStringLiteral(".jpg"),
                                   MediaImporter::kThumbnailQuality, LibraryPaths(library.rootPath()));
    } catch (const std::exception &) {
        // A missing thumbnail is drawn as a placeholder; the cut stands.
    }
}

// The clip's stored file, for a cut that replaces it in place: its real
// location, links followed, must be the library's (LibraryPaths), so a
// stored original that links to a file elsewhere is never replaced.
QString rewritableFile(const Library &library, const MediaItem &clip)
{
    const QString path = LibraryService(library).existingFile(clip);
    if (!LibraryPaths(library.rootPath()).mayRewrite(path))
        throw LibraryServiceError(LibraryServiceError::Kind::OutsideLibrary,
                                  QStringLiteral("The clip's file is not inside the library: %1").arg(path));
    return path;
}

// `relativePath` for a file of `extension`: unchanged when it already has
// that extension in any case, else with its extension swapped.
QString withExtension(const QString &relativePath, const QString &extension)
{
    const QString name = QFileInfo(relativePath).fileName();
    if (pathExtension(name).toLower() == extension.toLower())
        return relativePath;
    const QString stem = deletingPathExtension(name);
    if (stem.isEmpty())
        return relativePath;
    return relativePath.left(relativePath.size() - name.size()) + stem + QLatin1Char('.') + extension;
}

// An edit never writes over a file that is not the clip's own.
void refuseTaken(const QString &target, const QString &stored)
{
    struct stat st;
    if (target != stored && ::lstat(QFile::encodeName(target).constData(), &st) == 0)
        throw FileSystemError(FileSystemError::Kind::Move,
                              QStringLiteral("“%1” already exists; the clip's file was left as it was.").arg(target));
}

} // namespace

LibraryService::Trim LibraryService::trimClip(const QString &id, double keepFrom, double keepTo) const
{
    const MediaItem clip = fetchClip(id);
    const QString stored = rewritableFile(m_library, clip);

    const double duration = clip.durationSeconds.value_or(std::numeric_limits<double>::infinity());
    const double keptStart = (keepFrom < 0 || std::isnan(keepFrom)) ? 0.0 : keepFrom;
    const double keptEnd = std::isnan(keepTo) ? keepTo : std::min(duration, keepTo);
    // Written so that NaN refuses too.
    if (!(keptEnd - keptStart >= kMinimumPiece))
        throw LibraryServiceError(LibraryServiceError::Kind::TrimTooShort,
                                  QStringLiteral("A trim has to keep at least half a second of the clip."));

    QList<Highlight> highlights;
    for (const HighlightEntry &entry : this->highlights(id))
        highlights.append(entry.highlight);

    if (keptStart < kWholeClipTolerance && keptEnd > duration - kWholeClipTolerance)
        return Trim{clip, highlights, {}};

    // Written beside the stored file under the journal's temporary name;
    // the stored file is not touched before the row is committed.
    const QString relative = QDir::cleanPath(clip.relativePath);
    MediaItem edited = clip;
    QString target;
    std::optional<EditJournal> journal;
    const QString written = ClipExporter::exportTrim(
        stored, secondsRange(keptStart, keptEnd), [&](const QString &extension) {
            edited.relativePath = withExtension(relative, extension);
            edited.filename = withExtension(clip.filename, extension);
            target = originalPath(edited.relativePath);
            refuseTaken(target, stored);
            EditJournal::Plan plan;
            plan.kind = QStringLiteral("trim");
            plan.clipId = id;
            plan.placements = {{{}, edited.relativePath}};
            if (target != stored)
                plan.replaced = relative;
            plan.thumbnails = {id};
            journal.emplace(EditJournal::begin(m_library, std::move(plan)));
            return journal->temporaryFor(edited.relativePath);
        });
    EditJournal::passed("exported");
    // The new file goes to disk while it is described and its first
    // picture drawn: the one waits on the disk, the others read what is
    // still in memory.
    std::future<QImage> picture = std::async(std::launch::async, [written] { return firstPicture(written); });
    std::future<void> synced = std::async(std::launch::async, [written] { EditJournal::syncToDisk(written); });
    const MediaItem redescribed = described(edited, written, keptEnd - keptStart);
    synced.get();
    const double newDuration = redescribed.durationSeconds.value_or(keptEnd - keptStart);
    journal->prepared({redescribed.relativePath, redescribed.fileHash, redescribed.fileSize});
    EditJournal::passed("prepared");

    // A failed commit leaves the clip as it was: the journal, unfinished,
    // removes the new file.
    Trim result;
    result.clip = m_library.database()->write([&](Connection &c) {
        redescribed.update(c);
        ClipQuery::touch({id}, c);
        for (Highlight h : highlights) {
            const double in = std::min(newDuration, std::max(h.inSeconds - keptStart, 0.0));
            const double out = std::min(newDuration, std::max(h.outSeconds - keptStart, 0.0));
            if (!(out - in >= kMinimumHighlight)) {
                Highlight::deleteOne(c, h.id);
                result.removedHighlights.append(h);
                continue;
            }
            h.inSeconds = in;
            h.outSeconds = out;
            h.sortIndex = result.highlights.size();
            h.update(c);
            result.highlights.append(h);
        }
        return MediaItem::fetchOne(c, id).value_or(redescribed);
    });
    journal->committed();
    EditJournal::passed("committed");
    journal->complete();
    EditJournal::passed("placed");

    dropRenders(highlights);
    writeThumbnail(m_library, id, picture.get());
    journal->finish();
    EditJournal::passed("finished");
    return result;
}

LibraryService::Split LibraryService::splitClip(const QString &id, double at) const
{
    const MediaItem clip = fetchClip(id);
    const QString stored = rewritableFile(m_library, clip);

    if (!clip.durationSeconds || !(at >= kMinimumPiece && *clip.durationSeconds - at >= kMinimumPiece))
        throw LibraryServiceError(LibraryServiceError::Kind::SplitTooShort,
                                  QStringLiteral("A split has to leave at least half a second on each side."));
    const double duration = *clip.durationSeconds;

    QList<Highlight> highlights;
    for (const HighlightEntry &entry : this->highlights(id))
        highlights.append(entry.highlight);

    MediaItem second = clip;
    second.id = makeRecordId();
    second.filename = numbered(clip.filename, 2);
    if (!clip.name.isEmpty())
        second.name = clip.name + QStringLiteral(" 2");
    if (clip.capturedAt)
        second.capturedAt = clip.capturedAt->addMSecs(std::llround(at * 1000));
    second.sourceItemId = clip.id;
    second.aiState.reset();
    second.aiError.reset();

    // Both parts are written beside the stored file under the journal's
    // temporary names; nothing in place changes before the rows commit.
    const QString relative = QDir::cleanPath(clip.relativePath);
    MediaItem first = clip;
    QString extension, firstTarget, secondTarget;
    std::optional<EditJournal> journal;
    const QString firstWritten = ClipExporter::exportTrim(stored, secondsRange(0, at), [&](const QString &ext) {
        extension = ext;
        first.relativePath = withExtension(relative, ext);
        first.filename = withExtension(clip.filename, ext);
        const QString folder = QFileInfo(relative).path();
        const QString secondName = second.id + QLatin1Char('.') + ext;
        second.relativePath = folder.isEmpty() || folder == QLatin1String(".") ? secondName : folder + QLatin1Char('/') + secondName;
        firstTarget = originalPath(first.relativePath);
        secondTarget = originalPath(second.relativePath);
        refuseTaken(firstTarget, stored);
        refuseTaken(secondTarget, stored);
        EditJournal::Plan plan;
        plan.kind = QStringLiteral("split");
        plan.clipId = id;
        plan.secondId = second.id;
        plan.placements = {{{}, first.relativePath}, {{}, second.relativePath}};
        if (firstTarget != stored)
            plan.replaced = relative;
        plan.thumbnails = {id, second.id};
        journal.emplace(EditJournal::begin(m_library, std::move(plan)));
        return journal->temporaryFor(first.relativePath);
    });
    EditJournal::passed("exported");
    // The first part goes to disk and is described while the second is
    // copied: the one waits on the disk, the other mostly reads.
    std::future<QImage> firstShown = std::async(std::launch::async, [firstWritten] { return firstPicture(firstWritten); });
    std::future<MediaItem> firstFacts = std::async(std::launch::async, [&, firstWritten, firstRow = first]() {
        EditJournal::syncToDisk(firstWritten);
        return described(firstRow, firstWritten, at);
    });
    const QString secondWritten = ClipExporter::exportTrim(stored, secondsRange(at, duration), [&](const QString &ext) {
        if (ext != extension)
            throw ClipExporter::ExportFailure(ClipExporter::incompleteMessage());
        return journal->temporaryFor(second.relativePath);
    });
    std::future<QImage> secondShown = std::async(std::launch::async, [secondWritten] { return firstPicture(secondWritten); });
    EditJournal::syncToDisk(secondWritten);
    second = described(second, secondWritten, duration - at);
    first = firstFacts.get();
    first.aiState.reset();
    first.aiError.reset();
    journal->prepared({first.relativePath, first.fileHash, first.fileSize});
    EditJournal::passed("prepared");

    // Share out the highlights.
    const double firstDuration = first.durationSeconds.value_or(at);
    const double secondDuration = second.durationSeconds.value_or(duration - at);
    QList<Highlight> firstKept, secondKept;
    int crossing = 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Highlight &h : highlights) {
        if (h.outSeconds <= at) {
            Highlight kept = h;
            kept.inSeconds = clamp(h.inSeconds, firstDuration);
            kept.outSeconds = clamp(h.outSeconds, firstDuration);
            if (kept.outSeconds - kept.inSeconds >= kMinimumHighlight) {
                kept.sortIndex = firstKept.size();
                firstKept.append(kept);
            }
        } else if (h.inSeconds >= at) {
            Highlight moved = h;
            moved.clipId = second.id;
            moved.inSeconds = clamp(h.inSeconds - at, secondDuration);
            moved.outSeconds = clamp(h.outSeconds - at, secondDuration);
            if (moved.outSeconds - moved.inSeconds >= kMinimumHighlight) {
                moved.sortIndex = secondKept.size();
                secondKept.append(moved);
            }
        } else {
            ++crossing;
            Highlight head = h;
            head.inSeconds = clamp(h.inSeconds, firstDuration);
            head.outSeconds = std::min(firstDuration, at);
            if (head.outSeconds - head.inSeconds >= kMinimumCrossingPiece) {
                head.sortIndex = firstKept.size();
                firstKept.append(head);
            }
            Highlight tail = h;
            tail.id = makeRecordId();
            tail.createdAt = now;
            tail.clipId = second.id;
            tail.inSeconds = clamp(0, secondDuration);
            tail.outSeconds = clamp(h.outSeconds - at, secondDuration);
            if (tail.outSeconds - tail.inSeconds >= kMinimumCrossingPiece) {
                tail.sortIndex = secondKept.size();
                secondKept.append(tail);
            }
        }
    }

    Split result;
    result.splitHighlights = crossing;
    // A failed commit leaves the clip as it was: the journal, unfinished,
    // removes both new files.
    m_library.database()->write([&](Connection &c) {
        first.update(c);
        second.insert(c);
        c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) SELECT ?, optionId FROM "
                                 "mediaFieldOption WHERE mediaItemId = ?"),
                  second.id, first.id);
        c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue, textValue, "
                                 "intValue)\nSELECT ?, fieldId, boolValue, textValue, intValue FROM "
                                 "mediaFieldValue WHERE mediaItemId = ?"),
                  second.id, first.id);
        c.execute(QStringLiteral("DELETE FROM highlight WHERE clipId = ?"), first.id);
        for (const Highlight &h : firstKept)
            h.insert(c);
        for (const Highlight &h : secondKept)
            h.insert(c);
        ClipQuery::touch({first.id, second.id}, c);
        result.first = MediaItem::fetchOne(c, first.id).value_or(first);
        result.second = MediaItem::fetchOne(c, second.id).value_or(second);
    });
    journal->committed();
    EditJournal::passed("committed");
    journal->complete();
    EditJournal::passed("placed");

    dropRenders(highlights);
    writeThumbnail(m_library, first.id, firstShown.get());
    writeThumbnail(m_library, second.id, secondShown.get());
    journal->finish();
    EditJournal::passed("finished");
    return result;
}

} // namespace frondel
