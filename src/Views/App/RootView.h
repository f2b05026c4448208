#pragma once
// The content of every browser window: the welcome screen while no library
// is open, the main browser layout once one is. The switch follows the
// store at once in every window: opening a library replaces the welcome
// screen, closing it brings the welcome screen back.
//
// The store's error alert is shown once for all windows by the window
// registry (StoreAlertPresenter), not here.
//
// GUI thread only.
#include <QStackedWidget>

namespace frondel {

class BrowserState;
class LibraryStore;
class MainView;
class WelcomeView;

class RootView final : public QStackedWidget
{
    Q_OBJECT

public:
    // `store` and `browser` (the window's state) must outlive the view.
    RootView(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    WelcomeView *welcomeView() const { return m_welcome; }
    // The main browser layout while a library is open, else nullptr.
    MainView *mainView() const { return m_main; }

signals:
    // The screen switched between welcome and main layout.
    void contentChanged();

private:
    void follow();

    LibraryStore &m_store;
    BrowserState &m_browser;
    WelcomeView *m_welcome = nullptr;
    MainView *m_main = nullptr;
};

} // namespace frondel
