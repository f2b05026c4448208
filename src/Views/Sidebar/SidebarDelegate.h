#pragma once
// SidebarDelegate: paints the sidebar's rows from SidebarModel's roles: the
// title (section headers in small capitals, hints wrapped in the caption
// style with their link), a tag's colour dot, a group's type mark, the glyphs
// of a scale step, and the count as a number, an orange pill or a badge.
//
// GUI thread only.
#include <QStyledItemDelegate>

namespace frondel {

class SidebarDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text shown for a count, "%lld".
    static QString countText(int count) { return QString::number(count); }

private:
    static QFont captionFont(const QFont &base);
};

} // namespace frondel
