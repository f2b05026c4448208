/*
 * Classifies a path by the entry itself first and then, for a folder, by what its listing holds.
 */
#include "Library/LibraryFolder.h"

#include "Library/Library.h"

#include <QDir>
#include <QFileInfo>

namespace frondel::LibraryFolder {

namespace {

bool itemExists(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link to nothing counts as an item only through isSymLink().
    return info.exists() || info.isSymLink();
}

} // namespace

bool holdsLibrary(const QString &folder)
{
    return itemExists(folder + QLatin1Char('/') + QLatin1String(Library::kDatabaseFileName));
}

bool isEmpty(const QString &folder)
{
    // QDir::System makes links to nothing and special files count as entries too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty();
}

Kind kind(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Kind::Missing;
    if (!info.isDir())
        return Kind::NotFolder;
    if (holdsLibrary(path))
        return Kind::Library;
    return isEmpty(path) ? Kind::Empty : Kind::Occupied;
}

} // namespace frondel::LibraryFolder
