// How long the GUI thread stops when a filter condition that keeps clips
// spread all through a 100,000-clip list is applied and then removed again,
// with the grid and the table attached to their views as in a window, on
// the offscreen platform.
//
// - ConditionApplyRemove: each iteration either applies the condition
//   (about 60,000 of the 100,000 clips stay, every third or so gone, as a
//   rating of at least 3 keeps them) or removes it again: the grid model
//   takes the new list, the browser's selection is cut to the listed
//   clips, and the grid and table views paint. 1,000 clips are selected
//   all through the list, the table's current row is on one of them, and
//   both views stand in the middle of the list.
// - FewSpreadChanges: the same with a condition that drops clips one by one
//   through the list, as many as a change may announce row by row
//   (ClipGridModel::maxStepsFor()).
// - NewSortOrder: the same with every clip in another order and back (a
//   sort by name chosen, then the import order again).
// - SelectAll: in a browser listing the cached 100,000-clip library
//   (bench/SyntheticLibrary.h), its grid model bound to it as in a window,
//   the browser's select all (the grid's and the table's selection follow),
//   then 1,000 clips spread through the list selected again;
//   BareSelectAll: the bare table's select all and the same 1,000 rows
//   again.
// - BareReset, BareResetSorted: the same lists in a bare QListView (uniform item sizes) and a
//   bare QTableView over a plain model of the same rows and columns, the
//   model reset and the selection selected again: what a plain Qt view
//   pays for the same change.
//
// Each reports its longest stall (the counter `longest`, in ms: from the
// new list or selection to the end of the paint), and checks after every
// change that both models list exactly the clips of the new list and that
// the table shows the browser's selection.
#include "Browser/BrowserRequest.h"
#include "Browser/BrowserState.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"
#include "Views/Browser/BrowserGridBinder.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableModel.h"
#include "Views/Browser/ClipTableView.h"
#include "../../BenchHarness.h"
#include "../../SyntheticLibrary.h"
#include "ClipRows.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QTableView>
#include <QUuid>
#include <memory>
#include <random>

namespace frondel {
namespace {

using bench::kClips;

// The whole list, and the lists a condition leaves.
struct Lists
{
    EntryList all;
    EntryList rated;  // a rating of at least 3 of 1 to 5: about 60%, spread
    EntryList fewOut; // maxStepsFor() clips gone, one by one, spread
    EntryList byName; // every clip, in another order (a sort by name)
    QSet<QString> selection;
    QString lead;
};

EntryList keep(const EntryList &all, const std::function<bool(int)> &kept)
{
    QList<EntryList::Handle> handles;
    for (int i = 0; i < all.size(); ++i) {
        if (kept(i))
            handles.append(all.handle(i));
    }
    EntryList list = EntryList::ofHandles(std::move(handles));
    list.indexRows(); // as the store does off the GUI thread
    return list;
}

const Lists &lists()
{
    static const Lists *const made = [] {
        auto *l = new Lists;
        l->all = bench::makeEntries(QStringLiteral("Boats leave the harbour while gulls circle over the pier"));
        std::mt19937 random(20240611);
        QList<int> rating(kClips);
        for (int &r : rating)
            r = 1 + int(random() % 5);
        l->rated = keep(l->all, [&](int i) { return rating[i] >= 3; });
        const int stride = kClips / ClipGridModel::maxStepsFor(kClips);
        l->fewOut = keep(l->all, [&](int i) { return i % stride != stride / 2; });
        QList<EntryList::Handle> shuffled = l->all.handles();
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        l->byName = EntryList::ofHandles(std::move(shuffled));
        l->byName.indexRows();
        for (int i = 0; i < kClips; i += 100)
            l->selection.insert(bench::clipId(i));
        // The lead: a selected clip both conditions keep.
        for (int i = kClips / 2; i < kClips; i += 100) {
            if (rating[i] >= 3 && i % stride != stride / 2) {
                l->lead = bench::clipId(i);
                break;
            }
        }
        return l;
    }();
    return *made;
}

QSet<QString> listed(const QSet<QString> &ids, const EntryList &list)
{
    QSet<QString> kept;
    for (const QString &id : ids) {
        if (list.rowOf(id))
            kept.insert(id);
    }
    return kept;
}

// The table model over `rows`, and the grid and the table views over them,
// shown at the benchmarks' size.
void openViews(BrowserState &browser, ClipGridModel &rows, std::unique_ptr<ClipTableModel> &table,
               std::unique_ptr<ClipGridView> &gridView, std::unique_ptr<ClipTableView> &tableView)
{
    table = std::make_unique<ClipTableModel>(rows);
    gridView = std::make_unique<ClipGridView>();
    gridView->setModel(&rows);
    bench::showAtBenchSize(*gridView);
    tableView = std::make_unique<ClipTableView>(browser, *table);
    bench::showAtBenchSize(*tableView);
}

// The clip grid and the clip table over one list, as in a window.
struct Ours : bench::BrowserRows
{
    std::unique_ptr<ClipTableModel> table;
    std::unique_ptr<ClipGridView> gridView;
    std::unique_ptr<ClipTableView> tableView;

