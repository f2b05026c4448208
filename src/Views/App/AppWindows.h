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
#include <optional>

class QWidget;

namespace frondel {

class BrowserClient;
class BrowserWindow;
class LibraryStore;
class PageWindow;
class SettingsWindow;
class StoreAlertPresenter;

class AppWindows final : public QObject, public WindowOpener
{
    Q_OBJECT

public:
    explicit AppWindows(LibraryStore &store, QObject *parent = nullptr);
    ~AppWindows() override;

    // The first browser window of a launch, opened without a request.
    BrowserWindow *openFirstBrowserWindow();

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

private:
    BrowserWindow *showBrowserWindow(const std::optional<BrowserRequest> &request);
    static void bringForward(QWidget *window);

    LibraryStore &m_store;
    QList<QPointer<BrowserWindow>> m_browserWindows;
    QList<QPointer<PageWindow>> m_pageWindows;
    QPointer<SettingsWindow> m_settings;
    StoreAlertPresenter *m_alerts = nullptr;
};

} // namespace frondel
