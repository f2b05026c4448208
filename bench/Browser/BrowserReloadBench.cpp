// A browser window's reload on a synthetic library of 100,000 clips (20
// properties, 200 tags, highlights on a third of the clips, descriptions
// drawn from a 20,000-word vocabulary, one clip in ten about a walk along
// the shore at dusk), through a real store and BrowserState:
//   - the All shelf sorted by name with a three-word fuzzy search
//     ("walkng shor dusk": a typo, a prefix and a whole word);
//   - the same search in relevance order;
//   - the All shelf sorted by name without a filter (compare it with
//     ClipQueryBench's AllShelfByName_ClipQuery and _Bare);
//   - a saved view with a three-condition filter (any of two tags, a yes
//     and a scale of at least 3), and a tag row;
//   each reload twice (from reload() until the list is published, with the
//   longest stall of the event loop meanwhile): "cached", through a store whose listings take their
//   entries and maps from its entry cache, and "uncached", through a second
//   store on the same library that reads them all on every reload;
//   - the parts: the statement of the All shelf by name alone and the
//     entries taken from the cache for it, the fuzzy scoring alone, the query restricted to the
//     scored ids (whole, through the entry cache, and its ids alone), and
//     the listing by name alone (what the reload adds on top of ClipQuery
//     is the difference);
//   - a meaning search ("a walk by the sea at sunset") on the All shelf
//     in relevance order, through a third store with the application's own
//     embedder and the vectors the library holds for it (the entry cache
//     filled first, as in the "cached" reloads);
//   - the sidebar counts;
//   - reading every search document and building the fuzzy index (the
//     work a library's opening hands to the store's index thread), and the
//     heap the built index holds;
//   - opening the library in a fresh store with one browser window until
//     its first list is published and the fuzzy index is ready, with the
//     longest stall of the event loop meanwhile (the longest time the GUI
//     thread did not get back to its queue), the resident memory after and
//     the part of it SQLite holds.
//
// The library is made once and kept in
// ${XDG_CACHE_HOME:-~/.cache}/frondel/bench/library-100k, outside the clone;
// FRONDEL_BENCH_CLIPS=10000 runs the same on a library of 10,000 clips.
//
//   cmake --build <dir> --target BrowserReloadBench && <dir>/bin/BrowserReloadBench
#include "Database/AppDatabase.h"
#include "Browser/BrowserState.h"
#include "Query/ClipQuery.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Library/Library.h"
#include "Store/ClipEntryCache.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "../ProcessProbes.h"
#include "../SyntheticLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <random>
#include <sqlite3.h>

using namespace frondel;

namespace {

using bench::residentMB;
using bench::StallWatch;

const QString kSearch = QStringLiteral("walkng shor dusk");
const QString kMeaningSearch = QStringLiteral("a walk by the sea at sunset");

struct Bench
{
    LibraryStore *store = nullptr;
    BrowserState *browser = nullptr;
    // The same library through a store without the entry cache.
    LibraryStore *plainStore = nullptr;
    BrowserState *plainBrowser = nullptr;
    // With the application's embedder, for meaning search.
    LibraryStore *meaningStore = nullptr;
    BrowserState *meaningBrowser = nullptr;
    QString path;
    qint64 viewId = 0;
    qint64 tagId = 0;
};
Bench g;

const ClipSortOrder kByName{ClipSortKey::of(ClipSortKey::Kind::Name), true};
const ClipSortOrder kByRelevance{ClipSortKey::of(ClipSortKey::Kind::Relevance), false};

ActiveFilters searchFilter()
{
    return ActiveFilters{FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Fuzzy, kSearch)};
}

// The saved view's filter: any of two tags of the first property, the first
// yes/no property set to yes, the first scale property at least 3.
ActiveFilters threeConditions(const LibraryStore &store)
{
    QList<qint64> bools, scales, selects;
    for (const Field &field : store.fields()) {
        if (!field.id)
            continue;
        if (field.type == FieldType::Boolean)
            bools.append(*field.id);
        else if (field.type == FieldType::Scale)
            scales.append(*field.id);
        else if (field.type == FieldType::MultiSelect)
            selects.append(*field.id);
    }
    QSet<qint64> tags;
    for (const FieldOption &tag : store.tags()) {
        if (tag.id && !selects.isEmpty() && tag.fieldId == selects.first() && tags.size() < 2)
            tags.insert(*tag.id);
    }
    return ActiveFilters{FilterNode::group(
        FilterNode::GroupOp::All,
        {FilterNode::tags(selects.value(0), FilterNode::TagMode::AnyOf, tags),
         FilterNode::boolean(bools.value(0), BoolFilterState::Yes),
         FilterNode::scale(scales.value(0), FilterNode::ScaleOp::AtLeast, 3)})};
}

