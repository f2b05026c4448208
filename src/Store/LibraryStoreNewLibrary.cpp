// New libraries: creating one from the New Library sheet's draft, reading
// another library's properties as draft cards, and where libraries go.

#include "Store/LibraryStore.h"

#include "Browser/BrowserClient.h"
#include "Database/AppDatabase.h"
#include "Database/DatabaseSnapshot.h"
#include "Library/Library.h"
#include "Library/LibraryDraftWriter.h"
#include "Library/LibraryFolder.h"
#include "Media/LibraryService.h"
#include "Models/SidebarSelection.h"

#include <QDir>
#include <QStandardPaths>

namespace frondel {

QString LibraryStore::defaultLibrariesFolder()
{
    QString movies = QStandardPaths::standardLocations(QStandardPaths::MoviesLocation).value(0);
    if (movies.isEmpty())
        movies = QDir::home().filePath(QStringLiteral("Movies"));
    return QDir(movies).filePath(QStringLiteral("Frondel"));
}

void LibraryStore::createLibrary(const QString &folderPath, const QString &about,
                                 const QList<ProposedProperty> &properties)
{
    assertGuiThread();
    if (LibraryFolder::holdsLibrary(folderPath))
        throw LibraryServiceError(LibraryServiceError::Kind::Folder,
                                  folderPath + QStringLiteral(" is already a library. Open it instead."));
    // open() would refuse to close the library a long job works in and
    // return without opening: the draft would then land in that library.
    if (isJobRunning())
        throw LibraryServiceError(LibraryServiceError::Kind::Folder,
                                  QStringLiteral("Cancel or wait for the running import/export before creating a library."));

    open(folderPath);
    if (!m_library)
        return;
    setLibraryDescription(about);
    newLibraryDraft.reset();
    forEachLiveBrowser(
        [](BrowserClient &browser) { browser.setSidebarSelection(SidebarSelection::shelf(Shelf::InProgress)); });

    writeDraftProperties(*m_library->database(), properties);
    reloadCatalogAndCounts();
}

QList<ProposedProperty> LibraryStore::schemaDraft(const QString &folderPath)
{
    if (!LibraryFolder::holdsLibrary(folderPath))
        throw LibraryServiceError(LibraryServiceError::Kind::Folder,
                                  folderPath + QStringLiteral(" is not a library (no library.db inside)."));
    const std::unique_ptr<Connection> snapshot = openDatabaseSnapshot(
        QDir(folderPath).filePath(QString::fromLatin1(Library::kDatabaseFileName)), AppDatabase::migrator());
    return ProposedProperty::list(PropertySchemaDocument::exportFrom(*snapshot));
}

} // namespace frondel
