// One clip clicked right after select all, in a browser window over the
// cached 100,000-clip library (bench/SyntheticLibrary.h), as a user does it:
// Ctrl+A pressed and the inspector left to settle on every clip (outside the
// time), then a mouse press and release on one card of the grid, until the
// browser, the grid, the hidden table and the inspector show that one clip.
// The window's scheduler is a manual one, moved on by the inspector's delay
// in the loop's turn after the click, so no real wait is timed.
//
// - Grid_ClickAfterSelectAll: the click in the grid (grid layout).
// - Table_ClickAfterSelectAll: the same in table layout, Ctrl+A and the
//   click in the table.
// - BareTable_ClickAfterSelectAll, BareList_ClickAfterSelectAll: a bare
//   QTableView (rows selected) and a bare QListView (uniform item sizes)
//   over a plain model of as many rows, their select all, then the same
//   press and release on one row: what a plain Qt view pays to drop a
//   selection of every row.
// - Table_SelectAllAndBack: in table layout, Ctrl+A in the table and then
//   1,000 clips spread through the list selected again (the browser's
//   select()), in turn: the loop's turns up to the first after each change
//   (the browser, the grid model and the table taking it, and the paint),
//   the inspector's delay left out; BareTable_SelectAllAndBack: a bare
//   QTableView's select all and the same 1,000 rows again. Checked: the
//   table and the browser hold every clip, then exactly the 1,000, the
//   last of them current.
//
// Each reports the longest stall of the event loop from the press to the
// settled window (`longest_stall_ms`), split into the click's own turn,
// where the browser and the views take the new selection
// (`views_stall_ms`), and the turns from the inspector's delay on
// (`inspector_stall_ms`). Before it reports, each checks that exactly the
// clicked clip (row) is selected and current, in every view.
//
//   make bench && build/bin/ClickAfterSelectAllBench
#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "Views/App/BrowserWindow.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableModel.h"
#include "Views/Browser/ClipTableView.h"
#include "Views/Inspector/InspectorView.h"
#include "Views/Inspector/MultiSelectionInspector.h"
#include "Views/Inspector/StorePropertyPanel.h"
#include "../../BenchHarness.h"
#include "../../ProcessProbes.h"
#include "../../SyntheticLibrary.h"
#include "BrowserWindowBench.h"
#include "ClipRows.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QTableView>
#include <benchmark/benchmark.h>

using namespace frondel;
using bench::BareRows;
using bench::sendCtrlA;

