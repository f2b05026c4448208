/*
 * Stores a clip's value for one property, addressed by the clip and property ids together. Both
 * fetch functions go through the header's fetch() and fromRow(), while writes name their columns
 * and pass values in the same order.
 */
#include "Models/MediaFieldValue.h"

#include "Models/RecordRow.h"

namespace frondel {

QString MediaFieldValue::selectSql()
{
    return record::selectSql(kTable, {"mediaItemId", "fieldId", "boolValue", "textValue", "intValue"});
}

MediaFieldValue MediaFieldValue::fromRow(const Statement &row)
{
    MediaFieldValue v;
    v.mediaItemId = record::text(row, "mediaItemId");
    v.fieldId = record::integer(row, "fieldId");
    // The three value columns are read independently and may be NULL; nothing here checks that
    // exactly one is set.
    v.boolValue = record::optionalBoolean(row, "boolValue");
    v.textValue = record::optionalText(row, "textValue");
    v.intValue = record::optionalInteger(row, "intValue");
    return v;
}

QList<MediaFieldValue> MediaFieldValue::fetchAll(Connection &c)
{
    return fetch(c, QString());
}

std::optional<MediaFieldValue> MediaFieldValue::fetchOne(Connection &c, const QString &mediaItemId, qint64 fieldId)
{
    const QList<MediaFieldValue> rows =
        fetch(c, QStringLiteral("WHERE \"mediaItemId\" = ? AND \"fieldId\" = ?"), mediaItemId, fieldId);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

void MediaFieldValue::insert(Connection &c) const
{
    c.execute(record::insertSql(kTable, {"mediaItemId", "fieldId", "boolValue", "textValue", "intValue"}),
              mediaItemId, fieldId, boolValue, textValue, intValue);
}

void MediaFieldValue::update(Connection &c) const
{
    // The SET values are bound first and the key last, following the order of the two column
    // lists.
    c.execute(record::updateSql(kTable, {"boolValue", "textValue", "intValue"}, {"mediaItemId", "fieldId"}),
              boolValue, textValue, intValue, mediaItemId, fieldId);
    // Keep this directly after the UPDATE: it gets only the connection, not the statement, to tell
    // whether a row matched.
    record::requireChangedRow(c, QStringLiteral("value of clip “%1”").arg(mediaItemId));
}

bool MediaFieldValue::remove(Connection &c) const
{
    c.execute(record::deleteSql(kTable, {"mediaItemId", "fieldId"}), mediaItemId, fieldId);
    return c.changes() > 0;
}

} // namespace frondel
