// Select all in a browser window over the cached 100,000-clip library
// (bench/SyntheticLibrary.h), as the application does it: Ctrl+A pressed
// in the clip grid, the grid, the menus and the hidden table taking the
// selection, the inspector's comparison 20 ms later (the window's
// scheduler is a manual one, moved on by 20 ms in the loop's next turn, so
// no real wait is timed) and the multi-selection inspector reading its
// clips, until it shows every clip's summary and the properties of all of
// them. The same for a shift-click that selects a range of 60,000 clips,
// for Ctrl+A pressed in the table with the window in table layout (the
// table's own selection handed to the browser), for a shift-click range of
// 1,000 clips, and for one of as many clips as the inspector still reads on
// the GUI thread (as it does again after a value given to them). And one
// clip clicked with the whole library selected, until the inspector shows
// that clip alone.
//
// Each reports the longest stall of the event loop from the key (or the
// click) to the settled inspector (`longest_stall_ms`), that stall split
// into the key's own turn, where the browser, the grid and the table select
// (`selecting_stall_ms`), and the turns from the frame's comparison on,
// where the inspector works (`inspector_stall_ms`), and that whole time.
// Beside them, in the same run:
// - BareTable_SelectAll: a bare QTableView over a plain model of as many
//   rows, its select all and the paint that follows, timed the same way:
//   what a window costs a user without any summary;
// - BareSQLite_Summary: what a user could ask of the library file with
//   SQLite alone: the counts, sums, dates, descriptions, AI states and
//   holdings of the same clips, their tags and values counted per tag and
//   per property, the ids bound as one JSON array, on a connection of its
//   own.
// Goals: no stall over 100 ms, and the settled inspector within 2× of the
// bare SQLite summary. Before it reports, every run checks that the
// inspector shows what the bare summary found: the number of clips, the
// total size, the highlights, the description line, the AI menu's counts,
// and how many tags are on every clip, on some, and which properties
// differ.
//
//   make bench && build/bin/InspectorSelectAllBench
#include "Browser/BrowserState.h"
#include "Library/Library.h"
#include "Store/ClipProperties.h"
#include "Store/LibraryStore.h"
#include "Support/ByteCountText.h"
#include "Support/Scheduler.h"
#include "Views/App/BrowserWindow.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableView.h"
#include "Views/Inspector/FactGrid.h"
#include "Views/Inspector/InspectorView.h"
#include "Views/Inspector/MultiSelectionInspector.h"
#include "Views/Inspector/SharedDescription.h"
#include "Views/Inspector/StorePropertyPanel.h"
#include "../../BenchHarness.h"
#include "../../ProcessProbes.h"
#include "../../SyntheticLibrary.h"
#include "../Browser/BrowserWindowBench.h"
#include "../Browser/ClipRows.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace frondel;
using bench::BareRows;
using bench::sendCtrlA;

namespace {

constexpr int kRange = 60000;
constexpr int kThousand = 1000;

struct Bench
{
    LibraryStore *store = nullptr;
    BrowserWindow *window = nullptr;
    ManualScheduler *scheduler = nullptr;
    ClipGridView *grid = nullptr;
    ClipTableView *table = nullptr;
    InspectorView *inspector = nullptr;
    QString path;
};
Bench g;

BrowserState &browser() { return g.window->browser(); }

// What SQLite alone says about a set of clips.
struct BareSummary
{
    qint64 clips = 0;
    qint64 bytes = 0;
    qint64 highlights = 0;
    qint64 distinctDescriptions = 0; // 1, or 2 for "more than one"
    qint64 withoutDescription = 0;
    qint64 draftable = 0;
    qint64 emptyDraftable = 0;
    qint64 tagsOnEvery = 0;
    qint64 tagsOnSome = 0;
    qint64 mixedProperties = 0;
};

qint64 single(sqlite3 *db, const char *sql, const QByteArray &ids, const std::function<void(sqlite3_stmt *)> &row)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_bind_text(s, 1, ids.constData(), int(ids.size()), SQLITE_STATIC);
    qint64 rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        row(s);
        ++rows;
    }
    sqlite3_finalize(s);
    return rows;
}

