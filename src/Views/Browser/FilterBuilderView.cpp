/*
 * Shows the filter predicate as nested all/any groups of condition rows and turns edits into a new
 * predicate for BrowserState. Widgets are kept in two maps, m_levels and m_rows, keyed by path:
 * the child indexes from the root down, so {1, 0} is the first child of the root's second child
 * and the empty path is the root. refresh() walks the tree, reuses or creates the widget for each
 * path, and drops those it did not meet. Edits made in rows and levels go through apply(), and the
 * browser's filtersChanged signal brings the result back to refresh().
 */
#include "Views/Browser/FilterBuilderView.h"

#include "Browser/BrowserState.h"
#include "Browser/FilterBuilderDefaults.h"
#include "Store/LibraryStore.h"
#include "Views/Browser/ConditionRow.h"
#include "Views/Browser/FilterGlyphs.h"
#include "Views/Common/TextStyle.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace frondel {

namespace {

constexpr int kRowInset = 16;

bool startsWith(const QList<int> &path, const QList<int> &prefix)
{
    // The size test must come first, because first(n) requires n to be within the list. {1, 0, 2}
    // starts with {1, 0}, {1} does not, and a path starts with itself.
    return path.size() >= prefix.size() && path.first(prefix.size()) == prefix;
}

} // namespace

// One level of the tree on screen: the root's or a group's header, rows and
// add buttons.
struct FilterBuilderView::Level
{
    QWidget *widget = nullptr; // the builder itself for the root, else the group's box
    QComboBox *op = nullptr;
    QVBoxLayout *rows = nullptr;
    QPushButton *addCondition = nullptr;
    QPushButton *addGroup = nullptr;
    QPushButton *remove = nullptr; // groups only
};

FilterBuilderView::FilterBuilderView(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    setObjectName(QStringLiteral("filterBuilder"));
    // The root level exists from here on and is not dropped later, so m_empty and m_clear stay
    // valid.
    ensureLevel({});
    connect(&m_browser, &BrowserState::filtersChanged, this, [this]() { refresh(); });
    // A catalog change can leave the predicate as it was, so force is passed down to each row's
    // setNode() along with the unchanged node.
    connect(&m_store, &LibraryStore::catalogChanged, this, [this]() { refresh(true); });
    refresh();
}

// The Level records are plain structs without a Qt parent and need deleting here; their widgets
// belong to the widget tree.
FilterBuilderView::~FilterBuilderView() { qDeleteAll(m_levels); }

