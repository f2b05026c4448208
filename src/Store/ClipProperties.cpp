#include "Store/ClipProperties.h"

#include "Database/AppDatabase.h"
#include "Database/Connection.h"
#include "Database/Statement.h"
#include "Models/MediaFieldOption.h"
#include "Query/SqlFragment.h"
#include "Store/LibraryStoreEditing.h"

#include <algorithm>

namespace frondel::ClipProperties {

namespace {

// Reads "<prefix>(ids)" once for each slice of `sorted` (kIdsPerStatement
// ids, the last fewer), handing `row` each row. A
// whole library's ids in one statement would be parsed in one step that no
// stop check reaches, and a close would wait for it; slices of sorted ids
// give the rows in the order one statement would.
template <typename Row>
void forEachRowInSlices(Connection &connection, const QString &prefix, const QStringList &sorted, Row row)
{
    for (qsizetype from = 0; from < sorted.size(); from += kIdsPerStatement) {
        QVariantList slice;
        const qsizetype to = std::min(sorted.size(), from + kIdsPerStatement);
        slice.reserve(to - from);
        for (qsizetype i = from; i < to; ++i)
            slice.append(sorted[i]);
        Statement s = SqlFragment(prefix).bindList(slice).prepare(connection);
        while (s.step())
            row(s);
    }
}

QHash<QString, QSet<qint64>> tagIDsOfSorted(Connection &connection, const QStringList &sorted)
{
    QHash<QString, QSet<qint64>> result;
    if (sorted.isEmpty())
        return result;
    QList<MediaFieldOption> links;
    forEachRowInSlices(connection, MediaFieldOption::selectSql() + QStringLiteral(" WHERE mediaItemId IN "), sorted,
                       [&](const Statement &s) { links.append(MediaFieldOption::fromRow(s)); });
    result.reserve(sorted.size());
    for (const QString &id : sorted)
        result.insert(id, {});
    for (const MediaFieldOption &link : std::as_const(links))
        result[link.mediaItemId].insert(link.optionId);
    return result;
}

QList<MediaFieldValue> valueRowsOfSorted(Connection &connection, const QStringList &sorted)
{
    QList<MediaFieldValue> rows;
    forEachRowInSlices(connection, MediaFieldValue::selectSql() + QStringLiteral(" WHERE mediaItemId IN "), sorted,
                       [&](const Statement &s) { rows.append(MediaFieldValue::fromRow(s)); });
    return rows;
}

} // namespace

QHash<QString, QSet<qint64>> tagIDs(Connection &connection, const QSet<QString> &clipIDs)
{
    return tagIDsOfSorted(connection, editing::sortedIds(clipIDs));
}

QList<MediaFieldValue> valueRows(Connection &connection, const QSet<QString> &clipIDs)
{
    return valueRowsOfSorted(connection, editing::sortedIds(clipIDs));
}

Held held(AppDatabase &database, const QSet<QString> &clipIDs)
{
    // Sorted before the read takes a connection, and what it read is freed
    // after it gave the connection back: a close waits for neither.
    const QStringList sorted = editing::sortedIds(clipIDs);
    Held held;
    try {
        database.backgroundRead([&](Connection &c) {
            held.tagIDs = tagIDsOfSorted(c, sorted);
            held.valueRows = valueRowsOfSorted(c, sorted);
        });
    } catch (...) {
        return {};
    }
    return held;
}

QHash<qint64, QList<EffectiveValue>> byField(const QList<MediaFieldValue> &rows)
{
    QHash<qint64, QList<EffectiveValue>> byField;
    for (const MediaFieldValue &row : rows)
        byField[row.fieldId].append(
            EffectiveValue{row.mediaItemId, row.fieldId, row.boolValue, row.textValue, row.intValue});
    return byField;
}

} // namespace frondel::ClipProperties