// The summary of `ids` from the library file, on a read-only connection
// of its own.
BareSummary bareSummary(const QStringList &ids, const QList<qint64> &scalarFields)
{
    QJsonArray array;
    for (const QString &id : ids)
        array.append(id);
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(g.path + QStringLiteral("/library.db"));
    BareSummary out;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    // Each read starts from the ids (SQLite finds each clip's rows by its
    // key), and sums as it goes: no distinct sets where the least and the
    // greatest tell "all the same".
    single(db,
           "SELECT count(*), total(m.fileSize), min(m.description) IS max(m.description), total(m.description = ''),\n"
           "  total(m.aiState IS NULL OR m.aiState NOT IN ('queued', 'processing')),\n"
           "  total((m.aiState IS NULL OR m.aiState NOT IN ('queued', 'processing'))\n"
           "    AND m.description = '' AND m.name = ''\n"
           "    AND NOT EXISTS (SELECT 1 FROM mediaFieldOption o WHERE o.mediaItemId = m.id)\n"
           "    AND NOT EXISTS (SELECT 1 FROM mediaFieldValue v WHERE v.mediaItemId = m.id)\n"
           "    AND NOT EXISTS (SELECT 1 FROM highlight h WHERE h.clipId = m.id))\n"
           "FROM json_each(?1) j JOIN mediaItem m ON m.id = j.value",
           json, [&](sqlite3_stmt *s) {
               out.clips = sqlite3_column_int64(s, 0);
               out.bytes = qint64(sqlite3_column_double(s, 1));
               out.distinctDescriptions = sqlite3_column_int64(s, 2) ? 1 : 2;
               out.withoutDescription = qint64(sqlite3_column_double(s, 3));
               out.draftable = qint64(sqlite3_column_double(s, 4));
               out.emptyDraftable = qint64(sqlite3_column_double(s, 5));
           });
    single(db, "SELECT count(*) FROM json_each(?1) j JOIN highlight h ON h.clipId = j.value", json,
           [&](sqlite3_stmt *s) { out.highlights = sqlite3_column_int64(s, 0); });
    single(db,
           "SELECT o.optionId, count(*) FROM json_each(?1) j JOIN mediaFieldOption o ON o.mediaItemId = j.value\n"
           "GROUP BY o.optionId",
           json, [&](sqlite3_stmt *s) {
               if (sqlite3_column_int64(s, 1) == out.clips)
                   ++out.tagsOnEvery;
               else
                   ++out.tagsOnSome;
           });
    single(db,
           "SELECT v.fieldId, count(*), min(v.boolValue) IS max(v.boolValue) AND min(v.textValue) IS max(v.textValue)\n"
           "  AND min(v.intValue) IS max(v.intValue)\n"
           "FROM json_each(?1) j JOIN mediaFieldValue v ON v.mediaItemId = j.value GROUP BY v.fieldId",
           json, [&](sqlite3_stmt *s) {
               if (!scalarFields.contains(sqlite3_column_int64(s, 0)))
                   return;
               if (sqlite3_column_int64(s, 1) < out.clips || !sqlite3_column_int64(s, 2))
                   ++out.mixedProperties;
           });
    sqlite3_close(db);
    return out;
}

QList<qint64> scalarFieldIDs()
{
    QList<qint64> ids;
    for (const Field &field : g.store->scalarFields())
        ids.append(field.id.value_or(-1));
    return ids;
}

// The listed clips of the selection, in list order.
QStringList selectedIDs()
{
    QStringList ids;
    for (const LibraryEntry &entry : browser().items()) {
        if (browser().selectedItemIDs().contains(entry.id()))
            ids.append(entry.id());
    }
    return ids;
}

MultiSelectionInspector &multi() { return *g.inspector->multi(); }

// The inspector shows `clips` clips, all read.
bool settled(qsizetype clips) { return bench::inspectorSettledOn(*g.inspector, clips); }

