#pragma once
// CategoryDropRow: paints the rows of PropertyListModel. A property row is
// the type's symbol in its tint, the name, the hand of a manual property
// and, for a select property with tags, the tag count as a badge; while a
// drag of tags is over it, it lies on the accent colour at 25 % in a
// rounded rectangle (radius 4). Section headers are small and bold,
// captions wrap in the caption font, and the built-in Description row is
// drawn in the secondary colour.
//
// GUI thread only.
#include <QStyledItemDelegate>

namespace frondel {

class CategoryDropRow final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace frondel
