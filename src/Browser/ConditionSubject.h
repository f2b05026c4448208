#pragma once
// ConditionSubject: what one condition of the filter builder looks at (a
// property, one of the clip's texts, its orientation, a date, its status or
// its AI status), and the condition a row starts with when its subject is
// chosen.
//
// Derived from a condition: a tag condition without a property, and a group,
// read as Name.
//
// Pure apart from the property list handed in; any thread.
#include "Models/Field.h"
#include "Models/FilterNode.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace frondel {

struct ConditionSubject
{
    enum class Kind { Field, Prose, Name, Description, Orientation, Created, Imported, Status, AIStatus };

    Kind kind = Kind::Name;
    qint64 fieldId = 0; // only for Kind::Field

    static ConditionSubject field(qint64 id) { return {Kind::Field, id}; }
    static ConditionSubject of(Kind kind) { return {kind, 0}; }

    // The subject a condition shows.
    static ConditionSubject of(const FilterNode &node);
    // The picker's fixed subjects after the properties, in order: "Any
    // text" … "Imported", then "Status" and "AI status" (a divider before
    // each run).
    static const QList<QList<ConditionSubject>> &fixedRuns();
    // The title of a fixed subject; a property's own name for Field.
    QString title(const QList<Field> &fields) const;

    // The condition that choosing `chosen` on a row holding `current` gives:
    // nothing when it is the current subject or names a property that does
    // not exist. A text subject keeps a text condition's mode; dates start
    // at `todayStart` for both ends.
    static std::optional<FilterNode> conditionFor(const ConditionSubject &chosen, const FilterNode &current,
                                                  const QList<Field> &fields, const QDateTime &todayStart);

    friend bool operator==(const ConditionSubject &, const ConditionSubject &) = default;
};

} // namespace frondel
