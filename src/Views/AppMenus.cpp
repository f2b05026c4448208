#include "Views/AppMenus.h"

#include "Library/BrowserRequest.h"
#include "Library/LibraryStore.h"
#include "Library/RecentLibraries.h"
#include "Support/WindowOpener.h"
#include "Views/LibraryOpenPanel.h"
#include "Views/TextEditing.h"

#include <QAction>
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
    addCommand(file, Command::OpenLibrary, QStringLiteral(u"Open Library\u2026"),
               QKeySequence(QStringLiteral("Ctrl+O")));
    m_openRecent = file->addMenu(QStringLiteral("Open Recent"));
    file->addSeparator();
    addCommand(file, Command::CloseLibrary, QStringLiteral("Close Library"),
               QKeySequence(QStringLiteral("Ctrl+Shift+W")));
    file->addSeparator();
    addCommand(file, Command::Settings, QStringLiteral(u"Settings\u2026"), QKeySequence(QStringLiteral("Ctrl+,")));
    file->addSeparator();
    addCommand(file, Command::CloseWindow, QStringLiteral("Close Window"), QKeySequence(QStringLiteral("Ctrl+W")));
    addCommand(file, Command::Quit, QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q")));

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    addCommand(edit, Command::Cut, QStringLiteral("Cut"), QKeySequence(QStringLiteral("Ctrl+X")));
    addCommand(edit, Command::Copy, QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")));
    addCommand(edit, Command::Paste, QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+V")));
    edit->addSeparator();
    addCommand(edit, Command::SelectAll, QStringLiteral("Select All"), QKeySequence(QStringLiteral("Ctrl+A")));

    connect(action(Command::NewWindow), &QAction::triggered, this,
            []() { WindowOpener::shared().openBrowserWindow(BrowserRequest::newWindow()); });
    connect(action(Command::OpenLibrary), &QAction::triggered, this,
            [this]() { LibraryOpenPanel::present(m_store, &m_window); });
    connect(action(Command::CloseLibrary), &QAction::triggered, this, [this]() { m_store.close(); });
    connect(action(Command::Settings), &QAction::triggered, this, []() { WindowOpener::shared().openSettings(); });
    connect(action(Command::CloseWindow), &QAction::triggered, &m_window, &QWidget::close);
    // Quitting does no extra work: the open library stays the one the next
    // launch reopens.
    connect(action(Command::Quit), &QAction::triggered, this, []() { QCoreApplication::quit(); });
    for (Command command : {Command::Cut, Command::Copy, Command::Paste, Command::SelectAll}) {
        connect(action(command), &QAction::triggered, this, [this, command]() { runClipboardCommand(command); });
    }

    for (QMenu *menu : {file, edit})
        connect(menu, &QMenu::aboutToShow, this, &AppMenus::refresh);
    connect(m_openRecent, &QMenu::aboutToShow, this, &AppMenus::rebuildOpenRecent);
    connect(&m_store, &LibraryStore::libraryChanged, this, &AppMenus::refresh);
    // The job slot has no signal of its own: a job publishes its progress
    // when it starts, and takes it away just before it frees the slot, so
    // the rules are read again one turn later, when the slot is settled.
    connect(&m_store, &LibraryStore::importProgressChanged, this, &AppMenus::refresh, Qt::QueuedConnection);
    connect(&m_store, &LibraryStore::recentLibrariesChanged, this, &AppMenus::refresh);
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
    action(Command::CloseLibrary)->setEnabled(libraryOpen && !jobRunning);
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

void AppMenus::runClipboardCommand(Command command)
{
    QWidget *text = TextEditing::focusedTextWidget();
    if (!text) {
        // The clips' own clipboard commands belong to the clip browser,
        // which is not part of the application yet: with no text being
        // edited these commands have nothing to act on.
        return;
    }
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
}

} // namespace frondel
