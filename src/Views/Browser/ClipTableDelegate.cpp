/*
 * Draws and measures the table cells, switching on the kind of cell that ClipTableModel::cell()
 * computes afresh for each call. paint() first lets the style draw the background and selection,
 * then draws the content over it. heightFor() asks the model for the same cell, so painting and
 * measuring agree on which cells wrap, and sizeHint() passes its answer to the view. The delegate
 * keeps no state of its own between calls.
 */
#include "Views/Browser/ClipTableDelegate.h"

#include "Views/Browser/ClipTableModel.h"
#include "Views/Common/StatusBadge.h"
#include "Views/Common/SymbolGlyphs.h"
#include "Views/Common/TextStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace frondel {

namespace {

using CellKind = ClipTableModel::Cell::Kind;

// Null when the index belongs to another model, such as a proxy placed in front of the table
// model, or to none. Both callers test for that: paint() then draws nothing at all and heightFor()
// answers the plain row height.
const ClipTableModel *tableModel(const QModelIndex &index)
{
    return qobject_cast<const ClipTableModel *>(index.model());
}

QRect textRect(const QRect &cell)
{
    return cell.adjusted(ClipTableDelegate::kHorizontalPadding, 0, -ClipTableDelegate::kHorizontalPadding, 0);
}

// Takes the whole cell, not the padded text area, and centres the 48 × 30 frame in it. A null
// image leaves a plain filled frame, so a row without a thumbnail keeps its look.
void paintThumbnail(QPainter &painter, const QRect &cell, const QImage &image)
{
    const QRectF frame(cell.center().x() - ClipTableDelegate::kThumbnailSize.width() / 2.0,
                       cell.center().y() - ClipTableDelegate::kThumbnailSize.height() / 2.0,
                       ClipTableDelegate::kThumbnailSize.width(), ClipTableDelegate::kThumbnailSize.height());
    QPainterPath clip;
    clip.addRoundedRect(frame, 3, 3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(clip);
    if (image.isNull()) {
        painter.fillRect(frame, TextStyle::quaternary());
    } else {
        // Fill the frame, centred: the image's middle part shows.
        const QSizeF scaled = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        // The target may be larger than the frame, and the clip path cuts off the rest. A 1920 ×
        // 1080 image scales by 30/1080 to about 53.3 × 30, so some 2.7 is lost on the left and on
        // the right.
        const QRectF target(frame.center().x() - scaled.width() / 2, frame.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        painter.drawImage(target, image);
    }
    painter.restore();
}

void paintRating(QPainter &painter, const QRect &cell, qint64 value, ScaleSymbol symbol)
{
    const qreal side = 11;
    const QColor tint = SymbolGlyphs::tintOf(symbol);
    const auto glyph = SymbolGlyphs::ofScale(symbol);
    qreal x = cell.left();
    const qreal y = cell.center().y() - side / 2;
    // Only whole symbols are drawn. QRect::right() is one less than the true edge, hence the + 1.
    // Each symbol takes 11 plus a gap of 1, so an area 48 wide holds four (they end at 47), and a
    // fifth, ending at 59, is dropped.
    for (qint64 i = 0; i < value && x + side <= cell.right() + 1; ++i) {
        SymbolGlyphs::paint(painter, glyph, QRectF(x, y, side, side), tint);
        x += side + 1;
    }
}

} // namespace

void ClipTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ClipTableModel *model = tableModel(index);
    if (!model)
        return;
    // Background and selection as the style draws them, without text.
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // initStyleOption() fills in the model's display text, which for this model is
    // Cell::describe(). Left in place, the style would draw words such as "thumbnail" beneath the
    // real content.
    base.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    const ClipTableModel::Cell cell = model->cell(index.row(), index.column());
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QRect area = textRect(option.rect);
    painter->save();
    switch (cell.kind) {
    case CellKind::Empty:
        break;
    case CellKind::Thumbnail:
        paintThumbnail(*painter, option.rect, index.data(ClipTableModel::ThumbnailRole).value<QImage>());
        break;
    case CellKind::Status:
        StatusBadge::paint(*painter, area, cell.status);
        break;
    case CellKind::AIStatus:
        cell.ai.paint(*painter, area, selected ? text : TextStyle::tertiary(option.palette));
        break;
    case CellKind::Rating:
        paintRating(*painter, area, cell.rating, cell.symbol);
        break;
    case CellKind::Dash:
        painter->setFont(option.font);
        painter->setPen(cell.tertiary && !selected ? TextStyle::tertiary(option.palette) : text);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, cell.text);
        break;
    case CellKind::Text:
        painter->setFont(option.font);
        painter->setPen(text);
        if (cell.wraps) {
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                              cell.text);
        } else {
            const QString shown = option.fontMetrics.elidedText(cell.text, cell.elide, area.width());
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
        break;
    }
    painter->restore();
}

int ClipTableDelegate::heightFor(const QModelIndex &index, int width) const
{
    const ClipTableModel *model = tableModel(index);
    if (!model)
        return kRowHeight;
    const ClipTableModel::Cell cell = model->cell(index.row(), index.column());
    if (cell.kind != CellKind::Text || !cell.wraps)
        return kRowHeight;
    const QFontMetrics metrics(QApplication::font());
    const int textWidth = std::max(1, width - 2 * kHorizontalPadding);
    // The height of 1 << 20 leaves room for any number of lines, so only the width limits the
    // text. The wrap flags must stay those of paint(), or long words would break differently
    // there.
    const QRect needed = metrics.boundingRect(QRect(0, 0, textWidth, 1 << 20),
                                              Qt::TextWordWrap | Qt::TextWrapAnywhere, cell.text);
    // A wrapped cell never gets lower than a plain row: text 20 high gives 32 and so stays at 38,
    // while text 48 high gives 60.
    return std::max(kRowHeight, needed.height() + 12);
}

// The width comes from option.rect, so the caller must have set the rectangle to the column's
// width for a wrapped cell to be measured properly.
QSize ClipTableDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(option.rect.width(), heightFor(index, option.rect.width()));
}

} // namespace frondel
