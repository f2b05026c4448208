#pragma once
// HighlightRangeBar: the bar of one highlight in the clip page's rows: a
// thin track for the whole clip with the highlight's band on it (at least
// 4 points wide). With a trim pending, the band is pale and the part the
// trim keeps is drawn at full strength over it. While editable, a handle at
// each end of the band moves the highlight's start or end (snapping to the
// playhead, the other highlights and the trim range; at least 0.1 s long),
// writing the controller's row with that id. With `scrubs`, dragging on the
// track scrubs and hovering skims.
//
// Borrows the controller, which must outlive it. GUI thread only.
#include "Playback/TrimController.h"

#include <QWidget>
#include <optional>

namespace frondel {

class HighlightRangeBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kSidePadding = 12;
    static constexpr double kHandleWidth = 10;
    static constexpr double kHitSlop = 8;
    static constexpr double kMinimumBand = 4;
    static constexpr double kMinimumLength = 0.1;

    HighlightRangeBar(TrimController &controller, QString highlightID, QWidget *parent = nullptr);

    void setEditable(bool editable);
    void setScrubs(bool scrubs) { m_scrubs = scrubs; }
    void setShowsPlayhead(bool shows) { m_showsPlayhead = shows; }
    // The trim's kept range to show the highlight against; none without.
    void setKeptRange(const std::optional<TrimController::TimeRange> &kept);
    // The opacity the whole bar is drawn at (1 by default).
    void setOpacity(double opacity);

    // The bar's row in the controller (none once removed).
    std::optional<TrimController::HighlightRange> highlight() const;
    // The band's drawn rectangle, in widget coordinates.
    QRectF bandRect() const;
    // The kept part's rectangle; empty without one.
    QRectF keptRect() const;
    QRectF handleRect(bool start) const;
    double trackWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    double xAt(double seconds) const; // in track coordinates
    double timeAt(double x) const;
    void moveEdge(double trackX);
    void writeHighlight(const TrimController::HighlightRange &changed);

    TrimController &m_controller;
    const QString m_id;
    bool m_editable = false;
    bool m_scrubs = false;
    bool m_showsPlayhead = false;
    std::optional<TrimController::TimeRange> m_kept;
    double m_opacity = 1.0;
    std::optional<bool> m_dragging; // true: the start handle
    std::optional<double> m_grabOffset;
    bool m_scrubbing = false;
};

} // namespace frondel
