#include "Database/AppDatabase.h"
#include "Database/DatabaseMessages.h"
#include "Support/RegularFile.h"
#include "Support/WorkPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include <fcntl.h>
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
// writer).
//
// A passive checkpoint copies only the pages no read under way still needs:
// after a write to every clip, the window's reloads and panels are reading
// the snapshot before it, and the checkpoint copies little. What it left is
// owed, and copied once a read ends (or after the next commit); else the
// close of the last connection copied the whole log, on the GUI thread,
// which took a second after a paste onto 100,000 clips.
//
// A log that held a big write is emptied once it is all copied and no read
// is using it (a truncating checkpoint that waits for nobody): the close
// removes the log file, and giving back the pages of a log of hundreds of
// megabytes held the GUI thread a fifth of a second there.
constexpr int kCheckpointPages = 1000;
constexpr int kTruncatePages = 2000;
constexpr int kCheckpointerCacheKiB = 256;

std::unique_ptr<Connection> openConnection(const QString &path, bool readOnly, int cacheKiB);

// Lets the system drop the cached pages of the library's write-ahead log.
// The close of the last connection removes the log, and the system gives
// back the pages it caches of it on the closing thread: after a write to
// every clip of a big library, a log of hundreds of megabytes that the
// background writes kept from being emptied held the GUI thread 0.1-0.8 s
// there. Done on the pool once such a log is all copied back, so only
// frames written since stay cached; a read of an older snapshot reads its
// frames from the disk meanwhile. Opened as every file of the library is
// (a link refused, only a regular file); nothing is read or written.
void dropCachedLog(const QString &databasePath) noexcept
{
    try {
        const files::OpenedFile log =
            files::OpenedFile::open(databasePath + QStringLiteral("-wal"), files::AtName::RefuseLink);
        ::posix_fadvise(log.descriptor(), 0, 0, POSIX_FADV_DONTNEED);
    } catch (...) {
        // No log there (emptied and removed meanwhile), or not a file of
        // ours: nothing to let go of.
    }
}

struct Checkpointer
{
    QString path;
    std::atomic_bool queued{false}; // a run is queued or under way
    std::atomic_bool owed{false};   // the last run left pages in the log, or a big log to empty
    std::atomic_bool again{false};  // a read ended since the run under way began
    std::atomic_bool committed{false}; // a big commit landed since the run under way began
    std::mutex mutex; // held while the connection is used
    std::unique_ptr<Connection> connection; // opened on first use
    bool closed = false; // under `mutex`: the database closed, no connection opens again
    bool cacheDropped = false; // under `mutex`: the big log copied but not emptied left the cache

