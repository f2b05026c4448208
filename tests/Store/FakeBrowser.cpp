/*
 * Stands in for a browser window in store tests: overridden calls that act on the window go
 * through record(), which writes to this browser's own list and the shared log. Reloads may also
 * post a read notice back to the store.
 */
#include "Store/FakeBrowser.h"

#include "Store/LibraryStore.h"

namespace frondel::test {

// The log is held by reference, so the caller's list must outlive this browser.
FakeBrowser::FakeBrowser(QString name, QStringList &log, LibraryStore *store)
    : m_name(std::move(name)), m_log(log), m_store(store)
{
    if (store)
        store->registerBrowser(this);
}

void FakeBrowser::record(const QString &call)
{
    m_calls << call;
    QString line = m_name + QLatin1Char('.') + call;
    // The probe runs after m_calls has grown, so count() inside it includes the current call.
    if (probe)
        line += QLatin1Char(' ') + probe(call);
    m_log << line;
}

void FakeBrowser::libraryDidChange() { record(QStringLiteral("libraryDidChange")); }
void FakeBrowser::reload()
{
    record(QStringLiteral("reload"));
    if (!readsLists)
        return;
    // Queued so the store hears of the read only after reload() has returned; destroying this
    // browser first drops the notice.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            if (m_store)
                m_store->noteFirstListRead();
        },
        Qt::QueuedConnection);
}
void FakeBrowser::reloadCounts()
{
    record(QStringLiteral("reloadCounts"));
    if (!readsCounts)
        return;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            if (m_store)
                m_store->noteCountsRead();
        },
        Qt::QueuedConnection);
}

void FakeBrowser::setFilters(const ActiveFilters &filters)
{
    // Assigned before recording, so a probe reading filters() sees the new value.
    m_filters = filters;
    record(QStringLiteral("setFilters"));
    reload();
}

void FakeBrowser::setSidebarSelection(const SidebarSelection &selection)
{
    m_selection = selection;
    record(QStringLiteral("setSidebarSelection"));
    reload();
}

void FakeBrowser::removeRowState(const SidebarSelection &) { record(QStringLiteral("removeRowState")); }
void FakeBrowser::removeViewColumns(qint64) { record(QStringLiteral("removeViewColumns")); }
void FakeBrowser::requestImport(const QStringList &) { record(QStringLiteral("requestImport")); }

} // namespace frondel::test
