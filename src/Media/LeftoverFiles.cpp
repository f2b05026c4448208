#include "Media/LeftoverFiles.h"

#include "Library/LibraryGuide.h"
#include "Library/LibraryPaths.h"
#include "Library/LibrarySettings.h"
#include "Media/ContentHash.h"
#include "Media/EditJournal.h"
#include "Media/FileTransfer.h"
#include "Media/LibraryService.h"
#include "Media/MediaImporter.h"
#include "Models/MediaItem.h"
#include "Support/AppDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

namespace frondel {

namespace {

// The clip id form makeRecordId() writes, and nothing looser.
bool isClipId(QStringView text)
{
    static const QRegularExpression id(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return id.match(text).hasMatch();
}

// A temporary of FileTransfer::copyFile(): ".<name>.part-<8 hex digits>".
bool isTemporary(const QString &fileName)
{
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.part-[0-9a-f]{8}$"));
    return temporary.match(fileName).hasMatch();
}

// The base name of a file name: what comes before its last dot.
QStringView baseName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QStringView() : QStringView(fileName).left(dot);
}

// Whether the file's inode last changed before `cutoff` (seconds since the
// epoch). A file that cannot be looked at counts as young.
bool changedBefore(const QString &path, qint64 cutoff)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return qint64(st.st_ctim.tv_sec) < cutoff;
}

struct Row
{
    QString id;
    qint64 fileSize = 0;
    QString fileHash;
};

// Every clip's row, read once at the sweep's start. A clip's id is one
// string shared by the set and its row (a large library holds a hundred
// thousand of them while the open's other work runs).
struct Rows
{
    QSet<QString> ids;
    QHash<QString, Row> byPath; // by cleaned relativePath
};

// The hidden copy an earlier version kept of a file a trim or split
// replaced: ".<name>.previous-<UUID>". Answers <name>, or nothing.
QString previousOf(const QString &fileName)
{
    static const QRegularExpression previous(QStringLiteral(
        "^\\.(.+)\\.previous-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QRegularExpressionMatch match = previous.match(fileName);
    return match.hasMatch() ? match.captured(1) : QString();
}

qint64 sizeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
}

// Whether the hidden copy holds the bytes its row describes while the file
// at the row's path does not: an edit killed between replacing the file and
// committing the row, which the copy undoes.
bool holdsTheRowsBytes(const QString &copy, const QString &target, const Row &row)
{
    if (sizeOf(copy) != row.fileSize || sizeOf(target) == row.fileSize)
        return false;
    try {
        return contentHash(copy) == row.fileHash;
    } catch (const std::exception &) {
        return false;
    }
}

// The work folders and files media jobs leave in the system's temporary
// folder: "Frondel-trim-<UUID>", "Frondel-audio-<UUID>" (folders) and
// "frondel-ai-<UUID>.mp4".
bool isWorkFolderName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Frondel-(trim|audio)-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(name).hasMatch();
}

bool isWorkFileName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^frondel-ai-[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.mp4$"));
    return pattern.match(name).hasMatch();
}

// The name LibraryFileWriter and QSaveFile write `fileName` under until it
// is whole: "<fileName>.XXXXXX", six random letters. A suffix that reads as
// a word in one of the usual letter cases ("backup", "OLD", "Before") is a
// person's copy of the file, which a random suffix seldom resembles (and
// LibraryFileWriter's never does): it is never taken for a temporary.
bool isSaveTemporaryOf(const QString &name, const QString &fileName)
{
    static const QRegularExpression suffix(QStringLiteral("^[A-Za-z]{6}$"));
    static const QRegularExpression word(QStringLiteral("^(?:[A-Z]?[a-z]+|[A-Z]+)$"));
    if (name.size() != fileName.size() + 7 || !name.startsWith(fileName) || name.at(fileName.size()) != QLatin1Char('.'))
        return false;
    const QString random = name.right(6);
    return suffix.match(random).hasMatch() && !word.match(random).hasMatch();
}

// The regular files directly in `folder`, links left out.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
}

// This user's, not a link, and last changed before `cutoff`.
bool oursAndOlder(const QString &path, qint64 cutoff, bool folder)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != ::getuid())
        return false;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return false;
    return qint64(st.st_ctim.tv_sec) < cutoff && qint64(st.st_mtim.tv_sec) < cutoff;
}

} // namespace

