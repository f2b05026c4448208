// The Edit Clips sheet over every clip of the 100,000-clip synthetic library,
// as a person uses it: select all in a window (the All shelf), open the
// sheet, choose Yes for a yes/no property, press Apply, and wait until the
// window has settled. Each iteration is one such pass with a new sheet, so
// the sheet's first read of the clips is never served from an earlier
// pass; the value alternates between Yes and No, so every Apply changes
// every clip.
//
// Reported per step, as the longest time the GUI thread did not get back to
// its event loop ("*_stall_ms"): opening the sheet until its panel has read
// the clips; choosing the value until the notes are counted; Apply until
// the window, its counts, the store's counts and the fuzzy index have
// settled. "apply_ms" is the time from Apply until the write has landed,
// shown beside bare SQLite doing the same writes (every clip's value and
// the new → draft touch) in one transaction on a connection of its own.
// Both sides check their rows before they report: every clip holds the
// value given.
//
// The cached library (${XDG_CACHE_HOME:-~/.cache}/frondel/bench/library-100k)
// is shared and never written: the bench copies its database into a
// temporary folder first.
//
//   cmake --build <dir> --target BulkEditBench && <dir>/bin/BulkEditBench
#include "Browser/BrowserState.h"
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Store/LibraryStore.h"
#include "Store/PropertyDraft.h"
#include "Support/Scheduler.h"
#include "Views/Inspector/StorePropertyPanel.h"
#include "Views/Sheets/BulkEditSheet.h"
#include "../BareSqlite.h"
#include "../BenchHarness.h"
#include "../ProcessProbes.h"
#include "../SyntheticLibrary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>

using namespace frondel;

namespace {

using bench::StallWatch;

struct Bench
{
    LibraryStore *store = nullptr;
    BrowserState *browser = nullptr;
    ManualScheduler *clock = nullptr;
    QString databasePath;
    std::optional<Field> yesNo;
};
Bench g;

bool settled()
{
    const EmbeddingIndexer::Status::Kind vectors = g.store->embeddings().status().kind;
    return !g.browser->isReloading() && !g.browser->isLoadingCounts() && !g.store->isReadingClipCounts()
           && !g.store->isWritingValues() && !g.store->isReadingCatalog() && !g.store->isBuildingFuzzyIndex()
           && !g.store->isRefreshingFuzzyEntries() && !g.store->embeddings().isLoadingVectors()
           && vectors != EmbeddingIndexer::Status::Kind::Preparing
           && vectors != EmbeddingIndexer::Status::Kind::Indexing;
}

// How many of the clips hold `value` for the yes/no property, read bare.
qint64 holding(sqlite3 *db, bool value)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM mediaFieldValue WHERE fieldId = ? AND boolValue = ?", -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, *g.yesNo->id);
    sqlite3_bind_int(s, 2, value ? 1 : 0);
    const qint64 n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
}

void BM_SheetYesNoOnEveryClip(benchmark::State &state)
{
    if (!g.yesNo) {
        state.SkipWithError("the library has no yes/no property");
        return;
    }
    sqlite3 *check = bench::openBareSqlite(g.databasePath, *g.store->library()->database(), true);
    double openStall = 0, chooseStall = 0, applyStall = 0, applyMs = 0;
    bool value = true;
    for (auto _ : state) {
        QElapsedTimer total;
        total.start();
        // Select all, as the window does.
        g.browser->selectAll();
        const QSet<QString> ids = g.browser->selectedItemIDs();
        std::unique_ptr<BulkEditSheet> sheet;
        StallWatch opening;
        opening.tickMs = 1;
        opening.run(
            [&]() {
                g.browser->setShowBulkEdit(true);
                sheet = std::make_unique<BulkEditSheet>(*g.store, *g.browser, ids);
                sheet->show();
            },
            [&]() { return !sheet->propertyPanel()->isReading() && !sheet->isReading(); });
        StallWatch choosing;
        choosing.tickMs = 1;
        choosing.run(
            [&]() {
                sheet->draft().setScalars({{*g.yesNo->id, PropertyDraft::ScalarEdit::set(PropertyValue::boolean(value))}});
            },
            [&]() { return !sheet->isReading() && sheet->applyButton()->isEnabled(); });
        StallWatch applying;
        applying.tickMs = 1;
        QElapsedTimer written;
        std::optional<double> landed;
        applying.run(
            [&]() {
                written.start();
                sheet->applyButton()->click();
            },
            [&]() {
                if (!landed && !g.store->isWritingValues())
                    landed = double(written.nsecsElapsed()) / 1e6;
                // The fuzzy rebuild and vector refresh wait on the fake clock.
                g.clock->advance(std::chrono::seconds(1));
                return landed && settled() && written.elapsed() >= 1500;
            });
        sheet.reset();
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        openStall = std::max(openStall, opening.longestMs);
        chooseStall = std::max(chooseStall, choosing.longestMs);
        applyStall = std::max(applyStall, applying.longestMs);
        applyMs = std::max(applyMs, landed.value_or(0));
        const qint64 n = holding(check, value);
        if (!bench::expect(state, n == qint64(ids.size()) && ids.size() == synthetic::clipCount(),
                           QStringLiteral("%1 of %2 selected clips hold the value").arg(n).arg(ids.size())))
            break;
        value = !value;
    }
    sqlite3_close_v2(check);
    state.counters["open_stall_ms"] = openStall;
    state.counters["choose_stall_ms"] = chooseStall;
    state.counters["apply_stall_ms"] = applyStall;
    state.counters["apply_ms"] = applyMs;
}

