#include "Query/SidebarCounts.h"

#include "Database/Connection.h"
#include "Database/ReadIndexes.h"
#include "Query/ClipQuery.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace frondel {

int SidebarCounts::count(Shelf shelf) const
{
    switch (shelf) {
    case Shelf::Library:
        return byStatus.value(ClipStatus::Ready);
    case Shelf::All:
        return all;
    case Shelf::InProgress:
        return byStatus.value(ClipStatus::New) + byStatus.value(ClipStatus::Draft);
    case Shelf::Archive:
        return byStatus.value(ClipStatus::Archive);
    }
    return 0;
}

namespace {

// The bytes of a text column of the current row (null data for NULL);
// valid until the statement steps again.
std::string_view column(const Statement &s, int index)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s.handle(), index));
    if (!text)
        return {};
    return {text, std::size_t(sqlite3_column_bytes(s.handle(), index))};
}

// The bytes of a clip id as this program writes it (a UUID).
constexpr std::size_t kIdBytes = 36;

// About how many rows `table` holds, read from its largest rowid (no scan);
// a hint for reserving, never above a few million, and 0 when it cannot be
// read: the counts do not depend on it.
std::size_t rowsHint(Connection &db, const QString &table) noexcept
{
    try {
        Statement s = db.prepare(QStringLiteral("SELECT max(rowid) FROM %1").arg(table));
        if (!s.step() || sqlite3_column_type(s.handle(), 0) == SQLITE_NULL)
            return 0;
        return std::size_t(std::clamp<qint64>(sqlite3_column_int64(s.handle(), 0), 0, qint64(1) << 22));
    } catch (...) {
        return 0;
    }
}

// Clip ids as their stored UTF-8 bytes, one after another in one block:
// one allocation for all of them rather than one per id.
class IdBlock
{
public:
    void reserve(std::size_t ids)
    {
        m_ends.reserve(ids);
        m_bytes.reserve(ids * kIdBytes);
    }

    void add(std::string_view id)
    {
        m_bytes.append(id);
        m_ends.push_back(m_bytes.size());
    }

    std::size_t size() const { return m_ends.size(); }

    std::string_view at(std::size_t i) const
    {
        const std::size_t start = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_bytes).substr(start, m_ends[i] - start);
    }

private:
    std::string m_bytes;
    std::vector<std::size_t> m_ends; // id i ends at m_bytes[m_ends[i]]
};

// The ids of the clips that are not archived, with an open-addressing table
// of their places in the block. Tag links and stored values name their clip
// by id; looking each one up here costs a hash of 36 bytes and about two
// cache misses, where a join would cost a descent of the clip table's id
// index per link, and a node-based set one allocation per clip and a miss
// per node. Ids of rows that are no clip (a link left behind by a writer
// without foreign keys) find nothing, as they found nothing in the join.
class LiveClipIDs
{
public:
    // Room for about `ids` ids, so that the block is not copied as it grows.
    void reserve(std::size_t ids) { m_ids.reserve(ids); }

    void add(std::string_view id)
    {
        if (id.data())
            m_ids.add(id);
    }

    // After the last add(): builds the table.
    void seal()
    {
        std::size_t size = 16;
        while (size < 2 * m_ids.size())
            size *= 2;
        m_slots.assign(size, 0);
        m_mask = size - 1;
        for (std::size_t i = 0; i < m_ids.size(); ++i) {
            const std::string_view id = m_ids.at(i);
            std::size_t slot = hash(id) & m_mask;
            while (m_slots[slot] != 0 && m_ids.at(m_slots[slot] - 1) != id)
                slot = (slot + 1) & m_mask;
            m_slots[slot] = quint32(i + 1);
        }
    }

    bool contains(std::string_view id) const
    {
        for (std::size_t slot = hash(id) & m_mask; m_slots[slot] != 0; slot = (slot + 1) & m_mask) {
            if (m_ids.at(m_slots[slot] - 1) == id)
                return true;
        }
        return false;
    }

private:
    // 64-bit words multiplied in; the ids are random enough (UUIDs) that
    // this spreads them, and any input still lands somewhere valid.
    static std::size_t hash(std::string_view bytes)
    {
        constexpr quint64 kMultiplier = 0x9E3779B97F4A7C15ull;
        quint64 h = quint64(bytes.size()) * kMultiplier;
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            quint64 word;
            std::memcpy(&word, bytes.data() + i, 8);
            h = (h ^ word) * kMultiplier;
            h ^= h >> 29;
        }
        quint64 tail = 0;
        std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
        h = (h ^ tail) * kMultiplier;
        return std::size_t(h ^ (h >> 32));
    }

    IdBlock m_ids;
    std::vector<quint32> m_slots; // 0 empty, else 1 + the id's index
    std::size_t m_mask = 0;
};