    // The list `next` arrives as the browser's reload hands it over: the
    // models take it, the selection is cut to the listed clips, the views
    // paint.
    void show(const EntryList &next)
    {
        rows->updateEntries(next);
        const QSet<QString> kept = listed(lists().selection, next);
        QStringList ids(kept.cbegin(), kept.cend());
        ids.removeAll(lists().lead);
        ids.append(lists().lead); // the lead last
        if (QSet<QString>(ids.cbegin(), ids.cend()) != browser->selectedItemIDs())
            browser->select(ids);
        rows->setSelectedItemIDs(kept);
        QApplication::processEvents();
    }

    // Whether both models list `expected` and the table shows the
    // browser's selection with the lead current.
    bool shows(const EntryList &expected) const
    {
        if (rows->rowCount() != expected.size() || table->rowCount() != expected.size())
            return false;
        for (int row = 0; row < expected.size(); ++row) {
            if (&rows->entryAt(row) != &expected[row] || table->idAt(row) != expected[row].id())
                return false;
        }
        const QModelIndexList selected = tableView->selectionModel()->selectedRows();
        if (selected.size() != listed(lists().selection, expected).size())
            return false;
        for (const QModelIndex &index : selected) {
            if (!lists().selection.contains(table->idAt(index.row())))
                return false;
        }
        return tableView->currentIndex().isValid() && table->idAt(tableView->currentIndex().row()) == lists().lead;
    }
};

Ours &ours()
{
    static Ours *const o = [] {
        auto *made = new Ours;
        made->makeRows();
        bench::fillThumbnails(*made->cache, *made->rows, lists().all);
        made->rows->resetEntries(lists().all);
        openViews(*made->browser, *made->rows, made->table, made->gridView, made->tableView);
        made->show(lists().all);
        made->gridView->scrollToItem(lists().lead);
        made->tableView->scrollToItem(lists().lead);
        QApplication::processEvents();
        return made;
    }();
    return *o;
}

// The grid and the table over a browser listing the cached library, the
// grid model bound to the browser as in a window: the browser's selection
// reaches both views as the application hands it over.
struct Listed
{
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<BrowserState> browser;
    std::unique_ptr<ThumbnailCache> cache;
    std::unique_ptr<ClipGridModel> rows;
    std::unique_ptr<BrowserGridBinder> binder;
    std::unique_ptr<ClipTableModel> table;
    std::unique_ptr<ClipGridView> gridView;
    std::unique_ptr<ClipTableView> tableView;
    QStringList spread; // 1,000 clips all through the list, the lead last

