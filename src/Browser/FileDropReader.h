#pragma once
// FileDropReader: turns files dropped on a browser window into the files the
// import should receive. No widgets: the browser view hands it the drop's
// QMimeData and the open library's root folder.
//
// Rules:
//   - Only local file URLs count; a drag carrying clip ids (clips dragged out
//     of this application, PasteboardTypes::kItemIds) is refused whole, even
//     though it also carries the originals' file URLs.
//   - A path that is the library folder or lies inside it once symbolic links
//     are resolved is left out; the comparison adds "/" to the root, so a
//     sibling folder whose name merely starts with the root's name passes.
//   - Kept paths stay as delivered (not the resolved form), in drop order.
//   - Folders are expanded (LibraryService::expandDirectories) on a pool
//     thread; the files found are checked against the library again, since a
//     folder may hold links into it.
//
// take() answers whether the drop is accepted: true only when the dropped
// data was read and something remains after the library filter. The
// expansion then runs off the GUI thread and `onFiles` gets the files, once,
// on the GUI thread through `context` (dropped if the context died); when
// the expansion leaves nothing, `onFiles` is not called.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMimeData;

namespace frondel {

class FileDropReader
{
public:
    // Whether a drag may be dropped: local file URLs and no clip ids.
    static bool accepts(const QMimeData &data);
    // The local file paths of the drag, in order; empty when it carries clip
    // ids.
    static QStringList filePaths(const QMimeData &data);
    // The root with links resolved, or empty text without a library.
    static QString resolvedRoot(const std::optional<QString> &libraryRoot);
    // Whether `path` (links resolved) is the root or lies inside it. Never
    // true for an empty root.
    static bool isInsideLibrary(const QString &path, const QString &resolvedRoot);
    // The paths outside the library, as delivered, in order.
    static QStringList outsideLibrary(const QStringList &paths, const QString &resolvedRoot);
    // Expands the folders (off the GUI thread), drops what lies inside the
    // library, and hands the files to `done` on the GUI thread. `done` runs
    // even with an empty list.
    static void expand(const QStringList &paths, const QString &resolvedRoot, QObject *context,
                       std::function<void(QStringList)> done);

    // The whole drop; see the header comment.
    static bool take(const QMimeData &data, const std::optional<QString> &libraryRoot, QObject *context,
                     std::function<void(QStringList)> onFiles);
};

} // namespace frondel