    // Runs passive checkpoints until one copies the whole log, or until no
    // read ended while the last one ran (a read's end queues the next); and
    // once more after a big commit that landed while one ran (its pages
    // came after those that run saw).
    void run() noexcept
    {
        for (;;) {
            again.store(false);
            committed.store(false);
            bool left = false;
            {
                std::lock_guard lock(mutex);
                try {
                    // Once closed, the writer's close copies what is left.
                    if (!connection && !closed) {
                        connection = openConnection(path, false, kCheckpointerCacheKiB);
                        // A truncating checkpoint gives up at once where it
                        // would wait for a read or a write.
                        sqlite3_busy_timeout(connection->handle(), 0);
                    }
                    if (connection) {
                        int logged = 0;
                        int copied = 0;
                        const int rc = sqlite3_wal_checkpoint_v2(connection->handle(), nullptr,
                                                                 SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
                        left = rc != SQLITE_OK || copied < logged;
                        // Busy while a read still uses the log: tried again
                        // when one ends.
                        const bool big = !left && logged >= kTruncatePages;
                        if (big)
                            left = sqlite3_wal_checkpoint_v2(connection->handle(), nullptr,
                                                             SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr)
                                != SQLITE_OK;
                        // Copied whole but not emptied: a read or a write
                        // still uses it. Its cached pages go now, once.
                        const bool keptBig = big && left;
                        if (keptBig && !cacheDropped)
                            dropCachedLog(path);
                        cacheDropped = keptBig;
                    }
                } catch (...) {
                    // Left for the next commit past the threshold, or for the
                    // last connection's close, which checkpoints everything.
                }
            }
            owed.store(left);
            queued.store(false);
            const bool more = (left && again.load()) || committed.load();
            if (!more || queued.exchange(true))
                return;
        }
    }

    // Waits for a checkpoint under way, closes the connection, and opens
    // none again.
    void close() noexcept
    {
        std::lock_guard lock(mutex);
        closed = true;
        connection.reset();
    }
};

void startCheckpoint(const std::shared_ptr<Checkpointer> &checkpointer)
{
    workPool().start([weak = std::weak_ptr<Checkpointer>(checkpointer)]() {
        if (const std::shared_ptr<Checkpointer> alive = weak.lock())
            alive->run();
    });
}

// The writer's commit hook (sqlite3_wal_hook): `context` is the database's
// own hold on its Checkpointer; the job holds it weakly, so a late job finds
// it gone with the database.
int queueCheckpoint(void *context, sqlite3 *, const char *, int pages)
{
    const std::shared_ptr<Checkpointer> &checkpointer = *static_cast<std::shared_ptr<Checkpointer> *>(context);
    if (pages < kCheckpointPages && !checkpointer->owed.load())
        return SQLITE_OK;
    // A run under way goes once more for these pages.
    checkpointer->committed.store(true);
    if (checkpointer->queued.exchange(true))
        return SQLITE_OK;
    startCheckpoint(checkpointer);
    return SQLITE_OK;
}

// A read or a write has ended: it may have been what held the last
// checkpoint back.
void checkpointOwedPages(const std::shared_ptr<Checkpointer> &checkpointer)
{
    if (!checkpointer->owed.load())
        return;
    checkpointer->again.store(true);
    if (!checkpointer->queued.exchange(true))
        startCheckpoint(checkpointer);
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

// An open that failed before anything was changed, naming the file.
DatabaseError unreadable(const QString &path, int code, const QString &message)
{
    return DatabaseError(DatabaseError::Kind::Open,
                         QStringLiteral("“%1” could not be opened as a library's database: %2")
                             .arg(path, sqliteMessage(code, message)),
                         code, path);
}

// The names of the tables the database at `uri` holds (SQLite's own left
// out), read on a connection of its own. Throws DatabaseError(Open), with
// `path` as the detail, when it is no database or cannot be read.
QStringList tablesAt(const QByteArray &uri, const QString &path)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw unreadable(path, rc, message);
    }
    Connection connection(db, true);
    sqlite3_extended_result_codes(db, 1);
    QStringList tables;
    try {
        connection.forEach(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                          "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"),
                           [&](const Statement &s) { tables << s.text(0); });
    } catch (const DatabaseError &e) {
        throw unreadable(path, e.sqliteCode(), e.description());
    }
    return tables;
}

QByteArray fileUri(const QString &path, const char *query)
{
    return "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + '?' + query;
}

// The tables of the file at `path` as it stands, read without changing a
// byte of it or of the files beside it, and without making any:
//  - with a write-ahead log and its shared-memory index beside it (another
//    connection has it open, or was killed), through both, the index taken
//    read-only (SQLite then keeps its own copy of a stale one in memory);
//  - else in SQLite's immutable form, which reads the main file alone. A
//    log without its index may still hold tables the main file does not
//    have yet (a kill before the log was copied back): when the main file
//    holds none, both are copied into a temporary folder and read there.
// A missing or empty file holds no table.
QStringList storedTables(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo log(path + QStringLiteral("-wal"));
    const bool hasIndex = QFileInfo::exists(path + QStringLiteral("-shm"));
    if (!file.exists())
        return {};
    const bool hasLog = log.exists() && log.size() > 0;
    if (log.exists() && hasIndex) {
        try {
            return tablesAt(fileUri(path, "mode=ro&readonly_shm=1"), path);
        } catch (const DatabaseError &) {
            // An index left by a killed writer may need a recovery that a
            // read-only index cannot make (SQLite answers "locking
            // protocol"): the file itself is looked at below instead.
        }
    }
    QStringList tables;
    try {
        tables = tablesAt(fileUri(path, "mode=ro&immutable=1"), path);
    } catch (const DatabaseError &) {
        // The main file alone can be caught mid-checkpoint; with a log, the
        // copy of both below reads what a writer would.
        if (!hasLog)
            throw;
    }
    if (!tables.isEmpty() || !hasLog)
        return tables;
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("look.db"));
    if (!folder.isValid() || !QFile::copy(path, copy) || !QFile::copy(log.filePath(), copy + QStringLiteral("-wal")))
        throw unreadable(path, SQLITE_CANTOPEN, QStringLiteral("its log could not be read"));
    return tablesAt(fileUri(copy, "mode=ro"), path);
}

} // namespace

