#include "Database/AppDatabase.h"
#include "Database/DatabaseMessages.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <mutex>
// AddressSanitizer brings its own allocator: glibc's trim would walk an
// arena nothing ever allocated from.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define FRONDEL_TRIMS_HEAP 1
#include <malloc.h>
#endif
#include <sqlite3.h>

namespace frondel {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// Page cache per connection, in KiB (SQLite's negative form), by role.
// Every connection sorts and builds its temporary tables in memory
// (temp_store = MEMORY): with temporary files, a sort spills to disk once
// it outgrows the page cache, and ordering a listing of 100,000 clips or
// grouping the sidebar counts would write and read back files on every
// reload. So no connection needs a big cache for its sorts, and the pool's
// readers keep SQLite's default 2 MiB: they stream whole tables (a listing
// of every clip, the counts, the indexes' pass), where a bigger cache only
// holds pages read once. Filling 16 MiB each was what made the reads of an
// open (fresh connections, several side by side) take twice as long as the
// same reads later. The writer and the GUI thread's reader do short reads
// and writes of a few clips again and again and keep 4 MiB. A background
// read still lets go of the pages it cached when it ends (see giveBack).
constexpr int kPoolReaderCacheKiB = 2 * 1024;
constexpr int kWriterCacheKiB = 4 * 1024;
constexpr int kGuiReaderCacheKiB = 4 * 1024;

// The writer's checkpoints. SQLite's own automatic checkpoint runs inside
// the commit that leaves 1,000 pages or more in the write-ahead log, on the
// thread that wrote: mostly the GUI thread, where copying a big edit's pages
// back into the library file took a few hundred milliseconds. The writer
// leaves them to a pool thread instead: after such a commit, one passive
// checkpoint runs on a connection of its own (it waits for no reader and no
// writer; what it could not copy is copied after a later commit).
constexpr int kCheckpointPages = 1000;
constexpr int kCheckpointerCacheKiB = 256;

std::unique_ptr<Connection> openConnection(const QString &path, bool readOnly, int cacheKiB);

struct Checkpointer
{
    QString path;
    std::atomic_bool queued{false};
    std::mutex mutex; // held while the connection is used
    std::unique_ptr<Connection> connection; // opened on first use

