// LibraryService: trimming and splitting a clip's stored file.
#include "Media/LibraryService.h"

#include "Library/LibraryPaths.h"
#include "Query/ClipQuery.h"
#include "Media/ClipExporter.h"
#include "Media/FileTransfer.h"
#include "Media/MediaImporter.h"
#include "Models/FileNames.h"
#include "Models/Uuid.h"
#include "Support/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <unistd.h>

namespace frondel {

namespace {

// Removes a temporary export folder on every way out.
class ExportGuard
{
public:
    ExportGuard() = default;
    ExportGuard(const ExportGuard &) = delete;
    ExportGuard &operator=(const ExportGuard &) = delete;
    ~ExportGuard()
    {
        if (!file.isEmpty())
            LibraryService::discard(file);
    }
    QString file;
};

// The stored file a trim or split replaces, kept under a hidden name beside
// it until the database describes the new one. A hard link costs nothing;
// where the file system has none, a copy.
class PreviousFile
{
public:
    explicit PreviousFile(QString path) : m_path(std::move(path))
    {
        const QFileInfo info(m_path);
        m_backup = info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".previous-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (::link(QFile::encodeName(m_path).constData(), QFile::encodeName(m_backup).constData()) != 0)
            files::copyFile(m_path, m_backup);
    }
    PreviousFile(const PreviousFile &) = delete;
    PreviousFile &operator=(const PreviousFile &) = delete;
    // Until settled (kept or restored), the old file is put back.
    ~PreviousFile()
    {
        if (!m_settled)
            restore({});
    }

    // The change is committed: the old file goes. Freeing the blocks of a
    // large original takes a while and nobody waits for it, so it is done
    // on the shared pool (the application waits for that pool when it
    // quits).
    void drop()
    {
        m_settled = true;
        QThreadPool::globalInstance()->start([backup = m_backup]() { files::removeFile(backup); });
    }
    // The change failed: `placed` (where the new file went, when it is not
    // the stored path) is removed and the old file renamed back into place.
    void restore(const QString &placed)
    {
        m_settled = true;
        if (!placed.isEmpty() && placed != m_path)
            files::removeFile(placed);
        ::rename(QFile::encodeName(m_backup).constData(), QFile::encodeName(m_path).constData());
    }

private:
    QString m_path;
    QString m_backup;
    bool m_settled = false;
};

double clamp(double value, double upper)
{
    return std::min(std::max(value, 0.0), upper);
}

MediaTimeRange secondsRange(double from, double to)
{
    const MediaTime start = MediaTime::fromSeconds(from);
    return MediaTimeRange::fromStartEnd(start, std::isfinite(to) ? MediaTime::fromSeconds(to) : MediaTime::positiveInfinity());
}

// The name the export gives its file: the stored name without extension.
QString baseFilename(const MediaItem &clip)
{
    return deletingPathExtension(QFileInfo(clip.relativePath).fileName());
}

void writeThumbnail(const Library &library, const QString &clipId, const QString &moviePath)
{
    try {
        MediaImporter::generateThumbnail(moviePath, library.thumbnailsPath() + QLatin1Char('/') + clipId + QStringLiteral(".jpg"),
                                         MediaTime::zero());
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

// Where replaceFile() will put a file of `extension` for the stored `path`.
QString placedPath(const QString &path, const QString &newFile)
{
    const QString extension = pathExtension(QFileInfo(newFile).fileName());
    const QFileInfo info(path);
    if (extension.toLower() == pathExtension(info.fileName()).toLower())
        return path;
    const QString stem = info.path() + QLatin1Char('/') + deletingPathExtension(info.fileName());
    return extension.isEmpty() ? stem : stem + QLatin1Char('.') + extension;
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

    ExportGuard exported;
    exported.file = ClipExporter::exportTrim(stored, secondsRange(keptStart, keptEnd), baseFilename(clip));

    PreviousFile previous(stored);
    const QString placed = placedPath(stored, exported.file);
    Replacement replacement;
    try {
        replacement = replaceFile(clip, exported.file);
    } catch (...) {
        previous.restore(QFileInfo::exists(placed) && placed != stored ? placed : QString());
        throw;
    }
    const MediaItem redescribed = described(replacement.clip, replacement.path, keptEnd - keptStart);
    const double newDuration = redescribed.durationSeconds.value_or(keptEnd - keptStart);

    Trim result;
    try {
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
    } catch (...) {
        previous.restore(replacement.path);
        throw;
    }
    previous.drop();

    dropRenders(highlights);
    writeThumbnail(m_library, id, replacement.path);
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

    ExportGuard firstPart, secondPart;
    firstPart.file = ClipExporter::exportTrim(stored, secondsRange(0, at), baseFilename(clip));
    secondPart.file = ClipExporter::exportTrim(stored, secondsRange(at, duration), baseFilename(clip));

    MediaItem second = clip;
    second.id = makeRecordId();
    const QString folder = QFileInfo(clip.relativePath).path();
    const QString secondName = second.id + QLatin1Char('.') + pathExtension(QFileInfo(secondPart.file).fileName());
    second.relativePath = folder.isEmpty() || folder == QLatin1String(".") ? secondName : folder + QLatin1Char('/') + secondName;
    second.filename = numbered(clip.filename, 2);
    if (!clip.name.isEmpty())
        second.name = clip.name + QStringLiteral(" 2");
    if (clip.capturedAt)
        second.capturedAt = clip.capturedAt->addMSecs(std::llround(at * 1000));
    second.sourceItemId = clip.id;
    second.aiState.reset();
    second.aiError.reset();

    const QString secondPath = originalPath(second.relativePath);
    const QString secondFolder = QFileInfo(secondPath).path();
    if (!QDir().mkpath(secondFolder))
        throw FileSystemError::fromErrno(FileSystemError::Kind::CreateFolder, QStringLiteral("Couldn't create"),
                                         secondFolder, errno);
    files::moveFile(secondPart.file, secondPath);

    std::optional<PreviousFile> kept;
    const QString placed = placedPath(stored, firstPart.file);
    Replacement replacement;
    try {
        kept.emplace(stored);
        replacement = replaceFile(clip, firstPart.file);
    } catch (...) {
        files::removeFile(secondPath);
        if (kept)
            kept->restore(QFileInfo::exists(placed) && placed != stored ? placed : QString());
        throw;
    }
    PreviousFile &previous = *kept;

    MediaItem first = described(replacement.clip, replacement.path, at);
    first.aiState.reset();
    first.aiError.reset();
    second = described(second, secondPath, duration - at);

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
    try {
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
    } catch (...) {
        files::removeFile(secondPath);
        previous.restore(replacement.path);
        throw;
    }
    previous.drop();

    dropRenders(highlights);
    writeThumbnail(m_library, first.id, replacement.path);
    writeThumbnail(m_library, second.id, secondPath);
    return result;
}

} // namespace frondel
