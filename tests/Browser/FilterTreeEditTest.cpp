// The builder's tree edits, at the root and inside nested groups, each
// rendered as the JSON of the resulting predicate.
#include "Browser/FilterTreeEdit.h"

#include <gtest/gtest.h>

namespace frondel::test {
namespace {

using N = FilterNode;
using namespace FilterTreeEdit;

// The name serves as the condition's search text, which is what show prints, so a one-letter name
// identifies a node in the expected strings.
N cond(const char *name) { return N::text(N::TextTarget::name(), N::TextMode::Fuzzy, QString::fromLatin1(name)); }
N all(QList<N> c) { return N::group(N::GroupOp::All, std::move(c)); }
N any(QList<N> c) { return N::group(N::GroupOp::Any, std::move(c)); }

// A compact reading of a tree: all(a, any(b)) for groups, the text for the
// name conditions.
QString show(const Predicate &p)
{
    if (!p)
        return QStringLiteral("none");
    if (const auto *g = p->as<N::Group>()) {
        QStringList parts;
        // Each child is wrapped in a Predicate for the recursive call, so "none" can only appear
        // for the whole tree and not for a child.
        for (const N &child : g->children)
            parts.append(show(child));
        return (g->op == N::GroupOp::All ? QStringLiteral("all(") : QStringLiteral("any(")) + parts.join(", ") +
               QLatin1Char(')');
    }
    // Whatever is not a group is taken to be a text condition and read without a check, so trees
    // passed to show may hold only groups and text conditions.
    return p->as<N::Text>()->text;
}

TEST(FilterTreeEditTest, EditsAtTheRootAndNestedDepth)
{
    // Paths are child indexes from the root: {0} is a, {1} the any group, {1, 0} b, {1, 1} the
    // inner all group and {1, 1, 0} c.
    const Predicate nested = all({cond("a"), any({cond("b"), all({cond("c")})})});
    struct Case
    {
        const char *what;
        Predicate before;
        // An edit takes the tree as const and returns the new one, which lets many cases start
        // from the same nested tree.
        std::function<Predicate(const Predicate &)> edit;
        const char *expected;
    };
    // A new group inside a nested group gets the opposite operator, while one added at the root is
    // "any" even under an "any" root. A group left empty is removed, and so is its parent if that
    // becomes empty: removing c from all(any(all(c))) leaves no predicate at all. A path that is
    // out of range, or that leads through a condition as if it were a group, returns the tree
    // unchanged.
    const Case cases[] = {
        // Root.
        {"add condition on empty", std::nullopt, [](auto &p) { return appendCondition(p, {}, cond("x")); }, "all(x)"},
        {"add group on empty", std::nullopt, [](auto &p) { return appendGroup(p, {}, cond("x")); }, "all(any(x))"},
        {"add group under any root", any({cond("a")}), [](auto &p) { return appendGroup(p, {}, cond("x")); },
         "any(a, any(x))"},
        {"operator on empty root", std::nullopt,
         [](auto &p) { return setOperator(p, {}, N::GroupOp::Any); }, "none"},
        {"operator on root", all({cond("a")}), [](auto &p) { return setOperator(p, {}, N::GroupOp::Any); }, "any(a)"},
        {"lone condition becomes a group", cond("a"), [](auto &p) { return replace(p, {0}, cond("z")); }, "all(z)"},
        {"remove last root row", all({cond("a")}), [](auto &p) { return remove(p, {0}); }, "none"},
        {"remove middle root row", all({cond("a"), cond("b"), cond("c")}), [](auto &p) { return remove(p, {1}); },
         "all(a, c)"},
        {"path out of range", all({cond("a")}), [](auto &p) { return replace(p, {3}, cond("z")); }, "all(a)"},
        // Nested.
        {"replace nested", nested, [](auto &p) { return replace(p, {1, 0}, cond("z")); }, "all(a, any(z, all(c)))"},
        {"replace two deep", nested, [](auto &p) { return replace(p, {1, 1, 0}, cond("z")); },
         "all(a, any(b, all(z)))"},
        {"add condition nested", nested, [](auto &p) { return appendCondition(p, {1}, cond("x")); },
         "all(a, any(b, all(c), x))"},
        {"add group in any gives all", nested, [](auto &p) { return appendGroup(p, {1}, cond("x")); },
         "all(a, any(b, all(c), all(x)))"},
        {"add group in all gives any", nested, [](auto &p) { return appendGroup(p, {1, 1}, cond("x")); },
         "all(a, any(b, all(c, any(x))))"},
        {"operator nested", nested, [](auto &p) { return setOperator(p, {1}, N::GroupOp::All); },
         "all(a, all(b, all(c)))"},
        {"emptied group removes itself", nested, [](auto &p) { return remove(p, {1, 1, 0}); }, "all(a, any(b))"},
        {"removal cascades to the root", all({any({all({cond("c")})})}),
         [](auto &p) { return remove(p, {0, 0, 0}); }, "none"},
        {"remove a whole group", nested, [](auto &p) { return remove(p, {1}); }, "all(a)"},
        {"group path through a condition", nested, [](auto &p) { return appendCondition(p, {0}, cond("x")); },
         "all(a, any(b, all(c)))"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(show(c.edit(c.before)), QString::fromLatin1(c.expected)) << c.what;
}

TEST(FilterTreeEditTest, ReadsLevelsAndNodesByPath)
{
    const Predicate nested = all({cond("a"), any({cond("b"), all({cond("c")})})});
    EXPECT_EQ(show(nodeAt(nested, {1, 1, 0})), QStringLiteral("c"));
    // The path goes on below a, which is a condition and has no children, so there is no node.
    EXPECT_FALSE(nodeAt(nested, {0, 0}));
    // An empty path means the root level and not a node, so nothing is returned.
    EXPECT_FALSE(nodeAt(nested, {}));
    EXPECT_FALSE(nodeAt(std::nullopt, {0}));
    // A lone condition is read as an "all" group with that one child, which is why {0} is a valid
    // path to it.
    EXPECT_EQ(root(cond("a")).op, N::GroupOp::All);
    EXPECT_EQ(root(cond("a")).children.size(), 1);
    // Unlike root, level reads a lone condition as an "any" group.
    EXPECT_EQ(level(cond("a")).op, N::GroupOp::Any);
}

} // namespace
} // namespace frondel::test