    void run() noexcept
    {
        {
            std::lock_guard lock(mutex);
            try {
                if (!connection)
                    connection = openConnection(path, false, kCheckpointerCacheKiB);
                sqlite3_wal_checkpoint_v2(connection->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                          nullptr);
            } catch (...) {
                // Left for the next commit past the threshold, or for the
                // last connection's close, which checkpoints everything.
            }
        }
        queued.store(false);
    }
};

// The writer's commit hook (sqlite3_wal_hook): `context` is the database's
// own hold on its Checkpointer; the job holds it weakly, so a late job finds
// it gone with the database.
int queueCheckpoint(void *context, sqlite3 *, const char *, int pages)
{
    const std::shared_ptr<Checkpointer> &checkpointer = *static_cast<std::shared_ptr<Checkpointer> *>(context);
    if (pages < kCheckpointPages || checkpointer->queued.exchange(true))
        return SQLITE_OK;
    QThreadPool::globalInstance()->start([weak = std::weak_ptr<Checkpointer>(checkpointer)]() {
        if (const std::shared_ptr<Checkpointer> alive = weak.lock())
            alive->run();
    });
    return SQLITE_OK;
}

// SQLite's process-wide settings, before its first use. Its memory
// statistics take one global lock around every allocation and free, which
// every connection's page cache and every row's values go through: the
// reads of an open (the first page, the counts, the whole list, on fresh
// connections side by side) queued on that lock. Nothing reads the
// statistics. When something used SQLite first the call is refused and the
// default stays, which changes only speed.
void configureSqliteOnce()
{
    static std::once_flag once;
    std::call_once(once, []() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

std::unique_ptr<Connection> openConnection(const QString &path, bool readOnly, int cacheKiB)
{
    configureSqliteOnce();
    sqlite3 *db = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
        | SQLITE_OPEN_NOMUTEX;
    const QByteArray utf8 = path.toUtf8();
    const int rc = sqlite3_open_v2(utf8.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DatabaseError(DatabaseError::Kind::Open, sqliteMessage(rc, message), rc, path);
    }
    auto connection = std::make_unique<Connection>(db, readOnly);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    try {
        // Touches the file: a file that is not a database fails here.
        if (!readOnly)
            connection->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        else
            connection->execute(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        connection->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        connection->execute(QStringLiteral("PRAGMA cache_size = -%1").arg(cacheKiB));
        connection->execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
    } catch (const DatabaseError &e) {
        throw DatabaseError(DatabaseError::Kind::Open, e.description(), e.sqliteCode(), path);
    }
    return connection;
}

} // namespace

struct AppDatabase::Private
{
    QString path;
    // Before the writer, which outlives it: the writer's hook points here.
    std::shared_ptr<Checkpointer> checkpointer;
    std::unique_ptr<Connection> writer;
    std::mutex writerMutex;
    // The thread that holds the writer, to catch a nested write on the same
    // thread (which would otherwise deadlock on writerMutex). Read by other
    // threads without the mutex, hence atomic.
    std::atomic<Qt::HANDLE> writerOwner{nullptr};

    std::mutex readersMutex;
    std::condition_variable readerFree;
    std::vector<std::unique_ptr<Connection>> readers; // opened lazily up to kReaderCount
    std::vector<Connection *> idle;
    // The GUI thread's own reader, opened on its first read: its short reads
    // never queue behind background reads that hold the pool for seconds
    // (an index rebuild, a listing of every clip). A read nested in another
    // on the GUI thread takes a pool reader.
    std::unique_ptr<Connection> guiReader;
    bool guiReaderLent = false;
    // The pool readers lent to background reads (at most
    // kBackgroundReaderCount), whose cached pages go when they come back.
    std::vector<Connection *> inBackgroundRead;

    // The idle release (noteUse(), releaseWhenIdle()).
    std::weak_ptr<AppDatabase> self; // set once by open(), before any use
    std::atomic<qint64> idleDelayMs{kIdleReleaseDelay.count()};
    std::atomic<qint64> lastUseMs{0}; // steady clock, when a connection last came back
    std::atomic_bool releaseDue{false}; // a look at the pool is scheduled
};

namespace {
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// After `delay`, on the GUI thread, asks the database (while it lives)
// whether its connections may let go of their pages.
void lookWhenIdle(std::weak_ptr<AppDatabase> weak, qint64 delay, QCoreApplication *app,
                  void (AppDatabase::*look)())
{
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(delay, 0)), app, [weak = std::move(weak), look] {
        if (const std::shared_ptr<AppDatabase> db = weak.lock())
            (db.get()->*look)();
    });
}
} // namespace

AppDatabase::AppDatabase(std::unique_ptr<Private> p) : d(std::move(p)) {}

AppDatabase::~AppDatabase() = default;

namespace {
// Two threads: two windows may list at once; more would only wait for the
// one reader left for lists.
struct ListReadPool : QThreadPool
{
    ListReadPool() { setMaxThreadCount(2); }
};
Q_GLOBAL_STATIC(ListReadPool, listReads)
} // namespace

QThreadPool &AppDatabase::listReadPool() { return *listReads(); }

const QString &AppDatabase::path() const { return d->path; }

std::shared_ptr<AppDatabase> AppDatabase::open(const QString &path, const Step &beforeMigrating)
{
    return open(path, migrator(), beforeMigrating);
}

std::shared_ptr<AppDatabase> AppDatabase::open(const QString &path, const Migrator &migrator,
                                               const Step &beforeMigrating)
{
    auto p = std::make_unique<Private>();
    p->path = path;
    p->writer = openConnection(path, false, kWriterCacheKiB);
    p->checkpointer = std::make_shared<Checkpointer>();
    p->checkpointer->path = path;
    // Replaces SQLite's automatic checkpoint, which is also a WAL hook.
    sqlite3_wal_hook(p->writer->handle(), &queueCheckpoint, &p->checkpointer);
    std::shared_ptr<AppDatabase> db(new AppDatabase(std::move(p)));
    db->d->self = db;
    if (beforeMigrating)
        db->read([&](Connection &c) { beforeMigrating(c); });
    {
        Lease lease = db->leaseWriter();
        migrator.migrate(lease.connection());
    }
    return db;
}

AppDatabase::Lease AppDatabase::leaseWriter()
{
    const Qt::HANDLE self = QThread::currentThreadId();
    if (d->writerOwner.load() == self)
        throw DatabaseError(DatabaseError::Kind::Misuse,
                            QStringLiteral("A write was started inside another write on the same thread."));
    d->writerMutex.lock();
    d->writerOwner.store(self);
    return Lease(d.get(), d->writer.get(), true);
}

AppDatabase::Lease AppDatabase::leaseReader(ReadClass readClass)
{
    const QCoreApplication *app = QCoreApplication::instance();
    const bool onGuiThread = app && QThread::currentThread() == app->thread();
    std::unique_lock lock(d->readersMutex);
    if (onGuiThread && !d->guiReaderLent) {
        if (!d->guiReader)
            d->guiReader = openConnection(d->path, true, kGuiReaderCacheKiB);
        d->guiReaderLent = true;
        return Lease(d.get(), d->guiReader.get(), false);
    }
    // A foreground read takes a reader only when another stays free (idle,
    // or not opened yet) for the next list read; a background read only
    // when two do.
    const int spare = readClass == ReadClass::Background ? 2 : readClass == ReadClass::Foreground ? 1 : 0;
    for (;;) {
        if (Connection *c = takeReader(spare)) {
            if (readClass == ReadClass::Background)
                d->inBackgroundRead.push_back(c);
            return Lease(d.get(), c, false);
        }
        d->readerFree.wait(lock);
    }
}

Connection *AppDatabase::takeReader(int spare)
{
    const int free = int(d->idle.size()) + kReaderCount - int(d->readers.size());
    if (free <= spare)
        return nullptr;
    if (d->idle.empty()) {
        d->readers.push_back(openConnection(d->path, true, kPoolReaderCacheKiB));
        return d->readers.back().get();
    }
    Connection *c = d->idle.back();
    d->idle.pop_back();
    return c;
}

bool AppDatabase::readBeside(const std::function<void(Connection &)> &fn)
{
    Connection *connection = nullptr;
    {
        // Only as a foreground read would: one reader stays for a list.
        std::lock_guard lock(d->readersMutex);
        connection = takeReader(1);
    }
    if (!connection)
        return false;
    Lease lease(d.get(), connection, false);
    inTransaction(lease.connection(), Transaction::Read, fn);
    return true;
}

void AppDatabase::giveBack(Private *pool, Connection *connection, bool isWriter) noexcept
{
    if (isWriter) {
        pool->writerOwner.store(nullptr);
        pool->writerMutex.unlock();
        noteUse(pool);
        return;
    }
    bool afterBackgroundRead = false;
    {
        std::lock_guard lock(pool->readersMutex);
        if (connection == pool->guiReader.get()) {
            pool->guiReaderLent = false;
            noteUse(pool);
            return;
        }
        auto &background = pool->inBackgroundRead;
        const auto it = std::find(background.begin(), background.end(), connection);
        if (it != background.end()) {
            background.erase(it);
            afterBackgroundRead = true;
        }
    }
    // Still lent, so no other thread uses it meanwhile. A foreground read
    // that gets it next reads its pages again from the file (the system's
    // cache, in practice), as it would after any write to the library.
    if (afterBackgroundRead) {
        sqlite3_db_release_memory(connection->handle());
        // The pages were thousands of small blocks amid the heap: without a
        // trim the process keeps their memory after SQLite freed them.
        trimHeap();
    }
    {
        std::lock_guard lock(pool->readersMutex);
        pool->idle.push_back(connection);
    }
    // Every waiter: a background read woken by one would go back to sleep
    // while a foreground read that could run went on waiting.
    pool->readerFree.notify_all();
    noteUse(pool);
}

std::chrono::milliseconds AppDatabase::idleReleaseDelay() const
{
    return std::chrono::milliseconds(d->idleDelayMs.load());
}

void AppDatabase::setIdleReleaseDelay(std::chrono::milliseconds delay)
{
    d->idleDelayMs.store(delay.count());
    // A look already scheduled keeps the old delay: schedule one with the new.
    d->releaseDue.store(false);
    noteUse(d.get());
}

void AppDatabase::noteUse(Private *pool) noexcept
{
    pool->lastUseMs.store(steadyMs());
    if (pool->releaseDue.exchange(true))
        return; // the scheduled look sees this use and waits longer
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        pool->releaseDue.store(false);
        return;
    }
    try {
        // The timer lives on the GUI thread; this may be any thread.
        QMetaObject::invokeMethod(
            app,
            [weak = pool->self, delay = pool->idleDelayMs.load(), app] {
                lookWhenIdle(weak, delay, app, &AppDatabase::releaseWhenIdle);
            },
            Qt::QueuedConnection);
    } catch (...) {
        pool->releaseDue.store(false);
    }
}

