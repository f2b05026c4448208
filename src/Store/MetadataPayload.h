#pragma once
// The values of a metadata copy and paste: what was copied from one clip
// (MetadataPayload), one row of what a paste would change
// (MetadataFieldChange), and a paste waiting for the user's confirmation
// (MetadataPasteRequest). Plain values; GUI thread only where noted.
#include "Models/PropertyValue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace frondel {

// A snapshot of one clip's description, tags and yes/no, text and scale
// values. Its ids name properties and tags of the library it was copied
// from, whose resolved root folder it records: a paste into any other
// library does nothing.
struct MetadataPayload
{
    QString sourceName;                 // the clip's name, or its file name when it has none
    std::optional<QString> description; // absent when the clip's is empty
    QHash<qint64, QSet<qint64>> tagIDsByField; // only non-empty sets
    QHash<qint64, PropertyValue> scalars;
    QString libraryRoot; // Library::resolvedPath of the library copied from

    friend bool operator==(const MetadataPayload &, const MetadataPayload &) = default;
};

// One row of a paste: the description, or one property.
struct MetadataFieldChange
{
    struct Target
    {
        std::optional<qint64> fieldId; // absent: the description
        bool isDescription() const { return !fieldId; }
        static Target description() { return {}; }
        static Target field(qint64 id) { return Target{id}; }
        friend bool operator==(const Target &, const Target &) = default;
    };

    QString id; // "description", or "field-<property id>"
    Target target;
    QString label;                   // "Description", or the property's name
    std::optional<QString> replaces; // what it overwrites, quoted for display; absent when nothing

    friend bool operator==(const MetadataFieldChange &, const MetadataFieldChange &) = default;
};

// A paste that replaces something the targets hold, waiting for the
// metadata paste sheet. `apply` writes the changes whose ids it is given
// (in the order of `changes`) onto the targets fixed when the paste was
// prepared; it does not depend on the window or the clipboard.
struct MetadataPasteRequest
{
    QUuid id = QUuid::createUuid();
    QString sourceName;
    QString targetName; // "“<name>”" for one clip, "<n> clips" for more
    QList<MetadataFieldChange> changes;
    std::function<void(const QSet<QString> &changeIDs)> apply;

    // Requests are told apart by id: each is its own sheet.
    friend bool operator==(const MetadataPasteRequest &a, const MetadataPasteRequest &b) { return a.id == b.id; }
};

} // namespace frondel
