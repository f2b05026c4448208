// Queueing 20,000 clips for AI tagging through the store (one write that
// selects and marks them, the queue's bookkeeping and the store's refresh)
// against the same UPDATE of each of those rows in one transaction through
// the bare sqlite3 API, on a connection of its own to the same library, in
// the same run. Both are checked before they report: every clip marked
// queued in the database (and, for the store, waiting in the tagger's
// queue). Jobs never start: the benchmark runs no event loop between
// rounds, and each round cancels what it queued.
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
#include "../BareSqlite.h"
#include "../BenchHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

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

qint64 queuedInDatabase()
{
    return g_store->library()->database()->read(
        [](Connection &c) { return c.scalarInt("SELECT COUNT(*) FROM mediaItem WHERE aiState = 'queued'").value_or(-1); });
}

void BM_BareUpdates(benchmark::State &state)
{
    std::vector<QByteArray> ids;
    for (const QString &id : std::as_const(g_ids))
        ids.push_back(id.toUtf8());
    sqlite3 *db = bench::openBareSqlite(g_store->library()->databasePath(), *g_store->library()->database(), false);
    if (!bench::expect(state, db, QStringLiteral("the bare connection did not open")))
        return;
    for (auto _ : state) {
        qint64 changed = 0;
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE mediaItem SET aiState = 'queued', aiError = NULL WHERE id = ?", -1, &update,
                           nullptr);
        for (const QByteArray &id : ids) {
            sqlite3_bind_text(update, 1, id.constData(), int(id.size()), SQLITE_STATIC);
            if (sqlite3_step(update) == SQLITE_DONE)
                changed += sqlite3_changes(db);
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        state.PauseTiming();
        if (!bench::expect(state, committed && changed == kClips && queuedInDatabase() == kClips,
                           QStringLiteral("the bare updates marked %1 clips").arg(changed)))
            break;
        clearStates();
        state.ResumeTiming();
    }
    sqlite3_close_v2(db);
}

void BM_RequestAIDraft(benchmark::State &state)
{
    for (auto _ : state) {
        g_store->requestAIDraft(g_ids);
        state.PauseTiming();
        const qint64 queued = queuedInDatabase();
        if (!bench::expect(state, g_store->aiTagger()->remaining() == kClips && queued == kClips,
                           QStringLiteral("%1 clips waiting in the queue, %2 marked queued, %3 asked for")
                               .arg(g_store->aiTagger()->remaining())
                               .arg(queued)
                               .arg(kClips)))
            return;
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
    bench::measure("Queue 20,000 clips for tagging, against bare UPDATEs of the same rows", "BM_RequestAIDraft",
                   "BM_BareUpdates", bench::Goal::within(2.0));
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
