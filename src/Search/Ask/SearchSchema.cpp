/*
 * make groups the tags by field in one pass, then walks the fields in their given order and copies
 * what it keeps into a value that holds no pointer to its inputs. signature renders that value, so
 * whatever make leaves out is absent there too. key depends on neither.
 */
#include "Search/Ask/SearchSchema.h"

#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/RawValue.h"

#include <QStringList>

namespace frondel {

SearchSchema SearchSchema::make(const QList<Field> &fields, const QList<FieldOption> &tags,
                                const std::optional<QHash<qint64, int>> &tagCounts, const QDateTime &today,
                                const QString &about)
{
    // Points into `tags`, and appending keeps each field's tags in their order there.
    QHash<qint64, QList<const FieldOption *>> byField;
    for (const FieldOption &tag : tags)
        byField[tag.fieldId].append(&tag);

    SearchSchema schema;
    schema.today = today;
    schema.about = about;
    for (const Field &field : fields) {
        // Tags refer to a field by id, so one without an id has nothing to be matched by.
        if (!field.id)
            continue;
        Property property;
        property.id = *field.id;
        property.name = field.name;
        property.type = field.type;
        property.description = field.description;
        for (const FieldOption *tag : byField.value(*field.id)) {
            Option option{tag->name, tag->description, std::nullopt};
            // A tag without an id cannot be looked up and stays, without a count. With counts {5:
            // 3}, tag 5 gets 3 and tag 6 is dropped.
            if (tagCounts && tag->id) {
                const int count = tagCounts->value(*tag->id, 0);
                if (count == 0)
                    continue;
                option.count = count;
            }
            property.options.append(option);
        }
        const bool isSelect = field.type == FieldType::MultiSelect || field.type == FieldType::SingleSelect;
        if (isSelect && property.options.isEmpty())
            continue;
        schema.properties.append(property);
    }
    return schema;
}

QString SearchSchema::signature() const
{
    // Order counts as well: the same tags in another order give another signature.
    QStringList lines;
    for (const Property &property : properties) {
        QStringList names;
        for (const Option &option : property.options)
            names.append(option.name);
        lines.append(QString::number(property.id) + u':' + property.name + u':' + rawValue(property.type) + u':'
                     + names.join(QLatin1Char('|')));
    }
    return lines.join(QLatin1Char('\n'));
}

QString SearchSchema::key(const QString &name)
{
    const QString lower = name.toLower();
    QString key;
    key.reserve(lower.size());
    // By Unicode scalar, so a letter outside the basic plane stays one "_"
    // or one letter.
    for (const char32_t scalar : lower.toUcs4()) {
        const bool keep = QChar::isLetter(scalar) || QChar::isDigit(scalar);
        if (!keep) {
            if (!key.endsWith(QLatin1Char('_')))
                key.append(QLatin1Char('_'));
            continue;
        }
        key.append(QString::fromUcs4(&scalar, 1));
    }
    // " Shot - Type!" arrives here as "_shot_type_". A name of punctuation alone ends as an empty
    // key.
    while (key.startsWith(QLatin1Char('_')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('_')))
        key.chop(1);
    return key;
}

} // namespace frondel
