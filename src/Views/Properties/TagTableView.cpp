/*
 * Sets up the tag table and replaces two of its built-in behaviours: a drag carries tag ids as
 * JSON, and the delete keys become a signal. The view removes no rows itself.
 */
#include "Views/Properties/TagTableView.h"

#include "Support/PasteboardTypes.h"
#include "Views/Properties/TagTableModel.h"

#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

namespace frondel {

TagTableView::TagTableView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    horizontalHeader()->setHighlightSections(false);
}

void TagTableView::startDrag(Qt::DropActions)
{
    // The press that begins a drag has already made its row the current one, so this is the row
    // under the pointer.
    const QModelIndex pressed = currentIndex();
    if (!pressed.isValid() || !dragIDs)
        return;
    const QList<qint64> ids = dragIDs(pressed.data(TagTableModel::IdRole).toLongLong());
    if (ids.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setData(PasteboardTypes::kTagIds, PasteboardTypes::tagIdsJson(ids));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // The result is ignored on purpose of the data flow: the base class would remove the dragged
    // rows after a move, whereas here the rows stay until the model is given new ones.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void TagTableView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        emit deletePressed();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace frondel
