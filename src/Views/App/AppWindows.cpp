/*
 * Opens browser, page and settings windows over one store, bringing an open one forward where a
 * request matches it. Windows are tracked through guarded pointers: a deleted window leaves a null
 * entry, which readers skip and the next opening of that kind sweeps out. A separate list keeps
 * browser and page windows together in opening order; saving walks that list into JSON in the user
 * defaults, and restoring reads it back. Saving at quit happens once saveWindowsOnQuit() has been
 * called.
 */
#include "Views/App/AppWindows.h"

#include "Store/LibraryStore.h"
#include "Browser/BrowserState.h"
#include "Views/App/BrowserWindow.h"
#include "Views/App/PageWindow.h"
#include "Views/App/SettingsWindow.h"
#include "Views/App/NewLibraryPresenter.h"
#include "Views/App/StoreAlertPresenter.h"
#include "Views/App/WindowPlacement.h"

#include "Support/AppDefaults.h"
#include "Support/Error.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace frondel {

namespace {

// Returns a separate list, so a caller may delete windows while looping over it, as the destructor
// does: a deletion only nulls the guarded pointer in the member list. Order is kept: A, null, C
// gives A, C.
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
    // The presenters get a callback rather than a window, since no window exists yet and the right
    // one can differ from alert to alert.
    m_alerts = new StoreAlertPresenter(
        m_store, [this]() { return windowForAlerts(); }, this);
    m_newLibrary = new NewLibraryPresenter(
        m_store, [this]() { return windowForAlerts(); }, this);
}

AppWindows::~AppWindows()
{
    // The windows borrow the store, which outlives this registry only.
    for (BrowserWindow *window : browserWindows())
        delete window;
    for (PageWindow *window : pageWindows())
        delete window;
    // Null when no settings window exists; deleting null does nothing.
    delete m_settings.data();
}

BrowserWindow *AppWindows::openFirstBrowserWindow() { return showBrowserWindow(std::nullopt); }

void AppWindows::openBrowserWindow(const BrowserRequest &request)
{
    for (BrowserWindow *window : browserWindows()) {
        // A window opened without a request, such as the first one, matches no id and is passed
        // over here.
        if (window->request() && window->request()->id == request.id) {
            bringForward(window);
            return;
        }
    }
    showBrowserWindow(request);
}

BrowserWindow *AppWindows::showBrowserWindow(const std::optional<BrowserRequest> &request,
                                             const std::optional<Placement> &placement)
{
    auto *window = new BrowserWindow(m_store, request);
    m_browserWindows.removeIf([](const QPointer<BrowserWindow> &w) { return w.isNull(); });
    m_browserWindows.append(window);
    m_openingOrder.removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
    m_openingOrder.append(window);
    place(window, placement);
    window->activateWindow();
    return window;
}

void AppWindows::openPageWindow(const PageRequest &request)
{
    for (PageWindow *window : pageWindows()) {
        // Equality of the requests decides whether the page is already open; pageWindowFor() uses
        // the same test when windows are restored.
        if (window->request() == request) {
            bringForward(window);
            return;
        }
    }
    showPageWindow(request, std::nullopt);
}

PageWindow *AppWindows::showPageWindow(const PageRequest &request, const std::optional<Placement> &placement)
{
    auto *window = new PageWindow(m_store, request);
    m_pageWindows.removeIf([](const QPointer<PageWindow> &w) { return w.isNull(); });
    m_pageWindows.append(window);
    m_openingOrder.removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
    m_openingOrder.append(window);
    place(window, placement);
    window->activateWindow();
    return window;
}

void AppWindows::place(QWidget *window, const std::optional<Placement> &placement)
{
    // The frame is set before the window is first shown. A maximized window gets it too, as the
    // size to return to when it is no longer maximized.
    WindowPlacement::arrange(window, placement ? std::optional<QRect>(placement->frame) : std::nullopt);
    if (placement && placement->maximized)
        window->showMaximized();
    else
        window->show();
}

