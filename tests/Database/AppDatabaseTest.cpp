// The connection pool: opening and the pre-migration step, transactions,
// snapshots, the writer's serialisation and the asynchronous calls.
#include "Database/AppDatabase.h"
#include "Database/DatabaseMessages.h"
#include "Harness/TestEnvironment.h"
#include "Support/WorkPool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <future>
#include <latch>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace frondel;

namespace {

QString newPath() { return test::makeTempDir(QStringLiteral("pool")) + QStringLiteral("/library.db"); }

// m1 makes a clip table with one row; m2 adds a column.
Migrator clipMigrator(bool withSecond)
{
    Migrator m;
    m.registerMigration(QStringLiteral("m1"), [](Connection &c) {
        c.execute(QStringLiteral("CREATE TABLE clip (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)"));
        c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('first')"));
    });
    if (withSecond)
        m.registerMigration(QStringLiteral("m2"), [](Connection &c) {
            c.execute(QStringLiteral("ALTER TABLE clip ADD COLUMN rating INTEGER"));
        });
    return m;
}

qint64 clipCount(Connection &c) { return c.scalarInt(QStringLiteral("SELECT count(*) FROM clip")).value_or(-1); }

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct StepFailure : std::runtime_error
{
    StepFailure() : std::runtime_error("the step refused") {}
};

// 20,000 clips with longer names: a scan of them caches a few MB of pages.
void addManyClips(AppDatabase &db)
{
    db.write([](Connection &c) {
        c.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)\n"
                                 "INSERT INTO clip (name) SELECT printf('clip %08d with a longer name', i) FROM n"));
    });
}
qint64 scanNames(Connection &c)
{
    return c.scalarInt(QStringLiteral("SELECT sum(length(name)) FROM clip")).value_or(0);
}
// The bytes of pages a connection holds.
int cachedBytes(Connection &c)
{
    int used = 0, highest = 0;
    sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return used;
}
constexpr int kFewPages = 64 * 1024;

// As many foreground reads as the pool lets in at once, each on a thread
// of its own and holding its reader until released.
class ForegroundHolders
{
public:
    explicit ForegroundHolders(AppDatabase &db) : m_released(m_release.get_future().share())
    {
        for (int i = 0; i < AppDatabase::kForegroundReaderCount; ++i) {
            m_threads.emplace_back([this, &db, released = m_released] {
                db.read([&](Connection &) {
                    m_holding.count_down();
                    released.wait();
                });
            });
        }
        m_holding.wait();
    }
    ~ForegroundHolders() { release(); }

    // Lets every read end and waits for the threads; again does nothing.
    void release()
    {
        if (m_threads.empty())
            return;
        m_release.set_value();
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released;
    std::latch m_holding{AppDatabase::kForegroundReaderCount};
    std::vector<std::thread> m_threads;
};

} // namespace

TEST(AppDatabase, StepSeesTheFileAsItWasBeforeMigrating)
{
    const QString path = newPath();
    int tablesOnNewFile = -1;
    bool stepOnReadOnly = false;
    AppDatabase::open(path, clipMigrator(false), [&](Connection &c) {
        tablesOnNewFile = int(c.scalarInt(QStringLiteral("SELECT count(*) FROM sqlite_master")).value_or(-1));
        stepOnReadOnly = c.isReadOnly();
    });
    EXPECT_EQ(tablesOnNewFile, 0);
    EXPECT_TRUE(stepOnReadOnly);

    QStringList seen;
    bool hadRating = true;
    auto db = AppDatabase::open(path, clipMigrator(true), [&](Connection &c) {
        seen = Migrator::appliedIdentifiers(c);
        hadRating = c.prepare(QStringLiteral("SELECT * FROM clip")).columnCount() == 3;
    });
    EXPECT_EQ(seen, QStringList{"m1"});
    EXPECT_FALSE(hadRating);
    EXPECT_EQ(db->read([](Connection &c) { return Migrator::appliedIdentifiers(c); }), QStringList({"m1", "m2"}));
    EXPECT_EQ(db->read([](Connection &c) { return c.scalarText(QStringLiteral("PRAGMA journal_mode")); }),
              QStringLiteral("wal"));
}

TEST(AppDatabase, FileThatIsNoDatabaseFailsBeforeTheStep)
{
    const QString path = newPath();
    const QByteArray garbage = QByteArray("This is a text file, not a library index.\n").repeated(200);
    ASSERT_TRUE(test::writeFile(path, garbage));
    bool stepRan = false;
    try {
        AppDatabase::open(path, clipMigrator(false), [&](Connection &) { stepRan = true; });
        FAIL() << "the open should fail";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::Open);
        EXPECT_EQ(e.sqliteCode() & 0xff, SQLITE_NOTADB);
        EXPECT_TRUE(e.detail().contains(path));
    }
    EXPECT_FALSE(stepRan);
    EXPECT_EQ(fileBytes(path), garbage);
}

