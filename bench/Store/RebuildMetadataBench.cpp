// The metadata rebuild of 200 short 1080p clips through the store (three
// clips at a time off the GUI thread, one progress record per clip, one
// reload at the end) against reading the facts and drawing the thumbnail
// of the same clips one after another in the same run. The rebuild also
// reports the longest pause of the GUI thread's event loop while it runs,
// measured by a timer that fires on every turn.
//
// The clips come from one ffmpeg run: a 100-second 1920×1080 test picture
// with sound cut into half-second mp4 segments, imported once into one
// library that both contenders then read.
//
//   cmake --build <dir> --target RebuildMetadataBench && <dir>/bin/RebuildMetadataBench
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Media/MediaImporter.h"
#include "Media/MetadataExtractor.h"
#include "Models/MediaTime.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using namespace frondel;

namespace {

constexpr int kClips = 200;

QTemporaryDir *g_work = nullptr;
QString g_library;

bool makeLibrary()
{
    const QString sources = g_work->filePath(QStringLiteral("clips"));
    QDir().mkpath(sources);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kClips / 2), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kClips / 2),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("15"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("segment"),
                  QStringLiteral("-segment_time"), QStringLiteral("0.5"), QStringLiteral("-reset_timestamps"),
                  QStringLiteral("1"), QStringLiteral("-segment_format"), QStringLiteral("mp4"),
                  sources + QStringLiteral("/clip-%03d.mp4")});
    if (!ffmpeg.waitForFinished(1200000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return false;
    QStringList clips;
    QDirIterator it(sources, {QStringLiteral("*.mp4")}, QDir::Files);
    while (it.hasNext())
        clips << it.next();
    clips.sort();
    while (clips.size() > kClips)
        clips.removeLast();
    if (clips.size() != kClips)
        return false;

    g_library = g_work->filePath(QStringLiteral("library"));
    const Library library = Library::openOrCreate(g_library);
    const MediaImporter importer(library, [] { return PreferredAudioTrack::Stereo; });
    for (const QString &clip : std::as_const(clips)) {
        if (importer.importFile(clip, true).kind != MediaImporter::ImportOutcome::Kind::Imported)
            return false;
    }
    QDir(sources).removeRecursively();
    ::sync();
    return true;
}

void BM_ExtractAndThumbnailOneAfterAnother(benchmark::State &state)
{
    const Library library = Library::openOrCreate(g_library);
    const QList<MediaItem> clips = library.database()->read([](Connection &c) { return MediaItem::fetchAll(c); });
    for (auto _ : state) {
        // On one worker thread, as the rebuild's children run: on the main
        // thread glibc's main arena hands the decoder's large zeroed
        // allocations out of recycled memory and clears them by hand, which
        // made this side several times slower than the work itself.
        std::thread worker([&]() {
            for (const MediaItem &clip : clips) {
                const QString source = library.originalsPath() + QLatin1Char('/') + clip.relativePath;
                benchmark::DoNotOptimize(MetadataExtractor::extract(source));
                MediaImporter::generateThumbnail(source, library.thumbnailPath(clip.id), MediaTime{0, 600});
            }
        });
        worker.join();
    }
    state.counters["per_clip"] = benchmark::Counter(double(kClips) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StoreRebuild(benchmark::State &state)
{
    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    LibraryStore store(std::move(options));
    store.open(g_library);
    double longestStall = 0; // ms, over every round
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer turn;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&]() {
            longestStall = std::max(longestStall, turn.nsecsElapsed() / 1e6);
            turn.restart();
        });
        const auto connection = QObject::connect(&store, &LibraryStore::importProgressChanged, &loop, [&]() {
            if (!store.importProgress())
                loop.quit();
        });
        turn.start();
        tick.start();
        store.rebuildMetadata();
        loop.exec();
        tick.stop();
        QObject::disconnect(connection);
        if (!store.presentedError() || store.presentedError()->message != QStringLiteral("Updated %1 items.").arg(kClips)) {
            state.SkipWithError("the rebuild did not update every clip");
            return;
        }
        store.setPresentedError(std::nullopt);
    }
    store.close();
    state.counters["longest_gui_stall_ms"] = longestStall;
    state.counters["per_clip"] = benchmark::Counter(double(kClips) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ExtractAndThumbnailOneAfterAnother)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StoreRebuild)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    g_work = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/frondel-rebuild-bench-XXXXXX"));
    const QByteArray home = QFile::encodeName(g_work->filePath(QStringLiteral("home")));
    QDir().mkpath(QString::fromLocal8Bit(home));
    ::setenv("HOME", home.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").constData(), 1);

    QCoreApplication app(argc, argv);
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    benchmark::Initialize(&argc, argv);
    int status = 0;
    if (!makeLibrary()) {
        std::fprintf(stderr, "could not make the clips with ffmpeg\n");
        status = 1;
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    Scheduler::install(nullptr);
    delete g_work;
    return status;
}