// Where what the inspector shows differs from the bare summary; empty when
// it does not.
QString mismatch(const BareSummary &bare)
{
    QStringList wrong;
    const auto check = [&](const char *what, const QString &shown, const QString &expected) {
        if (shown != expected)
            wrong << QStringLiteral("%1 \"%2\" (expected \"%3\")").arg(QLatin1String(what), shown, expected);
    };
    const QList<Fact> facts = multi().filesSummary()->grid()->facts();
    const auto fact = [&facts](const QString &label) {
        for (const Fact &f : facts) {
            if (f.label == label)
                return f.value;
        }
        return QString();
    };
    check("clips", fact(QStringLiteral("Clips")), QString::number(bare.clips));
    check("total size", fact(QStringLiteral("Total size")), ByteCountText::format(bare.bytes));
    check("highlights", fact(QStringLiteral("Highlights")), bare.highlights ? QString::number(bare.highlights) : QString());
    QString description;
    if (bare.distinctDescriptions == 1 && bare.withoutDescription == 0)
        description = multi().sharedDescription()->current().text; // the shared text itself
    else if (bare.withoutDescription == bare.clips)
        description = QStringLiteral("No descriptions");
    else if (bare.withoutDescription > 0)
        description = QStringLiteral("Differs across the %1 clips — %2 without one").arg(bare.clips).arg(bare.withoutDescription);
    else
        description = QStringLiteral("Differs across the %1 clips").arg(bare.clips);
    check("description", multi().sharedDescription()->current().text, description);
    check("AI menu", multi().currentAIMenu().allTitle + QLatin1Char(' ') + multi().currentAIMenu().emptyTitle,
          QStringLiteral("Tag All with AI (%1) Tag Empty with AI (%2)").arg(bare.draftable).arg(bare.emptyDraftable));
    const PropertyTarget &properties = multi().propertyPanel()->baseTarget();
    check("tags on every clip", QString::number(properties.assignedTagIDs.size()), QString::number(bare.tagsOnEvery));
    check("tags on some", QString::number(properties.partialTagIDs.size()), QString::number(bare.tagsOnSome));
    check("properties that differ", QString::number(properties.mixedScalarFields.size()),
          QString::number(bare.mixedProperties));
    return wrong.join(QStringLiteral("; "));
}

