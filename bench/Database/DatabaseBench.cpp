// What the pool costs over the bare sqlite3 API, on a library of 100,000
// clips with the migrated schema: single-row write transactions and point
// reads by clip id, each through AppDatabase and through plain sqlite3
// calls on the same file in the same run. The bare side runs the same
// statements (BEGIN IMMEDIATE / UPDATE / COMMIT; BEGIN / SELECT / COMMIT)
// on connections configured like the pool's, once compiling each statement
// per call, once with statements compiled ahead. The pool is measured
// against the second: the floor no wrapper can beat, and what a careful
// user of the bare API writes.
//
// The variants of one kind take turns in small batches inside every
// benchmark, and each benchmark times only its own variant's batches, so
// all of them see the same load on the machine and the same state of the
// file (the write-ahead log grows and is folded back alike for all).
// Each benchmark is a run of its own, though, and every run walks the same
// clips: the first writes to those rows after the library was built cost
// about twice what later writes to them do, for the bare calls as for the
// pool, so whichever write benchmark ran first measured that. Before any
// timing, the write variants walk the same clips once untimed, and every
// write benchmark runs a fixed number of rounds that stays on those clips.
//
// A write's time is mostly the fsync of its commit, which varies a lot on
// a busy disk; the write benchmarks are run once as configured and once
// with synchronous = OFF on every connection involved, which leaves the
// software cost alone.
//
// Every variant checks each batch: every write changed its one row, every
// read found its clip; otherwise the benchmark stops.
//
// Goal: the pool stays within 20% of the bare calls.
#include "Database/AppDatabase.h"
#include "../BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace frondel;