// The clips' scan publishes the live clips here once it has found them all
// (null until then), for the reads of the tag links and values beside it.
using PublishedLiveClips = std::atomic<const LiveClipIDs *>;

// The rows of a table that name a clip, handed to `count` for the live
// clips only. A read beside the clips' scan may begin before the live clips
// are known: its rows are kept until they are, then counted, and the rows
// after that are counted as they come. The rows are taken run by run: the
// tables are scanned in the order their rows were written, clip by clip, so
// a clip's rows almost always come together and its id is looked up (or
// kept) once per run. Rows without a clip id are left out, as no live clip
// has none.
template <typename Row, typename Count>
class LiveRows
{
public:
    LiveRows(const PublishedLiveClips &published, Count count) : m_published(published), m_count(std::move(count)) {}

    void add(std::string_view clipID, const Row &row)
    {
        if (!clipID.data())
            return;
        if (!m_started || clipID != m_lastID)
            startRun(clipID);
        if (!m_live)
            m_kept.push_back(row);
        else if (m_runIsLive)
            m_count(row);
    }

    // After the last add(): counts what was kept until the live clips were
    // known.
    void finish(const LiveClipIDs &live)
    {
        if (!m_live) {
            m_live = &live;
            countKept();
        }
    }

private:
    void startRun(std::string_view clipID)
    {
        m_started = true;
        m_lastID.assign(clipID);
        if (!m_live) {
            m_live = m_published.load(std::memory_order_acquire);
            if (m_live)
                countKept();
        }
        if (m_live) {
            m_runIsLive = m_live->contains(clipID);
        } else {
            m_keptRunIDs.add(clipID);
            m_keptRunStarts.push_back(m_kept.size());
        }
    }

    void countKept()
    {
        for (std::size_t run = 0; run < m_keptRunIDs.size(); ++run) {
            if (!m_live->contains(m_keptRunIDs.at(run)))
                continue;
            const std::size_t end = run + 1 < m_keptRunStarts.size() ? m_keptRunStarts[run + 1] : m_kept.size();
            for (std::size_t i = m_keptRunStarts[run]; i < end; ++i)
                m_count(m_kept[i]);
        }
        m_kept = {};
        m_keptRunStarts = {};
        m_keptRunIDs = {};
    }

    const PublishedLiveClips &m_published;
    Count m_count;
    const LiveClipIDs *m_live = nullptr;
    std::string m_lastID;
    bool m_started = false;
    bool m_runIsLive = false;
    // Until the live clips are known: the rows, and per run its first row
    // and its clip.
    std::vector<Row> m_kept;
    std::vector<std::size_t> m_keptRunStarts;
    IdBlock m_keptRunIDs;
};

template <typename Row, typename Count>
LiveRows<Row, Count> liveRows(const PublishedLiveClips &published, Count count)
{
    return LiveRows<Row, Count>(published, std::move(count));
}

// Every tag link: the tag's id, by clip. A clip has at most one link per
// tag (the table's key), so counting a live clip's links counts clips.
template <typename Links>
void readTagLinks(Connection &db, Links &links)
{
    Statement s = db.prepare(QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption"));
    while (s.step())
        links.add(column(s, 0), sqlite3_column_int64(s.handle(), 1));
}

// A stored yes/no or scale value (a row may hold both). A clip has at most
// one value per property.
struct StoredValue
{
    qint64 fieldId = 0;
    qint64 boolValue = 0;
    qint64 intValue = 0;
    bool hasBool = false;
    bool hasInt = false;
};

template <typename Values>
void readStoredValues(Connection &db, Values &values)
{
    Statement s = db.prepare(QStringLiteral("SELECT mediaItemId, fieldId, boolValue, intValue FROM mediaFieldValue\n"
                                            "WHERE boolValue IS NOT NULL OR intValue IS NOT NULL"));
    sqlite3_stmt *row = s.handle();
    while (s.step()) {
        StoredValue value;
        value.fieldId = sqlite3_column_int64(row, 1);
        value.hasBool = sqlite3_column_type(row, 2) != SQLITE_NULL;
        value.boolValue = sqlite3_column_int64(row, 2);
        value.hasInt = sqlite3_column_type(row, 3) != SQLITE_NULL;
        value.intValue = sqlite3_column_int64(row, 3);
        values.add(column(s, 0), value);
    }
}

} // namespace

