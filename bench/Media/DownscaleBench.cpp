// The AI copy of a 60-second 1080p clip, made as the tagging job makes it
// (VideoDownscaler::downscaledVideoOnly on the clip), against the ffmpeg
// command a person would run for the same copy
// (no audio, scaled to 640×360, libx264 veryfast, index first), in the same
// run on the same source.
//
// Before a round reports, ffprobe reads our copy: one H.264 640×360 video
// stream and nothing else, as long as the source, with its index (moov)
// before the media data so the service can read it while it streams in.
//
// Both write into a folder of the run's own: the leftover sweep of any other
// process that opens a library removes such copies from the system's
// temporary folder when they were last written before that open.
//
//   cmake --build <dir> --target DownscaleBench && <dir>/bin/DownscaleBench
#include "Media/VideoDownscaler.h"
#include "../BenchHarness.h"
#include "../MediaProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace frondel;

namespace {

constexpr double kSeconds = 60;

QTemporaryDir *g_work = nullptr;
QString g_source;

bool run(const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-nostdin", "-loglevel", "error"} + args);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

bool makeSource()
{
    g_source = g_work->filePath("source.mp4");
    return run({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kSeconds), "-f",
                "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kSeconds),
                "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "60", "-c:a", "aac",
                "-shortest", g_source});
}

// An empty text when `copy` is the AI copy of the source, else what is wrong.
QString checkCopy(const QString &copy)
{
    const bench::ProbedMovie movie = bench::probeMovie(copy);
    const QList<bench::ProbedStream> video = movie.of(QStringLiteral("video"));
    if (!movie.read || movie.streams.size() != 1 || video.size() != 1 || video[0].codec != QLatin1String("h264")
        || video[0].width != 640 || video[0].height != 360 || !movie.lasts(kSeconds, 0.1))
        return QStringLiteral("the copy is %1").arg(movie.describe());
    const QStringList boxes = bench::topLevelBoxes(copy);
    if (boxes.indexOf(QStringLiteral("moov")) < 0 || boxes.indexOf(QStringLiteral("mdat")) < 0
        || boxes.indexOf(QStringLiteral("moov")) > boxes.indexOf(QStringLiteral("mdat")))
        return QStringLiteral("the copy's boxes come in the order %1").arg(boxes.join(QLatin1Char(' ')));
    return {};
}

void BM_FfmpegCommand(benchmark::State &state)
{
    const QString out = g_work->filePath("command.mp4");
    for (auto _ : state) {
        if (!run({"-i", g_source, "-an", "-vf", "scale=640:360", "-c:v", "libx264", "-preset", "veryfast", "-movflags",
                  "+faststart", out})) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.PauseTiming();
        const bool made = QFileInfo(out).size() > 0;
        QFile::remove(out);
        if (!bench::expect(state, made, QStringLiteral("ffmpeg wrote no copy")))
            return;
        state.ResumeTiming();
    }
}

void BM_DownscaledVideoOnly(benchmark::State &state)
{
    for (auto _ : state) {
        const QString out = VideoDownscaler::downscaledVideoOnly(g_source, std::nullopt, g_work->path());
        state.PauseTiming();
        const QString wrong = checkCopy(out);
        QFile::remove(out);
        if (!bench::expect(state, wrong.isEmpty(), wrong))
            return;
        state.ResumeTiming();
    }
}

BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DownscaledVideoOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    g_work = new QTemporaryDir(QDir::tempPath() + "/frondel-downscale-bench-XXXXXX");
    bench::measure("AI copy of a 60 s 1080p clip, against the ffmpeg command", "BM_DownscaledVideoOnly",
                   "BM_FfmpegCommand", bench::Goal::within(1.0));
    int status = 1;
    if (!makeSource())
        std::fprintf(stderr, "could not make the source clip with ffmpeg\n");
    else
        status = bench::run(argc, argv);
    delete g_work;
    return status;
}
