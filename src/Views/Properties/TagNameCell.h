#pragma once
// TagNameCell: paints the "Tag" column of the tag table: an 11 × 11 circle,
// then 7 points, then the name. The circle is filled with the tag's colour
// when its stored text reads as one (TagPalette::color) and outlined in the
// tertiary colour (1 point) otherwise, so a tag without a usable colour is
// still marked.
//
// GUI thread only.
#include <QStyledItemDelegate>

namespace frondel {

class TagNameCell final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kDot = 11;
    static constexpr int kSpacing = 7;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace frondel
