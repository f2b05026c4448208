/*
 * Shows the store's fields as a draggable list and turns each drop into a request for a new order.
 * ReorderList works out positions and an insertion offset and calls moveRows(), which builds the
 * full reordered list and hands it to the store. The widget's rows change only in rebuild(), run
 * at construction and on catalogChanged(). Row numbers must equal field positions throughout,
 * since drops are expressed in them.
 */
#include "Views/Properties/ReorderPropertiesSheet.h"

#include "Store/LibraryStore.h"
#include "Views/Common/ManualMark.h"
#include "Views/Common/PropertyTypeStyle.h"
#include "Views/Common/TextStyle.h"
#include "Views/Properties/PropertyListModel.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace frondel {

namespace {

// Set on each item by rebuild() and read by ReorderRow when it paints the hand.
constexpr int kManualRole = Qt::UserRole + 1;

// A row: the type's symbol in a 16-point frame, the name, the hand of a
// manual property, and a drag handle at the trailing edge.
class ReorderRow final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 26));
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // With text and icon blanked, the style draws just the background and selection; the
        // content is painted by hand below.
        base.text.clear();
        base.icon = QIcon();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = option.state & QStyle::State_Selected;
        const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        QRect content = option.rect.adjusted(8, 0, -8, 0);
        const QRect icon(content.left(), content.center().y() - 7, 16, 16);
        index.data(Qt::DecorationRole).value<QIcon>().paint(painter, icon.adjusted(1, 1, -1, -1));
        // QRect::right() is the last pixel inside, so adding 9 leaves a gap of 8. In a row
        // starting at 0 the icon covers 8 to 23 and the text starts at 32.
        content.setLeft(icon.right() + 9);

        // The handle: three short lines.
        painter->setPen(QPen(TextStyle::tertiary(option.palette), 1.5, Qt::SolidLine, Qt::RoundCap));
        // The handle takes the last 12 pixels, and the content then ends 8 before it, so a long
        // name cannot run under the lines.
        const int hx = content.right() - 12;
        for (int i = -1; i <= 1; ++i)
            painter->drawLine(QPointF(hx, content.center().y() + 1 + i * 4.0),
                              QPointF(hx + 12, content.center().y() + 1 + i * 4.0));
        content.setRight(hx - 8);

        painter->setPen(text);
        // Keeps 16 pixels back for the hand whether or not the property is manual. The hand needs
        // 18, a gap of 8 plus its width of 10, and the extra 2 fall into the gap before the
        // handle.
        const QString name = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                           content.width() - 16);
        painter->drawText(content, Qt::AlignLeft | Qt::AlignVCenter, name);
        if (index.data(kManualRole).toBool()) {
            // Measured from the elided name, so the hand follows the text as drawn.
            const int x = content.left() + option.fontMetrics.horizontalAdvance(name) + 8;
            ManualMark::paintHand(*painter, QRectF(x, content.center().y() - 4.5, 10, 10),
                                  selected ? text : TextStyle::tertiary(option.palette));
        }
        painter->restore();
    }
};

// Drops go to the sheet, which asks the store; the list never moves its
// own rows, so it always shows the store's order.
class ReorderList final : public QListWidget
{
public:
    explicit ReorderList(ReorderPropertiesSheet &sheet) : m_sheet(sheet)
    {
        setDragDropMode(QAbstractItemView::InternalMove);
        setDefaultDropAction(Qt::MoveAction);
        setSelectionMode(QAbstractItemView::SingleSelection);
    }

protected:
    // Does not call the base class, which would move the items itself. A point below the last row
    // keeps `to` at count(), meaning the end of the list; over a row, the upper half inserts
    // before it and the lower half after it.
    void dropEvent(QDropEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        QList<int> positions;
        for (QListWidgetItem *item : selectedItems())
            positions << row(item);
        const QModelIndex target = indexAt(pos);
        int to = count();
        if (target.isValid())
            to = pos.y() < visualRect(target).center().y() ? target.row() : target.row() + 1;
        // The drag must not finish as a MoveAction, or the view that started it would delete the
        // dragged row. Accepting the event still marks the drop as handled.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // Positions and offset are plain numbers by now, so a rebuild that deletes the items
        // cannot invalidate them.
        if (!positions.isEmpty())
            m_sheet.moveRows(positions, to);
    }

private:
    ReorderPropertiesSheet &m_sheet;
};

} // namespace

ReorderPropertiesSheet::ReorderPropertiesSheet(LibraryStore &store, QWidget *parent)
    : QDialog(parent), m_store(store)
{
    setWindowModality(Qt::WindowModal);
    // The sheet is deleted when it closes, so it must be created with new and not used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Reorder Properties"));
    setFixedWidth(kWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Reorder Properties"), this);
    title->setFont(TextStyle::font(TextStyle::Style::Headline));
    column->addWidget(title);
    auto *note = new QLabel(
        QStringLiteral("Drag to reorder. This is the order in the sidebar and in every clip's properties."), this);
    note->setWordWrap(true);
    note->setFont(TextStyle::font(TextStyle::Style::Callout));
    TextStyle::setColor(note, TextStyle::secondary(palette()));
    column->addWidget(note);

    m_list = new ReorderList(*this);
    // The list is constructed without a parent, so it gets one here.
    m_list->setParent(this);
    m_list->setItemDelegate(new ReorderRow(m_list));
    m_list->setMinimumHeight(240);
    m_list->setMaximumHeight(420);
    column->addWidget(m_list);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    connect(&store, &LibraryStore::catalogChanged, this, &ReorderPropertiesSheet::rebuild);
    rebuild();
}

// Adds one item per field, in store order and with none skipped, which keeps row n equal to field
// position n. The items add themselves to m_list through their constructor, and clear() deletes
// the old ones along with the selection.
void ReorderPropertiesSheet::rebuild()
{
    m_list->clear();
    for (const Field &field : m_store.fields()) {
        auto *item = new QListWidgetItem(PropertyTypeStyle::icon(field.type), field.name, m_list);
        item->setData(kManualRole, field.aiMode == FieldAIMode::Manual);
        item->setToolTip(PropertyListModel::helpText(field));
    }
}

void ReorderPropertiesSheet::moveRows(const QList<int> &positions, int to)
{
    // Leaves m_list alone; the new order appears once the store emits catalogChanged(). Dropping a
    // row on its own place, such as position 2 at offset 2 or 3, yields an unchanged list that is
    // still sent.
    m_store.reorderFields(PropertyListModel::moved(m_store.fields(), positions, to));
}

QStringList ReorderPropertiesSheet::names() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names << m_list->item(i)->text();
    return names;
}

} // namespace frondel
