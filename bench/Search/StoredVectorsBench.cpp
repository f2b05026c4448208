// Opening a library whose meaning vectors are stored: 100,000 clips with a
// prose and a name vector each at 384 dimensions (a sentence model's width),
// read by the embedding indexer from clipEmbedding into its index:
//   - the time from libraryOpened() until the vectors are in memory;
//   - the longest stall of the event loop meanwhile (the longest time the
//     GUI thread did not get back to its queue);
//   - the resident memory after, and the highest it reached while loading;
//   - the heap the loaded index holds: what malloc has handed out and
//     closing the library gives back.
// Beside it, the bare read of the same rows into nothing but a checksum.
//
// The library is written anew into a temporary folder on each run (about
// 300 MB while the benchmark runs).
//
//   cmake --build <dir> --target StoredVectorsBench && <dir>/bin/StoredVectorsBench
#include "Database/AppDatabase.h"
#include "Search/Embedding/EmbeddingIndex.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Support/Scheduler.h"
#include "../ProcessProbes.h"
#include "../SyntheticLibrary.h"
#include "../BenchHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <random>

using namespace frondel;

namespace {

using bench::residentMB;
using bench::StallWatch;

constexpr int kDimension = 384;

// An embedder that names the model the vectors were stored under; it is
// never asked to embed (no run starts while the benchmark measures).
class StoredModel final : public Embedder
{
public:
    QString modelID() const override { return QStringLiteral("bench/384"); }
    double threshold() const override { return 0.5; }
    bool centers() const override { return false; }
    void prepare(QObject *, std::function<void(Result<void>)> done) override { done(Result<void>()); }
    void embed(const QStringList &, QObject *, std::function<void(Result<EmbeddingVectors>)> done) override
    {
        done(Result<EmbeddingVectors>(EmbeddingVectors{}));
    }
};

struct Bench
{
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<AppDatabase> db;
};
Bench g;

// What malloc has handed out, in MB: all of it, and the part in its arenas
// (uordblks: ids, tables and lists). A chunk of vectors is large enough to
// get a mapping of its own (hblkhd), outside the arenas.
struct HeapInUse
{
    double totalMB = 0;
    double arenaMB = 0;
};

HeapInUse heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    constexpr double kMB = 1024.0 * 1024.0;
    return {double(info.uordblks + info.hblkhd) / kMB, double(info.uordblks) / kMB};
}

void populate(AppDatabase &db)
{
    std::mt19937_64 rng(7);
    std::normal_distribution<float> normal;
    db.write([&](Connection &c) {
        Statement clip = c.prepare(QStringLiteral(
            "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt) "
            "VALUES (?, 'clip.mov', ?, ?, 1, '2024-01-01 00:00:00.000')"));
        Statement vector = c.prepare(QStringLiteral(
            "INSERT INTO clipEmbedding (clipId, target, model, textHash, vector, updatedAt) "
            "VALUES (?, ?, 'bench/384', ?, ?, '2024-01-01 00:00:00.000')"));
        std::vector<float> v(kDimension);
        for (int i = 0; i < synthetic::kClips; ++i) {
            const QString id = synthetic::uuidText(rng);
            clip.reset();
            clip.bindAll(id, id + QStringLiteral(".mov"), id);
            clip.run();
            for (const char *target : {"prose", "name"}) {
                float norm = 0;
                for (float &x : v) {
                    x = normal(rng);
                    norm += x * x;
                }
                for (float &x : v)
                    x /= std::sqrt(norm);
                vector.reset();
                vector.bindAll(id, QString::fromLatin1(target), QStringLiteral("%1").arg(i), embeddingData(v));
                vector.run();
            }
        }
    });
}

void Open_ToVectorsReady(benchmark::State &state)
{
    double longest = 0;
    bool first = true;
    for (auto _ : state) {
        EmbeddingIndexer indexer(
            std::make_unique<StoredModel>(), [] { return g.db; },
            [](const std::optional<QSet<QString>> &, Connection &, const EmbeddingIndexer::DocumentSink &) {});
        StallWatch watch;
        const double before = residentMB();
        bench::resetPeakResident();
        const double elapsed = watch.run([&]() { indexer.libraryOpened(); },
                                         [&]() { return !indexer.isLoadingVectors() && indexer.revision() > 0; });
        state.SetIterationTime(elapsed / 1000.0);
        longest = std::max(longest, watch.longestMs);
        state.counters["vectors"] = double(indexer.index().count(FilterNode::TextTarget::prose())
                                           + indexer.index().count(FilterNode::TextTarget::name()));
        state.counters["rss_MB"] = residentMB();
        // The first load's only: later ones reuse what the allocator kept.
        if (first) {
            state.counters["load_added_MB"] = residentMB() - before;
            state.counters["load_peak_added_MB"] = bench::peakResidentMB() - before;
            first = false;
        }
        // Measured as what closing gives back, so the caches the database
        // keeps after the read do not count.
        const HeapInUse loaded = heapInUse();
        indexer.libraryClosed();
        const HeapInUse closed = heapInUse();
        state.counters["index_heap_MB"] = loaded.totalMB - closed.totalMB;
        state.counters["index_arena_MB"] = loaded.arenaMB - closed.arenaMB;
    }
    state.counters["longest_stall_ms"] = longest;
}

void StoredVectors_Bare(benchmark::State &state)
{
    for (auto _ : state) {
        qint64 checksum = 0;
        g.db->read([&](Connection &c) {
            c.forEach(QStringLiteral("SELECT clipId, target, vector FROM clipEmbedding WHERE model = ?"),
                      [&](const Statement &s) { checksum += s.blob(2).size() + s.text(0).size(); },
                      QStringLiteral("bench/384"));
        });
        benchmark::DoNotOptimize(checksum);
    }
}

} // namespace

BENCHMARK(Open_ToVectorsReady)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(StoredVectors_Bare)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    // No timed wait runs: the indexer's run after the load never starts.
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);

    g.dir = std::make_unique<QTemporaryDir>();
    g.db = AppDatabase::open(g.dir->path() + QStringLiteral("/library.db"));
    populate(*g.db);

    bench::measure("Open: 200,000 stored vectors ready", "Open_ToVectorsReady", "StoredVectors_Bare",
                   bench::Goal::within(2.0));
    const int status = bench::run(argc, argv);
    g = Bench{};
    Scheduler::install(nullptr);
    return status;
}