FilterBuilderView::Level *FilterBuilderView::ensureLevel(const Path &path)
{
    // Reusing the level keeps its widgets, and with them the keyboard focus, across refreshes.
    if (Level *found = m_levels.value(path))
        return found;
    auto *level = new Level;
    const bool isRoot = path.isEmpty();
    const QColor secondary = TextStyle::secondary(palette());

    QVBoxLayout *outer = nullptr;
    if (isRoot) {
        level->widget = this;
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Window);
        outer = new QVBoxLayout(this);
        outer->setContentsMargins(12, 8, 12, 8);
        outer->setSpacing(6);
    } else {
        // The builder is the parent for now; place() moves the box into its parent level's widget.
        auto *box = new QFrame(this);
        box->setObjectName(QStringLiteral("group"));
        // The selector names the object because QLabel is a QFrame too; a bare QFrame rule would
        // also paint the labels inside.
        box->setStyleSheet(QStringLiteral("QFrame#group { background: rgba(128, 128, 128, 40); border-radius: 6px; }"));
        level->widget = box;
        outer = new QVBoxLayout(box);
        outer->setContentsMargins(6, 6, 6, 6);
        outer->setSpacing(4);
    }

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    QWidget *host = level->widget;
    if (isRoot) {
        auto *match = new QLabel(QStringLiteral("Match"), host);
        match->setFont(TextStyle::font(TextStyle::Style::Callout));
        header->addWidget(match);
    }
    level->op = new QComboBox(host);
    level->op->setObjectName(QStringLiteral("operator"));
    level->op->setAccessibleName(QStringLiteral("Match"));
    level->op->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The order is relied on elsewhere: index 0 is All and 1 is Any, both in the handler below and
    // in refreshLevel().
    level->op->addItems({QStringLiteral("all"), QStringLiteral("any")});
    header->addWidget(level->op);
    auto *tail = new QLabel(isRoot ? QStringLiteral("of the following:") : QStringLiteral("of:"), host);
    tail->setFont(TextStyle::font(TextStyle::Style::Callout));
    header->addWidget(tail);
    if (isRoot) {
        m_empty = new QLabel(QStringLiteral(u"no conditions yet \u2014 matches everything"), host);
        m_empty->setFont(TextStyle::font(TextStyle::Style::Callout));
        TextStyle::setColor(m_empty, secondary);
        header->addWidget(m_empty);
    }
    header->addStretch(1);
    if (isRoot) {
        m_clear = new QPushButton(FilterGlyphs::icon(FilterGlyphs::Glyph::ClearCircle, secondary),
                                  QStringLiteral("Clear filters"), host);
        m_clear->setObjectName(QStringLiteral("clearFilters"));
        m_clear->setFlat(true);
        m_clear->setToolTip(QStringLiteral("Remove every condition"));
        // Goes straight to the browser and not through apply(), so unfinished drafts in the rows
        // are not collected first.
        connect(m_clear, &QPushButton::clicked, this, [this]() { m_browser.clearFilters(); });
        header->addWidget(m_clear);
    } else {
        level->remove = new QPushButton(FilterGlyphs::icon(FilterGlyphs::Glyph::MinusCircle, secondary), QString(), host);
        level->remove->setObjectName(QStringLiteral("removeGroup"));
        level->remove->setFlat(true);
        level->remove->setToolTip(QStringLiteral("Remove this group"));
        header->addWidget(level->remove);
    }
    outer->addLayout(header);

    level->rows = new QVBoxLayout;
    level->rows->setContentsMargins(kRowInset, 0, 0, 0);
    level->rows->setSpacing(isRoot ? 6 : 4);
    outer->addLayout(level->rows);

    auto *adds = new QHBoxLayout;
    adds->setContentsMargins(kRowInset, 0, 0, 0);
    adds->setSpacing(8);
    level->addCondition = new QPushButton(FilterGlyphs::icon(FilterGlyphs::Glyph::Plus, palette().color(QPalette::ButtonText)),
                                          QStringLiteral("Condition"), host);
    level->addCondition->setObjectName(QStringLiteral("addCondition"));
    level->addCondition->setFlat(true);
    level->addGroup = new QPushButton(
        FilterGlyphs::icon(FilterGlyphs::Glyph::PlusSquares, palette().color(QPalette::ButtonText)),
        QStringLiteral("Group"), host);
    level->addGroup->setObjectName(QStringLiteral("addGroup"));
    level->addGroup->setFlat(true);
    level->addGroup->setToolTip(QStringLiteral(u"A sub-group with its own all/any \u2014 e.g. gym AND (beach OR pool)"));
    adds->addWidget(level->addCondition);
    adds->addWidget(level->addGroup);
    adds->addStretch(1);
    outer->addLayout(adds);

    // The actions find their level's path when they run: a level's widget
    // moves to another path when rows before it go.
    const auto pathOf = [this, level]() { return m_levels.key(level); };
    // activated comes from a user's choice and not from setCurrentIndex(), so refreshing the
    // picker does not start another edit. When the edit changes nothing, apply() sets no filters,
    // and the refresh() at the end puts the picker back.
    connect(level->op, &QComboBox::activated, this, [this, pathOf](int index) {
        const auto op = index == 0 ? FilterNode::GroupOp::All : FilterNode::GroupOp::Any;
        const Path path = pathOf();
        // The edit may capture locals by reference, since apply() runs it before returning.
        apply([&](const FilterTreeEdit::Predicate &p) { return FilterTreeEdit::setOperator(p, path, op); });
        // An empty root keeps no predicate: the picker shows the stored state.
        refresh();
    });
    connect(level->addCondition, &QPushButton::clicked, this, [this, pathOf]() {
        const Path path = pathOf();
        const FilterNode condition = FilterBuilderDefaults::condition(m_store);
        apply([&](const FilterTreeEdit::Predicate &p) { return FilterTreeEdit::appendCondition(p, path, condition); });
    });
    connect(level->addGroup, &QPushButton::clicked, this, [this, pathOf]() {
        const Path path = pathOf();
        // A new group starts with one default condition rather than empty.
        const FilterNode condition = FilterBuilderDefaults::condition(m_store);
        apply([&](const FilterTreeEdit::Predicate &p) { return FilterTreeEdit::appendGroup(p, path, condition); });
    });
    if (level->remove) {
        connect(level->remove, &QPushButton::clicked, this, [this, pathOf]() {
            // Copied before apply(), because the refresh that follows the edit can delete this
            // Level.
            const Path path = pathOf();
            apply([&](const FilterTreeEdit::Predicate &p) { return FilterTreeEdit::remove(p, path); });
        });
    }
    m_levels.insert(path, level);
    return level;
}

