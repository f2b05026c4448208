/*
 * Measures and paints the rows of a property list, with a look for each row kind the model
 * reports. A view takes a row's height from sizeHint and later has paint draw into a rectangle of
 * that height, so the two must agree: the fonts, insets and vertical margins used for measuring
 * come back in the drawing. The delegate keeps no state between calls; what a row shows comes from
 * the index's roles, the style option and TextStyle.
 */
#include "Views/Properties/CategoryDropRow.h"

#include "Models/FieldType.h"
#include "Views/Common/ManualMark.h"
#include "Views/Common/PropertyTypeStyle.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Properties/PropertyListModel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace frondel {

namespace {

using Kind = PropertyListModel::Kind;

constexpr int kInset = 6;     // row content from the row's edges
constexpr int kIconSide = 16;
constexpr int kSpacing = 6;

// An index without the role gives 0, and so the kind whose value is 0.
Kind kindOf(const QModelIndex &index) { return Kind(index.data(PropertyListModel::KindRole).toInt()); }

// Takes 8 pixels off the left and 6 off the right. sizeHint wraps captions at the same width minus
// 14, so both must change together or a caption's last line may be cut off.
QRect textBox(const QStyleOptionViewItem &option) { return option.rect.adjusted(kInset + 2, 0, -kInset, 0); }

} // namespace

QSize CategoryDropRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Kind kind = kindOf(index);
    // The option may come without a laid-out rectangle; 200 then stands in, so that captions still
    // wrap at a sensible width.
    const int width = option.rect.width() > 0 ? option.rect.width() : 200;
    if (kind == Kind::EmptyCaption || kind == Kind::ManualNote) {
        const QFontMetrics metrics(TextStyle::font(TextStyle::Style::Caption));
        // The height of 10000 is only a ceiling: the text wraps by width, and boundingRect returns
        // the height it really needs.
        const QRect box(0, 0, width - 2 * kInset - 2, 10000);
        const int height = metrics.boundingRect(box, Qt::TextWordWrap, index.data().toString()).height();
        // The 10 extra pixels are the 5 above and 5 below that paint takes off again for captions.
        return QSize(width, height + 10);
    }
    if (kind == Kind::SectionHeader)
        return QSize(width, QFontMetrics(TextStyle::font(TextStyle::Style::Subheadline)).height() + 12);
    return QSize(width, std::max(QFontMetrics(option.font).height(), kIconSide) + 10);
}

// The base class's paint is not called, so the selection background and the text have to be drawn
// here in full.
void CategoryDropRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view uses one painter for many rows; each case leaves the switch by break, so the
    // matching restore is reached and no pen or font leaks into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const Kind kind = kindOf(index);
    const QPalette &palette = option.palette;
    const QString text = index.data().toString();

    switch (kind) {
    case Kind::SectionHeader: {
        QFont font = TextStyle::font(TextStyle::Style::Subheadline);
        font.setWeight(QFont::Bold);
        painter->setFont(font);
        painter->setPen(TextStyle::secondary(palette));
        painter->drawText(textBox(option).adjusted(0, 0, 0, -3), Qt::AlignLeft | Qt::AlignBottom, text);
        break;
    }
    case Kind::EmptyCaption:
    case Kind::ManualNote:
        painter->setFont(TextStyle::font(TextStyle::Style::Caption));
        painter->setPen(TextStyle::secondary(palette));
        painter->drawText(textBox(option).adjusted(0, 5, 0, -5), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        break;
    case Kind::Description:
    case Kind::Property: {
        const bool selected = option.state & QStyle::State_Selected;
        const QRectF back = QRectF(option.rect).adjusted(4, 1, -4, -1);
        // Tested before the selection, so a selected row under a drag shows the drop tint instead
        // of the full highlight.
        if (index.data(PropertyListModel::TargetedRole).toBool()) {
            QColor accent = palette.color(QPalette::Highlight);
            accent.setAlphaF(0.25);
            QPainterPath path;
            path.addRoundedRect(back, 4, 4);
            painter->fillPath(path, accent);
        } else if (selected) {
            QPainterPath path;
            path.addRoundedRect(back, 5, 5);
            painter->fillPath(path, palette.color(QPalette::Highlight));
        }
        const QColor textColor = selected ? palette.color(QPalette::HighlightedText)
                                 : kind == Kind::Description ? TextStyle::secondary(palette)
                                                             : palette.color(QPalette::Text);
        QRect content = option.rect.adjusted(kInset + 4, 0, -kInset - 4, 0);
        // QRect::center rounds down for even heights, which the + 1 makes up for: in a row 26 high
        // starting at 0 the centre is 12, so the icon covers 5 to 20 with 5 pixels free on either
        // side.
        const QRect iconRect(content.left(), content.center().y() - kIconSide / 2 + 1, kIconSide, kIconSide);
        if (kind == Kind::Description) {
            SymbolIcons::icon(SymbolIcons::Symbol::TextQuote, TextStyle::secondary(palette)).paint(painter, iconRect);
        } else {
            PropertyTypeStyle::icon(FieldType(index.data(PropertyListModel::TypeRole).toInt())).paint(painter, iconRect);
        }
        // right() is the icon's last pixel, hence the + 1. With the row at x = 0 the icon covers
        // 10 to 25 and the name starts at 32.
        content.setLeft(iconRect.right() + 1 + kSpacing);

        // The badge first, so the name is cut before it rather than under it.
        const int badge = index.data(PropertyListModel::BadgeRole).toInt();
        // A missing role also reads as 0 and draws no badge.
        if (badge > 0) {
            const QFont font = TextStyle::font(TextStyle::Style::Caption);
            const QString number = QString::number(badge);
            const QFontMetrics metrics(font);
            // The minimum of 18 keeps a one-digit pill wider than its height of 16.
            const int w = std::max(metrics.horizontalAdvance(number) + 10, 18);
            // The + 1 puts the pill's last pixel on the content's last pixel: with right() at 100
            // and w = 18 it covers 83 to 100.
            const QRect pill(content.right() - w + 1, content.center().y() - 8, w, 16);
            QColor fill = selected ? palette.color(QPalette::HighlightedText) : TextStyle::quaternary(palette);
            fill.setAlphaF(selected ? 0.25 : 0.5);
            QPainterPath path;
            path.addRoundedRect(QRectF(pill), 8, 8);
            painter->fillPath(path, fill);
            painter->setFont(font);
            painter->setPen(selected ? textColor : TextStyle::secondary(palette));
            painter->drawText(pill, Qt::AlignCenter, number);
            // Narrows the box the name is measured against below; a pill starting at 83 moves the
            // right edge to 77.
            content.setRight(pill.left() - kSpacing);
        }

        painter->setFont(option.font);
        painter->setPen(textColor);
        const QFontMetrics metrics(option.font);
        const bool manual = index.data(PropertyListModel::ManualRole).toBool();
        const int markSide = 10;
        // Sets aside 14 pixels for the hand and its gap before the name is cut, so the hand stays
        // visible after a long name. In a very narrow row this can go below 0, which the max below
        // catches.
        const int room = content.width() - (manual ? markSide + 4 : 0);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(room, 0));
        painter->drawText(content, Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (manual) {
            // Measured from the shortened text, so the hand sits right behind what is actually
            // drawn.
            const int x = content.left() + metrics.horizontalAdvance(shown) + 4;
            ManualMark::paintHand(*painter, QRectF(x, content.center().y() - markSide / 2.0 + 1, markSide, markSide),
                                  selected ? textColor : TextStyle::tertiary(palette));
        }
        break;
    }
    }
    painter->restore();
}

} // namespace frondel
