/*
 * Turns the usable cards of a draft into field and option rows within one write transaction.
 * Unusable cards are dropped before it opens. Inside, the delete runs first, because the names
 * left in the table decide which cards are skipped, and each field is inserted before its options,
 * which need its id.
 */
#include "Library/LibraryDraftWriter.h"

#include "Database/AppDatabase.h"
#include "Models/Field.h"
#include "Models/FieldOption.h"

#include <QSet>

namespace frondel {

void writeDraftProperties(AppDatabase &database, const QList<ProposedProperty> &draft)
{
    QList<ProposedProperty> usable;
    for (const ProposedProperty &card : draft) {
        if (card.isUsable())
            usable.append(card);
    }
    database.write([&](Connection &c) {
        c.execute(QStringLiteral("DELETE FROM field WHERE (role = 'tags' OR name = 'Rating')\n"
                                 "  AND NOT EXISTS (SELECT 1 FROM fieldOption WHERE fieldOption.fieldId = field.id)\n"
                                 "  AND NOT EXISTS (SELECT 1 FROM mediaFieldValue WHERE mediaFieldValue.fieldId = field.id)"));
        const QList<Field> remaining = Field::fetchAll(c);
        QSet<QString> taken;
        for (const Field &field : remaining)
            taken.insert(field.name.toLower());
        // With 3 fields remaining, the first accepted card gets 3 and the next 4. A skipped card
        // uses up no number, since the increment comes after the name check.
        qint64 sortIndex = remaining.size();
        for (const ProposedProperty &card : usable) {
            const QString name = card.name.trimmed();
            if (taken.contains(name.toLower()))
                continue;
            taken.insert(name.toLower());
            Field field;
            field.name = name;
            field.type = card.type;
            field.description = card.description;
            field.sortIndex = sortIndex++;
            field.isDefault = false;
            field.scaleSymbol = card.scaleSymbol;
            field.aiMode = card.aiMode;
            // The flag is stored for text fields only; a card of another type that carries it gets
            // false.
            field.multiline = card.type == FieldType::Text && card.multiline;
            field.insert(c);
            if (!isSelect(card.type))
                continue;
            for (const ProposedProperty::Tag &tag : card.tags) {
                const QString tagName = tag.name.trimmed();
                if (tagName.isEmpty())
                    continue;
                FieldOption option;
                option.name = tagName;
                option.colorHex = tag.colorHex;
                // Read after field.insert(c), since the option needs the id of a stored row.
                option.fieldId = *field.id;
                option.description = tag.description;
                option.insert(c);
            }
        }
    });
}

} // namespace frondel
