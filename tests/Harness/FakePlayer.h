#pragma once
// A PlayerBackend that plays nothing: it records play, pause and each seek
// with its mode as a short text, and lets the test report position, play
// state and duration as a real player would.
#include "Playback/PlayerBackend.h"

#include <QStringList>

namespace frondel::test {

class FakePlayer final : public PlayerBackend
{
public:
    explicit FakePlayer(QString path = QStringLiteral("/clip.mov"), QObject *parent = nullptr)
        : PlayerBackend(parent), m_path(std::move(path))
    {
    }

    // "play", "pause", "exact 3.000", "approx 4.500", "mono on", "mute",
    // "end 5.000".
    QStringList calls;

    QString path() const override { return m_path; }
    void play() override
    {
        calls << QStringLiteral("play");
        setPlaying(true);
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        setPlaying(false);
    }
    bool isPaused() const override { return m_paused; }
    void seek(double seconds, SeekMode mode) override
    {
        calls << QStringLiteral("%1 %2")
                     .arg(mode == SeekMode::Exact ? QStringLiteral("exact") : QStringLiteral("approx"))
                     .arg(seconds, 0, 'f', 3);
    }
    double position() const override { return m_position; }
    double duration() const override { return m_duration; }
    void setMonoFold(bool on) override
    {
        calls << (on ? QStringLiteral("mono on") : QStringLiteral("mono off"));
        m_mono = on;
    }
    bool monoFold() const override { return m_mono; }
    void setMuted(bool muted) override
    {
        if (muted != m_muted)
            calls << (muted ? QStringLiteral("mute") : QStringLiteral("unmute"));
        m_muted = muted;
    }
    void setEndTime(std::optional<double> seconds) override
    {
        calls << (seconds ? QStringLiteral("end %1").arg(*seconds, 0, 'f', 3) : QStringLiteral("end none"));
    }
    void setFrameCover(const QSize &size) override { frameCover = size; }
    bool isMuted() const { return m_muted; }
    QImage frame() const override { return m_frame; }
    // The last size the viewer asked pictures to cover.
    QSize frameCover;

    // What a player reports on its own.
    void tick(double seconds)
    {
        m_position = seconds;
        emit positionChanged(seconds);
    }
    void setPlaying(bool playing)
    {
        if (m_paused == !playing)
            return;
        m_paused = !playing;
        emit playingChanged(playing);
    }
    void loadDuration(double seconds)
    {
        m_duration = seconds;
        emit durationLoaded(seconds);
    }
    void showFrame(const QImage &frame)
    {
        m_frame = frame;
        emit frameChanged();
    }
    void fail(const QString &text)
    {
        m_failure = text;
        emit failed();
    }
    QString failure() const override { return m_failure; }
    // The end (of the file or the end time) was reached: pauses there.
    void finish()
    {
        setPlaying(false);
        emit reachedEnd();
    }
    // The calls so far, then forgets them.
    QString take()
    {
        const QString text = calls.join(QStringLiteral(", "));
        calls.clear();
        return text;
    }

private:
    QString m_path;
    bool m_paused = true;
    bool m_mono = false;
    bool m_muted = false;
    double m_position = 0;
    double m_duration = 0;
    QImage m_frame;
    QString m_failure;
};

} // namespace frondel::test
