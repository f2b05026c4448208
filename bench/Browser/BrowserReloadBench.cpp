// A browser window's reload on a synthetic library of 100,000 clips (20
// properties, 200 tags, highlights on a third of the clips, descriptions
// drawn from a 20,000-word vocabulary, one clip in ten about a walk along
// the shore at dusk), through a real store and BrowserState:
//   - the All shelf sorted by name with a three-word fuzzy search
//     ("walkng shor dusk": a typo, a prefix and a whole word);
//   - the same search in relevance order;
//   - the All shelf sorted by name without a filter (compare it with
//     ClipQueryBench's AllShelfByName_ClipQuery and _Bare);
//   - the parts: the fuzzy scoring alone, the query restricted to the
//     scored ids, and the listing by name alone (what the reload adds on
//     top of ClipQuery is the difference);
//   - the sidebar counts;
//   - reading every search document and building the fuzzy index (the
//     work a library's opening hands to the store's index thread);
//   - opening the library in a fresh store with one browser window until
//     its first list is published and the fuzzy index is ready, with the
//     longest stall of the event loop meanwhile (the longest time the GUI
//     thread did not get back to its queue) and the resident memory after.
//
// The library is made once and kept in
// ${XDG_CACHE_HOME:-~/.cache}/frondel/bench/library-100k, outside the clone.
//
//   cmake --build <dir> --target BrowserReloadBench && <dir>/bin/BrowserReloadBench
#include "Database/AppDatabase.h"
#include "Browser/BrowserState.h"
#include "Query/ClipQuery.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "../SyntheticLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <random>

using namespace frondel;

namespace {

const QString kSearch = QStringLiteral("walkng shor dusk");

struct Bench
{
    LibraryStore *store = nullptr;
    BrowserState *browser = nullptr;
    QString path;
};
Bench g;

// The resident set of this process in MB (VmRSS), 0 when unknown.
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Runs the event loop until `done` holds, recording the longest gap between
// two turns of the loop (`work` runs inside the first turn, so its own
// synchronous part counts as a gap too).
struct StallWatch
{
    double longestMs = 0;
    template <typename Work, typename Done>
    double run(Work &&work, Done &&done)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&]() {
            const qint64 now = clock.nsecsElapsed();
            longestMs = std::max(longestMs, double(now - last) / 1e6);
            last = now;
        });
        tick.start();
        QTimer::singleShot(0, [&]() { work(); });
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        const qint64 now = clock.nsecsElapsed();
        longestMs = std::max(longestMs, double(now - last) / 1e6);
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

const ClipSortOrder kByName{ClipSortKey::of(ClipSortKey::Kind::Name), true};
const ClipSortOrder kByRelevance{ClipSortKey::of(ClipSortKey::Kind::Relevance), false};

ActiveFilters searchFilter()
{
    return ActiveFilters{FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Fuzzy, kSearch)};
}

void runReload(benchmark::State &state, const ActiveFilters &filters, const ClipSortOrder &order)
{
    BrowserState &browser = *g.browser;
    browser.setFilters(filters);
    browser.setSortOrder(order); // by hand: a text filter would have turned relevance on
    for (auto _ : state)
        browser.reload();
    state.counters["clips"] = double(browser.items().size());
}

void Reload_SearchByName(benchmark::State &state)
{
    runReload(state, searchFilter(), kByName);
}

void Reload_SearchByRelevance(benchmark::State &state)
{
    runReload(state, searchFilter(), kByRelevance);
}

void Reload_AllShelfByName(benchmark::State &state)
{
    runReload(state, ActiveFilters{}, kByName);
}

void Part_FuzzyScoring(benchmark::State &state)
{
    qsizetype matched = 0;
    for (auto _ : state) {
        const QHash<QString, double> scores = g.store->fuzzyIndex().matches(
            kSearch, FilterNode::TextTarget::prose(), BrowserState::kFuzzyThreshold);
        matched = scores.size();
        benchmark::DoNotOptimize(scores);
    }
    state.counters["clips"] = double(matched);
}

