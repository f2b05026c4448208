/*
 * Converts between the cards of a draft and a properties document, and decides which cards count.
 * fromDocument and list turn document properties into cards, filling in defaults for what the file
 * left out; document goes the other way and writes only the cards isUsable accepts. Ids do not
 * survive either direction: cards get fresh ones and the written document has none.
 */
#include "Schema/ProposedProperty.h"

namespace frondel {

const QSet<QString> &ProposedProperty::reservedNames()
{
    static const QSet<QString> names{QStringLiteral("tags"), QStringLiteral("description"), QStringLiteral("name")};
    return names;
}

bool ProposedProperty::isUsable() const
{
    const QString trimmed = name.trimmed();
    return kept && !trimmed.isEmpty() && !reservedNames().contains(trimmed.toLower());
}

bool sameDraftName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

std::optional<ProposedProperty> ProposedProperty::fromDocument(const PropertySchemaDocument::Property &property)
{
    // Since the name is not trimmed here, " Tags " still becomes a card; isUsable trims, so that
    // card is then left out when the draft is written.
    if (property.role || reservedNames().contains(property.name.toLower()))
        return std::nullopt;
    ProposedProperty card;
    card.name = property.name;
    card.type = property.type;
    card.description = property.description;
    card.aiMode = property.aiMode.value_or(property.type == FieldType::Scale ? FieldAIMode::Manual : FieldAIMode::Ai);
    card.scaleSymbol = property.scaleSymbol.value_or(ScaleSymbol::Star);
    card.multiline = property.multiline.value_or(false);
    if (isSelect(property.type)) {
        // The braces fill Tag by position, description before color, while the Option built in
        // document() takes color before description. Reordering the fields of either struct can
        // swap the two texts without a compile error.
        for (const PropertySchemaDocument::Option &option : property.options)
            card.tags.append(Tag{QUuid::createUuid(), option.name, option.description, option.color, false, false});
    }
    return card;
}

QList<ProposedProperty> ProposedProperty::list(const PropertySchemaDocument &document)
{
    QList<ProposedProperty> cards;
    for (const PropertySchemaDocument::Property &property : document.properties) {
        if (auto card = fromDocument(property))
            cards.append(std::move(*card));
    }
    return cards;
}

PropertySchemaDocument ProposedProperty::document(const QList<ProposedProperty> &draft)
{
    PropertySchemaDocument document;
    for (const ProposedProperty &card : draft) {
        if (!card.isUsable())
            continue;
        PropertySchemaDocument::Property property;
        property.name = card.name.trimmed();
        property.type = card.type;
        // A card carries a symbol and a multiline flag whatever its type, so each is written only
        // for the type it belongs to; otherwise its default would end up in the file.
        if (card.type == FieldType::Scale)
            property.scaleSymbol = card.scaleSymbol;
        property.description = card.description;
        property.aiMode = card.aiMode;
        if (card.type == FieldType::Text)
            property.multiline = card.multiline;
        if (isSelect(card.type)) {
            for (const Tag &tag : card.tags)
                property.options.append({std::nullopt, tag.name, tag.colorHex, tag.description});
        }
        document.properties.append(std::move(property));
    }
    return document;
}

} // namespace frondel
