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
//   store on the same library that reads them all on every reload; beside
//   them, BareRead_*: the rows of the clips the cached reload listed, read
//   with the bare sqlite3 API and statements written by hand;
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
//   - the stored vectors' load without a window (the open's work begun by
//     hand), beside a bare read of the same rows;
//   - reading every search document and building the fuzzy index (the
//     work a library's opening hands to the store's index thread), and the
//     heap the built index holds;
//   - opening the library as the application does: a real browser window
//     on screen (on the offscreen platform unless QT_QPA_PLATFORM says
//     otherwise), then the library in a fresh store with the application's
//     embedder, whose stored vectors the library holds, and the
//     application's timers; until the window's first clips, its whole list
//     and its sidebar counts are in, the stored vectors are loaded and the
//     fuzzy index is ready, beside a bare sqlite3 read of the rows that
//     window lists (the Library shelf) and of the stored vectors in the
//     same iteration, with the
//     longest stall of the event loop before and after the first clips (the
//     longest time the GUI thread did not get back to its queue), the peak
//     resident memory while opening and the resident memory after. It runs
//     first, before the other benchmarks open their stores, so the peak is
//     the open's own.
// Every reload checks the clips it listed against a plain count of the same
// condition (for the meaning search, a count by hand of the stored vectors
// over the threshold) before it reports.
//
// The library is made once and kept in
// ${XDG_CACHE_HOME:-~/.cache}/frondel/bench/library-100k, outside the clone;
// FRONDEL_BENCH_CLIPS=10000 runs the same on a library of 10,000 clips.
//
//   cmake --build <dir> --target BrowserReloadBench && <dir>/bin/BrowserReloadBench
#include "Database/AppDatabase.h"
#include "Browser/BrowserState.h"
#include "Query/ClipQuery.h"
#include "Search/Embedding/EmbeddingIndex.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Library/Library.h"
#include "Models/Highlight.h"
#include "Models/MediaItem.h"
#include "Store/ClipEntryCache.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "Views/App/BrowserWindow.h"
#include "../ProcessProbes.h"
#include "../BenchHarness.h"
#include "../SyntheticLibrary.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <malloc.h>
#include <random>
#include <sqlite3.h>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using namespace frondel;

namespace {

using bench::residentMB;
using bench::StallWatch;

const QString kSearch = QStringLiteral("walkng shor dusk");
// The event loop's tick while a benchmark watches it: the GUI thread sleeps
// between turns, as the application's does, instead of keeping a processor
// busy beside the reads it waits for.
constexpr int kWatchTickMs = 1;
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
// The clips each reload listed, by the reload's name as run; the reload
// running sets g_reloadName before it lists.
QHash<QString, QStringList> g_listed;
QString g_reloadName;
// Makes the stores of `g` on the first call.
void ensureStores();
// One number from a plain statement on the library at `path`.
qint64 bareCount(const QString &path, const QString &sql, const QVariantList &values = {});

const ClipSortOrder kByName{ClipSortKey::of(ClipSortKey::Kind::Name), true};
const ClipSortOrder kByRelevance{ClipSortKey::of(ClipSortKey::Kind::Relevance), false};

ActiveFilters searchFilter()
{
    return ActiveFilters{FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Fuzzy, kSearch)};
}

// What the saved view's filter names: any of two tags of the first
// property, the first yes/no property set to yes, the first scale property
// at least 3.
struct ThreeConditions
{
    QSet<qint64> tags;
    qint64 tagsField = 0, boolField = 0, scaleField = 0;
};

ThreeConditions threeConditionsOf(const LibraryStore &store)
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
    ThreeConditions picked{{}, selects.value(0), bools.value(0), scales.value(0)};
    for (const FieldOption &tag : store.tags()) {
        if (tag.id && !selects.isEmpty() && tag.fieldId == selects.first() && picked.tags.size() < 2)
            picked.tags.insert(*tag.id);
    }
    return picked;
}

ActiveFilters threeConditions(const LibraryStore &store)
{
    const ThreeConditions picked = threeConditionsOf(store);
    return ActiveFilters{FilterNode::group(
        FilterNode::GroupOp::All,
        {FilterNode::tags(picked.tagsField, FilterNode::TagMode::AnyOf, picked.tags),
         FilterNode::boolean(picked.boolField, BoolFilterState::Yes),
         FilterNode::scale(picked.scaleField, FilterNode::ScaleOp::AtLeast, 3)})};
}

// The clips a reload must list, as a range: a plain count gives one number;
// a count of scores worked out by hand may leave clips right at a threshold
// either way.
struct Expected
{
    qint64 least = 0, most = 0;
    QString what; // the plain read it comes from
    static Expected exactly(qint64 count, QString what) { return {count, count, std::move(what)}; }
};