namespace {

struct Window
{
    LibraryStore *store = nullptr;
    BrowserWindow *window = nullptr;
    ManualScheduler *scheduler = nullptr;
    ClipGridView *grid = nullptr;
    ClipTableView *table = nullptr;
    InspectorView *inspector = nullptr;
};
Window w;

BrowserState &browser() { return w.window->browser(); }

// A left press and release at `at` in `view`'s viewport, no modifiers.
void clickAt(QAbstractItemView *view, QPoint at)
{
    QWidget *viewport = view->viewport();
    const QPointF local(at);
    const QPointF global(viewport->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

bool settledOnAll(qsizetype clips) { return bench::inspectorSettledOn(*w.inspector, clips); }

// The inspector shows the one clip `id`.
bool showsOne(const QString &id)
{
    const auto *single = std::get_if<InspectorView::Single>(&w.inspector->shown());
    return single && single->entry.id() == id;
}

// The loop left to run until it has nothing more to do (the paint and the
// layouts that follow a settled inspector), as a person's pause before the
// next click leaves it.
void idle()
{
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Select all pressed in `in` and the inspector settled on every clip.
bool selectAllSettled(QWidget *in)
{
    in->setFocus();
    sendCtrlA(in);
    w.scheduler->advance(std::chrono::milliseconds(InspectorView::kDelayMs));
    const qsizetype clips = browser().items().size();
    QElapsedTimer waited;
    waited.start();
    while (!settledOnAll(clips) && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    idle();
    return settledOnAll(clips) && browser().selectedItemIDs().size() == clips;
}

struct Stalls
{
    double longest = 0;
    double views = 0;
    double inspector = 0;
    void report(benchmark::State &state) const
    {
        state.counters["longest_stall_ms"] = longest;
        state.counters["views_stall_ms"] = views;
        state.counters["inspector_stall_ms"] = inspector;
    }
};

// Times `click` until `done` holds; the inspector's delay passes in the
// loop's turn after the click's.
template <typename Click, typename Done>
double timeClick(Stalls &stalls, Click click, Done done)
{
    bench::StallWatch watch;
    watch.tickMs = 1;
    bool advanced = false;
    QElapsedTimer limit;
    limit.start();
    const double ms = watch.run(click, [&]() {
        if (!advanced) {
            advanced = true;
            watch.mark(); // what follows is the inspector's
            if (w.scheduler)
                w.scheduler->advance(std::chrono::milliseconds(InspectorView::kDelayMs));
        }
        return done() || limit.elapsed() > 60000;
    });
    stalls.longest = std::max(stalls.longest, watch.longestMs);
    stalls.views = std::max(stalls.views, watch.longestBeforeMarkMs());
    stalls.inspector = std::max(stalls.inspector, watch.longestSinceMarkMs);
    return ms;
}

// Exactly `id` selected, leading and current in the browser, the grid and
// (when shown) the table; empty when so, else what differs.
QString wrongSelection(const QString &id)
{
    QStringList wrong;
    if (browser().selectedItemIDs() != QSet<QString>{id})
        wrong << QStringLiteral("the browser has %1 clips selected").arg(browser().selectedItemIDs().size());
    if (browser().leadSelectionID() != id)
        wrong << QStringLiteral("the browser's lead is %1").arg(browser().leadSelectionID().value_or(QString()));
    const auto *rows = qobject_cast<const ClipGridModel *>(w.grid->model());
    if (!rows || rows->selectedItemIDs() != QSet<QString>{id})
        wrong << QStringLiteral("the grid shows %1 selected").arg(rows ? rows->selectedItemIDs().size() : -1);
    if (w.table->isVisible()) {
        const QModelIndexList selected = w.table->selectionModel()->selectedRows();
        const auto *model = static_cast<const ClipTableModel *>(w.table->model());
        if (selected.size() != 1 || model->idAt(selected.first().row()) != id)
            wrong << QStringLiteral("the table shows %1 rows selected").arg(selected.size());
        if (!w.table->currentIndex().isValid() || model->idAt(w.table->currentIndex().row()) != id)
            wrong << QStringLiteral("the table's current row is not the clicked clip");
    }
    if (!showsOne(id))
        wrong << QStringLiteral("the inspector does not show the clicked clip");
    return wrong.join(QStringLiteral("; "));
}

void Grid_ClickAfterSelectAll(benchmark::State &state)
{
    Stalls stalls;
    QString wrong;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool all = selectAllSettled(w.grid);
        state.ResumeTiming();
        if (!bench::expect(state, all, QStringLiteral("select all did not settle in the grid")))
            return;
        // A card on screen, another each time.
        const int row = w.grid->indexAt(QPoint(w.grid->viewport()->width() / 2, 40)).row() + (turn++ % 3);
        const QModelIndex index = w.grid->model()->index(row, 0);
        const QString id = index.data(ClipGridModel::IdRole).toString();
        const double ms =
            timeClick(stalls, [&]() { clickAt(w.grid, w.grid->visualRect(index).center()); },
                      [&]() { return showsOne(id); });
        state.SetIterationTime(ms / 1e3);
        if (wrong.isEmpty())
            wrong = wrongSelection(id);
    }
    stalls.report(state);
    bench::expect(state, wrong.isEmpty(), QStringLiteral("after the click in the grid: %1").arg(wrong));
}

void Table_ClickAfterSelectAll(benchmark::State &state)
{
    browser().setLayout(BrowserLayout::Table);
    QCoreApplication::processEvents();
    if (!bench::expect(state, w.table->isVisible(), QStringLiteral("the table is not shown in table layout"))) {
        browser().setLayout(BrowserLayout::Grid);
        return;
    }
    Stalls stalls;
    QString wrong;
    int turn = 0;
    const auto *model = static_cast<const ClipTableModel *>(w.table->model());
    for (auto _ : state) {
        state.PauseTiming();
        const bool all = selectAllSettled(w.table);
        state.ResumeTiming();
        if (!bench::expect(state, all, QStringLiteral("select all did not settle in the table")))
            break;
        const int row = w.table->rowAt(w.table->viewport()->height() / 2) + (turn++ % 3);
        const QString id = model->idAt(row);
        const QPoint at(w.table->columnViewportPosition(0) + 10, w.table->rowViewportPosition(row) + 4);
        const double ms = timeClick(stalls, [&]() { clickAt(w.table, at); }, [&]() { return showsOne(id); });
        state.SetIterationTime(ms / 1e3);
        if (wrong.isEmpty())
            wrong = wrongSelection(id);
    }
    stalls.report(state);
    browser().setLayout(BrowserLayout::Grid);
    QCoreApplication::processEvents();
    w.grid->setFocus();
    bench::expect(state, wrong.isEmpty(), QStringLiteral("after the click in the table: %1").arg(wrong));
}

// Every tenth of a hundredth clip: 1,000 clips spread through 100,000,
// the last leading.
QStringList spreadIDs()
{
    QStringList ids;
    const EntryList &items = browser().items();
    for (qsizetype i = 50; i < items.size(); i += 100)
        ids.append(items[i].id());
    return ids;
}

// The loop's turns that `change` starts, up to the first turn after it
// (the views' work and their paint), into `longest`.
template <typename Change>
double timeTurn(double &longest, Change change)
{
    bench::StallWatch watch;
    watch.tickMs = 1;
    const double ms = watch.run(change, []() { return true; });
    longest = std::max(longest, watch.longestMs);
    return ms;
}

void Table_SelectAllAndBack(benchmark::State &state)
{
    browser().setLayout(BrowserLayout::Table);
    idle();
    if (!bench::expect(state, w.table->isVisible(), QStringLiteral("the table is not shown in table layout"))) {
        browser().setLayout(BrowserLayout::Grid);
        return;
    }
    const QStringList spread = spreadIDs();
    const QSet<QString> spreadSet(spread.cbegin(), spread.cend());
    browser().select(spread);
    idle();
    w.table->setFocus();
    const auto *model = static_cast<const ClipTableModel *>(w.table->model());
    double longest = 0;
    bool on = false;
    QString wrong;
    for (auto _ : state) {
        on = !on;
        const double ms = timeTurn(longest, [&]() {
            if (on)
                sendCtrlA(w.table);
            else
                browser().select(spread);
        });
        state.SetIterationTime(ms / 1e3);
        const QModelIndexList rows = w.table->selectionModel()->selectedRows();
        const qsizetype expected = on ? browser().items().size() : spread.size();
        if (!wrong.isEmpty())
            continue;
        if (rows.size() != expected || browser().selectedItemIDs().size() != expected)
            wrong = QStringLiteral("%1 rows and %2 clips selected, not %3")
                        .arg(rows.size())
                        .arg(browser().selectedItemIDs().size())
                        .arg(expected);
        else if (!on && (browser().selectedItemIDs() != spreadSet || !w.table->currentIndex().isValid()
                         || model->idAt(w.table->currentIndex().row()) != spread.last()))
            wrong = QStringLiteral("the 1,000 clips again were not the ones selected, their last current");
    }
    state.counters["longest_stall_ms"] = longest;
    // The inspector's comparisons that waited, outside the time.
    w.scheduler->advance(std::chrono::milliseconds(InspectorView::kDelayMs));
    idle();
    browser().setLayout(BrowserLayout::Grid);
    idle();
    bench::expect(state, wrong.isEmpty(), QStringLiteral("select all and back in the table: %1").arg(wrong));
}

// `view`'s select all, then a click on one row, timed as the window's.
void bareClickAfterSelectAll(benchmark::State &state, QAbstractItemView &view)
{
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    bench::showAtBenchSize(view);
    Stalls stalls;
    bool right = true;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.setFocus();
        view.selectAll();
        idle();
        state.ResumeTiming();
        const QModelIndex middle = view.indexAt(QPoint(10, view.viewport()->height() / 2));
        const QModelIndex index = middle.siblingAtRow(middle.row() + (turn++ % 3));
        const double ms = timeClick(stalls, [&]() { clickAt(&view, view.visualRect(index).center()); },
                                    [&]() { return view.selectionModel()->selectedRows().size() == 1; });
        state.SetIterationTime(ms / 1e3);
        const QModelIndexList selected = view.selectionModel()->selectedRows();
        right = right && selected.size() == 1 && selected.first().row() == index.row()
                && view.currentIndex().row() == index.row();
    }
    stalls.report(state);
    bench::expect(state, right, QStringLiteral("the bare view did not select exactly the clicked row"));
}

QStringList listedIDs()
{
    QStringList ids;
    for (const LibraryEntry &entry : browser().items())
        ids.append(entry.id());
    return ids;
}

void BareTable_ClickAfterSelectAll(benchmark::State &state)
{
    BareRows rows(listedIDs(), 4);
    QTableView table;
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->hide();
    table.setModel(&rows);
    bareClickAfterSelectAll(state, table);
}

void BareList_ClickAfterSelectAll(benchmark::State &state)
{
    BareRows rows(listedIDs(), 1);
    QListView list;
    list.setUniformItemSizes(true);
    list.setModel(&rows);
    bareClickAfterSelectAll(state, list);
}

} // namespace

void BareTable_SelectAllAndBack(benchmark::State &state)
{
    BareRows rows(listedIDs(), 4);
    QTableView table;
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->hide();
    table.setModel(&rows);
    bench::showAtBenchSize(table);
    QItemSelection spread;
    int last = 0;
    for (int row = 50; row < rows.rowCount(QModelIndex()); row += 100) {
        spread.select(rows.index(row, 0), rows.index(row, 3));
        last = row;
    }
    const qsizetype spreadRows = spread.size();
    table.selectionModel()->select(spread, QItemSelectionModel::ClearAndSelect);
    idle();
    double longest = 0;
    bool on = false;
    bool right = true;
    for (auto _ : state) {
        on = !on;
        const double ms = timeTurn(longest, [&]() {
            if (on) {
                table.selectAll();
            } else {
                table.selectionModel()->select(spread, QItemSelectionModel::ClearAndSelect);
                table.selectionModel()->setCurrentIndex(rows.index(last, 0), QItemSelectionModel::NoUpdate);
            }
        });
        state.SetIterationTime(ms / 1e3);
        right = right
                && table.selectionModel()->selectedRows().size() == (on ? rows.rowCount(QModelIndex()) : spreadRows);
    }
    state.counters["longest_stall_ms"] = longest;
    bench::expect(state, right, QStringLiteral("the bare table did not show the selection made"));
}

BENCHMARK(Grid_ClickAfterSelectAll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BareList_ClickAfterSelectAll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(Table_ClickAfterSelectAll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BareTable_ClickAfterSelectAll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(Table_SelectAllAndBack)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BareTable_SelectAllAndBack)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

int main(int argc, char **argv)
{
    bench::prepareViewBench();
    QApplication app(argc, argv);

    // No timed wait runs by itself: the inspector's delay is moved on by hand.
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    const QString path = synthetic::cachedLibrary();
    LibraryStore store;
    store.open(path);
    BrowserWindow *window = bench::openWindowOnCachedLibrary(store);
    w = Window{&store,
               window,
               &scheduler,
               window->findChild<ClipGridView *>(),
               window->findChild<ClipTableView *>(),
               window->findChild<InspectorView *>()};
    if (!w.grid || !w.table || !w.inspector) {
        std::fprintf(stderr, "the window has no grid, table or inspector\n");
        return 1;
    }

    bench::measure("One clip clicked in the grid after select all of 100,000 clips: longest stall",
                   "Grid_ClickAfterSelectAll#longest_stall_ms", "BareList_ClickAfterSelectAll#longest_stall_ms",
                   bench::Goal::atMost(100), "ms");
    bench::measure("One clip clicked in the table after select all of 100,000 clips: longest stall",
                   "Table_ClickAfterSelectAll#longest_stall_ms", "BareTable_ClickAfterSelectAll#longest_stall_ms",
                   bench::Goal::atMost(100), "ms");
    bench::measure("Select all of 100,000 clips in the table and 1,000 again: longest stall",
                   "Table_SelectAllAndBack#longest_stall_ms", "BareTable_SelectAllAndBack#longest_stall_ms",
                   bench::Goal::atMost(100), "ms");
    const int status = bench::run(argc, argv);
    delete window;
    store.close();
    w = Window{};
    Scheduler::install(nullptr);
    return status;
}
