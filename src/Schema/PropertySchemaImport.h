#pragma once
// PropertySchemaImport: checking an edited properties file against the open
// library (resolve) and applying it in one write (apply).
//
// Ids are the identity of properties and tags; names are labels, trimmed
// and compared exactly (after canonical composition). The check collects
// every problem of the file, so it can be fixed in one pass; when there is
// none it has built the change summary the preview sheet shows. The apply
// runs the same check again inside the caller's write and then rewrites the
// property and tag tables to match the file; it is all or nothing only
// because the caller rolls its transaction back when it throws.
//
// Synchronous on the caller's thread, inside the caller's database access.
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/FieldType.h"
#include "Schema/PropertySchemaDocument.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace frondel {

class Connection;

namespace PropertySchemaImport {

struct OptionChange
{
    enum class Kind { Moved, Merged, Added, Renamed, Deleted, Edited };

    QString id; // "o17", or "new-<property index>-<tag index>"
    QString name;
    std::optional<QString> oldName;
    std::optional<QString> color;
    Kind kind = Kind::Added;
    // Moved: the name of the property the tag belonged to; Merged: the
    // library label of the surviving tag ("Mood: Calm").
    QString kindDetail;
    QString description;
    std::optional<QString> oldDescription;
    QStringList notes; // "color", "description"

    friend bool operator==(const OptionChange &, const OptionChange &) = default;
};

struct PropertyChange
{
    enum class Kind { Unchanged, Added, Changed, Deleted };

    QString id; // "p12", or "new-<index in the file>"
    QString name;
    std::optional<QString> oldName;
    FieldType type = FieldType::MultiSelect;
    Kind kind = Kind::Added;
    QString description;
    std::optional<QString> oldDescription;
    QStringList notes;
    QList<OptionChange> options;
    int unchangedOptions = 0;

    friend bool operator==(const PropertyChange &, const PropertyChange &) = default;
};

struct Summary
{
    QList<PropertyChange> properties;
    qint64 lostAssignments = 0;
    // Every removed tag: the surviving tag of a merge, none for a delete.
    QMap<qint64, std::optional<qint64>> removedOptionIDs;
    QSet<qint64> removedPropertyIDs;

    friend bool operator==(const Summary &, const Summary &) = default;
};

struct Resolution
{
    QHash<qint64, Field> fields;        // the library's properties by id
    QHash<qint64, FieldOption> options; // the library's tags by id
    Summary summary;
};

// Checks the document against the library on `c` (read only). Throws
// PropertySchemaError listing every problem, or DatabaseError at once.
Resolution resolve(const PropertySchemaDocument &doc, Connection &c);

// Checks again and applies the document. Only inside a write transaction
// that the caller rolls back when this throws. Throws PropertySchemaError
// or DatabaseError; returns the check's summary.
Summary apply(const PropertySchemaDocument &doc, Connection &c);

// "#" and six hexadecimal digits (full-width digits and letters too).
bool isHexColor(const QString &text);

} // namespace PropertySchemaImport
} // namespace frondel
