#pragma once
// A browser window: the root view (welcome screen or main browser layout),
// the menus, and the toolbar's title item while a library is open. It owns
// its window state, which registered with the store when it was made.
//
// When first shown it installs the click-away focus filter (once per
// process), makes itself the active browser and, while no library is open,
// has the store reopen the last library (a failure leaves the welcome
// screen, without an alert). Whenever it becomes the active window it makes
// itself the active browser again; nothing changes when it closes (the store
// falls back to its first live browser).
//
// It opens the page window asked for by AppEvents::openPageWindow only while
// its own state is the store's active browser, so one request opens one
// window whatever the number of browser windows (and none while a page
// window is the active browser).
//
// Window title: the library folder's name, "Frondel" with none open; the
// window represents the library folder.
//
// GUI thread only. Deletes itself when closed. `store` must outlive it.
#include "Browser/BrowserRequest.h"

#include <QMainWindow>
#include <optional>

class QToolBar;

namespace frondel {

class AppMenus;
class BrowserState;
class LibraryStore;
class TooltipLayer;
class LibraryTitle;
class RootView;

class BrowserWindow final : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 1500;
    static constexpr int kDefaultHeight = 940;
    static constexpr int kMinimumWidth = 1000;
    static constexpr int kMinimumHeight = 640;

    BrowserWindow(LibraryStore &store, const std::optional<BrowserRequest> &request, QWidget *parent = nullptr);

    const std::optional<BrowserRequest> &request() const { return m_request; }
    BrowserState &browser() const { return *m_browser; }
    RootView *rootView() const { return m_root; }
    AppMenus *menus() const { return m_menus; }
    // The layer drawing the window's tip (TooltipState::of finds its state).
    TooltipLayer *tooltipLayer() const { return m_tooltips; }
    LibraryTitle *libraryTitle() const { return m_title; }
    QToolBar *titleBar() const { return m_toolbar; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void firstShown();
    void becameActiveBrowser();
    void updateTitle();

    LibraryStore &m_store;
    const std::optional<BrowserRequest> m_request;
    BrowserState *m_browser = nullptr;
    RootView *m_root = nullptr;
    AppMenus *m_menus = nullptr;
    TooltipLayer *m_tooltips = nullptr;
    QToolBar *m_toolbar = nullptr;
    LibraryTitle *m_title = nullptr;
    bool m_shown = false;
};

} // namespace frondel
