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
//     scored ids (whole, through the entry cache, and its ids alone), the
//     ordered ids of every clip by name and newest first, and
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
//   - opening the library in a fresh store with one browser window, as the
//     application does: until its first clips, its whole list and its
//     sidebar counts are in and the fuzzy index is ready, beside a bare
//     sqlite3 read of every clip, tag link and value in the same iteration,
//     with the longest stall of the event loop before and after the first
//     clips (the longest time the GUI thread did not get back to its
//     queue), the peak resident memory while opening and the resident
//     memory after. It runs first, before the
//     other benchmarks open their stores, so the peak is the open's own.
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
#include "Models/Highlight.h"
#include "Models/MediaItem.h"
#include "Store/ClipEntryCache.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "../ProcessProbes.h"
#include "../BenchHarness.h"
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

// The stores the reloads and parts measure, made when a benchmark first asks
// (after the open benchmark, which runs first, so the process's peak resident
// memory is the open's own).
struct Stores
{
    std::unique_ptr<LibraryStore> storeOwner;
    std::unique_ptr<BrowserState> browserOwner;
    // The same library through a store without the entry cache.
    std::unique_ptr<LibraryStore> plainStoreOwner;
    std::unique_ptr<BrowserState> plainBrowserOwner;
    // With the application's embedder, for meaning search.
    std::unique_ptr<LibraryStore> meaningStoreOwner;
    std::unique_ptr<BrowserState> meaningBrowserOwner;
    LibraryStore *store = nullptr;
    BrowserState *browser = nullptr;
    LibraryStore *plainStore = nullptr;
    BrowserState *plainBrowser = nullptr;
    LibraryStore *meaningStore = nullptr;
    BrowserState *meaningBrowser = nullptr;
    QString path;
    qint64 viewId = 0;
    qint64 tagId = 0;
};
QString g_path;
// The benchmark's scheduler: no timed wait runs unless moved on by hand.
ManualScheduler *g_scheduler = nullptr;
Stores g;
// Makes the stores of `g` on the first call.
void ensureStores();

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
    ensureStores();
    runReloadOf(state, cached ? *g.browser : *g.plainBrowser, cached && g.store->isEntryCacheReady(), row, filters,
                order);
}

