/*
 * Filters a drop against the library twice: first the dropped paths, before the caller gets its
 * answer, then the files their folders expand to, on a pool thread. take() links the steps: it
 * resolves the root once, filters, and hands the rest to expand(). Both passes go through
 * outsideLibrary(), so a path is judged by one rule. No state is kept between calls; a task
 * carries copies of what it needs.
 */
#include "Browser/FileDropReader.h"

#include "Library/Library.h"
#include "Media/LibraryService.h"
#include "Support/OffThread.h"
#include "Support/PasteboardTypes.h"

#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

namespace frondel {

bool FileDropReader::accepts(const QMimeData &data)
{
    return !filePaths(data).isEmpty();
}

QStringList FileDropReader::filePaths(const QMimeData &data)
{
    if (data.hasFormat(PasteboardTypes::kItemIds))
        return {};
    QStringList paths;
    for (const QUrl &url : data.urls()) {
        // A file URL can have an empty path, which would name no file.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

QString FileDropReader::resolvedRoot(const std::optional<QString> &libraryRoot)
{
    // No library and an empty root both give empty text, which isInsideLibrary() takes as "nothing
    // is inside", so the filter then lets every path through.
    if (!libraryRoot || libraryRoot->isEmpty())
        return {};
    return Library::resolvedPath(*libraryRoot);
}

bool FileDropReader::isInsideLibrary(const QString &path, const QString &resolvedRoot)
{
    if (resolvedRoot.isEmpty())
        return false;
    const QString resolved = Library::resolvedPath(path);
    if (resolved == resolvedRoot)
        return true;
    // The root "/" would otherwise need "//" as its prefix.
    const QString prefix = resolvedRoot.endsWith(QLatin1Char('/')) ? resolvedRoot : resolvedRoot + QLatin1Char('/');
    // With the root "/a/Lib" the prefix is "/a/Lib/": "/a/Lib/x.mov" is inside, "/a/Lib2/x.mov" is
    // not.
    return resolved.startsWith(prefix);
}

QStringList FileDropReader::outsideLibrary(const QStringList &paths, const QString &resolvedRoot)
{
    QStringList kept;
    for (const QString &path : paths) {
        if (!isInsideLibrary(path, resolvedRoot))
            kept.append(path);
    }
    return kept;
}

void FileDropReader::expand(const QStringList &paths, const QString &resolvedRoot, QObject *context,
                            std::function<void(QStringList)> done)
{
    // The captures are copies because the caller's references may be gone when the task runs;
    // `mutable` lets `done` be moved on instead of copied.
    workPool().start(
        [paths, resolvedRoot, guard = QPointer<QObject>(context), done = std::move(done)]() mutable {
            QStringList files;
            try {
                files = outsideLibrary(LibraryService::expandDirectories(paths), resolvedRoot);
            } catch (...) {
                // Expansion never fails by contract; anything else thrown
                // here counts as nothing found, since nothing may leave a
                // pool task.
                files.clear();
            }
            // The context may die on the GUI thread meanwhile: it is checked
            // there, on its own thread.
            postToGuiThread([guard, files = std::move(files), done = std::move(done)]() {
                if (guard)
                    done(files);
            });
        });
}

bool FileDropReader::take(const QMimeData &data, const std::optional<QString> &libraryRoot, QObject *context,
                          std::function<void(QStringList)> onFiles)
{
    const QString root = resolvedRoot(libraryRoot);
    const QStringList kept = outsideLibrary(filePaths(data), root);
    // Answered before a folder is opened: dropping one empty folder from outside the library still
    // returns true.
    if (kept.isEmpty())
        return false;
    expand(kept, root, context, [onFiles = std::move(onFiles)](const QStringList &files) {
        if (!files.isEmpty())
            onFiles(files);
    });
    return true;
}

} // namespace frondel
