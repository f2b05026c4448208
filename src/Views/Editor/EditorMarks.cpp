/*
 * Paints the clip editor's marker lines and converts between media time and a position along a
 * strip. It keeps no state: callers pass the strip's size, and both painters put the painter's
 * pen, brush and hints back before returning.
 */
#include "Views/Editor/EditorMarks.h"

#include <QPainterPath>
#include <algorithm>

namespace frondel::EditorMarks {

void paintPlayhead(QPainter &painter, double x, double height, bool knob, const QColor &thinColor)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double width = knob ? 2 : 1.5;
    const double top = knob ? -3 : 0;
    const QRectF line(x - 1, top, width, knob ? height + 6 : height);
    // The shadow, then the line.
    painter.setBrush(QColor(0, 0, 0, int(0.33 * 255)));
    painter.drawRoundedRect(line.adjusted(-1, -1, 1, 1), 1.5, 1.5);
    QColor fill = thinColor;
    if (!knob)
        fill.setAlphaF(0.55);
    painter.setBrush(knob ? QColor(Qt::white) : fill);
    painter.drawRoundedRect(line, 1, 1);
    if (knob)
        painter.drawEllipse(QRectF(x - 3, top - 2, 6, 6));
    painter.restore();
}

void paintSkimmer(QPainter &painter, double x, double height)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, int(0.8 * 255)));
    painter.drawRect(QRectF(x - 0.5, -3, 1, height + 6));
    painter.restore();
}

double xAt(double seconds, double width, double duration)
{
    // Without a known duration every time lands at 0 rather than dividing by zero.
    return duration > 0 ? width * seconds / duration : 0;
}

double timeAt(double x, double width, double duration)
{
    if (width <= 0)
        return 0;
    // Positions past the strip clamp to its ends: with width 200 and duration 50, x 100 gives 25
    // and x -10 gives 0. The inner max keeps the upper bound at 0 or more, as std::clamp needs.
    return std::clamp(x / width * duration, 0.0, std::max(duration, 0.0));
}

} // namespace frondel::EditorMarks
