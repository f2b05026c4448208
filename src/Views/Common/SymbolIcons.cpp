/*
 * Turns a symbol, or the text name of one, into a QIcon that is redrawn from vector shapes at each
 * size asked for. Both icon functions end in a SymbolEngine, which fits a square of 100 units into
 * the target rectangle and hands the painter to a drawing helper. The helpers work in those units
 * and leave their last pen and brush set, so the engine's save and restore around the call protect
 * the caller. Lookup by text goes through a fixed table first.
 */
#include "Views/Common/SymbolIcons.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace frondel::SymbolIcons {

namespace {

// Every symbol is drawn in a 100 × 100 box scaled to the target rectangle.
void drawFolder(QPainter &p, const QColor &color, bool filled)
{
    // The tab's top edge is at y 18 and slopes down to the body's top edge at 27. Each quadTo
    // rounds a corner by 8 units, and closing the path draws the left side back up from y 76 to
    // 26.
    QPainterPath path;
    path.moveTo(8, 26);
    path.quadTo(8, 18, 16, 18);
    path.lineTo(38, 18);
    path.lineTo(46, 27);
    path.lineTo(84, 27);
    path.quadTo(92, 27, 92, 35);
    path.lineTo(92, 76);
    path.quadTo(92, 84, 84, 84);
    path.lineTo(16, 84);
    path.quadTo(8, 84, 8, 76);
    path.closeSubpath();
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path);
        // The front flap, a shade lighter.
        QPainterPath flap;
        // The flap shares the body's left, right and bottom limits but starts at y 36, so the tab
        // and a strip of the back stay visible above it.
        flap.addRoundedRect(QRectF(8, 36, 84, 48), 8, 8);
        p.setBrush(color.lighter(118));
        p.drawPath(flap);
    } else {
        p.setPen(QPen(color, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

// All offsets, the pen width and the dot are multiplied by `scale`, so the mark keeps its
// proportions around `centre`. At scale 1 the hook's round end reaches 10.5 below the centre and
// the dot starts at 12.8, which leaves a gap of 2.3 units between them.
void drawQuestionMark(QPainter &p, const QColor &color, const QPointF &centre, qreal scale)
{
    p.setPen(QPen(color, 7 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    hook.moveTo(centre + QPointF(-9, -8) * scale);
    // The first curve goes over the top from left to right, and the second swings back to the
    // middle and down to the short stem above the dot.
    hook.cubicTo(centre + QPointF(-9, -22) * scale, centre + QPointF(11, -22) * scale,
                 centre + QPointF(10, -9) * scale);
    hook.cubicTo(centre + QPointF(9, -1) * scale, centre + QPointF(0, 0) * scale, centre + QPointF(0, 7) * scale);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre + QPointF(0, 17) * scale, 4.2 * scale, 4.2 * scale);
}

void drawCircleMark(QPainter &p, const QColor &color, bool cross)
{
    QPainterPath circle;
    circle.addEllipse(QRectF(6, 6, 88, 88));
    QPainterPath mark;
    if (cross) {
        mark.moveTo(34, 34);
        mark.lineTo(66, 66);
        mark.moveTo(66, 34);
        mark.lineTo(34, 66);
    } else {
        mark.moveTo(29, 52);
        mark.lineTo(44, 66);
        mark.lineTo(71, 35);
    }
    // Subtracting paths works on filled areas, and the mark is only a centre line. The stroker
    // turns it into a shape 10 units wide that can be cut out. Both marks stay well inside the
    // disc's radius of 44, so the rim is never broken.
    QPainterPathStroker stroker;
    stroker.setWidth(10);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The mark is cut out of the disc, so it shows whatever lies behind.
    p.drawPath(circle.subtracted(stroker.createStroke(mark)));
}

void drawWarning(QPainter &p, const QColor &color)
{
    QPainterPath triangle;
    triangle.moveTo(50, 10);
    triangle.lineTo(93, 86);
    triangle.lineTo(7, 86);
    triangle.closeSubpath();
    // The pen adds 3.5 units around the triangle, so its lower edge reaches y 89.5 and still fits
    // the box. Keep that margin in mind when moving corners.
    p.setPen(QPen(color, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(triangle);
    p.setPen(QPen(color, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(50, 38), QPointF(50, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(50, 73), 4.5, 4.5);
}

// The teeth and the body are merged with united() instead of being added to one path, because the
// default odd-even fill would turn their overlaps into holes.
void drawGear(QPainter &p, const QColor &color)
{
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth; ++i) {
        QPainterPath tooth;
        // The tooth is built around the origin, pointing up from 22 to 46 units out. Its inner end
        // lies within the body's radius of 32, so no gap shows at the root, and 14 units stick
        // out.
        tooth.addRoundedRect(QRectF(-8, -46, 16, 22), 3, 3);
        QTransform turn;
        // The call made last acts on the points first: the tooth turns about the origin and is
        // then moved to the centre. In the other order it would swing away from the gear. Step i =
        // 2 of 8 gives 90 degrees, the tooth pointing right.
        turn.translate(50, 50);
        turn.rotate(360.0 * i / teeth);
        gear = gear.united(turn.map(tooth));
    }
    QPainterPath body;
    body.addEllipse(QPointF(50, 50), 32, 32);
    QPainterPath hole;
    hole.addEllipse(QPointF(50, 50), 13, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(gear.united(body).subtracted(hole));
}

void drawClipboard(QPainter &p, const QColor &color)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(18, 16, 64, 76), 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The filled clip spans y 8 to 24 and so covers the middle of the board's top edge at 16. It
    // has to be drawn after the board.
    p.drawRoundedRect(QRectF(34, 8, 32, 16), 5, 5);
    p.setPen(QPen(color, 6, Qt::SolidLine, Qt::RoundCap));
    for (const qreal y : {44.0, 58.0, 72.0})
        p.drawLine(QPointF(32, y), QPointF(68, y));
}

void drawSparkles(QPainter &p, const QColor &color)
{
    const auto star = [](QPointF c, qreal r) {
        QPainterPath path;
        // The control points sit only 0.056 of the radius from the centre, about 2 units for the
        // large star. That pulls the sides inwards and makes the points thin; a larger factor
        // gives a fatter star.
        const qreal w = r * 0.28;
        path.moveTo(c.x(), c.y() - r);
        path.quadTo(c.x() + w * 0.2, c.y() - w * 0.2, c.x() + r, c.y());
        path.quadTo(c.x() + w * 0.2, c.y() + w * 0.2, c.x(), c.y() + r);
        path.quadTo(c.x() - w * 0.2, c.y() + w * 0.2, c.x() - r, c.y());
        path.quadTo(c.x() - w * 0.2, c.y() - w * 0.2, c.x(), c.y() - r);
        return path;
    };
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(star(QPointF(42, 56), 36));
    p.drawPath(star(QPointF(78, 20), 16));
}

void drawListBullet(QPainter &p, const QColor &color)
{
    for (const qreal y : {24.0, 50.0, 76.0}) {
        // The pen is cleared on each pass because the previous pass left the 8-unit line pen set.
        // With it, the later bullets would grow from radius 7 to 11.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(16, y), 7, 7);
        p.setPen(QPen(color, 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(36, y), QPointF(90, y));
    }
}

// An arrow going down, then turning right: an example to use.
void drawTurnDownRight(QPainter &p, const QColor &color)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath bend;
    bend.moveTo(24, 14);
    bend.lineTo(24, 52);
    bend.quadTo(24, 66, 38, 66);
    bend.lineTo(82, 66);
    p.drawPath(bend);
    // An open polyline, so the head is two strokes meeting at x 84. The shaft stops at 82, and its
    // round end disappears under that corner.
    p.drawPolyline(QPolygonF({QPointF(66, 50), QPointF(84, 66), QPointF(66, 82)}));
}

void drawXmark(QPainter &p, const QColor &color)
{
    p.setPen(QPen(color, 12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22, 22), QPointF(78, 78));
    p.drawLine(QPointF(78, 22), QPointF(22, 78));
}

// A frond on a rounded square: the application's mark.
void drawAppIcon(QPainter &p)
{
    // The gradient is given in the same 100 units as the shapes, so it scales with them. This
    // helper takes no colour, so neither the icon's colour nor the dimming of the disabled mode
    // reaches it.
    QLinearGradient ground(0, 0, 0, 100);
    ground.setColorAt(0, QColor(0x2F, 0x9E, 0x7A));
    ground.setColorAt(1, QColor(0x16, 0x5C, 0x58));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(4, 4, 92, 92), 21, 21);

    // Film perforations along both sides.
    p.setBrush(QColor(255, 255, 255, 60));
    // The rows start at y 16, 31.5, 47, 62.5 and 78, the last ending at 86 inside the ground. The
    // two columns mirror each other about x 50, from 10 to 17 and from 83 to 90.
    for (int i = 0; i < 5; ++i) {
        const qreal y = 16 + i * 15.5;
        p.drawRoundedRect(QRectF(10, y, 7, 8), 2, 2);
        p.drawRoundedRect(QRectF(83, y, 7, 8), 2, 2);
    }

    // The stem, curving up from the bottom, with leaflets on both sides.
    const QPointF base(44, 86);
    const QPointF tip(60, 16);
    QPainterPath stem;
    stem.moveTo(base);
    stem.cubicTo(QPointF(50, 64), QPointF(48, 36), tip);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xF4, 0xFB, 0xF2), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stem);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0xFB, 0xF2));
    const int leaflets = 6;
    for (int i = 0; i < leaflets; ++i) {
        // The position is a fraction of the stem's length measured from the base, running from
        // 0.18 to 0.83. The leaflets shorten on the way up, from about 19 units to about 8.3.
        // Changing the count or the step must keep the fraction at 1 or below.
        const qreal t = 0.18 + i * 0.13;
        const QPointF at = stem.pointAtPercent(t);
        const qreal length = 22 * (1.0 - t * 0.75);
        for (int side : {-1, 1}) {
            QPainterPath leaf;
            // The leaf's root is at the origin, so the translation below puts exactly that point
            // on the stem, and the rotation turns the leaf about it.
            leaf.moveTo(0, 0);
            leaf.quadTo(length * 0.5, -length * 0.32, length, -length * 0.12);
            leaf.quadTo(length * 0.5, length * 0.16, 0, 0);
            QTransform place;
            place.translate(at.x(), at.y());
            place.rotate(side < 0 ? 200 - t * 30 : -20 - t * 30);
            // Turning a leaf by about 180 degrees would put its fuller edge underneath. The flip,
            // which acts before the rotation and the move, keeps that edge on top on the left side
            // too.
            if (side < 0)
                place.scale(1, -1);
            p.drawPath(place.map(leaf));
        }
    }
}

// The clip page's transport and editing marks.
void drawPlayback(QPainter &p, const QColor &color, Symbol symbol)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (symbol == Symbol::Play) {
        QPainterPath triangle;
        triangle.moveTo(24, 12);
        triangle.lineTo(86, 50);
        triangle.lineTo(24, 88);
        triangle.closeSubpath();
        p.drawPath(triangle);
        return;
    }
    // Reached for any symbol other than Play; the engine sends only Play and Pause here. The bars
    // lie evenly about x 50 with a gap of 16 units.
    p.drawRoundedRect(QRectF(20, 14, 22, 72), 5, 5);
    p.drawRoundedRect(QRectF(58, 14, 22, 72), 5, 5);
}

// Starts each case with an 8-unit round pen and no fill; a case that needs dots or a bolder line
// replaces them itself. A new symbol needs a case here and also a label in the engine's switch,
// since otherwise it goes to drawInspectorMark and comes out empty.
void drawEditMark(QPainter &p, const QColor &color, Symbol symbol)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (symbol) {
    case Symbol::Scissors:
        p.drawEllipse(QPointF(26, 74), 13, 13);
        p.drawEllipse(QPointF(74, 74), 13, 13);
        // Each blade starts about 13.6 units from the centre of its ring of radius 13, so it meets
        // the ring without crossing the open handle. The blades cross at x 50.
        p.drawLine(QPointF(34, 63), QPointF(78, 10));
        p.drawLine(QPointF(66, 63), QPointF(22, 10));
        break;
    case Symbol::Trash:
        p.drawLine(QPointF(14, 24), QPointF(86, 24));
        p.drawLine(QPointF(38, 24), QPointF(40, 12));
        p.drawLine(QPointF(40, 12), QPointF(60, 12));
        p.drawLine(QPointF(60, 12), QPointF(62, 24));
        p.drawRoundedRect(QRectF(24, 24, 52, 66), 6, 6);
        p.drawLine(QPointF(42, 38), QPointF(42, 76));
        p.drawLine(QPointF(58, 38), QPointF(58, 76));
        break;
    case Symbol::PlusCircle:
        p.drawEllipse(QPointF(50, 50), 40, 40);
        p.drawLine(QPointF(50, 30), QPointF(50, 70));
        p.drawLine(QPointF(30, 50), QPointF(70, 50));
        break;
    case Symbol::ChevronLeft:
        // The wider pen suits the few short strokes of a chevron. The left and right ones mirror
        // each other about x 50, so change their points together.
        p.setPen(QPen(color, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(62, 18), QPointF(38, 50), QPointF(62, 82)});
        break;
    case Symbol::ChevronRight:
        p.setPen(QPen(color, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(38, 18), QPointF(62, 50), QPointF(38, 82)});
        break;
    case Symbol::EllipsisCircle:
        p.drawEllipse(QPointF(50, 50), 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The outer dots end at x 24.5 and 75.5, while the ring's inner edge is at 14 and 86, so
        // they stay clear of it.
        for (qreal x : {31.0, 50.0, 69.0})
            p.drawEllipse(QPointF(x, 50), 6.5, 6.5);
        break;
    case Symbol::Plus:
        p.setPen(QPen(color, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(50, 16), QPointF(50, 84));
        p.drawLine(QPointF(16, 50), QPointF(84, 50));
        break;
    case Symbol::TextQuote:
        p.drawLine(QPointF(14, 20), QPointF(14, 80));
        p.drawLine(QPointF(32, 22), QPointF(86, 22));
        p.drawLine(QPointF(32, 41), QPointF(74, 41));
        p.drawLine(QPointF(32, 60), QPointF(86, 60));
        p.drawLine(QPointF(32, 79), QPointF(62, 79));
        break;
    case Symbol::Tag: {
        // The braces around this case are required: without them, later labels would jump past the
        // initialisation of `tag`, which C++ forbids.
        QPainterPath tag;
        tag.moveTo(12, 15);
        tag.lineTo(50, 15);
        tag.lineTo(88, 53);
        tag.lineTo(53, 88);
        tag.lineTo(12, 50);
        tag.closeSubpath();
        p.drawPath(tag);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(32, 35), 7, 7);
        break;
    }
    case Symbol::Checkmark:
        p.setPen(QPen(color, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(18, 52), QPointF(40, 74), QPointF(82, 26)});
        break;
    case Symbol::InfoCircle:
        p.drawEllipse(QPointF(50, 50), 42, 42);
        p.drawLine(QPointF(50, 46), QPointF(50, 72));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(50, 30), 5.5, 5.5);
        break;
    default:
        break;
    }
}

