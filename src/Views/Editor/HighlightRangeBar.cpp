/*
 * Draws one highlight as a band on a track and lets the mouse change its ends or scrub the clip.
 * The highlight is looked up by id in the controller's list each time, so no copy can go stale. A
 * press picks either a handle or the track, the moves follow that choice until release, and events
 * the bar has no use for are ignored so that the parent gets them. An edge move runs from
 * moveEdge() through writeHighlight() to the controller, whose change signal repaints the bar.
 */
#include "Views/Editor/HighlightRangeBar.h"

#include "Support/Theme.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Editor/EditorMarks.h"

#include <QMouseEvent>
#include <QPainter>

namespace frondel {

HighlightRangeBar::HighlightRangeBar(TrimController &controller, QString highlightID, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_id(std::move(highlightID))
{
    setMouseTracking(true);
    setFixedHeight(8);
    for (auto signal : {&TrimController::highlightsChanged, &TrimController::durationChanged,
                        &TrimController::currentTimeChanged, &TrimController::skimTimeChanged})
        connect(&controller, signal, this, qOverload<>(&QWidget::update));
}

void HighlightRangeBar::setEditable(bool editable)
{
    m_editable = editable;
    // The taller bar gives the handles room; bandRect() and handleRect() follow the new height.
    setFixedHeight(editable ? 14 : 8);
    update();
}

void HighlightRangeBar::setKeptRange(const std::optional<TrimController::TimeRange> &kept)
{
    m_kept = kept;
    update();
}

void HighlightRangeBar::setOpacity(double opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

std::optional<TrimController::HighlightRange> HighlightRangeBar::highlight() const
{
    // The result is a copy, so a change to it takes effect only through writeHighlight().
    for (const TrimController::HighlightRange &h : m_controller.highlights())
        if (h.id == m_id)
            return h;
    return std::nullopt;
}

// The padding on both sides is left out: a 224-point widget has a 200-point track. A widget
// narrower than the padding gets 0, not a negative width.
double HighlightRangeBar::trackWidth() const { return std::max(width() - 2 * kSidePadding, 0.0); }

double HighlightRangeBar::xAt(double seconds) const
{
    return EditorMarks::xAt(seconds, trackWidth(), m_controller.duration());
}

double HighlightRangeBar::timeAt(double x) const
{
    return EditorMarks::timeAt(x, trackWidth(), m_controller.duration());
}

QRectF HighlightRangeBar::bandRect() const
{
    const auto h = highlight();
    if (!h)
        return {};
    const double xs = xAt(h->start), xe = xAt(h->end);
    const double bandHeight = m_editable ? height() : 6;
    // Short highlights are widened to stay visible. On a 200-point track for 100 s, a highlight
    // from 10 to 11 s starts at 12 + 20 = 32 and would be 2 wide, so it is drawn 4 wide.
    return QRectF(kSidePadding + xs, (height() - bandHeight) / 2, std::max(xe - xs, kMinimumBand), bandHeight);
}

QRectF HighlightRangeBar::keptRect() const
{
    const auto h = highlight();
    if (!h || !m_kept)
        return {};
    // The overlap of highlight and kept range: 10 to 20 s against a kept 15 to 40 s leaves 15 to
    // 20 s. Ranges that only touch give an empty rectangle.
    const double lo = std::max(h->start, m_kept->lower), hi = std::min(h->end, m_kept->upper);
    if (hi <= lo)
        return {};
    const QRectF band = bandRect();
    return QRectF(kSidePadding + xAt(lo), band.top(), std::max(xAt(hi) - xAt(lo), 2.0), band.height());
}

QRectF HighlightRangeBar::handleRect(bool start) const
{
    const auto h = highlight();
    if (!h)
        return {};
    // The handle is centred on the true edge, not on that of a band widened to the minimum.
    const double edge = kSidePadding + xAt(start ? h->start : h->end);
    return QRectF(edge - kHandleWidth / 2, 0, kHandleWidth, height());
}

void HighlightRangeBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    p.setPen(Qt::NoPen);
    QColor track = TextStyle::quaternary(palette());
    track.setAlphaF(track.alphaF() * 0.5);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(kSidePadding, (height() - 3) / 2.0, trackWidth(), 3), 1.5, 1.5);
    // Once the highlight is gone only the track is drawn, without skimmer or playhead.
    if (!highlight())
        return;
    QColor band = Theme::highlight();
    if (m_kept)
        band = QColor(255, 255, 255, int(0.3 * 255));
    else
        band.setAlphaF(m_editable ? 0.9 : 0.6);
    p.setBrush(band);
    p.drawRoundedRect(bandRect(), 3, 3);
    const QRectF kept = keptRect();
    if (!kept.isEmpty()) {
        QColor full = Theme::highlight();
        full.setAlphaF(0.9);
        p.setBrush(full);
        p.drawRoundedRect(kept, 3, 3);
    }
    if (m_editable) {
        for (bool start : {true, false}) {
            const QRectF r = handleRect(start);
            p.setBrush(Theme::highlight());
            p.drawRoundedRect(r, 3, 3);
            SymbolIcons::icon(start ? SymbolIcons::Symbol::ChevronLeft : SymbolIcons::Symbol::ChevronRight,
                              QColor(0, 0, 0, 178))
                .paint(&p, QRectF(r.center().x() - 4.5, r.center().y() - 4.5, 9, 9).toRect());
        }
    }
    // xAt() and the skimmer position count from the track's start, so the origin moves there
    // first.
    p.translate(kSidePadding, 0);
    if (m_scrubs && m_controller.skimTime() && m_controller.duration() > 0)
        EditorMarks::paintSkimmer(p, trackWidth() * (*m_controller.skimTime() / m_controller.duration()), height());
    if (m_showsPlayhead) {
        const double d = std::max(m_controller.duration(), 0.0);
        EditorMarks::paintPlayhead(p, xAt(std::clamp(m_controller.currentTime(), 0.0, d)), height(), true);
    }
}

void HighlightRangeBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_editable) {
        // Handles are tested before the track, so a press on one never scrubs. The slop makes each
        // target 26 points wide; where the two overlap, the start handle wins.
        for (bool start : {true, false}) {
            const QRectF r = handleRect(start);
            if (r.adjusted(-kHitSlop, -kHitSlop, kHitSlop, kHitSlop).contains(event->position())) {
                m_dragging = start;
                // Remembers where the handle was gripped so it does not jump to the pointer.
                // Gripped 3 points right of its centre and moved to x 113, the edge goes to 110,
                // which is 98 on the track.
                m_grabOffset = event->position().x() - r.center().x();
                return;
            }
        }
    }
    if (m_scrubs) {
        m_scrubbing = true;
        m_controller.scrubPlayhead(timeAt(event->position().x() - kSidePadding));
        return;
    }
    event->ignore();
}

