/*
 * Draws a text capsule, either as a widget or straight onto a given painter. Both ways can use
 * sizeFor() and paint(), which share pillFont(), so a pill drawn by a delegate matches the widget.
 */
#include "Views/Common/ChangePill.h"

#include "Views/Common/TextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace frondel {

namespace {

constexpr qreal kHorizontalPadding = 7;
constexpr qreal kVerticalPadding = 2;
constexpr qreal kFillOpacity = 0.14;

} // namespace

QFont ChangePill::pillFont()
{
    QFont font = TextStyle::font(TextStyle::Style::Caption);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize ChangePill::sizeFor(const QString &text)
{
    const QFontMetricsF metrics(pillFont());
    // toSize() rounds to the nearest pixel and can take up to half a pixel off the width, so one
    // is added: 44.4 by 18 becomes 44 by 18, then 45 by 18.
    return QSizeF(metrics.horizontalAdvance(text) + 2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding)
        .toSize()
        .grownBy(QMargins(0, 0, 1, 0));
}

void ChangePill::paint(QPainter &painter, const QRectF &bounds, const QString &text, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    // Only the copy used for the fill is made faint; the text keeps the colour as given.
    fill.setAlphaF(kFillOpacity);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, fill);
    painter.setPen(color);
    painter.setFont(pillFont());
    painter.drawText(bounds, Qt::AlignCenter, text);
    painter.restore();
}

ChangePill::ChangePill(const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setFont(pillFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The text is painted, not held by a label, so screen readers get it from here.
    setAccessibleName(text);
}

QSize ChangePill::sizeHint() const
{
    return sizeFor(m_text);
}

void ChangePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_text, m_color);
}

// These are fixed values, not taken from the palette, so they stay the same in light and dark
// themes.
QColor ChangePill::green() { return QColor(0x34, 0xc7, 0x59); }
QColor ChangePill::orange() { return QColor(0xff, 0x95, 0x00); }
QColor ChangePill::red() { return QColor(0xff, 0x3b, 0x30); }
QColor ChangePill::blue() { return QColor(0x00, 0x7a, 0xff); }
QColor ChangePill::purple() { return QColor(0xaf, 0x52, 0xde); }
QColor ChangePill::yellow() { return QColor(0xff, 0xcc, 0x00); }
QColor ChangePill::gray() { return QColor(0x8e, 0x8e, 0x93); }

} // namespace frondel