// A step that writes, or throws, fails the open; no migration runs and the
// file keeps its data and its schema.
TEST(AppDatabase, FailingStepFailsTheOpenAndRunsNoMigration)
{
    const QString path = newPath();
    AppDatabase::open(path, clipMigrator(false));

    const std::vector<std::pair<const char *, AppDatabase::Step>> steps = {
        {"insert", [](Connection &c) { c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('x')")); }},
        {"create", [](Connection &c) { c.execute(QStringLiteral("CREATE TABLE other (x)")); }},
        {"throw", [](Connection &) { throw StepFailure(); }},
    };
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        try {
            AppDatabase::open(path, clipMigrator(true), step);
            ADD_FAILURE() << "the open should fail";
        } catch (const DatabaseError &e) {
            EXPECT_NE(std::string(name), "throw");
            EXPECT_EQ(e.sqliteCode() & 0xff, SQLITE_READONLY) << e.description().toStdString();
        } catch (const StepFailure &) {
            EXPECT_EQ(std::string(name), "throw"); // passed up unchanged
        }
        auto db = AppDatabase::open(path, Migrator());
        EXPECT_EQ(db->read([](Connection &c) { return Migrator::appliedIdentifiers(c); }), QStringList{"m1"});
        EXPECT_EQ(db->read(clipCount), 1);
        EXPECT_FALSE(db->read([](Connection &c) { return c.tableExists(QStringLiteral("other")); }));
    }
}

TEST(AppDatabase, FailedWriteRollsBackWhole)
{
    auto db = AppDatabase::open(newPath(), clipMigrator(false));

    // The callback throws after two good statements.
    EXPECT_THROW(db->write([](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('a')"));
        c.execute(QStringLiteral("UPDATE clip SET name = 'renamed' WHERE name = 'first'"));
        throw StepFailure();
    }),
                 StepFailure);
    // A statement fails after a good one.
    try {
        db->write([](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('b')"));
            c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('first')"));
        });
        FAIL() << "the duplicate name should fail";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::Constraint);
    }
    EXPECT_EQ(db->read([](Connection &c) {
        QStringList names;
        c.forEach(QStringLiteral("SELECT name FROM clip"), [&](const Statement &s) { names << s.text(QStringLiteral("name")); });
        return names;
    }),
              QStringList{"first"});
    // The writer is usable again afterwards.
    EXPECT_EQ(db->write([](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('c')"));
        return clipCount(c);
    }),
              2);
}

TEST(AppDatabase, NestedWriteOnTheSameThreadIsMisuse)
{
    auto db = AppDatabase::open(newPath(), clipMigrator(false));
    db->write([&](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('outer')"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0)
                    db->write([](Connection &) {});
                else
                    db->withWriter([](Connection &) {});
                ADD_FAILURE() << "a nested write should throw";
            } catch (const DatabaseError &e) {
                EXPECT_EQ(e.kind(), DatabaseError::Kind::Misuse);
            }
        }
    });
    // The outer write went on and committed.
    EXPECT_EQ(db->read(clipCount), 2);
}

// A reader sees the last committed state while a write is open, and keeps
// its snapshot for its whole transaction while another write commits.
TEST(AppDatabase, ReadersSeeTheLastCommittedSnapshot)
{
    auto db = AppDatabase::open(newPath(), clipMigrator(false));

    std::promise<void> inserted, mayCommit;
    std::thread writer([&]() {
        db->write([&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('pending')"));
            inserted.set_value();
            mayCommit.get_future().wait();
        });
    });
    inserted.get_future().wait();
    EXPECT_EQ(db->read(clipCount), 1);
    mayCommit.set_value();
    writer.join();
    EXPECT_EQ(db->read(clipCount), 2);

    db->read([&](Connection &c) {
        EXPECT_EQ(clipCount(c), 2);
        std::thread([&]() { db->write([](Connection &w) { w.execute(QStringLiteral("DELETE FROM clip")); }); }).join();
        EXPECT_EQ(clipCount(c), 2);
    });
    EXPECT_EQ(db->read(clipCount), 0);
}

