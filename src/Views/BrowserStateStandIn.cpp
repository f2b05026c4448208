/*
 * Keeps a window's filters, sidebar choice and open page, and signals only real changes.
 * libraryDidChange() and reload() lead to the same setters as direct calls, where an equal value
 * stops without a signal. m_page holds the clip's id and m_pageEntry what was last read for it, so
 * closing the page clears both.
 */
#include "Views/BrowserStateStandIn.h"

namespace frondel {

BrowserStateStandIn::BrowserStateStandIn(LibraryStore &store, const std::optional<BrowserRequest> &request,
                                         QObject *parent)
    : BrowserClient(parent), m_store(store), m_isPageWindow(false)
{
    // Set directly and before registering, so the store finds the shelf in place and no signal is
    // sent.
    if (request)
        m_sidebarSelection = SidebarSelection::shelf(request->shelf);
    m_store.registerBrowser(this);
}

BrowserStateStandIn::BrowserStateStandIn(LibraryStore &store, const PageRequest &request, QObject *parent)
    : BrowserClient(parent), m_store(store), m_isPageWindow(true)
{
    m_store.registerBrowser(this);
    m_page = LibraryStore::Page{request.id, request.edit};
    reloadPageEntry();
}

void BrowserStateStandIn::closePage()
{
    // The entry goes first, so a pageEntryChanged handler still sees the old page() here.
    setPageEntry(std::nullopt);
    if (!m_page)
        return;
    m_page.reset();
    emit pageChanged();
}

void BrowserStateStandIn::libraryDidChange()
{
    closePage();
    if (m_isPageWindow)
        return;
    setFilters(ActiveFilters{});
    setSidebarSelection(SidebarSelection());
}

void BrowserStateStandIn::reload() { reloadPageEntry(); }

void BrowserStateStandIn::setFilters(const ActiveFilters &filters)
{
    if (m_filters == filters)
        return;
    m_filters = filters;
    emit filtersChanged();
}

void BrowserStateStandIn::setSidebarSelection(const SidebarSelection &selection)
{
    if (m_sidebarSelection == selection)
        return;
    m_sidebarSelection = selection;
    // Closed after the new selection is stored, so handlers of the page signals already read the
    // new one.
    closePage();
    emit sidebarSelectionChanged();
}

void BrowserStateStandIn::reloadPageEntry()
{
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

void BrowserStateStandIn::setPageEntry(const std::optional<LibraryEntry> &entry)
{
    if (m_pageEntry == entry)
        return;
    m_pageEntry = entry;
    emit pageEntryChanged();
}

} // namespace frondel
