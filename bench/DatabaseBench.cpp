// What the pool costs over the bare sqlite3 API, on a library of 100,000
// clips with the migrated schema: single-row write transactions and point
// reads by clip id, each through AppDatabase and through plain sqlite3
// calls on the same file in the same run. The bare side runs the same
// statements (BEGIN IMMEDIATE / UPDATE / COMMIT; BEGIN / SELECT / COMMIT)
// on connections configured like the pool's, once preparing each statement
// per call as the pool does, once with statements prepared ahead, which is
// the floor no wrapper can beat.
//
// Goal: the pool stays within 20% of the bare calls.
#include "Database/AppDatabase.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace frondel;

namespace {

// Both the number of rows inserted and the modulus in Picker::next, so a pick is always a valid
// index into ids and utf8Ids.
constexpr int kClipCount = 100000;

const char *const kUpdateSql = "UPDATE mediaItem SET description = ? WHERE id = ?";
// fileSize is the third column, so the bare read fetches it as index 2 (result columns count from
// 0), while the pool read asks for it by name. Changing the column order here means changing that
// index too.
const char *const kSelectSql = "SELECT id, filename, fileSize, importedAt FROM mediaItem WHERE id = ?";

struct Library
{
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/frondel-bench-XXXXXX")};
    QString path;
    std::shared_ptr<AppDatabase> db;
    std::vector<QString> ids;
    // The same ids in the same order as ids, so one index names the same clip in both. They are
    // encoded ahead so that the bare loops do not pay for the conversion while they are timed.
    std::vector<QByteArray> utf8Ids;
};

Library &library()
{
    // Built once, by the first caller; later calls only return the reference, so every benchmark
    // works on the same file and rows.
    static Library *lib = [] {
        auto *l = new Library;
        l->path = l->folder.path() + QStringLiteral("/library.db");
        l->db = AppDatabase::open(l->path);
        l->ids.reserve(kClipCount);
        // All rows go in through a single write call, hence one commit instead of 100,000.
        l->db->write([&](Connection &c) {
            Statement insert = c.prepare(QStringLiteral(
                "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt) "
                "VALUES (?, ?, ?, ?, ?, ?)"));
            for (int i = 0; i < kClipCount; ++i) {
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                const QString name = QStringLiteral("clip-%1.mov").arg(i);
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                insert.reset();
                // The hash column is the row number as 16 zero-padded hex digits, so it differs
                // for every clip: row 255 gets 00000000000000ff and the size 1000255.
                insert.bindAll(id, name, name, QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')),
                               qint64(1000000 + i), QStringLiteral("2024-01-01 12:00:00.000"));
                insert.run();
                l->ids.push_back(id);
            }
        });
        for (const QString &id : l->ids)
            l->utf8Ids.push_back(id.toUtf8());
        return l;
    }();
    return *lib;
}

// Every benchmark starts from the same file state: the write-ahead log
// folded into the file and emptied, so earlier benchmarks' writes do not
// make later reads look pages up in a long log.
void settle()
{
    // SQLite will not checkpoint from inside a transaction on the same connection, so this goes
    // through withWriter rather than write.
    library().db->withWriter([](Connection &c) { c.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
}

// A cheap deterministic walk over the clip ids.
struct Picker
{
    // The fixed start value gives every Picker the same sequence, so the pool and the bare calls
    // visit the same clips in the same order.
    quint64 state = 0x9E3779B97F4A7C15ull;
    size_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the upper 31 bits, since the low bits of such a generator repeat with
        // short periods. The largest value, 2147483647, becomes index 83647.
        return size_t(state >> 33) % size_t(kClipCount);
    }
};

// A connection configured as the pool configures its own.
sqlite3 *openBare(const QString &path, bool readOnly)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE the file must already exist, so library() has to run first.
    // NOMUTEX drops SQLite's own locking, which means a connection must not be used by two threads
    // at once.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK)
        std::abort();
    // Waits up to 5 seconds for a lock held by another connection, such as the pool's on the same
    // file, before reporting SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return db;
}

void check(int rc, sqlite3 *db)
{
    // Accepts the success codes of all the calls passed in: exec and prepare give SQLITE_OK, a
    // step gives SQLITE_DONE or SQLITE_ROW.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void PoolWrite(benchmark::State &state)
{
    Library &lib = library();
    settle();
    Picker pick;
    int n = 0;
    for (auto _ : state) {
        const QString &id = lib.ids[pick.next()];
        // Converted on the first pass only, so later iterations do not pay for building the text.
        static const QString sql = QString::fromLatin1(kUpdateSql);
        lib.db->write([&](Connection &c) { c.execute(sql, QStringLiteral("note %1").arg(++n), id); });
    }
    state.SetItemsProcessed(state.iterations());
}

void BareWrite(benchmark::State &state, bool prepared)
{
    Library &lib = library();
    settle();
    sqlite3 *db = openBare(lib.path, false);
    sqlite3_stmt *begin = nullptr, *update = nullptr, *commit = nullptr;
    // Only this mode fills the three handles up front; otherwise begin and commit stay null and
    // update is compiled anew in each iteration.
    if (prepared) {
        sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
        sqlite3_prepare_v2(db, kUpdateSql, -1, &update, nullptr);
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    }
    Picker pick;
    int n = 0;
    for (auto _ : state) {
        const QByteArray &id = lib.utf8Ids[pick.next()];
        const QByteArray note = QStringLiteral("note %1").arg(++n).toUtf8();
        if (prepared) {
            check(sqlite3_step(begin), db);
            // Resetting the statement makes it ready for the next iteration; the transaction it
            // opened stays open.
            sqlite3_reset(begin);
        } else {
            check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
            check(sqlite3_prepare_v2(db, kUpdateSql, -1, &update, nullptr), db);
        }
        sqlite3_bind_text(update, 1, note.constData(), int(note.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(update), db);
        if (prepared) {
            sqlite3_reset(update);
            check(sqlite3_step(commit), db);
            sqlite3_reset(commit);
        } else {
            sqlite3_finalize(update);
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
    }
    sqlite3_finalize(begin);
    // In the per-call mode the loop has already finalized update and the pointer still holds the
    // old address, so finalizing it here would free it twice. begin and commit are null in that
    // mode, which sqlite3_finalize accepts.
    if (prepared)
        sqlite3_finalize(update);
    sqlite3_finalize(commit);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations());
}

void PoolRead(benchmark::State &state)
{
    Library &lib = library();
    settle();
    Picker pick;
    for (auto _ : state) {
        const QString &id = lib.ids[pick.next()];
        static const QString sql = QString::fromLatin1(kSelectSql);
        const qint64 size = lib.db->read([&](Connection &c) {
            Statement s = c.prepare(sql);
            s.bindAll(id);
            if (!s.step())
                std::abort();
            return s.int64(QStringLiteral("fileSize"));
        });
        // Uses the result, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(state.iterations());
}

void BareRead(benchmark::State &state, bool prepared)
{
    Library &lib = library();
    settle();
    sqlite3 *db = openBare(lib.path, true);
    sqlite3_stmt *begin = nullptr, *select = nullptr, *commit = nullptr;
    if (prepared) {
        sqlite3_prepare_v2(db, "BEGIN DEFERRED", -1, &begin, nullptr);
        sqlite3_prepare_v2(db, kSelectSql, -1, &select, nullptr);
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    }
    Picker pick;
    for (auto _ : state) {
        const QByteArray &id = lib.utf8Ids[pick.next()];
        if (prepared) {
            check(sqlite3_step(begin), db);
            sqlite3_reset(begin);
        } else {
            check(sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr), db);
            check(sqlite3_prepare_v2(db, kSelectSql, -1, &select, nullptr), db);
        }
        sqlite3_bind_text(select, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(select) != SQLITE_ROW)
            std::abort();
        // The column has to be read before the statement is reset or finalized, which discards the
        // row.
        benchmark::DoNotOptimize(sqlite3_column_int64(select, 2));
        // The select was stepped once and still stands on its row. An unfinished read would keep
        // its snapshot open past COMMIT, so it is reset or finalized first.
        if (prepared) {
            sqlite3_reset(select);
            check(sqlite3_step(commit), db);
            sqlite3_reset(commit);
        } else {
            sqlite3_finalize(select);
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
    }
    sqlite3_finalize(begin);
    if (prepared)
        sqlite3_finalize(select);
    sqlite3_finalize(commit);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Wall-clock time is reported because a commit waits on the disk, and CPU time would leave that
// wait out.
BENCHMARK(PoolWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BareWrite, PreparedPerCall, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BareWrite, PreparedAhead, true)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PoolRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BareRead, PreparedPerCall, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BareRead, PreparedAhead, true)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so anything left is a mistyped option, and the
    // program ends before spending time on building the library.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    library(); // built before timing starts
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
