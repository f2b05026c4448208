// The AI copy of a 60-second 1080p clip: VideoDownscaler against the ffmpeg
// command that makes the same copy (no audio, scaled to 640×360, libx264
// veryfast, index first), in the same run on the same source.
//
//   cmake --build <dir> --target DownscaleBench && <dir>/bin/DownscaleBench
#include "Media/VideoDownscaler.h"
#include "../BenchHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace frondel;

namespace {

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
    return run({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000:duration=60", "-c:v", "libx264", "-preset", "veryfast",
                "-pix_fmt", "yuv420p", "-g", "60", "-c:a", "aac", "-shortest", g_source});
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
        QFile::remove(out);
        state.ResumeTiming();
    }
}

void BM_DownscaledVideoOnly(benchmark::State &state)
{
    for (auto _ : state) {
        const QString out = VideoDownscaler::downscaledVideoOnly(g_source, std::nullopt, g_work->path());
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DownscaledVideoOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    frondel::bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    g_work = new QTemporaryDir(QDir::tempPath() + "/frondel-downscale-bench-XXXXXX");
    frondel::bench::measure("AI copy of a 60 s 1080p clip", "BM_DownscaledVideoOnly", "BM_FfmpegCommand",
                            frondel::bench::Goal::within(1.0));
    int status = 1;
    if (!makeSource())
        std::fprintf(stderr, "could not make the source clip with ffmpeg\n");
    else
        status = frondel::bench::run(argc, argv);
    delete g_work;
    return status;
}
