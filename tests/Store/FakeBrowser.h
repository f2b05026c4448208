#pragma once
// FakeBrowser: a browser window's state as the store sees it, recording every
// call the store makes into a log shared with the test, so a test can check
// the order of calls across several browsers and the store's own signals.
//
// Each line is "<name>.<call>", followed by " " and the probe's text when a
// probe is set (a probe snapshots store state at the moment of the call).
// setFilters() and setSidebarSelection() behave like the real observers:
// they store the value and reload the window before returning.
#include "Browser/BrowserClient.h"

#include <QPointer>
#include <QStringList>
#include <functional>

namespace frondel {
class LibraryStore;
}

namespace frondel::test {

// No Q_OBJECT: the test target does not run moc over headers, and nothing
// here needs meta-object features of its own.
class FakeBrowser final : public BrowserClient
{
public:
    // Registers itself with `store` when one is given, as a window state
    // does when it is made.
    FakeBrowser(QString name, QStringList &log, LibraryStore *store = nullptr);

    QUuid id() const override { return m_id; }
    void libraryDidChange() override;
    void reload() override;
    void reloadCounts() override;
    ActiveFilters filters() const override { return m_filters; }
    void setFilters(const ActiveFilters &filters) override;
    SidebarSelection sidebarSelection() const override { return m_selection; }
    void setSidebarSelection(const SidebarSelection &selection) override;
    void removeRowState(const SidebarSelection &row) override;
    void removeViewColumns(qint64 viewId) override;
    void requestImport(const QStringList &paths) override;

    // Sets the filter without logging or reloading (test set-up).
    void presetFilters(const ActiveFilters &filters) { m_filters = filters; }

    // What the store asked of this browser, in order, without the name.
    QStringList calls() const { return m_calls; }
    QStringList takeCalls() { return std::exchange(m_calls, {}); }
    int count(const QString &call) const { return int(m_calls.count(call)); }

    // Appended to every log line when set.
    std::function<QString(const QString &call)> probe;
    // Like a window's list read, each reload() tells the store on the next
    // turn that a list was read (LibraryStore::noteFirstListRead); off, the
    // store waits for this window's list in vain.
    bool readsLists = true;
    // Like a window's counts read, each reloadCounts() tells the store on
    // the next turn that counts were read (LibraryStore::noteCountsRead).
    bool readsCounts = false;

private:
    void record(const QString &call);

    QString m_name;
    QStringList &m_log;
    QPointer<LibraryStore> m_store;
    QUuid m_id = QUuid::createUuid();
    ActiveFilters m_filters;
    SidebarSelection m_selection;
    QStringList m_calls;
};

} // namespace frondel::test
