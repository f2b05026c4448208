// Opening a library whose meaning vectors are stored: 100,000 clips with a
// prose and a name vector each at 384 dimensions (a sentence model's width),
// read by the embedding indexer from clipEmbedding into its index. Each
// iteration times, in turn (which comes first alternates):
//   - ours: from libraryOpened() until the vectors are in memory;
//   - the bare read: the same rows through a plain read-only sqlite3
//     connection, each blob decoded into a vector of floats of its own kept
//     with its clip id and target, which is what any program that searches
//     these vectors has to do first.
// Beside them: the longest stall of the event loop while ours loads (the
// longest time the GUI thread did not get back to its queue), the resident
// memory after, and the highest it reached while loading, and the heap the
// loaded index holds (what malloc has handed out and closing the library
// gives back). Before it reports, it checks that both hold every stored
// vector, at 384 floats, and that ours equal the bare read's.
//
// The library is written anew into a temporary folder on each run (about
// 300 MB while the benchmark runs), then closed and opened again, so its
// write-ahead log is folded into the file as when a library is opened.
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
#include <cstring>
#include <malloc.h>
#include <random>
#include <sqlite3.h>

using namespace frondel;

namespace {

using bench::residentMB;
using bench::StallWatch;

constexpr int kDimension = 384;
constexpr const char *kModel = "bench/384";

// An embedder that names the model the vectors were stored under; it is
// never asked to embed (no run starts while the benchmark measures).
class StoredModel final : public Embedder
{
public:
    QString modelID() const override { return QString::fromLatin1(kModel); }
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
            "VALUES (?, ?, ?, ?, ?, '2024-01-01 00:00:00.000')"));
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
                vector.bindAll(id, QString::fromLatin1(target), QString::fromLatin1(kModel), QStringLiteral("%1").arg(i),
                               embeddingData(v));
                vector.run();
            }
        }
    });
}

// The bare read's result: every row's clip id, target and floats. The
// handful of target keys are kept once each.
struct BareRead
{
    QStringList targets;
    struct Row
    {
        QString clipId;
        int target; // in targets
        std::vector<float> vector;
    };
    std::vector<Row> rows;
};

// The bare read: the stored rows of the model through a plain read-only
// sqlite3 connection, each blob decoded into floats. Returns the time in ms.
double bareRead(const QString &path, BareRead &read)
{
    QElapsedTimer clock;
    clock.start();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("bare open: %s", sqlite3_errmsg(db));
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT clipId, target, vector FROM clipEmbedding WHERE model = ?", -1, &s, nullptr)
        != SQLITE_OK)
        qFatal("bare prepare: %s", sqlite3_errmsg(db));
    sqlite3_bind_text(s, 1, kModel, -1, SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const QString target = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)),
                                                 sqlite3_column_bytes(s, 1));
        int key = int(read.targets.indexOf(target));
        if (key < 0) {
            key = int(read.targets.size());
            read.targets.append(target);
        }
        std::vector<float> vector(std::size_t(sqlite3_column_bytes(s, 2)) / sizeof(float));
        if (!vector.empty())
            std::memcpy(vector.data(), sqlite3_column_blob(s, 2), vector.size() * sizeof(float));
        read.rows.push_back({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)),
                                               sqlite3_column_bytes(s, 0)),
                             key, std::move(vector)});
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return double(clock.nsecsElapsed()) / 1e6;
}

