/*
 * Each glyph but one is painted by hand, with a round-capped pen on a transparent square pixmap,
 * and handed back as an icon. ClearCircle takes another path and comes from the shared symbol
 * icons. Coordinates in the switch are pixels of that square, with its middle at (16, 16). The
 * colour is baked into the pixels, so a caller needs a new icon after its palette changes.
 */
#include "Views/Browser/FilterGlyphs.h"

#include "Views/Common/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace frondel::FilterGlyphs {

namespace {

constexpr int kSide = 32; // drawn large, scaled down by QIcon

// Lines are centred in the box at 20, 50 and 80 percent of its height. In the full 26 px box at
// (3, 3) they lie at y 8.2, 16 and 23.8, with widths 23.4, 15.6 and 7.8.
void drawFilterLines(QPainter &p, const QRectF &box)
{
    const qreal h = box.height();
    const qreal cx = box.center().x();
    const qreal widths[] = {box.width() * 0.9, box.width() * 0.6, box.width() * 0.3};
    for (int i = 0; i < 3; ++i) {
        const qreal y = box.top() + h * (0.2 + 0.3 * i);
        p.drawLine(QPointF(cx - widths[i] / 2, y), QPointF(cx + widths[i] / 2, y));
    }
}

} // namespace

QIcon icon(Glyph glyph, const QColor &color)
{
    // Returns before a pixmap exists, so the ClearCircle case in the switch draws nothing and is
    // not reached.
    if (glyph == Glyph::ClearCircle)
        return SymbolIcons::icon(SymbolIcons::Symbol::XmarkCircle, color);
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF full(3, 3, kSide - 6, kSide - 6);
    switch (glyph) {
    case Glyph::Filter:
        drawFilterLines(p, full);
        break;
    case Glyph::FilterCircle:
        p.drawEllipse(full);
        // The inset leaves a box 12 wide and 18 high from (10, 8), which keeps the lines clear of
        // the circle.
        drawFilterLines(p, full.adjusted(7, 5, -7, -3));
        break;
    case Glyph::MinusCircle:
        p.drawEllipse(full);
        p.drawLine(QPointF(10, 16), QPointF(22, 16));
        break;
    case Glyph::Plus:
        p.drawLine(QPointF(16, 7), QPointF(16, 25));
        p.drawLine(QPointF(7, 16), QPointF(25, 16));
        break;
    case Glyph::PlusSquares:
        p.drawRoundedRect(QRectF(4, 9, 19, 19), 3, 3);
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(27, 5), QPointF(27, 23)}));
        p.drawLine(QPointF(13.5, 13), QPointF(13.5, 24));
        p.drawLine(QPointF(8, 18.5), QPointF(19, 18.5));
        break;
    case Glyph::ChevronDown:
        p.drawPolyline(QPolygonF({QPointF(7, 12), QPointF(16, 21), QPointF(25, 12)}));
        break;
    case Glyph::ChevronUp:
        p.drawPolyline(QPolygonF({QPointF(7, 20), QPointF(16, 11), QPointF(25, 20)}));
        break;
    case Glyph::ArrowUp:
        p.drawLine(QPointF(16, 6), QPointF(16, 27));
        p.drawPolyline(QPolygonF({QPointF(8, 14), QPointF(16, 6), QPointF(24, 14)}));
        break;
    case Glyph::ArrowDown:
        p.drawLine(QPointF(16, 5), QPointF(16, 26));
        p.drawPolyline(QPolygonF({QPointF(8, 18), QPointF(16, 26), QPointF(24, 18)}));
        break;
    case Glyph::Eye: {
        QPainterPath eye;
        eye.moveTo(3, 16);
        eye.quadTo(16, 2, 29, 16);
        eye.quadTo(16, 30, 3, 16);
        p.drawPath(eye);
        // Set after the outline is drawn: the outline stays hollow and only the pupil is filled.
        p.setBrush(color);
        p.drawEllipse(QPointF(16, 16), 4, 4);
        break;
    }
    case Glyph::Grid:
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c)
                p.drawRoundedRect(QRectF(5 + c * 12, 5 + r * 12, 10, 10), 2, 2);
        }
        break;
    case Glyph::List:
        for (int i = 0; i < 3; ++i) {
            const qreal y = 8 + i * 8;
            // The round pen cap turns the single point into a dot as wide as the pen.
            p.drawPoint(QPointF(6, y));
            p.drawLine(QPointF(11, y), QPointF(27, y));
        }
        break;
    case Glyph::TextMagnifier:
        p.drawLine(QPointF(3, 7), QPointF(17, 7));
        p.drawLine(QPointF(3, 13), QPointF(11, 13));
        p.drawEllipse(QPointF(18, 18), 6, 6);
        p.drawLine(QPointF(22.5, 22.5), QPointF(28, 28));
        break;
    case Glyph::ClearCircle:
        break;
    }
    // The painter has to finish before the pixmap it draws on is passed on.
    p.end();
    return QIcon(pixmap);
}

} // namespace frondel::FilterGlyphs
