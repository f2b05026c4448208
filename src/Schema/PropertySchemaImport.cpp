// PropertySchemaImport::resolve: the check of a properties file against the
// library and the change summary it builds on the way. Problems are
// collected in a fixed order (per property with its tags, the role count,
// property migrations and tag migrations by ascending id, then missing
// properties by sort order and missing tags by name); only a database error
// stops the pass.
#include "Schema/PropertySchemaImport.h"

#include "Database/Connection.h"
#include "Schema/PropertySchemaError.h"
#include "Schema/SchemaText.h"

namespace frondel::PropertySchemaImport {

namespace {

using schema::nameKey;
using schema::trimmedDescription;
using schema::trimmedName;

QString curly(const QString &text)
{
    return QStringLiteral("“%1”").arg(text);
}

bool isValueType(FieldType type)
{
    return type == FieldType::Boolean || type == FieldType::Text || type == FieldType::Scale;
}

class Check
{
public:
    Check(const PropertySchemaDocument &doc, Connection &c) : m_doc(doc), m_c(c) {}

    Resolution run()
    {
        load();
        for (qsizetype i = 0; i < m_doc.properties.size(); ++i)
            checkProperty(i);
        if (m_roleCount >= 2)
            m_problems << QStringLiteral("Only one property can carry role \"tags\".");
        checkPropertyMigrations();
        checkOptionMigrations();
        for (const Field &field : m_fieldOrder) {
            const qint64 id = *field.id;
            if (!m_seenProperties.contains(id) && !m_doc.propertyMigrations.contains(id)) {
                m_problems << QStringLiteral("Property %1 (id %2) is in the library but not in the file. Keep it under "
                                             "properties or list it under migration.properties.")
                                  .arg(curly(field.name))
                                  .arg(id);
            }
        }
        for (const FieldOption &tag : m_optionOrder) {
            const qint64 id = *tag.id;
            if (!m_seenOptions.contains(id) && !m_doc.optionMigrations.contains(id)) {
                m_problems << QStringLiteral("Tag %1 (id %2, in %3) is in the library but not in the file. Keep it "
                                             "under its property or list it under migration.options.")
                                  .arg(curly(tag.name))
                                  .arg(id)
                                  .arg(curly(propertyLabel(tag.fieldId)));
            }
        }
        if (!m_problems.isEmpty())
            throw PropertySchemaError(m_problems);
        return std::move(m_resolution);
    }

private:
    void load()
    {
        m_fieldOrder = Field::fetch(m_c, QStringLiteral("ORDER BY sortIndex, name"));
        m_optionOrder = FieldOption::fetch(m_c, QStringLiteral("ORDER BY name"));
        for (const Field &f : m_fieldOrder)
            m_resolution.fields.insert(*f.id, f);
        for (const FieldOption &o : m_optionOrder)
            m_resolution.options.insert(*o.id, o);
    }

    // A library property named by id: its name, or "#<id>".
    QString propertyLabel(qint64 id) const
    {
        const auto it = m_resolution.fields.constFind(id);
        return it != m_resolution.fields.cend() ? it->name : QStringLiteral("#%1").arg(id);
    }

    // A library tag named by id: "<property>: <tag>", or "#<id>".
    QString optionLabel(qint64 id) const
    {
        const auto it = m_resolution.options.constFind(id);
        if (it == m_resolution.options.cend())
            return QStringLiteral("#%1").arg(id);
        return propertyLabel(it->fieldId) + QStringLiteral(": ") + it->name;
    }