namespace {

constexpr int kClipCount = 100000;
constexpr int kReadBatch = 64;
constexpr int kWriteBatch = 8;
// Rounds of every write benchmark, and of the untimed walk before them.
constexpr int kWriteRounds = 1500;

const char *const kUpdateSql = "UPDATE mediaItem SET description = ? WHERE id = ?";
const char *const kSelectSql = "SELECT id, filename, fileSize, importedAt FROM mediaItem WHERE id = ?";

struct Library
{
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/frondel-bench-XXXXXX")};
    QString path;
    std::shared_ptr<AppDatabase> db;
    std::vector<QString> ids;
    std::vector<QByteArray> utf8Ids;
};

Library &library()
{
    static Library *lib = [] {
        auto *l = new Library;
        l->path = l->folder.path() + QStringLiteral("/library.db");
        l->db = AppDatabase::open(l->path);
        l->ids.reserve(kClipCount);
        l->db->write([&](Connection &c) {
            Statement insert = c.prepare(QStringLiteral(
                "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt) "
                "VALUES (?, ?, ?, ?, ?, ?)"));
            for (int i = 0; i < kClipCount; ++i) {
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                const QString name = QStringLiteral("clip-%1.mov").arg(i);
                insert.reset();
                insert.bindAll(id, name, name, QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')),
                               qint64(1000000 + i), QStringLiteral("2024-01-01 12:00:00.000"));
                insert.run();
                l->ids.push_back(id);
            }
        });
        l->db->withWriter([](Connection &c) { c.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
        for (const QString &id : l->ids)
            l->utf8Ids.push_back(id.toUtf8());
        return l;
    }();
    return *lib;
}

// A cheap deterministic walk over the clip ids.
struct Picker
{
    quint64 state = 0x9E3779B97F4A7C15ull;
    size_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return size_t(state >> 33) % size_t(kClipCount);
    }
};

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// One way of running the benchmark's statement.
class Variant
{
public:
    virtual ~Variant() = default;
    // Runs the statement `count` times; the rows it changed or found.
    virtual int run(int count) = 0;

protected:
    Library &m_lib = library();
    Picker m_pick;
    int m_note = 0;
};

class PoolWrites : public Variant
{
public:
    int run(int count) override
    {
        static const QString sql = QString::fromLatin1(kUpdateSql);
        int changed = 0;
        for (int i = 0; i < count; ++i) {
            const QString &id = m_lib.ids[m_pick.next()];
            changed += m_lib.db->write([&](Connection &c) {
                c.execute(sql, QStringLiteral("note %1").arg(++m_note), id);
                return c.changes();
            });
        }
        return changed;
    }
};

class PoolReads : public Variant
{
public:
    int run(int count) override
    {
        static const QString sql = QString::fromLatin1(kSelectSql);
        int found = 0;
        for (int i = 0; i < count; ++i) {
            const QString &id = m_lib.ids[m_pick.next()];
            const qint64 size = m_lib.db->read([&](Connection &c) {
                Statement s = c.prepare(sql);
                s.bindAll(id);
                return s.step() ? s.int64(QStringLiteral("fileSize")) : qint64(-1);
            });
            benchmark::DoNotOptimize(size);
            found += size >= 0;
        }
        return found;
    }
};

// BEGIN / one statement / COMMIT through the bare API, on a connection
// configured as the pool configures its own.
class BareTransactions : public Variant
{
public:
    BareTransactions(bool isWrite, bool compiledAhead, bool synced)
        : m_isWrite(isWrite), m_compiledAhead(compiledAhead)
    {
        const int flags = (isWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(m_lib.path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_busy_timeout(m_db, 5000);
        sqlite3_exec(m_db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        if (!synced)
            sqlite3_exec(m_db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        if (compiledAhead) {
            sqlite3_prepare_v2(m_db, begin(), -1, &m_begin, nullptr);
            sqlite3_prepare_v2(m_db, sql(), -1, &m_statement, nullptr);
            sqlite3_prepare_v2(m_db, "COMMIT", -1, &m_commit, nullptr);
        }
    }
    ~BareTransactions() override
    {
        sqlite3_finalize(m_begin);
        sqlite3_finalize(m_statement);
        sqlite3_finalize(m_commit);
        sqlite3_close_v2(m_db);
    }

    int run(int count) override
    {
        int touched = 0;
        for (int i = 0; i < count; ++i) {
            const QByteArray &id = m_lib.utf8Ids[m_pick.next()];
            if (m_compiledAhead) {
                check(sqlite3_step(m_begin), m_db);
                sqlite3_reset(m_begin);
            } else {
                check(sqlite3_exec(m_db, begin(), nullptr, nullptr, nullptr), m_db);
                check(sqlite3_prepare_v2(m_db, sql(), -1, &m_statement, nullptr), m_db);
            }
            if (m_isWrite) {
                const QByteArray note = QStringLiteral("note %1").arg(++m_note).toUtf8();
                sqlite3_bind_text(m_statement, 1, note.constData(), int(note.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(m_statement, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
                check(sqlite3_step(m_statement), m_db);
                touched += sqlite3_changes(m_db);
            } else {
                sqlite3_bind_text(m_statement, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(m_statement) == SQLITE_ROW) {
                    benchmark::DoNotOptimize(sqlite3_column_int64(m_statement, 2));
                    ++touched;
                }
            }
            if (m_compiledAhead) {
                sqlite3_reset(m_statement);
                check(sqlite3_step(m_commit), m_db);
                sqlite3_reset(m_commit);
            } else {
                sqlite3_finalize(m_statement);
                m_statement = nullptr;
                check(sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr), m_db);
            }
        }
        return touched;
    }

private:
    const char *begin() const { return m_isWrite ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"; }
    const char *sql() const { return m_isWrite ? kUpdateSql : kSelectSql; }

    bool m_isWrite;
    bool m_compiledAhead;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_begin = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    sqlite3_stmt *m_commit = nullptr;
};

enum Measured { Pool = 0, BareCompiledPerCall = 1, BareCompiledAhead = 2 };

void setPoolSynchronous(const char *level)
{
    library().db->withWriter(
        [&](Connection &c) { c.execute(QStringLiteral("PRAGMA synchronous = %1").arg(QLatin1String(level))); });
}

// Runs the three variants in turn, a batch each per iteration (rotating
// which goes first), and reports the time of `measured` alone.
void compare(benchmark::State &state, bool isWrite, Measured measured, bool synced = true)
{
    if (!synced)
        setPoolSynchronous("OFF");
    std::vector<std::unique_ptr<Variant>> variants;
    if (isWrite)
        variants.push_back(std::make_unique<PoolWrites>());
    else
        variants.push_back(std::make_unique<PoolReads>());
    variants.push_back(std::make_unique<BareTransactions>(isWrite, false, synced));
    variants.push_back(std::make_unique<BareTransactions>(isWrite, true, synced));
    const int batch = isWrite ? kWriteBatch : kReadBatch;

    size_t first = 0;
    for (auto _ : state) {
        bool whole = true;
        for (size_t k = 0; k < variants.size(); ++k) {
            const size_t v = (first + k) % variants.size();
            const auto start = std::chrono::steady_clock::now();
            const int touched = variants[v]->run(batch);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            if (v == size_t(measured))
                state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
            whole = whole && touched == batch;
        }
        first = (first + 1) % variants.size();
        if (!frondel::bench::expect(state, whole,
                                    QStringLiteral("a batch of %1 %2 missed rows").arg(batch).arg(isWrite ? "writes" : "reads")))
            break;
    }
    state.SetItemsProcessed(state.iterations() * batch);
    variants.clear();
    if (!synced)
        setPoolSynchronous("FULL");
}

void Write(benchmark::State &state, Measured measured) { compare(state, true, measured); }
void WriteNoSync(benchmark::State &state, Measured measured) { compare(state, true, measured, false); }
void Read(benchmark::State &state, Measured measured) { compare(state, false, measured); }

// The untimed walk over the clips the write benchmarks change; stops the
// program when a write misses its row.
void writeOnceUntimed()
{
    PoolWrites pool;
    BareTransactions perCall(true, false, true);
    BareTransactions ahead(true, true, true);
    for (int round = 0; round < kWriteRounds; ++round) {
        for (Variant *variant : std::initializer_list<Variant *>{&pool, &perCall, &ahead}) {
            if (variant->run(kWriteBatch) != kWriteBatch) {
                std::fprintf(stderr, "an untimed write missed its row\n");
                std::abort();
            }
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(Write, Pool, Pool)->UseManualTime()->Iterations(kWriteRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Write, BareCompiledPerCall, BareCompiledPerCall)->UseManualTime()->Iterations(kWriteRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Write, BareCompiledAhead, BareCompiledAhead)->UseManualTime()->Iterations(kWriteRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WriteNoSync, Pool, Pool)->UseManualTime()->Iterations(kWriteRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WriteNoSync, BareCompiledPerCall, BareCompiledPerCall)->UseManualTime()->Iterations(kWriteRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WriteNoSync, BareCompiledAhead, BareCompiledAhead)->UseManualTime()->Iterations(kWriteRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Read, Pool, Pool)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Read, BareCompiledPerCall, BareCompiledPerCall)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Read, BareCompiledAhead, BareCompiledAhead)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    using frondel::bench::Goal;
    using frondel::bench::measure;
    measure("Pool: one-row write transaction, against the bare API", "Write/Pool", "Write/BareCompiledAhead",
            Goal::within(1.2));
    measure("Pool: one-row write, no sync, against the bare API", "WriteNoSync/Pool", "WriteNoSync/BareCompiledAhead",
            Goal::within(1.2));
    measure("Pool: point read by clip id, against the bare API", "Read/Pool", "Read/BareCompiledAhead",
            Goal::within(1.2));
    library(); // built before timing starts
    writeOnceUntimed();
    return frondel::bench::run(argc, argv);
}
