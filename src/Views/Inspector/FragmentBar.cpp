/*
 * Paints a time range as a rounded bar over a fainter full-width track. span() does the arithmetic
 * apart from the painting, and paintEvent() calls it with the current width, so a resize needs no
 * stored geometry.
 */
#include "Views/Inspector/FragmentBar.h"

#include "Views/Common/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace frondel {

namespace {
// std::clamp() would pass a NaN through, because its comparisons are all false, so NaN is caught
// first. Infinite values clamp to 0 or 1.
double fraction(double value)
{
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}
} // namespace

FragmentBar::Span FragmentBar::span(double start, double end, double duration, qreal width)
{
    const double d = (std::isnan(duration) || duration <= 0.001) ? 0.001 : duration;
    const double s = std::isnan(start) ? 0.0 : start;
    const double startFraction = fraction(s / d);
    // For 5 to 12 of 20 seconds in a bar 200 wide, x is 50 and the width 0.35 * 200 = 70. An end
    // before the start gives a negative fraction, which clamps to 0 and then takes the minimum
    // width.
    const double lengthFraction = fraction((end - s) / d);
    return {startFraction * width, std::max(kMinimumRangeWidth, lengthFraction * width)};
}

FragmentBar::FragmentBar(double start, double end, double duration, bool highlighted, const QColor &color,
                         QWidget *parent)
    : QWidget(parent), m_start(start), m_end(end), m_duration(duration), m_highlighted(highlighted), m_color(color)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FragmentBar::setRange(double start, double end, double duration)
{
    m_start = start;
    m_end = end;
    m_duration = duration;
    update();
}

void FragmentBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = kHeight / 2.0;
    QColor track = TextStyle::quaternary(palette());
    track.setAlphaF(track.alphaF() * 0.5);
    QPainterPath whole;
    whole.addRoundedRect(QRectF(rect()), r, r);
    p.fillPath(whole, track);
    const Span s = span(m_start, m_end, m_duration, width());
    QColor fill = m_color;
    if (!m_highlighted)
        fill.setAlphaF(0.55);
    QPainterPath range;
    range.addRoundedRect(QRectF(s.x, 0, s.width, kHeight), r, r);
    p.fillPath(range, fill);
}

} // namespace frondel
