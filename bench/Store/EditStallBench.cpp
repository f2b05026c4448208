// The GUI thread after one edit in a library of 100,000 clips: a store with
// one browser window (the All shelf by name) on a copy of the cached
// synthetic library, settled (list, counts, fuzzy index, entry cache,
// stored vectors and the indexer's first pass done), then one edit per
// iteration through the store's own operation, as a window makes it:
//   - renaming one clip;
//   - describing one clip, and taking the description away again (the
//     described count changes each time);
//   - adding a new tag to one clip (the catalog changes too);
//   - a yes/no value on 1,000 clips through the store's own operation,
//     written off the GUI thread (the iteration lasts until it has landed);
//     no window offers this path for many clips;
//   - the same value on the same 1,000 clips as a person gives it from the
//     inspector: with the clips selected in the window, the multi-clip
//     inspector's pencil opens the Edit Clips sheet (the multi-clip
//     inspector itself is read-only), Yes or No is chosen, Apply is pressed,
//     and the sheet closes. A new sheet each iteration, so its first read of
//     the clips is timed too.
// Each iteration runs the event loop from the edit until the window's list
// and counts, the store's counts and the fuzzy index are settled and 1.5 s
// have passed (the debounced vector refresh and fuzzy rebuild are started by
// moving the fake clock 1 s right after the edit), and reports the longest
// stall of the event loop meanwhile ("longest_stall_ms": the longest time
// the GUI thread did not get back to its queue) beside the time until the
// window's list was published again ("list_ms") and the time the edit's own
// call took, its write and republishing on the GUI thread ("edit_call_ms").
//
// The cached library (${XDG_CACHE_HOME:-~/.cache}/frondel/bench/library-100k)
// is shared and never written: the bench copies its database into a
// temporary folder first (about 330 MB).
//
//   cmake --build <dir> --target EditStallBench && <dir>/bin/EditStallBench
#include "Browser/BrowserState.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Store/PropertyTargets.h"
#include "Search/Embedding/Embedder.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Store/PropertyDraft.h"
#include "Support/Scheduler.h"
#include "Views/Inspector/StorePropertyPanel.h"
#include "Views/Sheets/BulkEditSheet.h"
#include "../ProcessProbes.h"
#include "../BenchHarness.h"
#include "../SyntheticLibrary.h"
#include "../Views/Browser/ClipRows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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
    QStringList ids; // the listed clips, in list order
    std::optional<Field> yesNo;
};
Bench g;

bool settled()
{
    const EmbeddingIndexer::Status::Kind vectors = g.store->embeddings().status().kind;
    return !g.browser->isReloading() && !g.browser->isLoadingCounts() && !g.store->isReadingClipCounts()
           && !g.store->isWritingValues() && !g.store->isReadingCatalog()
           && !g.store->isBuildingFuzzyIndex() && !g.store->embeddings().isLoadingVectors()
           && vectors != EmbeddingIndexer::Status::Kind::Preparing
           && vectors != EmbeddingIndexer::Status::Kind::Indexing;
}

// Runs `edit` once per iteration and watches the event loop as described
// above.
template <typename Edit>
void runEdit(benchmark::State &state, Edit edit)
{
    double longest = 0;
    double listMs = 0;
    double callMs = 0;
    int iteration = 0;
    for (auto _ : state) {
        StallWatch watch;
        QElapsedTimer clock;
        const int revision = g.store->revision();
        std::optional<double> listed;
        bool started = false;
        // When the window's list lands, not when the loop below next looks.
        const QMetaObject::Connection onList =
            QObject::connect(g.browser, &BrowserState::isReloadingChanged, g.browser, [&]() {
                if (started && !listed && g.store->revision() != revision && !g.browser->isReloading())
                    listed = double(clock.nsecsElapsed()) / 1e6;
            });
        const double elapsed = watch.run(
            [&]() {
                clock.start();
                edit(iteration++);
                callMs = std::max(callMs, double(clock.nsecsElapsed()) / 1e6);
                g.clock->advance(std::chrono::seconds(1));
                started = true;
            },
            [&]() {
                if (!started)
                    return false;
                if (!listed && g.store->revision() != revision && !g.browser->isReloading())
                    listed = double(clock.nsecsElapsed()) / 1e6;
                return settled() && clock.elapsed() >= 1500;
            });
        QObject::disconnect(onList);
        state.SetIterationTime(elapsed / 1000.0);
        longest = std::max(longest, watch.longestMs);
        listMs = std::max(listMs, listed.value_or(0));
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["list_ms"] = listMs;
    state.counters["edit_call_ms"] = callMs;
    state.counters["clips"] = double(g.browser->items().size());
}

const LibraryEntry *entryOf(const QString &id)
{
    const EntryList &items = g.browser->items();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).clip.id == id)
            return &items.at(i);
    }
    return nullptr;
}

