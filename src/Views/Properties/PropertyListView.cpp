/*
 * Handles two drags over one list, told apart by source and data format: the view's own property
 * rows, and tags from elsewhere in the process. Row drags carry field positions and show an
 * insertion line, while tag drags highlight a target row through the model. Both end in a signal,
 * and neither changes the fields here. The move, leave and drop handlers share the line offset and
 * the model's targeted row, which clearDragState() resets together.
 */
#include "Views/Properties/PropertyListView.h"

#include "Support/PasteboardTypes.h"
#include "Views/Properties/CategoryDropRow.h"
#include "Views/Properties/PropertyListModel.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace frondel {

PropertyListView::PropertyListView(PropertyListModel &model, QWidget *parent) : QListView(parent), m_model(model)
{
    setModel(&model);
    // setItemDelegate() does not take ownership, so the view is passed as parent to free the
    // delegate.
    setItemDelegate(new CategoryDropRow(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Qt's own indicator is off because paintEvent() draws the insertion line.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust); // the captions wrap to the width
    setUniformItemSizes(false);
}

bool PropertyListView::takesTagDrop(const QMimeData *data, const QObject *source, int row) const
{
    if (!data || !source || !data->hasFormat(PasteboardTypes::kTagIds))
        return false;
    // A row of -1, as from empty space, gives an invalid index whose data reads as false, so
    // callers need not check it first.
    return m_model.index(row).data(PropertyListModel::AcceptsDropsRole).toBool();
}

bool PropertyListView::dropTags(const QMimeData *data, const QObject *source, int row)
{
    if (!takesTagDrop(data, source, row))
        return false;
    const std::optional<QList<qint64>> ids = PasteboardTypes::tagIds(data->data(PasteboardTypes::kTagIds));
    if (!ids)
        return false;
    emit tagIDsDropped(row, *ids);
    return true;
}

// Converts a point to a field position, not a list row. With three properties in rows 1 to 3, the
// upper half of row 2 gives 1 and its lower half gives 2; anything below row 3 gives 3, the append
// position.
int PropertyListView::insertionOffset(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    const int count = int(m_model.fields().size());
    if (!index.isValid())
        return pos.y() < 0 ? 0 : count;
    const int position = m_model.fieldPosition(index.row());
    if (position >= 0)
        return pos.y() < visualRect(index).center().y() ? position : position + 1;
    // Above the first property (its section header) or below the last.
    return index.row() == 0 ? 0 : count;
}

// Replaces the base implementation, which would remove the dragged rows from the model after a
// completed move. The payload holds field positions, so dragging list row 1 sends "0".
void PropertyListView::startDrag(Qt::DropActions)
{
    QStringList positions;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        const int position = m_model.fieldPosition(index.row());
        if (position >= 0)
            positions << QString::number(position);
    }
    if (positions.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kPropertyRowsFormat), positions.join(QLatin1Char(',')).toLatin1());
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

bool PropertyListView::isRowDrag(const QDropEvent *event) const
{
    // The positions mean something only for this view's own list, so the format alone is not
    // enough.
    return event->source() == this && event->mimeData()->hasFormat(QString::fromLatin1(kPropertyRowsFormat));
}

void PropertyListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepts without looking at the row, because Qt sends no move events after a refused enter.
    // dragMoveEvent() then decides row by row for tags.
    if (isRowDrag(event) || (event->source() && event->mimeData()->hasFormat(PasteboardTypes::kTagIds))) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void PropertyListView::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (isRowDrag(event)) {
        m_dropLineOffset = insertionOffset(pos);
        viewport()->update();
        event->acceptProposedAction();
        return;
    }
    const int row = indexAt(pos).row();
    if (takesTagDrop(event->mimeData(), event->source(), row)) {
        m_model.setTargetedRow(row);
        event->acceptProposedAction();
    } else {
        // Also reached over empty space, where the row is -1, so the highlight goes away as soon
        // as the drag leaves a select property.
        m_model.setTargetedRow(-1);
        event->ignore();
    }
}

void PropertyListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    clearDragState();
    QListView::dragLeaveEvent(event);
}

void PropertyListView::dropEvent(QDropEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Qt sends no leave event after a drop, so the highlight and line are cleared here. The offset
    // is computed again from `pos` below, so losing the stored one does no harm.
    clearDragState();
    if (isRowDrag(event)) {
        event->acceptProposedAction();
        QList<int> positions;
        for (const QByteArray &part : event->mimeData()->data(QString::fromLatin1(kPropertyRowsFormat)).split(',')) {
            bool ok = false;
            const int position = part.toInt(&ok);
            // Parts that are not numbers are skipped, and no move is requested if none remain.
            if (ok)
                positions << position;
        }
        if (!positions.isEmpty())
            emit moveRequested(positions, insertionOffset(pos));
        return;
    }
    const int row = indexAt(pos).row();
    if (!takesTagDrop(event->mimeData(), event->source(), row)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dropTags(event->mimeData(), event->source(), row);
}

void PropertyListView::clearDragState()
{
    m_model.setTargetedRow(-1);
    if (m_dropLineOffset >= 0) {
        m_dropLineOffset = -1;
        viewport()->update();
    }
}

void PropertyListView::paintEvent(QPaintEvent *event)
{
    // The rows are painted first so that the line lies on top of them.
    QListView::paintEvent(event);
    if (m_dropLineOffset < 0)
        return;
    // The insertion line between two property rows.
    int y = 0;
    const int count = int(m_model.fields().size());
    if (count > 0) {
        const int first = 1; // below the "Properties" header
        // Field position n sits in list row n + 1. With three properties, offset 1 draws at the
        // top of row 2, while offset 3 has no row of its own and uses the bottom of row 3.
        y = m_dropLineOffset < count ? visualRect(m_model.index(first + m_dropLineOffset)).top()
                                     : visualRect(m_model.index(first + count - 1)).bottom();
    }
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(8, y, viewport()->width() - 8, y);
}

} // namespace frondel
