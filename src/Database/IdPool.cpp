#include "Database/IdPool.h"

#include <QMutex>
#include <QSet>
#include <algorithm>
#include <array>

namespace frondel::IdPool {

namespace {

// A shard sweeps when it holds twice what it kept at its last sweep, and
// not before it holds this many: a small pool is not worth walking.
constexpr qsizetype kFirstSweepAt = 256;

// Each shard on cache lines of its own: readers on several threads lock
// different shards all the time, and shards sharing a line made every lock
// take that line from another core.
struct alignas(64) Shard
{
    QMutex mutex;
    QSet<QString> ids;                 // guarded by mutex
    qsizetype sweepAt = kFirstSweepAt; // guarded by mutex

    // Drops the ids whose only holder is this set. A string handed out is
    // only ever copied from the set under the mutex, so one found alone here
    // cannot gain a holder while it is dropped.
    void sweepLocked()
    {
        for (auto it = ids.begin(); it != ids.end();) {
            if (it->isDetached())
                it = ids.erase(it);
            else
                ++it;
        }
        sweepAt = std::max(kFirstSweepAt, ids.size() * 2);
    }
};

// Enough that three or four readers interning at once seldom meet on one.
constexpr size_t kShards = 64;

// Never destroyed: a pool thread may still ask for an id while the process
// exits, and the ids need not be freed one by one on the way out.
std::array<Shard, kShards> &shards()
{
    static auto *all = new std::array<Shard, kShards>;
    return *all;
}

// The pool's string equal to `id`; when there is none, `id` itself is kept,
// or a string of its own when `id` only borrows its characters.
QString intern(const QString &id, bool borrowed = false)
{
    const size_t hash = qHash(id);
    // The set's own buckets use the hash's low bits: pick the shard by high ones.
    Shard &shard = shards()[(quint64(hash) >> 56) % kShards];
    QMutexLocker lock(&shard.mutex);
    const auto found = shard.ids.constFind(id);
    if (found != shard.ids.cend())
        return *found;
    if (shard.ids.size() >= shard.sweepAt)
        shard.sweepLocked();
    const QString kept = borrowed ? QString(id.constData(), id.size()) : id;
    shard.ids.insert(kept);
    return kept;
}

} // namespace

QString shared(QByteArrayView utf8)
{
    // Record ids are short ASCII (UUIDs): widened on the stack and looked up
    // without a string of their own, as nearly every id asked for is in the
    // pool already. Anything else is decoded as UTF-8.
    constexpr qsizetype kShort = 64;
    if (utf8.size() <= kShort) {
        char16_t wide[kShort];
        bool ascii = true;
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            const auto byte = static_cast<unsigned char>(utf8[i]);
            ascii = ascii && byte < 0x80;
            wide[i] = byte;
        }
        if (ascii)
            return intern(QString::fromRawData(reinterpret_cast<const QChar *>(wide), utf8.size()), true);
    }
    return intern(QString::fromUtf8(utf8));
}

QString shared(const QString &id) { return intern(id); }

void sweep()
{
    for (Shard &shard : shards()) {
        QMutexLocker lock(&shard.mutex);
        shard.sweepLocked();
    }
}

qsizetype size()
{
    qsizetype total = 0;
    for (Shard &shard : shards()) {
        QMutexLocker lock(&shard.mutex);
        total += shard.ids.size();
    }
    return total;
}

} // namespace frondel::IdPool
