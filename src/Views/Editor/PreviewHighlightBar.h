#pragma once
// PreviewHighlightBar: one highlight of the quick preview, under the
// filmstrip: a pale track for the whole clip, the highlight's span on it
// (at least kMinimumSpan wide) and its name above the track's leading end
// ("Highlight" when it has none). Spans are placed with the controller's
// duration; while that is not known yet no span is drawn, and a span never
// leaves the track.
//
// A press is reported (pressed); a click jumps the player to the
// highlight's start; dragging by the platform's drag distance asks for the
// highlight to be dragged out (dragRequested), which the window grants only
// for a stored highlight.
//
// Borrows the controller, which must outlive it. GUI thread only.
#include "Playback/TrimController.h"

#include <QWidget>

namespace frondel {

class PreviewHighlightBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMinimumSpan = 4;
    static constexpr int kSidePadding = 12;
    static constexpr int kAreaHeight = 8;
    // Room above the track for the name.
    static constexpr int kTopPadding = 16;

    PreviewHighlightBar(TrimController &controller, TrimController::HighlightRange highlight,
                        QWidget *parent = nullptr);

    const TrimController::HighlightRange &highlight() const { return m_highlight; }
    QString label() const;
    static QString toolTipFor(const QString &name);
    // The track and the span in widget coordinates; the span is empty while
    // the duration is unknown.
    QRectF trackRect() const;
    QRectF spanRect() const;

signals:
    void pressed(const QString &highlightID);
    void dragRequested(const QString &highlightID);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TrimController &m_controller;
    const TrimController::HighlightRange m_highlight;
    std::optional<QPoint> m_pressPos;
};

} // namespace frondel