struct AppDatabase::Private
{
    QString path;
    // Before the writer, which outlives it: the writer's hook points here.
    std::shared_ptr<Checkpointer> checkpointer;
    std::unique_ptr<Connection> writer;
    // Who has the writer: held by one write at a time, writes waiting for it
    // in turn (a close lets every write that waits finish before it).
    std::mutex writerMutex;
    std::condition_variable writerFree;
    bool writerHeld = false;  // under writerMutex
    int writesWaiting = 0;    // under writerMutex: writes a close finishes, waiting for the writer or
                              // taken from the queue and not yet ended
    // The thread that holds the writer, to catch a nested write on the same
    // thread (which would otherwise wait for itself). Read by other threads
    // without the mutex, hence atomic.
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

    // Closing (close()). `closing` is set first, and read by the readers'
    // progress handlers; `closed` (under writerMutex) once the writer is
    // gone.
    std::atomic_bool closing{false};
    bool closed = false;
    // Set by stopBackgroundWork() (or close()): background reads and
    // background writes stop.
    std::atomic_bool backgroundStopped{false};
    // What a reader's progress handler looks at: its pool, and whether the
    // reader is lent to a background read.
    struct ReaderWatch
    {
        const Private *pool;
        std::atomic_bool background{false};
    };
    std::map<const Connection *, std::unique_ptr<ReaderWatch>> watches; // under readersMutex
    std::atomic_bool backgroundWriting{false}; // the writer is lent to a background write
    // asyncWrite()'s work no thread has taken yet, in the order asked.
    std::mutex queuedMutex;
    std::map<quint64, std::function<void(AppDatabase &)>> queuedWrites;
    quint64 lastTicket = 0;
};

namespace {
DatabaseError closedError(const QString &path)
{
    return DatabaseError(DatabaseError::Kind::Closed, QStringLiteral("The library was closed."), SQLITE_INTERRUPT,
                         path);
}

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
    // Another program's database is left exactly as it was: looked at
    // before the writer's first statement, which switches the journal to
    // write-ahead logging. A file the migrator already recorded in, or one
    // holding no table yet, is the library's.
    const QStringList tables = storedTables(path);
    if (!tables.isEmpty() && !tables.contains(QString::fromLatin1(Migrator::kMigrationTable)))
        throw DatabaseError(DatabaseError::Kind::NotLibrary,
                            QStringLiteral("“%1” is another program's database, not a library's. It was left as it "
                                           "was.")
                                .arg(path),
                            0, path);
    auto p = std::make_unique<Private>();
    p->path = path;
    p->writer = openConnection(path, false, kWriterCacheKiB);
    p->checkpointer = std::make_shared<Checkpointer>();
    p->checkpointer->path = path;
    // Replaces SQLite's automatic checkpoint, which is also a WAL hook.
    sqlite3_wal_hook(p->writer->handle(), &queueCheckpoint, &p->checkpointer);
    // A close stops a background write (and no other) at its next steps.
    p->writer->setStopCheck(
        [](void *pool) -> int {
            const Private *d = static_cast<const Private *>(pool);
            return d->backgroundStopped.load(std::memory_order_relaxed)
                   && d->backgroundWriting.load(std::memory_order_relaxed);
        },
        p.get());
    std::shared_ptr<AppDatabase> db(new AppDatabase(std::move(p)));
    db->d->self = db;
    if (beforeMigrating)
        db->read([&](Connection &c) { beforeMigrating(c); });
    {
        Lease lease = db->leaseWriter(WriteClass::Finished);
        migrator.migrate(lease.connection());
    }
    return db;
}

AppDatabase::Lease AppDatabase::leaseWriter(WriteClass writeClass)
{
    const Qt::HANDLE self = QThread::currentThreadId();
    if (d->writerOwner.load() == self)
        throw DatabaseError(DatabaseError::Kind::Misuse,
                            QStringLiteral("A write was started inside another write on the same thread."));
    const bool background = writeClass == WriteClass::Background;
    const auto refused = [&]() { return d->closed || (background && d->backgroundStopped); };
    std::unique_lock lock(d->writerMutex);
    if (refused())
        throw closedError(d->path);
    if (!background)
        ++d->writesWaiting;
    d->writerFree.wait(lock, [&]() { return !d->writerHeld || refused(); });
    if (!background)
        --d->writesWaiting;
    if (refused()) {
        d->writerFree.notify_all(); // a close may wait for this write to give up
        throw closedError(d->path);
    }
    d->writerHeld = true;
    d->writerOwner.store(self);
    d->backgroundWriting.store(background);
    return Lease(d.get(), d->writer.get(), true);
}

