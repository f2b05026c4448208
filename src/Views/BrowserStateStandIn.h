#pragma once
// The state a browser or page window keeps until the clip browser's own view
// model exists: enough for the window shell to register the window with the
// store, to track which window is the active browser, to name the chosen
// sidebar row in the title and to follow the clip a page window shows.
//
// It lists no clips and holds no selection. Every call the store makes is
// answered the way the full view model answers it for a window that lists
// nothing: libraryDidChange() closes the page and returns to the Library
// shelf; reload() re-reads the page's clip (a clip that is gone closes the
// page); requests to import are dropped, as no import sheet exists yet.
//
// Ownership: the window owns it (QObject child); the store holds it weakly.
// GUI thread only.
#include "Library/BrowserClient.h"
#include "Library/BrowserRequest.h"
#include "Library/LibraryStore.h"
#include "Library/PageRequest.h"

#include <optional>

namespace frondel {

class BrowserStateStandIn final : public BrowserClient
{
    Q_OBJECT

public:
    // A browser window's state, starting on the request's shelf (the Library
    // shelf without one). Registers with `store`, which must outlive it.
    BrowserStateStandIn(LibraryStore &store, const std::optional<BrowserRequest> &request, QObject *parent = nullptr);
    // A page window's state for `request`'s clip. When the clip cannot be
    // read now the state starts without a page.
    BrowserStateStandIn(LibraryStore &store, const PageRequest &request, QObject *parent = nullptr);

    LibraryStore &store() const { return m_store; }
    bool isPageWindow() const { return m_isPageWindow; }

    // The clip open as a page, with its freshly read entry.
    const std::optional<LibraryStore::Page> &page() const { return m_page; }
    const std::optional<LibraryEntry> &pageEntry() const { return m_pageEntry; }
    void closePage();

    // BrowserClient
    QUuid id() const override { return m_id; }
    void libraryDidChange() override;
    void reload() override;
    void reloadCounts() override {}
    ActiveFilters filters() const override { return m_filters; }
    void setFilters(const ActiveFilters &filters) override;
    SidebarSelection sidebarSelection() const override { return m_sidebarSelection; }
    void setSidebarSelection(const SidebarSelection &selection) override;
    void removeRowState(const SidebarSelection &) override {}
    void removeViewColumns(qint64) override {}
    void requestImport(const QStringList &) override {}

signals:
    void pageChanged();
    void pageEntryChanged();
    void filtersChanged();
    void sidebarSelectionChanged();

private:
    void reloadPageEntry();
    void setPageEntry(const std::optional<LibraryEntry> &entry);

    // Set once at construction.
    LibraryStore &m_store;
    const QUuid m_id = QUuid::createUuid();
    const bool m_isPageWindow;

    // GUI thread only.
    std::optional<LibraryStore::Page> m_page;
    std::optional<LibraryEntry> m_pageEntry;
    ActiveFilters m_filters;
    SidebarSelection m_sidebarSelection;
};

} // namespace frondel
