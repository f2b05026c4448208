// Exporting ten 30-second 1080p stereo clips, as the export job does per
// clip: "Both mics merged (mono)" through AudioMerger (then moved into the
// folder) against the ffmpeg command doing the same merge (video copied,
// AAC mono 48 kHz 128k, .mov), and "Original tracks" through
// files::copyFile as the export calls it against `cp`, in the same run on the same sources.
//
//   cmake --build <dir> --target ExportBench && <dir>/bin/ExportBench
#include "Media/AudioMerger.h"
#include "Media/FileTransfer.h"
#include "Media/LibraryService.h"
#include "../BenchHarness.h"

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

constexpr int kClips = 10;
QTemporaryDir *g_work = nullptr;
QStringList g_sources;

bool run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool ffmpeg(const QStringList &args)
{
    return run(QStringLiteral("ffmpeg"), QStringList{"-y", "-nostdin", "-loglevel", "error"} + args);
}

bool makeSources()
{
    const QString first = g_work->filePath("source-0.mov");
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=30", "-f", "lavfi", "-i",
                 "aevalsrc=0.5*sin(2*PI*440*t)|0.2*sin(2*PI*1000*t):s=48000:d=30", "-c:v", "libx264", "-preset",
                 "ultrafast", "-pix_fmt", "yuv420p", "-g", "30", "-c:a", "aac", "-b:a", "256k", "-shortest", first}))
        return false;
    g_sources << first;
    for (int i = 1; i < kClips; ++i) {
        const QString copy = g_work->filePath(QStringLiteral("source-%1.mov").arg(i));
        if (!QFile::copy(first, copy))
            return false;
        g_sources << copy;
    }
    return true;
}

QString freshFolder(const char *name)
{
    const QString folder = g_work->filePath(QString::fromLatin1(name));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

void BM_MergeFfmpegCommand(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshFolder("command");
        state.ResumeTiming();
        for (int i = 0; i < kClips; ++i)
            if (!ffmpeg({"-i", g_sources[i], "-map", "0:v:0", "-map", "0:a", "-c:v", "copy", "-af",
                         "pan=mono|c0=0.5*c0+0.5*c1", "-c:a", "aac", "-ac", "1", "-ar", "48000", "-b:a", "128k",
                         QStringLiteral("%1/clip %2.mov").arg(folder).arg(i)})) {
                state.SkipWithError("ffmpeg failed");
                return;
            }
    }
}

void BM_MergeAudioMerger(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshFolder("merger");
        state.ResumeTiming();
        for (int i = 0; i < kClips; ++i) {
            const QString merged =
                AudioMerger::render(g_sources[i], AudioMerger::ChannelSelection::Mix, QStringLiteral("clip %1").arg(i));
            files::moveFile(merged, LibraryService::uniqueDestination(QFileInfo(merged).fileName(), folder));
            LibraryService::discard(merged);
        }
    }
}

void BM_OriginalCp(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshFolder("cp");
        state.ResumeTiming();
        for (int i = 0; i < kClips; ++i)
            if (!run(QStringLiteral("cp"), {g_sources[i], QStringLiteral("%1/clip %2.mov").arg(folder).arg(i)})) {
                state.SkipWithError("cp failed");
                return;
            }
    }
}

void BM_OriginalCopyFile(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshFolder("copy");
        state.ResumeTiming();
        for (int i = 0; i < kClips; ++i)
            files::copyFile(g_sources[i], LibraryService::uniqueDestination(QStringLiteral("clip %1.mov").arg(i), folder),
                            files::Durability::LeftToSystem);
    }
}

BENCHMARK(BM_MergeFfmpegCommand)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_MergeAudioMerger)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_OriginalCp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OriginalCopyFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    frondel::bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    g_work = new QTemporaryDir(QDir::tempPath() + "/frondel-export-bench-XXXXXX");
    using frondel::bench::Goal;
    using frondel::bench::measure;
    measure("Export of ten clips, mics merged", "BM_MergeAudioMerger", "BM_MergeFfmpegCommand", Goal::within(1.0));
    measure("Export of ten clips, original tracks", "BM_OriginalCopyFile", "BM_OriginalCp", Goal::within(1.0));
    int status = 1;
    if (!makeSources())
        std::fprintf(stderr, "could not make the source clips with ffmpeg\n");
    else
        status = frondel::bench::run(argc, argv);
    delete g_work;
    return status;
}
