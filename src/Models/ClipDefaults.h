#pragma once
// ClipDefaults: what an import gives every new clip: tags, values of yes/no,
// text and scale properties, and a description (empty gives none).
#include "Models/PropertyValue.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace frondel {

struct ClipDefaults
{
    QSet<qint64> tagIDs;                 // FieldOption ids
    QHash<qint64, PropertyValue> values; // property id -> value
    QString description;

    bool isEmpty() const { return tagIDs.isEmpty() && values.isEmpty() && description.isEmpty(); }

    friend bool operator==(const ClipDefaults &a, const ClipDefaults &b)
    {
        return a.tagIDs == b.tagIDs && a.values == b.values && a.description == b.description;
    }
    friend bool operator!=(const ClipDefaults &a, const ClipDefaults &b) { return !(a == b); }
};

} // namespace frondel