void Reload_MeaningSearch(benchmark::State &state)
{
    ensureStores();
    const EmbeddingIndexer &indexer = g.meaningStore->embeddings();
    const qsizetype vectors = indexer.index().count(FilterNode::TextTarget::prose());
    if (vectors == 0) {
        // What the indexer was doing says whether the vectors were never
        // stored, are still loading, or went.
        const QString why = QStringLiteral("the meaning store holds no vectors for the application's embedder "
                                           "(indexer state %1, %2, \"%3\")")
                                .arg(int(indexer.status().kind))
                                .arg(indexer.isLoadingVectors() ? QStringLiteral("loading") : QStringLiteral("not loading"),
                                     indexer.status().message);
        state.SkipWithError(qPrintable(why));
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
    ensureStores();
    runReload(state, cached, SidebarSelection::view(g.viewId), threeConditions(*g.store), kByName);
}

void Reload_TagRow(benchmark::State &state, bool cached)
{
    ensureStores();
    runReload(state, cached, SidebarSelection::tag(g.tagId), ActiveFilters{}, kByName);
}

void Part_FuzzyScoring(benchmark::State &state)
{
    ensureStores();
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
    ensureStores();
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
    ensureStores();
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
    ensureStores();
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
    ensureStores();
    qsizetype held = 0;
    for (auto _ : state) {
        ClipEntryCache::Contents contents = ClipEntryCache::contentsOf(g.store->library()->database()->read(
            [](Connection &c) { return ClipQuery::clipData(std::nullopt, c); }));
        held = contents.entries.size();
        benchmark::DoNotOptimize(contents);
    }
    state.counters["clips"] = double(held);
}

// The statement alone for the All shelf by name, and newest import first:
// the ordered ids of every clip (what a cached reload reads from the
// database). "index" runs the statement as the listing does, "no_index"
// the same statement kept off the table's indexes (NOT INDEXED): the
// baseline of what the library's read indexes save, in the same run.
void runIds(benchmark::State &state, const ClipSortOrder &order, bool indexed)
{
    ensureStores();
    SqlFragment::Rendered statement =
        ClipQuery::listingStatement(SidebarSelection::shelf(Shelf::All), order, {}, {}).render();
    if (!indexed)
        statement.sql.replace(QStringLiteral("FROM mediaItem\n"), QStringLiteral("FROM mediaItem NOT INDEXED\n"));
    const QString plan = g.store->library()->database()->read([&](Connection &c) {
        QStringList steps;
        c.forEach(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql,
                  [&](const Statement &s) { steps.append(s.text(3)); });
        return steps.join(QStringLiteral("; "));
    });
    qsizetype listed = 0;
    for (auto _ : state) {
        const QStringList ids = g.store->library()->database()->read([&](Connection &c) {
            Statement rows = c.prepare(statement.sql);
            for (int i = 0; i < statement.values.size(); ++i)
                rows.bind(i + 1, statement.values[i]);
            QStringList out;
            while (rows.step())
                out.append(rows.text(0));
            return out;
        });
        listed = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    if (listed != synthetic::clipCount())
        state.SkipWithError("the statement listed another number of clips");
    state.SetLabel(plan.toStdString());
    state.counters["clips"] = double(listed);
}

void Part_IdsByName(benchmark::State &state, bool indexed)
{
    runIds(state, kByName, indexed);
}

void Part_IdsNewestFirst(benchmark::State &state, bool indexed)
{
    runIds(state, ClipSortOrder::newestImportFirst(), indexed);
}

// The entries of every clip, in a given order, from a snapshot of the
// entry cache (what a cached reload adds to the statement).
void Part_EntriesFromCache(benchmark::State &state)
{
    ensureStores();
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
    ensureStores();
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
    ensureStores();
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
    ensureStores();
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
    ensureStores();
    for (auto _ : state) {
        const SidebarCounts counts =
            g.store->library()->database()->read([](Connection &c) { return ClipQuery::sidebarCounts(c); });
        benchmark::DoNotOptimize(counts);
    }
}

// The floor for reading a whole list: every clip's row, its highlights, tag
// links and stored values, read through a plain read-only sqlite3
// connection into nothing but a checksum. Returns the time in ms; `clips`
// gets the rows of mediaItem it read.
double bareWholeRead(const QString &path, qint64 &clips)
{
    QElapsedTimer clock;
    clock.start();
    sqlite3 *db = nullptr;
    const QByteArray file = QDir(path).filePath(QStringLiteral("library.db")).toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("bare open: %s", sqlite3_errmsg(db));
    qint64 checksum = 0;
    const auto drain = [&](const QString &sql) {
        sqlite3_stmt *s = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s, nullptr) != SQLITE_OK)
            qFatal("bare prepare: %s", sqlite3_errmsg(db));
        qint64 rows = 0;
        const int columns = sqlite3_column_count(s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < columns; ++i) {
                if (sqlite3_column_type(s, i) == SQLITE_TEXT)
                    checksum += sqlite3_column_bytes(s, i) + sqlite3_column_text(s, i)[0];
                else
                    checksum += sqlite3_column_int64(s, i);
            }
        }
        sqlite3_finalize(s);
        return rows;
    };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    clips = drain(MediaItem::selectSql());
    drain(Highlight::selectSql());
    drain(QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption"));
    drain(QStringLiteral("SELECT mediaItemId, fieldId, boolValue, intValue, textValue FROM mediaFieldValue"));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    benchmark::DoNotOptimize(checksum);
    return double(clock.nsecsElapsed()) / 1e6;
}

// The clips a shelf lists, counted by a plain statement (the check of what
// the open showed).
qint64 bareShelfCount(const QString &path, Shelf shelf)
{
    const std::shared_ptr<AppDatabase> db = Library::openOrCreate(path).database();
    return db->read([&](Connection &c) {
        switch (shelf) {
        case Shelf::All:
            return *c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem"));
        case Shelf::Library:
            return *c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem WHERE status = 'ready'"));
        case Shelf::InProgress:
            return *c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem WHERE status IN ('new', 'draft')"));
        case Shelf::Archive:
            return *c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem WHERE status = 'archive'"));
        }
        return qint64(-1);
    });
}

// The open is measured as after an import: the library holds no stored
// vectors of the benchmark's embedder. (The stores below never embed with
// it; an older run of this benchmark did, and left 3.5 GB of them.)
void dropHashVectors(const QString &path)
{
    const std::shared_ptr<AppDatabase> db = Library::openOrCreate(path).database();
    const QString model = HashEmbedder().modelID();
    db->write([&](Connection &c) { c.execute(QStringLiteral("DELETE FROM clipEmbedding WHERE model = ?"), model); });
}

