/*
 * Draws small symbols as vector shapes at whatever size the caller's rectangle allows. paint()
 * maps a unit square onto the centre of the target, then either fills a path from one of the shape
 * functions or hands over to strokeGlyph() for outline symbols. Coordinates and pen widths below
 * are therefore fractions of the side, with y growing downwards. ofScale() and tintOf() translate
 * a rating scale's symbol into a glyph and a colour for it.
 */
#include "Views/Common/SymbolGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <cmath>

namespace frondel::SymbolGlyphs {

namespace {

// Every glyph is drawn in a 1 × 1 box and scaled to the target square.
QPainterPath star()
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Ten corners, 36 degrees apart, alternate between the outer and inner radius. The start
        // at -90 degrees puts the first point at the top, (0.5, 0.03).
        const double radius = (i % 2 == 0) ? 0.5 : 0.2;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        // The centre sits slightly low because the top point reaches the full 0.5 upwards while
        // the two feet reach only about 0.4 down; the star then spans roughly 0.03 to 0.93.
        const QPointF p(0.5 + radius * std::cos(angle), 0.53 + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

QPainterPath heart()
{
    QPainterPath path;
    // Starts at the bottom tip, climbs the left side to the notch at (0.5, 0.28) and returns down
    // the right. The right half mirrors the left, x becoming 1 - x (0.12 and 0.88, for instance),
    // so a change on one side needs its twin on the other.
    path.moveTo(0.5, 0.92);
    path.cubicTo(0.1, 0.65, 0.0, 0.45, 0.05, 0.3);
    path.cubicTo(0.12, 0.08, 0.42, 0.05, 0.5, 0.28);
    path.cubicTo(0.58, 0.05, 0.88, 0.08, 0.95, 0.3);
    path.cubicTo(1.0, 0.45, 0.9, 0.65, 0.5, 0.92);
    path.closeSubpath();
    return path;
}

QPainterPath flame()
{
    QPainterPath path;
    // Runs clockwise from the main tip, around the base at 0.98 and up the left side to a smaller
    // tip at (0.35, 0.2). The last two curves dip to (0.45, 0.42) and rise back to the start,
    // cutting the notch between the tips.
    path.moveTo(0.5, 0.02);
    path.cubicTo(0.62, 0.25, 0.85, 0.4, 0.85, 0.65);
    path.cubicTo(0.85, 0.85, 0.7, 0.98, 0.5, 0.98);
    path.cubicTo(0.3, 0.98, 0.15, 0.85, 0.15, 0.65);
    path.cubicTo(0.15, 0.45, 0.3, 0.35, 0.35, 0.2);
    path.cubicTo(0.42, 0.3, 0.45, 0.35, 0.45, 0.42);
    path.cubicTo(0.52, 0.3, 0.52, 0.15, 0.5, 0.02);
    path.closeSubpath();
    return path;
}

QPainterPath bolt()
{
    QPainterPath path;
    path.moveTo(0.6, 0.0);
    // The outline zigzags down the left edge to the lower tip at (0.35, 1.0) and back up the
    // right; the steps at 0.58 and 0.4 form the two shoulders.
    path.lineTo(0.15, 0.58);
    path.lineTo(0.45, 0.58);
    path.lineTo(0.35, 1.0);
    path.lineTo(0.85, 0.4);
    path.lineTo(0.55, 0.4);
    path.closeSubpath();
    return path;
}

QPainterPath dumbbell()
{
    QPainterPath path;
    path.addRect(0.25, 0.45, 0.5, 0.1);
    path.addRoundedRect(0.08, 0.25, 0.12, 0.5, 0.03, 0.03);
    path.addRoundedRect(0.80, 0.25, 0.12, 0.5, 0.03, 0.03);
    path.addRoundedRect(0.0, 0.35, 0.08, 0.3, 0.02, 0.02);
    path.addRoundedRect(0.92, 0.35, 0.08, 0.3, 0.02, 0.02);
    // Winding fill keeps areas solid where parts overlap; the default odd-even rule would punch
    // holes there if the plates or the bar were enlarged until they crossed.
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath play()
{
    QPainterPath path;
    path.moveTo(0.18, 0.08);
    path.lineTo(0.9, 0.5);
    path.lineTo(0.18, 0.92);
    path.closeSubpath();
    return path;
}

// Changes the painter's pen and brush without restoring them, so it relies on the save and restore
// in paint().
void strokeGlyph(QPainter &painter, Symbol symbol, const QColor &color)
{
    // The width is in unit coordinates and scales with the glyph: 0.06 becomes 3 pixels at a side
    // of 50.
    QPen pen(color, 0.06);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::VideoSlash: {
        painter.drawRoundedRect(QRectF(0.08, 0.3, 0.58, 0.42), 0.08, 0.08);
        // The lens is left open on the side facing the body, as drawPath() does not close it.
        QPainterPath lens;
        lens.moveTo(0.7, 0.45);
        lens.lineTo(0.92, 0.33);
        lens.lineTo(0.92, 0.69);
        lens.lineTo(0.7, 0.57);
        painter.drawPath(lens);
        painter.drawLine(QPointF(0.1, 0.12), QPointF(0.9, 0.88));
        break;
    }
    case Symbol::FilmStack:
        painter.drawRoundedRect(QRectF(0.1, 0.28, 0.8, 0.6), 0.06, 0.06);
        painter.drawLine(QPointF(0.18, 0.18), QPointF(0.82, 0.18));
        painter.drawLine(QPointF(0.26, 0.09), QPointF(0.74, 0.09));
        for (int i = 0; i < 4; ++i) {
            // The round cap turns each point into a dot as wide as the pen. The two columns of
            // four sit at heights 0.38, 0.51, 0.64 and 0.77.
            painter.drawPoint(QPointF(0.2, 0.38 + i * 0.13));
            painter.drawPoint(QPointF(0.8, 0.38 + i * 0.13));
        }
        break;
    case Symbol::Tray: {
        QPainterPath path;
        path.moveTo(0.08, 0.55);
        path.lineTo(0.2, 0.2);
        path.lineTo(0.8, 0.2);
        path.lineTo(0.92, 0.55);
        path.lineTo(0.92, 0.82);
        path.lineTo(0.08, 0.82);
        path.closeSubpath();
        // A second, open subpath adds the inner lip across the closed outline, dipping from 0.55
        // to 0.65 in the middle.
        path.moveTo(0.08, 0.55);
        path.lineTo(0.35, 0.55);
        path.lineTo(0.4, 0.65);
        path.lineTo(0.6, 0.65);
        path.lineTo(0.65, 0.55);
        path.lineTo(0.92, 0.55);
        painter.drawPath(path);
        break;
    }
    case Symbol::ArchiveBox:
        painter.drawRoundedRect(QRectF(0.06, 0.15, 0.88, 0.2), 0.04, 0.04);
        painter.drawRoundedRect(QRectF(0.12, 0.35, 0.76, 0.5), 0.04, 0.04);
        painter.drawLine(QPointF(0.4, 0.5), QPointF(0.6, 0.5));
        break;
    case Symbol::Circle:
        // A heavier pen than the shared one. Half of it lies outside the ellipse, so the outer
        // edge falls at 0.095, close to the 0.1 where the filled circle begins.
        painter.setPen(QPen(color, 0.09));
        painter.drawEllipse(QRectF(0.14, 0.14, 0.72, 0.72));
        break;
    case Symbol::FilterCircle:
        painter.drawEllipse(QRectF(0.05, 0.05, 0.9, 0.9));
        // The three lines shrink from 0.46 to 0.3 to 0.14, all centred on 0.5.
        painter.drawLine(QPointF(0.27, 0.36), QPointF(0.73, 0.36));
        painter.drawLine(QPointF(0.35, 0.5), QPointF(0.65, 0.5));
        painter.drawLine(QPointF(0.43, 0.64), QPointF(0.57, 0.64));
        break;
    case Symbol::RectangleStack:
        painter.drawRoundedRect(QRectF(0.1, 0.32, 0.8, 0.56), 0.06, 0.06);
        painter.drawLine(QPointF(0.17, 0.22), QPointF(0.83, 0.22));
        painter.drawLine(QPointF(0.25, 0.12), QPointF(0.75, 0.12));
        break;
    case Symbol::PhotoOnRectangle: {
        painter.drawRoundedRect(QRectF(0.18, 0.14, 0.74, 0.54), 0.06, 0.06);
        painter.drawRoundedRect(QRectF(0.08, 0.3, 0.74, 0.56), 0.06, 0.06);
        QPainterPath hills;
        hills.moveTo(0.12, 0.8);
        hills.lineTo(0.34, 0.58);
        hills.lineTo(0.5, 0.72);
        hills.lineTo(0.6, 0.64);
        hills.lineTo(0.78, 0.8);
        painter.drawPath(hills);
        painter.drawEllipse(QRectF(0.58, 0.4, 0.1, 0.1));
        break;
    }
    // A symbol with neither a filled path nor a case here draws nothing, without any error.
    default:
        break;
    }
}

} // namespace

Symbol ofScale(ScaleSymbol symbol)
{
    switch (symbol) {
    case ScaleSymbol::Star:
        return Symbol::StarFill;
    case ScaleSymbol::Heart:
        return Symbol::HeartFill;
    case ScaleSymbol::Flame:
        return Symbol::FlameFill;
    case ScaleSymbol::Bolt:
        return Symbol::BoltFill;
    case ScaleSymbol::Dumbbell:
        return Symbol::DumbbellFill;
    // Dot and Number have no shape of their own and share the filled circle; tintOf() groups the
    // same two under gray.
    case ScaleSymbol::Dot:
    case ScaleSymbol::Number:
        break;
    }
    return Symbol::CircleFill;
}

QColor tintOf(ScaleSymbol symbol)
{
    switch (symbol) {
    case ScaleSymbol::Star:
        return QColor(255, 204, 0); // yellow
    case ScaleSymbol::Heart:
        return QColor(255, 45, 85); // pink
    case ScaleSymbol::Flame:
        return QColor(255, 149, 0); // orange
    case ScaleSymbol::Bolt:
        return QColor(50, 173, 230); // cyan
    case ScaleSymbol::Dumbbell:
        return QColor(0, 199, 190); // mint
    case ScaleSymbol::Dot:
    case ScaleSymbol::Number:
        break;
    }
    return QColor(142, 142, 147); // gray
}

void paint(QPainter &painter, Symbol symbol, const QRectF &rect, const QColor &color)
{
    const qreal side = std::min(rect.width(), rect.height());
    // Leaves before save(), so nothing needs restoring. An empty rectangle would otherwise scale
    // the painter by zero.
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the square and must come before scale(), since the offset is in the caller's units.
    // A 40 × 20 rectangle gives a side of 20 and moves the origin 10 in from its left edge.
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side, side);
    QPainterPath filled;
    switch (symbol) {
    case Symbol::PlayFill:
        filled = play();
        break;
    case Symbol::StarFill:
        filled = star();
        break;
    case Symbol::HeartFill:
        filled = heart();
        break;
    case Symbol::FlameFill:
        filled = flame();
        break;
    case Symbol::BoltFill:
        filled = bolt();
        break;
    case Symbol::DumbbellFill:
        filled = dumbbell();
        break;
    case Symbol::CircleFill:
        filled.addEllipse(QRectF(0.1, 0.1, 0.8, 0.8));
        break;
    default:
        // Outline symbols finish here and need their own restore(), because the fill code below is
        // skipped.
        strokeGlyph(painter, symbol, color);
        painter.restore();
        return;
    }
    // Without a pen the shape ends exactly at its path; an inherited pen would be scaled up too
    // and thicken it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(filled);
    painter.restore();
}

} // namespace frondel::SymbolGlyphs
