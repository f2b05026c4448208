#pragma once
// The application: made once by main(), it installs the widget
// implementations of the seams (panels, alerts, desktop, windows), makes
// the one LibraryStore of the process and opens the windows of the last
// session (or the first browser window, which reopens the last library),
// then, once the event loop runs, offers to move a copy run from Downloads
// or a removable drive into ~/Applications.
//
// The store lives as long as the application object; closing every window
// does not release it. Quitting stores the open windows and nothing more:
// the open library is not closed, so the next launch reopens it.
//
// GUI thread only; the QApplication must exist first and outlive it.
#include <memory>

namespace frondel {

class AppWindows;
class AskPanelPresenter;
class LibraryStore;
class SystemDesktop;
class WidgetAlerts;
class WidgetPanels;

class FrondelApp final
{
public:
    FrondelApp();
    ~FrondelApp();

    FrondelApp(const FrondelApp &) = delete;
    FrondelApp &operator=(const FrondelApp &) = delete;

    // Opens the windows (see above) and arranges the move offer.
    void start();

    LibraryStore &store() const { return *m_store; }
    AppWindows &windows() const { return *m_windows; }

private:
    // Declared in the order they are made; the windows go before the store
    // they borrow, the seams last.
    std::unique_ptr<WidgetPanels> m_panels;
    std::unique_ptr<WidgetAlerts> m_alerts;
    std::unique_ptr<SystemDesktop> m_desktop;
    std::unique_ptr<AskPanelPresenter> m_askPanel;
    std::unique_ptr<LibraryStore> m_store;
    std::unique_ptr<AppWindows> m_windows;
};

} // namespace frondel
