#pragma once
// The menu bar of a browser or page window: the library and window commands
// of the File menu with "Open Recent" and "Import Files…", the Edit menu's
// clipboard commands, which serve the text being edited first, and clip
// commands, and the "Library" menu of commands on the whole open library.
//
// Adding a command: a Command value, one addCommand() into its menu (the
// Library menu is libraryMenu()), its triggered connection in the
// constructor and its rule in refresh().
//
// Every command acts on the shared store, or on the store's active browser
// (the window that became active last), never on the window whose menu bar
// was used: with windows of their own menu bars this is the same window
// whenever a person uses them. Requests that open a sheet over a browser
// window (paste, import) never go to a page window's state: with a page
// window active they go to the browser window active last (RequestTarget).
//
// Text editing first: while a text field or text view has the focus, Cut,
// Copy, Paste and Select All act on its text, and Edit Clip…, Mark as Ready
// and Move to Trash do nothing.
//
// Enable rules ("library open": the store has a library; "job running": a
// long job holds the store's job slot; "active": the store's active
// browser):
//   New Window, Import Files…   need a library open
//   Open Library…               disabled while a job runs
//   Open Recent                 disabled while a job runs or the recent list is empty
//   Close Library               needs a library open, disabled while a job runs
//   Mark as Ready               needs an active browser with a page or a selected clip
//   Move to Trash               needs an active browser with a selected clip
//   Find…                       needs a library open
//   Manage Properties…          needs a library open
//   Rebuild Metadata            needs a library open, disabled while a job's progress shows
//   Check for Updates…          only present when the installed Updater is
//                               available; enabled while it can check
// They are re-evaluated whenever the store or the active browser publishes
// a change they read, and each time a menu opens. A disabled item's
// shortcut does nothing.
//
// GUI thread only.
#include <QList>
#include <QMap>
#include <QPointer>
#include <QObject>

class QAction;
class QMainWindow;
class QMenu;

namespace frondel {

class BrowserState;
class LibraryStore;

class AppMenus final : public QObject
{
    Q_OBJECT

public:
    enum class Command {
        NewWindow,
        OpenLibrary,
        ImportFiles,
        CloseLibrary,
        CheckForUpdates,
        Settings,
        CloseWindow,
        Quit,
        Cut,
        Copy,
        Paste,
        SelectAll,
        EditClip,
        MarkAsReady,
        MoveToTrash,
        Find,
        RebuildMetadata,
        NewLibrary,
        ManageProperties,
        AskForClips,
    };

    // Fills `window`'s menu bar. `store` must outlive the menus, which are
    // children of the window.
    AppMenus(LibraryStore &store, QMainWindow &window);

    // The command's item, or nullptr for one this menu bar leaves out.
    QAction *action(Command command) const { return m_actions.value(command); }
    QMenu *openRecentMenu() const { return m_openRecent; }
    // The "Library" menu, after Edit.
    QMenu *libraryMenu() const { return m_library; }
    // The items "Open Recent" shows when opened now, "Clear Menu" included.
    QList<QAction *> openRecentItems();

    // Re-evaluates every enable rule.
    void refresh();

private:
    QAction *addCommand(QMenu *menu, Command command, const QString &title, const QKeySequence &shortcut);
    // Rebuilt each time the submenu opens, never while one of its items is
    // running (opening a library changes the list).
    void rebuildOpenRecent();
    void runClipboardCommand(Command command);
    void pasteFiles();
    void markAsReady();
    // "Edit Clip…": the active page into edit mode; else the one editable
    // selected clip's page window, opened to edit; else, with several
    // clips selected and none with the AI, the bulk edit sheet.
    void editClip();
    void moveToTrash();
    // Follows the active browser's selection and page.
    void watchActiveBrowser();

    LibraryStore &m_store;
    QMainWindow &m_window;
    QMap<Command, QAction *> m_actions;
    QMenu *m_openRecent = nullptr;
    QMenu *m_library = nullptr;
    QPointer<BrowserState> m_watched;
    QList<QMetaObject::Connection> m_watchConnections;
};

} // namespace frondel
