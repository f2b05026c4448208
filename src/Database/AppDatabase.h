#pragma once
// The open library's handle on library.db: a pool of one writer connection
// and a few read-only reader connections in write-ahead-log mode, with
// foreign keys enforced on every connection and a 5 s busy timeout (the
// command-line tool shares the file: a write waits for its lock instead of
// failing).
//
// Ownership: held as std::shared_ptr. Library holds one; off-thread work
// captures a copy so closing a library never frees a pool under a running
// task. close() lets go of the file whoever still holds the object;
// without it the connections close when the last holder lets go.
//
// Closing (close(), on the GUI thread, when the library closes; Library
// may first call stopBackgroundWork() while it waits for work on its files)
// decides for each kind of work still on the database:
//  - reads of every class (read, backgroundRead, readBeside, the async
//    ones) are stopped: a read under way is interrupted at its next step
//    and throws DatabaseError(Closed), and so does every read asked for
//    later. Their answers were for a library no longer shown.
//  - writes are finished: a write under way commits (or rolls back) as its
//    callback decides, and an asyncWrite() asked for before the close runs
//    even when no pool thread has taken it yet (close() runs it itself),
//    so a change the user made before closing is never lost. Writes asked
//    for after the close throw DatabaseError(Closed).
//  - background writes (asyncBackgroundWrite: work whose loss costs only
//    time, redone at the next open) are stopped like reads, and roll back.
//  - the checkpoints and idle releases the pool runs itself end or are not
//    begun.
// Then every connection closes, the writer last, which copies the
// write-ahead log into library.db and removes it: when close() returns the
// process holds no connection, statement or file of the library.
//
// Threads: read() and write() may be called from any thread and block until a
// connection is free. The GUI thread reads on a reader of its own, so a short
// read there never waits for the pool's readers to come free. Writes are
// serialised on the single writer; each is one IMMEDIATE transaction, committed
// when the callback returns and rolled back whole when it throws. Reads run on
// reader connections inside one read transaction and see the last committed
// snapshot. A write callback must not call write() again (it throws
// DatabaseError::Misuse); read through the connection it was given instead.
// asyncRead/asyncWrite run on the work pool (Support/WorkPool.h) and
// deliver the Result on the GUI thread, unless `context` (a GUI-thread object) is gone by then; the
// pool stays alive until they end.
//
// Reads come in three classes. A foreground read (read, asyncRead) is one a
// person waits for: a window's counts, a lookup. A background read
// (backgroundRead, asyncBackgroundRead) is bulk work nobody watches, which
// may hold its reader for seconds in a big library (the leftover sweep, the
// indexes' pass, the stored vectors, the entry cache's fill): it never takes
// the last two free pool readers. A window's list (asyncListRead) is what
// the window shows next: it runs on a small thread pool of its own, never
// queued behind other work on the work pool, and may take the last free
// reader, which foreground reads leave for it. So a list's read finds a
// reader at most one list read's length after it asks, and a foreground
// read at most one read's length, however much background work is queued.
//
// Every connection keeps the pages it read, so reads in quick succession
// (a window's reloads, its counts) find them again; once no read or write
// has ended for idleReleaseDelay(), the connections give back what they
// cached, so a library left open and idle holds no page cache. That needs
// a QCoreApplication (without one the pages stay).
//
// Failures are DatabaseError (see its Kind), except that a callback's own
// exception passes through unchanged after the rollback.
#include "Database/Connection.h"
#include "Database/DatabaseError.h"
#include "Database/Migrator.h"
#include "Database/ReadBeside.h"
#include "Support/OffThread.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace frondel {

class AppDatabase : public std::enable_shared_from_this<AppDatabase>
{
    struct Private;

public:
    using Step = std::function<void(Connection &)>;

    // Opens (creating when absent) the file at `path`, runs `beforeMigrating`
    // once in a read transaction on a read-only connection that sees the file
    // as it was, then runs every pending migration of migrator() on the
    // writer. Throws, and keeps nothing open:
    //  - DatabaseError(Open) when the file cannot be opened or created or is
    //    no SQLite database (before the step runs);
    //  - DatabaseError(NotLibrary) when the file holds tables but no record
    //    of the migrator's (another program's database): nothing in it, nor
    //    beside it, was changed;
    //  - what the step throws, unchanged (a write in the step fails with
    //    SQLite's read-only error), and then no migration runs;
    //  - the failing migration's DatabaseError; it left no trace and the
    //    migrations before it stay applied.
    static std::shared_ptr<AppDatabase> open(const QString &path, const Step &beforeMigrating = {});
    // The same with another migration list (tests, and fixtures that stop at
    // an old schema).
    static std::shared_ptr<AppDatabase> open(const QString &path, const Migrator &migrator,
                                             const Step &beforeMigrating = {});

    // The ordered list of the library's migrations, built anew on each call.
    static Migrator migrator();