// Ours against the bare read: every stored vector in both, of kDimension
// floats, and ours equal to the bare read's. An empty string when they are.
QString compare(const EmbeddingIndex &index, const BareRead &read)
{
    if (read.rows.size() != std::size_t(2 * synthetic::kClips))
        return QStringLiteral("the bare read found %1 vectors").arg(read.rows.size());
    for (const FilterNode::TextTarget &target : {FilterNode::TextTarget::prose(), FilterNode::TextTarget::name()}) {
        if (index.count(target) != synthetic::kClips)
            return QStringLiteral("ours holds %1 vectors of %2").arg(index.count(target)).arg(storageKey(target));
    }
    for (const BareRead::Row &row : read.rows) {
        if (row.vector.size() != std::size_t(kDimension))
            return QStringLiteral("the bare read decoded %1 floats").arg(row.vector.size());
        const QString &key = read.targets[row.target];
        const std::optional<FilterNode::TextTarget> target = textTargetFromStorageKey(key);
        const std::optional<std::vector<float>> ours = target ? index.vector(row.clipId, *target) : std::nullopt;
        if (!ours || *ours != row.vector)
            return QStringLiteral("ours differs from the stored %1 vector of %2").arg(key, row.clipId);
    }
    return {};
}

void Open_ToVectorsReady(benchmark::State &state)
{
    double longest = 0, ready = 0, bare = 0;
    int iteration = 0;
    for (auto _ : state) {
        EmbeddingIndexer indexer(
            std::make_unique<StoredModel>(), [] { return g.db; },
            [](const std::optional<QSet<QString>> &, Connection &, const EmbeddingIndexer::DocumentSink &) {});
        BareRead read;
        double bareMs = 0;
        // Which comes first alternates, so neither always finds the other's
        // leftovers (pages cached, memory the allocator kept).
        const bool bareFirst = iteration % 2 == 1;
        if (bareFirst)
            bareMs = bareRead(g.db->path(), read);

        StallWatch watch;
        watch.tickMs = 1;
        const double before = residentMB();
        bench::resetPeakResident();
        const double elapsed = watch.run([&]() { indexer.libraryOpened(); },
                                         [&]() { return !indexer.isLoadingVectors() && indexer.revision() > 0; });
        longest = std::max(longest, watch.longestMs);
        state.counters["rss_MB"] = residentMB();
        // The first load's only: later ones reuse what the allocator kept.
        if (iteration == 0) {
            state.counters["load_added_MB"] = residentMB() - before;
            state.counters["load_peak_added_MB"] = bench::peakResidentMB() - before;
        }

        if (!bareFirst)
            bareMs = bareRead(g.db->path(), read);
        const QString wrong = compare(indexer.index(), read);
        if (!bench::expect(state, wrong.isEmpty(), wrong))
            break;
        state.SetIterationTime(elapsed / 1000.0);
        ready += elapsed;
        bare += bareMs;
        ++iteration;

        // Measured as what closing gives back, so the caches the database
        // keeps after the read do not count.
        const HeapInUse loaded = heapInUse();
        indexer.libraryClosed();
        const HeapInUse closed = heapInUse();
        state.counters["index_heap_MB"] = loaded.totalMB - closed.totalMB;
        state.counters["index_arena_MB"] = loaded.arenaMB - closed.arenaMB;
        // The bare read's memory goes back as the index's does when the
        // library closes, so the next iteration's reads both start afresh.
        read = {};
        malloc_trim(0);
    }
    if (iteration == 0)
        return;
    state.counters["ready_ms"] = ready / iteration;
    state.counters["bare_read_ms"] = bare / iteration;
    state.counters["longest_stall_ms"] = longest;
}

} // namespace

BENCHMARK(Open_ToVectorsReady)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    // No timed wait runs: the indexer's run after the load never starts.
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);

    g.dir = std::make_unique<QTemporaryDir>();
    const QString path = g.dir->path() + QStringLiteral("/library.db");
    populate(*AppDatabase::open(path));
    // Opened again, as a library is: the last connection's close folded the
    // write-ahead log into the file.
    g.db = AppDatabase::open(path);

    bench::measure("Open: 200,000 stored vectors ready", "Open_ToVectorsReady#ready_ms",
                   "Open_ToVectorsReady#bare_read_ms", bench::Goal::within(2.0), "ms");
    const int status = bench::run(argc, argv);
    g = Bench{};
    Scheduler::install(nullptr);
    return status;
}