void Edit_RenameOneClip(benchmark::State &state)
{
    runEdit(state, [](int i) {
        if (const LibraryEntry *entry = entryOf(g.ids.value(0)))
            g.store->setName(QStringLiteral("Renamed %1").arg(i), *entry);
    });
}

void Edit_DescribeOneClip(benchmark::State &state)
{
    runEdit(state, [](int i) {
        if (const LibraryEntry *entry = entryOf(g.ids.value(1)))
            g.store->setDescription(i % 2 == 0 ? QStringLiteral("a heron lands on the pier at dawn") : QString(),
                                    *entry);
    });
}

void Edit_AddNewTagToOneClip(benchmark::State &state)
{
    runEdit(state, [](int i) {
        g.store->addTag(QStringLiteral("bench tag %1 %2").arg(QCoreApplication::applicationPid()).arg(i),
                        {g.ids.value(2)});
    });
}

// The 1,000 clips the yes/no cases write to; empty (and the case failed)
// when the library has no yes/no property.
QSet<QString> yesNoClips(benchmark::State &state)
{
    if (!g.yesNo) {
        state.SkipWithError("the library has no yes/no property");
        return {};
    }
    const QStringList some = g.ids.mid(10, 1000);
    return QSet<QString>(some.cbegin(), some.cend());
}

// Fails the case unless every one of the clips holds `last` once the edits
// have settled.
void expectHolding(benchmark::State &state, const QSet<QString> &ids, bool last)
{
    int holding = 0;
    for (const EffectiveValue &value : g.store->fieldValues(ids).value(*g.yesNo->id))
        holding += value.boolValue == last ? 1 : 0;
    state.counters["clips_holding_it"] = holding;
    bench::expect(state, holding == ids.size(),
                  QStringLiteral("%1 of %2 clips hold the value").arg(holding).arg(ids.size()));
}

// Through the store's operation. Fails unless the 1,000 clips hold the last
// value given.
void Edit_YesNoOnAThousandClips(benchmark::State &state)
{
    const QSet<QString> ids = yesNoClips(state);
    if (ids.isEmpty())
        return;
    bool last = false;
    runEdit(state, [&](int i) {
        last = i % 2 == 0;
        g.store->setValue(PropertyValue::boolean(last), *g.yesNo, ids);
    });
    expectHolding(state, ids, last);
}

