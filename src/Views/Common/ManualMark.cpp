/*
 * Draws a filled hand, either as a fixed-size square widget or straight into a caller's painter.
 * sizeHint() takes the side from a font's height, so the mark grows with the text, and
 * paintEvent() passes the widget's rectangle to paintHand() for the drawing.
 */
#include "Views/Common/ManualMark.h"

#include "Views/Common/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace frondel {

ManualMark::ManualMark(QWidget *parent) : QWidget(parent)
{
    setToolTip(QStringLiteral("Filled by you — the AI leaves this property alone"));
    setAccessibleName(QStringLiteral("Filled by you"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ManualMark::sizeHint() const
{
    // The symbol at 9 design points.
    const int side = QFontMetrics(TextStyle::sized(9, QFont::DemiBold)).height();
    return QSize(side, side);
}

void ManualMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintHand(painter, QRectF(rect()), TextStyle::tertiary(palette()));
}

void ManualMark::paintHand(QPainter &painter, const QRectF &rect, const QColor &color)
{
    // A raised hand: a rounded palm, four fingers and a thumb, filled.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(rect.width(), rect.height());
    // Centres the square, then maps it to a 12 by 12 grid: in a 20 by 12 rectangle s is 12 and the
    // hand moves 4 to the right.
    painter.translate(rect.x() + (rect.width() - s) / 2.0, rect.y() + (rect.height() - s) / 2.0);
    painter.scale(s / 12.0, s / 12.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(3, 5.5, 6.5, 6), 2.5, 2.5);
    // Fingers are 1.4 wide every 1.65, leaving gaps of 0.25. The outer two start lower, and all
    // reach into the palm, which begins at 5.5.
    for (int i = 0; i < 4; ++i)
        hand.addRoundedRect(QRectF(3.0 + i * 1.65, i == 0 || i == 3 ? 2.2 : 1.0, 1.4, 6), 0.7, 0.7);
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-0.7, -0.7, 1.4, 4.6), 0.7, 0.7);
    QTransform turn;
    // Points are turned first and moved second, so the thumb swings about its rounded end, down
    // and right into the palm.
    turn.translate(2.6, 7.2);
    turn.rotate(-40);
    hand.addPath(turn.map(thumb));
    // Merges the overlapping parts; under the path's default odd-even fill the overlaps would be
    // holes.
    painter.drawPath(hand.simplified());
    painter.restore();
}

} // namespace frondel
