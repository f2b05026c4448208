/*
 * Maps properties to rows of the table `field` and back, and finds or makes the loose Tags
 * property. Each read goes through the header's fetch(), which joins selectSql() with a clause and
 * hands every row to fromRow(). Writes bind their values by position, so a column list and the
 * values after it must change together. A new column has to be added to selectSql(), fromRow(),
 * insert(), update(), operator== and qHash.
 */
#include "Models/Field.h"

#include "Database/DatabaseError.h"
#include "Models/RecordRow.h"

namespace frondel {

std::optional<QString> Field::nameIn(const QList<Field> &fields, std::optional<qint64> fieldId)
{
    // Without this guard an absent `fieldId` would equal the absent id of a property not yet
    // inserted, since two empty optionals compare equal, and that property's name would come back.
    if (fieldId) {
        for (const Field &field : fields) {
            if (field.id == fieldId)
                return field.name;
        }
    }
    return std::nullopt;
}

namespace {

// A default QString is null, which Qt tells apart from an empty string. The text columns get an
// empty string instead of a null one.
QString nonNull(const QString &s)
{
    return s.isNull() ? QLatin1String("") : s;
}

std::optional<QString> roleText(const std::optional<FieldRole> &role)
{
    if (!role)
        return std::nullopt;
    return rawValue(*role);
}

} // namespace

QString Field::selectSql()
{
    return record::selectSql(kTable, {"id", "name", "type", "description", "sortIndex", "isDefault", "scaleSymbol",
                                      "role", "aiMode", "multiline"});
}

// Reads columns by name, so their order in selectSql() is free, but each name used here must be
// selected there.
Field Field::fromRow(const Statement &row)
{
    Field f;
    f.id = record::integer(row, "id");
    f.name = record::text(row, "name");
    f.type = record::enumeration<FieldType>(row, "type");
    f.description = record::text(row, "description");
    f.sortIndex = record::integer(row, "sortIndex");
    f.isDefault = record::boolean(row, "isDefault");
    f.scaleSymbol = record::enumeration<ScaleSymbol>(row, "scaleSymbol");
    f.role = record::optionalEnumeration<FieldRole>(row, "role");
    f.aiMode = record::enumeration<FieldAIMode>(row, "aiMode");
    f.multiline = record::boolean(row, "multiline");
    return f;
}

QList<Field> Field::fetchAll(Connection &c)
{
    return fetch(c, QString());
}

std::optional<Field> Field::fetchOne(Connection &c, qint64 id)
{
    const QList<Field> items = fetch(c, QStringLiteral("WHERE \"id\" = ?"), id);
    // No row is an ordinary result here, not an error.
    if (items.isEmpty())
        return std::nullopt;
    return items.first();
}

void Field::insert(Connection &c)
{
    c.execute(record::insertSql(kTable, {"id", "name", "type", "description", "sortIndex", "isDefault",
                                         "scaleSymbol", "role", "aiMode", "multiline"}),
              id, nonNull(name), rawValue(type), nonNull(description), sortIndex, isDefault, rawValue(scaleSymbol),
              roleText(role), rawValue(aiMode), multiline);
    // Also runs when `id` was given, in which case it yields that same id. Callers such as
    // tagsFieldId() rely on it being set.
    id = c.lastInsertRowId();
}

void Field::update(Connection &c) const
{
    if (!id)
        throw DatabaseError(DatabaseError::Kind::RecordNotFound,
                            QStringLiteral("The property “%1” has not been saved yet.").arg(name));
    // `id` is the key and not among the changed columns, so its value is bound last, after the
    // nine column values.
    c.execute(record::updateSql(kTable, {"name", "type", "description", "sortIndex", "isDefault", "scaleSymbol", "role",
                                         "aiMode", "multiline"},
                                {"id"}),
              nonNull(name), rawValue(type), nonNull(description), sortIndex, isDefault, rawValue(scaleSymbol),
              roleText(role), rawValue(aiMode), multiline, *id);
    // An UPDATE that matches no row is no SQL error, so a property deleted in the meantime is
    // noticed only by this check.
    record::requireChangedRow(c, QStringLiteral("property “%1”").arg(name));
}

// An unsaved property gives false without touching the database; otherwise the result tells
// whether a row was really deleted.
bool Field::remove(Connection &c) const
{
    return id && deleteOne(c, *id);
}

bool Field::deleteOne(Connection &c, qint64 id)
{
    c.execute(record::deleteSql(kTable, {"id"}), id);
    return c.changes() > 0;
}

// Tries three steps in order, and each returns as soon as it has an id. The last two leave the
// role behind, so a later call ends at the first query.
qint64 Field::tagsFieldId(Connection &c)
{
    if (const auto id = c.scalarInt(QStringLiteral("SELECT id FROM field WHERE role = 'tags'\n"
                                                   "  AND type IN ('multiSelect', 'singleSelect')\n"
                                                   "ORDER BY sortIndex, id")))
        return *id;

    // The CASE puts "Tags" before "Tags (loose)" whatever their sortIndex. With "Tags (loose)" at
    // 0 and "Tags" at 5, "Tags" is chosen.
    if (const auto id = c.scalarInt(QStringLiteral("SELECT id FROM field WHERE name IN ('Tags', 'Tags (loose)')\n"
                                                   "  AND type IN ('multiSelect', 'singleSelect')\n"
                                                   "ORDER BY CASE name WHEN 'Tags' THEN 0 ELSE 1 END, sortIndex, id"))) {
        c.execute(QStringLiteral("UPDATE field SET role = 'tags' WHERE id = ?"), *id);
        return *id;
    }

    // A "Tags" property still present at this point is not a select property, or the query above
    // would have returned it. Names are unique, so the new property must then take the other name.
    const bool tagsNameTaken =
        c.scalarInt(QStringLiteral("SELECT EXISTS (SELECT 1 FROM field WHERE name = 'Tags')")).value_or(0) != 0;
    Field field;
    field.name = tagsNameTaken ? QStringLiteral("Tags (loose)") : QStringLiteral("Tags");
    field.type = FieldType::MultiSelect;
    field.description = QStringLiteral("Loose keywords that haven't earned their own property yet.");
    field.sortIndex = 0;
    field.isDefault = false;
    field.scaleSymbol = ScaleSymbol::Star;
    field.role = FieldRole::Tags;
    field.aiMode = FieldAIMode::Ai;
    field.multiline = false;
    field.insert(c);
    return *field.id;
}

bool operator==(const Field &a, const Field &b)
{
    return a.id == b.id && a.name == b.name && a.type == b.type && a.description == b.description
        && a.sortIndex == b.sortIndex && a.isDefault == b.isDefault && a.scaleSymbol == b.scaleSymbol
        && a.role == b.role && a.aiMode == b.aiMode && a.multiline == b.multiline;
}

// The role counts only as present or absent, which loses nothing while FieldRole has a single
// case. Hashing has_value() beside value_or(0) keeps an absent id apart from id 0.
size_t qHash(const Field &f, size_t seed)
{
    return qHashMulti(seed, f.id.has_value(), f.id.value_or(0), f.name, int(f.type), f.description, f.sortIndex,
                      f.isDefault, int(f.scaleSymbol), f.role.has_value(), int(f.aiMode), f.multiline);
}

} // namespace frondel