// Background work may hold every reader of the pool for seconds (an index
// rebuild, a listing of every clip): a read on the GUI thread goes on
// meanwhile. A read nested in it takes a pool reader.
TEST(AppDatabase, TheGuiThreadReadsWhileBackgroundReadsHoldThePool)
{
    auto db = AppDatabase::open(newPath(), clipMigrator(false));

    ForegroundHolders holders(*db);
    std::atomic<bool> watchdogReleased{false};
    // Should the GUI thread's read wait for the pool after all, the holders
    // let go after a while and the test fails instead of hanging.
    std::promise<void> finished;
    std::thread watchdog([&, done = finished.get_future()]() {
        if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
            watchdogReleased = true;
            holders.release();
        }
    });

    EXPECT_EQ(db->read(clipCount), 1);
    EXPECT_FALSE(watchdogReleased) << "the read waited for the pool";
    finished.set_value();
    watchdog.join();
    holders.release();

    db->read([&](Connection &outer) {
        EXPECT_EQ(clipCount(outer), 1);
        EXPECT_EQ(db->read(clipCount), 1);
    });
}

// A read beside another takes a pool reader only while one more stays free
// for a window's list, and never waits for one: with the foreground reads
// holding all they may, it declines at once without running; once they let
// go it runs, in a read of its own.
TEST(AppDatabase, AReadBesideRunsOnASpareReaderOrDeclinesAtOnce)
{
    auto db = AppDatabase::open(newPath(), clipMigrator(false));
    ForegroundHolders holders(*db);
    bool ran = false;
    EXPECT_FALSE(db->readBeside([&](Connection &) { ran = true; }));
    EXPECT_FALSE(ran);
    holders.release();

    std::optional<qint64> counted;
    EXPECT_TRUE(db->readBeside([&](Connection &c) { counted = clipCount(c); }));
    EXPECT_EQ(counted, 1);
}

// Reads of one class, every one the pool lets that class run plus one more
// waiting, never take the readers kept for the classes above it: bulk work
// in the background leaves a foreground read a reader, and foreground reads
// leave a window's list one; everything runs once the holders let go.
TEST(AppDatabase, EachReadClassLeavesTheClassesAboveItAReader)
{
    enum class Reader { Foreground, List };
    struct Case
    {
        const char *name;
        AppDatabase::ReadClass holders;
        int allowed; // how many of them the pool lets in at once
        Reader reader; // the read that must still run
    };
    const Case cases[] = {
        {"background reads hold the pool", AppDatabase::ReadClass::Background, AppDatabase::kBackgroundReaderCount,
         Reader::Foreground},
        {"foreground reads hold the pool", AppDatabase::ReadClass::Foreground, AppDatabase::kForegroundReaderCount,
         Reader::List},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto db = AppDatabase::open(newPath(), clipMigrator(false));

        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> watchdogReleased{false};
        std::atomic<int> inside{0}, mostInside{0};
        std::vector<std::thread> holders;
        const auto hold = [&](Connection &) {
            const int now = ++inside;
            int most = mostInside.load();
            while (now > most && !mostInside.compare_exchange_weak(most, now)) {
            }
            released.wait();
            --inside;
        };
        for (int i = 0; i < c.allowed + 1; ++i) {
            holders.emplace_back([&db, &hold, readClass = c.holders] {
                if (readClass == AppDatabase::ReadClass::Background)
                    db->backgroundRead(hold);
                else
                    db->read(hold);
            });
        }
        // All the allowed holders inside; the last waits, or has not asked
        // yet.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (inside.load() < c.allowed && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (inside.load() < c.allowed) {
            release.set_value();
            for (std::thread &t : holders)
                t.join();
            ADD_FAILURE() << "the holders never got their readers";
            continue;
        }
        std::promise<void> finished;
        std::thread watchdog([&, done = finished.get_future()]() {
            if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout)
                watchdogReleased = true;
            release.set_value();
        });

        std::optional<qint64> counted;
        if (c.reader == Reader::Foreground) {
            std::thread foreground([&] { counted = db->read(clipCount); });
            foreground.join();
        } else {
            QObject context;
            db->asyncListRead<qint64>(&context, clipCount, [&](Result<qint64> r) { counted = r.get(); });
            EXPECT_TRUE(test::waitUntil([&] { return counted.has_value(); }, 30000));
        }
        EXPECT_EQ(counted, std::optional<qint64>(1));
        EXPECT_FALSE(watchdogReleased) << "the read waited for a holder to let go";
        finished.set_value();
        watchdog.join();
        for (std::thread &t : holders)
            t.join();
        EXPECT_EQ(mostInside.load(), c.allowed) << "the holders took a reader kept for another class";
    }

    // The asynchronous forms deliver like asyncRead.
    auto db = AppDatabase::open(newPath(), clipMigrator(false));
    std::optional<qint64> background, list;
    QObject context;
    db->asyncBackgroundRead<qint64>(&context, clipCount, [&](Result<qint64> r) { background = r.get(); });
    db->asyncListRead<qint64>(&context, clipCount, [&](Result<qint64> r) { list = r.get(); });
    ASSERT_TRUE(test::waitUntil([&] { return background.has_value() && list.has_value(); }));
    EXPECT_EQ(*background, 1);
    EXPECT_EQ(*list, 1);
}