    void checkProperty(qsizetype i)
    {
        const PropertySchemaDocument::Property &p = m_doc.properties.at(i);
        const QString name = trimmedName(p.name);
        QString label = QStringLiteral("properties[%1]").arg(i);
        if (!name.isEmpty())
            label += QLatin1Char(' ') + curly(name);
        const auto problem = [&](const QString &text) { m_problems << label + QStringLiteral(": ") + text; };

        if (name.isEmpty())
            problem(QStringLiteral("name is empty."));
        if (m_propertyNames.contains(nameKey(name)))
            problem(QStringLiteral("another property already has this name."));
        m_propertyNames.insert(nameKey(name));
        if (p.scaleSymbol && p.type != FieldType::Scale)
            problem(QStringLiteral("scaleSymbol only applies to scale properties."));
        if (p.multiline && p.type != FieldType::Text)
            problem(QStringLiteral("multiline only applies to text properties."));
        if (p.role) {
            ++m_roleCount;
            if (!isSelect(p.type))
                problem(QStringLiteral("only a select property can carry role \"tags\"."));
        }
        if (!isSelect(p.type) && !p.options.isEmpty())
            problem(QStringLiteral("a %1 property holds a value per item, not options.").arg(rawValue(p.type)));

        const Field *existing = nullptr;
        if (p.id) {
            const auto it = m_resolution.fields.constFind(*p.id);
            if (it != m_resolution.fields.cend()) {
                existing = &*it;
                if (m_seenProperties.contains(*p.id))
                    problem(QStringLiteral("id %1 appears twice.").arg(*p.id));
                m_seenProperties.insert(*p.id);
                if (existing->type != p.type && !(isSelect(existing->type) && isSelect(p.type))) {
                    problem(QStringLiteral("can't change type %1 → %2; only multiSelect ↔ singleSelect is allowed.")
                                .arg(rawValue(existing->type), rawValue(p.type)));
                }
            } else {
                problem(QStringLiteral("no property with id %1 exists in the library.").arg(*p.id));
            }
        }

        PropertyChange change;
        change.id = existing ? QStringLiteral("p%1").arg(*p.id) : QStringLiteral("new-%1").arg(i);
        change.name = name;
        change.type = p.type;
        change.description = trimmedDescription(p.description);
        change.kind = PropertyChange::Kind::Added;
        if (existing) {
            if (nameKey(name) != nameKey(existing->name))
                change.oldName = existing->name;
            if (existing->type != p.type)
                change.notes << rawValue(existing->type) + QStringLiteral(" → ") + rawValue(p.type);
            if (change.description != existing->description) {
                change.notes << QStringLiteral("description");
                change.oldDescription = existing->description;
            }
            if (p.type == FieldType::Scale && p.scaleSymbol && *p.scaleSymbol != existing->scaleSymbol)
                change.notes << QStringLiteral("shape");
            if (p.type == FieldType::Text && p.multiline && *p.multiline != existing->multiline)
                change.notes << (*p.multiline ? QStringLiteral("paragraph") : QStringLiteral("one line"));
            if (p.role.has_value() != existing->role.has_value())
                change.notes << QStringLiteral("role");
            if (p.aiMode && *p.aiMode != existing->aiMode)
                change.notes << (*p.aiMode == FieldAIMode::Manual ? QStringLiteral("filled by hand")
                                                                  : QStringLiteral("filled by AI"));
            change.kind = change.oldName || !change.notes.isEmpty() ? PropertyChange::Kind::Changed
                                                                    : PropertyChange::Kind::Unchanged;
        }

        QSet<QString> tagNames;
        tagNames.reserve(p.options.size());
        change.options.reserve(p.options.size());
        for (qsizetype j = 0; j < p.options.size(); ++j)
            checkOption(i, j, label, existing ? p.id : std::nullopt, tagNames, change);

        m_resolution.summary.properties.append(std::move(change));
        if (existing)
            m_changeOfProperty.insert(*p.id, m_resolution.summary.properties.size() - 1);
    }

    void checkOption(qsizetype i, qsizetype j, const QString &propertyLabelInFile, std::optional<qint64> propertyId,
                     QSet<QString> &tagNames, PropertyChange &change)
    {
        const PropertySchemaDocument::Option &o = m_doc.properties.at(i).options.at(j);
        const QString name = trimmedName(o.name);
        const QString key = nameKey(name);
        // The tag's label is only spelled out for a problem: a file of
        // hundreds of thousands of tags has few.
        const auto problem = [&](const QString &text) {
            QString label = propertyLabelInFile + QStringLiteral(".options[%1]").arg(j);
            if (!name.isEmpty())
                label += QLatin1Char(' ') + curly(name);
            m_problems << label + QStringLiteral(": ") + text;
        };

        if (name.isEmpty())
            problem(QStringLiteral("name is empty."));
        if (tagNames.contains(key))
            problem(QStringLiteral("another tag in this property already has this name."));
        tagNames.insert(key);
        if (o.color && !isHexColor(*o.color))
            problem(QStringLiteral("color must look like \"#FF9500\"."));
        const QString description = trimmedDescription(o.description);

        OptionChange oc;
        oc.name = name;
        oc.color = o.color;
        oc.description = description;
        if (!o.id) {
            oc.id = QStringLiteral("new-%1-%2").arg(i).arg(j);
            oc.kind = OptionChange::Kind::Added;
            change.options.append(std::move(oc));
            return;
        }
        const auto it = m_resolution.options.constFind(*o.id);
        if (it == m_resolution.options.cend()) {
            problem(QStringLiteral("no tag with id %1 exists in the library.").arg(*o.id));
            return;
        }
        const FieldOption &stored = *it;
        if (m_seenOptions.contains(*o.id))
            problem(QStringLiteral("id %1 appears twice.").arg(*o.id));
        m_seenOptions.insert(*o.id);
        oc.id = QStringLiteral("o%1").arg(*o.id);
        if (o.color != stored.colorHex)
            oc.notes << QStringLiteral("color");
        if (description != stored.description) {
            oc.notes << QStringLiteral("description");
            oc.oldDescription = stored.description;
        }
        const bool staysInProperty = propertyId && *propertyId == stored.fieldId;
        if (key != nameKey(stored.name)) {
            oc.oldName = stored.name;
            oc.kind = staysInProperty ? OptionChange::Kind::Renamed : OptionChange::Kind::Moved;
        } else if (!staysInProperty) {
            oc.kind = OptionChange::Kind::Moved;
        } else if (!oc.notes.isEmpty()) {
            oc.kind = OptionChange::Kind::Edited;
        } else {
            ++change.unchangedOptions;
            return;
        }
        if (oc.kind == OptionChange::Kind::Moved)
            oc.kindDetail = propertyLabel(stored.fieldId);
        change.options.append(std::move(oc));
    }

