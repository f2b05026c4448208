#pragma once
// FilmstripTransport: the transport under the player: a row with the play
// button and the times, and under it the filmstrip (each frame in its own
// cell as soon as it is made, the cells still waiting grey) with the
// played part darkened, the skimmer line, the trim handles (when trimmable and the
// duration is known) and the playhead. Dragging on the strip scrubs (one
// exact seek when released); hovering skims.
//
// Everything shown comes from the controller, which must outlive the view.
// GUI thread only.
#include <QWidget>

class QLabel;
class QToolButton;

namespace frondel {

class ClipRangeHandles;
class TrimController;

class FilmstripStrip;

class FilmstripTransport final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kStripHeight = 36;
    static constexpr int kSidePadding = 12;

    FilmstripTransport(TrimController &controller, bool showsPlayButton, bool showsPlayhead, bool trimmable,
                       QWidget *parent = nullptr);

    void setTrimmable(bool trimmable);
    bool isTrimmable() const { return m_trimmable; }
    // The strip (frames, played part, markers) in which the handles lie.
    QWidget *strip() const;
    ClipRangeHandles *handles() const { return m_handles; }
    QString timeText() const;
    QString lengthText() const;
    QString lengthToolTip() const;

private:
    void refresh();

    TrimController &m_controller;
    bool m_trimmable;
    QToolButton *m_play = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_length = nullptr;
    FilmstripStrip *m_strip = nullptr;
    ClipRangeHandles *m_handles = nullptr;
};

// The strip itself (see FilmstripTransport).
class FilmstripStrip final : public QWidget
{
    Q_OBJECT

public:
    FilmstripStrip(TrimController &controller, bool showsPlayhead, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double timeAt(double x) const;

    TrimController &m_controller;
    const bool m_showsPlayhead;
    bool m_scrubbing = false;
};

} // namespace frondel