// A background read streams whole tables once: its reader keeps none of the
// pages it read, where a foreground read's reader keeps them for the next
// read. Pool readers are lent last-in first-out, so a read from the same
// thread right after gets the same reader.
TEST(AppDatabase, ABackgroundReadLeavesNoCachedPages)
{
    auto db = AppDatabase::open(newPath(), clipMigrator(false));
    addManyClips(*db);

    int afterForeground = 0, afterBackground = 0;
    std::thread([&] {
        db->read(scanNames);
        afterForeground = db->read(cachedBytes);
        db->backgroundRead(scanNames);
        afterBackground = db->read(cachedBytes);
    }).join();
    EXPECT_GT(afterForeground, kFewPages) << "the foreground read's pages were let go";
    EXPECT_LT(afterBackground, kFewPages) << "the background read's pages stayed";
}

// Reads in quick succession find their pages again; once the pool has
// been idle for the delay, every connection (the pool's readers, the GUI
// thread's, the writer) has let go of them, and reads go on as before.
TEST(AppDatabase, IdleConnectionsLetGoOfTheirPagesAfterTheDelay)
{
    auto db = AppDatabase::open(newPath(), clipMigrator(false));
    addManyClips(*db);
    db->setIdleReleaseDelay(std::chrono::milliseconds(300));
    // A pool reader (the same one each time: the last one given back is
    // lent first) and the GUI thread's own.
    const auto poolCache = [&] {
        int bytes = 0;
        std::thread([&] { bytes = db->read(cachedBytes); }).join();
        return bytes;
    };
    qint64 expected = 0;
    std::thread([&] { expected = db->read(scanNames); }).join();
    EXPECT_EQ(db->read(scanNames), expected);
    db->write([](Connection &c) { c.execute(QStringLiteral("UPDATE clip SET name = name WHERE id = 1")); });
    ASSERT_GT(poolCache(), kFewPages);
    ASSERT_GT(db->read(cachedBytes), kFewPages);

    // Used again before the delay is up: the pages stay.
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(100);
        std::thread([&] { db->read(scanNames); }).join();
    }
    EXPECT_GT(poolCache(), kFewPages) << "let go while the pool was in use";

    QTest::qWait(300 + 200);
    workPool().waitForDone();
    EXPECT_LT(poolCache(), kFewPages) << "the pool's reader kept its pages";
    EXPECT_LT(db->read(cachedBytes), kFewPages) << "the GUI thread's reader kept its pages";
    EXPECT_LT(db->write(cachedBytes), kFewPages) << "the writer kept its pages";
    EXPECT_EQ(db->read(scanNames), expected);
}