LeftoverFiles::Report LeftoverFiles::sweep(const Library &library, const QDateTime &openedAt)
{
    // Filled here, outside the read: when a close stops the read, what it
    // had read (a hundred thousand rows) is freed after its connection is
    // back, so the close does not wait for that.
    Rows rows;
    library.database()->backgroundRead([&rows](Connection &c) {
        Statement statement = c.prepare(QStringLiteral("SELECT id, relativePath, fileSize, fileHash FROM mediaItem"));
        while (statement.step()) {
            const QString id = statement.text(0);
            rows.ids.insert(id);
            rows.byPath.insert(QDir::cleanPath(statement.text(1)), Row{id, statement.int64(2), statement.text(3)});
        }
    });
    // From here on the sweep works on the library's files: a close waits
    // for it (it stops between two files), and one that came first leaves
    // the files alone.
    const std::optional<Library::Work> work = library.beginWork();
    if (!work)
        return Report{};
    const qint64 cutoff = openedAt.toSecsSinceEpoch() - std::chrono::seconds(kMinimumAge).count();

    Report report;
    // Only what the library may delete, at its real location: never an
    // entry below a further link, nor one in a folder another library holds.
    const LibraryPaths paths(library.rootPath());
    const auto remove = [&](const QString &path, int &counter) {
        const std::optional<QString> real = paths.deletable(path);
        if (!real)
            return;
        if (files::removeFile(*real))
            ++counter;
        else
            ++report.kept;
    };

    // A linked originals/ outside the library folder may be another
    // library's too (both linking one folder of a drive): a copy no row here
    // names may be a clip of that library, so only partial copies go there.
    const LibraryPaths::Standing originalsStanding = paths.standing(LibraryPaths::Folder::Originals);
    const bool sweepsCopies = originalsStanding == LibraryPaths::Standing::Inside;
    const bool sweepsOriginals = sweepsCopies || originalsStanding == LibraryPaths::Standing::Linked;
    const QDir originals(library.originalsPath());
    // Symbolic links below the folder are neither followed nor removed: only
    // files we wrote.
    QDirIterator copies(originals.path(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
    while (sweepsOriginals && copies.hasNext() && !library.isClosing()) {
        const QString path = copies.next();
        const QString name = copies.fileName();
        if (isTemporary(name) || EditJournal::isTemporaryName(name)) {
            // An edit's temporaries in use are named by a live journal;
            // recovery at the open removed those of dead ones.
            if (changedBefore(path, cutoff))
                remove(path, report.temporaries);
            continue;
        }
        if (const QString previous = previousOf(name); !previous.isEmpty()) {
            if (!changedBefore(path, cutoff))
                continue;
            const QString target = copies.fileInfo().path() + QLatin1Char('/') + previous;
            const auto row = rows.byPath.constFind(QDir::cleanPath(originals.relativeFilePath(target)));
            if (row != rows.byPath.constEnd() && holdsTheRowsBytes(path, target, *row)) {
                const std::optional<QString> from = paths.deletable(path);
                const std::optional<QString> to = paths.replaceable(target);
                if (from && to && ::rename(QFile::encodeName(*from).constData(), QFile::encodeName(*to).constData()) == 0)
                    ++report.restored;
                else
                    ++report.kept;
            } else if (row != rows.byPath.constEnd() || sizeOf(target) >= 0) {
                remove(path, report.temporaries);
            } else {
                ++report.kept; // neither a row nor a file to go with it: kept, it may be all there is
            }
            continue;
        }
        if (!sweepsCopies || !isClipId(baseName(name)) || rows.byPath.contains(originals.relativeFilePath(path)))
            continue;
        if (changedBefore(path, cutoff))
            remove(path, report.copies);
    }

    // Thumbnails are named by clip ids too: one that no row here names may
    // be another library's in a linked folder. What an atomic write
    // (LibraryFileWriter) killed midway leaves beside a thumbnail goes in the
    // same pass: a folder of 100,000 thumbnails is listed once.
    const bool sweepsThumbnails = paths.standing(LibraryPaths::Folder::Thumbnails) == LibraryPaths::Standing::Inside;
    QDirIterator thumbnails(library.thumbnailsPath(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (thumbnails.hasNext() && !library.isClosing()) {
        const QString path = thumbnails.next();
        const QString name = thumbnails.fileName();
        if (name.endsWith(QLatin1String(".jpg"))) {
            const QStringView id = baseName(name);
            if (!sweepsThumbnails || !isClipId(id) || name.size() != id.size() + 4 || rows.ids.contains(id.toString()))
                continue;
            if (changedBefore(path, cutoff))
                remove(path, report.thumbnails);
            continue;
        }
        const QString thumbnail = name.left(name.size() - 7); // "<clip id>.jpg"
        if (isClipId(baseName(thumbnail)) && thumbnail.endsWith(QLatin1String(".jpg"))
            && thumbnail.size() == baseName(thumbnail).size() + 4 && isSaveTemporaryOf(name, thumbnail)
            && changedBefore(path, cutoff))
            remove(path, report.temporaries);
    }

    // The same beside the settings and the guide, and a render's description.
    for (const QString &name : filesIn(library.rootPath())) {
        const QString path = library.rootPath() + QLatin1Char('/') + name;
        if ((isSaveTemporaryOf(name, QString::fromLatin1(LibrarySettings::kFileName))
             || isSaveTemporaryOf(name, QString::fromLatin1(LibraryGuide::kFileName)))
            && changedBefore(path, cutoff))
            remove(path, report.temporaries);
    }
    const QStringList renders =
        QDir(library.rendersPath()).entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &highlight : renders) {
        if (library.isClosing())
            break;
        if (!isClipId(highlight))
            continue; // a render's folder is named by its highlight's id
        const QString folder = library.rendersPath() + QLatin1Char('/') + highlight;
        for (const QString &name : filesIn(folder)) {
            // The description of a render (the store's HighlightRender).
            if (isSaveTemporaryOf(name, QStringLiteral("render.json")) && changedBefore(folder + QLatin1Char('/') + name, cutoff))
                remove(folder + QLatin1Char('/') + name, report.temporaries);
        }
    }

    // Thumbnails an interrupted edit did not draw (or removed as stale).
    const LibraryService service(library);
    for (auto row = rows.byPath.constBegin(); row != rows.byPath.constEnd() && !library.isClosing(); ++row) {
        const QString thumbnail = library.thumbnailPath(row->id);
        if (!isClipId(row->id) || sizeOf(thumbnail) >= 0 || QFileInfo(thumbnail).isSymLink())
            continue;
        try {
            const QString original = service.originalPath(row.key());
            if (sizeOf(original) < 0)
                continue;
            MediaImporter::generateThumbnail(original, thumbnail, MediaTime::zero(), paths);
            ++report.thumbnailsDrawn;
        } catch (const std::exception &) {
            // A file without a usable first frame keeps its placeholder.
        }
    }

    // What media jobs of a process that ended leave in the system's
    // temporary folder.
    if (library.isClosing())
        return report;
    const QString temporary = QDir::tempPath();
    const QStringList entries = QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        if (library.isClosing())
            break;
        const QString path = temporary + QLatin1Char('/') + name;
        if (isWorkFolderName(name) && oursAndOlder(path, cutoff, true)) {
            if (QDir(path).removeRecursively()) // removes links inside as links
                ++report.workFiles;
            else
                ++report.kept;
        } else if (isWorkFileName(name) && oursAndOlder(path, cutoff, false)) {
            // Outside the library by design: our own name, our own file, no
            // link (oursAndOlder), so the library's check does not apply.
            if (files::removeFile(path))
                ++report.workFiles;
            else
                ++report.kept;
        }
    }

    // The user defaults' file is written the same way, beside it.
    const QFileInfo defaults(AppDefaults::fileName());
    for (const QString &name : filesIn(defaults.path())) {
        const QString path = defaults.path() + QLatin1Char('/') + name;
        // Outside the library by design: our own name, our own file, no link.
        if (isSaveTemporaryOf(name, defaults.fileName()) && oursAndOlder(path, cutoff, false)) {
            if (files::removeFile(path))
                ++report.workFiles;
            else
                ++report.kept;
        }
    }
    return report;
}

} // namespace frondel