// Takes each symbol that the engine's switch does not list, so its own default is where an
// unhandled value ends: nothing is drawn and the icon is fully transparent.
void drawInspectorMark(QPainter &p, const QColor &color, Symbol symbol)
{
    const QPen stroke(color, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke);
    switch (symbol) {
    case Symbol::ChevronDown:
        p.setPen(QPen(color, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(18, 38), QPointF(50, 62), QPointF(82, 38)});
        break;
    case Symbol::Ellipsis:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const qreal x : {20.0, 50.0, 80.0})
            p.drawEllipse(QPointF(x, 50), 9, 9);
        break;
    case Symbol::Pencil: {
        QPainterPath body;
        body.moveTo(70, 12);
        body.lineTo(88, 30);
        body.lineTo(36, 82);
        body.lineTo(12, 88);
        body.lineTo(18, 64);
        body.closeSubpath();
        p.drawPath(body);
        // The band runs parallel to the blunt end, and both its ends lie exactly on the pencil's
        // long sides. If the body's corners move, these two points must move with them.
        p.drawLine(QPointF(60, 22), QPointF(78, 40));
        break;
    }
    case Symbol::ArrowCounterclockwise: {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 120 degrees and spans 300, so it ends at 60 and leaves a gap at the top.
        // The head below covers the starting point near (33, 21), so it points back along the
        // circle.
        p.drawArc(QRectF(16, 16, 68, 68), 120 * 16, 300 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF{QPointF(14, 12), QPointF(40, 22), QPointF(18, 40)});
        break;
    }
    case Symbol::Clock:
        p.drawEllipse(QPointF(50, 50), 38, 38);
        p.drawLine(QPointF(50, 50), QPointF(50, 26));
        p.drawLine(QPointF(50, 50), QPointF(66, 60));
        break;
    case Symbol::ArchiveBox:
        p.drawRoundedRect(QRectF(10, 16, 80, 20), 4, 4);
        p.drawRoundedRect(QRectF(18, 36, 64, 50), 4, 4);
        p.drawLine(QPointF(40, 52), QPointF(60, 52));
        break;
    case Symbol::Sparkle: {
        QPainterPath star;
        // The control points are 6 units from the centre on each axis, so this star has a thicker
        // middle than those of drawSparkles.
        star.moveTo(50, 6);
        star.quadTo(56, 44, 94, 50);
        star.quadTo(56, 56, 50, 94);
        star.quadTo(44, 56, 6, 50);
        star.quadTo(44, 44, 50, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(star);
        break;
    }
    case Symbol::CircleLeftHalf:
        p.drawEllipse(QPointF(50, 50), 38, 38);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Starting at 90 degrees, the top, and sweeping 180 anticlockwise fills the left half. The
        // rectangle matches the circle of radius 38, so fill and outline share one edge.
        p.drawPie(QRectF(12, 12, 76, 76), 90 * 16, 180 * 16);
        break;
    case Symbol::FileManager:
        // The outline form of the folder leaves the brush empty, and the lens below depends on
        // that to stay an open ring.
        drawFolder(p, color, false);
        p.setPen(QPen(color, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(48, 54), 12, 12);
        p.drawLine(QPointF(57, 63), QPointF(68, 74));
        break;
    case Symbol::PlayFill: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF{QPointF(26, 14), QPointF(84, 50), QPointF(26, 86)});
        break;
    }
    case Symbol::WarningTriangleFill: {
        QPainterPath triangle;
        triangle.moveTo(50, 8);
        triangle.lineTo(94, 88);
        triangle.lineTo(6, 88);
        triangle.closeSubpath();
        QPainterPath mark;
        // The bar ends at y 64 and the dot begins at 69. They must not overlap, because the
        // odd-even fill would leave their common part uncut.
        mark.addRoundedRect(QRectF(45, 34, 10, 30), 4, 4);
        mark.addEllipse(QPointF(50, 75), 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The mark is cut out, so it shows whatever lies behind.
        p.drawPath(triangle.subtracted(mark));
        break;
    }
    default:
        break;
    }
}

