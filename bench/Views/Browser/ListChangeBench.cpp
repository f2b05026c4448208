// How long the GUI thread stops when the list of a window of the cached
// 100,000-clip library (bench/SyntheticLibrary.h) changes, as a person
// changes it: the browser listing the All shelf, its grid model bound to it
// as in a window, the grid and the table shown on the offscreen platform,
// 1,000 clips selected all through the list and the table's current row on
// one of them.
//
// - ConditionApplyRemove: each iteration gives the browser a filter
//   condition that keeps clips all through the list (at least 3 on the
//   first scale property, about a third of the clips) or takes it away
//   again, as the filter builder gives it (BrowserState::setFilters), and
//   lasts until the window shows the outcome: the read done and published,
//   both models listing the new list, the views painted.
// - FewSpreadChanges: the same with a condition that drops a few clips one
//   by one all through the list (none of one tag, about 1.5% of the clips).
// - NewSortOrder: the same with a sort by name chosen and the import order
//   again (BrowserState::setSortOrder).
// - Bare*: what a plain Qt program pays for the same outcome: the ids and
//   names of the same clips read in the same order with the bare sqlite3
//   API and SQL written by hand, a plain model reset with them under a bare
//   QListView (uniform item sizes) and a bare QTableView, the same clips
//   selected again, the views painted.
// - SelectAll: the browser's select all (the grid's and the table's
//   selection follow), then the 1,000 clips again; BareSelectAll: a bare
//   table's select all over a plain model of as many rows, and the same
//   rows again.
//
// Each reports its longest stall (the counter `longest`, in ms: the longest
// time the GUI thread did not get back to its queue, from the change until
// the views have painted it), and checks after every change that both
// models list exactly the browser's clips, that these are the clips (in
// order) the bare read finds, and that the table shows the browser's
// selection; a bare case checks its rows the same way.
#include "Browser/BrowserRequest.h"
#include "Browser/BrowserState.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"
#include "Views/Browser/BrowserGridBinder.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableModel.h"
#include "Views/Browser/ClipTableView.h"
#include "Library/Library.h"
#include "../../BareSqlite.h"
#include "../../BenchHarness.h"
#include "../../ProcessProbes.h"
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

// The changes a person makes to the listed window, as the window gives
// them, each with its undoing, and the SQL of the same list written by hand.
enum class Change { Condition, FewOut, ByName };

struct GivenChange
{
    std::function<void(BrowserState &, bool on)> give;
    std::function<QByteArray(bool on)> bareSql; // ids and names, in order
};

// The ordering of the browser's import order and of its sort by name.
constexpr const char *kNewestFirst = " ORDER BY importedAt DESC, id ASC";
constexpr const char *kByName = " ORDER BY COALESCE(NULLIF(name, ''), filename) COLLATE NOCASE ASC, id ASC";
constexpr const char *kIdAndName = "SELECT id, COALESCE(NULLIF(name, ''), filename) FROM mediaItem";

GivenChange givenChange(Change change, LibraryStore &store)
{
    std::optional<qint64> scale, tag;
    for (const Field &field : store.fields()) {
        if (field.type == FieldType::Scale && !scale)
            scale = field.id;
    }
    for (const FieldOption &option : store.tags()) {
        if (option.id && !tag)
            tag = option.id;
    }
    const QByteArray scaleId = QByteArray::number(scale.value_or(0));
    const QByteArray tagId = QByteArray::number(tag.value_or(0));
    switch (change) {
    case Change::Condition:
        return {[scale](BrowserState &browser, bool on) {
                    browser.setFilters(on ? ActiveFilters{FilterNode::scale(scale.value_or(0),
                                                                             FilterNode::ScaleOp::AtLeast, 3)}
                                          : ActiveFilters{});
                },
                [scaleId](bool on) {
                    return QByteArray(kIdAndName)
                           + (on ? " WHERE id IN (SELECT mediaItemId FROM mediaFieldValue WHERE fieldId = " + scaleId
                                       + " AND intValue >= 3)"
                                 : "")
                           + kNewestFirst;
                }};
    case Change::FewOut:
        return {[tag](BrowserState &browser, bool on) {
                    browser.setFilters(on ? ActiveFilters{FilterNode::tags(std::nullopt, FilterNode::TagMode::NoneOf,
                                                                            {tag.value_or(0)})}
                                          : ActiveFilters{});
                },
                [tagId](bool on) {
                    return QByteArray(kIdAndName)
                           + (on ? " WHERE id NOT IN (SELECT mediaItemId FROM mediaFieldOption WHERE optionId = "
                                       + tagId + ")"
                                 : "")
                           + kNewestFirst;
                }};
    case Change::ByName:
        break;
    }
    return {[](BrowserState &browser, bool on) {
                browser.setSortOrder(on ? ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Name), true}
                                        : ClipSortOrder::newestImportFirst());
            },
            [](bool on) { return QByteArray(kIdAndName) + (on ? kByName : kNewestFirst); }};
}

