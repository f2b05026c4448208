#pragma once
// SidebarDropTarget: clips dropped onto the sidebar's tag and saved view
// rows. It watches the list's viewport (an event filter) and takes only
// drags that carry clip ids in the one clip-id format (ClipDrag::readIDs):
// a non-empty JSON array of strings, of bounded size. Files, text, and
// malformed, empty or oversized id lists are refused as a whole: no
// highlight, no store call, no sheet. The data is read when the drag
// enters and again when it drops, synchronously.
//
// While an accepted drag is over a tag or view row, that row shows the drop
// highlight (SidebarModel::DropTargetRole); every other row refuses it.
// A drop on a tag tags the clips at once, LibraryStore::applyDropTagging
// with that tag and no rating; a drop on a view sets the browser's
// pendingViewDrop to a fresh request with the ids and the view's id, which
// has the window show the view drop sheet. Either happens on the next turn
// of the event loop, after the drop event is over; the ids go on as read
// (duplicates fall away in the set; the store refuses ids it lacks).
//
// GUI thread only. The store, browser, list and model must outlive it (the
// list's viewport owns it).
#include <QModelIndex>
#include <QObject>
#include <QSet>
#include <QString>

class QDropEvent;
class QTreeView;

namespace frondel {

class BrowserState;
class LibraryStore;
class SidebarModel;

class SidebarDropTarget final : public QObject
{
    Q_OBJECT

public:
    SidebarDropTarget(LibraryStore &store, BrowserState &browser, QTreeView &list, SidebarModel &model);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The tag or view row under `position` (viewport coordinates), else an
    // invalid index.
    QModelIndex targetAt(const QPoint &position) const;
    void dropped(const QModelIndex &target, const QSet<QString> &ids);

    LibraryStore &m_store;
    BrowserState &m_browser;
    QTreeView &m_list;
    SidebarModel &m_model;
};

} // namespace frondel
