#pragma once
// ViewDropPlan: what the view drop sheet works out from a saved view's filter
// tree and the catalog, before the user changes anything: which of the
// view's conditions it reads (the members), the words naming the kinds of
// condition that tagging cannot satisfy, the tags and rating preselected,
// and how a chip click changes the chosen tags.
//
// Only two kinds of condition can be met by tagging: a tags condition that
// lists tags to have (any of, all of) and an "at least" condition on the
// primary scale property (the rating). Everything else is only named.
//
// Invariant of every chosen set this module gives (prefill, toggled): at
// most one tag of each single-select property, and only tags the catalog
// holds, so the store is never handed two tags of which it would keep one
// at random, nor a tag the user cannot see.
//
// Pure over the values handed in; any thread.
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/FilterNode.h"
#include "Models/SavedView.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace frondel::ViewDropPlan {

// The view's top-level conditions: the children of an all-group root, else
// the root alone (an any-group root is one member); nested groups are not
// opened. Empty for no view, no filter or a filter text that does not read.
QList<FilterNode> members(const std::optional<SavedView> &view);

// The words for the members tagging cannot satisfy, in member order,
// without repeats: "any-of groups", "exclusions", "property-wide rules",
// "property values", "text", "orientation", "dates", "status".
QStringList unappliableHints(const QList<FilterNode> &members, std::optional<qint64> primaryScaleFieldId);

struct Choice
{
    QSet<qint64> tagIDs;
    int rating = 0; // 0 leaves the rating as it is; else 1 to 5
    friend bool operator==(const Choice &, const Choice &) = default;
};

// The preselection: every tag listed by an any-of or all-of member that the
// catalog holds, keeping of a single-select property only its first tag in
// chip order (the catalog's tag order); the value of the last "at least"
// member on the primary scale property, limited to 0 through 5.
Choice prefill(const QList<FilterNode> &members, std::optional<qint64> primaryScaleFieldId,
               const QList<Field> &fields, const QList<FieldOption> &tags);

// A chip click on `tagId`: a chosen tag is removed; another is added, and
// for a single-select property the property's other chosen tags go (the
// chips of such a property act as radio buttons). A tag the catalog does
// not hold changes nothing.
QSet<qint64> toggled(const QSet<qint64> &chosen, qint64 tagId, const QList<Field> &fields,
                     const QList<FieldOption> &tags);

// One block of chips: a select property that has tags, with its tags in
// catalog order.
struct TagGroup
{
    Field field;
    QList<FieldOption> tags;
};
// The select properties in property order, each with its tags; properties
// without tags are left out.
QList<TagGroup> tagGroups(const QList<Field> &fields, const QList<FieldOption> &tags);

// "Add 1 item to “Beach”", "Add 3 items to “View”" (no view).
QString title(qsizetype count, const std::optional<QString> &viewName);

} // namespace frondel::ViewDropPlan
