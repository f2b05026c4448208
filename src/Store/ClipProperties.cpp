#include "Store/ClipProperties.h"

#include "Database/AppDatabase.h"
#include "Database/Connection.h"
#include "Database/Statement.h"
#include "Models/MediaFieldOption.h"
#include "Store/LibraryStoreEditing.h"

namespace frondel::ClipProperties {

QHash<QString, QSet<qint64>> tagIDs(Connection &connection, const QSet<QString> &clipIDs)
{
    QHash<QString, QSet<qint64>> result;
    if (clipIDs.isEmpty())
        return result;
    Statement s =
        editing::withIdList(MediaFieldOption::selectSql() + QStringLiteral(" WHERE mediaItemId IN "), clipIDs)
            .prepare(connection);
    QList<MediaFieldOption> links;
    while (s.step())
        links.append(MediaFieldOption::fromRow(s));
    result.reserve(clipIDs.size());
    for (const QString &id : clipIDs)
        result.insert(id, {});
    for (const MediaFieldOption &link : std::as_const(links))
        result[link.mediaItemId].insert(link.optionId);
    return result;
}

QList<MediaFieldValue> valueRows(Connection &connection, const QSet<QString> &clipIDs)
{
    QList<MediaFieldValue> rows;
    if (clipIDs.isEmpty())
        return rows;
    Statement s =
        editing::withIdList(MediaFieldValue::selectSql() + QStringLiteral(" WHERE mediaItemId IN "), clipIDs)
            .prepare(connection);
    while (s.step())
        rows.append(MediaFieldValue::fromRow(s));
    return rows;
}

Held held(AppDatabase &database, const QSet<QString> &clipIDs)
{
    try {
        return database.backgroundRead([&](Connection &c) { return Held{tagIDs(c, clipIDs), valueRows(c, clipIDs)}; });
    } catch (...) {
        return {};
    }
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
