/*
 * Shows the clip's current time, its length and its frames, and turns mouse movement over the
 * frames into scrubbing and skimming. The controller holds the playback state: the strip sends it
 * times computed from mouse positions, and its change signals bring back new texts through
 * refresh() and new paint through update(). The views keep only their display options and whether
 * a scrub is running. A scrub starts on press, follows the moves and ends with one seek on
 * release, while hovering skims until the pointer leaves.
 */
#include "Views/Editor/FilmstripTransport.h"

#include "Playback/TrimController.h"
#include "Support/TimeText.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Editor/ClipRangeHandles.h"
#include "Views/Editor/EditorMarks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace frondel {

FilmstripTransport::FilmstripTransport(TrimController &controller, bool showsPlayButton, bool showsPlayhead,
                                       bool trimmable, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_trimmable(trimmable)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    row->setSpacing(8);
    QFont font = TextStyle::font(TextStyle::Style::Caption2);
    font.setWeight(QFont::DemiBold);
    if (showsPlayButton) {
        m_play = new QToolButton(this);
        m_play->setAutoRaise(true);
        m_play->setFixedWidth(14);
        m_play->setToolTip(QStringLiteral("Play or pause (space)"));
        connect(m_play, &QToolButton::clicked, &controller, &TrimController::togglePlayback);
        row->addWidget(m_play);
    }
    m_time = new QLabel(this);
    m_time->setFont(font);
    TextStyle::setColor(m_time, TextStyle::secondary(palette()));
    row->addWidget(m_time);
    row->addStretch(1);
    m_length = new QLabel(this);
    m_length->setFont(font);
    row->addWidget(m_length);
    column->addLayout(row);

    auto *stripRow = new QHBoxLayout;
    stripRow->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    m_strip = new FilmstripStrip(controller, showsPlayhead, this);
    stripRow->addWidget(m_strip);
    column->addLayout(stripRow);

    // Made after the strip it lies on, and before the refresh() below, which uses both without a
    // null check.
    m_handles = new ClipRangeHandles(controller, m_strip);

    // The signals share one signature, so their pointers fit in one list. As refresh() rereads
    // everything from the controller, the order in which they arrive does not matter.
    for (auto signal : {&TrimController::currentTimeChanged, &TrimController::durationChanged,
                        &TrimController::clipRangeChanged, &TrimController::isPlayingChanged})
        connect(&controller, signal, this, &FilmstripTransport::refresh);
    refresh();
}

QWidget *FilmstripTransport::strip() const { return m_strip; }

void FilmstripTransport::setTrimmable(bool trimmable)
{
    if (m_trimmable == trimmable)
        return;
    m_trimmable = trimmable;
    refresh();
}

QString FilmstripTransport::timeText() const
{
    // The time is held within the clip, so a position past the end shows the full length. While
    // the duration is 0 the text is that of time 0.
    return TimeText::format(std::clamp(m_controller.currentTime(), 0.0, std::max(m_controller.duration(), 0.0)));
}

QString FilmstripTransport::lengthText() const
{
    // With a trim pending the text gives the kept length and then the whole: a kept range of 5 to
    // 20 s in a 60 s clip shows 15 s "of" 60 s, each formatted by TimeText.
    if (m_trimmable && m_controller.trimsClip()) {
        const TrimController::TimeRange kept = m_controller.keptRange();
        return TimeText::format(kept.upper - kept.lower) + QStringLiteral(" of ")
               + TimeText::format(m_controller.duration());
    }
    return TimeText::format(m_controller.duration());
}

QString FilmstripTransport::lengthToolTip() const
{
    return m_trimmable && m_controller.trimsClip() ? QStringLiteral("What the clip is cut to when you save")
                                                   : QString();
}

void FilmstripTransport::refresh()
{
    // The button exists only when the constructor was asked for it, so it is the one child tested
    // here.
    if (m_play) {
        m_play->setIcon(SymbolIcons::icon(m_controller.isPlaying() ? SymbolIcons::Symbol::Pause
                                                                   : SymbolIcons::Symbol::Play,
                                          TextStyle::secondary(palette())));
    }
    m_time->setText(timeText());
    m_length->setText(lengthText());
    m_length->setToolTip(lengthToolTip());
    const bool kept = m_trimmable && m_controller.trimsClip();
    TextStyle::setColor(m_length, kept ? palette().color(QPalette::WindowText) : TextStyle::secondary(palette()));
    // Handles need a duration to be placed along the strip, so they stay hidden until one is
    // known, even when trimming is allowed.
    m_handles->setVisible(m_trimmable && m_controller.duration() > 0);
    m_strip->update();
}

