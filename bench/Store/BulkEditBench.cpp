// The Edit Clips sheet over every clip of the 100,000-clip synthetic library,
// as a person uses it: select all in a window (the All shelf), open the
// sheet, choose Yes for a yes/no property, press Apply, and wait until the
// window has settled. Each iteration is one such pass with a new sheet, so
// the sheet's first read of the clips is never served from an earlier
// pass; the value alternates between Yes and No, so every Apply changes
// every clip.
//
// Reported per step, as the longest time the GUI thread did not get back to
// its event loop ("*_stall_ms"): opening the sheet as Edit Clip… does (the
// check that no selected clip is with the AI, then the sheet shown
// window-modal over a window, which is shaded behind it) until its panel
// has read the clips; choosing the value until the notes are counted; Apply until
// the window, its counts, the store's counts and the fuzzy index have
// settled. "apply_ms" is the time from Apply until the write has landed,
// shown beside bare SQLite doing the same writes (every clip's value and
// the new → draft touch) in one transaction on a connection of its own.
// Both sides check their rows before they report: every clip holds the
// value given.
//
// Pasting metadata onto every clip is timed the same way: copy one clip's
// metadata, select all, paste, confirm the sheet with every row checked,
// and wait until the window has settled; the source alternates between two
// clips of different metadata, so every pass changes the clips. It reports
// the longest stall from the paste until the sheet's request is staged
// ("paste_stall_ms") and from confirming until settled
// ("paste_apply_stall_ms"), and checks that every clip holds each pasted
// value.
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
#include "Store/MetadataClipboard.h"
#include "Store/PropertyDraft.h"
#include "Support/Scheduler.h"
#include "Views/App/SheetShade.h"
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
    QWidget *window = nullptr; // the window the sheet is shown over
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
        // Edit Clip… (Ctrl+E), and the sheet the window then shows over
        // itself, as a window-modal sheet with the window shaded behind.
        std::unique_ptr<BulkEditSheet> sheet;
        const QMetaObject::Connection presenting =
            QObject::connect(g.browser, &BrowserState::showBulkEditChanged, g.window, [&]() {
                if (!g.browser->showBulkEdit() || sheet)
                    return;
                sheet = std::make_unique<BulkEditSheet>(*g.store, *g.browser, g.browser->selectedItemIDs(), g.window);
                sheet->setWindowModality(Qt::WindowModal);
                sheet->open();
            });
        StallWatch opening;
        opening.tickMs = 1;
        opening.run([&]() { BulkEditSheet::showUnlessWithAI(*g.store, *g.browser, ids); },
                    [&]() { return sheet && !sheet->propertyPanel()->isReading() && !sheet->isReading(); });
        QObject::disconnect(presenting);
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

// How many clips hold `value` for the property `fieldId`, read bare.
qint64 holdingValue(sqlite3 *db, qint64 fieldId, const PropertyValue &value)
{
    const char *column = value.kind() == PropertyValue::Kind::Bool  ? "boolValue"
                         : value.kind() == PropertyValue::Kind::Int ? "intValue"
                                                                    : "textValue";
    sqlite3_stmt *s = nullptr;
    const QByteArray sql =
        QStringLiteral("SELECT COUNT(*) FROM mediaFieldValue WHERE fieldId = ? AND %1 = ?").arg(QLatin1String(column)).toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, fieldId);
    if (value.kind() == PropertyValue::Kind::Text) {
        const QByteArray text = value.textValue().toUtf8();
        sqlite3_bind_text(s, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_int64(s, 2, value.kind() == PropertyValue::Kind::Bool ? (value.boolValue() ? 1 : 0) : value.intValue());
    }
    const qint64 n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
}

void BM_PasteOntoEveryClip(benchmark::State &state)
{
    sqlite3 *check = bench::openBareSqlite(g.databasePath, *g.store->library()->database(), true);
    double pasteStall = 0, applyStall = 0;
    // Two sources that differ in a value, so each pass changes every clip.
    const QString sources[2] = {g.browser->items().at(0).id(), g.browser->items().at(1).id()};
    int pass = 0;
    for (auto _ : state) {
        QElapsedTimer total;
        total.start();
        g.browser->copyMetadata(sources[pass % 2]);
        const std::optional<MetadataPayload> payload = MetadataClipboard::shared().payload();
        g.browser->selectAll();
        const QSet<QString> ids = g.browser->selectedItemIDs();
        StallWatch pasting;
        pasting.tickMs = 1;
        QElapsedTimer waited;
        pasting.run([&]() { waited.start(); g.browser->pasteMetadata(ids); },
                    [&]() {
                        // Staged for the sheet, or written at once when it
                        // replaces nothing.
                        return g.browser->pendingMetadataPaste().has_value() || g.store->isWritingValues()
                               || waited.elapsed() > 60000;
                    });
        StallWatch applying;
        applying.tickMs = 1;
        QElapsedTimer written;
        applying.run(
            [&]() {
                written.start();
                if (const std::optional<MetadataPasteRequest> request = g.browser->pendingMetadataPaste()) {
                    QSet<QString> all;
                    for (const MetadataFieldChange &change : request->changes)
                        all.insert(change.id);
                    request->apply(all);
                    g.browser->setPendingMetadataPaste(std::nullopt);
                }
            },
            [&]() {
                g.clock->advance(std::chrono::seconds(1));
                return !g.store->isWritingValues() && settled() && written.elapsed() >= 1500;
            });
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        pasteStall = std::max(pasteStall, pasting.longestMs);
        applyStall = std::max(applyStall, applying.longestMs);
        bool held = payload.has_value() && !payload->scalars.isEmpty();
        QString missing;
        if (payload) {
            for (auto it = payload->scalars.cbegin(); it != payload->scalars.cend(); ++it) {
                const qint64 n = holdingValue(check, it.key(), it.value());
                if (n != qint64(ids.size())) {
                    held = false;
                    missing = QStringLiteral("%1 of %2 clips hold the pasted value of property %3")
                                  .arg(n)
                                  .arg(ids.size())
                                  .arg(it.key());
                }
            }
        }
        if (!bench::expect(state, held && ids.size() == synthetic::clipCount(),
                           missing.isEmpty() ? QStringLiteral("the source holds no value to paste") : missing))
            break;
        ++pass;
    }
    sqlite3_close_v2(check);
    state.counters["paste_stall_ms"] = pasteStall;
    state.counters["paste_apply_stall_ms"] = applyStall;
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
BENCHMARK(BM_PasteOntoEveryClip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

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
        QWidget window;
        window.resize(1500, 940);
        window.show();
        SheetShade::install();
        g = Bench{&store, &browser, &scheduler, store.library()->databasePath(), std::nullopt, &window};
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
        bench::measure("Paste metadata onto every clip: until the sheet asks (longest stall)",
                       "BM_PasteOntoEveryClip#paste_stall_ms", "BM_BareYesNoOnEveryClip", bench::Goal::atMost(100), "ms");
        bench::measure("Paste metadata onto every clip: confirming until settled (longest stall)",
                       "BM_PasteOntoEveryClip#paste_apply_stall_ms", "BM_BareYesNoOnEveryClip", bench::Goal::atMost(100),
                       "ms");
        status = bench::run(argc, argv);
        store.close();
    }
    Scheduler::install(nullptr);
    return status;
}