// The same from the inspector, as a person gives it (see the top): the
// clips selected in the window, the pencil's Edit Clips sheet opened over
// them, the value chosen, Apply pressed, the sheet closed. Each iteration
// runs the event loop from the opening until the window has settled, as
// runEdit does, and reports the longest stall of the whole pass. Fails
// unless the 1,000 clips hold the last value given.
void Edit_YesNoOnAThousandClipsFromTheInspector(benchmark::State &state)
{
    const QSet<QString> ids = yesNoClips(state);
    if (ids.isEmpty())
        return;
    bool last = false;
    double longest = 0, applyMs = 0;
    int iteration = 0;
    for (auto _ : state) {
        last = iteration++ % 2 == 0;
        g.browser->select(QStringList(ids.cbegin(), ids.cend()));
        QCoreApplication::processEvents();
        std::unique_ptr<BulkEditSheet> sheet;
        enum class Step { Opening, Choosing, Applying } step = Step::Opening;
        QElapsedTimer clock, written;
        std::optional<double> landed;
        StallWatch watch;
        watch.tickMs = 1;
        const double elapsed = watch.run(
            [&]() {
                clock.start();
                // The pencil: the window opens the sheet over the selection.
                g.browser->setShowBulkEdit(true);
                sheet = std::make_unique<BulkEditSheet>(*g.store, *g.browser, g.browser->selectedItemIDs());
                sheet->show();
            },
            [&]() {
                switch (step) {
                case Step::Opening:
                    if (sheet->propertyPanel()->isReading() || sheet->isReading())
                        return false;
                    sheet->draft().setScalars(
                        {{*g.yesNo->id, PropertyDraft::ScalarEdit::set(PropertyValue::boolean(last))}});
                    step = Step::Choosing;
                    return false;
                case Step::Choosing:
                    if (sheet->isReading() || !sheet->applyButton()->isEnabled())
                        return false;
                    written.start();
                    sheet->applyButton()->click();
                    step = Step::Applying;
                    return false;
                case Step::Applying:
                    if (!landed && !g.store->isWritingValues())
                        landed = double(written.nsecsElapsed()) / 1e6;
                    // The fuzzy rebuild and vector refresh wait on the fake
                    // clock.
                    g.clock->advance(std::chrono::seconds(1));
                    return landed && settled() && written.elapsed() >= 1500;
                }
                return false;
            });
        sheet.reset();
        state.SetIterationTime(elapsed / 1000.0);
        longest = std::max(longest, watch.longestMs);
        applyMs = std::max(applyMs, landed.value_or(0));
    }
    g.browser->setShowBulkEdit(false);
    g.browser->select(QStringList());
    state.counters["longest_stall_ms"] = longest;
    state.counters["apply_ms"] = applyMs;
    state.counters["clips"] = double(ids.size());
    expectHolding(state, ids, last);
}

BENCHMARK(Edit_RenameOneClip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(Edit_DescribeOneClip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(Edit_AddNewTagToOneClip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(Edit_YesNoOnAThousandClips)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(Edit_YesNoOnAThousandClipsFromTheInspector)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    // The Edit Clips sheet is a real widget, drawn offscreen.
    bench::prepareViewBench();
    QApplication app(argc, argv);
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    const std::unique_ptr<QTemporaryDir> folder = synthetic::copyOfCachedLibrary();
    if (!folder)
        return 1;
    // The application's own embedder, as the stored vectors were made by it.
    LibraryStore store;
    store.open(folder->path());
    BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    g = Bench{&store, &browser, &scheduler, {}, std::nullopt};
    // The indexer's first pass waits for its pause on the fake clock.
    scheduler.advance(std::chrono::seconds(1));
    QElapsedTimer waited;
    waited.start();
    while (!(settled() && store.isEntryCacheReady() && store.isFuzzyIndexReady() && browser.items().size() > 1000)
           || waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    for (const LibraryEntry &entry : browser.items())
        g.ids.append(entry.clip.id);
    for (const Field &field : store.fields()) {
        if (field.type == FieldType::Boolean && field.id) {
            g.yesNo = field;
            break;
        }
    }
    benchmark::AddCustomContext("resident_mb_settled", QString::number(bench::residentMB(), 'f', 0).toStdString());
    // A one-clip rename's stall is the baseline each edit is shown beside.
    bench::measure("Edit freeze: a yes/no on 1,000 clips from the inspector (longest stall)",
                   "Edit_YesNoOnAThousandClipsFromTheInspector#longest_stall_ms", "Edit_RenameOneClip#longest_stall_ms",
                   bench::Goal::atMost(50), "ms");
    bench::measure("Edit freeze: a yes/no on 1,000 clips through the store's background write, no user path (longest stall)",
                   "Edit_YesNoOnAThousandClips#longest_stall_ms",
                   "Edit_RenameOneClip#longest_stall_ms", bench::Goal::atMost(50), "ms");
    bench::measure("Edit freeze: a new tag on one clip (longest stall)", "Edit_AddNewTagToOneClip#longest_stall_ms",
                   "Edit_RenameOneClip#longest_stall_ms", bench::Goal::atMost(50), "ms");
    const int status = bench::run(argc, argv);
    store.close();
    Scheduler::install(nullptr);
    return status;
}
