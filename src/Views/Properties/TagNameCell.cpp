/*
 * Paints a tag cell in two passes: the style draws the row without its text, then the marker
 * circle and the elided name go on top. The size hint and the painting both reserve kDot +
 * kSpacing, so a column sized to its contents has room for the circle.
 */
#include "Views/Properties/TagNameCell.h"

#include "Views/Common/TextStyle.h"
#include "Views/Properties/TagTableModel.h"

#include <QApplication>
#include <QPainter>

namespace frondel {

QSize TagNameCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(size.width() + kDot + kSpacing);
    return size;
}

void TagNameCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The row's background and selection as the style draws them, without
    // the text; then the dot and the name.
    QStyleOptionViewItem base = option;
    // This fills base.text from the index, so the text has to be cleared after it; otherwise the
    // style would draw the name a second time, under the circle.
    initStyleOption(&base, index);
    base.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect content = option.rect.adjusted(6, 0, -4, 0);
    // The half-point inset leaves room for the outline: a 1-point pen on a path 10 wide covers
    // exactly 11.
    const QRectF dot(content.left() + 0.5, content.center().y() - kDot / 2.0 + 1, kDot - 1, kDot - 1);
    const QVariant color = index.data(TagTableModel::ColorRole);
    if (color.isValid()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color.value<QColor>());
    } else {
        painter->setPen(QPen(TextStyle::tertiary(option.palette), 1));
        painter->setBrush(Qt::NoBrush);
    }
    painter->drawEllipse(dot);

    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    QRect text = content;
    text.setLeft(content.left() + kDot + kSpacing);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    painter->restore();
}

} // namespace frondel