void runReloadOf(benchmark::State &state, BrowserState &browser, bool fromCache, const SidebarSelection &row,
                 const ActiveFilters &filters, const ClipSortOrder &order)
{
    const auto settled = [&]() { return !browser.isReloading() && !browser.isSearching(); };
    browser.setSidebarSelection(row);
    browser.setFilters(filters);
    browser.setSortOrder(order); // by hand: a text filter would have turned relevance on
    StallWatch().run([]() {}, settled);
    // Each iteration: from reload() until its list is published; the read
    // runs off the GUI thread, so the longest stall of the event loop is
    // what the window feels.
    double longest = 0;
    for (auto _ : state) {
        StallWatch watch;
        bool started = false;
        state.SetIterationTime(watch.run(
                                   [&]() {
                                       browser.reload();
                                       started = true;
                                   },
                                   [&]() { return started && settled(); })
                               / 1000.0);
        longest = std::max(longest, watch.longestMs);
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["clips"] = double(browser.items().size());
    state.counters["from_cache"] = fromCache ? 1 : 0;
}

void runReload(benchmark::State &state, bool cached, const SidebarSelection &row, const ActiveFilters &filters,
               const ClipSortOrder &order)
{
    runReloadOf(state, cached ? *g.browser : *g.plainBrowser, cached && g.store->isEntryCacheReady(), row, filters,
                order);
}

void Reload_MeaningSearch(benchmark::State &state)
{
    const qsizetype vectors = g.meaningStore->embeddings().index().count(FilterNode::TextTarget::prose());
    if (vectors == 0) {
        state.SkipWithError("the library holds no vectors for the application's embedder");
        return;
    }
    runReloadOf(state, *g.meaningBrowser, g.meaningStore->isEntryCacheReady(), SidebarSelection::shelf(Shelf::All),
                ActiveFilters{FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Meaning,
                                               kMeaningSearch)},
                kByRelevance);
    state.counters["vectors"] = double(vectors);
}

void Reload_SearchByName(benchmark::State &state, bool cached)
{
    runReload(state, cached, SidebarSelection::shelf(Shelf::All), searchFilter(), kByName);
}

void Reload_SearchByRelevance(benchmark::State &state, bool cached)
{
    runReload(state, cached, SidebarSelection::shelf(Shelf::All), searchFilter(), kByRelevance);
}

void Reload_AllShelfByName(benchmark::State &state, bool cached)
{
    runReload(state, cached, SidebarSelection::shelf(Shelf::All), ActiveFilters{}, kByName);
}

void Reload_SavedViewThreeConditions(benchmark::State &state, bool cached)
{
    runReload(state, cached, SidebarSelection::view(g.viewId), threeConditions(*g.store), kByName);
}

