/*
 * Moves highlights between the table and memory. Reads go through the fetch() template, which
 * appends a clause to selectSql() and turns each row into a value with fromRow(); writes bind the
 * fields to generated SQL. All statements run on the connection the caller passes, and no
 * transaction is opened here.
 */
#include "Models/Highlight.h"

#include "Models/FileNames.h"
#include "Models/RecordRow.h"

namespace frondel {

QString Highlight::selectSql()
{
    return record::selectSql(kTable, {"id", "clipId", "name", "inSeconds", "outSeconds", "sortIndex", "createdAt"});
}

// Columns are read by name, so each name used here must also be in the list of selectSql().
Highlight Highlight::fromRow(const Statement &row)
{
    Highlight h;
    h.id = record::text(row, "id");
    h.clipId = record::text(row, "clipId");
    h.name = record::text(row, "name");
    h.inSeconds = record::real(row, "inSeconds");
    h.outSeconds = record::real(row, "outSeconds");
    h.sortIndex = record::integer(row, "sortIndex");
    h.createdAt = record::date(row, "createdAt");
    return h;
}

// The empty clause sets no ORDER BY, so callers must not rely on the order of the rows.
QList<Highlight> Highlight::fetchAll(Connection &c)
{
    return fetch(c, QString());
}

std::optional<Highlight> Highlight::fetchOne(Connection &c, const QString &id)
{
    const QList<Highlight> items = fetch(c, QStringLiteral("WHERE \"id\" = ?"), id);
    if (items.isEmpty())
        return std::nullopt;
    return items.first();
}

QList<Highlight> Highlight::fetchForClip(Connection &c, const QString &clipId)
{
    return fetch(c, QStringLiteral("WHERE \"clipId\" = ? ORDER BY \"sortIndex\", \"createdAt\", \"id\""), clipId);
}

void Highlight::insert(Connection &c) const
{
    // The values must follow the order of the column list. A null name is stored as empty text.
    c.execute(record::insertSql(kTable, {"id", "clipId", "name", "inSeconds", "outSeconds", "sortIndex", "createdAt"}),
              id, clipId, name.isNull() ? QLatin1String("") : name, inSeconds, outSeconds, sortIndex, createdAt);
}

void Highlight::update(Connection &c) const
{
    // The key column comes after the set columns in the SQL, so id is bound last.
    c.execute(record::updateSql(kTable, {"clipId", "name", "inSeconds", "outSeconds", "sortIndex", "createdAt"}, {"id"}),
              clipId, name.isNull() ? QLatin1String("") : name, inSeconds, outSeconds, sortIndex, createdAt, id);
    record::requireChangedRow(c, QStringLiteral("highlight “%1”").arg(id));
}

bool Highlight::remove(Connection &c) const
{
    return deleteOne(c, id);
}

bool Highlight::deleteOne(Connection &c, const QString &id)
{
    c.execute(record::deleteSql(kTable, {"id"}), id);
    // False means that no row had this id; that is not an error here, unlike in update().
    return c.changes() > 0;
}

QString Highlight::exportFilename(const MediaItem &clip) const
{
    const QString extension = pathExtension(clip.filename);
    QString base;
    if (!name.isEmpty())
        base = name;
    else
        base = deletingPathExtension(clip.displayName()) + QStringLiteral(" \u2013 highlight");
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

bool operator==(const Highlight &a, const Highlight &b)
{
    return a.id == b.id && a.clipId == b.clipId && a.name == b.name && a.inSeconds == b.inSeconds
        && a.outSeconds == b.outSeconds && a.sortIndex == b.sortIndex && a.createdAt == b.createdAt;
}

size_t qHash(const Highlight &h, size_t seed)
{
    // Equal highlights must hash equally: -0.0 equals 0.0, so both are hashed as 0.0, and a date
    // is hashed by its instant, whatever its time zone.
    return qHashMulti(seed, h.id, h.clipId, h.name, h.inSeconds == 0 ? 0.0 : h.inSeconds,
                      h.outSeconds == 0 ? 0.0 : h.outSeconds, h.sortIndex,
                      h.createdAt.isValid() ? h.createdAt.toMSecsSinceEpoch() : 0);
}

} // namespace frondel
