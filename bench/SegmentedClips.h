#pragma once
// Many small clips with content of their own, from one ffmpeg run: a test
// picture with sound, `count / 2` seconds long, cut into half-second mp4
// segments with a keyframe every 15 frames. The benchmarks that import or
// rebuild a batch of clips share them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace frondel::bench {

// Writes exactly `count` clips of `size` into `folder` (made if missing),
// encoded with x264's `preset`, and answers their paths in order; empty
// when ffmpeg failed or made too few. The clips' bytes are read once and
// written back, so every contender finds them in the page cache.
inline QStringList makeSegmentedClips(const QString &folder, int count, QSize size, const QString &preset)
{
    QDir().mkpath(folder);
    const QString seconds = QString::number(count / 2);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3").arg(size.width()).arg(size.height()).arg(seconds),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), preset,
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("15"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("segment"),
                  QStringLiteral("-segment_time"), QStringLiteral("0.5"), QStringLiteral("-reset_timestamps"),
                  QStringLiteral("1"), QStringLiteral("-segment_format"), QStringLiteral("mp4"),
                  folder + QStringLiteral("/clip-%03d.mp4")});
    if (!ffmpeg.waitForFinished(1200000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return {};
    QStringList clips;
    QDirIterator it(folder, {QStringLiteral("*.mp4")}, QDir::Files);
    while (it.hasNext())
        clips << it.next();
    clips.sort();
    // Exactly `count`: the segmenter may add a short last piece.
    while (clips.size() > count)
        QFile::remove(clips.takeLast());
    if (clips.size() != count)
        return {};
    for (const QString &clip : std::as_const(clips)) {
        QFile f(clip);
        if (f.open(QIODevice::ReadOnly))
            f.readAll();
    }
    ::sync();
    return clips;
}

} // namespace frondel::bench