void Reload_TagRow(benchmark::State &state, bool cached)
{
    runReload(state, cached, SidebarSelection::tag(g.tagId), ActiveFilters{}, kByName);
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

// The same query through the entry cache: the SQL gives the ordered ids,
// the cache the rest.
void Part_QueryOfScoredIdsCached(benchmark::State &state)
{
    const QHash<QString, double> scores =
        g.store->fuzzyIndex().matches(kSearch, FilterNode::TextTarget::prose(), BrowserState::kFuzzyThreshold);
    const QSet<QString> ids(scores.keyBegin(), scores.keyEnd());
    const ClipQuery::TextScorer answer = [&](const FilterNode::TextTarget &, FilterNode::TextMode,
                                             const QString &) -> std::optional<QSet<QString>> { return ids; };
    const ActiveFilters filters = searchFilter();
    qsizetype listed = 0;
    for (auto _ : state) {
        const ClipQuery::Listing listing =
            g.store->listClips(SidebarSelection::shelf(Shelf::All), kByName, filters, answer);
        listed = listing.entries.size();
        benchmark::DoNotOptimize(listing);
    }
    state.counters["clips"] = double(listed);
}

// The statement alone: the ordered ids of the scored clips, bound as one
// long list.
void Part_IdsOfScoredIds(benchmark::State &state)
{
    const QHash<QString, double> scores =
        g.store->fuzzyIndex().matches(kSearch, FilterNode::TextTarget::prose(), BrowserState::kFuzzyThreshold);
    const QSet<QString> ids(scores.keyBegin(), scores.keyEnd());
    const ClipQuery::TextScorer answer = [&](const FilterNode::TextTarget &, FilterNode::TextMode,
                                             const QString &) -> std::optional<QSet<QString>> { return ids; };
    const ActiveFilters filters = searchFilter();
    qsizetype listed = 0;
    for (auto _ : state) {
        const QStringList listing = g.store->library()->database()->read([&](Connection &c) {
            return ClipQuery::listingIds(SidebarSelection::shelf(Shelf::All), kByName, filters, answer, c);
        });
        listed = listing.size();
        benchmark::DoNotOptimize(listing);
    }
    state.counters["clips"] = double(listed);
}

// Filling the entry cache: one read of every clip and its maps, and the
// table by id (what a store does once per library, off the GUI thread).
void Part_EntryCacheFill(benchmark::State &state)
{
    qsizetype held = 0;
    for (auto _ : state) {
        ClipEntryCache::Contents contents = ClipEntryCache::contentsOf(g.store->library()->database()->read(
            [](Connection &c) { return ClipQuery::clipData(std::nullopt, c); }));
        held = contents.entries.size();
        benchmark::DoNotOptimize(contents);
    }
    state.counters["clips"] = double(held);
}

// The statement alone for the All shelf by name: the ordered ids of every
// clip (what a cached reload reads from the database).
void Part_IdsByName(benchmark::State &state)
{
    qsizetype listed = 0;
    for (auto _ : state) {
        const QStringList ids = g.store->library()->database()->read([&](Connection &c) {
            return ClipQuery::listingIds(SidebarSelection::shelf(Shelf::All), kByName, {}, {}, c);
        });
        listed = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    state.counters["clips"] = double(listed);
}

// The entries of every clip, in a given order, from a snapshot of the
// entry cache (what a cached reload adds to the statement).
void Part_EntriesFromCache(benchmark::State &state)
{
    const QStringList ids = g.store->library()->database()->read([&](Connection &c) {
        return ClipQuery::listingIds(SidebarSelection::shelf(Shelf::All), kByName, {}, {}, c);
    });
    qsizetype listed = 0;
    for (auto _ : state) {
        const LibraryStore::ListingSource source = g.store->listingSource();
        const ClipQuery::Listing listing = ClipEntryCache::listingOf(source.cache.contents, ids);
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
// and build the fuzzy index from them. Beside the time, the heap the built
// index holds once the documents it was made from are freed (glibc's bytes
// in use after, less before; the library's page cache is warm by then, so
// the read leaves nothing else behind).
void Part_DocumentsAndFuzzyBuild(benchmark::State &state)
{
    qsizetype indexed = 0;
    double heapMB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t heapBefore = mallinfo2().uordblks;
        state.ResumeTiming();
        FuzzyIndex index;
        {
            const QList<ClipDocument> documents = g.store->library()->database()->read(
                [](Connection &c) { return ClipQuery::semanticDocuments(std::nullopt, c); });
            index = FuzzyIndex::build(documents);
        }
        state.PauseTiming();
        heapMB = (double(mallinfo2().uordblks) - double(heapBefore)) / (1024.0 * 1024.0);
        state.ResumeTiming();
        indexed = index.clipCount();
        benchmark::DoNotOptimize(index);
    }
    state.counters["clips"] = double(indexed);
    state.counters["index_heap_mb"] = heapMB;
}

// What one clip's refreshed entries cost the GUI thread when they land
// while a reload's read still holds its copy of the fuzzy index (a window
// that filters by text reloads at every edit): the store's index copies its
// whole table before it changes. Each iteration takes a copy, as a reload
// does, and puts one clip's entries in the store's own index.
void Part_FuzzyUpdateWhileShared(benchmark::State &state)
{
    FuzzyIndex own = g.store->fuzzyIndex();
    const QString clip = g.browser->items().isEmpty() ? QString() : g.browser->items().at(0).id();
    const QList<ClipDocument> documents = g.store->library()->database()->read(
        [&](Connection &c) { return ClipQuery::semanticDocuments(QSet<QString>{clip}, c); });
    if (documents.isEmpty()) {
        state.SkipWithError("no clip to refresh");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto held = std::make_unique<FuzzyIndex>(own); // the reload's copy
        FuzzyIndex::PreparedClip prepared = FuzzyIndex::prepare(documents.first().id, documents.first().document);
        state.ResumeTiming();
        own.update(std::move(prepared));
        state.PauseTiming();
        held.reset();
        state.ResumeTiming();
    }
    state.counters["clips"] = double(own.clipCount());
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
                                                    && store.fuzzyIndex().clipCount() == synthetic::clipCount();
                                         });
        state.SetIterationTime(elapsed / 1000.0);
        longest = std::max(longest, watch.longestMs);
        state.counters["rss_MB"] = residentMB();
        // What SQLite holds (page caches, mostly) once the open has settled.
        state.counters["sqlite_MB"] = double(sqlite3_memory_used()) / (1024.0 * 1024.0);
        store.close();
    }
    state.counters["longest_stall_ms"] = longest;
}

} // namespace