// Each iteration's list is checked against `expected` (asked once the
// window has settled on the row, so a meaning search has its query vector).
void runReloadOf(benchmark::State &state, BrowserState &browser, bool fromCache, const SidebarSelection &row,
                 const ActiveFilters &filters, const ClipSortOrder &order, const std::function<Expected()> &expected)
{
    const auto settled = [&]() { return !browser.isReloading() && !browser.isSearching(); };
    browser.setSidebarSelection(row);
    browser.setFilters(filters);
    browser.setSortOrder(order); // by hand: a text filter would have turned relevance on
    StallWatch().run([]() {}, settled);
    const Expected expect = expected();
    // Each iteration: from reload() until its list is published; the read
    // runs off the GUI thread, so the longest stall of the event loop is
    // what the window feels.
    double longest = 0;
    for (auto _ : state) {
        StallWatch watch;
        watch.tickMs = kWatchTickMs;
        bool started = false;
        state.SetIterationTime(watch.run(
                                   [&]() {
                                       browser.reload();
                                       started = true;
                                   },
                                   [&]() { return started && settled(); })
                               / 1000.0);
        longest = std::max(longest, watch.longestMs);
        const qint64 listed = browser.items().size();
        if (!bench::expect(state, listed >= expect.least && listed <= expect.most,
                           QStringLiteral("the reload listed %1 clips, %2 %3")
                               .arg(listed)
                               .arg(expect.what)
                               .arg(expect.least == expect.most
                                        ? QString::number(expect.least)
                                        : QStringLiteral("%1 to %2").arg(expect.least).arg(expect.most))))
            return;
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["clips"] = double(browser.items().size());
    state.counters["from_cache"] = fromCache ? 1 : 0;
    QStringList ids;
    for (const LibraryEntry &entry : browser.items())
        ids.append(entry.id());
    g_listed.insert(std::exchange(g_reloadName, {}), ids);
}

// What the sqlite3 API alone reads for the clips a reload listed, by hand:
// every column of those clips, their highlights, tag links and values, the
// ids bound as one JSON array, on a read-only connection of its own. The
// baseline of the reloads: the same rows without anything of ours.
void bareReadOf(benchmark::State &state, const char *reload)
{
    const QStringList ids = g_listed.value(QString::fromLatin1(reload));
    if (!bench::expect(state, !ids.isEmpty(), QStringLiteral("%1 did not run first").arg(QLatin1String(reload))))
        return;
    QByteArray json = "[";
    for (qsizetype i = 0; i < ids.size(); ++i)
        json += (i ? ",\"" : "\"") + ids[i].toLatin1() + '"';
    json += ']';
    static const char *const kReads[] = {
        "SELECT m.* FROM json_each(?1) j JOIN mediaItem m ON m.id = j.value",
        "SELECT h.* FROM json_each(?1) j JOIN highlight h ON h.clipId = j.value ORDER BY h.sortIndex, h.inSeconds",
        "SELECT o.mediaItemId, o.optionId FROM json_each(?1) j JOIN mediaFieldOption o ON o.mediaItemId = j.value",
        "SELECT v.mediaItemId, v.fieldId, v.boolValue, v.intValue, v.textValue FROM json_each(?1) j\n"
        "  JOIN mediaFieldValue v ON v.mediaItemId = j.value",
    };
    sqlite3 *db = nullptr;
    if (!bench::expect(state,
                       sqlite3_open_v2(QFile::encodeName(g.path + QStringLiteral("/library.db")).constData(), &db,
                                       SQLITE_OPEN_READONLY, nullptr)
                           == SQLITE_OK,
                       QStringLiteral("sqlite3 cannot open the library"))) {
        sqlite3_close(db);
        return;
    }
    qint64 clips = 0;
    for (auto _ : state) {
        qint64 checksum = 0;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const char *sql : kReads) {
            sqlite3_stmt *s = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
            sqlite3_bind_text(s, 1, json.constData(), int(json.size()), SQLITE_STATIC);
            qint64 rows = 0;
            while (sqlite3_step(s) == SQLITE_ROW) {
                ++rows;
                for (int c = 0; c < sqlite3_column_count(s); ++c)
                    checksum += sqlite3_column_bytes(s, c);
            }
            sqlite3_finalize(s);
            if (sql == kReads[0])
                clips = rows;
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(checksum);
    }
    sqlite3_close(db);
    bench::expect(state, clips == ids.size(),
                  QStringLiteral("the bare read found %1 of the %2 clips listed").arg(clips).arg(ids.size()));
    state.counters["clips"] = double(clips);
}

void BareRead_AllShelfByName(benchmark::State &state) { bareReadOf(state, "Reload_AllShelfByName/cached"); }
void BareRead_SavedViewThreeConditions(benchmark::State &state)
{
    bareReadOf(state, "Reload_SavedViewThreeConditions/cached");
}
void BareRead_SearchByName(benchmark::State &state) { bareReadOf(state, "Reload_SearchByName/cached"); }

void runReload(benchmark::State &state, bool cached, const SidebarSelection &row, const ActiveFilters &filters,
               const ClipSortOrder &order, const QString &countSql, const QVariantList &values = {})
{
    ensureStores();
    runReloadOf(state, cached ? *g.browser : *g.plainBrowser, cached && g.store->isEntryCacheReady(), row, filters,
                order, [&]() { return Expected::exactly(bareCount(g.path, countSql, values), "a plain count"); });
}

// The clips the meaning search must list, worked out by hand from the
// stored vectors a plain statement reads: the cosine of each clip's prose
// vector with the query's, both taken around the vectors' mean when the
// embedder centres (12 vectors or more), against the embedder's threshold.
// Clips within a hair of the threshold may fall either way (the sums run in
// another order than the index's): the range takes them in or leaves them
// out.
Expected bareMeaningCount(LibraryStore &store)
{
    EmbeddingIndexer &indexer = store.embeddings();
    const std::optional<std::vector<float>> query = indexer.queryVector(kMeaningSearch);
    if (!query)
        return Expected{1, 0, QStringLiteral("no query vector to count with:")};
    const Embedder &embedder = indexer.embedder();
    std::vector<std::vector<double>> vectors;
    store.library()->database()->read([&](Connection &c) {
        Statement s = c.prepare(
            QStringLiteral("SELECT vector FROM clipEmbedding WHERE model = ? AND target = ? AND length(vector) = ?"));
        s.bind(1, embedder.modelID());
        s.bind(2, storageKey(FilterNode::TextTarget::prose()));
        s.bind(3, qint64(query->size() * sizeof(float)));
        while (s.step()) {
            const auto *floats = static_cast<const float *>(sqlite3_column_blob(s.handle(), 0));
            vectors.emplace_back(floats, floats + query->size());
        }
    });
    std::vector<double> mean(query->size(), 0.0);
    const bool centred = embedder.centers() && vectors.size() >= EmbeddingIndex::kMinimumVectorsForCentroid;
    if (centred) {
        for (const std::vector<double> &v : vectors)
            for (std::size_t i = 0; i < v.size(); ++i)
                mean[i] += v[i] / double(vectors.size());
    }
    const auto unit = [&](std::vector<double> v) {
        double length = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] -= mean[i];
            length += v[i] * v[i];
        }
        length = std::sqrt(length);
        for (double &x : v)
            x = length > 0 ? x / length : 0.0;
        return v;
    };
    const std::vector<double> q = unit(std::vector<double>(query->cbegin(), query->cend()));
    const double threshold = embedder.threshold();
    constexpr double kHair = 1e-4;
    Expected expected{0, 0, QStringLiteral("a count by hand of the stored vectors over the threshold")};
    for (const std::vector<double> &stored : vectors) {
        // Without centring the stored vectors are dotted as they are.
        const std::vector<double> v = centred ? unit(stored) : stored;
        double score = 0;
        for (std::size_t i = 0; i < v.size(); ++i)
            score += q[i] * v[i];
        if (score >= threshold + kHair)
            ++expected.least;
        if (score >= threshold - kHair)
            ++expected.most;
    }
    return expected;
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
                kByRelevance, [&]() { return bareMeaningCount(*g.meaningStore); });
    state.counters["vectors"] = double(vectors);
}

