#include "Views/App/AppMenus.h"

#include "Browser/BrowserRequest.h"
#include "Browser/BrowserState.h"
#include "Browser/PageRequest.h"
#include "Store/LibraryStore.h"
#include "Library/RecentLibraries.h"
#include "Support/AppEvents.h"
#include "Support/Updater.h"
#include "Support/WindowOpener.h"
#include "Views/App/LibraryOpenPanel.h"
#include "Views/App/RequestTarget.h"
#include "Views/Common/CloseWindowShortcut.h"
#include "Views/Common/TextEditing.h"
#include "Views/Sheets/BulkEditSheet.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace frondel {

AppMenus::AppMenus(LibraryStore &store, QMainWindow &window) : QObject(&window), m_store(store), m_window(window)
{
    QMenuBar *bar = window.menuBar();

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    addCommand(file, Command::NewWindow, QStringLiteral("New Window"), QKeySequence(QStringLiteral("Ctrl+N")));
    file->addSeparator();
    addCommand(file, Command::NewLibrary, QStringLiteral(u"New Library\u2026"),
               QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    addCommand(file, Command::OpenLibrary, QStringLiteral(u"Open Library\u2026"),
               QKeySequence(QStringLiteral("Ctrl+O")));
    m_openRecent = file->addMenu(QStringLiteral("Open Recent"));
    file->addSeparator();
    addCommand(file, Command::ImportFiles, QStringLiteral(u"Import Files\u2026"), QKeySequence(QStringLiteral("Ctrl+I")));
    file->addSeparator();
    addCommand(file, Command::CloseLibrary, QStringLiteral("Close Library"),
               QKeySequence(QStringLiteral("Ctrl+Shift+W")));
    file->addSeparator();
    // No About item here, so the update check stands first in its group.
    if (Updater::shared().isAvailable()) {
        QAction *check = addCommand(file, Command::CheckForUpdates, QStringLiteral(u"Check for Updates\u2026"), {});
        check->setEnabled(Updater::shared().canCheck());
        connect(&Updater::shared(), &Updater::canCheckChanged, check, &QAction::setEnabled);
        connect(check, &QAction::triggered, this, []() {
            // A second click that arrives before the item was disabled
            // starts nothing: the updater no longer can check.
            if (Updater::shared().canCheck())
                Updater::shared().checkForUpdates();
        });
    }
    addCommand(file, Command::Settings, QStringLiteral(u"Settings\u2026"), QKeySequence(QStringLiteral("Ctrl+,")));
    file->addSeparator();
    addCommand(file, Command::CloseWindow, QStringLiteral("Close Window"), CloseWindowShortcut::keys());
    addCommand(file, Command::Quit, QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q")));

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    addCommand(edit, Command::Cut, QStringLiteral("Cut"), QKeySequence(QStringLiteral("Ctrl+X")));
    addCommand(edit, Command::Copy, QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")));
    addCommand(edit, Command::Paste, QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+V")));
    edit->addSeparator();
    addCommand(edit, Command::SelectAll, QStringLiteral("Select All"), QKeySequence(QStringLiteral("Ctrl+A")));
    edit->addSeparator();
    addCommand(edit, Command::EditClip, QStringLiteral(u"Edit Clip\u2026"), QKeySequence(QStringLiteral("Ctrl+E")));
    addCommand(edit, Command::MarkAsReady, QStringLiteral("Mark as Ready"), QKeySequence(QStringLiteral("Ctrl+R")));
    edit->addSeparator();
    // Command with the Delete key of a Mac keyboard: Backspace here.
    addCommand(edit, Command::MoveToTrash, QStringLiteral("Move to Trash"),
               QKeySequence(QStringLiteral("Ctrl+Backspace")));

    m_library = bar->addMenu(QStringLiteral("&Library"));
    addCommand(m_library, Command::AskForClips, QStringLiteral(u"Ask for Clips\u2026"),
               QKeySequence(QStringLiteral("Ctrl+K")));
    addCommand(m_library, Command::Find, QStringLiteral(u"Find\u2026"), QKeySequence(QStringLiteral("Ctrl+F")));
    m_library->addSeparator();
    addCommand(m_library, Command::ManageProperties, QStringLiteral(u"Manage Properties\u2026"),
               QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    m_library->addSeparator();
    addCommand(m_library, Command::RebuildMetadata, QStringLiteral("Rebuild Metadata"), QKeySequence());

    connect(action(Command::NewWindow), &QAction::triggered, this,
            []() { WindowOpener::shared().openBrowserWindow(BrowserRequest::newWindow()); });
    connect(action(Command::OpenLibrary), &QAction::triggered, this,
            [this]() { LibraryOpenPanel::present(m_store, &m_window); });
    connect(action(Command::NewLibrary), &QAction::triggered, this, [this]() {
        m_store.setNewLibraryRequest(LibraryStore::NewLibraryRequest{QUuid::createUuid(), std::nullopt});
    });
    connect(action(Command::ImportFiles), &QAction::triggered, this, []() { emit AppEvents::shared().importFiles(); });
    connect(action(Command::CloseLibrary), &QAction::triggered, this, [this]() { m_store.close(); });
    connect(action(Command::EditClip), &QAction::triggered, this, &AppMenus::editClip);
    connect(action(Command::MarkAsReady), &QAction::triggered, this, &AppMenus::markAsReady);
    connect(action(Command::MoveToTrash), &QAction::triggered, this, &AppMenus::moveToTrash);
    // Only the active browser's filter bar acts on it.
    connect(action(Command::Find), &QAction::triggered, this, []() { emit AppEvents::shared().focusSearch(); });
    connect(action(Command::RebuildMetadata), &QAction::triggered, this, [this]() { m_store.rebuildMetadata(); });
    connect(action(Command::AskForClips), &QAction::triggered, this, [this]() {
        // Never a page window's state: applying an Ask there would close its
        // page and with it the window.
        auto *active = qobject_cast<BrowserState *>(m_store.activeBrowser());
        if (active && !active->isPageWindow())
            active->setShowAskBar(true);
    });
    connect(action(Command::ManageProperties), &QAction::triggered, this,
            []() { WindowOpener::openSettingsAt(WindowOpener::kPropertiesTab); });
    connect(action(Command::Settings), &QAction::triggered, this, []() { WindowOpener::shared().openSettings(); });
    connect(action(Command::CloseWindow), &QAction::triggered, &m_window, &QWidget::close);
    // Quitting does no extra work: the open library stays the one the next
    // launch reopens.
    connect(action(Command::Quit), &QAction::triggered, this, []() { QCoreApplication::quit(); });
    for (Command command : {Command::Cut, Command::Copy, Command::Paste, Command::SelectAll}) {
        connect(action(command), &QAction::triggered, this, [this, command]() { runClipboardCommand(command); });
    }

    for (QMenu *menu : {file, edit, m_library})
        connect(menu, &QMenu::aboutToShow, this, &AppMenus::refresh);
    connect(m_openRecent, &QMenu::aboutToShow, this, &AppMenus::rebuildOpenRecent);
    connect(&m_store, &LibraryStore::libraryChanged, this, &AppMenus::refresh);
    // The job slot has no signal of its own: a job publishes its progress
    // when it starts, and takes it away just before it frees the slot, so
    // the rules are read again one turn later, when the slot is settled.
    connect(&m_store, &LibraryStore::importProgressChanged, this, &AppMenus::refresh, Qt::QueuedConnection);
    connect(&m_store, &LibraryStore::recentLibrariesChanged, this, &AppMenus::refresh);
    connect(&m_store, &LibraryStore::activeBrowserIDChanged, this, &AppMenus::refresh);
    refresh();
}

QAction *AppMenus::addCommand(QMenu *menu, Command command, const QString &title, const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(title);
    action->setShortcut(shortcut);
    // Shortcuts reach the window's actions while any of its widgets has the
    // focus; a text field still takes the standard editing keys first.
    action->setShortcutContext(Qt::WindowShortcut);
    m_actions.insert(command, action);
    return action;
}

QList<QAction *> AppMenus::openRecentItems()
{
    rebuildOpenRecent();
    return m_openRecent->actions();
}

void AppMenus::refresh()
{
    const bool libraryOpen = m_store.hasLibrary();
    const bool jobRunning = m_store.isJobRunning();
    action(Command::NewWindow)->setEnabled(libraryOpen);
    action(Command::OpenLibrary)->setEnabled(!jobRunning);
    action(Command::NewLibrary)->setEnabled(!jobRunning);
    action(Command::CloseLibrary)->setEnabled(libraryOpen && !jobRunning);
    action(Command::ImportFiles)->setEnabled(libraryOpen);
    action(Command::RebuildMetadata)->setEnabled(libraryOpen && !m_store.importProgress());
    action(Command::Find)->setEnabled(libraryOpen);
    action(Command::ManageProperties)->setEnabled(libraryOpen);
    watchActiveBrowser();
    const BrowserState *active = m_watched.data();
    action(Command::MarkAsReady)->setEnabled(active && (active->page() || !active->selectedItemIDs().isEmpty()));
    action(Command::MoveToTrash)->setEnabled(active && !active->selectedItemIDs().isEmpty());
    action(Command::AskForClips)->setEnabled(libraryOpen && !(active && active->isPageWindow()));
    // The stored list is read each time: the welcome screen edits it
    // directly when an entry is removed or relocated.
    m_openRecent->menuAction()->setEnabled(!RecentLibraries::all().isEmpty() && !jobRunning);
}

void AppMenus::rebuildOpenRecent()
{
    const QStringList recents = RecentLibraries::all();
    m_openRecent->clear();
    for (const QString &path : recents) {
        // Folders of the same name get items of the same title; each opens
        // its own path.
        QAction *item = m_openRecent->addAction(QFileInfo(path).fileName());
        item->setData(path);
        item->setToolTip(path);
        connect(item, &QAction::triggered, this, [this, path]() { m_store.openRecent(path); });
    }
    if (!recents.isEmpty()) {
        m_openRecent->addSeparator();
        QAction *clear = m_openRecent->addAction(QStringLiteral("Clear Menu"));
        connect(clear, &QAction::triggered, this, [this]() { m_store.clearRecents(); });
    }
}

void AppMenus::watchActiveBrowser()
{
    // The active browser can change without a signal (its window closed and
    // the store fell back to another), so it is looked up on every refresh.
    auto *active = qobject_cast<BrowserState *>(m_store.activeBrowser());
    if (active == m_watched && !m_watchConnections.isEmpty())
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_watchConnections))
        disconnect(connection);
    m_watchConnections.clear();
    m_watched = active;
    if (!active)
        return;
    m_watchConnections << connect(active, &BrowserState::selectedItemIDsChanged, this, &AppMenus::refresh)
                       << connect(active, &BrowserState::pageChanged, this, &AppMenus::refresh)
                       << connect(active, &QObject::destroyed, this, &AppMenus::refresh, Qt::QueuedConnection);
}

void AppMenus::runClipboardCommand(Command command)
{
    if (QWidget *text = TextEditing::focusedTextWidget()) {
        switch (command) {
        case Command::Cut:
            TextEditing::cut(text);
            break;
        case Command::Copy:
            TextEditing::copy(text);
            break;
        case Command::Paste:
            TextEditing::paste(text);
            break;
        case Command::SelectAll:
            TextEditing::selectAll(text);
            break;
        default:
            break;
        }
        return;
    }
    auto *active = qobject_cast<BrowserState *>(m_store.activeBrowser());
    switch (command) {
    case Command::Cut:
        // Clips are not cut: only text is.
        break;
    case Command::Copy:
        if (active)
            active->copySelectionToPasteboard();
        break;
    case Command::Paste:
        pasteFiles();
        break;
    case Command::SelectAll:
        if (active)
            active->selectAll();
        break;
    default:
        break;
    }
}

void AppMenus::pasteFiles()
{
    auto *active = qobject_cast<BrowserState *>(m_store.activeBrowser());
    if (!active || !active->isPageWindow()) {
        m_store.importFromPasteboard();
        return;
    }
    // A page window has no import sheet: the files go to the browser window
    // active last, or straight to the import when none is open.
    QStringList paths;
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData()) {
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                paths.append(url.toLocalFile());
        }
    }
    if (paths.isEmpty())
        return;
    if (BrowserState *target = RequestTarget::browserForRequests(m_store))
        target->requestImport(paths);
    else
        m_store.importFiles(paths);
}

void AppMenus::markAsReady()
{
    if (TextEditing::isEditingText())
        return;
    auto *active = qobject_cast<BrowserState *>(m_store.activeBrowser());
    if (!active)
        return;
    // A page's clip alone, whatever is selected; otherwise the selection.
    const QSet<QString> ids = active->page() ? QSet<QString>{active->page()->id} : active->selectedItemIDs();
    if (!ids.isEmpty())
        m_store.setStatus(ClipStatus::Ready, ids);
}

void AppMenus::editClip()
{
    if (TextEditing::isEditingText())
        return;
    auto *active = qobject_cast<BrowserState *>(m_store.activeBrowser());
    if (!active)
        return;
    if (active->page()) {
        active->beginEditing(nullptr);
        return;
    }
    if (const std::optional<LibraryEntry> entry = active->editableSelectedClip()) {
        // An open page window of that clip comes forward instead.
        WindowOpener::shared().openPageWindow(PageRequest{entry->clip.id, true});
        return;
    }
    const QSet<QString> selected = active->selectedItemIDs();
    if (selected.size() > 1)
        BulkEditSheet::showUnlessWithAI(m_store, *active, selected);
}

void AppMenus::moveToTrash()
{
    if (TextEditing::isEditingText())
        return;
    auto *active = qobject_cast<BrowserState *>(m_store.activeBrowser());
    if (!active || active->selectedItemIDs().isEmpty())
        return;
    // The window asks first; nothing moves until the user confirms.
    active->setPendingDeletion(BrowserState::PendingDeletion{active->selectedItemIDs()});
}

} // namespace frondel
