/*
 * Paints rounded surfaces in layers: a shadow built from stacked translucent shapes, then the
 * fill, then the border. paintCapsule() only picks a radius for paintPanel(), while paintPill()
 * paints its own fill and border. The drawing is bracketed by save() and restore(), so the caller
 * gets its pen, brush and clip back unchanged.
 */
#include "Views/Common/GlassPainter.h"

#include "Views/Common/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace frondel::GlassPainter {

void paintPanel(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);

    // The shadow: rings of falling opacity around the offset shape, about
    // 0.18 in all at the panel's edge; kept off the panel, whose fill lets a
    // little through.
    painter.save();
    QPainterPath outside;
    // The clip area must hold the outermost ring, which reaches 8 to the sides and 10 below; 16
    // and 18 leave room to spare.
    outside.addRect(rect.adjusted(-2 * kShadowRadius, -2 * kShadowRadius, 2 * kShadowRadius,
                                  2 * kShadowRadius + kShadowOffsetY));
    // Intersecting keeps a clip the caller has already set.
    painter.setClipPath(outside.subtracted(shape), Qt::IntersectClip);
    const QRectF shadowRect = rect.translated(0, kShadowOffsetY);
    constexpr int kSteps = 8;
    // Each ring is a filled shape, not an outline, so they overlap and the darkness adds up
    // towards the panel.
    for (int i = kSteps; i >= 1; --i) {
        const qreal spread = kShadowRadius * i / kSteps;
        const qreal weight = 1.0 - qreal(i - 1) / kSteps; // inner rings darker
        // The innermost ring (weight 1) gets alpha 13 of 255; the outermost (weight 0.125) rounds
        // to 0, so the shadow fades out without an edge.
        painter.setBrush(QColor(0, 0, 0, qRound(255 * 0.18 * weight * weight * 2.2 / kSteps)));
        painter.drawRoundedRect(shadowRect.adjusted(-spread, -spread, spread, spread), radius + spread,
                                radius + spread);
    }
    // Ends the clip that excludes the panel; the fill below would otherwise not show.
    painter.restore();

    QColor fill = palette.color(QPalette::Window);
    fill.setAlphaF(0.94);
    painter.fillPath(shape, fill);

    // A 1 pt border drawn inside the edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(TextStyle::quaternary(palette), 1));
    // A stroke 1 wide is centred on its path, so a path inset by 0.5 keeps it inside rect. The
    // radius shrinks by the same 0.5 to keep the corners concentric.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

void paintCapsule(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    paintPanel(painter, rect, rect.height() / 2, palette);
}

void paintPill(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = rect.height() / 2;
    QColor fill = palette.color(QPalette::Window);
    fill.setAlphaF(0.94);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::Mid), 1));
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

} // namespace frondel::GlassPainter
