#pragma once
// The open library's handle on library.db: a pool of one writer connection
// and a few read-only reader connections in write-ahead-log mode, with
// foreign keys enforced on every connection and a 5 s busy timeout (the
// command-line tool shares the file: a write waits for its lock instead of
// failing).
//
// Ownership: held as std::shared_ptr. Library holds one; off-thread work
// captures a copy so closing a library never frees a pool under a running
// task. The pool closes when the last holder lets go.
//
// Threads: read() and write() may be called from any thread and block until
// a connection is free. Writes are serialised on the single writer; each is
// one IMMEDIATE transaction, committed when the callback returns and rolled
// back whole when it throws. Reads run on reader connections inside one read
// transaction and see the last committed snapshot. A write callback must not
// call write() again (it throws DatabaseError::Misuse); read through the
// connection it was given instead. asyncRead/asyncWrite run on the global
// thread pool and deliver the Result on the GUI thread through `context`
// (dropped when the context is gone).
#include "Database/Connection.h"
#include "Database/DatabaseError.h"
#include "Database/Migrator.h"
#include "Support/Result.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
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
    // once on a read-only connection that sees the file as it was, then runs
    // every pending migration of migrator(). Throws DatabaseError (or what
    // the step throws); on failure nothing stays open.
    static std::shared_ptr<AppDatabase> open(const QString &path, const Step &beforeMigrating = {});
    // The same with another migration list (tests, and fixtures that stop at
    // an old schema).
    static std::shared_ptr<AppDatabase> open(const QString &path, const Migrator &migrator,
                                             const Step &beforeMigrating = {});

    // The ordered list of the library's migrations, built anew on each call.
    static Migrator migrator();

    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;
    ~AppDatabase();

    const QString &path() const;

    // One read transaction on a reader. Returns what fn returns.
    template <typename Fn>
    auto read(Fn &&fn) -> std::invoke_result_t<Fn, Connection &>
    {
        Lease lease = leaseReader();
        return inTransaction(*lease.connection, "BEGIN DEFERRED", std::forward<Fn>(fn));
    }

    // One IMMEDIATE write transaction on the writer. Returns what fn returns.
    template <typename Fn>
    auto write(Fn &&fn) -> std::invoke_result_t<Fn, Connection &>
    {
        Lease lease = leaseWriter();
        return inTransaction(*lease.connection, "BEGIN IMMEDIATE", std::forward<Fn>(fn));
    }

    // Runs fn on the writer outside any transaction (for statements such as
    // VACUUM or pragmas that must not run inside one).
    template <typename Fn>
    auto withWriter(Fn &&fn) -> std::invoke_result_t<Fn, Connection &>
    {
        Lease lease = leaseWriter();
        return fn(*lease.connection);
    }

    // Off-thread read/write; `done` gets the Result on the GUI thread of
    // `context`, unless `context` died first.
    template <typename T>
    void asyncRead(QObject *context, std::function<T(Connection &)> work, std::function<void(Result<T>)> done)
    {
        runAsync<T>(context, false, std::move(work), std::move(done));
    }
    template <typename T>
    void asyncWrite(QObject *context, std::function<T(Connection &)> work, std::function<void(Result<T>)> done)
    {
        runAsync<T>(context, true, std::move(work), std::move(done));
    }

    // The number of reader connections (fixed when opened).
    static constexpr int kReaderCount = 4;

private:
    explicit AppDatabase(std::unique_ptr<Private> d);

    struct Lease
    {
        Connection *connection = nullptr;
        std::function<void()> release;
        Lease() = default;
        Lease(Connection *c, std::function<void()> r) : connection(c), release(std::move(r)) {}
        Lease(Lease &&o) noexcept : connection(o.connection), release(std::move(o.release)) { o.release = nullptr; }
        Lease(const Lease &) = delete;
        ~Lease()
        {
            if (release)
                release();
        }
    };
    Lease leaseReader();
    Lease leaseWriter();

    template <typename Fn>
    static auto inTransaction(Connection &c, const char *begin, Fn &&fn) -> std::invoke_result_t<Fn, Connection &>
    {
        c.execute(QString::fromLatin1(begin));
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Fn, Connection &>>) {
                fn(c);
                c.execute(QStringLiteral("COMMIT"));
            } else {
                auto result = fn(c);
                c.execute(QStringLiteral("COMMIT"));
                return result;
            }
        } catch (...) {
            rollbackQuietly(c);
            throw;
        }
    }
    static void rollbackQuietly(Connection &c);

    template <typename T>
    void runAsync(QObject *context, bool isWrite, std::function<T(Connection &)> work,
                  std::function<void(Result<T>)> done)
    {
        std::shared_ptr<AppDatabase> self = shared_from_this();
        QPointer<QObject> guard(context);
        QThreadPool::globalInstance()->start([self, guard, isWrite, work = std::move(work), done = std::move(done)]() {
            Result<T> result = Result<T>::capture([&]() {
                if constexpr (std::is_void_v<T>) {
                    if (isWrite)
                        self->write(work);
                    else
                        self->read(work);
                } else {
                    return isWrite ? self->write(work) : self->read(work);
                }
            });
            if (!guard)
                return;
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, done, result = std::move(result)]() mutable {
                    if (guard)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

    std::unique_ptr<Private> d;
};

} // namespace frondel
