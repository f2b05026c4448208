#pragma once
// ClipTableDelegate: paints the cells of the clip table from
// ClipTableModel::cell(): text (one line, elided in the middle for the name
// and at the end otherwise, or wrapped to as many lines as it needs), the
// tertiary "–" of a missing value, the 48 × 30 thumbnail from the grid
// model's cache, the status badge, the AI status cell and rating symbols.
// Nothing here reads a file or the library.
//
// GUI thread only.
#include <QStyledItemDelegate>

namespace frondel {

class ClipTableDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 38;
    static constexpr int kHorizontalPadding = 6;
    static constexpr QSize kThumbnailSize{48, 30};

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The height the cell needs at `width` (only a wrapping text grows).
    int heightFor(const QModelIndex &index, int width) const;
};

} // namespace frondel