    // Every clip selected (the browser's select all), or the 1,000 again.
    void selectAll(bool all)
    {
        if (all)
            browser->selectAll();
        else
            browser->select(spread);
        QApplication::processEvents();
    }
    // Whether both models list the browser's clips, and the grid and the
    // table show exactly its selection, the lead current in the table.
    bool showsSelection() const
    {
        const EntryList &items = browser->items();
        if (!rows->entries().isSharedWith(items) || table->rowCount() != items.size())
            return false;
        const QSet<QString> &selected = browser->selectedItemIDs();
        const QModelIndexList shown = tableView->selectionModel()->selectedRows();
        if (rows->selectedItemIDs() != selected || shown.size() != selected.size())
            return false;
        for (const QModelIndex &index : shown) {
            if (!selected.contains(table->idAt(index.row())))
                return false;
        }
        return tableView->currentIndex().isValid()
               && table->idAt(tableView->currentIndex().row()) == browser->leadSelectionID();
    }
    qsizetype selectedRows() const { return showsSelection() ? browser->selectedItemIDs().size() : -1; }
};

// Made for its case and dropped after it: the store's work on the library
// and a second list's memory stay out of the other cases.
std::unique_ptr<Listed> openListed()
{
    auto made = std::make_unique<Listed>();
    made->store = std::make_unique<LibraryStore>();
    made->store->open(synthetic::cachedLibrary());
    made->browser = std::make_unique<BrowserState>(
        *made->store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    // Listed, and the store's work on opening done, so none of it runs
    // beside the changes timed.
    QElapsedTimer waited;
    waited.start();
    while ((made->browser->isReloading() || made->browser->items().size() < synthetic::clipCount()
            || !made->store->isEntryCacheReady() || made->store->isBuildingFuzzyIndex())
           && waited.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    made->cache = bench::unboundedThumbnailCache();
    made->rows = std::make_unique<ClipGridModel>(*made->cache);
    made->binder = std::make_unique<BrowserGridBinder>(*made->store, *made->browser, *made->rows);
    openViews(*made->browser, *made->rows, made->table, made->gridView, made->tableView);
    const EntryList &items = made->browser->items();
    for (qsizetype i = 0; i < items.size(); i += 100)
        made->spread.append(items[i].id());
    // The lead: one in the middle of the list.
    made->spread.move(made->spread.size() / 2, made->spread.size() - 1);
    made->browser->select(made->spread);
    made->gridView->scrollToItem(made->spread.last());
    made->tableView->scrollToItem(made->spread.last());
    // The first paints and the thumbnails they ask for, before anything is
    // timed.
    QElapsedTimer settled;
    settled.start();
    while (settled.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return made;
}

// A plain model of the same rows and columns: the clip's name and plain
// texts, no thumbnails.
class BareModel final : public QAbstractTableModel
{
public:
    explicit BareModel(int columns) : m_columns(columns) {}
    void reset(const EntryList &entries)
    {
        beginResetModel();
        m_entries = entries;
        endResetModel();
    }
    const EntryList &entries() const { return m_entries; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_entries.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const MediaItem &clip = m_entries[index.row()].clip;
        return index.column() == 0 ? clip.displayName() : QString::number(index.column() * 7 + index.row() % 13);
    }

private:
    int m_columns = 0;
    EntryList m_entries;
};

struct Bare
{
    std::unique_ptr<BareModel> model;
    std::unique_ptr<QListView> list;
    std::unique_ptr<QTableView> table;

    void show(const EntryList &next)
    {
        const QModelIndex current = table->currentIndex();
        const QString currentID = current.isValid() ? model->entries()[current.row()].id() : QString();
        model->reset(next);
        QItemSelection selection;
        for (const QString &id : listed(lists().selection, next)) {
            const int row = int(*next.rowOf(id));
            selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
        }
        table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        if (const auto row = next.rowOf(currentID))
            table->selectionModel()->setCurrentIndex(model->index(int(*row), 0), QItemSelectionModel::NoUpdate);
        QApplication::processEvents();
    }
    void selectAll(bool all)
    {
        if (all) {
            table->selectAll();
        } else {
            QItemSelection selection;
            for (const QString &id : lists().selection) {
                const int row = int(*model->entries().rowOf(id));
                selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
            }
            table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        }
        QApplication::processEvents();
    }
    qsizetype selectedRows() const { return table->selectionModel()->selectedRows().size(); }
    bool shows(const EntryList &expected) const
    {
        return model->rowCount() == expected.size()
               && table->selectionModel()->selectedRows().size() == listed(lists().selection, expected).size();
    }
};

Bare &bare()
{
    static Bare *const b = [] {
        auto *made = new Bare;
        made->model = std::make_unique<BareModel>(ours().table->columnCount());
        made->model->reset(lists().all);
        made->list = std::make_unique<QListView>();
        made->list->setUniformItemSizes(true);
        made->list->setModel(made->model.get());
        bench::showAtBenchSize(*made->list);
        made->table = std::make_unique<QTableView>();
        made->table->setSelectionBehavior(QAbstractItemView::SelectRows);
        made->table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        made->table->verticalHeader()->hide();
        made->table->setModel(made->model.get());
        bench::showAtBenchSize(*made->table);
        made->table->setCurrentIndex(made->model->index(int(*lists().all.rowOf(lists().lead)), 0));
        made->show(lists().all);
        made->list->scrollTo(made->model->index(kClips / 2, 0));
        made->table->scrollTo(made->model->index(kClips / 2, 0));
        QApplication::processEvents();
        return made;
    }();
    return *b;
}

// Alternates a change and its undoing (`change(true)`, `change(false)`),
// timing each up to the end of its paint; `right(on)` tells whether the
// views show what the change made.
template <typename Change, typename Right>
void alternate(benchmark::State &state, Change change, Right right, const QString &failure)
{
    double longest = 0;
    bool allRight = true;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        QElapsedTimer clock;
        clock.start();
        change(on);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        longest = std::max(longest, ms);
        allRight = allRight && right(on);
    }
    if (on)
        change(false);
    state.counters["longest"] = longest;
    bench::expect(state, allRight, failure);
}

// The condition's list and the whole list in turn.
template <typename Views>
void toggle(benchmark::State &state, Views &views, const EntryList &filtered)
{
    const auto listOf = [&filtered](bool on) -> const EntryList & { return on ? filtered : lists().all; };
    alternate(
        state, [&](bool on) { views.show(listOf(on)); }, [&](bool on) { return views.shows(listOf(on)); },
        QStringLiteral("a list shown after a change was not the new list with its selection"));
}

// Every clip selected and the usual selection in turn.
template <typename Views>
void toggleSelectAll(benchmark::State &state, Views &views, qsizetype all, qsizetype usual)
{
    alternate(
        state, [&](bool on) { views.selectAll(on); }, [&](bool on) { return views.selectedRows() == (on ? all : usual); },
        QStringLiteral("the table did not show the selection made"));
}

void ConditionApplyRemove(benchmark::State &state) { toggle(state, ours(), lists().rated); }
void SelectAll(benchmark::State &state)
{
    const std::unique_ptr<Listed> views = openListed();
    toggleSelectAll(state, *views, views->browser->items().size(), views->spread.size());
}
void BareSelectAll(benchmark::State &state) { toggleSelectAll(state, bare(), kClips, lists().selection.size()); }
void FewSpreadChanges(benchmark::State &state) { toggle(state, ours(), lists().fewOut); }
void NewSortOrder(benchmark::State &state) { toggle(state, ours(), lists().byName); }
void BareReset(benchmark::State &state) { toggle(state, bare(), lists().rated); }
void BareResetSorted(benchmark::State &state) { toggle(state, bare(), lists().byName); }

} // namespace
} // namespace frondel

BENCHMARK(frondel::ConditionApplyRemove)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::BareReset)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::FewSpreadChanges)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::SelectAll)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::BareSelectAll)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::NewSortOrder)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::BareResetSorted)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char **argv)
{
    frondel::bench::prepareViewBench();
    QApplication app(argc, argv);
    using frondel::bench::Goal;
    using frondel::bench::measure;
    // No change of the list may stop the window for more than 100 ms; the
    // bare views' reset of the same rows stands beside it.
    measure("Filter condition applied and removed at 100,000 clips: longest stall", "ConditionApplyRemove#longest",
            "BareReset#longest", Goal::atMost(100), "ms");
    measure("Filter condition applied and removed at 100,000 clips: longest stall, against bare views",
            "ConditionApplyRemove#longest", "BareReset#longest", Goal::within(1.5), "ms");
    measure("Clips dropped and brought back one by one, the most sent row by row: longest stall",
            "FewSpreadChanges#longest", "BareReset#longest", Goal::atMost(100), "ms");
    measure("A new sort order of 100,000 clips: longest stall", "NewSortOrder#longest", "BareResetSorted#longest",
            Goal::atMost(100), "ms");
    measure("Select all of 100,000 clips and back: longest stall", "SelectAll#longest", "BareSelectAll#longest",
            Goal::atMost(100), "ms");
    frondel::lists();
    frondel::ours();
    frondel::bare();
    return frondel::bench::run(argc, argv);
}