BENCHMARK(Open_ToFirstList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(Part_DocumentsAndFuzzyBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Part_SidebarCounts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Reload_AllShelfByName, cached, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(Reload_AllShelfByName, uncached, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(Reload_SavedViewThreeConditions, cached, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(Reload_SavedViewThreeConditions, uncached, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(Reload_TagRow, cached, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(Reload_TagRow, uncached, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(Reload_SearchByName, cached, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(Reload_SearchByName, uncached, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(Reload_SearchByRelevance, cached, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(Reload_SearchByRelevance, uncached, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(Reload_MeaningSearch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(Part_FuzzyUpdateWhileShared)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_FuzzyScoring)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_QueryOfScoredIds)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_QueryOfScoredIdsCached)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_IdsOfScoredIds)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_IdsByName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_EntriesFromCache)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_ListingByName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_EntryCacheFill)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // No timed wait runs: the embedding indexer never starts embedding the
    // 100,000 clips while the benchmark measures.
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);

    const QString path = synthetic::cachedLibrary();

    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    LibraryStore store(std::move(options));
    store.open(path);
    BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});

    LibraryStore::Options plainOptions;
    plainOptions.embedder = std::make_unique<HashEmbedder>();
    plainOptions.cachesEntries = false;
    LibraryStore plainStore(std::move(plainOptions));
    plainStore.open(path);
    BrowserState plainBrowser(plainStore, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});

    // The application's embedder; the library's stored vectors were made by
    // it when the application opened the library.
    LibraryStore meaningStore{LibraryStore::Options{}};
    meaningStore.open(path);
    BrowserState meaningBrowser(meaningStore,
                                BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});

    // The saved view, made once in the cached library.
    const QString viewName = QStringLiteral("Three conditions");
    std::optional<qint64> viewId;
    for (const SavedView &view : store.savedViews()) {
        if (view.name == viewName)
            viewId = view.id;
    }
    if (!viewId) {
        if (const std::optional<SavedView> made = store.createView(viewName, threeConditions(store)))
            viewId = made->id;
    }
    plainStore.reloadCatalog();
    meaningStore.reloadCatalog();

    // The fuzzy indexes and the entry cache are built in the background:
    // wait for them.
    store.fillEntryCache();
    meaningStore.fillEntryCache();
    while (store.fuzzyIndex().clipCount() < synthetic::clipCount()
           || plainStore.fuzzyIndex().clipCount() < synthetic::clipCount() || !store.isEntryCacheReady()
           || !meaningStore.isEntryCacheReady() || meaningStore.embeddings().isLoadingVectors())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // The meaning search needs the library's vectors of the application's
    // embedder. The first run embeds every clip (the scheduler is moved on
    // by hand, as no timed wait runs here) and stores them in the cached
    // library, so later runs find them ready.
    EmbeddingIndexer &indexer = meaningStore.embeddings();
    const auto embedded = [&]() {
        return indexer.index().count(FilterNode::TextTarget::prose()) + indexer.withoutProse();
    };
    if (embedded() < synthetic::clipCount()) {
        std::fprintf(stderr, "Embedding the library's clips with the application's embedder once …\n");
        indexer.reconcile();
        using Kind = EmbeddingIndexer::Status::Kind;
        // Done when a run was seen and settled (clips whose text cannot be
        // embedded stay without a vector) or every clip has one.
        bool ran = false;
        for (;;) {
            scheduler.advance(EmbeddingIndexer::kReconcileDelay);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            const Kind kind = indexer.status().kind;
            if (kind == Kind::Preparing || kind == Kind::Indexing)
                ran = true;
            else if (kind == Kind::Unavailable || (kind == Kind::Ready && (ran || embedded() >= synthetic::clipCount())))
                break;
        }
        if (indexer.status().kind == Kind::Unavailable)
            std::fprintf(stderr, "The embedder is unavailable: %s\n", qPrintable(indexer.status().message));
    }
    g = Bench{&store, &browser, &plainStore, &plainBrowser, &meaningStore, &meaningBrowser, path, viewId.value_or(0),
              store.tags().isEmpty() ? 0 : store.tags().first().id.value_or(0)};

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g = Bench{};
    Scheduler::install(nullptr);
    return 0;
}
