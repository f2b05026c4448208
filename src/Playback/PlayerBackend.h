#pragma once
// PlayerBackend: the seam between the clip editor's model and a player of
// one media file. MpvPlayer is the real one; tests drive a fake.
//
// A backend plays one file from the moment it is made. It reports through
// signals, always on the GUI thread:
//   - positionChanged: the playhead moved (about every frame while playing,
//     and after each seek);
//   - playingChanged: playing or paused; waiting for data counts as playing;
//   - durationLoaded: once, when the file's duration is known and positive;
//     a file whose duration cannot be read never sends it;
//   - frameChanged: a new picture is ready in frame();
//   - reachedEnd: playback reached the end of the file, or the end time
//     when one is set, and stopped there (paused on the last picture);
//   - failed: the file cannot be played (it does not open, has neither
//     picture nor sound, or its pictures cannot be drawn); failure() then
//     says why, in words for the view. Sent at most once; no picture
//     follows it, the backend pauses, and play() does nothing from then
//     on, so nothing runs behind the failure's text.
//
// A file of sound alone plays: its position and duration are reported as
// for a movie, and frame() stays null.
//
// Seeks: Exact lands on the asked time; Approximate may land up to
// kApproximateTolerance away from it but costs less, for skimming.
//
// Owned through QObject parenting (the TrimController that installed it);
// GUI thread only.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <optional>

namespace frondel {

class PlayerBackend : public QObject
{
    Q_OBJECT

public:
    enum class SeekMode { Exact, Approximate };
    // How far an approximate seek may land from its target, seconds.
    static constexpr double kApproximateTolerance = 0.1;

    using QObject::QObject;
    ~PlayerBackend() override = default;

    virtual QString path() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // True unless playing or waiting to play.
    virtual bool isPaused() const = 0;
    virtual void seek(double seconds, SeekMode mode) = 0;
    virtual double position() const = 0;
    // 0 until known.
    virtual double duration() const = 0;
    // Every audio channel plays the mean of all of them; may change while
    // playing.
    virtual void setMonoFold(bool on) = 0;
    virtual bool monoFold() const = 0;
    virtual void setMuted(bool muted) = 0;
    // The last picture; null before the first.
    virtual QImage frame() const = 0;
    // Where playback ends (seconds) instead of the end of the file; none
    // plays to the file's end. Reaching it pauses and sends reachedEnd.
    virtual void setEndTime(std::optional<double> seconds) = 0;
    // The size the viewer shows pictures at (device pixels, aspect-fill):
    // a backend may then make smaller pictures, of the video's shape and
    // covering that size. Empty (the default): the video's own size.
    virtual void setFrameCover(const QSize &size) { Q_UNUSED(size); }
    // Why the file cannot be shown; empty while nothing failed.
    virtual QString failure() const { return {}; }

signals:
    void positionChanged(double seconds);
    void playingChanged(bool playing);
    void durationLoaded(double seconds);
    void frameChanged();
    void reachedEnd();
    void failed();
};

} // namespace frondel