// --- The strip ---

FilmstripStrip::FilmstripStrip(TrimController &controller, bool showsPlayhead, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_showsPlayhead(showsPlayhead)
{
    // Without tracking, Qt sends moves only while a button is down, and hovering could not skim.
    setMouseTracking(true);
    setFixedHeight(FilmstripTransport::kStripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A playing clip repaints the strip on each time change, since the darkened part and the
    // playhead are painted here. The qOverload picks the update() without arguments, as QWidget
    // has several.
    for (auto signal : {&TrimController::currentTimeChanged, &TrimController::durationChanged,
                        &TrimController::filmstripChanged, &TrimController::skimTimeChanged})
        connect(&controller, signal, this, qOverload<>(&QWidget::update));
}

QSize FilmstripStrip::sizeHint() const { return {200, FilmstripTransport::kStripHeight}; }

void FilmstripStrip::resizeEvent(QResizeEvent *)
{
    // No layout manages the strip's children, so each is stretched over the whole strip here and
    // shares its coordinates.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}

double FilmstripStrip::timeAt(double x) const
{
    return EditorMarks::timeAt(x, width(), m_controller.duration());
}

void FilmstripStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), 4, 4);
    p.save();
    // The rounded clip holds for the frames and the darkening only; the restore() below lifts it
    // before the markers are drawn.
    p.setClipPath(clip);
    const QList<QImage> &frames = m_controller.filmstrip();
    if (frames.isEmpty()) {
        p.fillRect(rect(), TextStyle::quaternary(palette()));
    } else {
        // Cells divide the width evenly and stay fractional, so no pixels are left over at the
        // right end.
        const double cell = w / frames.size();
        for (qsizetype i = 0; i < frames.size(); ++i) {
            const QRectF target(i * cell, 0, cell, h);
            const QImage &frame = frames[i];
            // A frame still being made: its cell is the empty strip's.
            if (frame.isNull()) {
                p.fillRect(target, TextStyle::quaternary(palette()));
                continue;
            }
            // Aspect fill: the frame covers its cell, the overflow cut off.
            const double scale = std::max(cell / frame.width(), h / frame.height());
            // The part of the frame that fits the cell, in frame pixels and centred. A 160x90
            // frame in a 50x36 cell has scale max(0.3125, 0.4) = 0.4, so 125x90 is shown, with
            // 17.5 cut from each side.
            const QSizeF shown(cell / scale, h / scale);
            const QRectF source((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2,
                                shown.width(), shown.height());
            p.drawImage(target, frame, source);
        }
    }
    const double duration = std::max(m_controller.duration(), 0.0);
    // Clamping keeps the playhead on the strip; with no duration, xAt() gives 0 and nothing is
    // darkened.
    const double px = EditorMarks::xAt(std::clamp(m_controller.currentTime(), 0.0, duration), w, duration);
    p.fillRect(QRectF(0, 0, std::max(px, 0.0), h), QColor(0, 0, 0, int(0.25 * 255)));
    p.restore();
    if (m_controller.skimTime() && m_controller.duration() > 0)
        EditorMarks::paintSkimmer(p, w * (*m_controller.skimTime() / m_controller.duration()), h);
    if (m_showsPlayhead)
        EditorMarks::paintPlayhead(p, px, h, true);
}

void FilmstripStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Set before the controller is called, so that the following moves scrub instead of skimming.
    m_scrubbing = true;
    m_controller.scrubPlayhead(timeAt(event->position().x()));
}

void FilmstripStrip::mouseMoveEvent(QMouseEvent *event)
{
    const double t = timeAt(event->position().x());
    // During a drag Qt keeps sending moves from outside the strip, and timeAt() holds them to the
    // clip's ends. Hovering has no such need, so it must lie inside.
    if (m_scrubbing)
        m_controller.scrubPlayhead(t);
    else if (rect().contains(event->position().toPoint()))
        m_controller.skim(t);
}

void FilmstripStrip::mouseReleaseEvent(QMouseEvent *)
{
    // A release without a scrub, such as that of another button, must not cause a seek.
    if (!m_scrubbing)
        return;
    m_scrubbing = false;
    m_controller.seekToPlayhead();
}

void FilmstripStrip::leaveEvent(QEvent *)
{
    m_controller.endSkim();
}

} // namespace frondel
