#pragma once
// FilterTreeEdit: every change the filter builder makes to a filter tree, as
// pure functions from the current predicate to the next one. A row is known
// by its path: the positions of its ancestors' children from the root down
// (the root's third child is {2}; the first child of that group is {2, 0}).
// A group is known by its own path ({} is the root).
//
// Shapes the builder keeps:
//   - the root is read as a group: no predicate is an empty All level, a
//     lone condition an All level of one; any edit stores it back as a
//     group, and an empty root as no predicate at all;
//   - a nested group never stays empty: taking out its last child takes the
//     group out of its parent, and so on upwards;
//   - a group added at the root starts as Any; one added inside a group
//     takes the opposite of that group's operator.
// An edit whose path does not lead to a row (or a group, for the group
// edits) returns the predicate unchanged.
//
// Pure; any thread.
#include "Models/FilterNode.h"

#include <QList>
#include <optional>

namespace frondel::FilterTreeEdit {

using Path = QList<int>;
using Predicate = std::optional<FilterNode>;

// One level of the tree as the builder shows it.
struct Level
{
    FilterNode::GroupOp op = FilterNode::GroupOp::All;
    QList<FilterNode> children;
};

// The root level: none → All, no children; a group → itself; a condition →
// All of that one condition.
Level root(const Predicate &predicate);
// A nested level: a group → itself; a condition → Any of that condition.
Level level(const FilterNode &node);

// The row at `path`, when there is one.
std::optional<FilterNode> nodeAt(const Predicate &predicate, const Path &path);

Predicate replace(const Predicate &predicate, const Path &path, const FilterNode &node);
Predicate remove(const Predicate &predicate, const Path &path);
Predicate appendCondition(const Predicate &predicate, const Path &groupPath, const FilterNode &condition);
// Appends a group holding `condition` (Any at the root, else the opposite
// of the enclosing group's operator).
Predicate appendGroup(const Predicate &predicate, const Path &groupPath, const FilterNode &condition);
// Changing the operator of an empty root keeps no predicate.
Predicate setOperator(const Predicate &predicate, const Path &groupPath, FilterNode::GroupOp op);

} // namespace frondel::FilterTreeEdit
