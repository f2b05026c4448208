/*
 * Measures and paints every kind of sidebar row from the model's roles. paint() finishes section
 * captions and hints early; the other rows share one path, in which a rectangle starts as the
 * padded row, loses room on the left to the mark and on the right to the count, and leaves the
 * rest to the title. sizeHint() and paint() must agree on hints, whose height depends on how text
 * and link wrap, so both use the same caption font, padding and fit test.
 */
#include "Views/Sidebar/SidebarDelegate.h"

#include "Views/Common/SymbolGlyphs.h"
#include "Views/Common/TextStyle.h"
#include "Views/Sidebar/SidebarModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace frondel {

namespace {

using Kind = SidebarModel::RowKind;
using CountStyle = SidebarModel::CountStyle;

// Taken off both sides in sizeHint() and paint() alike; if the two differed, hints would be
// measured at one width and wrapped at another.
constexpr int kPadding = 6;

QColor faded(const QPalette &palette, qreal alpha)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(float(alpha));
    return c;
}

// The width available to a row's text: the item rect, or the viewport when
// asked for a size before layout.
int rowWidth(const QStyleOptionViewItem &option)
{
    if (option.rect.width() > 0)
        return option.rect.width();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return 200;
}

// The space between a hint's text and its link.
constexpr int kLinkGap = 4;

// Whether a hint's link fits on the text's own line.
bool linkFitsAfter(const QFontMetrics &fm, const QString &title, const QString &link, int width)
{
    return fm.horizontalAdvance(title) + kLinkGap + fm.horizontalAdvance(link) <= width;
}

} // namespace

QFont SidebarDelegate::captionFont(const QFont &base)
{
    QFont font = base;
    // A step down from the row font with a floor: 13 points become 11.5, while 8 points stop at 7.
    font.setPointSizeF(std::max<qreal>(base.pointSizeF() - 1.5, 7));
    return font;
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = Kind(index.data(SidebarModel::KindRole).toInt());
    const QFontMetrics metrics(option.font);
    if (kind == Kind::Hint) {
        const QFont caption = captionFont(option.font);
        const QFontMetrics fm(caption);
        const QString title = index.data(Qt::DisplayRole).toString();
        const QString link = index.data(SidebarModel::LinkRole).toString();
        // A row 200 wide leaves 188 for the text. The minimum of 40 keeps the wrapping width
        // positive in a very narrow sidebar.
        const int width = std::max(40, rowWidth(option) - 2 * kPadding);
        // The height is far more than a hint needs, so only the width shapes the wrapped text.
        const QRect flags(0, 0, width, 10000);
        int height = fm.boundingRect(flags, Qt::TextWordWrap | Qt::AlignLeft, title).height();
        // A link that does not fit beside the text goes below it and may wrap too, so its own
        // height is added. With 188 available, a text of 100 and a link of 60 need 164 with the
        // gap and stay on one line; a text of 140 needs 204 and pushes the link down.
        if (!link.isEmpty() && !linkFitsAfter(fm, title, link, width))
            height += fm.boundingRect(flags, Qt::TextWordWrap | Qt::AlignLeft, link).height();
        // Three of the six extra pixels are the gap paint() leaves above the text; the rest remain
        // below it.
        return QSize(width, height + 6);
    }
    if (kind == Kind::Section)
        return QSize(100, metrics.height() + 12);
    return QSize(100, metrics.height() + 8);
}

void SidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option arrives const, so a copy is filled with the index's own font, state and other
    // display data.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const auto kind = Kind(index.data(SidebarModel::KindRole).toInt());
    const QPalette &palette = opt.palette;
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();

    // The pen, brush, font and render hint change below; each way out of this function has to call
    // restore() to match.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The style's panel draws the selection and hover background. Sections, hints and groups go
    // without it.
    if (kind != Kind::Section && kind != Kind::Hint && kind != Kind::Group) {
        opt.text.clear();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    }
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const QColor text = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::WindowText);
    // The room still free. Each part drawn below cuts its share off, so the mark and the count
    // have to come before the title.
    QRect r = opt.rect.adjusted(kPadding, 0, -kPadding, 0);

    if (kind == Kind::Section) {
        QFont font = captionFont(opt.font);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(faded(palette, 0.5));
        painter->drawText(r.adjusted(0, 4, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    if (kind == Kind::Hint) {
        const QFont caption = captionFont(opt.font);
        const QFontMetrics fm(caption);
        painter->setFont(caption);
        const QString title = index.data(Qt::DisplayRole).toString();
        const QString link = index.data(SidebarModel::LinkRole).toString();
        painter->setPen(faded(palette, 0.4));
        QRect bounds;
        const QRect area = r.adjusted(0, 3, 0, 0);
        // The call also reports the area the wrapped text took up, whose height places a link that
        // goes below it.
        painter->drawText(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title, &bounds);
        if (!link.isEmpty()) {
            painter->setPen(palette.color(QPalette::Link));
            // The same test as in sizeHint(). If the two disagreed, the link could be drawn below
            // the height reserved for it.
            if (linkFitsAfter(fm, title, link, r.width()))
                painter->drawText(area.adjusted(fm.horizontalAdvance(title) + kLinkGap, 0, 0, 0),
                                  Qt::AlignLeft | Qt::AlignTop, link);
            else
                painter->drawText(area.adjusted(0, bounds.height(), 0, 0),
                                  Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, link);
        }
        painter->restore();
        return;
    }

    // A drag of clips over this row: the accent at 25 % behind it.
    if (index.data(SidebarModel::DropTargetRole).toBool()) {
        // Painted after the panel and before the mark, count and title, so the tint also shows on
        // a selected row and leaves the text on top.
        QColor accent = palette.color(QPalette::Highlight);
        accent.setAlphaF(0.25f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        painter->drawRoundedRect(QRectF(opt.rect).adjusted(2, 1, -2, -1), 4, 4);
    }

    // Leading mark.
    const QVariant color = index.data(SidebarModel::ColorRole);
    constexpr qreal kMark = 10;
    if (kind == Kind::Tag) {
        // A filled circle in the tag's colour; a hollow one without a colour.
        const QRectF mark(r.left(), r.center().y() - kMark / 2 + 0.5, kMark, kMark);
        if (color.isValid())
            SymbolGlyphs::paint(*painter, SymbolGlyphs::Symbol::CircleFill, mark, color.value<QColor>());
        else
            SymbolGlyphs::paint(*painter, SymbolGlyphs::Symbol::Circle, mark,
                                selected ? text : TextStyle::tertiary(palette));
        // The mark's 10 pixels plus a gap of 5 are taken from the title's room.
        r.setLeft(r.left() + int(kMark) + 5);
    } else if (kind == Kind::View) {
        const QRectF mark(r.left(), r.center().y() - 6.5 + 0.5, 13, 13);
        SymbolGlyphs::paint(*painter, SymbolGlyphs::Symbol::FilterCircle, mark,
                            selected ? text : palette.color(QPalette::Highlight));
        // A view's symbol is 13 wide, so with the same gap of 5 the title starts 18 further right.
        r.setLeft(r.left() + 18);
    } else if (kind == Kind::Group && color.isValid()) {
        // Only a group with a colour gets this outlined square and the shift of 14; without one
        // the title starts right at the padding.
        const QRectF mark(r.left(), r.center().y() - 4, 8, 8);
        painter->setPen(QPen(color.value<QColor>(), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(mark, 2, 2);
        r.setLeft(r.left() + 14);
    }

    // Trailing count.
    const QVariant count = index.data(SidebarModel::CountRole);
    const auto countStyle = CountStyle(index.data(SidebarModel::CountStyleRole).toInt());
    // A row without a count skips this block, and its title may run to the right padding.
    if (count.isValid() && countStyle != CountStyle::None) {
        const QString number = countText(count.toInt());
        if (countStyle == CountStyle::Pill) {
            QFont font = captionFont(opt.font);
            font.setBold(true);
            painter->setFont(font);
            const QFontMetrics fm(font);
            // Seven pixels of padding on each side of the number and one above and below: a number
            // 20 wide in a font 14 high gives a pill of 34 by 16. The radius of half the height
            // makes the ends round.
            const QRectF pill(r.right() - fm.horizontalAdvance(number) - 14, r.center().y() - fm.height() / 2.0 - 1,
                              fm.horizontalAdvance(number) + 14, fm.height() + 2);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xff, 0x95, 0x00));
            painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter->setPen(Qt::white);
            painter->drawText(pill, Qt::AlignCenter, number);
            // The title must end 4 pixels before the pill.
            r.setRight(int(pill.left()) - 4);
        } else {
            painter->setFont(opt.font);
            // On a selected row the count takes the highlighted text colour, since a faded one
            // would be hard to read there. Otherwise the Number style is fainter than the
            // remaining one.
            painter->setPen(selected ? text : faded(palette, countStyle == CountStyle::Number ? 0.4 : 0.55));
            const int width = QFontMetrics(opt.font).horizontalAdvance(number);
            painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, number);
            r.setRight(r.right() - width - 4);
        }
    }

    // Title.
    QFont font = opt.font;
    if (kind == Kind::Group)
        font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    const QString glyph = index.data(SidebarModel::GlyphRole).toString();
    // A scale step without a glyph falls through to the plain title below.
    if (kind == Kind::ScaleStep && !glyph.isEmpty()) {
        const int n = index.data(SidebarModel::GlyphCountRole).toInt();
        // The step's own colour is kept even when the row is selected; only a step without one
        // follows the text colour.
        painter->setPen(color.isValid() ? color.value<QColor>() : text);
        const QString glyphs = glyph.repeated(n);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, glyphs);
        // A count of 3 draws three glyphs followed by "& up", while 5 draws the glyphs alone.
        if (n < 5) {
            painter->setPen(selected ? text : faded(palette, 0.55));
            painter->drawText(r.adjusted(QFontMetrics(font).horizontalAdvance(glyphs) + 3, 0, 0, 0),
                              Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("& up"));
        }
    } else {
        QString title = index.data(Qt::DisplayRole).toString();
        // The mark is added before the title is shortened, so in a narrow row it is cut off along
        // with the end of the title.
        if (index.data(SidebarModel::ManualRole).toBool())
            title += QStringLiteral("  ✍");
        painter->setPen(kind == Kind::Shelf && !selected ? faded(palette, 0.75) : text);
        // The mark and count can use up a narrow row entirely, so the width is kept from going
        // negative before the title is shortened to fit.
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(title, Qt::ElideRight, std::max(0, r.width())));
    }
    painter->restore();
}

} // namespace frondel
