// Importing 50 ten-second 1080p clips one after another, against the pair of
// command-line tools a person would use for the same job: `cp` for each file
// plus one `ffmpeg -frames:v 1` thumbnail each (fitted in 800×800 like
// ours), in the same run and on the same files. The import also hashes,
// reads the metadata, checks for duplicates and inserts the rows.
//
// The clips are encoded once (one H.264 + AAC encode, then 50 remuxes with
// a distinct title and the movie header in front, so every file has its own
// content hash) into a temporary folder that is removed at the end.
//
// Each round checks its result before it reports: every clip's row with a
// copy as large as its source and a thumbnail that decodes within
// 800 × 800; for the tools, every copy and every thumbnail there.
//
//   cmake --build <dir> --target ImportBench && <dir>/bin/ImportBench
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Media/MediaImporter.h"
#include "../BenchHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

using namespace frondel;

namespace {

constexpr int kClips = 50;

QTemporaryDir *g_sources = nullptr;
QStringList g_clips;

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool ffmpeg(const QStringList &args)
{
    return run(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error")}
                   + args);
}

bool makeClips()
{
    g_sources = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/frondel-import-bench-XXXXXX"));
    const QString master = g_sources->filePath(QStringLiteral("master.mp4"));
    if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=10"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=10"),
                 QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("60"),
                 QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), master}))
        return false;
    for (int i = 0; i < kClips; ++i) {
        const QString clip = g_sources->filePath(QStringLiteral("clips/clip-%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
        QDir().mkpath(QFileInfo(clip).path());
        if (!ffmpeg({QStringLiteral("-i"), master, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"),
                     QStringLiteral("copy"), QStringLiteral("-metadata"), QStringLiteral("title=clip %1").arg(i),
                     QStringLiteral("-movflags"), QStringLiteral("+faststart"), clip}))
            return false;
        g_clips << clip;
    }
    // Both contenders start with the clips written back, none dirty.
    ::sync();
    return true;
}

// Whether `jpeg` is a picture that fits in 800 × 800.
bool isThumbnail(const QString &jpeg)
{
    const QSize size = QImageReader(jpeg).size();
    return size.isValid() && !size.isEmpty() && size.width() <= 800 && size.height() <= 800;
}

void BM_ImportClips(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root(QDir::tempPath() + QStringLiteral("/frondel-import-bench-lib-XXXXXX"));
        const Library library = Library::openOrCreate(root.path());
        const MediaImporter importer(library, [] { return PreferredAudioTrack::Stereo; });
        state.ResumeTiming();

        QList<MediaItem> imported;
        for (const QString &clip : g_clips) {
            const auto outcome = importer.importFile(clip, false);
            if (outcome.kind != MediaImporter::ImportOutcome::Kind::Imported) {
                state.SkipWithError(qPrintable(QStringLiteral("not imported: ") + outcome.message()));
                return;
            }
            bytes += outcome.item->fileSize;
            imported.append(*outcome.item);
        }

        state.PauseTiming();
        const qint64 rows = *library.database()->read(
            [](Connection &c) { return c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem")); });
        for (qsizetype i = 0; i < imported.size(); ++i) {
            const MediaItem &clip = imported[i];
            const QString copy = library.originalsPath() + QLatin1Char('/') + clip.relativePath;
            if (!bench::expect(state,
                               QFileInfo(copy).size() == QFileInfo(g_clips[i]).size()
                                   && isThumbnail(library.thumbnailPath(clip.id)),
                               QStringLiteral("%1: no whole copy or no thumbnail").arg(QFileInfo(g_clips[i]).fileName())))
                return;
        }
        if (!bench::expect(state, rows == kClips, QStringLiteral("%1 rows in the library").arg(rows)))
            return;
        // The library folder goes with `root`; writing back the copies is
        // not part of the next round either.
        ::sync();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
    state.counters["per_clip"] = benchmark::Counter(double(kClips) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CpPlusFfmpegThumbnail(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root(QDir::tempPath() + QStringLiteral("/frondel-import-bench-cp-XXXXXX"));
        state.ResumeTiming();

        for (const QString &clip : g_clips) {
            const QString copy = root.filePath(QFileInfo(clip).fileName());
            const QString thumbnail = root.filePath(QFileInfo(clip).completeBaseName() + QStringLiteral(".jpg"));
            if (!run(QStringLiteral("cp"), {clip, copy})
                || !ffmpeg({QStringLiteral("-i"), copy, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
                            QStringLiteral("scale=800:800:force_original_aspect_ratio=decrease"), thumbnail})) {
                state.SkipWithError("cp or ffmpeg failed");
                return;
            }
        }
        state.PauseTiming();
        for (const QString &clip : g_clips) {
            const QString copy = root.filePath(QFileInfo(clip).fileName());
            if (!bench::expect(state,
                               QFileInfo(copy).size() == QFileInfo(clip).size()
                                   && isThumbnail(root.filePath(QFileInfo(clip).completeBaseName() + QStringLiteral(".jpg"))),
                               QStringLiteral("%1: no whole copy or no thumbnail").arg(QFileInfo(clip).fileName())))
                return;
        }
        ::sync();
        state.ResumeTiming();
    }
    state.counters["per_clip"] = benchmark::Counter(double(kClips) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ImportClips)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CpPlusFfmpegThumbnail)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    frondel::bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    frondel::bench::measure("Import of 50 clips one after another, against cp and an ffmpeg thumbnail each",
                            "BM_ImportClips", "BM_CpPlusFfmpegThumbnail", frondel::bench::Goal::within(1.0));
    int status = 1;
    if (!makeClips())
        std::fprintf(stderr, "could not make the clips with ffmpeg\n");
    else
        status = frondel::bench::run(argc, argv);
    delete g_sources;
    return status;
}