void AppDatabase::releaseWhenIdle()
{
    QCoreApplication *app = QCoreApplication::instance();
    const qint64 idleFor = steadyMs() - d->lastUseMs.load();
    const qint64 delay = d->idleDelayMs.load();
    if (idleFor < delay && app) {
        lookWhenIdle(d->self, delay - idleFor, app, &AppDatabase::releaseWhenIdle);
        return;
    }
    d->releaseDue.store(false);
    // This is the GUI thread, the only one its reader serves.
    bool guiReaderFree = false;
    {
        std::lock_guard lock(d->readersMutex);
        guiReaderFree = d->guiReader && !d->guiReaderLent;
    }
    if (guiReaderFree)
        sqlite3_db_release_memory(d->guiReader->handle());
    QThreadPool::globalInstance()->start([weak = d->self] {
        if (const std::shared_ptr<AppDatabase> db = weak.lock())
            db->releaseCachedPages();
    });
}

void AppDatabase::releaseCachedPages() noexcept
{
    // Out of the idle list while they let go, so no read takes one meanwhile.
    std::vector<Connection *> idle;
    {
        std::lock_guard lock(d->readersMutex);
        idle.swap(d->idle);
    }
    for (Connection *c : idle)
        sqlite3_db_release_memory(c->handle());
    {
        std::lock_guard lock(d->readersMutex);
        d->idle.insert(d->idle.end(), idle.begin(), idle.end());
    }
    d->readerFree.notify_all();
    {
        // A write under way keeps its pages; the next idle release takes them.
        std::unique_lock writer(d->writerMutex, std::try_to_lock);
        if (writer.owns_lock())
            sqlite3_db_release_memory(d->writer->handle());
    }
    trimHeap();
}

