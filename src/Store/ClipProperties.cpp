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

void appendTagLinks(Connection &connection, const QStringList &sorted, QList<MediaFieldOption> &links)
{
    forEachRowInSlices(connection, MediaFieldOption::selectSql() + QStringLiteral(" WHERE mediaItemId IN "), sorted,
                       [&](const Statement &s) { links.append(MediaFieldOption::fromRow(s)); });
}

void appendValueRows(Connection &connection, const QStringList &sorted, QList<MediaFieldValue> &rows)
{
    forEachRowInSlices(connection, MediaFieldValue::selectSql() + QStringLiteral(" WHERE mediaItemId IN "), sorted,
                       [&](const Statement &s) { rows.append(MediaFieldValue::fromRow(s)); });
}

QHash<QString, QSet<qint64>> tagIDsOf(const QStringList &sorted, const QList<MediaFieldOption> &links)
{
    QHash<QString, QSet<qint64>> result;
    result.reserve(sorted.size());
    for (const QString &id : sorted)
        result.insert(id, {});
    for (const MediaFieldOption &link : links)
        result[link.mediaItemId].insert(link.optionId);
    return result;
}

} // namespace

QHash<QString, QSet<qint64>> tagIDs(Connection &connection, const QSet<QString> &clipIDs)
{
    const QStringList sorted = editing::sortedIds(clipIDs);
    QList<MediaFieldOption> links;
    appendTagLinks(connection, sorted, links);
    return tagIDsOf(sorted, links);
}

QList<MediaFieldValue> valueRows(Connection &connection, const QSet<QString> &clipIDs)
{
    QList<MediaFieldValue> rows;
    appendValueRows(connection, editing::sortedIds(clipIDs), rows);
    return rows;
}

Held held(AppDatabase &database, const QSet<QString> &clipIDs)
{
    // Sorted before the first read takes a connection, and gathered after
    // the last gave it back: a close waits for neither. Each slice is a read
    // of its own: a whole library's tags and values take seconds to read,
    // and for as long as one read lasts, what was written after it began
    // cannot be copied from the log into the library file (what is left
    // then, a close copies on the GUI thread). The views that show these
    // read them again after every write, so slices read a moment apart
    // answer as one read would.
    const QStringList sorted = editing::sortedIds(clipIDs);
    Held held;
    QList<MediaFieldOption> links;
    try {
        for (qsizetype from = 0; from < sorted.size(); from += kIdsPerStatement) {
            const QStringList slice = sorted.mid(from, kIdsPerStatement);
            database.backgroundRead([&](Connection &c) {
                appendTagLinks(c, slice, links);
                appendValueRows(c, slice, held.valueRows);
            });
        }
    } catch (...) {
        return {};
    }
    held.tagIDs = tagIDsOf(sorted, links);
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