void Part_QueryOfScoredIds(benchmark::State &state)
{
    const QHash<QString, double> scores =
        g.store->fuzzyIndex().matches(kSearch, FilterNode::TextTarget::prose(), BrowserState::kFuzzyThreshold);
    const QSet<QString> ids(scores.keyBegin(), scores.keyEnd());
    const ClipQuery::TextScorer answer = [&](const FilterNode::TextTarget &, FilterNode::TextMode,
                                             const QString &) -> std::optional<QSet<QString>> { return ids; };
    const ActiveFilters filters = searchFilter();
    qsizetype listed = 0;
    for (auto _ : state) {
        const ClipQuery::Listing listing = g.store->library()->database()->read([&](Connection &c) {
            return ClipQuery::loadEntries(SidebarSelection::shelf(Shelf::All), kByName, filters, answer, c);
        });
        listed = listing.entries.size();
        benchmark::DoNotOptimize(listing);
    }
    state.counters["clips"] = double(listed);
}

void Part_ListingByName(benchmark::State &state)
{
    qsizetype listed = 0;
    for (auto _ : state) {
        const ClipQuery::Listing listing = g.store->library()->database()->read([&](Connection &c) {
            return ClipQuery::loadEntries(SidebarSelection::shelf(Shelf::All), kByName, {}, {}, c);
        });
        listed = listing.entries.size();
        benchmark::DoNotOptimize(listing);
    }
    state.counters["clips"] = double(listed);
}

// What opening a library and a many-clip edit used to do on the GUI thread
// and now do on the store's index thread: read every clip's search document
// and build the fuzzy index from them.
void Part_DocumentsAndFuzzyBuild(benchmark::State &state)
{
    qsizetype indexed = 0;
    for (auto _ : state) {
        const QList<ClipDocument> documents = g.store->library()->database()->read(
            [](Connection &c) { return ClipQuery::semanticDocuments(std::nullopt, c); });
        const FuzzyIndex index = FuzzyIndex::build(documents);
        indexed = index.clipCount();
        benchmark::DoNotOptimize(index);
    }
    state.counters["clips"] = double(indexed);
}

void Part_SidebarCounts(benchmark::State &state)
{
    for (auto _ : state) {
        const SidebarCounts counts =
            g.store->library()->database()->read([](Connection &c) { return ClipQuery::sidebarCounts(c); });
        benchmark::DoNotOptimize(counts);
    }
}

// Opening the library in a fresh store with one browser window: the time
// until the window's first list is published and the fuzzy index holds
// every clip, the longest stall of the event loop meanwhile, and the
// resident memory of the whole process after (the bench's own store and
// window included).
void Open_ToFirstList(benchmark::State &state)
{
    double longest = 0;
    for (auto _ : state) {
        LibraryStore::Options options;
        options.embedder = std::make_unique<HashEmbedder>();
        LibraryStore store(std::move(options));
        BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
        StallWatch watch;
        const double elapsed = watch.run([&]() { store.open(g.path); },
                                         [&]() {
                                             return !browser.items().isEmpty()
                                                    && store.fuzzyIndex().clipCount() == synthetic::kClips;
                                         });
        state.SetIterationTime(elapsed / 1000.0);
        longest = std::max(longest, watch.longestMs);
        state.counters["rss_MB"] = residentMB();
        store.close();
    }
    state.counters["longest_stall_ms"] = longest;
}

// The library made once, outside the clone.
QString cachedLibrary()
{
    const QString cache = qEnvironmentVariableIsSet("XDG_CACHE_HOME") ? qEnvironmentVariable("XDG_CACHE_HOME")
                                                                       : QDir::homePath() + QStringLiteral("/.cache");
    const QString path = cache + QStringLiteral("/frondel/bench/library-100k");
    const QString done = path + QStringLiteral("/.complete");
    if (QFileInfo::exists(done))
        return path;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    std::fprintf(stderr, "Making the 100,000-clip library once in %s …\n", qPrintable(path));
    synthetic::populate(*Library::openOrCreate(path).database());
    QFile marker(done);
    marker.open(QIODevice::WriteOnly);
    return path;
}

} // namespace

BENCHMARK(Open_ToFirstList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(Part_DocumentsAndFuzzyBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Part_SidebarCounts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Reload_SearchByName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Reload_SearchByRelevance)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Reload_AllShelfByName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_FuzzyScoring)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_QueryOfScoredIds)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_ListingByName)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // No timed wait runs: the embedding indexer never starts embedding the
    // 100,000 clips while the benchmark measures.
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);

    const QString path = cachedLibrary();

    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    LibraryStore store(std::move(options));
    store.open(path);
    BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    // The fuzzy index may be built in the background: wait for it.
    while (store.fuzzyIndex().clipCount() < synthetic::kClips)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    g = Bench{&store, &browser, path};

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g = Bench{};
    Scheduler::install(nullptr);
    return 0;
}