// Holds only the symbol and the colour and caches no pixels, so any size is drawn afresh.
class SymbolEngine final : public QIconEngine
{
public:
    SymbolEngine(Symbol symbol, QColor color) : m_symbol(symbol), m_color(std::move(color)) {}

    // The on/off state is ignored, and of the modes only Disabled changes the result.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal side = qMin(rect.width(), rect.height());
        // Centres the largest square that fits. A 40 × 24 rectangle gives a side of 24, a shift of
        // 8 to the right and a scale of 0.24. The move comes before the scaling because the shift
        // is in the caller's units.
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 100.0, side / 100.0);
        QColor color = m_color;
        // Multiplies the colour's own alpha rather than replacing it, so a colour at 0.5 drops to
        // 0.2 and stays fainter than an opaque one.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        switch (m_symbol) {
        case Symbol::AppIcon:
            drawAppIcon(*painter);
            break;
        case Symbol::Folder:
            drawFolder(*painter, color, true);
            break;
        case Symbol::QuestionFolder:
            // The outline form is needed here: on a filled folder of the same colour the question
            // mark would not show.
            drawFolder(*painter, color, false);
            drawQuestionMark(*painter, color, QPointF(50, 52), 0.95);
            break;
        case Symbol::XmarkCircle:
            drawCircleMark(*painter, color, true);
            break;
        case Symbol::CheckmarkCircle:
            drawCircleMark(*painter, color, false);
            break;
        case Symbol::WarningTriangle:
            drawWarning(*painter, color);
            break;
        case Symbol::Gear:
            drawGear(*painter, color);
            break;
        case Symbol::Clipboard:
            drawClipboard(*painter, color);
            break;
        case Symbol::Sparkles:
            drawSparkles(*painter, color);
            break;
        case Symbol::ListBullet:
            drawListBullet(*painter, color);
            break;
        case Symbol::Play:
        case Symbol::Pause:
            drawPlayback(*painter, color, m_symbol);
            break;
        case Symbol::ArrowTurnDownRight:
            drawTurnDownRight(*painter, color);
            break;
        case Symbol::Xmark:
            drawXmark(*painter, color);
            break;
        case Symbol::Scissors:
        case Symbol::Trash:
        case Symbol::PlusCircle:
        case Symbol::ChevronLeft:
        case Symbol::ChevronRight:
        case Symbol::EllipsisCircle:
        case Symbol::Plus:
        case Symbol::TextQuote:
        case Symbol::Tag:
        case Symbol::Checkmark:
        case Symbol::InfoCircle:
            drawEditMark(*painter, color, m_symbol);
            break;
        default:
            drawInspectorMark(*painter, color, m_symbol);
            break;
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // A size of 16 × 16 at scale 2 allocates 32 × 32 pixels. The ratio is set before the
        // painter is opened, so painting still uses 16 × 16 coordinates and fills the whole
        // pixmap.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap has undefined contents, and the symbols leave much of it unpainted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The caller owns the copy. QIcon asks for one when it has to separate from an icon that
    // shares its engine.
    QIconEngine *clone() const override { return new SymbolEngine(m_symbol, m_color); }