// The file is shared with another process: a write waits for that
// process's lock instead of failing at once.
TEST(AppDatabase, WriteWaitsForAnotherConnectionsLock)
{
    const QString path = newPath();
    auto db = AppDatabase::open(path, clipMigrator(false));

    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO clip (name) VALUES ('other')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::thread release([other]() {
        QThread::msleep(300);
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    EXPECT_NO_THROW(db->write([](Connection &c) { c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('ours')")); }));
    release.join();
    sqlite3_close(other);
    EXPECT_EQ(db->read(clipCount), 3);
}

// Held past the busy timeout, the lock fails the write with words a person
// can act on rather than SQLite's "database is locked".
TEST(AppDatabase, ALockHeldPastTheTimeoutSaysAnotherProgramIsWriting)
{
    const QString path = newPath();
    auto db = AppDatabase::open(path, clipMigrator(false));

    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        db->write([](Connection &c) { c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('ours')")); });
        ADD_FAILURE() << "wrote past another connection's lock";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.sqliteCode() & 0xff, SQLITE_BUSY);
        EXPECT_EQ(e.description(), QStringLiteral("Another program is writing to the library right now. Try again in a moment."));
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Other failures keep SQLite's own words.
    EXPECT_EQ(sqliteMessage(SQLITE_CONSTRAINT_UNIQUE, QStringLiteral("UNIQUE constraint failed: clip.name")),
              QStringLiteral("UNIQUE constraint failed: clip.name"));
    EXPECT_NO_THROW(db->write([](Connection &c) { c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('ours')")); }));
}

TEST(AppDatabase, AsyncCallsDeliverOnTheGuiThread)
{
    auto db = AppDatabase::open(newPath(), clipMigrator(false));
    QObject context;

    std::optional<qint64> count;
    bool workOffGuiThread = false;
    bool deliveredOnGuiThread = false;
    db->asyncWrite<qint64>(
        &context,
        [&](Connection &c) {
            workOffGuiThread = QThread::currentThread() != qApp->thread();
            c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('async')"));
            return clipCount(c);
        },
        [&](Result<qint64> result) {
            deliveredOnGuiThread = QThread::currentThread() == qApp->thread();
            count = result.get();
        });
    ASSERT_TRUE(test::waitUntil([&]() { return count.has_value(); }));
    EXPECT_EQ(*count, 2);
    EXPECT_TRUE(workOffGuiThread);
    EXPECT_TRUE(deliveredOnGuiThread);

    // A failure travels as the result's error.
    std::optional<QString> error;
    db->asyncRead<qint64>(
        &context, [](Connection &c) { return c.scalarInt(QStringLiteral("SELECT nope FROM clip")).value_or(0); },
        [&](Result<qint64> result) {
            try {
                result.get();
                error = QString();
            } catch (const DatabaseError &e) {
                error = e.description();
            }
        });
    ASSERT_TRUE(test::waitUntil([&]() { return error.has_value(); }));
    EXPECT_TRUE(error->contains(QStringLiteral("nope"))) << error->toStdString();
}

TEST(AppDatabase, AsyncResultIsDroppedWhenTheContextIsGone)
{
    auto db = AppDatabase::open(newPath(), clipMigrator(false));
    auto context = std::make_unique<QObject>();
    std::promise<void> mayFinish;
    std::shared_future<void> gate = mayFinish.get_future().share();
    bool delivered = false;
    db->asyncWrite<int>(
        context.get(),
        [gate](Connection &c) {
            gate.wait();
            c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('orphan')"));
            return 0;
        },
        [&](Result<int>) { delivered = true; });
    context.reset();
    mayFinish.set_value();
    workPool().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
    // The work itself still ran and committed.
    EXPECT_EQ(db->read(clipCount), 2);
}

// A read or a write of `db`, begun on a thread of its own and held open
// (its connection, and a read's snapshot) until release().
class HeldOpen
{
public:
    enum class Kind { Read, Write };
    HeldOpen(AppDatabase &db, Kind kind)
    {
        std::promise<void> started;
        std::future<void> begun = started.get_future();
        m_thread = std::thread([&db, kind, started = std::move(started), gate = m_release.get_future()]() mutable {
            const auto hold = [&](Connection &c) {
                c.scalarInt(QStringLiteral("SELECT count(*) FROM blob"));
                started.set_value();
                gate.wait();
            };
            if (kind == Kind::Read)
                db.read(hold);
            else
                db.write(hold);
        });
        begun.wait();
    }
    HeldOpen(const HeldOpen &) = delete;
    HeldOpen &operator=(const HeldOpen &) = delete;
    ~HeldOpen() { release(); }
    void release()
    {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_release;
    std::thread m_thread;
};

// The writer leaves its checkpoints to a pool thread: a log that grew past
// SQLite's threshold, in one commit or in many, is still copied back into
// the library file while the database stays open, also when a read of an
// older snapshot held the copy back until it ended (else the close copies
// the whole log, on the GUI thread); a log that held a big write is
// emptied once copied, also when big commits land while the copy of the
// one before runs; and a database closed with a checkpoint still
// queued or running loses nothing.
TEST(AppDatabase, ALongLogIsCopiedBackIntoTheLibraryFile)
{
    struct Case
    {
        const char *name;
        int commits;
        int rowsPerCommit;
        bool closeAtOnce;
        bool readerHoldsBack; // a read begun before the commits ends after them
    };
    const Case cases[] = {
        {"one big commit", 1, 2400, false, false},
        {"big commits landing while the copy of the one before runs", 8, 1200, false, false},
        {"many small commits", 60, 40, false, false},
        {"a read of the snapshot before holds the copy back", 1, 2400, false, true},
        {"closed right after the commit", 1, 2400, true, false},
    };
    const QByteArray blob(3000, 'x'); // about one page per row
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = newPath();
        auto db = AppDatabase::open(path, clipMigrator(false));
        db->write([](Connection &w) { w.execute(QStringLiteral("CREATE TABLE blob (id INTEGER PRIMARY KEY, b BLOB)")); });
        std::optional<HeldOpen> reader;
        if (c.readerHoldsBack)
            reader.emplace(*db, HeldOpen::Kind::Read);
        for (int i = 0; i < c.commits; ++i)
            db->write([&](Connection &w) {
                for (int row = 0; row < c.rowsPerCommit; ++row)
                    w.execute(QStringLiteral("INSERT INTO blob (b) VALUES (?)"), blob);
            });
        const qint64 written = qint64(c.commits) * c.rowsPerCommit * blob.size();
        if (c.readerHoldsBack) {
            // The checkpoint after the commit ran while the read held it.
            workPool().waitForDone();
            EXPECT_LT(QFileInfo(path).size(), written / 2);
            reader->release();
        }
        if (c.closeAtOnce) {
            db.reset();
        } else {
            // What the last commits left in the log may stay there (below
            // the threshold), as with SQLite's own checkpoints.
            EXPECT_TRUE(test::waitUntil([&]() { return QFileInfo(path).size() >= written / 2; }))
                << "library file " << QFileInfo(path).size() << " bytes";
            if (c.rowsPerCommit >= 1000) {
                const QFileInfo log(path + QStringLiteral("-wal"));
                EXPECT_TRUE(test::waitUntil([&]() { return QFileInfo(log.filePath()).size() == 0; }))
                    << "log " << QFileInfo(log.filePath()).size() << " bytes";
            }
        }
        workPool().waitForDone();
        db.reset();
        auto reopened = AppDatabase::open(path, clipMigrator(false));
        EXPECT_EQ(reopened->read([](Connection &r) {
            return r.scalarInt(QStringLiteral("SELECT count(*) FROM blob WHERE length(b) = 3000")).value_or(-1);
        }),
                  qint64(c.commits) * c.rowsPerCommit);
    }
}

// How much of `path` the system holds in its cache, from 0 to 1.
double cachedFraction(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st = {};
    double fraction = -1;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void *mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            const size_t pages = size_t((st.st_size + page - 1) / page);
            std::vector<unsigned char> resident(pages);
            if (::mincore(mapped, size_t(st.st_size), resident.data()) == 0)
                fraction = double(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }))
                    / double(pages);
            ::munmap(mapped, size_t(st.st_size));
        }
    }
    ::close(fd);
    return fraction;
}

// A big log, all copied back, is emptied only while no read and no write
// uses it: held back by a write that ends without changing anything (no
// commit follows it), it is emptied when that write ends, not left for the
// close to remove on the GUI thread. Meanwhile the system holds none of
// its pages in its cache: removing a cached log of hundreds of megabytes
// held the closing thread for as long as it took to give them back.
TEST(AppDatabase, ABigLogAWriteHeldBackIsEmptiedWhenTheWriteEnds)
{
    const QByteArray blob(3000, 'x'); // about one page per row
    const QString path = newPath();
    auto db = AppDatabase::open(path, clipMigrator(false));
    db->write([](Connection &w) { w.execute(QStringLiteral("CREATE TABLE blob (id INTEGER PRIMARY KEY, b BLOB)")); });

    // A read of the snapshot before holds the copy back...
    HeldOpen reader(*db, HeldOpen::Kind::Read);
    db->write([&](Connection &w) {
        for (int row = 0; row < 2400; ++row)
            w.execute(QStringLiteral("INSERT INTO blob (b) VALUES (?)"), blob);
    });
    workPool().waitForDone();

    // ... and while a write that changes nothing holds the writer, the read
    // ends: the log is copied, but cannot be emptied.
    HeldOpen writer(*db, HeldOpen::Kind::Write);
    reader.release();
    workPool().waitForDone();
    const QFileInfo log(path + QStringLiteral("-wal"));
    ASSERT_GT(QFileInfo(log.filePath()).size(), 0);
    EXPECT_LT(cachedFraction(log.filePath()), 0.1);

    writer.release();
    EXPECT_TRUE(test::waitUntil([&]() { return QFileInfo(log.filePath()).size() == 0; }, 5000))
        << "log " << QFileInfo(log.filePath()).size() << " bytes";
    EXPECT_GE(QFileInfo(path).size(), 2400 * 3000 / 2);
}

namespace {

// A statement that runs for hours unless something stops it.
const QString kEndlessCount = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000000) SELECT count(*) FROM n");
const QString kEndlessInsert =
    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000000)\n"
                   "INSERT INTO clip (name) SELECT printf('background %d', i) FROM n");

// The files this process holds open whose path begins with `prefix`.
QStringList openFilesStartingWith(const QString &prefix)
{
    QStringList open;
    for (const QString &file : test::openFiles()) {
        if (file.startsWith(prefix))
            open.append(file);
    }
    return open;
}

std::optional<DatabaseError::Kind> failureKind(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DatabaseError &e) {
        return e.kind();
    }
    return std::nullopt;
}

} // namespace

// A close decides for each kind of work still on the database: a read under
// way stops, a background write stops and rolls back, a write under way
// commits; then no connection is left, whoever still holds the database,
// and the log is back in the library file.
TEST(AppDatabase, CloseStopsReadsAndBackgroundWritesAndFinishesAWriteUnderWay)
{
    struct Case
    {
        const char *name;
        bool backgroundHoldsTheWriter; // else a plain write does, with a background write waiting
        const char *rowsAfter;
    };
    const Case cases[] = {
        {"a write under way", false, "first\nkept"},
        {"a background write under way", true, "first"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = newPath();
        auto db = AppDatabase::open(path, clipMigrator(false));
        QObject context;

        std::latch started(3);
        std::optional<DatabaseError::Kind> readEnd;
        std::thread reader([&] {
            readEnd = failureKind([&] {
                db->read([&](Connection &r) {
                    started.count_down();
                    return r.scalarInt(kEndlessCount);
                });
            });
        });
        std::optional<DatabaseError::Kind> writeEnd;
        std::promise<void> mayCommit;
        std::thread writer;
        std::optional<Result<int>> backgroundEnd;
        const auto startBackgroundWrite = [&] {
            db->asyncBackgroundWrite<int>(
                &context,
                [&](Connection &w) {
                    w.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('background first')"));
                    started.count_down();
                    w.execute(kEndlessInsert);
                    return 0;
                },
                [&](Result<int> result) { backgroundEnd = std::move(result); });
        };
        if (c.backgroundHoldsTheWriter) {
            startBackgroundWrite();
        } else {
            writer = std::thread([&, gate = mayCommit.get_future().share()] {
                writeEnd = failureKind([&] {
                    db->write([&](Connection &w) {
                        w.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('kept')"));
                        started.count_down();
                        gate.wait();
                    });
                });
            });
        }
        started.count_down();
        started.wait();
        if (!c.backgroundHoldsTheWriter)
            startBackgroundWrite(); // waits for the writer, or is refused at once
        // The write commits only once the close has begun: the close must
        // wait for it.
        std::thread committer([&] {
            while (!db->isClosing())
                std::this_thread::yield();
            if (!c.backgroundHoldsTheWriter)
                mayCommit.set_value();
        });

        std::shared_ptr<AppDatabase> stillHeld = db; // as a task still holding it would
        db->close();
        EXPECT_EQ(test::lines(openFilesStartingWith(path)), "") << "every connection closed";
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
        reader.join();
        if (writer.joinable())
            writer.join();
        committer.join();
        EXPECT_EQ(readEnd, DatabaseError::Kind::Closed);
        EXPECT_FALSE(writeEnd.has_value()) << "the write under way committed";
        ASSERT_TRUE(test::waitUntil([&] { return backgroundEnd.has_value(); }));
        EXPECT_FALSE(backgroundEnd->hasValue());

        // Every later call is refused the same way.
        EXPECT_EQ(failureKind([&] { stillHeld->read(clipCount); }), DatabaseError::Kind::Closed);
        EXPECT_EQ(failureKind([&] { stillHeld->write(clipCount); }), DatabaseError::Kind::Closed);
        EXPECT_FALSE(stillHeld->readBeside([](Connection &) {}));
        stillHeld->close();

        auto reopened = AppDatabase::open(path, clipMigrator(false));
        EXPECT_EQ(test::lines(reopened->read([](Connection &r) {
                      QStringList names;
                      r.forEach(QStringLiteral("SELECT name FROM clip ORDER BY id"),
                                [&](const Statement &row) { names << row.text(0); });
                      return names;
                  })),
                  c.rowsAfter);
    }
}

// A write asked for before the close lands even when every pool thread is
// busy and none has taken it: the close runs it itself, and its result is
// delivered as usual.
TEST(AppDatabase, AWriteAskedForBeforeTheCloseLandsWithNoPoolThreadFree)
{
    const QString path = newPath();
    auto db = AppDatabase::open(path, clipMigrator(false));
    QObject context;
    QThreadPool &pool = workPool();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::latch busy(pool.maxThreadCount());
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start([&busy, released] {
            busy.count_down();
            released.wait();
        });
    busy.wait();

    std::optional<Result<qint64>> landed;
    db->asyncWrite<qint64>(
        &context,
        [](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('asked before')"));
            return clipCount(c);
        },
        [&](Result<qint64> result) { landed = std::move(result); });
    db->close();
    release.set_value();
    pool.waitForDone();

    ASSERT_TRUE(test::waitUntil([&] { return landed.has_value(); }));
    EXPECT_EQ(landed->get(), 2);
    // Asked for after the close: refused.
    std::optional<Result<qint64>> late;
    db->asyncWrite<qint64>(&context, clipCount, [&](Result<qint64> result) { late = std::move(result); });
    ASSERT_TRUE(test::waitUntil([&] { return late.has_value(); }));
    EXPECT_FALSE(late->hasValue());
    EXPECT_EQ(AppDatabase::open(path, clipMigrator(false))->read(clipCount), 2);
}

// A write a pool thread has just taken from the queue, and not yet begun,
// when the close comes: the close finds it neither queued nor waiting for
// the writer, and must still wait for it. The pool thread is held between
// the two steps until the close is under way.
TEST(AppDatabase, AWriteTakenFromTheQueueAsTheCloseBeginsLands)
{
    const QString path = newPath();
    auto db = AppDatabase::open(path, clipMigrator(false));
    QObject context;
    std::promise<void> taken;
    AppDatabase *raw = db.get();
    AppDatabase::setQueuedWriteTakenHook([&taken, raw] {
        taken.set_value();
        while (!raw->isClosing())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Time for the close to look at the queue and the writer.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    struct Unhook
    {
        ~Unhook() { AppDatabase::setQueuedWriteTakenHook({}); }
    } unhook;

    std::optional<Result<qint64>> landed;
    db->asyncWrite<qint64>(
        &context,
        [](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO clip (name) VALUES ('asked before')"));
            return clipCount(c);
        },
        [&](Result<qint64> result) { landed = std::move(result); });
    taken.get_future().wait();
    db->close();

    ASSERT_TRUE(test::waitUntil([&] { return landed.has_value(); }));
    try {
        EXPECT_EQ(landed->get(), 2);
    } catch (const std::exception &e) {
        ADD_FAILURE() << "the write failed: " << e.what();
    }
    EXPECT_EQ(AppDatabase::open(path, clipMigrator(false))->read(clipCount), 2);
}

// Work a read does between its statements (building what it read, on its
// own thread or on one it waits for) stops where its statements would: a
// close stops every read, stopping background work stops a background read
// alone. A read that is not stopped runs on and ends as it would.
TEST(AppDatabase, WorkBetweenStepsStopsWhereTheStatementsWould)
{
    enum class Stop { Close, BackgroundWork };
    struct Case
    {
        const char *name;
        AppDatabase::ReadClass readClass;
        Stop stop;
        bool onAnotherThread; // the work runs on a thread the read waits for
        bool stopped;
    };
    const Case cases[] = {
        {"a read, closed", AppDatabase::ReadClass::Foreground, Stop::Close, false, true},
        {"a read's helper thread, closed", AppDatabase::ReadClass::Foreground, Stop::Close, true, true},
        {"a background read, background stopped", AppDatabase::ReadClass::Background, Stop::BackgroundWork, false,
         true},
        {"a background read's helper thread, background stopped", AppDatabase::ReadClass::Background,
         Stop::BackgroundWork, true, true},
        {"a read, background stopped", AppDatabase::ReadClass::Foreground, Stop::BackgroundWork, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto db = AppDatabase::open(newPath(), clipMigrator(false));
        std::latch started(2);
        std::atomic_bool ranOn{false};
        // Asks between rounds of work; one that is stopped would go on for
        // far longer than the stop takes to come.
        const auto work = [&](Connection &r) {
            const auto body = [&]() {
                started.count_down();
                const auto until =
                    std::chrono::steady_clock::now() + (c.stopped ? std::chrono::seconds(10) : std::chrono::milliseconds(100));
                while (std::chrono::steady_clock::now() < until) {
                    r.throwIfStopped();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ranOn = true;
                return 1;
            };
            return c.onAnotherThread ? std::async(std::launch::async, body).get() : body();
        };
        std::optional<DatabaseError::Kind> end;
        std::thread reader([&] {
            end = failureKind([&] {
                if (c.readClass == AppDatabase::ReadClass::Background)
                    db->backgroundRead(work);
                else
                    db->read(work);
            });
        });
        started.arrive_and_wait();
        if (c.stop == Stop::Close)
            db->close();
        else
            db->stopBackgroundWork();
        reader.join();
        if (c.stopped) {
            EXPECT_EQ(end, DatabaseError::Kind::Closed);
            EXPECT_FALSE(ranOn);
        } else {
            EXPECT_FALSE(end.has_value());
            EXPECT_TRUE(ranOn);
        }
        db->close();
    }
}
