#include "Query/SidebarCounts.h"

#include "Database/Connection.h"
#include "Query/ClipQuery.h"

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

SidebarCounts ClipQuery::sidebarCounts(Connection &db)
{
    // Seven aggregates give every number of the sidebar, whatever the number
    // of tags and properties.
    SidebarCounts counts;
    counts.all = int(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem")).value_or(0));

    db.forEach(QStringLiteral("SELECT status, COUNT(*) AS n FROM mediaItem GROUP BY status"),
               [&](const Statement &row) {
                   if (const auto status = fromRaw<ClipStatus>(row.text(0)))
                       counts.byStatus.insert(*status, int(row.int64(1)));
               });

    counts.withAI = int(
        db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem WHERE aiState IN ('queued', 'processing')"))
            .value_or(0));
    counts.aiFailed =
        int(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem WHERE aiError IS NOT NULL")).value_or(0));

    db.forEach(QStringLiteral("SELECT optionId, COUNT(DISTINCT mediaItemId) AS n FROM mediaFieldOption\n"
                              "WHERE mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive') "
                              "GROUP BY optionId"),
               [&](const Statement &row) { counts.byTag.insert(row.int64(0), int(row.int64(1))); });

    db.forEach(QStringLiteral("SELECT fieldId, boolValue, COUNT(DISTINCT mediaItemId) AS n\n"
                              "FROM mediaFieldValue WHERE boolValue IS NOT NULL\n"
                              "  AND mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive')\n"
                              "GROUP BY fieldId, boolValue"),
               [&](const Statement &row) {
                   counts.byBool[row.int64(0)].insert(row.int64(1) != 0, int(row.int64(2)));
               });

    db.forEach(QStringLiteral("SELECT fieldId, intValue, COUNT(DISTINCT mediaItemId) AS n\n"
                              "FROM mediaFieldValue WHERE intValue IS NOT NULL\n"
                              "  AND mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive')\n"
                              "GROUP BY fieldId, intValue"),
               [&](const Statement &row) {
                   const qint64 value = row.int64(1);
                   const int n = int(row.int64(2));
                   for (const int threshold : kScaleSidebarThresholds) {
                       if (value >= threshold)
                           counts.byScaleAtLeast[row.int64(0)][threshold] += n;
                   }
               });
    return counts;
}

} // namespace frondel