// Opening the library as the application does: the window first, then the
// library in a fresh store. Each iteration reads the library bare first
// (the baseline, in the same run) and then times, from open():
//   - first_list_ms: the window's first clips published (the head of its
//     first list);
//   - whole_list_ms: the whole list in, and its ratio to the bare read;
//   - counts_ms: the sidebar counts in;
//   - the iteration's time: all of that and the fuzzy index holding every
//     clip;
//   - the longest stall of the event loop before the first clips and after
//     them;
//   - the peak resident memory of the process while opening (the first
//     iteration runs in a process that has opened nothing else; the
//     benchmark runs first for that) and the resident memory after.
// It fails when the list or the counts are not what a plain count gives.
void Open_ToFirstList(benchmark::State &state)
{
    const QString path = g_path;
    dropHashVectors(path);
    double longestBefore = 0, longestAfter = 0, peakMB = 0, firstOpenPeakMB = 0;
    double firstList = 0, wholeList = 0, counts = 0, bare = 0, ratio = 0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qint64 bareClips = 0;
        const double bareMs = bareWholeRead(path, bareClips);
        if (bareClips != synthetic::clipCount()) {
            state.SkipWithError("the bare read found another number of clips");
            return;
        }
        state.ResumeTiming();

        bench::resetPeakResident();
        LibraryStore::Options options;
        options.embedder = std::make_unique<HashEmbedder>();
        LibraryStore store(std::move(options));
        BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
        StallWatch watch;
        QElapsedTimer clock;
        double firstAt = -1, wholeAt = -1, countsAt = -1;
        const double elapsed = watch.run(
            [&]() {
                clock.start();
                store.open(path);
            },
            [&]() {
                const double now = double(clock.nsecsElapsed()) / 1e6;
                if (firstAt < 0 && !browser.items().isEmpty()) {
                    firstAt = now;
                    watch.mark();
                }
                if (wholeAt < 0 && browser.hasReadList() && !browser.isReloading())
                    wholeAt = now;
                if (countsAt < 0 && browser.sidebarCounts().all == synthetic::clipCount())
                    countsAt = now;
                return firstAt >= 0 && wholeAt >= 0 && countsAt >= 0
                       && store.fuzzyIndex().clipCount() == synthetic::clipCount();
            });
        state.SetIterationTime(elapsed / 1000.0);
        state.PauseTiming();
        const SidebarSelection row = browser.sidebarSelection();
        const qint64 expected =
            row.kind() == SidebarSelection::Kind::Shelf ? bareShelfCount(path, row.shelfValue()) : -1;
        if (browser.items().size() != expected) {
            state.SkipWithError(qPrintable(QStringLiteral("the window lists %1 clips, a plain count %2")
                                               .arg(browser.items().size())
                                               .arg(expected)));
            return;
        }
        if (iterations == 0)
            firstOpenPeakMB = bench::peakResidentMB();
        ++iterations;
        firstList += firstAt;
        wholeList += wholeAt;
        counts += countsAt;
        bare += bareMs;
        ratio += wholeAt / bareMs;
        longestBefore = std::max(longestBefore, watch.longestBeforeMarkMs());
        longestAfter = std::max(longestAfter, watch.longestSinceMarkMs);
        peakMB = std::max(peakMB, bench::peakResidentMB());
        state.counters["clips_listed"] = double(expected);
        state.counters["rss_MB"] = residentMB();
        store.close();
        state.ResumeTiming();
    }
    if (iterations == 0)
        return;
    state.counters["first_list_ms"] = firstList / iterations;
    state.counters["whole_list_ms"] = wholeList / iterations;
    state.counters["bare_read_ms"] = bare / iterations;
    state.counters["whole_to_bare"] = ratio / iterations;
    state.counters["counts_ms"] = counts / iterations;
    state.counters["stall_before_first_ms"] = longestBefore;
    state.counters["stall_after_first_ms"] = longestAfter;
    state.counters["peak_rss_MB"] = peakMB;
    // A newcomer's open: the first, in a process that has opened nothing
    // (later ones start from what the allocator kept of the earlier ones).
    state.counters["peak_rss_first_open_MB"] = firstOpenPeakMB;
}

