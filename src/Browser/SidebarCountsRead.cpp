#include "Browser/SidebarCountsRead.h"

#include "Database/AppDatabase.h"
#include "Query/ClipQuery.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QThread>

namespace frondel::SidebarCountsRead {

namespace {

struct Waiter
{
    QPointer<QObject> receiver;
    Done done;
};

// The requests of one database waiting for the next turn's read.
struct Pending
{
    std::weak_ptr<AppDatabase> database;
    QList<Waiter> waiters;
};

// Keyed by the database's address; the weak pointer tells a database that
// went from a new one at the same address.
QHash<const AppDatabase *, std::shared_ptr<Pending>> &pendingReads()
{
    static QHash<const AppDatabase *, std::shared_ptr<Pending>> reads;
    return reads;
}

quint64 s_readsStarted = 0;

void deliver(const QList<Waiter> &waiters, const Result<SidebarCounts> &result)
{
    for (const Waiter &waiter : waiters) {
        if (waiter.receiver)
            waiter.done(result);
    }
}

void start(const AppDatabase *key, const std::shared_ptr<Pending> &pending)
{
    auto &reads = pendingReads();
    if (reads.value(key) == pending)
        reads.remove(key);
    const std::shared_ptr<AppDatabase> database = pending->database.lock();
    if (!database)
        return; // the library closed: nobody waits for its numbers
    ++s_readsStarted;
    // Read like a window's list: the counts are what the windows show next,
    // and at open they must not wait behind the bulk reads. The tag links
    // and values are read beside the clips when the pool has readers free.
    database->asyncListRead<SidebarCounts>(
        QCoreApplication::instance(),
        // No heap trim after them: at open it would run while the whole
        // list is read and hold up that read's allocations (about 130 ms at
        // 100,000 clips); that read trims the heap once it is done.
        [beside = database->readsBeside()](Connection &c) { return ClipQuery::sidebarCounts(c, beside); },
        [waiters = std::move(pending->waiters)](Result<SidebarCounts> result) { deliver(waiters, result); });
}

} // namespace

void request(const std::shared_ptr<AppDatabase> &database, QObject *receiver, Done done)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    auto &reads = pendingReads();
    const AppDatabase *key = database.get();
    std::shared_ptr<Pending> pending = reads.value(key);
    if (!pending || pending->database.lock() != database) {
        pending = std::make_shared<Pending>();
        pending->database = database;
        reads.insert(key, pending);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [key, pending]() { start(key, pending); }, Qt::QueuedConnection);
    }
    pending->waiters.append(Waiter{receiver, std::move(done)});
}

quint64 readsStarted() { return s_readsStarted; }

} // namespace frondel::SidebarCountsRead
