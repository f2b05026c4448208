#include "Views/Sidebar/SidebarDelegate.h"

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

} // namespace

QFont SidebarDelegate::captionFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(std::max<qreal>(base.pointSizeF() - 1.5, 7));
    return font;
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = Kind(index.data(SidebarModel::KindRole).toInt());
    const QFontMetrics metrics(option.font);
    if (kind == Kind::Hint) {
        const QFont caption = captionFont(option.font);
        QString text = index.data(Qt::DisplayRole).toString();
        const QString link = index.data(SidebarModel::LinkRole).toString();
        if (!link.isEmpty())
            text += QLatin1Char(' ') + link;
        const int width = std::max(40, rowWidth(option) - 2 * kPadding);
        const QRect bounds = QFontMetrics(caption).boundingRect(QRect(0, 0, width, 10000),
                                                                 Qt::TextWordWrap | Qt::AlignLeft, text);
        return QSize(width, bounds.height() + 6);
    }
    if (kind == Kind::Section)
        return QSize(100, metrics.height() + 12);
    return QSize(100, metrics.height() + 8);
}

void SidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const auto kind = Kind(index.data(SidebarModel::KindRole).toInt());
    const QPalette &palette = opt.palette;
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (kind != Kind::Section && kind != Kind::Hint && kind != Kind::Group) {
        opt.text.clear();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    }
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const QColor text = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::WindowText);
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
        painter->setFont(captionFont(opt.font));
        const QString title = index.data(Qt::DisplayRole).toString();
        const QString link = index.data(SidebarModel::LinkRole).toString();
        painter->setPen(faded(palette, 0.4));
        QRect bounds;
        painter->drawText(r.adjusted(0, 3, 0, 0), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title, &bounds);
        if (!link.isEmpty()) {
            painter->setPen(palette.color(QPalette::Link));
            painter->drawText(r.adjusted(0, 3 + bounds.height(), 0, 0), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                              link);
        }
        painter->restore();
        return;
    }

    // Leading mark.
    const QVariant color = index.data(SidebarModel::ColorRole);
    if (kind == Kind::Tag && color.isValid()) {
        const QRectF dot(r.left(), r.center().y() - 3.5, 7, 7);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color.value<QColor>());
        painter->drawEllipse(dot);
        r.setLeft(r.left() + 12);
    } else if (kind == Kind::Group && color.isValid()) {
        const QRectF mark(r.left(), r.center().y() - 4, 8, 8);
        painter->setPen(QPen(color.value<QColor>(), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(mark, 2, 2);
        r.setLeft(r.left() + 14);
    }

    // Trailing count.
    const QVariant count = index.data(SidebarModel::CountRole);
    const auto countStyle = CountStyle(index.data(SidebarModel::CountStyleRole).toInt());
    if (count.isValid() && countStyle != CountStyle::None) {
        const QString number = countText(count.toInt());
        if (countStyle == CountStyle::Pill) {
            QFont font = captionFont(opt.font);
            font.setBold(true);
            painter->setFont(font);
            const QFontMetrics fm(font);
            const QRectF pill(r.right() - fm.horizontalAdvance(number) - 14, r.center().y() - fm.height() / 2.0 - 1,
                              fm.horizontalAdvance(number) + 14, fm.height() + 2);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xff, 0x95, 0x00));
            painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter->setPen(Qt::white);
            painter->drawText(pill, Qt::AlignCenter, number);
            r.setRight(int(pill.left()) - 4);
        } else {
            painter->setFont(opt.font);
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
    if (kind == Kind::ScaleStep && !glyph.isEmpty()) {
        const int n = index.data(SidebarModel::GlyphCountRole).toInt();
        painter->setPen(color.isValid() ? color.value<QColor>() : text);
        const QString glyphs = glyph.repeated(n);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, glyphs);
        if (n < 5) {
            painter->setPen(selected ? text : faded(palette, 0.55));
            painter->drawText(r.adjusted(QFontMetrics(font).horizontalAdvance(glyphs) + 3, 0, 0, 0),
                              Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("& up"));
        }
    } else {
        QString title = index.data(Qt::DisplayRole).toString();
        if (index.data(SidebarModel::ManualRole).toBool())
            title += QStringLiteral("  ✍");
        painter->setPen(kind == Kind::Shelf && !selected ? faded(palette, 0.75) : text);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(title, Qt::ElideRight, std::max(0, r.width())));
    }
    painter->restore();
}

} // namespace frondel
