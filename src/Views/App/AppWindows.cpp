#include "Views/App/AppWindows.h"

#include "Store/LibraryStore.h"
#include "Browser/BrowserState.h"
#include "Views/App/BrowserWindow.h"
#include "Views/App/PageWindow.h"
#include "Views/App/SettingsWindow.h"
#include "Views/App/StoreAlertPresenter.h"

#include <QApplication>

namespace frondel {

namespace {

template <typename Window>
QList<Window *> live(const QList<QPointer<Window>> &windows)
{
    QList<Window *> open;
    for (const QPointer<Window> &window : windows) {
        if (window)
            open.append(window.data());
    }
    return open;
}

} // namespace

AppWindows::AppWindows(LibraryStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    m_alerts = new StoreAlertPresenter(
        m_store, [this]() { return windowForAlerts(); }, this);
}

AppWindows::~AppWindows()
{
    // The windows borrow the store, which outlives this registry only.
    for (BrowserWindow *window : browserWindows())
        delete window;
    for (PageWindow *window : pageWindows())
        delete window;
    delete m_settings.data();
}

BrowserWindow *AppWindows::openFirstBrowserWindow() { return showBrowserWindow(std::nullopt); }

void AppWindows::openBrowserWindow(const BrowserRequest &request)
{
    for (BrowserWindow *window : browserWindows()) {
        if (window->request() && window->request()->id == request.id) {
            bringForward(window);
            return;
        }
    }
    showBrowserWindow(request);
}

BrowserWindow *AppWindows::showBrowserWindow(const std::optional<BrowserRequest> &request)
{
    auto *window = new BrowserWindow(m_store, request);
    m_browserWindows.removeIf([](const QPointer<BrowserWindow> &w) { return w.isNull(); });
    m_browserWindows.append(window);
    window->show();
    window->activateWindow();
    return window;
}

void AppWindows::openPageWindow(const PageRequest &request)
{
    for (PageWindow *window : pageWindows()) {
        if (window->request() == request) {
            bringForward(window);
            return;
        }
    }
    auto *window = new PageWindow(m_store, request);
    m_pageWindows.removeIf([](const QPointer<PageWindow> &w) { return w.isNull(); });
    m_pageWindows.append(window);
    window->show();
    window->activateWindow();
}

void AppWindows::openSettings()
{
    if (!m_settings)
        m_settings = new SettingsWindow(m_store);
    bringForward(m_settings);
}

QList<BrowserWindow *> AppWindows::browserWindows() const { return live(m_browserWindows); }

QList<PageWindow *> AppWindows::pageWindows() const { return live(m_pageWindows); }

SettingsWindow *AppWindows::settingsWindow() const { return m_settings.data(); }

QWidget *AppWindows::windowOf(const BrowserClient *browser) const
{
    if (!browser)
        return nullptr;
    for (BrowserWindow *window : browserWindows()) {
        if (&window->browser() == browser)
            return window;
    }
    for (PageWindow *window : pageWindows()) {
        if (&window->browser() == browser)
            return window;
    }
    return nullptr;
}

QWidget *AppWindows::windowForAlerts() const
{
    if (QWidget *window = windowOf(m_store.activeBrowser()))
        return window;
    return QApplication::activeWindow();
}

void AppWindows::bringForward(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace frondel
