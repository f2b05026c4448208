#include "Views/App/LibraryOpenPanel.h"

#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Support/Error.h"
#include "Support/Panels.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace frondel::LibraryOpenPanel {

namespace {

bool itemExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

AppError notALibrary()
{
    return AppError::make(
        QStringLiteral("That folder isn't a library"),
        QStringLiteral(u"Pick the folder that holds library.db, or make a new library with File \u203a New Library."));
}

} // namespace

FolderKind classify(const QString &path)
{
    if (itemExists(path + QLatin1Char('/') + QLatin1String(Library::kDatabaseFileName)))
        return FolderKind::Library;
    const QFileInfo info(path);
    if (!info.exists() || !info.isDir())
        return FolderKind::NotLibrary;
    // QDir lists nothing for a folder it cannot read, which therefore counts
    // as empty; hidden items are left out unless asked for.
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    return entries.isEmpty() ? FolderKind::Empty : FolderKind::NotLibrary;
}

void present(LibraryStore &store, QWidget *window)
{
    Panels::OpenPanel panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.canCreateDirectories = false;
    panel.prompt = QStringLiteral("Open");
    panel.message = QStringLiteral(u"Choose a library folder \u2014 the one that holds library.db.");
    const QStringList chosen = Panels::shared().runOpenPanel(panel, window);
    if (chosen.isEmpty())
        return;
    open(chosen.first(), store, window);
}

void open(const QString &path, LibraryStore &store, QWidget *)
{
    switch (classify(path)) {
    case FolderKind::Library:
        try {
            store.open(path);
        } catch (...) {
            store.setPresentedError(
                AppError::make(QStringLiteral("Couldn't Open Library"), describe(std::current_exception())));
        }
        return;
    case FolderKind::Empty:
        // An empty folder is where a new library would be made. Making one
        // is the New Library sheet's work, which this application does not
        // have yet, so the folder is refused like any other non-library.
        store.setPresentedError(notALibrary());
        return;
    case FolderKind::NotLibrary:
        store.setPresentedError(notALibrary());
        return;
    }
}

} // namespace frondel::LibraryOpenPanel