void HighlightRangeBar::mouseMoveEvent(QMouseEvent *event)
{
    // This asks whether a drag is running, not which handle it moves; the value inside, true for
    // the start, is read in moveEdge().
    if (m_dragging && m_grabOffset) {
        moveEdge(event->position().x() - *m_grabOffset - kSidePadding);
        return;
    }
    const double t = timeAt(event->position().x() - kSidePadding);
    if (m_scrubbing) {
        m_controller.scrubPlayhead(t);
        return;
    }
    // A left-button drag that is neither a handle move nor a scrub must not skim, so it goes on to
    // the parent.
    if (m_scrubs && !(event->buttons() & Qt::LeftButton)) {
        m_controller.skim(t);
        return;
    }
    event->ignore();
}

void HighlightRangeBar::mouseReleaseEvent(QMouseEvent *event)
{
    // A handle drag ends without a seek, unlike a scrub; it clears the drag state and ends the
    // skim instead.
    if (m_dragging) {
        m_dragging.reset();
        m_grabOffset.reset();
        m_controller.setDraggingHandle(false);
        m_controller.endSkim();
        return;
    }
    if (m_scrubbing) {
        m_scrubbing = false;
        m_controller.seekToPlayhead();
        return;
    }
    event->ignore();
}

void HighlightRangeBar::leaveEvent(QEvent *)
{
    if (m_scrubs)
        m_controller.endSkim();
}

void HighlightRangeBar::moveEdge(double trackX)
{
    auto h = highlight();
    if (!h)
        return;
    const double t = m_controller.snapped(timeAt(trackX), m_id, {}, true, trackWidth());
    if (*m_dragging) {
        // The start stops 0.1 s before the end, and at 0: with the end at 5.0, a drag to 4.97
        // gives 4.9.
        h->start = std::min(std::max(h->end - kMinimumLength, 0.0), std::max(t, 0.0));
        writeHighlight(*h);
        m_controller.handleDragged(h->start);
    } else {
        // The clip's end outranks the minimum length: in a 10 s clip with the start at 9.95, the
        // floor is 10, not 10.05.
        const double floor = std::min(h->start + kMinimumLength, m_controller.duration());
        h->end = std::min(m_controller.duration(), std::max(floor, t));
        writeHighlight(*h);
        m_controller.handleDragged(h->end);
    }
}

void HighlightRangeBar::writeHighlight(const TrimController::HighlightRange &changed)
{
    // Edits a copy of the whole list and hands it back, leaving the other rows and their order as
    // they were.
    QList<TrimController::HighlightRange> rows = m_controller.highlights();
    for (TrimController::HighlightRange &row : rows)
        if (row.id == changed.id)
            row = changed;
    m_controller.setHighlights(rows);
}

} // namespace frondel
