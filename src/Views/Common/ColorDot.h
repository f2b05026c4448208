#pragma once
// ColorDot: the small filled circle in front of a menu item's title (the
// status and AI-status values). One icon per colour and diameter for the
// whole process, made at first use and reused; the icon keeps its own
// colour in menus (it is never tinted).
//
// GUI thread only.
#include <QColor>
#include <QIcon>
#include <QString>

namespace frondel::ColorDot {

// The dot of `color`, `diameter` points wide. The callers use 9.
QIcon icon(const QColor &color, qreal diameter = 9);
// The cache key: the colour's #AARRGGBB name, "-", the diameter ("-9.0").
QString key(const QColor &color, qreal diameter);

} // namespace frondel::ColorDot
