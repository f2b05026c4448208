#pragma once
// The saved-view filter columns of older libraries, folded into one filter
// tree by migration v45.
//
// Before v45 a saved view kept its conditions in eight columns of savedView
// (orientation, scaleFilters, boolFilters, tagIds with matchAllTags,
// anyCategoryIds, excludedTagIds, excludedCategoryIds). flatPredicate()
// turns them into one tree; v45 joins it with the view's stored tree and
// writes the result into `predicate`.
//
// Trees are handled here in their stored JSON form (one object per node with
// a single member named after the node's case, see the filter tree's JSON
// reader and writer), not as live FilterNode values: like every migration,
// this code is frozen as it was when v45 was written, so later changes to
// the live tree cannot change what v45 does to a file. For the same reason
// decodePredicate() is its own copy of the saved view's legacy rewrite and
// of the tree reader. Do not change it; a new need is a new migration.
//
// Pure functions; no database access except LegacyFilterColumns::fromRow.
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace frondel {

class Statement;

namespace legacyfilter {

// The legacy columns of one savedView row, as stored (NULL = nullopt).
struct LegacyFilterColumns
{
    std::optional<QString> orientation;  // "portrait", "landscape", "square"
    std::optional<QString> scaleFilters; // {"<field id>": "<minimum>", …}
    std::optional<QString> boolFilters;  // {"<field id>": "yes" | "no" | "notSet", …}
    std::optional<bool> matchAllTags;    // NULL counts as true
    std::optional<QString> tagIds;       // [tag id, …]
    std::optional<QString> anyCategoryIds;
    std::optional<QString> excludedTagIds;
    std::optional<QString> excludedCategoryIds;

    // Reads the columns by name from the current row of a "SELECT *" over
    // savedView.
    static LegacyFilterColumns fromRow(const Statement &row);
};

// The tree the legacy columns describe, as a node in its JSON form, or
// nullopt when they hold no condition. Unreadable column texts count as
// empty; this never fails. `fieldIdByTagId` maps every tag id to its
// property id.
std::optional<QJsonObject> flatPredicate(const LegacyFilterColumns &columns,
                                         const QHash<qint64, qint64> &fieldIdByTagId);

// A saved view's stored `predicate` read as the saved view read it when v45
// was written: older words and shapes rewritten, then read as a filter tree.
// Gives the tree in canonical JSON form (unknown members dropped, tag ids
// sorted and unique, a missing property left out), or nullopt for no text or
// text that is not a tree.
std::optional<QJsonObject> decodePredicate(const std::optional<QString> &text);

// All of `nodes`: an "all" group among them contributes its children (one
// level), anything else stays as it is; nothing for an empty list, a lone
// group itself, else an "all" group of the list.
std::optional<QJsonObject> conjunction(const QList<QJsonObject> &nodes);

// Compact JSON text of a node.
QString encode(const QJsonObject &node);

} // namespace legacyfilter
} // namespace frondel
