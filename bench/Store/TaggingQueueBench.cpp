// Queueing 20,000 clips for AI tagging through the store (one write that
// selects and marks them, the queue's bookkeeping and the store's refresh)
// against the bare UPDATE of those rows in one transaction, in the same run
// on the same library. Jobs never start: the benchmark runs no event loop
// between rounds, and each round cancels what it queued.
//
//   cmake --build <dir> --target TaggingQueueBench && <dir>/bin/TaggingQueueBench
#include "AI/AITagger.h"
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Models/MediaItem.h"
#include "Models/Uuid.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "../BenchHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace frondel;

namespace {

constexpr int kClips = 20000;

QTemporaryDir *g_work = nullptr;
LibraryStore *g_store = nullptr;
QSet<QString> g_ids;

void fill(const Library &library)
{
    library.database()->write([](Connection &c) {
        for (int i = 0; i < kClips; ++i) {
            MediaItem clip;
            clip.id = makeRecordId();
            clip.filename = QStringLiteral("clip%1.mov").arg(i);
            clip.relativePath = clip.id + QStringLiteral(".mov");
            clip.fileHash = clip.id;
            clip.importedAt = QDateTime::fromSecsSinceEpoch(1700000000 + i, QTimeZone::utc());
            clip.insert(c);
            g_ids.insert(clip.id);
        }
    });
}

void clearStates()
{
    g_store->library()->database()->write([](Connection &c) { c.execute("UPDATE mediaItem SET aiState = NULL"); });
}

void BM_BareUpdates(benchmark::State &state)
{
    const QStringList ids(g_ids.begin(), g_ids.end());
    for (auto _ : state) {
        g_store->library()->database()->write([&](Connection &c) {
            Statement update = c.prepare("UPDATE mediaItem SET aiState = 'queued', aiError = NULL WHERE id = ?");
            for (const QString &id : ids) {
                update.reset();
                update.bindAll(id);
                update.run();
            }
        });
        state.PauseTiming();
        clearStates();
        state.ResumeTiming();
    }
}

void BM_RequestAIDraft(benchmark::State &state)
{
    for (auto _ : state) {
        g_store->requestAIDraft(g_ids);
        state.PauseTiming();
        if (g_store->aiTagger()->remaining() != kClips) {
            state.SkipWithError("not every clip was queued");
            return;
        }
        g_store->cancelAIDraft(g_ids);
        clearStates();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_BareUpdates)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RequestAIDraft)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    g_work = new QTemporaryDir(QDir::tempPath() + "/frondel-tagging-bench-XXXXXX");
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    bench::measure("Queue 20,000 clips for tagging", "BM_RequestAIDraft", "BM_BareUpdates", bench::Goal::within(2.0));
    int status = 1;
    {
        LibraryStore::Options options;
        options.embedder = std::make_unique<HashEmbedder>();
        LibraryStore store(std::move(options));
        const QString path = g_work->filePath("library");
        fill(Library::openOrCreate(path));
        store.open(path);
        g_store = &store;
        status = bench::run(argc, argv);
        g_store = nullptr;
    }
    Scheduler::install(nullptr);
    delete g_work;
    return status;
}
