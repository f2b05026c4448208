#pragma once
// PropertyTarget: what the property editors see of the clips they edit, and
// the three ways they may change them. It is a plain value, rebuilt by its
// owner whenever what it describes changes, and holds no store type: the
// owner decides what a change means (an immediate store write, a draft edit,
// the defaults of an import) by the operations it puts in. An operation
// holds only weak pointers to what it acts on, so a target that outlives its
// store or draft does nothing when called.
//
// Invariants kept by every builder: assignedTagIDs and partialTagIDs are
// disjoint; no property id is both a key of scalars and a member of
// mixedScalarFields. A target for one clip has no partial tags and no mixed
// properties.
//
// Any thread may hold a copy; the operations run on the GUI thread.
#include "Models/Field.h"
#include "Models/PropertyValue.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace frondel {

// One line of a pending change, shown under the property it concerns.
struct ChangeNote
{
    QString id;     // identity within one list
    QString symbol; // symbol name drawn before the text
    QColor color;   // colour of the symbol
    QString text;

    friend bool operator==(const ChangeNote &, const ChangeNote &) = default;
};

using ChangeNotes = QHash<qint64, QList<ChangeNote>>;

struct PropertyTarget
{
    using TagOperation = std::function<void(const QString &name, qint64 fieldId)>;
    using ScalarOperation = std::function<void(const Field &field, const std::optional<PropertyValue> &value)>;

    // What the operations act on (for clips: their sorted ids). An editor
    // holding unsaved text saves it through its old target before it takes
    // a target of another scope, so text typed for some clips never lands
    // on others.
    QString scope;
    int count = 0;                           // clips the target stands for
    QSet<qint64> assignedTagIDs;             // on every clip
    QSet<qint64> partialTagIDs;              // on some clips, not all
    QHash<qint64, PropertyValue> scalars;    // values all clips agree on
    QSet<qint64> mixedScalarFields;          // values that differ (none and some differ)
    ChangeNotes changeNotes;                 // per property id; empty when writing at once

    // Put the named tag of the property on every clip; take it off; set
    // (absent: clear) a yes/no, text or scale value on every clip. Absent
    // operations do nothing. Their effect shows when the owner rebuilds the
    // target.
    TagOperation addTagOperation;
    TagOperation removeTagOperation;
    ScalarOperation setScalarOperation;

    void addTag(const QString &name, qint64 fieldId) const
    {
        if (addTagOperation)
            addTagOperation(name, fieldId);
    }
    void removeTag(const QString &name, qint64 fieldId) const
    {
        if (removeTagOperation)
            removeTagOperation(name, fieldId);
    }
    void setScalar(const Field &field, const std::optional<PropertyValue> &value) const
    {
        if (setScalarOperation)
            setScalarOperation(field, value);
    }

    // The notes of one property, empty when it has none.
    QList<ChangeNote> notes(qint64 fieldId) const { return changeNotes.value(fieldId); }

    // The state of the clips without the operations (what a refresh compares).
    bool sameState(const PropertyTarget &other) const
    {
        return scope == other.scope && count == other.count && assignedTagIDs == other.assignedTagIDs
               && partialTagIDs == other.partialTagIDs && scalars == other.scalars
               && mixedScalarFields == other.mixedScalarFields && changeNotes == other.changeNotes;
    }
};

} // namespace frondel
