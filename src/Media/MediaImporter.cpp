/*
 * Takes one movie from a source path to a database row, cheapest refusals first: extension, then
 * hash look-up, then the copy. From the copy onwards the code works on the destination file, so
 * the hash, size and thumbnail describe the bytes the library keeps, while the capture date stays
 * the source's. Exceptions become outcomes, and a failure after the copy takes the copy away
 * again. The row goes in last, so a committed clip already has its file in place. Imports share
 * the database and the folders but no mutable members.
 */
#include "Media/MediaImporter.h"

#include "Library/LibraryPaths.h"
#include "Media/AudioTrackEditor.h"
#include "Media/ContentHash.h"
#include "Support/FileSystemError.h"
#include "Media/FileTransfer.h"
#include "Media/LibraryService.h"
#include "Media/MetadataExtractor.h"
#include "Media/ThumbnailWriter.h"
#include "Models/FileNames.h"
#include "Models/Uuid.h"
#include "Support/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <sys/stat.h>

namespace frondel {

namespace {

// Extensions whose type is a movie or video (lower case). Audio-only and
// still-image types are not.
const QSet<QString> &videoExtensions()
{
    // Built on the first call and shared afterwards; C++ makes that first initialisation safe when
    // several import threads arrive at once. Entries must be lower case, because isVideo() lowers
    // the extension before looking it up.
    static const QSet<QString> extensions{
        QStringLiteral("mov"),  QStringLiteral("qt"),   QStringLiteral("mp4"),  QStringLiteral("m4v"),
        QStringLiteral("mpg"),  QStringLiteral("mpeg"), QStringLiteral("mpe"),  QStringLiteral("m1v"),
        QStringLiteral("m2v"),  QStringLiteral("m75"),  QStringLiteral("m15"),  QStringLiteral("ts"),
        QStringLiteral("mts"),  QStringLiteral("m2ts"), QStringLiteral("m2t"),  QStringLiteral("3gp"),
        QStringLiteral("3gpp"), QStringLiteral("3g2"),  QStringLiteral("3gp2"), QStringLiteral("sdv"),
        QStringLiteral("avi"),  QStringLiteral("vfw"),  QStringLiteral("dv"),   QStringLiteral("dif"),
        QStringLiteral("mkv"),  QStringLiteral("webm"), QStringLiteral("wmv"),  QStringLiteral("asf"),
        QStringLiteral("flv"),  QStringLiteral("f4v"),  QStringLiteral("ogv"),  QStringLiteral("mxf"),
    };
    return extensions;
}

// Several rows can share a hash once duplicates have been allowed; without an ORDER BY, which of
// them comes back is not fixed. Takes the connection from the caller, so the same query serves the
// early read and the check inside the write transaction.
std::optional<MediaItem> firstWithHash(Connection &c, const QString &hash)
{
    const QList<MediaItem> rows = MediaItem::fetch(c, QStringLiteral("WHERE fileHash = ? LIMIT 1"), hash);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// Leaves out the capture date, which importFile() sets itself. A fact that was not found stays
// empty instead of becoming 0: a silent movie has 0 audio channels, one that could not be opened
// has no channel count.
void applyFacts(MediaItem &item, const MetadataExtractor::Extracted &facts)
{
    const auto widen = [](const std::optional<int> &v) -> std::optional<qint64> {
        return v ? std::optional<qint64>(*v) : std::nullopt;
    };
    item.width = widen(facts.width);
    item.height = widen(facts.height);
    item.durationSeconds = facts.duration;
    item.cameraMake = facts.cameraMake;
    item.cameraModel = facts.cameraModel;
    item.lensModel = facts.lensModel;
    item.videoCodec = facts.videoCodec;
    item.frameRate = facts.frameRate;
    item.isHDR = facts.isHDR;
    item.audioChannels = widen(facts.audioChannels);
    item.audioSpatial = facts.audioSpatial;
}

// Removes the copy and the thumbnail of an import that did not happen.
// Clean-up never fails an import: a file that will not go stays.
void removeLeftovers(const QString &copy, const QString &thumbnail)
{
    files::removeFile(copy);
    // Empty when the import stopped before its thumbnail path was chosen.
    if (!thumbnail.isEmpty())
        files::removeFile(thumbnail);
}

} // namespace

QString MediaImporter::ImportOutcome::message() const
{
    return error ? describe(error) : QString();
}

MediaImporter::MediaImporter(Library library, PreferredTrackSource preferredTrack)
    : m_library(std::move(library)), m_preferredTrack(std::move(preferredTrack))
{
}

QStringList MediaImporter::filesToTry(const QStringList &paths, const QString &originalsFolder)
{
    if (originalsFolder.isEmpty())
        return LibraryService::expandDirectories(paths);
    const QString originals = QDir::cleanPath(QFileInfo(originalsFolder).absoluteFilePath());
    QStringList files;
    for (const QString &file : LibraryService::expandDirectories(paths)) {
        // Compared by whole path components: "originals-old" is not inside.
        const QString cleaned = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
        // Both sides are absolute and cleaned, so "/lib/originals/../originals/a.mov" is
        // recognised as lying inside "/lib/originals". The list keeps the path as it was given,
        // not the cleaned form.
        if (cleaned != originals && !cleaned.startsWith(originals + QLatin1Char('/')))
            files.append(file);
    }
    return files;
}

bool MediaImporter::isVideo(const QString &path)
{
    const QString extension = pathExtension(QFileInfo(path).fileName()).toLower();
    return !extension.isEmpty() && videoExtensions().contains(extension);
}

QString MediaImporter::contentHash(const QString &path)
{
    // The namespace is needed: a bare contentHash would find this member first and call itself
    // without end.
    return frondel::contentHash(path);
}

void MediaImporter::generateThumbnail(const QString &moviePath, const QString &jpegPath, const MediaTime &at,
                                      const LibraryPaths &library)
{
    // The picture is decoded before writeJPEG() is entered, so a movie that yields no frame throws
    // without touching the file at jpegPath.
    ThumbnailWriter::writeJPEG(ThumbnailWriter::picture(moviePath, at, kThumbnailSize), jpegPath, kThumbnailQuality,
                               library);
}

MediaImporter::ImportOutcome MediaImporter::importFile(const QString &path, bool allowDuplicates) const
{
    QString copied; // the destination, once the copy is in place
    try {
        if (!isVideo(path))
            return ImportOutcome::unsupported();

        QString hash;
        try {
            hash = contentHash(path);
        } catch (...) {
            return ImportOutcome::failed(std::current_exception());
        }

        const std::shared_ptr<AppDatabase> &db = m_library.database();
        if (!allowDuplicates) {
            try {
                // Spares a known file the copy, the edit and the thumbnail. It does not settle the
                // matter, since another import may insert the same content before this one reaches
                // its own transaction.
                if (auto existing = db->read([&](Connection &c) { return firstWithHash(c, hash); }))
                    return ImportOutcome::duplicate(std::move(*existing));
            } catch (...) {
                return ImportOutcome::failed(std::current_exception());
            }
        }

        // Names both the copy and the thumbnail, so two sources called clip.MOV do not compete for
        // one destination.
        const QString clipId = makeRecordId();
        const QString filename = QFileInfo(path).fileName();
        const QString extension = pathExtension(filename); // as spelled: clip.MOV stays .MOV
        const MetadataExtractor::Extracted sourceFacts = MetadataExtractor::extract(path);

        // The folder date is the capture date, else now, in the user's
        // calendar and time zone.
        const QDate folderDate = (sourceFacts.capturedAt ? *sourceFacts.capturedAt : QDateTime::currentDateTimeUtc())
                                     .toLocalTime()
                                     .date();
        // A movie captured on 31 January 2024 at 23:30 UTC and imported at UTC+1 falls on 1
        // February there and goes to "2024/02/<id>.MOV".
        const QString relativePath = QString::asprintf("%04d/%02d/", folderDate.year(), folderDate.month()) + clipId
            + QLatin1Char('.') + extension;
        const QString destination = m_library.originalsPath() + QLatin1Char('/') + relativePath;

        const QString folder = QFileInfo(destination).path();
        // mkpath() also succeeds when the folder already exists, as it does for later clips of the
        // same month.
        if (!QDir().mkpath(folder))
            return ImportOutcome::failed(std::make_exception_ptr(FileSystemError(
                FileSystemError::Kind::CreateFolder, QStringLiteral("Couldn't create the folder “%1”.").arg(folder))));
        try {
            files::copyFile(path, destination);
        } catch (...) {
            return ImportOutcome::failed(std::current_exception());
        }
        // Set only after copyFile() has returned, so the outermost catch removes nothing this
        // import did not put there.
        copied = destination;

        // From here on the copy exists: every way out but success removes it.
        const LibraryPaths paths(m_library.rootPath());
        bool rewritten = false;
        try {
            // Asked inside the try, so a preference source that throws costs the edit and not the
            // import.
            const PreferredAudioTrack preferred = m_preferredTrack ? m_preferredTrack() : PreferredAudioTrack::Stereo;
            rewritten = AudioTrackEditor::apply(preferred, destination, paths);
        } catch (...) {
            // An edit that fails leaves the copy as copied; the import goes on.
            rewritten = false;
        }

        MetadataExtractor::Extracted facts = sourceFacts;
        // An edited copy has other bytes and perhaps other tracks. With an enabled stereo track
        // and a disabled 4-channel one, the source reads as 2 channels, spatial; once the
        // 4-channel track is gone, the copy reads as 2 channels, not spatial.
        if (rewritten) {
            try {
                hash = contentHash(destination);
            } catch (...) {
                removeLeftovers(destination, {});
                return ImportOutcome::failed(std::current_exception());
            }
            facts = MetadataExtractor::extract(destination);
            // The folder was chosen by the source's date, so that date is kept whatever the edited
            // copy reports.
            facts.capturedAt = sourceFacts.capturedAt;
        }

        struct stat st;
        if (::stat(QFile::encodeName(destination).constData(), &st) != 0) {
            // Saved first, because removing the copy can overwrite errno.
            const int error = errno;
            removeLeftovers(destination, {});
            return ImportOutcome::failed(std::make_exception_ptr(FileSystemError::fromErrno(
                FileSystemError::Kind::Read, QStringLiteral("Couldn't read the attributes of"), destination, error)));
        }

        MediaItem item;
        item.id = clipId;
        item.filename = filename;
        item.relativePath = relativePath;
        item.fileHash = hash;
        item.fileSize = st.st_size;
        applyFacts(item, facts);
        // Stays empty when the movie gives no date; the current time used for the folder is not
        // passed off as a capture date.
        item.capturedAt = sourceFacts.capturedAt;
        item.importedAt = QDateTime::currentDateTimeUtc();
        item.status = QStringLiteral("new");

        const QString thumbnail = m_library.thumbnailPath(clipId);
        try {
            generateThumbnail(destination, thumbnail, MediaTime::zero(), paths);
        } catch (...) {
            // A movie without a usable first frame is imported without a
            // thumbnail; the grid shows a placeholder.
        }

        std::optional<MediaItem> existing;
        try {
            existing = db->write([&](Connection &c) -> std::optional<MediaItem> {
                if (!allowDuplicates) {
                    // After an edit, this hash is that of the edited copy, which the early look-up
                    // never searched for. Importing the same source again can therefore pass that
                    // look-up and be recognised only here.
                    if (auto found = firstWithHash(c, hash))
                        return found;
                }
                item.insert(c);
                if (m_insertStep) {
                    m_insertStep(c, item);
                    // The step may change the row through the connection, which the item in memory
                    // would not show.
                    if (auto stored = MediaItem::fetchOne(c, item.id))
                        item = std::move(*stored);
                }
                return std::nullopt;
            });
        } catch (...) {
            removeLeftovers(destination, thumbnail);
            return ImportOutcome::failed(std::current_exception());
        }
        if (existing) {
            // The existing clip has its own id and therefore its own files; only those made under
            // the new id are removed.
            removeLeftovers(destination, thumbnail);
            return ImportOutcome::duplicate(std::move(*existing));
        }
        return ImportOutcome::imported(std::move(item));
    } catch (...) {
        // Only an unexpected failure (out of memory …) reaches here.
        if (!copied.isEmpty())
            files::removeFile(copied);
        return ImportOutcome::failed(std::current_exception());
    }
}

} // namespace frondel
