/*
 * Decides what happens to a folder chosen for opening. present() gets a path from the panel and
 * passes it to open(), which has classify() sort it into one of three kinds. A library goes to the
 * store, an empty folder leads to a question and perhaps a new-library request, and the rest ends
 * as an error set on the store.
 */
#include "Views/App/LibraryOpenPanel.h"

#include "Library/Library.h"
#include "Library/LibraryFolder.h"
#include "Support/Alerts.h"
#include "Store/LibraryStore.h"
#include "Support/Error.h"
#include "Support/Panels.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace frondel::LibraryOpenPanel {

namespace {

AppError notALibrary()
{
    return AppError::make(
        QStringLiteral("That folder isn't a library"),
        QStringLiteral(u"Pick the folder that holds library.db, or make a new library with File \u203a New Library."));
}

} // namespace

FolderKind classify(const QString &path)
{
    // Missing paths, plain files and folders with other contents are folded into one kind, because
    // open() answers them alike.
    switch (LibraryFolder::kind(path)) {
    case LibraryFolder::Kind::Library:
        return FolderKind::Library;
    case LibraryFolder::Kind::Empty:
        return FolderKind::Empty;
    case LibraryFolder::Kind::Missing:
    case LibraryFolder::Kind::Occupied:
    case LibraryFolder::Kind::NotFolder:
        return FolderKind::NotLibrary;
    }
    return FolderKind::NotLibrary;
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

void open(const QString &path, LibraryStore &store, QWidget *window)
{
    switch (classify(path)) {
    case FolderKind::Library:
        // Whatever the store throws is caught here and becomes an alert, so callers needn't handle
        // exceptions. describe() is given the current exception, which exists only inside the
        // handler.
        try {
            store.open(path);
        } catch (...) {
            store.setPresentedError(
                AppError::make(QStringLiteral("Couldn't Open Library"), describe(std::current_exception())));
        }
        return;
    case FolderKind::Empty: {
        // An empty folder is where a new library would be made: offer it to
        // the New Library sheet.
        Alerts::Alert alert;
        alert.style = Alerts::Style::Confirmation;
        alert.title = QStringLiteral("That folder isn't a library yet.");
        // cleanPath() drops a trailing slash; without that, fileName() of "/media/Clips/" would be
        // empty.
        alert.message = QStringLiteral(u"\u201C") + QFileInfo(QDir::cleanPath(path)).fileName()
                        + QStringLiteral(u"\u201D is empty. Create a library there?");
        alert.buttons = {{QStringLiteral("Create Library Here"), Alerts::Role::Default},
                         {QStringLiteral("Cancel"), Alerts::Role::Cancel}};
        // 0 stands for the first entry of `buttons`, so reordering them changes what is confirmed.
        // Nothing is created here: the store only receives a request with the path and a fresh
        // UUID.
        if (Alerts::shared().run(alert, window) == 0)
            store.setNewLibraryRequest(LibraryStore::NewLibraryRequest{QUuid::createUuid(), path});
        return;
    }
    case FolderKind::NotLibrary:
        store.setPresentedError(notALibrary());
        return;
    }
}

} // namespace frondel::LibraryOpenPanel
