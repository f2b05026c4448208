// Closing a library of 100,000 clips: how long the Close Library command
// holds the GUI thread, from the call until it returns with every file of
// the library let go of.
//   - Close_WithWorkUnderWay (ours): the library just opened with one
//     browser window, its bulk work started (the window's list and counts,
//     the clip counts, the entry cache's fill, the fuzzy index and the
//     indexer's pass, the stored vectors, the leftover sweep), then closed
//     a moment later, while that work still reads: the close stops it.
//   - Close_Settled (baseline): the same library once all of that has
//     finished, so the close has nothing to stop: what closing costs at
//     least (the connections' close and the last checkpoint).
// Each checks that the store holds no library afterwards and that the
// process holds no file below the library's folder.
//
// The cached library (${XDG_CACHE_HOME:-~/.cache}/frondel/bench/library-100k)
// is shared and never written: the bench copies its database into a
// temporary folder first (about 330 MB).
//
//   cmake --build <dir> --target CloseBench && <dir>/bin/CloseBench
#include "Browser/BrowserState.h"
#include "Library/Library.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "../BenchHarness.h"
#include "../SyntheticLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace frondel;

namespace {

struct Bench
{
    LibraryStore *store = nullptr;
    BrowserState *browser = nullptr;
    ManualScheduler *clock = nullptr;
    QString folder;
};
Bench g;

bool settled()
{
    const EmbeddingIndexer::Status::Kind vectors = g.store->embeddings().status().kind;
    return !g.browser->isReloading() && !g.browser->isLoadingCounts() && !g.store->isReadingClipCounts()
           && !g.store->isBuildingFuzzyIndex() && !g.store->embeddings().isLoadingVectors()
           && g.store->isEntryCacheReady() && vectors != EmbeddingIndexer::Status::Kind::Preparing
           && vectors != EmbeddingIndexer::Status::Kind::Indexing;
}

void runEventsFor(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

// The files this process holds open below the library's folder.
QStringList openFilesBelowTheLibrary()
{
    const QString root = QFileInfo(g.folder).canonicalFilePath() + QLatin1Char('/');
    QStringList open;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        const QString target = fd.symLinkTarget();
        if (target.startsWith(root))
            open.append(target);
    }
    return open;
}

// Opens the library with its bulk work started, runs `before` (untimed),
// then times the close.
template <typename Before>
void runClose(benchmark::State &state, Before before)
{
    for (auto _ : state) {
        g.store->open(g.folder);
        g.store->noteFirstListRead();
        g.clock->advance(std::chrono::seconds(1)); // the indexer's pause
        before();
        QElapsedTimer clock;
        clock.start();
        g.store->close();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const QStringList open = openFilesBelowTheLibrary();
        if (!bench::expect(state, !g.store->hasLibrary() && open.isEmpty(),
                           QStringLiteral("left open: %1").arg(open.join(QLatin1Char(' ')))))
            return;
        // What the close dropped is freed before the next open.
        runEventsFor(500);
    }
}

void Close_WithWorkUnderWay(benchmark::State &state)
{
    runClose(state, []() { runEventsFor(300); });
}

void Close_Settled(benchmark::State &state)
{
    runClose(state, []() {
        QElapsedTimer waited;
        waited.start();
        while ((!settled() || waited.elapsed() < 1000) && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    });
}

BENCHMARK(Close_WithWorkUnderWay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(Close_Settled)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    const std::unique_ptr<QTemporaryDir> folder = synthetic::copyOfCachedLibrary();
    if (!folder)
        return 1;
    LibraryStore store;
    BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    g = Bench{&store, &browser, &scheduler, folder->path()};
    // Stopping the work makes the close no longer than closing the library
    // at rest.
    bench::measure("Close of a 100,000-clip library with its open's work under way", "Close_WithWorkUnderWay",
                   "Close_Settled", bench::Goal::within(1.0));
    return bench::run(argc, argv);
}