std::unique_ptr<Connection> AppDatabase::openReader(int cacheKiB)
{
    std::unique_ptr<Connection> reader = openConnection(d->path, true, cacheKiB);
    auto watch = std::make_unique<Private::ReaderWatch>();
    watch->pool = d.get();
    // A close stops every read at its next steps, stopBackgroundWork() a
    // background one.
    reader->setStopCheck(
        [](void *context) -> int {
            const auto *w = static_cast<const Private::ReaderWatch *>(context);
            return w->pool->closing.load(std::memory_order_relaxed)
                   || (w->background.load(std::memory_order_relaxed)
                       && w->pool->backgroundStopped.load(std::memory_order_relaxed));
        },
        watch.get());
    d->watches.emplace(reader.get(), std::move(watch));
    return reader;
}

AppDatabase::Lease AppDatabase::leaseReader(ReadClass readClass)
{
    const QCoreApplication *app = QCoreApplication::instance();
    const bool onGuiThread = app && QThread::currentThread() == app->thread();
    std::unique_lock lock(d->readersMutex);
    if (d->closing)
        throw closedError(d->path);
    if (onGuiThread && !d->guiReaderLent) {
        if (!d->guiReader)
            d->guiReader = openReader(kGuiReaderCacheKiB);
        d->guiReaderLent = true;
        return Lease(d.get(), d->guiReader.get(), false);
    }
    // A foreground read takes a reader only when another stays free (idle,
    // or not opened yet) for the next list read; a background read only
    // when two do.
    const int spare = readClass == ReadClass::Background ? 2 : readClass == ReadClass::Foreground ? 1 : 0;
    for (;;) {
        // Woken by close() or stopBackgroundWork().
        if (d->closing || (readClass == ReadClass::Background && d->backgroundStopped))
            throw closedError(d->path);
        if (Connection *c = takeReader(spare)) {
            if (readClass == ReadClass::Background) {
                d->inBackgroundRead.push_back(c);
                d->watches.at(c)->background.store(true);
            }
            return Lease(d.get(), c, false);
        }
        d->readerFree.wait(lock);
    }
}

