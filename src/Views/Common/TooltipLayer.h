#pragma once
// The layer that draws a window's tip, over the whole of the window's
// content and transparent for the mouse (clicks reach the content beneath).
// Made once per browser or page window with install(), which also makes the
// window's TooltipState.
//
// Placement, in the layer's coordinates, for an anchor A and a panel w × h
// in a layer W × H: centred 8 pt below the anchor and kept 6 pt inside the
// left and right edges (a panel wider than W − 12 starts at 6); when it does
// not fit below with 6 pt to spare it goes 8 pt above the anchor, and when
// it fits neither way its top is at 6.
//
// The panel: the tip's text in the callout font, 2 pt between lines,
// padding 14 left and right and 10 top and bottom, at most 320 wide
// (padding included, longer text wraps), on the glass panel with corners of
// 8. It is measured before it is drawn, so it never shows at a wrong place
// or size. It fades in and out over 0.12 s (ease out); a tip with new text
// is a new panel, faded in afresh, while the same text with a new anchor
// moves the panel.
//
// GUI thread only. A child of the window; follows the central widget's
// geometry.
#include "Views/Common/TooltipState.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QMainWindow;
class QVariantAnimation;

namespace frondel {

class TooltipLayer final : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kGap = 8;       // between anchor and panel
    static constexpr qreal kInset = 6;     // from the layer's edges
    static constexpr qreal kPaddingX = 14;
    static constexpr qreal kPaddingY = 10;
    static constexpr qreal kMaxWidth = 320; // padding included
    static constexpr qreal kLineSpacing = 2;
    static constexpr qreal kCornerRadius = 8;
    static constexpr int kFadeMs = 120;

    // Makes the window's state and its layer over the central widget, which
    // must be set already.
    static TooltipLayer *install(QMainWindow &window);

    TooltipState &state() const { return *m_state; }

    // Where a panel of `panel` size goes for `anchor` in a layer of `layer`
    // size: its top-left corner, in layer coordinates.
    static QPointF placement(const QRectF &anchor, const QSizeF &panel, const QSizeF &layer);
    // The panel's size for `text`, padding included.
    QSizeF measure(const QString &text) const;

    // What is drawn now: the panel's rectangle in layer coordinates (empty
    // while nothing is drawn), its text and opacity.
    QRectF panelRect() const;
    QString panelText() const { return m_text; }
    qreal panelOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TooltipLayer(QMainWindow &window, TooltipState *state);
    void onTipChanged();
    void fadeTo(qreal opacity);
    void followContent();

    QMainWindow &m_window;
    QPointer<QWidget> m_content; // the window's central widget when installed
    TooltipState *m_state = nullptr;
    QPointer<QVariantAnimation> m_fade; // the fade running, if any
    // The panel drawn: kept through the fade-out after the tip went.
    QString m_text;
    QRectF m_anchor; // window coordinates
    QSizeF m_size;   // zero until measured
    qreal m_opacity = 0;
};

} // namespace frondel
