#pragma once
// ProposedProperty: one property card of a new library's draft, as the New
// Library sheet shows it before anything is written: proposed by the AI,
// read from a properties file or another library, or made by the user.
//
// A plain value. Cards and tags carry a fresh QUuid each time one is made;
// equality compares every field.
#include "Models/FieldAIMode.h"
#include "Models/FieldType.h"
#include "Models/ScaleSymbol.h"
#include "Schema/PropertySchemaDocument.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace frondel {

struct ProposedProperty
{
    struct Tag
    {
        QUuid id = QUuid::createUuid();
        QString name;
        QString description;
        std::optional<QString> colorHex; // "#RRGGBB"; none for AI proposals
        bool isNew = false;               // added by a refine, a suggestion or an import
        bool mine = false;                // made or edited by the user
        friend bool operator==(const Tag &, const Tag &) = default;
    };

    QUuid id = QUuid::createUuid();
    QString name;
    FieldType type = FieldType::MultiSelect;
    FieldAIMode aiMode = FieldAIMode::Ai;
    QString description;
    QList<Tag> tags; // select types only
    ScaleSymbol scaleSymbol = ScaleSymbol::Star;
    bool multiline = false;
    // A card with kept false stays in the list but is left out of counting,
    // of the AI's view of the list, of saving and of creation.
    bool kept = true;
    bool isNew = false;
    // The user made or edited it: a refine never drops it nor rewrites its
    // description.
    bool mine = false;

    friend bool operator==(const ProposedProperty &, const ProposedProperty &) = default;

    bool isManual() const { return aiMode == FieldAIMode::Manual; }

    // Lowercase names every clip already has ("name", "description") or that
    // loose keywords own ("tags"): never proposed, counted, saved or created.
    static const QSet<QString> &reservedNames();

    // kept, a trimmed name that is not empty and not reserved.
    bool isUsable() const;

    // The card of one document property; none for a property with a role or
    // a reserved name (lowercased, not trimmed). A missing AI mode is manual
    // for scale and ai otherwise.
    static std::optional<ProposedProperty> fromDocument(const PropertySchemaDocument::Property &property);
    // The cards of a document, in its order.
    static QList<ProposedProperty> list(const PropertySchemaDocument &document);

    // The document a draft saves as: every usable card, trimmed names,
    // untrimmed tag names, no ids, scaleSymbol only on scale, multiline only
    // on text, options only on the select types.
    static PropertySchemaDocument document(const QList<ProposedProperty> &draft);
};

// Equal after trimming white space and line breaks from both, ignoring case.
bool sameDraftName(const QString &a, const QString &b);

} // namespace frondel