ConditionRow *FilterBuilderView::ensureRow(const Path &path)
{
    if (ConditionRow *found = m_rows.value(path))
        return found;
    auto *row = new ConditionRow(m_store, m_browser, {}, this);
    // The row keeps its path for its life: rows are keyed by path.
    ConditionRow::Editor editor;
    // Since this goes through apply(), drafts in the other rows are saved in the same step.
    editor.replace = [this, path](const FilterNode &node) {
        apply([&](const FilterTreeEdit::Predicate &pred) { return FilterTreeEdit::replace(pred, path, node); });
    };
    editor.remove = [this, path]() {
        apply([&](const FilterTreeEdit::Predicate &pred) { return FilterTreeEdit::remove(pred, path); });
    };
    // The edit returns the predicate unchanged, so a commit just gathers the drafts. The true asks
    // for a reload even if they changed nothing.
    editor.commit = [this]() { apply([](const FilterTreeEdit::Predicate &pred) { return pred; }, true); };
    row->setEditor(std::move(editor));
    row->setPath(path);
    m_rows.insert(path, row);
    return row;
}

void FilterBuilderView::dropRow(const Path &path)
{
    if (ConditionRow *row = m_rows.take(path)) {
        // The row may be the sender of the signal now being handled, so it is hidden at once and
        // deleted later from the event loop. A path without a row is ignored.
        row->hide();
        row->deleteLater();
    }
}

void FilterBuilderView::dropLevel(const Path &path)
{
    // keys() returns a copy, so entries can be removed during the loop. Dropping {1} takes the
    // rows {1, 0} and {1, 2, 0} but not {10}, as whole indexes are compared.
    for (const Path &p : m_rows.keys()) {
        if (startsWith(p, path))
            dropRow(p);
    }
    for (const Path &p : m_levels.keys()) {
        // The root is kept whatever the path, since its widget is the builder itself.
        if (!p.isEmpty() && startsWith(p, path)) {
            Level *level = m_levels.take(p);
            level->widget->hide();
            level->widget->deleteLater();
            delete level;
        }
    }
}

void FilterBuilderView::place(QVBoxLayout *layout, QWidget *widget, int index)
{
    // Leaves a widget that is already in position alone, so a refresh while typing does not
    // disturb it. A new widget has index -1 and goes on to be inserted.
    if (layout->indexOf(widget) == index)
        return;
    layout->removeWidget(widget);
    // Inserting gives the widget the layout's parent widget. A change of parent hides a widget, so
    // it is shown again afterwards.
    layout->insertWidget(index, widget);
    widget->show();
}

void FilterBuilderView::refresh(bool force)
{
    // Starts with the root's path, so the sweep below does not count the root as left over.
    QSet<Path> seenLevels{Path()};
    QSet<Path> seenRows;
    // Widgets belong to positions, not to conditions. When A, B, C becomes A, C, the row at {1} is
    // given C and the row at {2} is dropped below.
    refreshLevel({}, FilterTreeEdit::root(m_browser.filters().predicate), force, seenLevels, seenRows);
    for (const Path &p : m_rows.keys()) {
        if (!seenRows.contains(p))
            dropRow(p);
    }
    for (const Path &p : m_levels.keys()) {
        // The second test is needed because the keys are a copy: dropping {1} has already removed
        // {1, 0}, which the loop still reaches.
        if (!seenLevels.contains(p) && m_levels.contains(p))
            dropLevel(p);
    }
    emit contentChanged();
}

