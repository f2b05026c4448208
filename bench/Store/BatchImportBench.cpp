// 200 small clips imported through the store as one batch (hashing, the
// duplicate look-up, three files at a time, then one refresh of the text
// index and the counts), against the one-file importer called 200 times one
// after another on the same files in the same run: the batch must be at
// least twice as fast. Each round starts with a
// fresh, empty library; the clips' bytes are read once before timing so
// both contenders find them in the page cache.
//
// The clips are 320×240 half-second segments of one test picture
// (bench/SegmentedClips.h), so every file has its own content. The batch
// checks that every clip was imported, once the store's clip count has
// arrived, before it reports.
//
//   make bench && build/bin/BatchImportBench
#include "Search/Embedding/HashEmbedder.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Media/MediaImporter.h"
#include "Support/Scheduler.h"
#include "../BenchHarness.h"
#include "../SegmentedClips.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace frondel;

namespace {

constexpr int kClips = 200;

QTemporaryDir *g_work = nullptr; // sources and libraries
QString g_sourceFolder;
QStringList g_clips;
ManualScheduler *g_scheduler = nullptr;

bool makeClips()
{
    g_sourceFolder = g_work->filePath(QStringLiteral("clips"));
    g_clips = bench::makeSegmentedClips(g_sourceFolder, kClips, QSize(320, 240), QStringLiteral("veryfast"));
    return !g_clips.isEmpty();
}

QString freshLibraryFolder()
{
    static int n = 0;
    return g_work->filePath(QStringLiteral("library-%1").arg(n++));
}

void BM_OneFileImporter200Times(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshLibraryFolder();
        {
            const Library library = Library::openOrCreate(folder);
            const MediaImporter importer(library, [] { return PreferredAudioTrack::Stereo; });
            state.ResumeTiming();
            for (const QString &clip : g_clips) {
                const auto outcome = importer.importFile(clip, false);
                if (outcome.kind != MediaImporter::ImportOutcome::Kind::Imported) {
                    state.SkipWithError(qPrintable(QStringLiteral("not imported: ") + outcome.message()));
                    return;
                }
            }
            state.PauseTiming();
        }
        QDir(folder).removeRecursively();
        ::sync();
        state.ResumeTiming();
    }
    state.counters["per_clip"] = benchmark::Counter(double(kClips) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StoreBatchOf200(benchmark::State &state)
{
    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    LibraryStore store(std::move(options));
    QString previous;
    double beforeFiles = 0; // ms, summed over the rounds
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshLibraryFolder();
        store.open(folder);
        if (!previous.isEmpty())
            QDir(previous).removeRecursively();
        previous = folder;
        ::sync();
        QEventLoop loop;
        QElapsedTimer clock;
        const auto connection = QObject::connect(&store, &LibraryStore::importProgressChanged, &loop, [&]() {
            if (!store.importProgress())
                return;
            // The first record comes once every file is hashed and the
            // library's hashes are read: the part before any file starts.
            if (store.importProgress()->done == 0)
                beforeFiles += clock.nsecsElapsed() / 1e6;
            if (store.importProgress()->done == store.importProgress()->total)
                loop.quit();
        });
        state.ResumeTiming();
        clock.start();

        // The batch ends in the turn of its last file: defaults, the fuzzy
        // index, the catalog and the counts are done by the time it quits.
        store.importFiles({g_sourceFolder});
        loop.exec();

        state.PauseTiming();
        QObject::disconnect(connection);
        // The count is read off the GUI thread after the batch: wait for it.
        while (store.isReadingClipCounts())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (!bench::expect(state, store.clipCount() == kClips,
                           QStringLiteral("%1 of %2 clips imported").arg(store.clipCount()).arg(kClips)))
            return;
        // The finished record's linger, without waiting for it.
        g_scheduler->advance(LibraryStore::kJobLinger);
        state.ResumeTiming();
    }
    store.close();
    if (!previous.isEmpty())
        QDir(previous).removeRecursively();
    state.counters["before_files_ms"] = beforeFiles / double(state.iterations());
    state.counters["per_clip"] = benchmark::Counter(double(kClips) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_OneFileImporter200Times)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StoreBatchOf200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    g_work = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/frondel-batch-import-bench-XXXXXX"));
    ManualScheduler scheduler;
    g_scheduler = &scheduler;
    Scheduler::install(&scheduler);
    bench::measure("Import of 200 clips as one batch, against one by one", "BM_StoreBatchOf200",
                   "BM_OneFileImporter200Times", bench::Goal::within(0.5));
    int status = 1;
    if (!makeClips())
        std::fprintf(stderr, "could not make the clips with ffmpeg\n");
    else
        status = bench::run(argc, argv);
    Scheduler::install(nullptr);
    delete g_work;
    return status;
}