    // Closes the database for good (see "Closing" above); blocks until no
    // connection of it is open. GUI thread, outside any read or write of
    // this database. A second call does nothing.
    void close();
    // Whether close() has begun.
    bool isClosing() const;
    // The first step of a close that waits for other work before it:
    // background reads and background writes stop as close() stops them
    // (under way, waiting, or asked for later); everything else goes on.
    // Any thread.
    void stopBackgroundWork();

    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;
    ~AppDatabase();

    const QString &path() const;

    enum class ReadClass { Foreground, Background, List };

    // One read transaction on a reader. Returns what fn returns.
    template <typename Fn>
    auto read(Fn &&fn) -> std::invoke_result_t<Fn, Connection &>
    {
        Lease lease = leaseReader(ReadClass::Foreground);
        return readIn(lease.connection(), std::forward<Fn>(fn));
    }

    // The same for bulk work: waits while taking a reader would leave the
    // pool none for a foreground read.
    template <typename Fn>
    auto backgroundRead(Fn &&fn) -> std::invoke_result_t<Fn, Connection &>
    {
        Lease lease = leaseReader(ReadClass::Background);
        return readIn(lease.connection(), std::forward<Fn>(fn));
    }

    // A read beside one already under way, for work split across
    // connections: runs fn in a read transaction of its own on a pool reader
    // and returns true, when a reader is free beyond the one always left for
    // a window's list; else returns false at once without running fn. Never
    // waits for a reader. Its snapshot may be newer than the other read's.
    bool readBeside(const std::function<void(Connection &)> &fn);
    // readBeside() as a callable for work that splits its reads (it holds
    // the database while it lives).
    using ReadBeside = frondel::ReadBeside;
    ReadBeside readsBeside();

    // One IMMEDIATE write transaction on the writer. Returns what fn returns.
    template <typename Fn>
    auto write(Fn &&fn) -> std::invoke_result_t<Fn, Connection &>
    {
        Lease lease = leaseWriter(WriteClass::Finished);
        return inTransaction(lease.connection(), Transaction::Write, std::forward<Fn>(fn));
    }

    // Runs fn on the writer outside any transaction (for statements such as
    // VACUUM or pragmas that must not run inside one).
    template <typename Fn>
    auto withWriter(Fn &&fn) -> std::invoke_result_t<Fn, Connection &>
    {
        Lease lease = leaseWriter(WriteClass::Finished);
        return fn(lease.connection());
    }

    // Off-thread read/write; `done` gets the Result on the GUI thread,
    // unless `context` (which must live on the GUI thread) died first.
    // Needs a QCoreApplication.
    template <typename T>
    void asyncRead(QObject *context, std::function<T(Connection &)> work, std::function<void(Result<T>)> done)
    {
        runAsync<T>(context, Access::Read, std::move(work), std::move(done));
    }
    template <typename T>
    void asyncBackgroundRead(QObject *context, std::function<T(Connection &)> work, std::function<void(Result<T>)> done)
    {
        runAsync<T>(context, Access::BackgroundRead, std::move(work), std::move(done));
    }
    template <typename T>
    void asyncListRead(QObject *context, std::function<T(Connection &)> work, std::function<void(Result<T>)> done)
    {
        runAsync<T>(context, Access::ListRead, std::move(work), std::move(done));
    }
    template <typename T>
    void asyncWrite(QObject *context, std::function<T(Connection &)> work, std::function<void(Result<T>)> done)
    {
        QPointer<QObject> guard(context);
        queueWrite([guard, work = std::move(work), done = std::move(done)](AppDatabase &db) mutable {
            auto result = std::make_shared<Result<T>>(Result<T>::capture([&] { return db.write(work); }));
            postToGuiThread([guard, done = std::move(done), result]() mutable {
                if (guard)
                    done(std::move(*result));
            });
        });
    }
    // A write nobody waits for and whose loss costs only time (it is done
    // again at the next open): a close stops it, and it rolls back.
    template <typename T>
    void asyncBackgroundWrite(QObject *context, std::function<T(Connection &)> work,
                              std::function<void(Result<T>)> done)
    {
        runAsync<T>(context, Access::BackgroundWrite, std::move(work), std::move(done));
    }

    // Hands the memory the heap holds free back to the system, where the
    // platform's allocator can (glibc's trim); else does nothing. For a
    // thread that has just freed the copies of a big read: the allocator
    // keeps freed blocks of every thread's arena otherwise.
    static void trimHeap() noexcept;
    // trimHeap() soon on a pool thread, so the caller's result is not held
    // up; callable from any thread (nothing happens without an application).
    static void trimHeapSoon();

    // Tests: `hook` runs on a pool thread that has taken an asyncWrite()'s
    // work from the queue, before the write begins (empty: none). Set it
    // while no asyncWrite() is under way.
    static void setQueuedWriteTakenHook(std::function<void()> hook);

    // Where asyncListRead runs (tests wait for it as for the work pool).
    static QThreadPool &listReadPool();