// The three words of the search spelt right, as a plain condition: every
// clip whose text holds them is one of the walks along the shore.
const QString kSearchCount =
    QStringLiteral("SELECT COUNT(*) FROM mediaItem WHERE description LIKE '%walking%' "
                   "AND description LIKE '%shore%' AND description LIKE '%dusk%'");

void Reload_SearchByName(benchmark::State &state, bool cached)
{
    g_reloadName = QStringLiteral("Reload_SearchByName/%1").arg(QLatin1String(cached ? "cached" : "uncached"));
    runReload(state, cached, SidebarSelection::shelf(Shelf::All), searchFilter(), kByName, kSearchCount);
}

void Reload_SearchByRelevance(benchmark::State &state, bool cached)
{
    runReload(state, cached, SidebarSelection::shelf(Shelf::All), searchFilter(), kByRelevance, kSearchCount);
}

void Reload_AllShelfByName(benchmark::State &state, bool cached)
{
    g_reloadName = QStringLiteral("Reload_AllShelfByName/%1").arg(QLatin1String(cached ? "cached" : "uncached"));
    runReload(state, cached, SidebarSelection::shelf(Shelf::All), ActiveFilters{}, kByName,
              QStringLiteral("SELECT COUNT(*) FROM mediaItem"));
}

// The clips of the saved view, by a plain count of its three conditions on
// the library.
qint64 savedViewCount()
{
    const ThreeConditions picked = threeConditionsOf(*g.store);
    QVariantList values;
    QStringList marks;
    for (const qint64 tag : picked.tags) {
        values.append(tag);
        marks.append(QStringLiteral("?"));
    }
    values << picked.boolField << picked.scaleField;
    return bareCount(g.path,
                     QStringLiteral("SELECT COUNT(*) FROM mediaItem m WHERE m.status <> 'archive'"
                                    " AND EXISTS (SELECT 1 FROM mediaFieldOption o WHERE o.mediaItemId = m.id"
                                    " AND o.optionId IN (%1))"
                                    " AND EXISTS (SELECT 1 FROM mediaFieldValue v WHERE v.mediaItemId = m.id"
                                    " AND v.fieldId = ? AND v.boolValue = 1)"
                                    " AND EXISTS (SELECT 1 FROM mediaFieldValue v WHERE v.mediaItemId = m.id"
                                    " AND v.fieldId = ? AND v.intValue >= 3)")
                         .arg(marks.join(QStringLiteral(", "))),
                     values);
}

