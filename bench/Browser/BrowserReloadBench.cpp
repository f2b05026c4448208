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
//     top of ClipQuery is the difference).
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
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

using namespace frondel;

namespace {

const QString kSearch = QStringLiteral("walkng shor dusk");

struct Bench
{
    LibraryStore *store = nullptr;
    BrowserState *browser = nullptr;
};
Bench g;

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

} // namespace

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

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/library");
    synthetic::populate(*Library::openOrCreate(path).database());

    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    LibraryStore store(std::move(options));
    store.open(path);
    BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    g = Bench{&store, &browser};

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g = Bench{};
    Scheduler::install(nullptr);
    return 0;
}
