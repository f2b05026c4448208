#pragma once
// ClipRangeHandles: the trim handles over the filmstrip. It shades what lies
// outside the kept range, frames the kept range while the clip is really
// trimmed, and offers a 12-point handle at each end; dragging one moves that
// end of the controller's clipRange (snapping to the playhead and the
// highlights' edges within 6 points, Alt off) while the player shows the
// edge's frame. The edge keeps the distance to the pointer it had when the
// drag began (`grabOffset`).
//
// Presses outside the handles are left to the filmstrip beneath (ignored,
// so they reach the parent). Borrows the controller, which must outlive
// it. GUI thread only.
#include <QWidget>
#include <optional>

namespace frondel {

class TrimController;

class ClipRangeHandles final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kHandleWidth = 12;
    static constexpr double kHitSlop = 8;

    ClipRangeHandles(TrimController &controller, QWidget *parent = nullptr);

    double xAt(double seconds) const;
    double timeAt(double x) const;
    // The rectangle of a handle (drawn, without the slop).
    QRectF handleRect(bool start) const;
    const std::optional<double> &grabOffset() const { return m_grabOffset; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void drag(double edgeX);

    TrimController &m_controller;
    std::optional<bool> m_dragging; // which handle: true for the start
    std::optional<double> m_grabOffset;
};

} // namespace frondel
