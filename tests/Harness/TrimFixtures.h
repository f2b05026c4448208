#pragma once
// Fixtures for cutting clips: a clip whose frames tell their index, and
// readers that look at a result the way a player would (the ffmpeg and
// ffprobe command-line tools, which honour edit lists).
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace frondel::test {

// An H.264 clip at 24 fps with B-frames and a keyframe every 2 s (48
// frames), 64×48, where frame n is a flat grey of luma 16 + 2n (so at most
// 4 s), with a 48 kHz AAC sine track unless `audio` is off. The container
// follows the path's extension.
bool makeCountingClip(const QString &path, double seconds = 4.0, bool audio = true);

// The index of the counting clip's frame an RGB picture of it shows, read
// at its centre (limited-range luma 16 + 2n shows as grey 2n · 255/219);
// -1 for a null picture. Compression may put it one frame off.
int pictureFrame(const QImage &picture);

// The index of every frame a player shows, in order, read from its grey
// level; -1 for a frame that is not flat grey.
QList<int> shownFrames(const QString &path);

// Seconds of sound a player plays from the first audio track.
double playedAudioSeconds(const QString &path);

// `ffprobe -v error -show_entries <entries> -of default=nw=1 <path>`, with
// its output lines; `streams` narrows to "v:0", "a" … when not empty.
QStringList probe(const QString &path, const QString &entries, const QString &streams = {});

// Points TMPDIR (and so QDir::tempPath()) at a fresh folder of the test
// root while alive, so a test can see every temporary folder it leaves.
class ScopedTempFolder
{
public:
    ScopedTempFolder();
    ~ScopedTempFolder();
    ScopedTempFolder(const ScopedTempFolder &) = delete;
    ScopedTempFolder &operator=(const ScopedTempFolder &) = delete;
    const QString &path() const { return m_path; }
    // The names of what lies in the folder, sorted.
    QStringList entries() const;

private:
    QString m_path;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

} // namespace frondel::test
