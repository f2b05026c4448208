/*
 * Draws one highlight as a span on a track and turns mouse input into a jump or a drag request.
 * Painting takes its geometry from trackRect() and spanRect(), which scale the highlight's times
 * by the controller's duration. The mouse handlers share m_pressPos: it is set by a left press and
 * cleared by whichever comes first, a drag or the release.
 */
#include "Views/Editor/PreviewHighlightBar.h"

#include "Support/Theme.h"
#include "Views/Common/TextStyle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace frondel {

PreviewHighlightBar::PreviewHighlightBar(TrimController &controller, TrimController::HighlightRange highlight,
                                         QWidget *parent)
    : QWidget(parent), m_controller(controller), m_highlight(std::move(highlight))
{
    setFixedHeight(kTopPadding + kAreaHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(toolTipFor(m_highlight.name));
    setCursor(Qt::PointingHandCursor);
    // The span's place depends on the duration, so the bar must be repainted once that becomes
    // known or changes.
    connect(&controller, &TrimController::durationChanged, this, qOverload<>(&QWidget::update));
}

QString PreviewHighlightBar::label() const
{
    return m_highlight.name.isEmpty() ? QStringLiteral("Highlight") : m_highlight.name;
}

QString PreviewHighlightBar::toolTipFor(const QString &name)
{
    return QStringLiteral("Jump to “%1” — drag it out as a file")
        .arg(name.isEmpty() ? QStringLiteral("this highlight") : name);
}

QRectF PreviewHighlightBar::trackRect() const
{
    // On a widget narrower than its two paddings the width is held at 0, never negative.
    return QRectF(kSidePadding, kTopPadding, std::max(0, width() - 2 * kSidePadding), kAreaHeight);
}

QRectF PreviewHighlightBar::spanRect() const
{
    const QRectF track = trackRect();
    const double duration = m_controller.duration();
    // Before the media has loaded there is nothing to measure against: a
    // span placed against a stand-in duration would land far off the strip.
    if (!(duration > 0) || track.width() <= 0)
        return {};
    const double w = track.width();
    // Times become offsets along the track. With a track 400 wide and a duration of 100, a
    // highlight from 10 to 30 runs from 40 to 120, so it is 80 wide.
    const double startX = std::clamp(m_highlight.start / duration * w, 0.0, w);
    const double endX = std::clamp(m_highlight.end / duration * w, 0.0, w);
    const double width = std::min(std::max(endX - startX, kMinimumSpan), w);
    // A span widened to the minimum is moved back inside the track. On that same track a highlight
    // from 99.9 to 100 starts at 399.6 and is widened to 4, so it is drawn from 396.
    const double x = std::min(startX, w - width);
    return QRectF(track.left() + x, track.top(), width, kAreaHeight);
}

void PreviewHighlightBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = trackRect();
    // The pale track is 6 tall and centred in the area, so the span, which takes the full 8,
    // stands out by 1 above and below.
    const QRectF track(area.left(), area.center().y() - 3, area.width(), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, int(0.18 * 255)));
    p.drawRoundedRect(track, 3, 3);
    const QRectF span = spanRect();
    if (!span.isEmpty()) {
        QColor color = Theme::highlight();
        color.setAlphaF(0.8f);
        p.setBrush(color);
        p.drawRoundedRect(span, 3, 3);
    }
    QFont font = TextStyle::font(TextStyle::Style::Caption2);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(label(), Qt::ElideRight, std::max(0.0, area.width()));
    // The name sits 12 above the track's middle, with a soft dark shadow.
    const double baseline = area.center().y() - 12 + (metrics.ascent() - metrics.descent()) / 2;
    p.setPen(QColor(0, 0, 0, int(0.33 * 255)));
    // Four dark copies, each one pixel off, form the shadow; the light text has to come last to
    // lie on top.
    for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        p.drawText(QPointF(area.left(), baseline) + offset, text);
    p.setPen(QColor(255, 255, 255, int(0.9 * 255)));
    p.drawText(QPointF(area.left(), baseline), text);
}

void PreviewHighlightBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressPos = event->position().toPoint();
    event->accept();
    emit pressed(m_highlight.id);
}

void PreviewHighlightBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPos || !(event->buttons() & Qt::LeftButton))
        return;
    // Shorter movements leave the press in place, so a slightly shaky click still counts as a
    // click.
    if ((event->position().toPoint() - *m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Clearing the press first limits each press to one drag request and keeps the release after
    // it from jumping the player.
    m_pressPos.reset();
    emit dragRequested(m_highlight.id);
}

void PreviewHighlightBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressPos)
        return;
    m_pressPos.reset();
    m_controller.jump(m_highlight.start);
}

} // namespace frondel
