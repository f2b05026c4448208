#pragma once
// The glass look of floating panels (tooltips first): a rounded rectangle of
// frosted window colour, a hairline border inside its edge in the
// quaternary text colour, and a soft black shadow (0.18 at its core, 8 pt
// wide, 2 pt down). There is no live blur of what lies behind on this
// platform; the fill is the window colour, nearly opaque, which reads the
// same on light and dark themes. Every glass surface paints through here.
//
// GUI thread only (painting).
#include <QPalette>
#include <QRectF>

class QPainter;

namespace frondel::GlassPainter {

// The shadow's reach beyond the panel's rectangle (left/right/top, bottom):
// a widget drawing a panel keeps this much room around it.
constexpr qreal kShadowRadius = 8;
constexpr qreal kShadowOffsetY = 2;

// Paints the panel filling `rect`, corners of `radius`, with its shadow
// around it.
void paintPanel(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette);
// The floating capsule (the poster's "Open Clip" button, the import
// progress bar): the panel with fully rounded ends. Adds no padding.
void paintCapsule(QPainter &painter, const QRectF &rect, const QPalette &palette);

// The glass pill of a control in a sidebar or toolbar (the Ask field): the
// same frosted fill in a capsule filling `rect`, with a 1 pt border of the
// separator colour inside its edge and no shadow.
void paintPill(QPainter &painter, const QRectF &rect, const QPalette &palette);

// The corner radius of the floating Ask card.
constexpr qreal kCardRadius = 20;

} // namespace frondel::GlassPainter
