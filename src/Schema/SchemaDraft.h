#pragma once
// SchemaDraft: the list operations on a new library's draft card list:
// merging the whole list the AI answers after a change request, planning an
// import of cards from a properties file or another library, and counting
// what the draft would create. Plain value logic on the caller's thread.
#include "Schema/ProposedProperty.h"

#include <QList>
#include <QString>

namespace frondel {

// What a refine or an import did to the draft.
struct SchemaDiff
{
    int added = 0;
    int changed = 0;
    int removed = 0;
    friend bool operator==(const SchemaDiff &, const SchemaDiff &) = default;
};

namespace SchemaDraft {

struct Merge
{
    QList<ProposedProperty> properties;
    SchemaDiff diff;
};

struct ImportPlan
{
    struct Card
    {
        enum class Kind { Added, Merged, Skipped };
        Kind kind = Kind::Added;
        QString name;   // trimmed
        QString detail; // "Multi-select, manual, 3 tags", "1 new tag: Intense", …
        friend bool operator==(const Card &, const Card &) = default;
    };
    QList<Card> cards;
    SchemaDiff diff;
    QList<ProposedProperty> properties; // the draft after the import
    friend bool operator==(const ImportPlan &, const ImportPlan &) = default;
};

struct Counts
{
    int properties = 0;
    int manual = 0;
    int tags = 0;
    friend bool operator==(const Counts &, const Counts &) = default;
};

// The reason merge() refuses an answer with.
inline constexpr const char *kDroppedMostReason = "the reply dropped most of the list, so it was left as it was";

// Merges `refined` (the AI's whole list, fresh ids) into `current`. Matched
// cards keep everything of their own but a description the user did not
// write; unmatched cards the user did not make are dropped; new ones are
// appended marked new. Throws SchemaProposalError (kDroppedMostReason) when
// more than half of the current cards and tags would be dropped.
Merge merge(const QList<ProposedProperty> &refined, const QList<ProposedProperty> &current);

// The plan of bringing `incoming` into `current`: new cards added, new tags
// of a same-named select card merged in, anything else skipped with the
// reason. Changes nothing until the caller adopts `properties`.
ImportPlan planImport(const QList<ProposedProperty> &incoming, const QList<ProposedProperty> &current);

// Over the usable cards: how many, how many manual, and the select cards' tags.
Counts counts(const QList<ProposedProperty> &draft);

// "Multi-select", "Single-select", "Yes / No", "Text", "Scale".
QString typeLabel(FieldType type);
// What a value of the type is, in a few words: "pick any", "pick one",
// "yes / no", "text", "1 to 5".
QString typeHint(FieldType type);

} // namespace SchemaDraft

} // namespace frondel