// The same writes through the bare sqlite3 API: every clip's value set
// where it differs, and the clips still new touched, in one transaction.
void BM_BareYesNoOnEveryClip(benchmark::State &state)
{
    if (!g.yesNo) {
        state.SkipWithError("the library has no yes/no property");
        return;
    }
    sqlite3 *db = bench::openBareSqlite(g.databasePath, *g.store->library()->database(), false);
    sqlite3_stmt *set = nullptr, *touch = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue)\n"
                       "SELECT id, ?1, ?2 FROM mediaItem WHERE true\n"
                       "ON CONFLICT (mediaItemId, fieldId) DO UPDATE SET boolValue = excluded.boolValue,\n"
                       "  textValue = NULL, intValue = NULL\n"
                       "WHERE boolValue IS NOT excluded.boolValue",
                       -1, &set, nullptr);
    sqlite3_prepare_v2(db, "UPDATE mediaItem SET status = 'draft' WHERE status = 'new'", -1, &touch, nullptr);
    bool value = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(set, 1, *g.yesNo->id);
        sqlite3_bind_int(set, 2, value ? 1 : 0);
        sqlite3_step(set);
        sqlite3_reset(set);
        sqlite3_step(touch);
        sqlite3_reset(touch);
        const int committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const qint64 n = holding(db, value);
        if (!bench::expect(state, committed == SQLITE_OK && n == synthetic::clipCount(),
                           QStringLiteral("%1 clips hold the value after the bare write").arg(n)))
            break;
        value = !value;
    }
    sqlite3_finalize(set);
    sqlite3_finalize(touch);
    sqlite3_close_v2(db);
}

BENCHMARK(BM_BareYesNoOnEveryClip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_SheetYesNoOnEveryClip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    const std::unique_ptr<QTemporaryDir> folder = synthetic::copyOfCachedLibrary();
    if (!folder)
        return 1;
    int status = 0;
    {
        LibraryStore store;
        store.open(folder->path());
        BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
        g = Bench{&store, &browser, &scheduler, store.library()->databasePath(), std::nullopt};
        scheduler.advance(std::chrono::seconds(1));
        QElapsedTimer waited;
        waited.start();
        while (!(settled() && store.isEntryCacheReady() && store.isFuzzyIndexReady()
                 && browser.items().size() == synthetic::clipCount())
               || waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        for (const Field &field : store.fields()) {
            if (field.type == FieldType::Boolean && field.id) {
                g.yesNo = field;
                break;
            }
        }
        benchmark::AddCustomContext("clips", std::to_string(browser.items().size()));
        bench::measure("Edit Clips sheet: Apply of a yes/no to every clip, against bare SQLite doing the same writes",
                       "BM_SheetYesNoOnEveryClip#apply_ms", "BM_BareYesNoOnEveryClip", bench::Goal::within(2.0), "ms");
        bench::measure("Edit Clips sheet on every clip: opening (longest stall)", "BM_SheetYesNoOnEveryClip#open_stall_ms",
                       "BM_BareYesNoOnEveryClip", bench::Goal::atMost(100), "ms");
        bench::measure("Edit Clips sheet on every clip: choosing Yes (longest stall)",
                       "BM_SheetYesNoOnEveryClip#choose_stall_ms", "BM_BareYesNoOnEveryClip", bench::Goal::atMost(100),
                       "ms");
        bench::measure("Edit Clips sheet on every clip: Apply until settled (longest stall)",
                       "BM_SheetYesNoOnEveryClip#apply_stall_ms", "BM_BareYesNoOnEveryClip", bench::Goal::atMost(100),
                       "ms");
        status = bench::run(argc, argv);
        store.close();
    }
    Scheduler::install(nullptr);
    return status;
}