void ensureStores()
{
    if (g.store)
        return;
    g.path = g_path;
    const BrowserRequest allShelf{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt};

    // The application's embedder first, for meaning search: the library's
    // stored vectors were made by it when the application opened the
    // library. Its embedding (below) moves the scheduler on by hand, which
    // would let any store open meanwhile embed too: the stores with the
    // benchmark's embedder are opened after it.
    g.meaningStoreOwner = std::make_unique<LibraryStore>(LibraryStore::Options{});
    g.meaningStore = g.meaningStoreOwner.get();
    g.meaningStore->open(g.path);
    g.meaningBrowserOwner = std::make_unique<BrowserState>(*g.meaningStore, allShelf);
    g.meaningBrowser = g.meaningBrowserOwner.get();
    g.meaningStore->fillEntryCache();
    while (!g.meaningStore->isEntryCacheReady() || g.meaningStore->embeddings().isLoadingVectors()
           || g.meaningStore->isBuildingFuzzyIndex())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // The first run embeds every clip (the scheduler is moved on by hand, as
    // no timed wait runs here) and stores them in the cached library, so
    // later runs find them ready.
    EmbeddingIndexer &indexer = g.meaningStore->embeddings();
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
            g_scheduler->advance(EmbeddingIndexer::kReconcileDelay);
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

    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    g.storeOwner = std::make_unique<LibraryStore>(std::move(options));
    g.store = g.storeOwner.get();
    g.store->open(g.path);
    g.browserOwner = std::make_unique<BrowserState>(*g.store, allShelf);
    g.browser = g.browserOwner.get();

    LibraryStore::Options plainOptions;
    plainOptions.embedder = std::make_unique<HashEmbedder>();
    plainOptions.cachesEntries = false;
    g.plainStoreOwner = std::make_unique<LibraryStore>(std::move(plainOptions));
    g.plainStore = g.plainStoreOwner.get();
    g.plainStore->open(g.path);
    g.plainBrowserOwner = std::make_unique<BrowserState>(*g.plainStore, allShelf);
    g.plainBrowser = g.plainBrowserOwner.get();

    // The saved view, made once in the cached library.
    const QString viewName = QStringLiteral("Three conditions");
    std::optional<qint64> viewId;
    for (const SavedView &view : g.store->savedViews()) {
        if (view.name == viewName)
            viewId = view.id;
    }
    if (!viewId) {
        if (const std::optional<SavedView> made = g.store->createView(viewName, threeConditions(*g.store)))
            viewId = made->id;
    }
    g.plainStore->reloadCatalog();
    g.meaningStore->reloadCatalog();

    // The fuzzy indexes and the entry cache are built in the background:
    // wait for them.
    g.store->fillEntryCache();
    while (g.store->fuzzyIndex().clipCount() < synthetic::clipCount()
           || g.plainStore->fuzzyIndex().clipCount() < synthetic::clipCount() || !g.store->isEntryCacheReady()
           || g.meaningStore->fuzzyIndex().clipCount() < synthetic::clipCount())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    g.viewId = viewId.value_or(0);
    g.tagId = g.store->tags().isEmpty() ? 0 : g.store->tags().first().id.value_or(0);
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
BENCHMARK_CAPTURE(Part_IdsByName, no_index, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Part_IdsByName, index, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Part_IdsNewestFirst, no_index, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Part_IdsNewestFirst, index, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_EntriesFromCache)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_ListingByName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_EntryCacheFill)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    QCoreApplication app(argc, argv);

    // No timed wait runs: the embedding indexer never starts embedding the
    // 100,000 clips while the benchmark measures.
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    g_scheduler = &scheduler;

    g_path = synthetic::cachedLibrary();
    using bench::Goal;
    using bench::measure;
    // The open, each beside the bare read of every clip, tag and value.
    measure("Open: first page of clips shown", "Open_ToFirstList#first_list_ms", "Open_ToFirstList#bare_read_ms",
            Goal::atMost(1000), "ms");
    measure("Open: whole list, against the bare read", "Open_ToFirstList#whole_list_ms",
            "Open_ToFirstList#bare_read_ms", Goal::within(2.0), "ms");
    measure("Open: sidebar counts", "Open_ToFirstList#counts_ms", "Open_ToFirstList#bare_read_ms", Goal::atMost(300),
            "ms");
    measure("Open: longest stall before the first page", "Open_ToFirstList#stall_before_first_ms",
            "Open_ToFirstList#bare_read_ms", Goal::atMost(200), "ms");
    measure("Open: longest stall after the first page", "Open_ToFirstList#stall_after_first_ms",
            "Open_ToFirstList#bare_read_ms", Goal::atMost(50), "ms");
    measure("Open: peak resident memory of the first open", "Open_ToFirstList#peak_rss_first_open_MB",
            "Open_ToFirstList#rss_MB", Goal::atMost(500), "MB");
    // Cached reloads, each beside the same reload through a store that reads
    // every entry again.
    measure("Reload: All shelf by name", "Reload_AllShelfByName/cached", "Reload_AllShelfByName/uncached",
            Goal::atMost(300));
    measure("Reload: saved view with three conditions", "Reload_SavedViewThreeConditions/cached",
            "Reload_SavedViewThreeConditions/uncached", Goal::atMost(300));
    measure("Reload: search by name", "Reload_SearchByName/cached", "Reload_SearchByName/uncached", Goal::atMost(300));
    measure("Reload: meaning search", "Reload_MeaningSearch", "Reload_AllShelfByName/uncached", Goal::atMost(300));
    const int status = bench::run(argc, argv);
    // The windows go before their stores.
    g.meaningBrowserOwner.reset();
    g.plainBrowserOwner.reset();
    g.browserOwner.reset();
    g = Stores{};
    Scheduler::install(nullptr);
    return status;
}
