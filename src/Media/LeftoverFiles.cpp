#include "Media/LeftoverFiles.h"

#include "Library/LibraryPaths.h"
#include "Media/FileTransfer.h"
#include "Models/MediaItem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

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

struct Rows
{
    QSet<QString> relativePaths; // cleaned
    QSet<QString> ids;
};

} // namespace

LeftoverFiles::Report LeftoverFiles::sweep(const Library &library, const QDateTime &openedAt)
{
    const Rows rows = library.database()->backgroundRead([](Connection &c) {
        Rows found;
        Statement statement = c.prepare(QStringLiteral("SELECT id, relativePath FROM mediaItem"));
        while (statement.step()) {
            found.ids.insert(statement.text(0));
            found.relativePaths.insert(QDir::cleanPath(statement.text(1)));
        }
        return found;
    });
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
    while (sweepsOriginals && copies.hasNext()) {
        const QString path = copies.next();
        const QString name = copies.fileName();
        if (isTemporary(name)) {
            if (changedBefore(path, cutoff))
                remove(path, report.temporaries);
            continue;
        }
        if (!sweepsCopies || !isClipId(baseName(name)) || rows.relativePaths.contains(originals.relativeFilePath(path)))
            continue;
        if (changedBefore(path, cutoff))
            remove(path, report.copies);
    }

    // Thumbnails are named by clip ids too: one that no row here names may
    // be another library's in a linked folder.
    const bool sweepsThumbnails = paths.standing(LibraryPaths::Folder::Thumbnails) == LibraryPaths::Standing::Inside;
    QDirIterator thumbnails(library.thumbnailsPath(), {QStringLiteral("*.jpg")},
                            QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (sweepsThumbnails && thumbnails.hasNext()) {
        const QString path = thumbnails.next();
        const QString name = thumbnails.fileName();
        const QStringView id = baseName(name);
        if (!isClipId(id) || name.size() != id.size() + 4 || rows.ids.contains(id.toString()))
            continue;
        if (changedBefore(path, cutoff))
            remove(path, report.thumbnails);
    }
    return report;
}

} // namespace frondel