SidebarCounts ClipQuery::sidebarCounts(Connection &db, const ReadBeside &beside)
{
    SidebarCounts counts;

    // The tag links and the values are read from the start, beside the
    // clips' scan when connections are lent (else after it, here), so that
    // the longest of the three reads is all the counts wait for. Each read
    // counts its rows of live clips into numbers of its own; tags and values
    // leave archived clips out, as their rows list none. The futures are
    // declared after everything their reads use: leaving (a throw included)
    // waits for them first.
    LiveClipIDs live;
    PublishedLiveClips published{nullptr};
    std::map<std::pair<qint64, qint64>, int> bools, scales; // ordered, see below
    QHash<qint64, int> byTag;
    auto links = liveRows<qint64>(published, [&](qint64 tagId) { ++byTag[tagId]; });
    auto values = liveRows<StoredValue>(published, [&](const StoredValue &value) {
        if (value.hasBool)
            ++bools[{value.fieldId, value.boolValue}];
        if (value.hasInt)
            ++scales[{value.fieldId, value.intValue}];
    });
    std::future<bool> linksBeside, valuesBeside;
    if (beside) {
        linksBeside = std::async(std::launch::async,
                                 [&]() { return beside([&](Connection &c) { readTagLinks(c, links); }); });
        valuesBeside = std::async(std::launch::async,
                                  [&]() { return beside([&](Connection &c) { readStoredValues(c, values); }); });
    }

    // The ids and statuses of every clip, for the total, the statuses and
    // the ids of the clips that are not archived. Only these columns, so
    // that an index holding them (the sort indexes do) is read rather than
    // the whole clip table. Statuses are grouped as GROUP BY status groups
    // them (by storage class, then bytes, in that order), so a stored
    // status text that is no raw value counts in the total only, and of two
    // groups that read as the same status the later one stands.
    struct StatusGroup
    {
        QString text;
        int n = 0;
    };
    std::map<std::pair<int, std::string>, StatusGroup> statusGroups;
    live.reserve(rowsHint(db, QStringLiteral("mediaItem")));
    {
        Statement s = db.prepare(QStringLiteral("SELECT id, status, status <> 'archive' FROM mediaItem"));
        sqlite3_stmt *row = s.handle();
        std::pair<int, std::string> lastKey{-1, {}};
        StatusGroup *lastGroup = nullptr;
        while (s.step()) {
            ++counts.all;
            // NULL sorts first, then text, then blobs (no other class is
            // stored in a text column).
            const int type = sqlite3_column_type(row, 1);
            const int rank = type == SQLITE_NULL ? 0 : type == SQLITE_BLOB ? 2 : 1;
            const std::string_view status = rank == 2
                ? std::string_view(static_cast<const char *>(sqlite3_column_blob(row, 1)),
                                   std::size_t(sqlite3_column_bytes(row, 1)))
                : column(s, 1);
            if (!lastGroup || lastKey.first != rank || std::string_view(lastKey.second) != status) {
                lastKey = {rank, std::string(status.data() ? status : std::string_view())};
                lastGroup = &statusGroups[lastKey];
                if (lastGroup->n == 0)
                    lastGroup->text = s.text(1);
            }
            ++lastGroup->n;
            if (sqlite3_column_type(row, 2) != SQLITE_NULL && sqlite3_column_int(row, 2) != 0)
                live.add(column(s, 0));
        }
    }
    live.seal();
    published.store(&live, std::memory_order_release);
    for (const auto &[key, group] : statusGroups) {
        if (const auto status = fromRaw<ClipStatus>(group.text))
            counts.byStatus.insert(*status, group.n);
    }

    // The AI counts, archived clips included. Each from its partial index
    // when the library has both (their conditions are the indexes' own, so
    // the planner reads only the entries); else from the clip table's own
    // rows in one pass.
    {
        const bool indexed = ReadIndexes::exists(db, ReadIndexes::kAIPendingClips)
                             && ReadIndexes::exists(db, ReadIndexes::kAIFailedClips);
        Statement s = db.prepare(
            indexed ? QStringLiteral("SELECT (SELECT count(*) FROM mediaItem WHERE aiState IN ('queued', 'processing')), "
                                     "(SELECT count(*) FROM mediaItem WHERE aiError IS NOT NULL)")
                    : QStringLiteral("SELECT count(*) FILTER (WHERE aiState IN ('queued', 'processing')), "
                                     "count(aiError) FROM mediaItem"));
        if (s.step()) {
            counts.withAI = sqlite3_column_int(s.handle(), 0);
            counts.aiFailed = sqlite3_column_int(s.handle(), 1);
        }
    }

    if (!linksBeside.valid() || !linksBeside.get())
        readTagLinks(db, links);
    if (!valuesBeside.valid() || !valuesBeside.get())
        readStoredValues(db, values);
    links.finish(live);
    values.finish(live);
    counts.byTag = std::move(byTag);

    // Ordered, so a property whose stored yes/no values are other numbers
    // than 0 and 1 ends with the count of its largest value under its Bool,
    // as an ordered grouping would give.
    for (const auto &[key, n] : bools)
        counts.byBool[key.first].insert(key.second != 0, n);
    for (const auto &[key, n] : scales) {
        for (const int threshold : kScaleSidebarThresholds) {
            if (key.second >= threshold)
                counts.byScaleAtLeast[key.first][threshold] += n;
        }
    }
    return counts;
}

} // namespace frondel