// `ids` selected and shown, outside the time.
void selectUntimed(const QStringList &ids)
{
    browser().select(ids);
    g.scheduler->advance(std::chrono::milliseconds(InspectorView::kDelayMs));
    QElapsedTimer waited;
    waited.start();
    while (!settled(ids.size()) && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// Two clips selected and shown, outside the time: each timed selection
// starts from a small one, as a person's does.
void selectTwo()
{
    const EntryList &items = browser().items();
    selectUntimed({items[1].id(), items[2].id()});
}

struct Stalls
{
    double longest = 0;
    double selecting = 0;  // the key's own turn: the browser, grid and table selecting
    double inspecting = 0; // from the frame's comparison on: the inspector
    bool done = true;

    void report(benchmark::State &state) const
    {
        state.counters["longest_stall_ms"] = longest;
        state.counters["selecting_stall_ms"] = selecting;
        state.counters["inspector_stall_ms"] = inspecting;
    }
};

// Times `act` after `prepare` (outside the time) until `shown`, over the
// loop's turns; the frame's 20 ms pass in the turn after it.
template <typename Prepare, typename Act, typename Shown>
Stalls timeUntilShown(benchmark::State &state, Prepare prepare, Act act, Shown shown)
{
    Stalls stalls;
    for (auto _ : state) {
        prepare();
        bench::StallWatch watch;
        watch.tickMs = 1;
        bool advanced = false;
        QElapsedTimer limit;
        limit.start();
        const double ms = watch.run(act, [&]() {
            if (!advanced) {
                advanced = true;
                watch.mark(); // what follows is the inspector's
                g.scheduler->advance(std::chrono::milliseconds(InspectorView::kDelayMs));
            }
            return shown() || limit.elapsed() > 120000;
        });
        state.SetIterationTime(ms / 1e3);
        stalls.longest = std::max(stalls.longest, watch.longestMs);
        stalls.selecting = std::max(stalls.selecting, watch.longestBeforeMarkMs());
        stalls.inspecting = std::max(stalls.inspecting, watch.longestSinceMarkMs);
        stalls.done = stalls.done && shown();
    }
    stalls.report(state);
    return stalls;
}

// Times `act` (a selection of `clips` clips) from two selected clips until
// the inspector settles, and checks what it shows.
template <typename Act>
void untilSettled(benchmark::State &state, qsizetype clips, Act act)
{
    const Stalls stalls = timeUntilShown(state, selectTwo, act, [clips]() { return settled(clips); });
    if (!bench::expect(state, stalls.done, QStringLiteral("the inspector never showed the %1 clips").arg(clips)))
        return;
    const BareSummary bare = bareSummary(selectedIDs(), scalarFieldIDs());
    const QString wrong = mismatch(bare);
    bench::expect(state, bare.clips == clips && wrong.isEmpty(),
                  QStringLiteral("the inspector of %1 clips showed %2").arg(bare.clips).arg(wrong));
}

void SelectAll_InspectorSettled(benchmark::State &state)
{
    untilSettled(state, browser().items().size(), []() { sendCtrlA(g.grid); });
}

void SelectRange_InspectorSettled(benchmark::State &state)
{
    untilSettled(state, kRange, []() {
        const EntryList &items = browser().items();
        browser().click(items[0].id(), {});
        browser().click(items[kRange - 1].id(), LibraryStore::ClickModifier::Shift);
    });
}

// The same select all with the window in table layout, Ctrl+A pressed in
// the table: the table's own selection handed to the browser.
void SelectAllInTable_InspectorSettled(benchmark::State &state)
{
    browser().setLayout(BrowserLayout::Table);
    QCoreApplication::processEvents();
    if (!bench::expect(state, g.table->isVisible(), QStringLiteral("the table is not shown in table layout"))) {
        browser().setLayout(BrowserLayout::Grid);
        return;
    }
    g.table->setFocus();
    untilSettled(state, browser().items().size(), []() { sendCtrlA(g.table); });
    const qsizetype shown = g.table->selectionModel()->selectedRows().size();
    browser().setLayout(BrowserLayout::Grid);
    QCoreApplication::processEvents();
    g.grid->setFocus();
    bench::expect(state, shown == browser().items().size(),
                  QStringLiteral("the table showed %1 of %2 rows selected").arg(shown).arg(browser().items().size()));
}

// A shift-click range of `clips` clips from the top of the list.
void selectRangeOf(benchmark::State &state, qsizetype clips)
{
    untilSettled(state, clips, [clips]() {
        const EntryList &items = browser().items();
        browser().click(items[0].id(), {});
        browser().click(items[clips - 1].id(), LibraryStore::ClickModifier::Shift);
    });
}

void SelectThousand_InspectorSettled(benchmark::State &state) { selectRangeOf(state, kThousand); }

// As many clips as the inspector still reads on the GUI thread: its stall is
// the inline read's.
void SelectInlineRange_InspectorSettled(benchmark::State &state)
{
    selectRangeOf(state, ClipProperties::kMostReadInline);
}

// One clip clicked with the whole library selected and shown, until the
// inspector shows that clip alone: the views and the inspector let go of
// a whole library's selection.
void ClickAfterSelectAll_InspectorSettled(benchmark::State &state)
{
    QStringList all;
    for (const LibraryEntry &entry : browser().items())
        all.append(entry.id());
    const QString one = all[5];
    const auto shownAlone = [&one]() {
        const auto *single = std::get_if<InspectorView::Single>(&g.inspector->shown());
        return single && single->entry.id() == one && multi().batch().isEmpty()
               && multi().propertyPanel()->baseTarget().count == 0;
    };
    const Stalls stalls = timeUntilShown(
        state, [&all]() { selectUntimed(all); }, [&one]() { browser().click(one, {}); }, shownAlone);
    bench::expect(state, stalls.done && browser().selectedItemIDs() == QSet<QString>{one},
                  QStringLiteral("the inspector never showed the one clip clicked"));
}

void BareSQLite_Summary(benchmark::State &state)
{
    browser().selectAll();
    const QStringList ids = selectedIDs();
    const QList<qint64> scalars = scalarFieldIDs();
    BareSummary bare;
    for (auto _ : state)
        bare = bareSummary(ids, scalars);
    bench::expect(state, bare.clips == ids.size() && ids.size() == browser().items().size(),
                  QStringLiteral("the bare summary counted %1 of %2 clips").arg(bare.clips).arg(ids.size()));
}

void BareTable_SelectAll(benchmark::State &state)
{
    QStringList ids;
    for (const LibraryEntry &entry : browser().items())
        ids.append(entry.id());
    BareRows rows(ids, 4);
    QTableView table;
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.setModel(&rows);
    bench::showAtBenchSize(table);
    double longest = 0;
    for (auto _ : state) {
        table.selectionModel()->select(QItemSelection(rows.index(1, 0), rows.index(2, 3)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QApplication::processEvents();
        bench::StallWatch watch;
        watch.tickMs = 1;
        const double ms = watch.run([&]() { table.selectAll(); },
                                    [&]() { return table.selectionModel()->selectedRows().size() == ids.size(); });
        state.SetIterationTime(ms / 1e3);
        longest = std::max(longest, watch.longestMs);
    }
    state.counters["longest_stall_ms"] = longest;
    bench::expect(state, table.selectionModel()->selectedRows().size() == ids.size(),
                  QStringLiteral("the bare table selected %1 of %2 rows")
                      .arg(table.selectionModel()->selectedRows().size())
                      .arg(ids.size()));
}


} // namespace

BENCHMARK(SelectAll_InspectorSettled)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BareSQLite_Summary)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(SelectRange_InspectorSettled)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(SelectAllInTable_InspectorSettled)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(SelectThousand_InspectorSettled)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(SelectInlineRange_InspectorSettled)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(ClickAfterSelectAll_InspectorSettled)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BareTable_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char **argv)
{
    bench::prepareViewBench();
    QApplication app(argc, argv);

    // No timed wait runs by itself: the frame's 20 ms are moved on by hand.
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    g.path = synthetic::cachedLibrary();
    LibraryStore store;
    store.open(g.path);
    BrowserWindow *window = bench::openWindowOnCachedLibrary(store);
    g = Bench{&store,
              window,
              &scheduler,
              window->findChild<ClipGridView *>(),
              window->findChild<ClipTableView *>(),
              window->findChild<InspectorView *>(),
              g.path};
    if (!g.grid || !g.table || !g.inspector) {
        std::fprintf(stderr, "the window has no grid, table or inspector\n");
        return 1;
    }
    g.grid->setFocus();

    bench::measure("Select all of 100,000 clips until the inspector settled: longest stall",
                   "SelectAll_InspectorSettled#longest_stall_ms", "BareTable_SelectAll#longest_stall_ms",
                   bench::Goal::atMost(100), "ms");
    bench::measure("A shift-click range of 60,000 clips until the inspector settled: longest stall",
                   "SelectRange_InspectorSettled#longest_stall_ms", "BareTable_SelectAll#longest_stall_ms",
                   bench::Goal::atMost(100), "ms");
    bench::measure("Select all of 100,000 clips in table layout until the inspector settled: longest stall",
                   "SelectAllInTable_InspectorSettled#longest_stall_ms", "BareTable_SelectAll#longest_stall_ms",
                   bench::Goal::atMost(100), "ms");
    bench::measure("A shift-click range of 1,000 clips until the inspector settled: longest stall",
                   "SelectThousand_InspectorSettled#longest_stall_ms", "BareTable_SelectAll#longest_stall_ms",
                   bench::Goal::atMost(100), "ms");
    bench::measure("A shift-click range of the most clips read on the GUI thread until the inspector settled: "
                   "longest stall",
                   "SelectInlineRange_InspectorSettled#longest_stall_ms", "BareTable_SelectAll#longest_stall_ms",
                   bench::Goal::atMost(100), "ms");
    bench::measure("One clip clicked after select all of 100,000 clips until the inspector shows it: longest stall",
                   "ClickAfterSelectAll_InspectorSettled#longest_stall_ms", "BareTable_SelectAll#longest_stall_ms",
                   bench::Goal::atMost(100), "ms");
    bench::measure("Select all of 100,000 clips: inspector settled, against a bare SQLite summary",
                   "SelectAll_InspectorSettled", "BareSQLite_Summary", bench::Goal::within(2.0));
    const int status = bench::run(argc, argv);
    delete window;
    store.close();
    g = Bench{};
    Scheduler::install(nullptr);
    return status;
}