private:
    Symbol m_symbol;
    QColor m_color;
};

} // namespace

// The QIcon takes ownership of the engine and deletes it.
QIcon icon(Symbol symbol, const QColor &color) { return QIcon(new SymbolEngine(symbol, color)); }

namespace {

// The names are string literals, which live as long as the program, so a bare pointer is enough.
// Not every symbol has an entry; the others can be reached only through the enum.
struct NamedSymbol
{
    const char *name;
    Symbol symbol;
};

// The design's names of the symbols the views ask for by name.
constexpr NamedSymbol kNamed[] = {
    {"archivebox", Symbol::ArchiveBox},
    {"arrow.counterclockwise", Symbol::ArrowCounterclockwise},
    {"checkmark", Symbol::Checkmark},
    {"chevron.down", Symbol::ChevronDown},
    {"chevron.left", Symbol::ChevronLeft},
    {"chevron.right", Symbol::ChevronRight},
    {"circle.lefthalf.filled", Symbol::CircleLeftHalf},
    {"clock", Symbol::Clock},
    {"ellipsis", Symbol::Ellipsis},
    {"exclamationmark.triangle", Symbol::WarningTriangle},
    {"exclamationmark.triangle.fill", Symbol::WarningTriangleFill},
    {"finder", Symbol::FileManager},
    {"folder", Symbol::Folder},
    {"gear", Symbol::Gear},
    {"list.bullet", Symbol::ListBullet},
    {"pause.fill", Symbol::Pause},
    {"pencil", Symbol::Pencil},
    {"play.fill", Symbol::PlayFill},
    {"plus.circle", Symbol::PlusCircle},
    {"scissors", Symbol::Scissors},
    {"sparkle", Symbol::Sparkle},
    {"sparkles", Symbol::Sparkles},
    {"tag", Symbol::Tag},
    {"trash", Symbol::Trash},
    {"xmark.circle.fill", Symbol::XmarkCircle},
};

} // namespace

std::optional<Symbol> named(const QString &name)
{
    // The match is exact and case-sensitive. The table is scanned from the top, so its order does
    // not matter to the result unless a name is entered twice, when the first one wins.
    for (const NamedSymbol &entry : kNamed) {
        if (name == QLatin1String(entry.name))
            return entry.symbol;
    }
    return std::nullopt;
}

// Returns the names in table order, built anew on each call.
QStringList names()
{
    QStringList all;
    for (const NamedSymbol &entry : kNamed)
        all << QString::fromLatin1(entry.name);
    return all;
}

QIcon icon(const QString &name, const QColor &color)
{
    const std::optional<Symbol> symbol = named(name);
    // The symbol is dereferenced only when one was found, and its type selects the overload that
    // builds the engine.
    return symbol ? icon(*symbol, color) : QIcon();
}

} // namespace frondel::SymbolIcons