    void checkPropertyMigrations()
    {
        for (auto it = m_doc.propertyMigrations.cbegin(); it != m_doc.propertyMigrations.cend(); ++it) {
            const qint64 id = it.key();
            const QString where = QStringLiteral("migration.properties.%1: ").arg(id);
            const auto found = m_resolution.fields.constFind(id);
            if (found == m_resolution.fields.cend()) {
                m_problems << where + QStringLiteral("no property with that id exists.");
                continue;
            }
            if (m_seenProperties.contains(id)) {
                m_problems << where
                        + QStringLiteral("%1 is still listed under properties; remove one or the other.")
                              .arg(curly(found->name));
                continue;
            }
            PropertyChange change;
            change.id = QStringLiteral("p%1").arg(id);
            change.name = found->name;
            change.type = found->type;
            change.kind = PropertyChange::Kind::Deleted;
            change.description = found->description;
            m_resolution.summary.properties.append(change);
            m_changeOfProperty.insert(id, m_resolution.summary.properties.size() - 1);
            m_resolution.summary.removedPropertyIDs.insert(id);
            if (isValueType(found->type)) {
                m_resolution.summary.lostAssignments +=
                    m_c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaFieldValue WHERE fieldId = ?"), id)
                        .value_or(0);
            }
        }
    }

    void checkOptionMigrations()
    {
        for (auto it = m_doc.optionMigrations.cbegin(); it != m_doc.optionMigrations.cend(); ++it) {
            const qint64 id = it.key();
            const PropertySchemaDocument::OptionAction action = it.value();
            const QString where = QStringLiteral("migration.options.%1: ").arg(id);
            const auto found = m_resolution.options.constFind(id);
            if (found == m_resolution.options.cend()) {
                m_problems << where + QStringLiteral("no tag with that id exists.");
                continue;
            }
            if (m_seenOptions.contains(id)) {
                m_problems << where
                        + QStringLiteral("%1 is still listed under properties; remove one or the other.")
                              .arg(curly(found->name));
                continue;
            }
            OptionChange oc;
            oc.id = QStringLiteral("o%1").arg(id);
            oc.name = found->name;
            oc.color = found->colorHex;
            oc.description = found->description;
            if (action.kind == PropertySchemaDocument::OptionAction::Kind::Delete) {
                oc.kind = OptionChange::Kind::Deleted;
                appendToProperty(found->fieldId, oc);
                m_resolution.summary.removedOptionIDs.insert(id, std::nullopt);
                m_resolution.summary.lostAssignments +=
                    m_c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaFieldOption WHERE optionId = ?"), id)
                        .value_or(0);
            } else if (action.into != id && m_seenOptions.contains(action.into)) {
                oc.kind = OptionChange::Kind::Merged;
                oc.kindDetail = optionLabel(action.into);
                appendToProperty(found->fieldId, oc);
                m_resolution.summary.removedOptionIDs.insert(id, action.into);
            } else {
                QString text = where + QStringLiteral("\"into\" must be the id of a tag kept under properties");
                if (m_resolution.options.contains(action.into))
                    text += QLatin1Char('.');
                else
                    text += QStringLiteral(" (no tag has id %1).").arg(action.into);
                m_problems << text;
            }
        }
    }

    // A tag the migration removes is listed under the change of its current
    // property; a property that has none (left out of the file without a
    // migration) is reported on its own, so the tag is only not listed.
    void appendToProperty(qint64 fieldId, const OptionChange &oc)
    {
        const auto it = m_changeOfProperty.constFind(fieldId);
        if (it != m_changeOfProperty.cend())
            m_resolution.summary.properties[*it].options.append(oc);
    }

    const PropertySchemaDocument &m_doc;
    Connection &m_c;
    Resolution m_resolution;
    QList<Field> m_fieldOrder;
    QList<FieldOption> m_optionOrder;
    QStringList m_problems;
    QSet<QString> m_propertyNames;
    QSet<qint64> m_seenProperties;
    QSet<qint64> m_seenOptions;
    QHash<qint64, qsizetype> m_changeOfProperty;
    int m_roleCount = 0;
};

bool isHexDigit(QChar ch)
{
    const char16_t u = ch.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || (u >= 0xFF10 && u <= 0xFF19)
        || (u >= 0xFF21 && u <= 0xFF26) || (u >= 0xFF41 && u <= 0xFF46);
}

} // namespace

Resolution resolve(const PropertySchemaDocument &doc, Connection &c)
{
    return Check(doc, c).run();
}

bool isHexColor(const QString &text)
{
    if (text.size() != 7 || text.at(0) != QLatin1Char('#'))
        return false;
    for (qsizetype i = 1; i < 7; ++i) {
        if (!isHexDigit(text.at(i)))
            return false;
    }
    return true;
}

} // namespace frondel::PropertySchemaImport
