/*
 * Draws the kept range over the filmstrip and turns drags of its two ends into new range edges.
 * The range itself lives in the controller: a press only notes which handle was taken and where,
 * each move sends a snapped time to the controller, and its change signal brings the repaint.
 * Positions and times are converted with the present width and duration, so nothing needs
 * recomputing on a resize.
 */
#include "Views/Editor/ClipRangeHandles.h"

#include "Playback/TrimController.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Editor/EditorMarks.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace frondel {

ClipRangeHandles::ClipRangeHandles(TrimController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&controller, &TrimController::clipRangeChanged, this, qOverload<>(&QWidget::update));
    connect(&controller, &TrimController::durationChanged, this, qOverload<>(&QWidget::update));
}

double ClipRangeHandles::xAt(double seconds) const
{
    return EditorMarks::xAt(seconds, width(), m_controller.duration());
}

double ClipRangeHandles::timeAt(double x) const
{
    return EditorMarks::timeAt(x, width(), m_controller.duration());
}

QRectF ClipRangeHandles::handleRect(bool start) const
{
    const TrimController::TimeRange kept = m_controller.keptRange();
    const double edge = xAt(start ? kept.lower : kept.upper);
    // Centred on the edge: with the edge at x = 100 the handle spans 94 to 106. mousePressEvent()
    // relies on this when it takes the centre as the edge line.
    return QRectF(edge - kHandleWidth / 2, 0, kHandleWidth, height());
}

void ClipRangeHandles::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TrimController::TimeRange kept = m_controller.keptRange();
    const double x0 = xAt(kept.lower), x1 = xAt(kept.upper);
    const QColor shade(0, 0, 0, int(0.6 * 255));
    p.fillRect(QRectF(0, 0, std::max(x0, 0.0), height()), shade);
    p.fillRect(QRectF(x1, 0, std::max(width() - x1, 0.0), height()), shade);
    if (m_controller.trimsClip()) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        // At least 10 points wide, so that the frame stays visible on a very short range: ends 4
        // points apart still give max(4, 12) - 2 = 10.
        p.drawRoundedRect(QRectF(x0 + 1, 1, std::max(x1 - x0, 12.0) - 2, height() - 2), 4, 4);
    }
    for (bool start : {true, false}) {
        const QRectF r = handleRect(start);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(0.33 * 255)));
        p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), 3, 3);
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 3, 3);
        const QIcon chevron = SymbolIcons::icon(
            start ? SymbolIcons::Symbol::ChevronLeft : SymbolIcons::Symbol::ChevronRight, QColor(0, 0, 0, 190));
        chevron.paint(&p, QRectF(r.center().x() - 5, r.center().y() - 5, 10, 10).toRect());
    }
}

void ClipRangeHandles::mousePressEvent(QMouseEvent *event)
{
    const double x = event->position().x();
    for (bool start : {true, false}) {
        // For an edge at x = 100 this takes presses from 86 to 114. The start handle is tested
        // first, so it wins where the two areas overlap.
        const QRectF hit = handleRect(start).adjusted(-kHitSlop, -kHitSlop, kHitSlop, kHitSlop);
        if (hit.contains(event->position())) {
            m_dragging = start;
            // The distance from the edge line to where the pointer took hold.
            m_grabOffset = x - handleRect(start).center().x();
            event->accept();
            return;
        }
    }
    event->ignore();
}

void ClipRangeHandles::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking sends moves with no button down too. The two optionals are set and cleared
    // together, so drag() can read m_dragging without a check.
    if (!m_dragging || !m_grabOffset) {
        event->ignore();
        return;
    }
    // Taking off the grab offset keeps the edge from jumping to the pointer: an edge at 100 taken
    // at 103 has offset 3, and a move to 150 puts it at 147 before snapping.
    drag(event->position().x() - *m_grabOffset);
}

void ClipRangeHandles::drag(double edgeX)
{
    const double t = m_controller.snapped(timeAt(edgeX), std::nullopt, {}, false, width());
    if (*m_dragging)
        m_controller.moveClipStart(t);
    else
        m_controller.moveClipEnd(t);
}

void ClipRangeHandles::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_dragging.reset();
    m_grabOffset.reset();
    m_controller.setDraggingHandle(false);
    m_controller.endSkim();
}

} // namespace frondel