void AppWindows::saveOpenWindows() const
{
    QJsonArray entries;
    for (const QPointer<QWidget> &window : m_openingOrder) {
        // A closed window is hidden until its deferred deletion.
        if (!window || !window->isVisible())
            continue;
        QJsonObject entry;
        if (auto *browser = qobject_cast<BrowserWindow *>(window.data())) {
            entry.insert(QStringLiteral("kind"), QStringLiteral("browser"));
            if (browser->request())
                entry.insert(QStringLiteral("request"), browser->request()->toJson());
        } else if (auto *page = qobject_cast<PageWindow *>(window.data())) {
            entry.insert(QStringLiteral("kind"), QStringLiteral("page"));
            entry.insert(QStringLiteral("request"), page->request().toJson());
        } else {
            continue;
        }
        const bool maximized = window->isMaximized();
        // While maximized, geometry() is the filled screen area, so the normal geometry is stored
        // instead. Otherwise the position is the outer corner and the size is the content's, the
        // pair that move() and resize() take: content of 800 by 600 at (100, 130) under a 30-pixel
        // title bar, with no side border, is stored as x 100, y 100, width 800, height 600.
        const QRect content = maximized ? window->normalGeometry() : window->geometry();
        const QPoint frame = maximized ? content.topLeft() : window->pos();
        entry.insert(QStringLiteral("x"), frame.x());
        entry.insert(QStringLiteral("y"), frame.y());
        entry.insert(QStringLiteral("width"), content.width());
        entry.insert(QStringLiteral("height"), content.height());
        if (maximized)
            entry.insert(QStringLiteral("maximized"), true);
        entries.append(entry);
    }
    // With no window to store the key is removed, so an older list does not come back at the next
    // launch.
    const QString key = QString::fromLatin1(kOpenWindowsKey);
    if (entries.isEmpty())
        AppDefaults::remove(key);
    else
        AppDefaults::setValue(key, QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
}

// Reads every entry before opening anything, so browser windows can open ahead of page windows
// whatever their stored order; within each kind the order is kept. Returns false when nothing is
// stored or no entry could be read. Text that is not a JSON array reads as an empty list and ends
// the same way.
bool AppWindows::restoreWindows()
{
    const std::optional<QString> stored = AppDefaults::string(QString::fromLatin1(kOpenWindowsKey));
    if (!stored)
        return false;
    struct Entry
    {
        std::optional<BrowserRequest> browser;
        std::optional<PageRequest> page;
        std::optional<Placement> placement;
    };
    QList<Entry> browsers;
    QList<Entry> pages;
    const QJsonArray entries = QJsonDocument::fromJson(stored->toUtf8()).array();
    for (const QJsonValue &value : entries) {
        const QJsonObject object = value.toObject();
        const QString kind = object.value(QStringLiteral("kind")).toString();
        const QJsonValue request = object.value(QStringLiteral("request"));
        Entry entry;
        const int width = object.value(QStringLiteral("width")).toInt();
        const int height = object.value(QStringLiteral("height")).toInt();
        // A missing or non-numeric size reads as 0 and leaves the placement empty, so the window
        // is arranged like a newly opened one. The maximized flag counts only together with a
        // valid size.
        if (width > 0 && height > 0) {
            entry.placement = Placement{QRect(object.value(QStringLiteral("x")).toInt(),
                                              object.value(QStringLiteral("y")).toInt(), width, height),
                                        object.value(QStringLiteral("maximized")).toBool()};
        }
        try {
            if (kind == QLatin1String("browser")) {
                // A browser window without a request was stored without this value and opens again
                // without one. A page entry has no such case: its request must read back.
                if (!request.isUndefined() && !request.isNull())
                    entry.browser = BrowserRequest::fromJson(request);
                browsers.append(entry);
            } else if (kind == QLatin1String("page")) {
                // The append comes after the parsing, so a request that throws never reaches the
                // list, and each entry in it has a page to dereference below.
                entry.page = PageRequest::fromJson(request);
                pages.append(entry);
            }
        } catch (const Error &) {
            // An entry that does not read back is skipped; the others open.
        }
    }
    for (const Entry &entry : std::as_const(browsers))
        showBrowserWindow(entry.browser, entry.placement);
    // A page window reads its clip when it is made: the library comes first.
    if (browsers.isEmpty() && !pages.isEmpty() && !m_store.hasLibrary())
        m_store.restoreLastLibrary();
    for (const Entry &entry : std::as_const(pages)) {
        // Checked anew for each entry, so two stored entries with equal requests open one window.
        if (!pageWindowFor(*entry.page))
            showPageWindow(*entry.page, entry.placement);
    }
    return !browsers.isEmpty() || !pages.isEmpty();
}

PageWindow *AppWindows::pageWindowFor(const PageRequest &request) const
{
    for (PageWindow *window : pageWindows()) {
        if (window->request() == request)
            return window;
    }
    return nullptr;
}

void AppWindows::saveWindowsOnQuit()
{
    // The application object must exist by the time this is called.
    QCoreApplication::instance()->installEventFilter(this);
    // A quit without the Quit event (exit() called directly) still stores
    // what is open then.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this]() {
        // After a Quit event the list is already stored, and the windows may since have been
        // closed; saving again here could replace it with an empty one.
        if (!m_quitSeen)
            saveOpenWindows();
    });
}

bool AppWindows::eventFilter(QObject *watched, QEvent *event)
{
    // The Quit event comes before the windows are closed for the quit; a
    // window the user closed earlier is hidden by then. Stored again on
    // every request, as a window may refuse to close and keep the
    // application running.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        m_quitSeen = true;
        saveOpenWindows();
    }
    // The base class returns false, so the Quit event still reaches the application: this filter
    // only observes it.
    return QObject::eventFilter(watched, event);
}

void AppWindows::openSettings()
{
    if (!m_settings) {
        m_settings = new SettingsWindow(m_store);
        WindowPlacement::arrange(m_settings);
    }
    // The tab is read on every call, for a reused window too, because openSettingsAt() stores it
    // just before asking for the window.
    m_settings->showStoredTab();
    bringForward(m_settings);
}

QList<BrowserWindow *> AppWindows::browserWindows() const { return live(m_browserWindows); }

QList<PageWindow *> AppWindows::pageWindows() const { return live(m_pageWindows); }

SettingsWindow *AppWindows::settingsWindow() const { return m_settings.data(); }

// Finds the window by the address of its browser state, in browser windows first and then page
// windows. Null in gives null out, as does a state that belongs to no open window.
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

// Prefers the window of the store's active browser. The fallback is whichever window of the
// application has the focus, which may be the settings window, or null when none has it.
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