Connection *AppDatabase::takeReader(int spare)
{
    const int free = int(d->idle.size()) + kReaderCount - int(d->readers.size());
    if (free <= spare || d->closing)
        return nullptr;
    if (d->idle.empty()) {
        d->readers.push_back(openReader(kPoolReaderCacheKiB));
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
    readIn(lease.connection(), fn);
    return true;
}

void AppDatabase::giveBack(Private *pool, Connection *connection, bool isWriter) noexcept
{
    if (isWriter) {
        {
            std::lock_guard lock(pool->writerMutex);
            pool->backgroundWriting.store(false);
            pool->writerOwner.store(nullptr);
            pool->writerHeld = false;
        }
        pool->writerFree.notify_all();
        // A write that changed nothing commits nothing, so no commit hook
        // queues the checkpoint it may have held back.
        checkpointOwedPages(pool->checkpointer);
        noteUse(pool);
        return;
    }
    bool afterBackgroundRead = false;
    {
        std::lock_guard lock(pool->readersMutex);
        if (connection == pool->guiReader.get()) {
            pool->guiReaderLent = false;
            checkpointOwedPages(pool->checkpointer);
            noteUse(pool);
            return;
        }
        auto &background = pool->inBackgroundRead;
        const auto it = std::find(background.begin(), background.end(), connection);
        if (it != background.end()) {
            background.erase(it);
            pool->watches.at(connection)->background.store(false);
            afterBackgroundRead = true;
        }
    }
    // Still lent, so no other thread uses it meanwhile. A foreground read
    // that gets it next reads its pages again from the file (the system's
    // cache, in practice), as it would after any write to the library. A
    // close frees it whole instead, and is not kept waiting for the trim.
    if (afterBackgroundRead && !pool->backgroundStopped) {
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
    checkpointOwedPages(pool->checkpointer);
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
    if (d->closing) {
        d->releaseDue.store(false); // nothing is cached any more
        return;
    }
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
    workPool().start([weak = d->self] {
        if (const std::shared_ptr<AppDatabase> db = weak.lock())
            db->releaseCachedPages();
    });
}

void AppDatabase::releaseCachedPages() noexcept
{
    // Out of the idle list while they let go, so no read takes one meanwhile
    // (and a close waits for them).
    std::vector<Connection *> idle;
    {
        std::lock_guard lock(d->readersMutex);
        if (d->closing)
            return;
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
        std::lock_guard lock(d->writerMutex);
        if (!d->writerHeld && d->writer)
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
    // program ends, after the work pool is gone, but while the application
    // lives that pool does.
    postToGuiThread([]() { workPool().start([]() { trimHeap(); }); });
}

bool AppDatabase::isClosing() const { return d->closing; }

void AppDatabase::rethrowClosed(const DatabaseError &error) const
{
    const bool interrupted = (error.sqliteCode() & 0xff) == SQLITE_INTERRUPT;
    if (d->closing || (d->backgroundStopped && interrupted))
        throw closedError(d->path);
}

void AppDatabase::stopBackgroundWork()
{
    {
        std::lock_guard lock(d->readersMutex);
        d->backgroundStopped = true;
        d->readerFree.notify_all();
    }
    // A background write waiting for the writer gives up; one under way
    // stops at its next steps (the writer's progress handler). No
    // sqlite3_interrupt() here: on the writer it could outlast the write and
    // stop the last checkpoint of the close.
    std::lock_guard lock(d->writerMutex);
    d->writerFree.notify_all();
}

void AppDatabase::queueWrite(std::function<void(AppDatabase &)> run)
{
    quint64 ticket = 0;
    {
        std::lock_guard lock(d->queuedMutex);
        ticket = ++d->lastTicket;
        d->queuedWrites.emplace(ticket, std::move(run));
    }
    workPool().start([self = shared_from_this(), ticket]() { self->runQueuedWrite(ticket); });
}

namespace {
std::function<void()> &queuedWriteTakenHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void AppDatabase::setQueuedWriteTakenHook(std::function<void()> hook) { queuedWriteTakenHook() = std::move(hook); }

void AppDatabase::runQueuedWrite(quint64 ticket)
{
    std::function<void(AppDatabase &)> run;
    {
        std::lock_guard lock(d->queuedMutex);
        const auto it = d->queuedWrites.find(ticket);
        if (it == d->queuedWrites.end())
            return; // close() ran it
        run = std::move(it->second);
        d->queuedWrites.erase(it);
        // Counted as a write the close finishes in the same step that takes
        // it from the queue: a close that found the queue without it waits
        // for it. (Counted apart, a close in between found nothing queued
        // and nothing waiting, closed, and the write failed as "closed".)
        std::lock_guard writerLock(d->writerMutex);
        ++d->writesWaiting;
    }
    // Uncounted when the write has ended, whichever way (its lease, and its
    // own count in leaseWriter, are given back by then).
    struct Uncount
    {
        Private *pool;
        ~Uncount()
        {
            {
                std::lock_guard lock(pool->writerMutex);
                --pool->writesWaiting;
            }
            pool->writerFree.notify_all();
        }
    } uncount{d.get()};
    if (const std::function<void()> &hook = queuedWriteTakenHook())
        hook();
    run(*this);
}

void AppDatabase::close()
{
    if (d->closing.exchange(true))
        return;
    stopBackgroundWork();
    {
        // A read under way stops at its next step (the interrupt ends the
        // step it is in); one waiting for a reader wakes and gives up.
        std::lock_guard lock(d->readersMutex);
        for (const std::unique_ptr<Connection> &reader : d->readers) {
            if (std::find(d->idle.begin(), d->idle.end(), reader.get()) == d->idle.end())
                sqlite3_interrupt(reader->handle());
        }
        d->readerFree.notify_all();
    }
    // The writes asked for before now that no pool thread has taken yet
    // run here, in the order asked: they are the person's changes.
    std::map<quint64, std::function<void(AppDatabase &)>> queued;
    {
        std::lock_guard lock(d->queuedMutex);
        queued.swap(d->queuedWrites);
    }
    for (auto &[ticket, run] : queued)
        run(*this);

    std::vector<std::unique_ptr<Connection>> readers;
    std::unique_ptr<Connection> guiReader;
    {
        std::unique_lock lock(d->readersMutex);
        d->readerFree.wait(lock, [this]() { return d->idle.size() == d->readers.size() && !d->guiReaderLent; });
        readers.swap(d->readers);
        d->idle.clear();
        guiReader = std::move(d->guiReader);
    }
    readers.clear();
    guiReader.reset();
    {
        std::lock_guard lock(d->readersMutex);
        d->watches.clear(); // their connections are gone
    }
    d->checkpointer->close();

    // The write under way, and every write waiting for the writer, ends
    // first (a background write stops). The writer is the last connection:
    // its close copies the write-ahead log into library.db and removes the
    // log and its index.
    std::unique_ptr<Connection> writer;
    {
        std::unique_lock lock(d->writerMutex);
        d->writerFree.notify_all(); // a background write waiting gives up
        d->writerFree.wait(lock, [this]() { return !d->writerHeld && d->writesWaiting == 0; });
        d->closed = true;
        writer = std::move(d->writer);
    }
    d->writerFree.notify_all();
    writer.reset();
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
