/*
 * Decides which real paths a library may delete, replace or rewrite. The constructor resolves the
 * root and the own folders once and gives each folder a standing; later calls rely on that
 * snapshot but look at the entries themselves afresh. deletable() and replaceable() share
 * located(), which rebuilds a caller's path from resolved folders, and writeTarget() adds a look
 * at what stands there. mayRewrite() instead follows links to their end and judges where they
 * lead. When the root does not resolve, all of these refuse.
 */
#include "Library/LibraryPaths.h"

#include "Library/Library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace frondel {

namespace {

// Links followed one by one before a chain counts as a loop.
constexpr int kMaxHops = 40;

// Works on the spelling alone: /lib/x/../a becomes /lib/a even when x is a link. A relative path
// is taken from the current directory.
QString absoluteCleaned(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Whether `path` lies strictly below `folder`; both resolved and cleaned.
bool isBelow(const QString &path, const QString &folder)
{
    // An empty folder is one that did not resolve; without this check every absolute path would
    // count as below it.
    if (folder.isEmpty())
        return false;
    if (folder == QLatin1String("/"))
        return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    // The slash behind the prefix keeps /lib2/a from counting as below /lib.
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

bool isSameOrBelow(const QString &path, const QString &folder)
{
    return path == folder || isBelow(path, folder);
}

// Describes a link itself, so a link to nothing still has a status. None stands for any failure of
// lstat(), not only for a missing entry.
std::optional<struct stat> linkStatus(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// What the link at `path` points to, made absolute against the link's
// folder and cleaned (not resolved further); none when `path` is no link.
std::optional<QString> linkTarget(const QString &path)
{
    QByteArray buffer(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer.data(), buffer.size() - 1);
    if (length < 0)
        return std::nullopt;
    // readlink() adds no terminator; its return value is the only sign of where the target ends.
    buffer.truncate(length);
    const QString target = QFile::decodeName(buffer);
    if (QDir::isAbsolutePath(target))
        return QDir::cleanPath(target);
    return QDir::cleanPath(QFileInfo(path).absolutePath() + QLatin1Char('/') + target);
}

// Whether `folder` or one of the folders above it holds the library.db of
// a library other than the one whose real folder is `realRoot`.
bool heldByAnotherLibrary(const QString &folder, const QString &realRoot)
{
    QString current = folder;
    for (;;) {
        const QString database = current + (current.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
            + QLatin1String(Library::kDatabaseFileName);
        // Real paths are compared because the walk may reach this library's own root under another
        // spelling, and its own database must not count as another's.
        if (linkStatus(database) && QFileInfo(current).canonicalFilePath() != realRoot)
            return true;
        const QString parent = QFileInfo(current).absolutePath();
        if (parent == current || current == QLatin1String("/"))
            return false;
        current = parent;
    }
}

} // namespace

const char *LibraryPaths::folderName(Folder folder)
{
    switch (folder) {
    case Folder::Originals:
        return Library::kOriginalsFolderName;
    case Folder::Thumbnails:
        return Library::kThumbnailsFolderName;
    case Folder::Renders:
        return Library::kRendersFolderName;
    case Folder::RemovedImages:
        return Library::kRemovedImagesFolderName;
    }
    return "";
}

// m_realRoot is computed from m_root, so the class must declare m_root first.
LibraryPaths::LibraryPaths(const QString &rootPath)
    : m_root(absoluteCleaned(rootPath)), m_realRoot(QFileInfo(m_root).canonicalFilePath())
{
    if (m_realRoot.isEmpty())
        return;
    for (std::size_t i = 0; i < kFolders; ++i) {
        Resolved &resolved = m_folders[i];
        // The index doubles as the Folder value, so the enum has to count from 0 to kFolders - 1
        // without gaps.
        const QString path = m_root + QLatin1Char('/') + QLatin1String(folderName(Folder(i)));
        if (!linkStatus(path))
            continue; // Missing
        const QFileInfo info(path);
        resolved.real = info.canonicalFilePath();
        if (resolved.real.isEmpty()) {
            continue; // a link to nothing: Missing
        }
        // Refuses a file in the folder's place and a link to the library folder or one above it.
        // For the root /v/lib, links to /v/lib and to /v both end here; otherwise library.db
        // itself would lie below an own folder.
        if (!info.isDir() || isSameOrBelow(m_realRoot, resolved.real)) {
            resolved.standing = Standing::Unsound;
            continue;
        }
        if (isBelow(resolved.real, m_realRoot)) {
            resolved.standing = Standing::Inside;
            continue;
        }
        // A link out of the library: each link of the chain, and where it
        // ends, is looked at for another library around it.
        resolved.standing = Standing::Linked;
        QString hop = path;
        // canonicalFilePath() gives only the end of a chain. For a link to /b/m that is itself a
        // link to /c/m, this loop checks both /b/m and /c/m, then stops because /c/m is no link.
        for (int n = 0; n < kMaxHops; ++n) {
            const std::optional<QString> target = linkTarget(hop);
            if (!target)
                break;
            if (heldByAnotherLibrary(*target, m_realRoot)) {
                resolved.standing = Standing::Shared;
                break;
            }
            hop = *target;
        }
        // A link in the middle of a target's path is no hop of its own, so the resolved end can
        // lie somewhere the loop never looked.
        if (resolved.standing == Standing::Linked && heldByAnotherLibrary(resolved.real, m_realRoot))
            resolved.standing = Standing::Shared;
    }
    // Two own folders that resolve into one another: a cleanup of one would
    // take the other's files for its own strays.
    std::array<bool, kFolders> overlaps{};
    for (std::size_t i = 0; i < kFolders; ++i) {
        for (std::size_t j = i + 1; j < kFolders; ++j) {
            const Resolved &a = m_folders[i];
            const Resolved &b = m_folders[j];
            if (a.real.isEmpty() || b.real.isEmpty() || a.standing == Standing::Unsound
                || b.standing == Standing::Unsound)
                continue;
            if (isSameOrBelow(a.real, b.real) || isSameOrBelow(b.real, a.real))
                overlaps[i] = overlaps[j] = true;
        }
    }
    // Marked only after all pairs are compared. With three folders resolving to one place, marking
    // the first two at once would make the pair checks skip them, and the third would keep its
    // standing.
    for (std::size_t i = 0; i < kFolders; ++i) {
        if (overlaps[i])
            m_folders[i].standing = Standing::Unsound;
    }
}

LibraryPaths::Standing LibraryPaths::standing(Folder folder) const
{
    return m_folders[std::size_t(folder)].standing;
}

QString LibraryPaths::realFolder(Folder folder) const
{
    return m_folders[std::size_t(folder)].real;
}

std::optional<QString> LibraryPaths::relativeToRoot(const QString &path) const
{
    // C calls stop at a null character, so such a path would name a different file there than it
    // does here.
    if (m_realRoot.isEmpty() || path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    const QString cleaned = absoluteCleaned(path);
    // Callers may spell the root as given or as resolved, so both are tried. An empty result means
    // the root itself, none means outside: below /lib, /lib/originals/a.mp4 gives originals/a.mp4.
    for (const QString &root : {m_root, m_realRoot}) {
        if (cleaned == root)
            return QString();
        if (isBelow(cleaned, root))
            return cleaned.mid(root == QLatin1String("/") ? 1 : root.size() + 1);
    }
    return std::nullopt;
}

std::optional<QString> LibraryPaths::deletable(const QString &path) const
{
    return located(path, false);
}

std::optional<QString> LibraryPaths::replaceable(const QString &path) const
{
    return located(path, true);
}

std::optional<QString> LibraryPaths::located(const QString &path, bool shared) const
{
    const std::optional<QString> relative = relativeToRoot(path);
    if (!relative)
        return std::nullopt;
    QStringList parts = relative->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt; // the library folder itself
    QString current = m_realRoot;
    for (std::size_t i = 0; i < kFolders; ++i) {
        if (parts.first() != QLatin1String(folderName(Folder(i))))
            continue;
        const Resolved &own = m_folders[i];
        // A folder that another library also holds is open to replaceable() but closed to
        // deletable(). Missing and Unsound folders are closed to both.
        if (own.standing != Standing::Inside && own.standing != Standing::Linked
            && !(shared && own.standing == Standing::Shared))
            return std::nullopt;
        parts.removeFirst();
        if (parts.isEmpty())
            return std::nullopt; // the own folder itself
        // The real place stands in for the name: with thumbnails linked to /fast/t,
        // thumbnails/a.jpg becomes /fast/t/a.jpg. A path that matches no own folder keeps starting
        // at the real root.
        current = own.real;
        break;
    }
    // Every folder on the way must be a real folder: no link below the own
    // folder is followed.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        current += QLatin1Char('/') + parts.at(i);
        const std::optional<struct stat> st = linkStatus(current);
        if (!st || !S_ISDIR(st->st_mode))
            return std::nullopt;
    }
    return current + QLatin1Char('/') + parts.last();
}

bool LibraryPaths::mayRewrite(const QString &path) const
{
    if (m_realRoot.isEmpty() || path.isEmpty() || path.contains(QChar(0)))
        return false;
    // Links are followed to their end, so a link in the library that leads elsewhere is judged by
    // its target. A file that does not exist resolves to nothing and is refused.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return false;
    if (isBelow(real, m_realRoot))
        return true;
    // Reached only by files outside the real root, which count when an own folder leads to where
    // they are.
    for (const Resolved &own : m_folders) {
        if ((own.standing == Standing::Inside || own.standing == Standing::Linked || own.standing == Standing::Shared)
            && isBelow(real, own.real))
            return true;
    }
    return false;
}

std::optional<LibraryPaths::WriteTarget> LibraryPaths::writeTarget(const QString &path) const
{
    const std::optional<QString> entry = replaceable(path);
    if (!entry)
        return std::nullopt;
    const std::optional<struct stat> st = linkStatus(*entry);
    // A missing entry is a valid target, since the writer creates it. A link is one too, with the
    // flag set; a folder, FIFO or device is refused below.
    if (!st || S_ISREG(st->st_mode))
        return WriteTarget{*entry, false};
    if (!S_ISLNK(st->st_mode))
        return std::nullopt;
    return WriteTarget{*entry, true};
}

bool LibraryPaths::mayRewriteInPlace(const QString &path) const
{
    if (!mayRewrite(path))
        return false;
    const std::optional<struct stat> st = linkStatus(path);
    // Changing bytes in place would show under every hard link of the file, hence the link count
    // of 1. mayRewrite() has followed a link at this name; the regular file test on the entry
    // itself rules it out.
    return st && S_ISREG(st->st_mode) && st->st_nlink == 1;
}

} // namespace frondel
