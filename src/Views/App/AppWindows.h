#pragma once
// The application's windows: it opens browser windows for BrowserRequest
// values, page windows for PageRequest values and the one settings window,
// and it is the WindowOpener the rest of the application asks.
//
// A request whose window is open brings that window forward instead of
// opening a second one: browser windows are told apart by their request's
// id (the new-window command always makes a fresh one), page windows by
// their clip. It also shows the store's error alert, once, over the window
// of the active browser.
//
// Restoring: on quit the open browser and page windows are stored in the
// order they were opened, each with its request's coded form (none for a
// browser window opened without one) and its position and size, as one JSON
// list under "Frondel.openWindows". At the next launch browser windows come
// back first (the first one shown reopens the last library), then page
// windows; with no browser window stored the last library is reopened
// before the page windows. An entry that does not read back is skipped.
// Windows closed before the quit are not stored, so closing the last window
// leaves nothing to restore.
//
// Placing: every window opens inside its screen's available area, a stored
// frame that no longer fits is moved into it (WindowPlacement).
//
// Ownership: the application object owns it; it owns the settings window
// and deletes the browser and page windows still open when it goes (each
// window deletes itself when closed). `store` must outlive it.
//
// GUI thread only.
#include "Browser/BrowserRequest.h"
#include "Browser/PageRequest.h"
#include "Support/WindowOpener.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QRect>
#include <optional>

class QWidget;

namespace frondel {

class BrowserClient;
class BrowserWindow;
class LibraryStore;
class PageWindow;
class SettingsWindow;
class NewLibraryPresenter;
class StoreAlertPresenter;

class AppWindows final : public QObject, public WindowOpener
{
    Q_OBJECT

public:
    explicit AppWindows(LibraryStore &store, QObject *parent = nullptr);
    ~AppWindows() override;

    static constexpr const char *kOpenWindowsKey = "Frondel.openWindows";

    // The first browser window of a launch, opened without a request.
    BrowserWindow *openFirstBrowserWindow();

    // Stores the windows open now (see above).
    void saveOpenWindows() const;
    // Opens the stored windows; false when none came back, and the caller
    // opens the first window as usual.
    bool restoreWindows();
    // From now on the windows are stored when the application is asked to
    // quit, before its windows close.
    void saveWindowsOnQuit();

    // WindowOpener
    void openBrowserWindow(const BrowserRequest &request) override;
    void openPageWindow(const PageRequest &request) override;
    void openSettings() override;

    // The windows open now, in the order they were opened.
    QList<BrowserWindow *> browserWindows() const;
    QList<PageWindow *> pageWindows() const;
    // The settings window once it was opened, else nullptr.
    SettingsWindow *settingsWindow() const;

    // The window whose state is `browser`, or nullptr.
    QWidget *windowOf(const BrowserClient *browser) const;
    // Where an alert goes now: the active browser's window, else the active
    // window of the application.
    QWidget *windowForAlerts() const;
    // Shows the New Library sheet for the store's requests.
    NewLibraryPresenter *newLibraryPresenter() const { return m_newLibrary; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Placement
    {
        QRect frame; // position of the frame, size of the content
        bool maximized = false;
    };

    BrowserWindow *showBrowserWindow(const std::optional<BrowserRequest> &request,
                                     const std::optional<Placement> &placement = std::nullopt);
    PageWindow *showPageWindow(const PageRequest &request, const std::optional<Placement> &placement);
    static void place(QWidget *window, const std::optional<Placement> &placement);
    PageWindow *pageWindowFor(const PageRequest &request) const;
    static void bringForward(QWidget *window);

    LibraryStore &m_store;
    QList<QPointer<BrowserWindow>> m_browserWindows;
    QList<QPointer<PageWindow>> m_pageWindows;
    // Browser and page windows together, in the order they were opened.
    QList<QPointer<QWidget>> m_openingOrder;
    bool m_quitSeen = false;
    QPointer<SettingsWindow> m_settings;
    StoreAlertPresenter *m_alerts = nullptr;
    NewLibraryPresenter *m_newLibrary = nullptr;
};

} // namespace frondel
