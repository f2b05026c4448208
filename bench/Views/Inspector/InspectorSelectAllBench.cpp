// Ctrl+A on the synthetic 100,000-clip library (bench/SyntheticLibrary.h)
// until the multi-selection inspector of that window is refreshed: the
// frame's comparison after its 20 ms delay (driven by a manual scheduler, so
// no real wait is measured), the batch, the empty-clip read, the summaries
// and the property panel's reads. Against it, in the same run, the store's
// own reads of those ids that the inspector cannot avoid: tagIDs,
// fieldValues and clipIDsWithAnything. Goal: the inspector within 1.5× of
// the three reads together. The window's list is read before anything is
// timed, and both sides check that they worked on every clip.
//
//   make bench && build/bin/InspectorSelectAllBench
#include "Browser/BrowserState.h"
#include "Library/Library.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "Views/Inspector/InspectorView.h"
#include "Views/Inspector/MultiSelectionInspector.h"
#include "../../BenchHarness.h"
#include "../../SyntheticLibrary.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace frondel;

namespace {

struct Bench
{
    LibraryStore *store = nullptr;
    BrowserState *browser = nullptr;
    InspectorView *inspector = nullptr;
    ManualScheduler *scheduler = nullptr;
};
Bench g;

void settle() { g.scheduler->advance(std::chrono::milliseconds(InspectorView::kDelayMs)); }

void SelectAll_InspectorRefreshed(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        g.browser->clearSelection();
        settle();
        state.ResumeTiming();
        g.browser->selectAll();
        settle();
    }
    const qsizetype selected = g.inspector->multi()->batch().all.size();
    state.counters["selected"] = double(selected);
    bench::expect(state, selected == synthetic::clipCount(),
                  QStringLiteral("the inspector showed %1 of %2 clips").arg(selected).arg(synthetic::clipCount()));
}

void SelectAll_StoreReads(benchmark::State &state)
{
    g.browser->selectAll();
    const QSet<QString> ids = g.browser->selectedItemIDs();
    if (!bench::expect(state, ids.size() == synthetic::clipCount(),
                       QStringLiteral("%1 of %2 clips selected").arg(ids.size()).arg(synthetic::clipCount())))
        return;
    qsizetype holding = 0;
    for (auto _ : state) {
        const auto tags = g.store->tagIDs(ids);
        const auto values = g.store->fieldValues(ids);
        const auto anything = g.store->clipIDsWithAnything(ids);
        holding = anything.size();
        benchmark::DoNotOptimize(tags);
        benchmark::DoNotOptimize(values);
    }
    state.counters["holding"] = double(holding);
}

} // namespace

BENCHMARK(SelectAll_InspectorRefreshed)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(SelectAll_StoreReads)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/library");
    synthetic::populate(*Library::openOrCreate(path).database());

    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    LibraryStore store(std::move(options));
    store.open(path);
    BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    browser.reload();
    // The list is read off the GUI thread: select-all selects what it holds.
    while (browser.isReloading())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    InspectorView inspector(store, browser);
    inspector.resize(300, 900);
    inspector.show();
    g = Bench{&store, &browser, &inspector, &scheduler};

    bench::measure("Inspector after select all", "SelectAll_InspectorRefreshed", "SelectAll_StoreReads",
                   bench::Goal::within(1.5));
    const int status = bench::run(argc, argv);
    g = Bench{};
    Scheduler::install(nullptr);
    return status;
}