void Reload_SavedViewThreeConditions(benchmark::State &state, bool cached)
{
    g_reloadName = QStringLiteral("Reload_SavedViewThreeConditions/%1").arg(QLatin1String(cached ? "cached" : "uncached"));
    ensureStores();
    runReloadOf(state, cached ? *g.browser : *g.plainBrowser, cached && g.store->isEntryCacheReady(),
                SidebarSelection::view(g.viewId), threeConditions(*g.store), kByName,
                []() { return Expected::exactly(savedViewCount(), "a plain count"); });
}

// The saved view's statement alone: its ordered ids (what its cached reload
// reads from the database), with the statement's plan as the label.
void Part_SavedViewIds(benchmark::State &state)
{
    ensureStores();
    const SidebarSelection row = SidebarSelection::view(g.viewId);
    const ActiveFilters filters = threeConditions(*g.store);
    const SqlFragment::Rendered statement = ClipQuery::listingStatement(row, kByName, filters, {}).render();
    const QString plan = g.store->library()->database()->read([&](Connection &c) {
        QStringList steps;
        c.forEach(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql,
                  [&](const Statement &s) { steps.append(s.text(3)); });
        return steps.join(QStringLiteral("; "));
    });
    const qint64 expected = savedViewCount();
    qsizetype listed = 0;
    for (auto _ : state) {
        const QStringList ids = g.store->library()->database()->read(
            [&](Connection &c) { return ClipQuery::listingIds(row, kByName, filters, {}, c); });
        listed = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    if (!bench::expect(state, listed == expected,
                       QStringLiteral("the statement listed %1 clips, a plain count %2").arg(listed).arg(expected)))
        return;
    state.SetLabel(plan.toStdString());
    state.counters["clips"] = double(listed);
}

void Reload_TagRow(benchmark::State &state, bool cached)
{
    ensureStores();
    runReload(state, cached, SidebarSelection::tag(g.tagId), ActiveFilters{}, kByName,
              QStringLiteral("SELECT COUNT(*) FROM mediaItem m WHERE m.status <> 'archive' AND EXISTS "
                             "(SELECT 1 FROM mediaFieldOption o WHERE o.mediaItemId = m.id AND o.optionId = ?)"),
              {g.tagId});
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

// What a bare read of a window's rows gave: its time, the clips it read, and
// a checksum of their ids in the order read.
struct BareRows
{
    double ms = 0;
    qint64 clips = 0;
    quint64 order = 0;
};

// The checksum of a list of clip ids, in order (FNV-1a over each id's UTF-8
// bytes and a separator): two lists agree only with the same ids in the
// same order.
struct IdOrder
{
    quint64 hash = 1469598103934665603ull;
    void add(const char *bytes, int size)
    {
        for (int i = 0; i < size; ++i)
            hash = (hash ^ quint8(bytes[i])) * 1099511628211ull;
        hash = (hash ^ 0xff) * 1099511628211ull;
    }
};

quint64 orderOf(const EntryList &entries)
{
    IdOrder order;
    for (const LibraryEntry &entry : entries) {
        const QByteArray id = entry.id().toUtf8();
        order.add(id.constData(), int(id.size()));
    }
    return order.hash;
}

// A plain read-only sqlite3 connection to the library's database, for the
// bare reads the open is compared with.
sqlite3 *bareOpen(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray file = QDir(path).filePath(QStringLiteral("library.db")).toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("bare open: %s", sqlite3_errmsg(db));
    return db;
}

sqlite3_stmt *barePrepare(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *s = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s, nullptr) != SQLITE_OK)
        qFatal("bare prepare: %s", sqlite3_errmsg(db));
    return s;
}

