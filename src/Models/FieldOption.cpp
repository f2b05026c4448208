/*
 * Maps tags to rows of the table `fieldOption` and back. Reads pass through the header's fetch()
 * into fromRow(), and writes bind values in the order of their column lists. Inserting differs
 * from a plain record insert: a repeated name is skipped by the table without an error, so
 * insert() has to find out afterwards what happened.
 */
#include "Models/FieldOption.h"

#include "Database/DatabaseError.h"
#include "Models/RecordRow.h"

namespace frondel {

namespace {

// Applied to `name` and `description`, which are plain strings. `colorHex` is bound as an optional
// instead, so that "no colour" stays distinct from an empty text.
QString nonNull(const QString &s)
{
    return s.isNull() ? QLatin1String("") : s;
}

} // namespace

QString FieldOption::selectSql()
{
    return record::selectSql(kTable, {"id", "fieldId", "name", "colorHex", "description"});
}

// Looks columns up by name, so reading `fieldId` after `colorHex` is fine although selectSql()
// lists it second.
FieldOption FieldOption::fromRow(const Statement &row)
{
    FieldOption o;
    o.id = record::integer(row, "id");
    o.name = record::text(row, "name");
    o.colorHex = record::optionalText(row, "colorHex");
    o.fieldId = record::integer(row, "fieldId");
    o.description = record::text(row, "description");
    return o;
}

QList<FieldOption> FieldOption::fetchAll(Connection &c)
{
    return fetch(c, QString());
}

std::optional<FieldOption> FieldOption::fetchOne(Connection &c, qint64 id)
{
    const QList<FieldOption> items = fetch(c, QStringLiteral("WHERE \"id\" = ?"), id);
    if (items.isEmpty())
        return std::nullopt;
    return items.first();
}

bool FieldOption::insert(Connection &c)
{
    c.execute(record::insertSql(kTable, {"id", "fieldId", "name", "colorHex", "description"}), id, fieldId,
              nonNull(name), colorHex, nonNull(description));
    // The change count must be read before the row id is trusted: it is 0 exactly when the insert
    // was skipped.
    if (c.changes() > 0) {
        id = c.lastInsertRowId();
        return true;
    }
    // The table's ON CONFLICT IGNORE skipped the insert. The connection's
    // last insert row id still names whatever row was inserted before, so
    // taking it would bind this record to an unrelated tag: look up the tag
    // that holds the name instead.
    id = c.scalarInt(QStringLiteral("SELECT id FROM fieldOption WHERE fieldId = ? AND name = ?"), fieldId,
                     nonNull(name));
    return false;
}

void FieldOption::update(Connection &c) const
{
    if (!id)
        throw DatabaseError(DatabaseError::Kind::RecordNotFound,
                            QStringLiteral("The tag “%1” has not been saved yet.").arg(name));
    c.execute(record::updateSql(kTable, {"fieldId", "name", "colorHex", "description"}, {"id"}), fieldId,
              nonNull(name), colorHex, nonNull(description), *id);
    // Catches an `id` whose row is gone, since the UPDATE itself succeeds with no row changed.
    record::requireChangedRow(c, QStringLiteral("tag “%1”").arg(name));
}

bool FieldOption::remove(Connection &c) const
{
    return id && deleteOne(c, *id);
}

bool FieldOption::deleteOne(Connection &c, qint64 id)
{
    c.execute(record::deleteSql(kTable, {"id"}), id);
    // False means that no tag had this id.
    return c.changes() > 0;
}

bool operator==(const FieldOption &a, const FieldOption &b)
{
    return a.id == b.id && a.name == b.name && a.colorHex == b.colorHex && a.fieldId == b.fieldId
        && a.description == b.description;
}

// Covers the same members as operator==, so equal tags hash alike. An absent colour and an empty
// one differ through has_value().
size_t qHash(const FieldOption &o, size_t seed)
{
    return qHashMulti(seed, o.id.has_value(), o.id.value_or(0), o.name, o.colorHex.has_value(),
                      o.colorHex.value_or(QString()), o.fieldId, o.description);
}

} // namespace frondel