// A bare connection to the cached library, set up like the pool's.
using BareConnection = std::unique_ptr<sqlite3, int (*)(sqlite3 *)>;
BareConnection bareConnection(AppDatabase &pool)
{
    return BareConnection(
        bench::openBareSqlite(synthetic::cachedLibrary() + QStringLiteral("/library.db"), pool, true),
        sqlite3_close_v2);
}

// The ids and names `sql` reads, in order, on a bare connection.
struct BareRows
{
    QStringList ids, names;
};
BareRows bareRead(const QByteArray &sql, sqlite3 *db)
{
    BareRows rows;
    if (!db)
        return rows;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            const auto text = [s](int column) {
                return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)),
                                         sqlite3_column_bytes(s, column));
            };
            rows.ids.append(text(0));
            rows.names.append(text(1));
        }
    }
    sqlite3_finalize(s);
    return rows;
}

// Gives `change` (on, then off, in turn) to the listed window, each until
// the window shows it: the read published, both models on the new list,
// then the views' paint. Checks every list against the bare read.
void userChanges(benchmark::State &state, Change which)
{
    const std::unique_ptr<Listed> views = openListed();
    // The import order, newest first, whatever the library's settings keep
    // for the shelf.
    views->browser->setSortOrder(ClipSortOrder::newestImportFirst());
    QElapsedTimer sorted;
    sorted.start();
    while (views->browser->isReloading() && sorted.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    const GivenChange change = givenChange(which, *views->store);
    const BareConnection db = bareConnection(*views->store->library()->database());
    const QStringList expectedOn = bareRead(change.bareSql(true), db.get()).ids;
    const QStringList expectedOff = bareRead(change.bareSql(false), db.get()).ids;
    const auto shows = [&]() {
        const EntryList &items = views->browser->items();
        return !views->browser->isReloading() && !views->browser->isSearching()
               && views->rows->entries().isSharedWith(items) && views->table->rowCount() == items.size();
    };
    // The lead: a selected clip the change keeps.
    const QSet<QString> kept(expectedOn.cbegin(), expectedOn.cend());
    QStringList selected = views->spread;
    const auto lead = std::find_if(selected.cbegin() + selected.size() / 2, selected.cend(),
                                   [&](const QString &id) { return kept.contains(id); });
    if (lead != selected.cend())
        selected.move(lead - selected.cbegin(), selected.size() - 1);
    views->browser->select(selected);
    QApplication::processEvents();
    double longest = 0;
    bool sameClips = !expectedOn.isEmpty() && !expectedOff.isEmpty(), selectionShown = true;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        bench::StallWatch watch;
        watch.tickMs = 1;
        bool given = false;
        double ms = watch.run(
            [&]() {
                change.give(*views->browser, on);
                given = true;
            },
            [&]() { return given && shows(); });
        // The views paint what they were handed.
        QElapsedTimer paint;
        paint.start();
        QApplication::processEvents();
        const double paintMs = double(paint.nsecsElapsed()) / 1e6;
        ms += paintMs;
        state.SetIterationTime(ms / 1e3);
        longest = std::max({longest, watch.longestMs, paintMs});
        QStringList listed;
        for (const LibraryEntry &entry : views->browser->items())
            listed.append(entry.id());
        sameClips = sameClips && listed == (on ? expectedOn : expectedOff);
        selectionShown = selectionShown && views->showsSelection();
    }
    if (on) {
        change.give(*views->browser, false);
        QElapsedTimer waited;
        waited.start();
        while (!shows() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    state.counters["longest"] = longest;
    state.counters["clips"] = double(expectedOn.size());
    if (bench::expect(state, sameClips, QStringLiteral("a list shown after a change was not the bare read's list")))
        bench::expect(state, selectionShown, QStringLiteral("the views did not show the selection after a change"));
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

// A plain model of ids and names under a bare list and a bare table, as a
// plain Qt program would show a library's list.
class BareNames final : public QAbstractTableModel
{
public:
    explicit BareNames(int columns) : m_columns(columns) {}
    void reset(BareRows rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const BareRows &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.ids.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return index.column() == 0 ? m_rows.names[index.row()]
                                   : QString::number(index.column() * 7 + index.row() % 13);
    }

private:
    int m_columns = 0;
    BareRows m_rows;
};

// The bare side of userChanges(): the same change's list read bare, the
// plain model reset, the same clips selected again, the views painted.
void bareChanges(benchmark::State &state, Change which)
{
    // The library's store only says which property and tag the change
    // names; it is closed before anything is timed.
    std::unique_ptr<LibraryStore> store = std::make_unique<LibraryStore>();
    store->open(synthetic::cachedLibrary());
    const GivenChange change = givenChange(which, *store);
    const BareConnection db = bareConnection(*store->library()->database());
    store.reset();
    BareNames model(ours().table->columnCount());
    model.reset(bareRead(change.bareSql(false), db.get()));
    QListView list;
    list.setUniformItemSizes(true);
    list.setModel(&model);
    bench::showAtBenchSize(list);
    QTableView table;
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->hide();
    table.setModel(&model);
    bench::showAtBenchSize(table);
    QSet<QString> selection;
    for (qsizetype i = 0; i < model.rows().ids.size(); i += 100)
        selection.insert(model.rows().ids[i]);
    const QString lead = model.rows().ids.value(model.rows().ids.size() / 2);
    const auto show = [&](BareRows rows) {
        model.reset(std::move(rows));
        QItemSelection selected;
        int current = -1;
        for (int row = 0; row < model.rows().ids.size(); ++row) {
            const QString &id = model.rows().ids[row];
            if (selection.contains(id))
                selected.select(model.index(row, 0), model.index(row, model.columnCount() - 1));
            if (id == lead)
                current = row;
        }
        table.selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
        if (current >= 0)
            table.selectionModel()->setCurrentIndex(model.index(current, 0), QItemSelectionModel::NoUpdate);
        QApplication::processEvents();
    };
    show(bareRead(change.bareSql(false), db.get()));
    alternate(
        state, [&](bool on) { show(bareRead(change.bareSql(on), db.get())); },
        [&](bool) {
            qsizetype kept = 0;
            for (const QString &id : model.rows().ids)
                kept += selection.contains(id) ? 1 : 0;
            return !model.rows().ids.isEmpty() && table.selectionModel()->selectedRows().size() == kept;
        },
        QStringLiteral("the bare table did not show the new list with its selection"));
}

// Every clip selected and the usual selection in turn.
template <typename Views>
void toggleSelectAll(benchmark::State &state, Views &views, qsizetype all, qsizetype usual)
{
    alternate(
        state, [&](bool on) { views.selectAll(on); }, [&](bool on) { return views.selectedRows() == (on ? all : usual); },
        QStringLiteral("the table did not show the selection made"));
}

void ConditionApplyRemove(benchmark::State &state) { userChanges(state, Change::Condition); }
void BareConditionApplyRemove(benchmark::State &state) { bareChanges(state, Change::Condition); }
void FewSpreadChanges(benchmark::State &state) { userChanges(state, Change::FewOut); }
void BareFewSpreadChanges(benchmark::State &state) { bareChanges(state, Change::FewOut); }
void NewSortOrder(benchmark::State &state) { userChanges(state, Change::ByName); }
void BareNewSortOrder(benchmark::State &state) { bareChanges(state, Change::ByName); }
void SelectAll(benchmark::State &state)
{
    const std::unique_ptr<Listed> views = openListed();
    toggleSelectAll(state, *views, views->browser->items().size(), views->spread.size());
}
void BareSelectAll(benchmark::State &state) { toggleSelectAll(state, bare(), kClips, lists().selection.size()); }

} // namespace
} // namespace frondel

BENCHMARK(frondel::ConditionApplyRemove)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::BareConditionApplyRemove)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::FewSpreadChanges)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::BareFewSpreadChanges)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::SelectAll)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::BareSelectAll)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::NewSortOrder)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(frondel::BareNewSortOrder)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char **argv)
{
    frondel::bench::prepareViewBench();
    QApplication app(argc, argv);
    using frondel::bench::Goal;
    using frondel::bench::measure;
    // No change of the list may stop the window for more than 100 ms; a
    // plain program reading the same list bare into bare views stands
    // beside it.
    measure("Filter condition applied and removed at 100,000 clips: longest stall", "ConditionApplyRemove#longest",
            "BareConditionApplyRemove#longest", Goal::atMost(100), "ms");
    measure("Filter condition applied and removed at 100,000 clips: until shown, against a bare read into bare views",
            "ConditionApplyRemove", "BareConditionApplyRemove", Goal::atMost(300));
    measure("Clips dropped and brought back one by one: longest stall", "FewSpreadChanges#longest",
            "BareFewSpreadChanges#longest", Goal::atMost(100), "ms");
    measure("A new sort order of 100,000 clips: longest stall", "NewSortOrder#longest", "BareNewSortOrder#longest",
            Goal::atMost(100), "ms");
    measure("Select all of 100,000 clips and back: longest stall", "SelectAll#longest", "BareSelectAll#longest",
            Goal::atMost(100), "ms");
    frondel::lists();
    frondel::ours();
    frondel::bare();
    return frondel::bench::run(argc, argv);
}