// The floor for reading the list a window shows at open, the Library shelf
// newest import first: those clips' rows in that order, then the rows of
// their highlights, tag links and stored values, read through a plain
// read-only sqlite3 connection into nothing but a checksum (and the
// checksum of the clips' order). The other tables are scanned and their
// rows kept when their clip was listed, by the ids the first statement
// gave: SQLite's own restriction (`WHERE clipId IN (SELECT id FROM
// mediaItem WHERE status = 'ready')`) looks every listed id up in each
// table's index and took three to four times as long.
BareRows bareLibraryShelfRead(const QString &path)
{
    BareRows bare;
    QElapsedTimer clock;
    clock.start();
    sqlite3 *db = bareOpen(path);
    qint64 checksum = 0;
    IdOrder order;
    std::vector<std::string> listedIds;
    std::unordered_set<std::string_view> listed;
    // Steps through `sql`; a row is kept when its column `keyName` names a
    // listed clip (every row without one), and the clips of its column
    // `idsName` are taken as listed.
    const auto drain = [&](const QString &sql, const char *keyName, const char *idsName) {
        sqlite3_stmt *s = barePrepare(db, sql);
        qint64 rows = 0;
        const int columns = sqlite3_column_count(s);
        int key = -1, ids = -1;
        for (int i = 0; i < columns; ++i) {
            if (keyName && qstrcmp(sqlite3_column_name(s, i), keyName) == 0)
                key = i;
            if (idsName && qstrcmp(sqlite3_column_name(s, i), idsName) == 0)
                ids = i;
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            if (key >= 0) {
                const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(s, key));
                if (!bytes || !listed.contains(std::string_view(bytes, size_t(sqlite3_column_bytes(s, key)))))
                    continue;
            }
            ++rows;
            for (int i = 0; i < columns; ++i) {
                if (sqlite3_column_type(s, i) == SQLITE_TEXT) {
                    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
                    const int size = sqlite3_column_bytes(s, i);
                    checksum += size + bytes[0];
                    if (i == ids) {
                        order.add(bytes, size);
                        listedIds.emplace_back(bytes, size_t(size));
                    }
                } else {
                    checksum += sqlite3_column_int64(s, i);
                }
            }
        }
        sqlite3_finalize(s);
        return rows;
    };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    bare.clips = drain(MediaItem::selectSql() + QStringLiteral(" WHERE status = 'ready' ORDER BY importedAt DESC, id"),
                       nullptr, "id");
    listed.reserve(listedIds.size());
    for (const std::string &id : listedIds)
        listed.insert(id);
    drain(Highlight::selectSql(), "clipId", nullptr);
    drain(QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption"), "mediaItemId", nullptr);
    drain(QStringLiteral("SELECT mediaItemId, fieldId, boolValue, intValue, textValue FROM mediaFieldValue"),
          "mediaItemId", nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    benchmark::DoNotOptimize(checksum);
    bare.ms = double(clock.nsecsElapsed()) / 1e6;
    bare.order = order.hash;
    return bare;
}

// The floor for the stored vectors an open loads: every vector row of
// `model` read through a plain read-only sqlite3 connection, each blob copied
// into one flat array of floats (what a search over them needs at least).
struct BareVectors
{
    double ms = 0;
    qint64 rows = 0;
};

BareVectors bareStoredVectorsRead(const QString &path, const QString &model)
{
    BareVectors bare;
    QElapsedTimer clock;
    clock.start();
    sqlite3 *db = bareOpen(path);
    sqlite3_stmt *s = barePrepare(db, QStringLiteral("SELECT clipId, target, vector FROM clipEmbedding WHERE model = ?"));
    const QByteArray modelText = model.toUtf8();
    sqlite3_bind_text(s, 1, modelText.constData(), int(modelText.size()), SQLITE_TRANSIENT);
    std::vector<float> floats;
    qint64 checksum = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        checksum += sqlite3_column_bytes(s, 0) + sqlite3_column_bytes(s, 1);
        const int bytes = sqlite3_column_bytes(s, 2);
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(s, 2));
        const std::size_t at = floats.size();
        floats.resize(at + std::size_t(bytes) / sizeof(float));
        if (bytes > 0)
            std::memcpy(floats.data() + at, blob, std::size_t(bytes / 4) * sizeof(float));
        ++bare.rows;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    benchmark::DoNotOptimize(checksum);
    benchmark::DoNotOptimize(floats.data());
    bare.ms = double(clock.nsecsElapsed()) / 1e6;
    return bare;
}

