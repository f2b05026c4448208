// A republished clip list, as the grid and the table receive it: whatever
// changed, the grid model and the table model that follows it end with the
// new list's rows, through signals the model tester accepts; a long list
// changed all over is announced in one step rather than one per run of rows;
// and the table's selection, current clip and scroll position survive.
#include "Browser/BrowserState.h"
#include "Harness/TestEnvironment.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"
#include "Support/ThumbnailCache.h"
#include "Views/Browser/ClipGridFixtures.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableModel.h"
#include "Views/Browser/ClipTableView.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <memory>

namespace frondel {
namespace {

// The structural signals a model sends, one word each: "-" a removal, "+"
// an insertion, "move", "layout", "reset".
class StepLog
{
public:
    explicit StepLog(QAbstractItemModel &model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context, [this] { m_steps << "-"; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context, [this] { m_steps << "+"; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context, [this] { m_steps << "move"; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_context, [this] { m_steps << "layout"; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] { m_steps << "reset"; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             for (int row = from.row(); row <= to.row(); ++row)
                                 repainted.insert(row);
                         });
    }
    QStringList take() { return std::exchange(m_steps, QStringList()); }
    // The rows a dataChanged covered.
    QSet<int> repainted;

private:
    QObject m_context;
    QStringList m_steps;
};

QStringList numbered(int count, const QString &prefix = QStringLiteral("c"))
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(prefix + QString::number(i));
    return ids;
}

// The list of `ids` as the store hands it over after a change: the entries
// of `before` that stayed are the same shared entries, a clip of `edited`
// comes as a new entry, and a clip new to the list as a new entry too.
EntryList republished(const EntryList &before, const QStringList &ids, const QStringList &edited = {})
{
    EntryList list;
    for (const QString &id : ids) {
        const std::optional<qsizetype> row = before.rowOf(id);
        if (row && !edited.contains(id)) {
            list.append(before.handle(*row));
            continue;
        }
        LibraryEntry entry = row ? before[*row] : test::entry(id);
        if (row)
            entry.clip.name = QStringLiteral("edited");
        list.append(std::move(entry));
    }
    return list;
}

QStringList without(QStringList ids, const std::function<bool(int)> &drop)
{
    QStringList kept;
    for (int i = 0; i < ids.size(); ++i) {
        if (!drop(i))
            kept.append(ids[i]);
    }
    return kept;
}

// The grid model, the table model over it, a grid view and a clip table on
// them (the table mirrors a browser state's selection, as in a window), and
// the model tester on both models.
struct Lists
{
    Lists()
    {
        LibraryStore::Options options;
        options.embedder = std::make_unique<HashEmbedder>();
        store = std::make_unique<LibraryStore>(std::move(options));
        browser = std::make_unique<BrowserState>(*store, std::nullopt);
        grid = std::make_unique<ClipGridModel>(cache);
        table = std::make_unique<ClipTableModel>(*grid);
        gridTester = std::make_unique<QAbstractItemModelTester>(
            grid.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        tableTester = std::make_unique<QAbstractItemModelTester>(
            table.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        gridView = std::make_unique<ClipGridView>();
        gridView->setModel(grid.get());
        gridView->resize(900, 600);
        gridView->show();
        tableView = std::make_unique<ClipTableView>(*browser, *table);
        tableView->resize(900, 600);
        tableView->show();
        QApplication::processEvents();
    }

    QStringList gridIDs() const
    {
        QStringList ids;
        for (int row = 0; row < grid->rowCount(); ++row)
            ids.append(grid->index(row).data(ClipGridModel::IdRole).toString());
        return ids;
    }
    QStringList tableIDs() const
    {
        QStringList ids;
        for (int row = 0; row < table->rowCount(); ++row)
            ids.append(table->index(row, 0).data(ClipTableModel::IdRole).toString());
        return ids;
    }
    // The clips whose rows the table shows selected, in row order.
    QStringList tableSelection() const
    {
        QStringList ids;
        for (const QModelIndex &index : tableView->selectionModel()->selectedRows())
            ids.append(table->idAt(index.row()));
        std::sort(ids.begin(), ids.end(), [this](const QString &a, const QString &b) {
            return *table->rowOf(a) < *table->rowOf(b);
        });
        return ids;
    }
    QString tableCurrent() const
    {
        const QModelIndex current = tableView->currentIndex();
        return current.isValid() ? table->idAt(current.row()) : QString();
    }

    ThumbnailCache cache;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<BrowserState> browser;
    std::unique_ptr<ClipGridModel> grid;
    std::unique_ptr<ClipTableModel> table;
    std::unique_ptr<QAbstractItemModelTester> gridTester;
    std::unique_ptr<QAbstractItemModelTester> tableTester;
    std::unique_ptr<ClipGridView> gridView;
    std::unique_ptr<ClipTableView> tableView;
};

TEST(ClipListUpdateTest, EveryKindOfChangeEndsInTheNewListAndKeepsTheSelection)
{
    // How the change is announced: nothing, precise row steps (at most
    // kMaxSteps of them), or one layout change.
    enum class Way { Nothing, Steps, OneLayout };
    struct Case
    {
        const char *name;
        QStringList before;
        QStringList after;
        Way way;
        QStringList edited = {}; // clips that stay and come as new entries
    };
    const QStringList list = numbered(400);
    QStringList reversed = list;
    std::reverse(reversed.begin(), reversed.end());
    QStringList fewMoved = list;
    fewMoved.move(350, 3);
    fewMoved.move(10, 200);
    QStringList mixed = without(list, [](int i) { return i == 5 || i == 6 || i == 300; });
    mixed.insert(100, QStringLiteral("new1"));
    mixed.insert(250, QStringLiteral("new2"));
    mixed.move(390, 0);
    QStringList manyInserted;
    for (int i = 0; i < list.size(); ++i) {
        manyInserted.append(list[i]);
        if (i % 3 == 1)
            manyInserted.append(QStringLiteral("n%1").arg(i));
    }
    QStringList fewInserted = list;
    for (const int at : {390, 200, 20})
        fewInserted.insert(at, QStringLiteral("n%1").arg(at));
    QStringList largeMixed = without(list, [](int i) { return i % 5 == 0; });
    for (int i = 0; i < 60; ++i)
        largeMixed.insert(i * 5, QStringLiteral("n%1").arg(i));
    std::reverse(largeMixed.begin() + 100, largeMixed.begin() + 140);

    const QStringList everyThirdGone = without(list, [](int i) { return i % 3 == 0; });
    const Case cases[] = {
        {"no change", list, list, Way::Nothing},
        {"one edited", list, list, Way::Nothing, {"c17"}},
        {"every clip edited", list, list, Way::Nothing, list},
        {"one removed", list, without(list, [](int i) { return i == 17; }), Way::Steps},
        {"a few removed, spread", list, without(list, [](int i) { return i % 50 == 7; }), Way::Steps},
        {"most kept, every third removed", list, everyThirdGone, Way::OneLayout},
        {"every third removed, two kept clips edited", list, everyThirdGone, Way::OneLayout, {"c2", "c200"}},
        {"every third put back", everyThirdGone, list, Way::OneLayout},
        {"a few inserted, spread", list, fewInserted, Way::Steps},
        {"many inserted, spread", list, manyInserted, Way::OneLayout},
        {"a few moved", list, fewMoved, Way::Steps},
        {"removed, inserted and moved, a few", list, mixed, Way::Steps},
        {"removed, inserted and moved, many", list, largeMixed, Way::OneLayout},
        {"all removed", list, {}, Way::Steps},
        {"from empty", {}, list, Way::Steps},
        {"every row reordered", list, reversed, Way::OneLayout},
        {"every row reordered, one clip edited", list, reversed, Way::OneLayout, {"c5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lists lists;
        EntryList before = test::entries(c.before.join(' '));
        before.indexRows();
        lists.grid->resetEntries(before);
        QApplication::processEvents();

        // A selection of a run, a clip near the end and a lone clip in the
        // middle, which is the lead (the table's current row), scrolled
        // half way down.
        QStringList selected;
        for (const int row : {4, 5, 6, 7, 398, 202}) {
            if (row < c.before.size())
                selected.append(c.before[row]);
        }
        if (!selected.isEmpty())
            lists.browser->select(selected);
        const QString current = lists.tableCurrent();
        EXPECT_EQ(current, selected.isEmpty() ? QString() : selected.last());
        QScrollBar *tableBar = lists.tableView->verticalScrollBar();
        QScrollBar *gridBar = lists.gridView->verticalScrollBar();
        tableBar->setValue(tableBar->maximum() / 2);
        gridBar->setValue(gridBar->maximum() / 2);
        const int tableScroll = tableBar->value();
        const int gridScroll = gridBar->value();

        StepLog gridSteps(*lists.grid);
        StepLog tableSteps(*lists.table);
        const EntryList after = republished(before, c.after, c.edited);
        lists.grid->updateEntries(after);
        // The browser's reload then keeps the selected clips still listed,
        // the lead among them.
        const std::optional<QString> lead = lists.browser->leadSelectionID();
        QStringList stillListed;
        for (const QString &id : lists.browser->selectedItemIDs()) {
            if (c.after.contains(id) && id != lead)
                stillListed.append(id);
        }
        if (lead && c.after.contains(*lead))
            stillListed.append(*lead);
        if (stillListed.size() != lists.browser->selectedItemIDs().size())
            lists.browser->select(stillListed);
        QApplication::processEvents();

        EXPECT_EQ(lists.gridIDs(), c.after);
        EXPECT_EQ(lists.tableIDs(), c.after);
        for (int row = 0; row < c.after.size(); ++row) {
            ASSERT_EQ(lists.grid->rowOf(c.after[row]), row);
            ASSERT_EQ(&lists.grid->entryAt(row), &after[row]) << "row " << row;
        }
        for (const QString &id : c.edited) {
            EXPECT_TRUE(gridSteps.repainted.contains(*lists.grid->rowOf(id))) << id.toStdString();
            EXPECT_TRUE(tableSteps.repainted.contains(*lists.grid->rowOf(id))) << id.toStdString();
        }

        const QStringList steps = gridSteps.take();
        EXPECT_EQ(tableSteps.take(), steps);
        switch (c.way) {
        case Way::Nothing:
            EXPECT_TRUE(steps.isEmpty()) << steps.join(' ').toStdString();
            break;
        case Way::Steps:
            EXPECT_FALSE(steps.isEmpty());
            EXPECT_LE(steps.size(), ClipGridModel::kMaxSteps);
            EXPECT_FALSE(steps.contains("layout") || steps.contains("reset")) << steps.join(' ').toStdString();
            break;
        case Way::OneLayout:
            EXPECT_EQ(steps, QStringList{"layout"});
            break;
        }

        QStringList keptSelection;
        for (const QString &id : c.after) {
            if (selected.contains(id))
                keptSelection.append(id);
        }
        EXPECT_EQ(lists.tableSelection(), keptSelection);
        EXPECT_EQ(lists.tableCurrent(), c.after.contains(current) ? current : QString());
        // The views stay where they were, as far as the new list reaches.
        EXPECT_EQ(tableBar->value(), std::min(tableScroll, tableBar->maximum()));
        EXPECT_EQ(gridBar->value(), std::min(gridScroll, gridBar->maximum()));
    }
}

// The table is hidden while the grid is shown: it follows the browser's
// selection and the list's changes only when it is shown again.
TEST(ClipListUpdateTest, AHiddenTableShowsTheBrowsersSelectionWhenShown)
{
    Lists lists;
    const QStringList list = numbered(400);
    EntryList before = test::entries(list.join(' '));
    before.indexRows();
    lists.grid->resetEntries(before);
    lists.tableView->hide();
    lists.browser->select({"c10", "c11", "c300", "c202"});
    const QStringList kept = without(list, [](int i) { return i % 3 == 0; });
    lists.grid->updateEntries(republished(before, kept));
    lists.browser->select({"c11", "c202"}); // c300 is no longer listed
    lists.tableView->show();
    QApplication::processEvents();
    EXPECT_EQ(lists.tableSelection(), (QStringList{"c11", "c202"}));
    EXPECT_EQ(lists.tableCurrent(), "c202");
}

} // namespace
} // namespace frondel
