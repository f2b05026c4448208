/*
 * Makes clips whose brightness encodes the frame number, and reads frames, sound length and stream
 * data back through ffmpeg and ffprobe. shownFrames and pictureFrame both undo the formula
 * makeCountingClip paints with, the first on stored luma, the second on full-range RGB, so the
 * three must change together. A failed tool run gives empty output, which the readers turn into an
 * empty list or zero seconds.
 */
#include "Harness/TrimFixtures.h"

#include "Harness/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cmath>

namespace frondel::test {

namespace {

QByteArray runTool(const QString &tool, const QStringList &args)
{
    QProcess process;
    process.start(tool, args);
    // Waiting also buffers the output, so a long decode does not stall on a full pipe.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

constexpr int kSide = 4; // frames are decoded down to 4×4

} // namespace

bool makeCountingClip(const QString &path, double seconds, bool audio)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString duration = QString::number(seconds);
    // Frame N gets luma 16 + 2N: frame 10 is 36, and frame 109 is 234, the last below video white
    // at 235. That is about 4.5 seconds at 24 fps; beyond it a converted picture clips to white.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=black:s=64x48:r=24:d=%1,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128")
                         .arg(duration)};
    if (audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(duration);
    // The low CRF keeps luma steps of 2 distinguishable. Equal -g and -keyint_min with scene cuts
    // off fix the keyframes at frames 0, 48, 96, two seconds apart.
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
         << QStringLiteral("-crf") << QStringLiteral("4") << QStringLiteral("-bf") << QStringLiteral("3")
         << QStringLiteral("-g") << QStringLiteral("48") << QStringLiteral("-keyint_min") << QStringLiteral("48")
         << QStringLiteral("-sc_threshold") << QStringLiteral("0") << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p");
    if (audio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    return runFfmpeg(args << path);
}

int pictureFrame(const QImage &picture)
{
    if (picture.isNull())
        return -1;
    // RGB conversion stretched luma 16..235 to 0..255, so this shrinks it again: frame 10 shows as
    // grey 23, and 23 * 219 / 255 / 2 = 9.88 rounds to 10.
    const int grey = qGray(picture.pixel(picture.width() / 2, picture.height() / 2));
    return int(std::lround(grey * 219.0 / 255.0 / 2.0));
}

QList<int> shownFrames(const QString &path)
{
    // Passthrough stops ffmpeg from repeating or dropping frames to hold a steady rate, which
    // would falsify the list.
    const QByteArray raw = runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
         QStringLiteral("0:v:0"), QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-vf"),
         QStringLiteral("scale=%1:%1").arg(kSide), QStringLiteral("-f"), QStringLiteral("rawvideo"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-")});
    // The luma plane as stored (gray output would stretch it to full range).
    QList<int> frames;
    const int frameBytes = kSide * kSide;
    // A yuv420p frame is the luma plane and two quarter-size chroma planes: 16 + 4 + 4 = 24 bytes,
    // of which only the first 16 are read.
    const int stride = frameBytes * 3 / 2;
    for (qsizetype at = 0; at + stride <= raw.size(); at += stride) {
        int low = 255, high = 0;
        double sum = 0;
        for (int i = 0; i < frameBytes; ++i) {
            const int v = uchar(raw[at + i]);
            low = std::min(low, v);
            high = std::max(high, v);
            sum += v;
        }
        // A spread above 3 means the picture is not one flat grey, so it gets -1. Otherwise a mean
        // of 36.2 gives 10.1, frame 10.
        frames.append(high - low > 3 ? -1 : int(std::lround((sum / frameBytes - 16) / 2)));
    }
    return frames;
}

double playedAudioSeconds(const QString &path)
{
    const QByteArray raw = runTool(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                    QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"),
                                    QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("48000"),
                                    QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    // Mono samples of two bytes at 48000 a second: 96000 bytes make one second.
    return double(raw.size()) / 2 / 48000;
}

QStringList probe(const QString &path, const QString &entries, const QString &streams)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
    // No selection means that all streams are probed.
    if (!streams.isEmpty())
        args << QStringLiteral("-select_streams") << streams;
    args << QStringLiteral("-show_entries") << entries << QStringLiteral("-of") << QStringLiteral("default=nw=1")
         << path;
    return QString::fromUtf8(runTool(QStringLiteral("ffprobe"), args)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

ScopedTempFolder::ScopedTempFolder() : m_path(makeTempDir(QStringLiteral("tmp")))
{
    // qgetenv answers empty for both an unset and an empty variable, so this flag decides between
    // restoring and removing it.
    m_hadPrevious = qEnvironmentVariableIsSet("TMPDIR");
    m_previous = qgetenv("TMPDIR");
    // The variable belongs to the whole process and child tools inherit it; nested objects must
    // end in reverse order.
    qputenv("TMPDIR", QFile::encodeName(m_path));
}

ScopedTempFolder::~ScopedTempFolder()
{
    if (m_hadPrevious)
        qputenv("TMPDIR", m_previous);
    else
        qunsetenv("TMPDIR");
}

QStringList ScopedTempFolder::entries() const
{
    return QDir(m_path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace frondel::test
