/*
 * Builds a browser window around its own BrowserState and keeps its title in step with the
 * library. The constructor makes the state first because the root view takes a reference to it,
 * then connects the store's and the state's signals to updateTitle(). Activation goes through
 * showEvent() the first time and through changeEvent() afterwards; both end in
 * becameActiveBrowser(), and m_shown separates the two paths.
 */
#include "Views/App/BrowserWindow.h"

#include "Browser/BrowserState.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Browser/PageRequest.h"
#include "Support/AppEvents.h"
#include "Views/Common/TooltipLayer.h"
#include "Views/App/AppMenus.h"
#include "Views/App/ClickAwayFocus.h"
#include "Views/App/SheetShade.h"
#include "Views/App/LibraryTitle.h"
#include "Views/App/RequestTarget.h"
#include "Views/App/RootView.h"

#include <QEvent>
#include <QToolBar>

namespace frondel {

BrowserWindow::BrowserWindow(LibraryStore &store, const std::optional<BrowserRequest> &request, QWidget *parent)
    : QMainWindow(parent), m_store(store), m_request(request)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser = new BrowserState(m_store, request, this);

    m_root = new RootView(m_store, *m_browser, this);
    setCentralWidget(m_root);
    // Over the content, so a tip can show anywhere in it.
    m_tooltips = TooltipLayer::install(*this);
    m_menus = new AppMenus(m_store, *this);

    m_toolbar = addToolBar(QStringLiteral("Title"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_title = new LibraryTitle(m_toolbar);
    m_toolbar->addWidget(m_title);

    resize(kDefaultWidth, kDefaultHeight);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    // The title bar's pick is worked out from the sidebar selection and the store together, so a
    // change in either one has to run updateTitle().
    connect(&m_store, &LibraryStore::libraryChanged, this, &BrowserWindow::updateTitle);
    connect(&m_store, &LibraryStore::catalogChanged, this, &BrowserWindow::updateTitle);
    connect(m_browser, &BrowserState::sidebarSelectionChanged, this, &BrowserWindow::updateTitle);
    connect(&AppEvents::shared(), &AppEvents::openPageWindow, m_browser, &BrowserState::actOnOpenPageWindow);
    updateTitle();
}

void BrowserWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event again after a window was hidden, so the flag limits firstShown() to
    // one run per window.
    if (m_shown)
        return;
    m_shown = true;
    firstShown();
}

void BrowserWindow::firstShown()
{
    ClickAwayFocus::install();
    SheetShade::install();
    becameActiveBrowser();
    if (!m_store.hasLibrary())
        m_store.restoreLastLibrary();
}

void BrowserWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // ActivationChange also arrives when the window loses activation, hence the isActiveWindow()
    // test. Before the first show the event is ignored, since firstShown() does the same work.
    if (event->type() == QEvent::ActivationChange && m_shown && isActiveWindow())
        becameActiveBrowser();
}

void BrowserWindow::becameActiveBrowser()
{
    m_store.setActiveBrowserID(m_browser->id());
    RequestTarget::noteBrowserWindowActivated(*m_browser);
}

void BrowserWindow::updateTitle()
{
    const Library *library = m_store.library();
    // An explicit title takes precedence in Qt over the one it would derive from the file path set
    // below.
    setWindowTitle(LibraryTitle::libraryName(m_store));
    // The window represents the library folder, and no folder without one.
    setWindowFilePath(library ? library->rootPath() : QString());
    m_toolbar->setVisible(library != nullptr);
    m_title->setTitle(LibraryTitle::libraryName(m_store),
                      library ? std::optional<QString>(library->rootPath()) : std::nullopt,
                      LibraryTitle::titlePick(m_browser->sidebarSelection(), m_store));
}

} // namespace frondel
