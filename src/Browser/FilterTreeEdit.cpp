/*
 * Edits go through edit(): root() turns the predicate into a Level, apply() follows the path down,
 * runs the change there and rebuilds the groups on the way back up. The work is done on copies, so
 * when a step fails the original predicate is returned untouched. Row edits split their path into
 * the parent's path and a position, while group edits use the path whole. nodeAt() walks down the
 * same way but only reads.
 */
#include "Browser/FilterTreeEdit.h"

#include <functional>

namespace frondel::FilterTreeEdit {

namespace {

using Change = std::function<bool(Level &level, bool isRoot)>;

// Runs `change` on the level at `path` below `here` and writes the nested
// levels back on the way up; an emptied nested level leaves its parent.
// False when the path leads nowhere or the change refused.
bool apply(Level &here, Path path, bool isRoot, const Change &change)
{
    if (path.isEmpty())
        return change(here, isRoot);
    // Each call uses up one position. To remove {2, 0}, edit() gets the path {2}: the root takes
    // 2, and the next call has an empty path and runs the change on that group.
    const int i = path.takeFirst();
    if (i < 0 || i >= here.children.size() || here.children.at(i).kind() != FilterNode::Case::Group)
        return false;
    // A copy, so a refusal further down leaves `here` as it was.
    Level sub = level(here.children.at(i));
    if (!apply(sub, path, false, change))
        return false;
    // Checked at each level as the calls return, so a parent emptied by this removal is taken out
    // by its own caller in turn. The root has no parent; edit() handles it.
    if (sub.children.isEmpty())
        here.children.removeAt(i);
    else
        here.children[i] = FilterNode::group(sub.op, sub.children);
    return true;
}

Predicate edit(const Predicate &predicate, const Path &groupPath, const Change &change)
{
    Level top = root(predicate);
    if (!apply(top, groupPath, true, change))
        return predicate;
    if (top.children.isEmpty())
        return std::nullopt;
    return FilterNode::group(top.op, top.children);
}

FilterNode::GroupOp opposite(FilterNode::GroupOp op)
{
    return op == FilterNode::GroupOp::All ? FilterNode::GroupOp::Any : FilterNode::GroupOp::All;
}

} // namespace

Level root(const Predicate &predicate)
{
    if (!predicate)
        return {};
    if (const auto *group = predicate->as<FilterNode::Group>())
        return {group->op, group->children};
    return {FilterNode::GroupOp::All, {*predicate}};
}

Level level(const FilterNode &node)
{
    if (const auto *group = node.as<FilterNode::Group>())
        return {group->op, group->children};
    return {FilterNode::GroupOp::Any, {node}};
}

std::optional<FilterNode> nodeAt(const Predicate &predicate, const Path &path)
{
    if (path.isEmpty())
        return std::nullopt;
    Level here = root(predicate);
    for (int depth = 0; depth < path.size(); ++depth) {
        const int i = path.at(depth);
        if (i < 0 || i >= here.children.size())
            return std::nullopt;
        const FilterNode &child = here.children.at(i);
        if (depth == path.size() - 1)
            return child;
        // Needed because level() would wrap a condition in a group of itself, and {0, 0} would
        // then wrongly find the condition at {0}.
        if (child.kind() != FilterNode::Case::Group)
            return std::nullopt;
        // level() copies the children out before the assignment releases the list `child` refers
        // to.
        here = level(child);
    }
    return std::nullopt;
}

Predicate replace(const Predicate &predicate, const Path &path, const FilterNode &node)
{
    if (path.isEmpty())
        return predicate;
    const int i = path.last();
    // The position is checked inside the change, since the level it refers to is known only once
    // the path has been followed.
    return edit(predicate, path.first(path.size() - 1), [&](Level &here, bool) {
        if (i < 0 || i >= here.children.size())
            return false;
        here.children[i] = node;
        return true;
    });
}

Predicate remove(const Predicate &predicate, const Path &path)
{
    if (path.isEmpty())
        return predicate;
    const int i = path.last();
    return edit(predicate, path.first(path.size() - 1), [&](Level &here, bool) {
        if (i < 0 || i >= here.children.size())
            return false;
        here.children.removeAt(i);
        return true;
    });
}

Predicate appendCondition(const Predicate &predicate, const Path &groupPath, const FilterNode &condition)
{
    return edit(predicate, groupPath, [&](Level &here, bool) {
        here.children.append(condition);
        return true;
    });
}

Predicate appendGroup(const Predicate &predicate, const Path &groupPath, const FilterNode &condition)
{
    return edit(predicate, groupPath, [&](Level &here, bool isRoot) {
        // Inside an Any group the new group is All, inside an All group Any; at the root it is Any
        // whatever the root's operator.
        here.children.append(FilterNode::group(isRoot ? FilterNode::GroupOp::Any : opposite(here.op), {condition}));
        return true;
    });
}

Predicate setOperator(const Predicate &predicate, const Path &groupPath, FilterNode::GroupOp op)
{
    return edit(predicate, groupPath, [&](Level &here, bool) {
        here.op = op;
        return true;
    });
}

} // namespace frondel::FilterTreeEdit
