/*
 * Builds and runs the SQL for links between a clip and a tag; the two columns are the whole key,
 * so a link is inserted or deleted and has nothing to update.
 */
#include "Models/MediaFieldOption.h"

#include "Models/RecordRow.h"

namespace frondel {

QString MediaFieldOption::selectSql()
{
    return record::selectSql(kTable, {"mediaItemId", "optionId"});
}

MediaFieldOption MediaFieldOption::fromRow(const Statement &row)
{
    return {record::text(row, "mediaItemId"), record::integer(row, "optionId")};
}

QList<MediaFieldOption> MediaFieldOption::fetchAll(Connection &c)
{
    return fetch(c, QString());
}

void MediaFieldOption::insert(Connection &c) const
{
    c.execute(record::insertSql(kTable, {"mediaItemId", "optionId"}), mediaItemId, optionId);
}

bool MediaFieldOption::remove(Connection &c) const
{
    c.execute(record::deleteSql(kTable, {"mediaItemId", "optionId"}), mediaItemId, optionId);
    // False when the pair was not linked.
    return c.changes() > 0;
}

} // namespace frondel
