// BrowserState: creation, following library changes, the page, and the
// pending requests. The list, the rows, the selection and the saved views
// have their own sources.
#include "Browser/BrowserState.h"

#include "Browser/TableColumnState.h"
#include "Support/WindowOpener.h"

#include <QThread>

namespace frondel {

BrowserState::BrowserState(LibraryStore &store, bool isPageWindow, QObject *parent)
    : BrowserClient(parent), m_store(store), m_isPageWindow(isPageWindow)
{
    for (const Shelf shelf : allCases<Shelf>())
        m_shelfColumns.emplace(shelf, new TableColumnState(shelf, this));
    m_store.registerBrowser(this);
    for (auto signal : {&BrowserState::sidebarSelectionChanged, &BrowserState::viewLayoutChanged})
        connect(this, signal, this, &BrowserState::noteLayout);
    // The store's copy of the preferences, not the notice that changes it:
    // layout() reads that copy, and the store only starts following the
    // notice at its first open, which may come after this state was made
    // (the first window shows before the last library reopens).
    connect(&m_store, &LibraryStore::prefsChanged, this, &BrowserState::noteLayout);
    m_toldLayout = layout();
}

void BrowserState::noteLayout()
{
    const BrowserLayout now = layout();
    if (now == m_toldLayout)
        return;
    m_toldLayout = now;
    emit layoutChanged();
}

BrowserState::BrowserState(LibraryStore &store, const std::optional<BrowserRequest> &request, QObject *parent)
    : BrowserState(store, false, parent)
{
    // The starting row, entered through the row switch from the Library
    // shelf every state starts on.
    const SidebarSelection start = SidebarSelection::shelf(request ? request->shelf : Shelf::Library);
    const SidebarSelection initial = m_sidebarSelection;
    m_sidebarSelection = start;
    if (start != initial)
        emit sidebarSelectionChanged();
    switchRows(initial);

    // A clip to select: shown on the All shelf, whatever the request's
    // shelf, and selected by the first reload that completes.
    if (request && request->select) {
        const SidebarSelection previous = m_sidebarSelection;
        m_sidebarSelection = SidebarSelection::shelf(Shelf::All);
        if (m_sidebarSelection != previous)
            emit sidebarSelectionChanged();
        switchRows(previous);
        m_pendingSelectionAfterReload = PendingSelection{{*request->select}, *request->select};
    }

    enter(m_sidebarSelection);
    reloadCounts();

    if (request && request->page) {
        setPage(LibraryStore::Page{*request->page, false});
        reloadPageEntry();
        // Selected like a click by the first reload that completes, when
        // listed (over a clip to select).
        m_pendingSelectionAfterReload = PendingSelection{{*request->page}, *request->page, false};
    }
}

BrowserState::BrowserState(LibraryStore &store, const PageRequest &request, QObject *parent)
    : BrowserState(store, true, parent)
{
    setPage(LibraryStore::Page{request.id, request.edit});
    reloadPageEntry();
}

BrowserState::~BrowserState() = default;

void BrowserState::assertGuiThread() const
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "BrowserState", "GUI thread only");
}

// --- Library changes -----------------------------------------------------------------

void BrowserState::libraryDidChange()
{
    assertGuiThread();
    if (m_isPageWindow) {
        closePage();
        return;
    }
    // The list shown is the old library's until this library's is read.
    m_listRead = false;
    clearSelection();
    closePage();
    setPreviewItemID(std::nullopt);
    setPendingDeletion(std::nullopt);
    setPendingViewDrop(std::nullopt);
    setPendingImport(std::nullopt);
    setPendingMetadataPaste(std::nullopt);
    setShowFilterBuilder(false);

    // The shelves' column states (the same objects) go back to not loaded
    // before anyone reads them again, so their next use takes this library's
    // look; a save still pending for the old library is dropped.
    for (const auto &[shelf, columns] : m_shelfColumns)
        columns->unload();

    const SidebarSelection library = SidebarSelection::shelf(Shelf::Library);
    if (m_sidebarSelection != library) {
        const SidebarSelection previous = m_sidebarSelection;
        m_sidebarSelection = library;
        emit sidebarSelectionChanged();
        switchRows(previous);
    }

    // Remembered rows and the saved views' columns belong to the library
    // that went. The shelves' column states stay.
    m_rowStates.clear();
    for (TableColumnState *columns : std::as_const(m_viewColumns))
        columns->deleteLater();
    m_viewColumns.clear();

    enter(library);
    reloadCounts();
    noteLayout();
}

void BrowserState::removeRowState(const SidebarSelection &row)
{
    assertGuiThread();
    m_rowStates.remove(row);
}

void BrowserState::removeViewColumns(qint64 viewId)
{
    assertGuiThread();
    if (TableColumnState *columns = m_viewColumns.take(viewId))
        columns->deleteLater();
}

// --- Page ------------------------------------------------------------------------------

void BrowserState::reloadPageEntry()
{
    assertGuiThread();
    if (!m_page) {
        setPageEntry(std::nullopt);
        return;
    }
    const std::optional<LibraryEntry> entry = m_store.entry(m_page->id);
    if (!entry) {
        closePage();
        return;
    }
    setPageEntry(entry);
}

void BrowserState::closePage()
{
    assertGuiThread();
    setPage(std::nullopt);
    setPageEntry(std::nullopt);
    setEditSession(nullptr);
}

void BrowserState::setPage(const std::optional<LibraryStore::Page> &page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
}

void BrowserState::setPageEntry(const std::optional<LibraryEntry> &entry)
{
    if (m_pageEntry == entry)
        return;
    m_pageEntry = entry;
    emit pageEntryChanged();
}

void BrowserState::setPreviewItemID(const std::optional<QString> &id)
{
    assertGuiThread();
    if (m_previewItemID == id)
        return;
    m_previewItemID = id;
    emit previewItemIDChanged();
}

void BrowserState::setShowBulkEdit(bool show)
{
    assertGuiThread();
    if (m_showBulkEdit == show)
        return;
    m_showBulkEdit = show;
    emit showBulkEditChanged();
}

// --- Pending requests ------------------------------------------------------------------

void BrowserState::requestImport(const QStringList &paths)
{
    assertGuiThread();
    if (paths.isEmpty())
        return;
    setPendingImport(PendingImport{QUuid::createUuid(), paths});
}

void BrowserState::setPendingViewDrop(const std::optional<LibraryStore::ViewDropRequest> &request)
{
    assertGuiThread();
    if (m_pendingViewDrop == request)
        return;
    m_pendingViewDrop = request;
    emit pendingViewDropChanged();
}

void BrowserState::setPendingDeletion(const std::optional<PendingDeletion> &request)
{
    assertGuiThread();
    if (m_pendingDeletion == request)
        return;
    m_pendingDeletion = request;
    emit pendingDeletionChanged();
}

void BrowserState::setPendingImport(const std::optional<PendingImport> &request)
{
    assertGuiThread();
    if (m_pendingImport == request)
        return;
    m_pendingImport = request;
    emit pendingImportChanged();
}

bool BrowserState::actOnOpenPageWindow(const PageRequest &request)
{
    assertGuiThread();
    // At most one window acts on each request: the one whose state is the
    // active browser. A page window's state may be the active one; then no
    // window opens anything.
    if (m_isPageWindow || m_store.activeBrowser() != this)
        return false;
    WindowOpener::shared().openPageWindow(request);
    return true;
}

} // namespace frondel
