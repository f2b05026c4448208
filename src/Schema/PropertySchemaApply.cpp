// PropertySchemaImport::apply: the checked file written into the library in
// the caller's write transaction.
//
// The order of the steps is what lets any renaming, swapping and moving
// apply without a name clash: merges copy assignments before the merged
// tags go; every property steps aside under a temporary name before any
// final name is written; every tag that stays moves into its final property
// under a temporary name before properties are deleted and before any tag
// takes its final name. Temporary names start with a tab: every name of the
// file loses its tabs at both ends before it is written, so no name of the
// file can ever equal a temporary one, whatever characters it holds. None
// survives the write.
//
// The tag table ignores a clashing name silently (UNIQUE … ON CONFLICT
// IGNORE), so every insert and update here must touch its row; one that
// does not fails the whole import.
#include "Schema/PropertySchemaImport.h"

#include "Database/Connection.h"
#include "Database/DatabaseError.h"
#include "Schema/PropertySchemaError.h"
#include "Schema/SchemaText.h"

#include <algorithm>

namespace frondel::PropertySchemaImport {

namespace {

using schema::trimmedDescription;
using schema::trimmedName;

QString temporaryName(qint64 id)
{
    const QString name = QLatin1Char('\t') + QChar(0x0001) + QStringLiteral("import-%1").arg(id);
    Q_ASSERT(schema::trimmedName(name) != name); // out of reach of every trimmed name
    return name;
}

void requireOneRow(Connection &c, const QString &what)
{
    if (c.changes() != 1) {
        throw DatabaseError(DatabaseError::Kind::Constraint,
                            QStringLiteral("Couldn't write %1: another row holds its name.").arg(what));
    }
}

} // namespace

Summary apply(const PropertySchemaDocument &doc, Connection &c)
{
    Resolution res = resolve(doc, c);
    const Summary &summary = res.summary;

    // 2. Tag migrations, by ascending id.
    for (auto it = summary.removedOptionIDs.cbegin(); it != summary.removedOptionIDs.cend(); ++it) {
        if (it.value()) {
            c.execute(QStringLiteral("INSERT OR IGNORE INTO mediaFieldOption (mediaItemId, optionId)\n"
                                     "SELECT mediaItemId, ? FROM mediaFieldOption WHERE optionId = ?"),
                      *it.value(), it.key());
        }
        FieldOption::deleteOne(c, it.key()); // its assignments go by cascade
    }

    // 3. Every property steps aside.
    for (auto it = res.fields.cbegin(); it != res.fields.cend(); ++it) {
        c.execute(QStringLiteral("UPDATE field SET name = ? WHERE id = ?"), temporaryName(it.key()), it.key());
        requireOneRow(c, QStringLiteral("the property “%1”").arg(it->name));
    }

    // 4. Properties in file order take their final rows.
    QList<qint64> propertyIds;
    propertyIds.reserve(doc.properties.size());
    for (qsizetype p = 0; p < doc.properties.size(); ++p) {
        const PropertySchemaDocument::Property &file = doc.properties.at(p);
        Field row;
        if (file.id && res.fields.contains(*file.id)) {
            row = res.fields.value(*file.id);
            row.name = trimmedName(file.name);
            row.type = file.type;
            row.description = trimmedDescription(file.description);
            row.sortIndex = p;
            row.role = file.role;
            if (file.type == FieldType::Scale && file.scaleSymbol)
                row.scaleSymbol = *file.scaleSymbol;
            if (file.type == FieldType::Text && file.multiline)
                row.multiline = *file.multiline;
            if (file.aiMode)
                row.aiMode = *file.aiMode;
            row.update(c);
        } else {
            row.name = trimmedName(file.name);
            row.type = file.type;
            row.description = trimmedDescription(file.description);
            row.sortIndex = p;
            row.isDefault = false;
            row.scaleSymbol = file.scaleSymbol.value_or(ScaleSymbol::Star);
            row.role = file.role;
            row.aiMode = file.aiMode.value_or(file.type == FieldType::Scale ? FieldAIMode::Manual : FieldAIMode::Ai);
            row.multiline = file.type == FieldType::Text && file.multiline.value_or(false);
            row.insert(c);
        }
        propertyIds.append(*row.id);
    }

    // 5. Tags that stay move into their final properties, under temporary
    // names.
    for (qsizetype p = 0; p < doc.properties.size(); ++p) {
        for (const PropertySchemaDocument::Option &option : doc.properties.at(p).options) {
            if (!option.id)
                continue;
            c.execute(QStringLiteral("UPDATE fieldOption SET name = ?, fieldId = ? WHERE id = ?"),
                      temporaryName(*option.id), propertyIds.at(p), *option.id);
            requireOneRow(c, QStringLiteral("the tag “%1”").arg(trimmedName(option.name)));
        }
    }

    // 6. Property deletes, by ascending id.
    QList<qint64> deleted(summary.removedPropertyIDs.cbegin(), summary.removedPropertyIDs.cend());
    std::sort(deleted.begin(), deleted.end());
    for (const qint64 id : deleted) {
        const qint64 held = c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM fieldOption WHERE fieldId = ?"), id).value_or(0);
        if (held > 0)
            throw PropertySchemaError(QStringLiteral("Internal error: property %1 still holds %2 tags.").arg(id).arg(held));
        Field::deleteOne(c, id); // its values go by cascade
    }

    // 7. Tags take their final names, colours and descriptions.
    for (qsizetype p = 0; p < doc.properties.size(); ++p) {
        const PropertySchemaDocument::Property &property = doc.properties.at(p);
        for (const PropertySchemaDocument::Option &option : property.options) {
            const QString name = trimmedName(option.name);
            const QString what = QStringLiteral("the tag “%1” of “%2”").arg(name, trimmedName(property.name));
            if (option.id && res.options.contains(*option.id)) {
                c.execute(QStringLiteral("UPDATE fieldOption SET name = ?, colorHex = ?, fieldId = ?, description = ? "
                                         "WHERE id = ?"),
                          name, option.color, propertyIds.at(p), trimmedDescription(option.description), *option.id);
                requireOneRow(c, what);
            } else {
                c.execute(QStringLiteral("INSERT INTO fieldOption (name, colorHex, fieldId, description) VALUES (?, ?, ?, ?)"),
                          name, option.color, propertyIds.at(p), trimmedDescription(option.description));
                requireOneRow(c, what);
            }
        }
    }

    return std::move(res.summary);
}

} // namespace frondel::PropertySchemaImport
