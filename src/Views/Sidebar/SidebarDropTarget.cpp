#include "Views/Sidebar/SidebarDropTarget.h"

#include "Browser/BrowserState.h"
#include "Browser/ClipDrag.h"
#include "Store/LibraryStore.h"
#include "Views/Sidebar/SidebarModel.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QTreeView>

namespace frondel {

namespace {

using Kind = SidebarModel::RowKind;

// Asked at every move of the pointer: no list or set of the ids is made.
bool carriesIDs(const QDropEvent &event)
{
    const QMimeData *data = event.mimeData();
    return data && ClipDrag::carriesIDs(*data);
}

std::optional<QSet<QString>> idsOf(const QDropEvent &event)
{
    const QMimeData *data = event.mimeData();
    return data ? ClipDrag::readIDSet(*data) : std::nullopt;
}

} // namespace

SidebarDropTarget::SidebarDropTarget(LibraryStore &store, BrowserState &browser, QTreeView &list,
                                     SidebarModel &model)
    : QObject(list.viewport()), m_store(store), m_browser(browser), m_list(list), m_model(model)
{
    list.viewport()->setAcceptDrops(true);
    list.viewport()->installEventFilter(this);
}

QModelIndex SidebarDropTarget::targetAt(const QPoint &position) const
{
    const QModelIndex index = m_list.indexAt(position);
    if (!index.isValid() || !m_model.selection(index))
        return {};
    const Kind kind = m_model.kind(index);
    return kind == Kind::Tag || kind == Kind::View ? index : QModelIndex();
}

bool SidebarDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list.viewport())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *move = static_cast<QDragMoveEvent *>(event);
        if (!carriesIDs(*move)) {
            // Refused whole: an ignored enter gets no further moves.
            m_model.setDropTarget({});
            move->ignore();
            return true;
        }
        const QModelIndex target = targetAt(move->position().toPoint());
        m_model.setDropTarget(target);
        move->setDropAction(Qt::CopyAction);
        // The enter is taken wherever it lands, so the drag keeps being
        // followed to a tag or view row; a move is taken only over one.
        if (target.isValid() || event->type() == QEvent::DragEnter)
            move->accept();
        else
            move->ignore();
        return true;
    }
    case QEvent::DragLeave:
        m_model.setDropTarget({});
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        m_model.setDropTarget({});
        const std::optional<QSet<QString>> ids = idsOf(*drop);
        const QModelIndex target = ids ? targetAt(drop->position().toPoint()) : QModelIndex();
        if (!target.isValid()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        dropped(target, *ids);
        return true;
    }
    default:
        return false;
    }
}

void SidebarDropTarget::dropped(const QModelIndex &target, const QSet<QString> &ids)
{
    const std::optional<SidebarSelection> row = m_model.selection(target);
    if (!row)
        return;
    const Kind kind = m_model.kind(target);
    // After the drop event: the store's republishing resets this list's
    // model, which must not happen under the view's own event handling.
    QMetaObject::invokeMethod(
        this,
        [this, kind, row = *row, ids]() {
            if (kind == Kind::Tag) {
                m_store.applyDropTagging(ids, {row.tagId()}, std::nullopt);
            } else {
                LibraryStore::ViewDropRequest request;
                request.id = QUuid::createUuid();
                request.itemIDs = ids;
                request.viewId = row.viewId();
                m_browser.setPendingViewDrop(request);
            }
        },
        Qt::QueuedConnection);
}

} // namespace frondel
