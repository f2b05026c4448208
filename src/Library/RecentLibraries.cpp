/*
 * Edits the stored list as a whole: noteOpened() and remove() read it, change a copy and write it
 * back, both matching on the spelling entryFor() gives.
 */
#include "Library/RecentLibraries.h"

#include "Support/AppDefaults.h"

namespace frondel {

namespace {

const QString kListKey = QString::fromLatin1(AppDefaults::kRecentLibrariesKey);
const QString kLastLibraryKey = QString::fromLatin1(AppDefaults::kLibraryPathKey);

// A folder URL's path has no trailing slash; paths handed in as text may.
QString entryFor(const QString &folderPath)
{
    // The length test below keeps the root "/" whole, while "/clips//" becomes "/clips".
    QString path = folderPath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

void seedFromLegacyKeyIfNeeded()
{
    if (AppDefaults::contains(kListKey))
        return;
    if (const std::optional<QString> last = AppDefaults::string(kLastLibraryKey))
        AppDefaults::setStringList(kListKey, QStringList{*last});
}

} // namespace

QStringList RecentLibraries::all()
{
    seedFromLegacyKeyIfNeeded();
    return AppDefaults::stringList(kListKey);
}

void RecentLibraries::noteOpened(const QString &folderPath)
{
    // Must run before the list is stored below: once its key exists, the last opened library is no
    // longer taken over.
    seedFromLegacyKeyIfNeeded();
    const QString entry = entryFor(folderPath);
    QStringList list = AppDefaults::stringList(kListKey);
    list.removeAll(entry);
    list.prepend(entry);
    // A new path on a full list makes eleven entries; the cut drops the last.
    if (list.size() > kCapacity)
        list.resize(kCapacity);
    AppDefaults::setStringList(kListKey, list);
}

void RecentLibraries::remove(const QString &folderPath)
{
    QStringList list = AppDefaults::stringList(kListKey);
    list.removeAll(entryFor(folderPath));
    AppDefaults::setStringList(kListKey, list);
}

} // namespace frondel