void AppDatabase::trimHeap() noexcept
{
#ifdef FRONDEL_TRIMS_HEAP
    malloc_trim(0);
#endif
}

void AppDatabase::trimHeapSoon()
{
    // Handed out from the GUI thread: a read can still be running while the
    // program ends, after the global pool is gone, but while the application
    // lives its pool does.
    postToGuiThread([]() { QThreadPool::globalInstance()->start([]() { trimHeap(); }); });
}

AppDatabase::ReadBeside AppDatabase::readsBeside()
{
    return [self = shared_from_this()](const std::function<void(Connection &)> &work) {
        return self->readBeside(work);
    };
}

// Through prepare(), not execute(): the compiled statements are cached, and
// these two run around every read and write.
void AppDatabase::begin(Connection &c, Transaction kind)
{
    c.prepare(kind == Transaction::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN DEFERRED")).run();
}

void AppDatabase::commit(Connection &c)
{
    c.prepare(QStringLiteral("COMMIT")).run();
}

void AppDatabase::rollbackQuietly(Connection &c) noexcept
{
    if (sqlite3_get_autocommit(c.handle()))
        return; // SQLite already ended the transaction
    try {
        c.execute(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // Nothing more can be done: the connection reports its own state on next use.
    }
}

} // namespace frondel