qint64 bareCount(const QString &path, const QString &sql, const QVariantList &values)
{
    const std::shared_ptr<AppDatabase> db = Library::openOrCreate(path).database();
    return db->read([&](Connection &c) {
        Statement s = c.prepare(sql);
        for (int i = 0; i < values.size(); ++i)
            s.bind(i + 1, values[i]);
        return s.step() ? s.int64(0) : qint64(-1);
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

// The load average over the last minute, as /proc/loadavg gives it.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').value(0));
}

// An open whose work has not all landed by then never will: the benchmark
// says what is missing and stops.
constexpr double kOpenGiveUpMs = 90000;

// Runs the event loop until the window is on screen.
void waitUntilExposed(QWidget &window)
{
    QElapsedTimer clock;
    clock.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// Opening the library as the application does: a browser window first, on
// screen, then the library in a fresh store with the application's embedder
// (whose stored vectors the library holds, see storeApplicationVectors())
// and the application's timers. Each iteration reads the rows that window
// lists bare first (the baseline, in the same run) and then times, from
// open():
//   - first_list_ms: the window's first clips published (the head of its
//     first list);
//   - whole_list_ms: the whole list in, and its ratio to the bare read;
//   - counts_ms: the sidebar counts in;
//   - vectors_ms: the stored vectors loaded, beside a bare read of the
//     same rows into one array of floats;
//   - fuzzy_ms, and the iteration's time: all of that and the fuzzy index
//     holding every clip;
//   - the longest stall of the event loop before the first clips and after
//     them;
//   - the peak resident memory of the process while opening (the first
//     iteration runs in a process that has opened nothing else; the
//     benchmark runs first for that) and the resident memory after.
// It fails unless the window lists the bare read's clips in its order and
// the counts are what plain counts give, and unless it loaded every stored
// vector the bare read found.
void Open_ToFirstList(benchmark::State &state)
{
    const QString path = g_path;
    dropHashVectors(path);
    // The application's own timers while it opens; the other benchmarks
    // move the manual clock by hand.
    Scheduler::install(nullptr);
    const auto manualClockAgain = qScopeGuard([]() { Scheduler::install(g_scheduler); });
    const qint64 clips = synthetic::clipCount();
    const qint64 allCount = bareCount(path, QStringLiteral("SELECT COUNT(*) FROM mediaItem"));
    double longestBefore = 0, longestAfter = 0, peakMB = 0, firstOpenPeakMB = 0;
    double firstList = 0, wholeList = 0, counts = 0, vectors = 0, fuzzy = 0, bare = 0, ratio = 0, bareVectors = 0;
    const QString model = LibraryStore().embeddings().embedder().modelID();
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const BareRows bareRows = bareLibraryShelfRead(path);
        const BareVectors bareStored = bareStoredVectorsRead(path, model);
        state.ResumeTiming();

        bench::resetPeakResident();
        LibraryStore store;
        auto window = std::make_unique<BrowserWindow>(store, std::nullopt);
        window->show();
        waitUntilExposed(*window);
        BrowserState &browser = window->browser();
        const EmbeddingIndexer &indexer = store.embeddings();
        StallWatch watch;
        watch.tickMs = kWatchTickMs;
        QElapsedTimer clock;
        double firstAt = -1, wholeAt = -1, countsAt = -1, vectorsAt = -1, openWorkAt = -1, fuzzyAt = -1;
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
                if (countsAt < 0 && browser.sidebarCounts().all == clips)
                    countsAt = now;
                if (openWorkAt < 0 && indexer.isLoadingVectors())
                    openWorkAt = now;
                if (vectorsAt < 0 && !indexer.isLoadingVectors()
                    && indexer.index().count(FilterNode::TextTarget::prose()) > 0)
                    vectorsAt = now;
                if (fuzzyAt < 0 && store.fuzzyIndex().clipCount() == clips)
                    fuzzyAt = now;
                if (now > kOpenGiveUpMs) {
                    std::fprintf(stderr,
                                 "The open gave up after %.0f ms: first page %.1f, counts %.1f (%d clips), whole list "
                                 "%.1f (reloading %d), vectors %.1f (loading %d, %lld prose), fuzzy index %.1f "
                                 "(%lld clips, building %d)\n",
                                 now, firstAt, countsAt, browser.sidebarCounts().all, wholeAt,
                                 int(browser.isReloading()), vectorsAt, int(indexer.isLoadingVectors()),
                                 qlonglong(indexer.index().count(FilterNode::TextTarget::prose())), fuzzyAt,
                                 qlonglong(store.fuzzyIndex().clipCount()), int(store.isBuildingFuzzyIndex()));
                    return true;
                }
                return firstAt >= 0 && wholeAt >= 0 && countsAt >= 0 && vectorsAt >= 0 && fuzzyAt >= 0;
            });
        // Which of the open's reads overlapped which: each one's end, and
        // when the stored vectors' load began.
        std::fprintf(stderr,
                     "open phases (ms from open()): first page %.1f, vectors' load begun %.1f, counts %.1f, "
                     "whole list %.1f, vectors %.1f, fuzzy index %.1f; load %s\n",
                     firstAt, openWorkAt, countsAt, wholeAt, vectorsAt, fuzzyAt, qPrintable(loadAverage()));
        state.SetIterationTime(elapsed / 1000.0);
        state.PauseTiming();
        if (!bench::expect(state, firstAt >= 0 && wholeAt >= 0 && countsAt >= 0 && vectorsAt >= 0 && fuzzyAt >= 0,
                           QStringLiteral("the open did not finish its work within %1 ms").arg(kOpenGiveUpMs)))
            return;
        const SidebarSelection row = browser.sidebarSelection();
        if (!bench::expect(state,
                           row == SidebarSelection::shelf(Shelf::Library)
                               && browser.sortOrder() == ClipSortOrder::newestImportFirst(),
                           QStringLiteral("the window opened on another row or order than the bare read's "
                                          "(the Library shelf, newest import first)")))
            return;
        if (!bench::expect(state,
                           browser.items().size() == bareRows.clips && orderOf(browser.items()) == bareRows.order,
                           QStringLiteral("the window lists %1 clips, the bare read %2%3")
                               .arg(browser.items().size())
                               .arg(bareRows.clips)
                               .arg(browser.items().size() == bareRows.clips ? QStringLiteral(" in another order")
                                                                            : QString())))
            return;
        const SidebarCounts shown = browser.sidebarCounts();
        if (!bench::expect(state, shown.all == allCount && shown.count(Shelf::Library) == bareRows.clips,
                           QStringLiteral("the counts say %1 clips, %2 in the Library; plain counts %3 and %4")
                               .arg(shown.all)
                               .arg(shown.count(Shelf::Library))
                               .arg(allCount)
                               .arg(bareRows.clips)))
            return;
        qsizetype loadedVectors = 0;
        for (const FilterNode::TextTarget &target : indexer.index().targets())
            loadedVectors += indexer.index().count(target);
        if (!bench::expect(state, loadedVectors == bareStored.rows,
                           QStringLiteral("the open loaded %1 stored vectors, the bare read %2")
                               .arg(loadedVectors)
                               .arg(bareStored.rows)))
            return;
        if (iterations == 0)
            firstOpenPeakMB = bench::peakResidentMB();
        ++iterations;
        firstList += firstAt;
        wholeList += wholeAt;
        counts += countsAt;
        vectors += vectorsAt;
        fuzzy += fuzzyAt;
        bare += bareRows.ms;
        bareVectors += bareStored.ms;
        ratio += wholeAt / bareRows.ms;
        longestBefore = std::max(longestBefore, watch.longestBeforeMarkMs());
        longestAfter = std::max(longestAfter, watch.longestSinceMarkMs);
        peakMB = std::max(peakMB, bench::peakResidentMB());
        state.counters["clips_listed"] = double(bareRows.clips);
        state.counters["rss_MB"] = residentMB();
        // The window goes before its store, as in the application.
        window.reset();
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
    state.counters["vectors_ms"] = vectors / iterations;
    state.counters["vectors_bare_read_ms"] = bareVectors / iterations;
    state.counters["fuzzy_ms"] = fuzzy / iterations;
    state.counters["stall_before_first_ms"] = longestBefore;
    state.counters["stall_after_first_ms"] = longestAfter;
    state.counters["peak_rss_MB"] = peakMB;
    // A newcomer's open: the first, in a process that has opened nothing
    // (later ones start from what the allocator kept of the earlier ones).
    state.counters["peak_rss_first_open_MB"] = firstOpenPeakMB;
}

// The stored vectors' load without a window: the library opened in a
// fresh store with the application's embedder and its open work begun at
// once (as a window's first list begins it), timed until the vectors are
// loaded, beside the bare read of the same rows. What is left of the open's
// ratio beside this one is the window's list and counts read at the same
// time; the fuzzy index's read and the embedder's warm-up run here too.
void Part_StoredVectorsLoad(benchmark::State &state)
{
    const QString path = g_path;
    const QString model = LibraryStore().embeddings().embedder().modelID();
    double ours = 0, bare = 0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const BareVectors bareStored = bareStoredVectorsRead(path, model);
        state.ResumeTiming();
        LibraryStore store;
        QElapsedTimer clock;
        clock.start();
        store.open(path);
        store.noteFirstListRead();
        while (store.embeddings().isLoadingVectors())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        const EmbeddingIndex &index = store.embeddings().index();
        qsizetype loaded = 0;
        for (const FilterNode::TextTarget &target : index.targets())
            loaded += index.count(target);
        if (!bench::expect(state, loaded == bareStored.rows,
                           QStringLiteral("the store loaded %1 stored vectors, the bare read %2")
                               .arg(loaded)
                               .arg(bareStored.rows)))
            return;
        while (store.isBuildingFuzzyIndex())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        store.close();
        ++iterations;
        ours += ms;
        bare += bareStored.ms;
        state.ResumeTiming();
    }
    if (iterations == 0)
        return;
    state.counters["vectors_ms"] = ours / iterations;
    state.counters["vectors_bare_read_ms"] = bare / iterations;
}

