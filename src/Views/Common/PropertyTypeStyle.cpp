/*
 * Gives each property type a colour, a label and an icon drawn by code at whatever size is asked
 * for. icon() wraps the type in a SymbolEngine, whose paint() and pixmap() both end in
 * paintSymbol() with the colour from tint(). A new FieldType needs a case in all three switches;
 * without one it gets gray, an empty label and a blank symbol.
 */
#include "Views/Common/PropertyTypeStyle.h"

#include "Views/Common/ChangePill.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace frondel::PropertyTypeStyle {

namespace {

// The symbols on a 16 × 16 grid.
void paintSymbol(QPainter &p, FieldType type, const QRectF &rect, const QColor &color)
{
    p.save();
    p.translate(rect.topLeft());
    // The shorter side sets the scale, so the symbol keeps its shape and sits at the top left of a
    // longer rectangle. At 32 by 32 the scale is 2 and the 1.5 pen draws 3 wide.
    const qreal s = std::min(rect.width(), rect.height()) / 16.0;
    p.scale(s, s);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.5);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (type) {
    case FieldType::MultiSelect: {
        QPainterPath tag;
        tag.moveTo(2, 2.5);
        tag.lineTo(8, 2.5);
        tag.lineTo(14, 8.5);
        tag.lineTo(8.5, 14);
        tag.lineTo(2, 8);
        tag.closeSubpath();
        p.drawPath(tag);
        // The brush is set only after the outline is drawn, so the tag stays hollow and just its
        // hole is filled.
        p.setBrush(color);
        p.drawEllipse(QPointF(5.2, 5.6), 1.1, 1.1);
        break;
    }
    case FieldType::SingleSelect:
        p.drawEllipse(QPointF(8, 8), 6, 6);
        p.setBrush(color);
        // Without a pen the dot keeps its radius of 2.6; the stroke would widen it to 3.35.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
        break;
    case FieldType::Boolean: {
        p.drawRoundedRect(QRectF(2, 2, 12, 12), 2.5, 2.5);
        QPainterPath tick;
        tick.moveTo(4.8, 8.2);
        tick.lineTo(7.1, 10.6);
        tick.lineTo(11.4, 5.4);
        p.drawPath(tick);
        break;
    }
    case FieldType::Text:
    {
        // The second pair, for example, draws from x 2 to x 11 at y 6.5.
        const qreal lines[][2] = {{3.5, 12.0}, {6.5, 9.0}, {9.5, 12.0}, {12.5, 7.0}}; // y, width
        for (const auto &line : lines)
            p.drawLine(QPointF(2, line[0]), QPointF(2 + line[1], line[0]));
    }
        break;
    case FieldType::Scale: {
        QPainterPath star;
        // Ten points 36 degrees apart alternate between tips and notches. The angle starts at -90
        // degrees, straight up as y grows downwards, so the first tip is at (8, 1.8).
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 == 0 ? 6.8 : 2.9;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            // The lower tips reach only about 5.5 below the centre against 6.8 above, so a centre
            // at 8.6 balances the star in the grid.
            const QPointF pt(8 + r * std::cos(a), 8.6 + r * std::sin(a));
            i == 0 ? star.moveTo(pt) : star.lineTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
        p.save();
        // Limits the fill to the left half, up to the star's centre line at x 8; the outline is
        // already drawn whole.
        p.setClipRect(QRectF(0, 0, 8, 16));
        p.fillPath(star, color);
        p.restore();
        break;
    }
    }
    p.restore();
}

class SymbolEngine final : public QIconEngine
{
public:
    explicit SymbolEngine(FieldType type) : m_type(type) {}
    // Mode and state are ignored, so this engine paints a disabled icon in the full tint.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        paintSymbol(*painter, m_type, rect, tint(m_type));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap's content is undefined, so it is cleared before the symbol, which covers
        // only part of it.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }
    // QIcon asks for a copy when it detaches; the type is all the state there is to carry over.
    QIconEngine *clone() const override { return new SymbolEngine(m_type); }

private:
    FieldType m_type;
};

} // namespace

QColor tint(FieldType type)
{
    switch (type) {
    case FieldType::MultiSelect: return ChangePill::green();
    case FieldType::SingleSelect: return ChangePill::purple();
    case FieldType::Boolean: return ChangePill::blue();
    case FieldType::Text: return ChangePill::orange();
    case FieldType::Scale: return ChangePill::yellow();
    }
    // Reached only by a value outside the cases above.
    return ChangePill::gray();
}

QString label(FieldType type)
{
    switch (type) {
    case FieldType::MultiSelect: return QStringLiteral("Multi-select");
    case FieldType::SingleSelect: return QStringLiteral("Single-select");
    case FieldType::Boolean: return QStringLiteral("Yes / No");
    case FieldType::Text: return QStringLiteral("Text");
    case FieldType::Scale: return QStringLiteral("Scale · 1–5");
    }
    return {};
}

QIcon icon(FieldType type)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new SymbolEngine(type));
}

} // namespace frondel::PropertyTypeStyle
