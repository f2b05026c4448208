/*
 * Builds a window around its own BrowserState, made from the page request and shared by the page
 * view, which takes the spare width, and the fixed-width inspector. The title follows the state's
 * page entry, and the window closes when the state's page goes away. The flag set at the first
 * show gates both that closing and the reports that make this window's state the store's active
 * one.
 */
#include "Views/App/PageWindow.h"
#include "Views/Inspector/InspectorView.h"

#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"
#include "Views/Common/TooltipLayer.h"
#include "Views/App/AppMenus.h"
#include "Views/App/ColumnSplitter.h"
#include "Views/App/ExportPanel.h"
#include "Views/Common/TextStyle.h"
#include "Views/Editor/ClipPageView.h"
#include "Views/Editor/PageView.h"

#include <QEvent>
#include <QAction>
#include <QToolBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace frondel {

PageWindow::PageWindow(LibraryStore &store, const PageRequest &request, QWidget *parent)
    : QMainWindow(parent), m_store(store), m_request(request)
{
    // Closing deletes the window, and with it the child BrowserState, so a PageWindow has to be
    // created on the heap.
    setAttribute(Qt::WA_DeleteOnClose);
    // Made before the page view and the inspector, which are both handed a reference to it.
    m_browser = new BrowserState(m_store, request, this);
    m_menus = new AppMenus(m_store, *this);

    m_columns = new ColumnSplitter(this);

    m_pageView = new PageView(m_store, *m_browser, m_columns);
    QWidget *page = m_pageView;
    page->setObjectName(QStringLiteral("page"));
    page->setMinimumWidth(kPageMinimumWidth);
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Base);
    m_toolbar = addToolBar(QStringLiteral("Page"));
    m_toolbar->setObjectName(QStringLiteral("pageToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setVisible(false);
    // The expanding spacer pushes whatever is added after it to the far end, so it goes in before
    // placeToolbarContent() runs.
    auto *spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    connect(m_pageView, &PageView::clipPageChanged, this, &PageWindow::placeToolbarContent);
    // The signal covers later clip pages; this call covers one that exists already.
    placeToolbarContent();

    auto *inspector = new InspectorView(m_store, *m_browser, m_columns);
    m_inspector = inspector;
    inspector->setFixedWidth(kInspectorWidth);
    connect(inspector, &InspectorView::exportRequested, this,
            [this](const QSet<QString> &ids) { ExportPanel::present(m_store, ids, this); });
    inspector->setAutoFillBackground(true);
    inspector->setBackgroundRole(QPalette::Window);

    m_columns->addColumn(page, 1);
    m_columns->addColumn(inspector, 0);
    setCentralWidget(m_columns);
    // Over the content, so a tip can show anywhere in it.
    m_tooltips = TooltipLayer::install(*this);

    resize(kDefaultWidth, kDefaultHeight);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    connect(m_browser, &BrowserState::pageEntryChanged, this, &PageWindow::updateTitle);
    connect(m_browser, &BrowserState::pageChanged, this, &PageWindow::onPageChanged);
    updateTitle();
}

bool PageWindow::isShowingNothingOpen() const { return m_pageView->isShowingNothingOpen(); }

void PageWindow::placeToolbarContent()
{
    // The clip page owns its items; the toolbar only shows them.
    if (ClipPageView *clipPage = m_pageView->clipPage())
        m_toolbar->addWidget(clipPage->toolbarContent());
}

// A clip with an empty name and the filename "a.mov" gives "a.mov"; with no entry the title is
// "Open".
QString PageWindow::pageTitle() const
{
    const std::optional<LibraryEntry> &entry = m_browser->pageEntry();
    if (!entry)
        return QStringLiteral("Open");
    return entry->clip.name.isEmpty() ? entry->clip.filename : entry->clip.name;
}

void PageWindow::updateTitle() { setWindowTitle(pageTitle()); }

void PageWindow::onPageChanged()
{
    // Only a page that goes away after the window was shown closes it.
    if (!m_browser->page() && m_shown)
        close();
}

void PageWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    // Show events can come more than once; only the first gets this far and reports the state as
    // active.
    m_shown = true;
    m_store.setActiveBrowserID(m_browser->id());
}

void PageWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // ActivationChange also comes when the window loses activation, hence the isActiveWindow()
    // test; before the first show nothing is reported.
    if (event->type() == QEvent::ActivationChange && m_shown && isActiveWindow())
        m_store.setActiveBrowserID(m_browser->id());
}

} // namespace frondel