// The marker, in the library's folder, of the application embedder's
// vectors stored for every clip (by storeApplicationVectors()).
QString storedVectorsMarker(const QString &path, const QString &model)
{
    const QByteArray digest = QCryptographicHash::hash(model.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(path).filePath(QStringLiteral(".stored-vectors-%1").arg(QString::fromLatin1(digest.left(12))));
}

// Embeds every clip of the library with the application's embedder and
// stores the vectors, as the application does after an import: the open
// then loads them, as the application's every later open does. Runs in a
// process of its own (the benchmark calls itself with kStoreVectorsArgument
// when the marker is missing), so the open's peak memory stays its own.
// Answers the process's exit status.
const char *const kStoreVectorsArgument = "--store-application-vectors";
int storeApplicationVectors(const QString &path)
{
    LibraryStore store;
    store.open(path);
    EmbeddingIndexer &indexer = store.embeddings();
    while (indexer.isLoadingVectors() || store.isBuildingFuzzyIndex())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const auto embedded = [&]() {
        return indexer.index().count(FilterNode::TextTarget::prose()) + indexer.withoutProse();
    };
    if (embedded() < synthetic::clipCount()) {
        std::fprintf(stderr, "Embedding the library's clips with the application's embedder once …\n");
        indexer.reconcile();
        using Kind = EmbeddingIndexer::Status::Kind;
        // Done when a run was seen and settled (clips whose text cannot be
        // embedded stay without a vector) or every clip has one. No timed
        // wait runs here unless the manual clock is moved on.
        bool ran = false;
        for (;;) {
            g_scheduler->advance(EmbeddingIndexer::kReconcileDelay);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            const Kind kind = indexer.status().kind;
            if (kind == Kind::Preparing || kind == Kind::Indexing)
                ran = true;
            else if (kind == Kind::Unavailable
                     || (kind == Kind::Ready && (ran || embedded() >= synthetic::clipCount())))
                break;
        }
        if (indexer.status().kind == Kind::Unavailable) {
            std::fprintf(stderr, "The embedder is unavailable: %s\n", qPrintable(indexer.status().message));
            return 1;
        }
    }
    QFile marker(storedVectorsMarker(path, indexer.embedder().modelID()));
    return marker.open(QIODevice::WriteOnly) ? 0 : 1;
}

// Has the library's vectors stored by a process of its own, once.
bool ensureApplicationVectors(const QString &path)
{
    const QString model = LibraryStore().embeddings().embedder().modelID();
    if (QFileInfo::exists(storedVectorsMarker(path, model)))
        return true;
    return QProcess::execute(QCoreApplication::applicationFilePath(),
                             {QString::fromLatin1(kStoreVectorsArgument)})
           == 0;
}

void ensureStores()
{
    if (g.store)
        return;
    g.path = g_path;
    const BrowserRequest allShelf{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt};

    // The application's embedder, for meaning search: the library holds its
    // stored vectors (storeApplicationVectors()).
    g.meaningStoreOwner = std::make_unique<LibraryStore>(LibraryStore::Options{});
    g.meaningStore = g.meaningStoreOwner.get();
    g.meaningStore->open(g.path);
    g.meaningBrowserOwner = std::make_unique<BrowserState>(*g.meaningStore, allShelf);
    g.meaningBrowser = g.meaningBrowserOwner.get();
    g.meaningStore->fillEntryCache();
    while (!g.meaningStore->isEntryCacheReady() || g.meaningStore->embeddings().isLoadingVectors()
           || g.meaningStore->isBuildingFuzzyIndex())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);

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
BENCHMARK(Part_StoredVectorsLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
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
BENCHMARK(BareRead_AllShelfByName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BareRead_SavedViewThreeConditions)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BareRead_SearchByName)->Unit(benchmark::kMillisecond)->Iterations(5);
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
BENCHMARK(Part_SavedViewIds)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_EntriesFromCache)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_ListingByName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Part_EntryCacheFill)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // No timed wait runs but the open's: the embedding indexer never starts
    // embedding the 100,000 clips while the benchmark measures.
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    g_scheduler = &scheduler;

    g_path = synthetic::cachedLibrary();
    if (argc > 1 && qstrcmp(argv[1], kStoreVectorsArgument) == 0)
        return storeApplicationVectors(g_path);
    if (!ensureApplicationVectors(g_path))
        std::fprintf(stderr, "The library holds no vectors of the application's embedder: the open loads none.\n");
    using bench::Goal;
    using bench::measure;
    // The open, each beside the bare read of the rows its window lists.
    measure("Open: first page of clips shown", "Open_ToFirstList#first_list_ms", "Open_ToFirstList#bare_read_ms",
            Goal::atMost(1000), "ms");
    measure("Open: whole list, against the bare read", "Open_ToFirstList#whole_list_ms",
            "Open_ToFirstList#bare_read_ms", Goal::within(2.0), "ms");
    measure("Open: sidebar counts", "Open_ToFirstList#counts_ms", "Open_ToFirstList#bare_read_ms", Goal::atMost(300),
            "ms");
    measure("Open: stored vectors ready, against their bare read", "Open_ToFirstList#vectors_ms",
            "Open_ToFirstList#vectors_bare_read_ms", Goal::within(2.0), "ms");
    measure("Open, part: stored vectors load without a window, against their bare read",
            "Part_StoredVectorsLoad#vectors_ms", "Part_StoredVectorsLoad#vectors_bare_read_ms", Goal::within(2.0),
            "ms");
    measure("Open: longest stall before the first page", "Open_ToFirstList#stall_before_first_ms",
            "Open_ToFirstList#bare_read_ms", Goal::atMost(200), "ms");
    measure("Open: longest stall after the first page", "Open_ToFirstList#stall_after_first_ms",
            "Open_ToFirstList#bare_read_ms", Goal::atMost(50), "ms");
    measure("Open: peak resident memory of the first open", "Open_ToFirstList#peak_rss_first_open_MB",
            "Open_ToFirstList#rss_MB", Goal::atMost(500), "MB");
    // Cached reloads, each beside the same reload through a store that reads
    // every entry again.
    // Reloads, each beside a bare sqlite3 read of the rows of the clips it
    // listed.
    measure("Reload: All shelf by name", "Reload_AllShelfByName/cached", "BareRead_AllShelfByName", Goal::atMost(300));
    measure("Reload: saved view with three conditions", "Reload_SavedViewThreeConditions/cached",
            "BareRead_SavedViewThreeConditions", Goal::atMost(300));
    measure("Reload: search by name", "Reload_SearchByName/cached", "BareRead_SearchByName", Goal::atMost(300));
    measure("Reload: meaning search", "Reload_MeaningSearch", "BareRead_AllShelfByName", Goal::atMost(300));
    const int status = bench::run(argc, argv);
    // The windows go before their stores.
    g.meaningBrowserOwner.reset();
    g.plainBrowserOwner.reset();
    g.browserOwner.reset();
    g = Stores{};
    Scheduler::install(nullptr);
    return status;
}
