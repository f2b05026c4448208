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
// play button. Moved 16 down, with its knob. It runs down the timeline
// rows only: a row of the stack that is no timeline (the clip page's add
// and split buttons, with their hint) can be named with setPlayheadEnd(),
// and the line then stops above it while it shows.
//
// Buttons on the panel draw in its dark colours: the desktop style's hover
// plate of a plain tool button is then dark, not a light square that would
// hide a light icon.
//
// Fade: while the controller plays and the pointer is away from the
// player's area the panel rests at kFadedOpacity, else fully opaque; each
// change of that resting value fades to it over kFadeMilliseconds from the
// opacity shown at that moment. An owner can hold the panel opaque (the
// clip page while editing).
//
// The owner fills stack() with its rows. Borrows the controller, which
// must outlive it. GUI thread only.
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace frondel {

class TrimController;

class TransportPanel final : public QWidget
{
    Q_OBJECT

public:
    TransportPanel(TrimController &controller, QWidget *parent = nullptr);

    QWidget *stack() const { return m_stack; }
    QWidget *playhead() const { return m_playhead; }
    // The line ends above `widget` (inside the stack) while it is visible;
    // nullptr: it spans the whole stack.
    void setPlayheadEnd(QWidget *widget);
    static double playheadX(double width, double current, double duration);

    static constexpr double kFadedOpacity = 0.35;
    static constexpr int kFadeMilliseconds = 250;
    // The opacity the panel rests at.
    static double restingOpacity(bool playing, bool pointerInside, bool heldOpaque);

    // Follows the pointer entering and leaving `area` (the player's whole
    // view, which may be wider than the panel). Starts as inside.
    void trackPointer(QWidget *area);
    void setPointerInside(bool inside);
    bool pointerInside() const { return m_pointerInside; }
    void setHeldOpaque(bool held);
    // The opacity shown now, and the one being faded to.
    double opacity() const;
    double targetOpacity() const;
    // The running fade; tests step it with setCurrentTime().
    QVariantAnimation *fade() const { return m_fade; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshOpacity();
    void placePlayhead();

    TrimController &m_controller;
    QWidget *m_stack = nullptr;
    QWidget *m_playhead = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QVariantAnimation *m_fade = nullptr;
    QWidget *m_area = nullptr;
    QWidget *m_playheadEnd = nullptr;
    bool m_pointerInside = true;
    bool m_heldOpaque = false;
};

} // namespace frondel