void FilterBuilderView::refreshLevel(const Path &path, const FilterTreeEdit::Level &tree, bool force,
                                     QSet<Path> &seenLevels, QSet<Path> &seenRows)
{
    Level *level = ensureLevel(path);
    {
        // Showing the stored operator must not look like a choice, so the picker's signals are
        // blocked for this one call.
        const QSignalBlocker block(level->op);
        level->op->setCurrentIndex(tree.op == FilterNode::GroupOp::All ? 0 : 1);
    }
    if (path.isEmpty())
        m_empty->setVisible(tree.children.isEmpty());
    for (int i = 0; i < tree.children.size(); ++i) {
        // The braces make a list with the one element i: {1} and child 0 give {1, 0}.
        const Path childPath = path + Path{i};
        const FilterNode &child = tree.children.at(i);
        if (child.kind() == FilterNode::Case::Group) {
            // A path has either a row or a level. If the condition here has become a group, its
            // old row goes first; the other branch does the reverse.
            dropRow(childPath);
            seenLevels.insert(childPath);
            Level *sub = ensureLevel(childPath);
            // Placed before the recursion, so the box is in its parent when its own children are
            // added.
            place(level->rows, sub->widget, i);
            refreshLevel(childPath, FilterTreeEdit::level(child), force, seenLevels, seenRows);
        } else {
            if (m_levels.contains(childPath))
                dropLevel(childPath);
            seenRows.insert(childPath);
            ConditionRow *row = ensureRow(childPath);
            place(level->rows, row, i);
            row->setNode(child, force);
        }
    }
}

void FilterBuilderView::apply(const std::function<FilterTreeEdit::Predicate(const FilterTreeEdit::Predicate &)> &edit,
                              bool reloadWhenUnchanged)
{
    const FilterTreeEdit::Predicate current = m_browser.filters().predicate;
    FilterTreeEdit::Predicate next = current;
    // Drafts are written in before the edit, while the row paths still match the tree. If row {1}
    // has a draft and {0} is removed, the draft goes to {1} first and then moves to {0} with its
    // condition. In the opposite order it would miss its target. An edit that replaces a row's
    // node overrides that row's draft.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (const std::optional<FilterNode> drafted = it.value()->takeDraft())
            next = FilterTreeEdit::replace(next, it.key(), *drafted);
    }
    next = edit(next);
    // An unchanged predicate is not set again; a commit still gets its reload.
    if (next == current) {
        if (reloadWhenUnchanged)
            m_browser.reload();
        return;
    }
    // The loop over m_rows has to be finished by now, because the refresh after a filter change
    // can remove rows from that map.
    m_browser.setFilters(ActiveFilters{next});
}

ConditionRow *FilterBuilderView::conditionRow(const Path &path) const { return m_rows.value(path); }

QWidget *FilterBuilderView::groupBox(const Path &path) const
{
    const Level *level = m_levels.value(path);
    // Null for the root, which has no box of its own, and for a path with no level.
    return level && !path.isEmpty() ? level->widget : nullptr;
}

QComboBox *FilterBuilderView::operatorPicker(const Path &groupPath) const
{
    const Level *level = m_levels.value(groupPath);
    return level ? level->op : nullptr;
}

QPushButton *FilterBuilderView::addConditionButton(const Path &groupPath) const
{
    const Level *level = m_levels.value(groupPath);
    return level ? level->addCondition : nullptr;
}

QPushButton *FilterBuilderView::addGroupButton(const Path &groupPath) const
{
    const Level *level = m_levels.value(groupPath);
    return level ? level->addGroup : nullptr;
}

QPushButton *FilterBuilderView::removeGroupButton(const Path &groupPath) const
{
    const Level *level = m_levels.value(groupPath);
    // Also null for the root, whose remove button is not created.
    return level ? level->remove : nullptr;
}

void FilterBuilderView::focusTopLevelText()
{
    const FilterTreeEdit::Level top = FilterTreeEdit::root(m_browser.filters().predicate);
    // Looks at the root's direct children and stops at the first text condition. With a group at 0
    // and text at 1 and 2, row {1} gets the focus; text inside the group is passed over.
    for (int i = 0; i < top.children.size(); ++i) {
        if (top.children.at(i).kind() == FilterNode::Case::Text) {
            if (ConditionRow *row = m_rows.value(Path{i}))
                row->focusText();
            return;
        }
    }
}

} // namespace frondel
