// The metadata rebuild of 200 short 1080p clips through the store (three
// clips at a time off the GUI thread, one progress record per clip, one
// reload at the end) against reading the facts and drawing the thumbnail
// of the same clips one after another in the same run: the rebuild must be
// at least twice as fast. The rebuild also reports the longest pause of the
// GUI thread's event loop while it runs, measured by a timer that fires on
// every turn, beside the longest pause of the same loop with nothing to do
// for as long (what the machine alone costs it).
//
// The clips are 1920×1080 half-second segments of one test picture
// (bench/SegmentedClips.h), imported once into one library that both
// contenders then read.
//
//   make bench && build/bin/RebuildMetadataBench
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Library/LibraryPaths.h"
#include "Media/MediaImporter.h"
#include "Media/MetadataExtractor.h"
#include "Models/MediaTime.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "../BenchHarness.h"
#include "../ProcessProbes.h"
#include "../SegmentedClips.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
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
    const QStringList clips = bench::makeSegmentedClips(sources, kClips, QSize(1920, 1080), QStringLiteral("ultrafast"));
    if (clips.isEmpty())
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
                MediaImporter::generateThumbnail(source, library.thumbnailPath(clip.id), MediaTime{0, 600},
                                                 LibraryPaths(library.rootPath()));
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
    bench::StallWatch watch; // over every round
    for (auto _ : state) {
        // Its record is cleared as soon as the last clip is written.
        bool started = false;
        watch.run(
            [&]() {
                store.rebuildMetadata();
                started = store.importProgress().has_value();
            },
            [&]() { return !started || !store.importProgress(); });
        if (!bench::expect(state,
                           started && store.presentedError()
                               && store.presentedError()->message == QStringLiteral("Updated %1 items.").arg(kClips),
                           QStringLiteral("the rebuild did not update every clip")))
            return;
        store.setPresentedError(std::nullopt);
    }
    store.close();
    state.counters["longest_gui_stall_ms"] = watch.longestMs;
    state.counters["per_clip"] = benchmark::Counter(double(kClips) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The event loop with nothing to do, watched as the rebuild's is for about
// as long as one rebuild takes.
void BM_IdleLoop(benchmark::State &state)
{
    bench::StallWatch watch;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        watch.run([]() {}, [&]() { return clock.elapsed() >= 1000; });
    }
    state.counters["longest_gui_stall_ms"] = watch.longestMs;
}

BENCHMARK(BM_ExtractAndThumbnailOneAfterAnother)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StoreRebuild)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_IdleLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    g_work = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/frondel-rebuild-bench-XXXXXX"));
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    bench::measure("Metadata rebuild of 200 clips, against one after another", "BM_StoreRebuild",
                   "BM_ExtractAndThumbnailOneAfterAnother", bench::Goal::within(0.5));
    bench::measure("Metadata rebuild of 200 clips: longest GUI-thread stall, beside an idle loop's",
                   "BM_StoreRebuild#longest_gui_stall_ms", "BM_IdleLoop#longest_gui_stall_ms", bench::Goal::atMost(50),
                   "ms");
    int status = 1;
    if (!makeLibrary())
        std::fprintf(stderr, "could not make the clips with ffmpeg\n");
    else
        status = bench::run(argc, argv);
    Scheduler::install(nullptr);
    delete g_work;
    return status;
}
