#pragma once
// TransportPanel: the dark panel laid over the bottom of a player (the
// clip page and the quick preview): a vertical gradient from clear through
// black at 0.55 to black at 0.8, the dark colours whatever the system's
// look, padding 16 at the sides, 36 at the top and 14 at the bottom around
// its stack, and a playhead line over the stack that follows the
// controller's current time (never the skim time) and takes no clicks.
//
// Playhead: with W the stack's width and f the current time clamped to
// 0…duration over the duration (0 while the duration is unknown), x is
// 50 + max(W − 62, 1) × f: it lines up with the filmstrip beside a 30-wide
// play button. Moved 16 down, with its knob.
//
// The owner fills stack() with its rows. Borrows the controller, which
// must outlive it. GUI thread only.
#include <QWidget>

namespace frondel {

class TrimController;

class TransportPanel final : public QWidget
{
    Q_OBJECT

public:
    TransportPanel(TrimController &controller, QWidget *parent = nullptr);

    QWidget *stack() const { return m_stack; }
    QWidget *playhead() const { return m_playhead; }
    static double playheadX(double width, double current, double duration);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_stack = nullptr;
    QWidget *m_playhead = nullptr;
};

} // namespace frondel
