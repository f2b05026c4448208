#include "Store/ValueWriteQueue.h"

#include "Database/AppDatabase.h"

#include <QHash>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

namespace frondel {

struct ValueWriteQueue::Shared
{
    struct Waiting
    {
        quint64 id = 0;
        Write write;
    };
    std::mutex mutex;
    std::deque<Waiting> waiting; // guarded by mutex; not yet begun, in order
};

ValueWriteQueue::ValueWriteQueue(Body body, QObject *parent)
    : QObject(parent), m_body(std::move(body)), m_shared(std::make_shared<Shared>())
{
}

ValueWriteQueue::~ValueWriteQueue() = default;

void ValueWriteQueue::submit(Write write, Landed landed)
{
    const quint64 id = ++m_lastId;
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->waiting.push_back(Shared::Waiting{id, write});
    }
    m_pending.append(Pending{id, std::move(write), std::move(landed), false});
    ++m_generation;
    emit changed();
    if (!m_taskOut)
        startNext();
}

void ValueWriteQueue::startNext()
{
    std::shared_ptr<AppDatabase> database;
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->waiting.empty())
            return;
        database = m_shared->waiting.front().write.database;
    }
    m_taskOut = true;
    // Which write the task took, if any (runWaitingHere() may have taken
    // them all first). Set before the task's result is posted, read after.
    auto taken = std::make_shared<quint64>(0);
    database->asyncWrite<bool>(
        this,
        [shared = m_shared, body = m_body, taken, own = database.get()](Connection &c) {
            // Taken once the writer is ours: from here on, a write the GUI
            // thread makes waits for this one.
            std::optional<Shared::Waiting> next;
            {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                if (!shared->waiting.empty() && shared->waiting.front().write.database.get() == own) {
                    next = std::move(shared->waiting.front());
                    shared->waiting.pop_front();
                }
            }
            if (!next)
                return false;
            *taken = next->id;
            perform(body, c, next->write);
            return true;
        },
        [this, taken](Result<bool> result) {
            m_taskOut = false;
            if (*taken)
                deliver(*taken, result.error());
            startNext();
        });
}

void ValueWriteQueue::runWaitingHere()
{
    std::deque<Shared::Waiting> taken;
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        taken.swap(m_shared->waiting);
    }
    if (taken.empty())
        return;
    QSet<const AppDatabase *> written;
    for (Shared::Waiting &waiting : taken) {
        std::exception_ptr error;
        try {
            waiting.write.database->write([&](Connection &c) { perform(m_body, c, waiting.write); });
        } catch (...) {
            error = std::current_exception();
        }
        written.insert(waiting.write.database.get());
        // Delivered on a later turn: the caller is about to write, and a
        // landing republishes.
        QTimer::singleShot(0, this, [this, id = waiting.id, error]() { deliver(id, error); });
    }
    // Each of these took the writer after every earlier write of its
    // database had let go of it, so all of them are over: what the database
    // holds now is what they left.
    for (Pending &pending : m_pending) {
        if (written.contains(pending.write.database.get()))
            pending.committed = true;
    }
}

void ValueWriteQueue::perform(const Body &body, Connection &c, const Write &write)
{
    if (write.run)
        write.run(c);
    else
        body(c, write);
}

void ValueWriteQueue::deliver(quint64 id, std::exception_ptr error)
{
    const auto found =
        std::find_if(m_pending.begin(), m_pending.end(), [id](const Pending &pending) { return pending.id == id; });
    if (found == m_pending.end())
        return;
    const Pending landing = std::move(*found);
    m_pending.erase(found);
    ++m_generation;
    if (landing.landed)
        landing.landed(landing.write, error);
    emit changed();
}

bool ValueWriteQueue::laysOverValues(const AppDatabase *database) const
{
    return std::any_of(m_pending.cbegin(), m_pending.cend(), [database](const Pending &pending) {
        return !pending.committed && pending.write.database.get() == database
               && (!pending.write.run || !pending.write.values.empty());
    });
}

void ValueWriteQueue::overlay(const AppDatabase *database, const QSet<QString> &clipIDs,
                              QList<MediaFieldValue> &rows) const
{
    pendingOver(database).layOver(clipIDs, rows);
}

ValueWriteQueue::Overlay ValueWriteQueue::pendingOver(const AppDatabase *database) const
{
    Overlay overlay;
    for (const Pending &pending : m_pending) {
        if (pending.committed || pending.write.database.get() != database)
            continue;
        if (!pending.write.run) {
            overlay.m_writes.push_back(pending.write);
            continue;
        }
        for (const Write &part : pending.write.values)
            overlay.m_writes.push_back(part);
    }
    // The writes' sets of clips are shared, not copied; the work and the
    // database stay with the queue.
    for (Write &write : overlay.m_writes) {
        write.run = nullptr;
        write.database.reset();
    }
    return overlay;
}

void ValueWriteQueue::Overlay::layOver(const QSet<QString> &clipIDs, QList<MediaFieldValue> &rows) const
{
    if (m_writes.empty())
        return;
    // (clip, property) → the row's place in `rows`, or -1 once taken away.
    QHash<std::pair<QString, qint64>, qsizetype> at;
    for (qsizetype i = 0; i < rows.size(); ++i)
        at.insert({rows.at(i).mediaItemId, rows.at(i).fieldId}, i);
    QList<bool> gone(rows.size(), false);
    for (const Write &write : m_writes) {
        const qint64 key = write.value ? write.value->fieldId : write.fieldId;
        // Over the smaller of the two sets: a write for a whole library laid
        // over a read of a few clips looks at those few only.
        const bool fewerWritten = write.clipIDs.size() <= clipIDs.size();
        for (const QString &clip : fewerWritten ? write.clipIDs : clipIDs) {
            if (!(fewerWritten ? clipIDs : write.clipIDs).contains(clip))
                continue;
            const auto existing = at.constFind({clip, key});
            if (existing != at.cend() && *existing >= 0)
                gone[*existing] = true;
            if (write.value) {
                MediaFieldValue row = *write.value;
                row.mediaItemId = clip;
                at.insert({clip, key}, rows.size());
                rows.append(row);
                gone.append(false);
            } else {
                at.insert({clip, key}, -1);
            }
        }
    }
    QList<MediaFieldValue> kept;
    kept.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!gone.at(i))
            kept.append(std::move(rows[i]));
    }
    rows = std::move(kept);
}

} // namespace frondel
