#pragma once
// BrowserClient: what the library store asks of a browser or page window's
// state. The store keeps its windows in a weak registry and calls them only
// through this interface, so it never depends on the window state's own
// header; the window state (BrowserState) implements it, and tests hand the
// store a recording fake.
//
// Ownership: each window owns its state; the store holds a QPointer to it
// (LibraryStore::registerBrowser) and never keeps it alive.
//
// Threads: GUI thread only. None of the calls may throw into the store: a
// failure inside one (a query that fails) is reported by the implementation
// itself through LibraryStore::setPresentedError.
#include "Models/ActiveFilters.h"
#include "Models/SidebarSelection.h"
#include "Query/SidebarCounts.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

namespace frondel {

class BrowserClient : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~BrowserClient() override = default;

    // The constant id of this window's state; the store compares it with
    // its activeBrowserID.
    virtual QUuid id() const = 0;

    // The open library changed (opened, closed or switched). A page window
    // closes its page; a browser window clears its selection, its page and
    // its pending requests, returns to the first shelf, forgets its
    // remembered rows and saved-view columns, enters that row again and
    // reloads its sidebar counts.
    virtual void libraryDidChange() = 0;
    // Re-runs the window's query with its current row, filters, text search
    // and sort, and republishes its items.
    virtual void reload() = 0;
    // Re-reads the counts the window's sidebar shows (empty in a page window
    // or with no library open).
    virtual void reloadCounts() = 0;

    // The filter of the window's current row.
    virtual ActiveFilters filters() const = 0;
    // Assigning runs the window's filter observer, which adjusts a relevance
    // sort to the text conditions present and reloads the window before the
    // call returns.
    virtual void setFilters(const ActiveFilters &filters) = 0;

    // The window's current sidebar row.
    virtual SidebarSelection sidebarSelection() const = 0;
    // Assigning an equal row only reloads; another row stores the old row's
    // filters, sort and layout, closes the open clip page and enters the new
    // row, all before the call returns.
    virtual void setSidebarSelection(const SidebarSelection &selection) = 0;

    // Forgets the remembered filters, sort and layout of `row` (the store
    // calls it for the row of a deleted saved view).
    virtual void removeRowState(const SidebarSelection &row) = 0;
    // Forgets the table-column state of a deleted saved view.
    virtual void removeViewColumns(qint64 viewId) = 0;

    // Asks the window to show its import sheet for these files and folders;
    // an empty list does nothing.
    virtual void requestImport(const QStringList &paths) = 0;

    // The counts the window's sidebar shows, as of its last reloadCounts()
    // (sidebarCountsChanged() after each change); empty in a page window,
    // with no library open, and in a state that keeps none.
    virtual const SidebarCounts &sidebarCounts() const;

signals:
    void sidebarCountsChanged();
};

} // namespace frondel
