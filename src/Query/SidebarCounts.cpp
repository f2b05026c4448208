#include "Query/SidebarCounts.h"

#include "Database/Connection.h"
#include "Database/ReadIndexes.h"
#include "Query/ClipQuery.h"

#include <algorithm>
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

// The ids of the clips that are not archived, as their stored UTF-8 bytes,
// in one block with an open-addressing table of offsets into it. Tag links
// and stored values name their clip by id; looking each one up here costs a
// hash of 36 bytes and about two cache misses, where a join would cost a
// descent of the clip table's id index per link, and a node-based set one
// allocation per clip and a miss per node. Ids of rows that are no clip (a
// link left behind by a writer without foreign keys) find nothing, as they
// found nothing in the join.
class LiveClipIDs
{
public:
    // Room for about `ids` ids, so that the blocks are not copied as they grow.
    void reserve(std::size_t ids)
    {
        m_starts.reserve(ids + 1);
        m_bytes.reserve(ids * kIdBytes);
    }

    void add(std::string_view id)
    {
        if (!id.data())
            return;
        m_starts.push_back(m_bytes.size());
        m_bytes.append(id);
    }

    // After the last add(): builds the table.
    void seal()
    {
        m_starts.push_back(m_bytes.size());
        std::size_t size = 16;
        while (size < 2 * (m_starts.size() - 1))
            size *= 2;
        m_slots.assign(size, 0);
        m_mask = size - 1;
        for (std::size_t i = 0; i + 1 < m_starts.size(); ++i) {
            const std::string_view id = at(i);
            std::size_t slot = hash(id) & m_mask;
            while (m_slots[slot] != 0 && at(m_slots[slot] - 1) != id)
                slot = (slot + 1) & m_mask;
            m_slots[slot] = quint32(i + 1);
        }
    }

    bool contains(std::string_view id) const
    {
        if (!id.data())
            return false;
        for (std::size_t slot = hash(id) & m_mask; m_slots[slot] != 0; slot = (slot + 1) & m_mask) {
            if (at(m_slots[slot] - 1) == id)
                return true;
        }
        return false;
    }

private:
    std::string_view at(std::size_t i) const
    {
        return std::string_view(m_bytes).substr(m_starts[i], m_starts[i + 1] - m_starts[i]);
    }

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

    std::string m_bytes;
    std::vector<std::size_t> m_starts; // id i is m_bytes[m_starts[i], m_starts[i + 1])
    std::vector<quint32> m_slots;      // 0 empty, else 1 + the id's index
    std::size_t m_mask = 0;
};

// Whether the clip a link or value row names is live, asked once per run of
// rows of one clip: the tables are scanned in the order their rows were
// written, clip by clip, so a clip's rows almost always come together.
// Rows without a clip id are left out, as no live clip has none.
class LiveRuns
{
public:
    explicit LiveRuns(const LiveClipIDs &live) : m_live(live) {}

    bool contains(std::string_view id)
    {
        if (!id.data())
            return false;
        if (!m_started || id != m_last) {
            m_started = true;
            m_last.assign(id);
            m_isLive = m_live.contains(id);
        }
        return m_isLive;
    }

private:
    const LiveClipIDs &m_live;
    std::string m_last;
    bool m_started = false;
    bool m_isLive = false;
};

// Tags leave archived clips out, as their rows list none. A clip has at
// most one link per tag (the table's key), so counting rows counts clips.
QHash<qint64, int> tagCounts(Connection &db, const LiveClipIDs &live)
{
    QHash<qint64, int> byTag;
    LiveRuns runs(live);
    Statement s = db.prepare(QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption"));
    while (s.step()) {
        if (runs.contains(column(s, 0)))
            ++byTag[sqlite3_column_int64(s.handle(), 1)];
    }
    return byTag;
}

// The live clips' yes/no and scale values, per property and stored value,
// ordered (see below). A clip has at most one value per property.
struct ValueCounts
{
    std::map<std::pair<qint64, qint64>, int> bools;
    std::map<std::pair<qint64, qint64>, int> scales;
};

ValueCounts valueCounts(Connection &db, const LiveClipIDs &live)
{
    ValueCounts counts;
    LiveRuns runs(live);
    Statement s = db.prepare(QStringLiteral("SELECT mediaItemId, fieldId, boolValue, intValue FROM mediaFieldValue\n"
                                            "WHERE boolValue IS NOT NULL OR intValue IS NOT NULL"));
    sqlite3_stmt *row = s.handle();
    while (s.step()) {
        if (!runs.contains(column(s, 0)))
            continue;
        const qint64 fieldId = sqlite3_column_int64(row, 1);
        if (sqlite3_column_type(row, 2) != SQLITE_NULL)
            ++counts.bools[{fieldId, sqlite3_column_int64(row, 2)}];
        if (sqlite3_column_type(row, 3) != SQLITE_NULL)
            ++counts.scales[{fieldId, sqlite3_column_int64(row, 3)}];
    }
    return counts;
}

} // namespace

SidebarCounts ClipQuery::sidebarCounts(Connection &db, const ReadBeside &beside)
{
    SidebarCounts counts;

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
    LiveClipIDs live;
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
    for (const auto &[key, group] : statusGroups) {
        if (const auto status = fromRaw<ClipStatus>(group.text))
            counts.byStatus.insert(*status, group.n);
    }

    // The tag links and the values are counted against the live clips as
    // they are read, beside the AI counts when connections are lent, else
    // after them here. Declared after what they fill: leaving (a throw
    // included) waits for them first.
    QHash<qint64, int> byTag;
    ValueCounts values;
    std::future<bool> tagsBeside, valuesBeside;
    if (beside) {
        tagsBeside =
            std::async(std::launch::async, [&]() { return beside([&](Connection &c) { byTag = tagCounts(c, live); }); });
        valuesBeside = std::async(std::launch::async,
                                  [&]() { return beside([&](Connection &c) { values = valueCounts(c, live); }); });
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

    if (!tagsBeside.valid() || !tagsBeside.get())
        byTag = tagCounts(db, live);
    if (!valuesBeside.valid() || !valuesBeside.get())
        values = valueCounts(db, live);
    counts.byTag = std::move(byTag);

    // Ordered, so a property whose stored yes/no values are other numbers
    // than 0 and 1 ends with the count of its largest value under its Bool,
    // as an ordered grouping would give.
    for (const auto &[key, n] : values.bools)
        counts.byBool[key.first].insert(key.second != 0, n);
    for (const auto &[key, n] : values.scales) {
        for (const int threshold : kScaleSidebarThresholds) {
            if (key.second >= threshold)
                counts.byScaleAtLeast[key.first][threshold] += n;
        }
    }
    return counts;
}

} // namespace frondel
