#pragma once
// What the benchmarks that work in a real browser window share: the window
// opened over the cached 100,000-clip library (bench/SyntheticLibrary.h)
// and waited for until it lists the clips, Ctrl+A sent to a widget, whether
// the inspector has read every clip of a selection, and a plain model of as
// many rows for the bare Qt views beside them. GUI thread only.
#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"
#include "Views/App/BrowserWindow.h"
#include "Views/Inspector/InspectorView.h"
#include "Views/Inspector/MultiSelectionInspector.h"
#include "Views/Inspector/StorePropertyPanel.h"
#include "../../SyntheticLibrary.h"
#include "ClipRows.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStringList>
#include <QUuid>

namespace frondel::bench {

// A browser window on the All shelf of `store` (the cached library open in
// it), shown at the benchmarks' size, once it lists most of the clips and
// the store's entries are read. The caller deletes it.
inline BrowserWindow *openWindowOnCachedLibrary(LibraryStore &store)
{
    auto *window = new BrowserWindow(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    showAtBenchSize(*window);
    QElapsedTimer waited;
    waited.start();
    while ((window->browser().isReloading() || window->browser().items().size() < synthetic::clipCount() / 2
            || !store.isEntryCacheReady())
           && waited.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return window;
}

inline void sendCtrlA(QWidget *to)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(to, &release);
}

// The inspector shows `clips` clips, their summary and properties read.
inline bool inspectorSettledOn(InspectorView &inspector, qsizetype clips)
{
    return std::holds_alternative<InspectorView::Multi>(inspector.shown())
           && inspector.multi()->batch().all.size() == clips
           && inspector.multi()->propertyPanel()->baseTarget().count == clips;
}

// A plain model of the window's listed ids: the id and plain numbers, in a
// table's columns or a list's one.
class BareRows final : public QAbstractTableModel
{
public:
    BareRows(QStringList ids, int columns) : m_ids(std::move(ids)), m_columns(columns) {}
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_ids.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return index.column() == 0 ? QVariant(m_ids[index.row()]) : QVariant(index.row() * 7 + index.column());
    }

private:
    QStringList m_ids;
    int m_columns = 1;
};

} // namespace frondel::bench