    // The number of the pool's reader connections, besides the GUI
    // thread's own: enough for a window's list and its counts with the
    // reads they lend work to (readBeside), and a foreground read, at once.
    static constexpr int kReaderCount = 7;

    // How long the connections keep their cached pages after the last read
    // or write ended.
    static constexpr std::chrono::milliseconds kIdleReleaseDelay{10000};
    std::chrono::milliseconds idleReleaseDelay() const;
    // Another delay for this database (tests), counted from now.
    void setIdleReleaseDelay(std::chrono::milliseconds delay);
    // How many of them foreground reads may hold at once: one is always left
    // for a window's list.
    static constexpr int kForegroundReaderCount = kReaderCount - 1;
    // How many of them background reads may hold at once: one is always
    // left for a foreground read, and one for a list.
    static constexpr int kBackgroundReaderCount = kReaderCount - 2;

private:
    explicit AppDatabase(std::unique_ptr<Private> d);

    // A connection lent for one call; gives it back when destroyed.
    class Lease
    {
    public:
        Lease(Private *pool, Connection *connection, bool isWriter)
            : m_pool(pool), m_connection(connection), m_isWriter(isWriter)
        {
        }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease() { giveBack(m_pool, m_connection, m_isWriter); }
        Connection &connection() const { return *m_connection; }

    private:
        Private *m_pool;
        Connection *m_connection;
        bool m_isWriter;
    };
    Lease leaseReader(ReadClass readClass);
    // An idle (or new) pool reader when more than `spare` stay free, else
    // null (also once closing); never waits. Called with readersMutex held;
    // the caller gives the reader back through a Lease.
    Connection *takeReader(int spare);
    // A write a close finishes, or one it stops (a background write).
    enum class WriteClass { Finished, Background };
    Lease leaseWriter(WriteClass writeClass);
    // A pool reader, opened with the close's interruption in place.
    std::unique_ptr<Connection> openReader(int cacheKiB);
    // asyncWrite()'s work, run by a pool thread or, when the close comes
    // first, by close() itself; whichever takes it first runs it, once.
    void queueWrite(std::function<void(AppDatabase &)> run);
    void runQueuedWrite(quint64 ticket);
    // A read transaction on `c`; an interruption by close() becomes
    // DatabaseError(Closed).
    template <typename Fn>
    auto readIn(Connection &c, Fn &&fn) -> std::invoke_result_t<Fn, Connection &>
    {
        try {
            return inTransaction(c, Transaction::Read, std::forward<Fn>(fn));
        } catch (const DatabaseError &e) {
            rethrowClosed(e);
            throw;
        }
    }
    // Throws DatabaseError(Closed) in place of `error` when close() (or
    // stopBackgroundWork(), for an interruption) ended the read; else
    // returns.
    void rethrowClosed(const DatabaseError &error) const;
    static void giveBack(Private *pool, Connection *connection, bool isWriter) noexcept;
    // Notes that a connection came back, and makes sure a release is due
    // idleReleaseDelay() after the last one.
    static void noteUse(Private *pool) noexcept;
    // On the GUI thread, when a release may be due: releases when the pool
    // has been idle long enough, else looks again when it would be.
    void releaseWhenIdle();
    // Every connection not in use lets go of its cached pages.
    void releaseCachedPages() noexcept;

    enum class Transaction { Read, Write };
    template <typename Fn>
    static auto inTransaction(Connection &c, Transaction kind, Fn &&fn) -> std::invoke_result_t<Fn, Connection &>
    {
        begin(c, kind);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Fn, Connection &>>) {
                fn(c);
                commit(c);
            } else {
                auto result = fn(c);
                commit(c);
                return result;
            }
        } catch (...) {
            rollbackQuietly(c);
            throw;
        }
    }
    static void begin(Connection &c, Transaction kind);
    static void commit(Connection &c);
    static void rollbackQuietly(Connection &c) noexcept;

    enum class Access { Read, BackgroundRead, ListRead, BackgroundWrite };
    template <typename T>
    void runAsync(QObject *context, Access access, std::function<T(Connection &)> work,
                  std::function<void(Result<T>)> done)
    {
        std::shared_ptr<AppDatabase> self = shared_from_this();
        runOffThread<T>(
            access == Access::ListRead ? listReadPool() : workPool(), context,
            [self, access, work = std::move(work)]() -> T {
                switch (access) {
                case Access::BackgroundWrite: {
                    Lease lease = self->leaseWriter(WriteClass::Background);
                    return inTransaction(lease.connection(), Transaction::Write, work);
                }
                case Access::BackgroundRead:
                    return self->backgroundRead(work);
                case Access::ListRead: {
                    Lease lease = self->leaseReader(ReadClass::List);
                    return self->readIn(lease.connection(), work);
                }
                case Access::Read:
                    break;
                }
                return self->read(work);
            },
            std::move(done));
    }

    std::unique_ptr<Private> d;
};

} // namespace frondel
