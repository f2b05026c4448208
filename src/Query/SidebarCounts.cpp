#include "Query/SidebarCounts.h"

#include "Database/Connection.h"
#include "Query/ClipQuery.h"

#include <deque>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string_view>
#include <unordered_set>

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

// The ids of the clips that are not archived, as their stored UTF-8 bytes.
// Tag links and stored values name their clip by id; looking each one up
// here costs a hash of 36 bytes, where a join would cost a descent of the
// clip table's id index per link, which at 100,000 clips was most of the
// counts' time. Ids of rows that are no clip (a link left behind by a writer
// without foreign keys) find nothing, as they found nothing in the join.
class LiveClipIDs
{
public:
    explicit LiveClipIDs(Connection &db)
    {
        Statement s = db.prepare(QStringLiteral("SELECT id FROM mediaItem WHERE status <> 'archive'"));
        while (s.step()) {
            const std::string_view id = column(s, 0);
            if (id.data())
                m_ids.insert(m_arena.emplace_back(id));
        }
    }

    bool contains(std::string_view id) const { return id.data() && m_ids.count(id) != 0; }

    // The bytes of a text column of the current row (null data for NULL);
    // valid until the statement steps again.
    static std::string_view column(const Statement &s, int index)
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s.handle(), index));
        if (!text)
            return {};
        return {text, std::size_t(sqlite3_column_bytes(s.handle(), index))};
    }

private:
    // A deque keeps each string where it is, so the views stay valid.
    std::deque<std::string> m_arena;
    std::unordered_set<std::string_view> m_ids;
};

} // namespace

SidebarCounts ClipQuery::sidebarCounts(Connection &db)
{
    SidebarCounts counts;

    // The clip table once: the total, the statuses and the AI counts, which
    // include archived clips. A stored status text that is no raw value
    // counts in the total only.
    db.forEach(QStringLiteral("SELECT status, COUNT(*) AS n,\n"
                              "  COUNT(CASE WHEN aiState IN ('queued', 'processing') THEN 1 END) AS withAI,\n"
                              "  COUNT(aiError) AS failed\n"
                              "FROM mediaItem GROUP BY status"),
               [&](const Statement &row) {
                   const int n = int(row.int64(1));
                   counts.all += n;
                   counts.withAI += int(row.int64(2));
                   counts.aiFailed += int(row.int64(3));
                   if (const auto status = fromRaw<ClipStatus>(row.text(0)))
                       counts.byStatus.insert(*status, n);
               });

    // Tags, yes/no and scale values leave archived clips out, as their rows
    // list none. A clip has at most one link per tag and one value per
    // property (the tables' keys), so counting rows counts clips.
    const LiveClipIDs live(db);

    {
        Statement s = db.prepare(QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption"));
        while (s.step()) {
            if (live.contains(LiveClipIDs::column(s, 0)))
                ++counts.byTag[sqlite3_column_int64(s.handle(), 1)];
        }
    }

    // Per property and stored value, ordered, so a property whose stored
    // yes/no values are other numbers than 0 and 1 ends with the count of
    // its largest value under its Bool, as an ordered grouping would give.
    std::map<std::pair<qint64, qint64>, int> bools;
    std::map<std::pair<qint64, qint64>, int> scales;
    {
        Statement s = db.prepare(QStringLiteral("SELECT mediaItemId, fieldId, boolValue, intValue FROM mediaFieldValue\n"
                                                "WHERE boolValue IS NOT NULL OR intValue IS NOT NULL"));
        sqlite3_stmt *row = s.handle();
        while (s.step()) {
            if (!live.contains(LiveClipIDs::column(s, 0)))
                continue;
            const qint64 field = sqlite3_column_int64(row, 1);
            if (sqlite3_column_type(row, 2) != SQLITE_NULL)
                ++bools[{field, sqlite3_column_int64(row, 2)}];
            if (sqlite3_column_type(row, 3) != SQLITE_NULL)
                ++scales[{field, sqlite3_column_int64(row, 3)}];
        }
    }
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
