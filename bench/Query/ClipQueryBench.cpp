// Listing and counting clips in the shared synthetic library of 100,000 clips
// (bench/SyntheticLibrary.h: 20 properties, 200 tags, highlights on a third
// of the clips, made once and cached outside the clone), each measured
// through ClipQuery and through the bare sqlite3 API running the same
// statements and reading the same rows into nothing but counters. The ratio
// of the two is what our records, maps and strings cost on top of SQLite;
// the "Paired" cases measure it most steadily.
//
//   cmake --build <dir> --target ClipQueryBench && <dir>/bin/ClipQueryBench
#include "Database/AppDatabase.h"
#include "Query/ClipQuery.h"
#include "Models/Highlight.h"
#include "Models/MediaItem.h"
#include "../BenchHarness.h"
#include "../SyntheticLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <sqlite3.h>

using namespace frondel;

namespace {

struct QueryLibrary
{
    std::shared_ptr<AppDatabase> db;
    QList<qint64> tagIds;
    QList<qint64> scaleFields;
    sqlite3 *bare = nullptr; // a plain read-only connection on the same file
};

QueryLibrary *g_library = nullptr;

// --- The bare sqlite3 side -------------------------------------------------

sqlite3_stmt *prepareBare(const SqlFragment::Rendered &r)
{
    sqlite3_stmt *s = nullptr;
    const QByteArray sql = r.sql.toUtf8();
    if (sqlite3_prepare_v2(g_library->bare, sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK)
        qFatal("prepare: %s in %s", sqlite3_errmsg(g_library->bare), sql.left(300).constData());
    for (int i = 0; i < r.values.size(); ++i) {
        const QVariant &v = r.values[i];
        if (v.typeId() == QMetaType::QString) {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(s, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(s, i + 1, v.toLongLong());
        }
    }
    return s;
}

// Steps through every row, touching every column; returns the row count.
qint64 drain(sqlite3_stmt *s, qint64 &checksum)
{
    qint64 rows = 0;
    const int columns = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_INTEGER:
                checksum += sqlite3_column_int64(s, i);
                break;
            case SQLITE_FLOAT:
                checksum += qint64(sqlite3_column_double(s, i));
                break;
            case SQLITE_TEXT:
                checksum += sqlite3_column_bytes(s, i) + (sqlite3_column_text(s, i)[0]);
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(s);
    return rows;
}

// The statements of ClipQuery::loadEntries, run bare.
qint64 bareListing(const SidebarSelection &selection, const ClipSortOrder &order, const ActiveFilters &filters)
{
    qint64 checksum = 0;
    sqlite3_exec(g_library->bare, "BEGIN", nullptr, nullptr, nullptr);
    QVariantList ids;
    {
        sqlite3_stmt *s = prepareBare(ClipQuery::listingStatement(selection, order, filters, {}).render());
        while (sqlite3_step(s) == SQLITE_ROW)
            ids.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)),
                                         sqlite3_column_bytes(s, 0)));
        sqlite3_finalize(s);
    }
    // clipEntries(): a list this long is bound, or the tables are scanned
    // when it covers an eighth of the library or more; the same choice here.
    qint64 rows = 0;
    {
        sqlite3_stmt *s = prepareBare(SqlFragment(QStringLiteral("SELECT COUNT(*) FROM mediaItem")).render());
        if (sqlite3_step(s) == SQLITE_ROW)
            rows = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    const bool scan = ids.size() > SqlFragment::kMaxPlaceholders && qint64(ids.size()) * 8 >= rows;
    SqlFragment clips(MediaItem::selectSql());
    SqlFragment highlights(Highlight::selectSql());
    if (!scan) {
        clips.append(QStringLiteral(" WHERE \"id\" IN "));
        clips.bindList(ids);
        highlights.append(QStringLiteral(" WHERE \"clipId\" IN "));
        highlights.bindList(ids);
        highlights.append(QStringLiteral(" ORDER BY \"sortIndex\", \"inSeconds\""));
    }
    drain(prepareBare(clips.render()), checksum);
    drain(prepareBare(highlights.render()), checksum);
    SqlFragment primary(QStringLiteral("SELECT id FROM field WHERE type = 'scale' ORDER BY sortIndex, name LIMIT 1"));
    drain(prepareBare(primary.render()), checksum);
    SqlFragment ratings(QStringLiteral("SELECT mediaItemId AS id, intValue FROM mediaFieldValue\n"
                                       "WHERE fieldId = "));
    ratings.bind(g_library->scaleFields.first());
    ratings.append(QStringLiteral(" AND intValue IS NOT NULL"));
    drain(prepareBare(ratings.render()), checksum);
    drain(prepareBare(SqlFragment(QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption")).render()),
          checksum);
    drain(prepareBare(SqlFragment(QStringLiteral(
                                      "SELECT mediaItemId, fieldId, boolValue, intValue, textValue FROM mediaFieldValue"))
                          .render()),
          checksum);
    sqlite3_exec(g_library->bare, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(checksum);
    return ids.size();
}

// --- The cases ---------------------------------------------------------------

const ClipSortOrder kByName{ClipSortKey::of(ClipSortKey::Kind::Name), true};
const ClipSortOrder kByDuration{ClipSortKey::of(ClipSortKey::Kind::Duration), false};

ActiveFilters threeConditions()
{
    const QList<qint64> &tags = g_library->tagIds;
    return ActiveFilters{FilterNode::group(
        FilterNode::GroupOp::All,
        {FilterNode::tags(std::nullopt, FilterNode::TagMode::AnyOf, {tags[0], tags[12], tags[24], tags[36], tags[48]}),
         FilterNode::orientation(MediaItem::Orientation::Landscape),
         FilterNode::scale(g_library->scaleFields.first(), FilterNode::ScaleOp::AtLeast, 3)})};
}

// The first run of a case in the process pays for fresh memory and a cold
// page cache; it is timed apart (the "first_ms" counter) and the iterations
// measure what later reloads cost.
template <typename Fn>
double firstRunMs(Fn &&fn)
{
    QElapsedTimer timer;
    timer.start();
    fn();
    return double(timer.nsecsElapsed()) / 1e6;
}

void runListing(benchmark::State &state, const SidebarSelection &selection, const ClipSortOrder &order,
                const ActiveFilters &filters)
{
    const auto load = [&] {
        return g_library->db->read(
            [&](Connection &c) { return ClipQuery::loadEntries(selection, order, filters, {}, c); });
    };
    state.counters["first_ms"] = firstRunMs(load);
    qint64 listed = 0;
    for (auto _ : state) {
        ClipQuery::Listing listing = load();
        listed = listing.entries.size();
        benchmark::DoNotOptimize(listing);
        // Freeing the result is the caller's business (a browser frees the
        // previous listing when it publishes the next): not timed.
        state.PauseTiming();
        listing = {};
        state.ResumeTiming();
    }
    state.counters["clips"] = double(listed);
}

void runBare(benchmark::State &state, const SidebarSelection &selection, const ClipSortOrder &order,
             const ActiveFilters &filters)
{
    state.counters["first_ms"] = firstRunMs([&] { bareListing(selection, order, filters); });
    qint64 listed = 0;
    for (auto _ : state)
        listed = bareListing(selection, order, filters);
    state.counters["clips"] = double(listed);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// ClipQuery and the bare read one right after the other in every iteration,
// so that both meet the machine in the same mood: the counters give each
// one's median and the median of the iterations' ratios, which a slow
// stretch of a shared machine moves far less than it moves either time.
void runPaired(benchmark::State &state, const SidebarSelection &selection, const ClipSortOrder &order,
               const ActiveFilters &filters)
{
    std::vector<double> ours, bare, ratios;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ClipQuery::Listing listing = g_library->db->read(
            [&](Connection &c) { return ClipQuery::loadEntries(selection, order, filters, {}, c); });
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(listing);
        listing = {}; // as a browser frees its previous listing: not counted
        timer.restart();
        bareListing(selection, order, filters);
        bare.push_back(double(timer.nsecsElapsed()) / 1e6);
        ratios.push_back(ours.back() / bare.back());
    }
    state.counters["clipquery_ms"] = median(ours);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(ratios);
}

void AllShelfByName_Paired(benchmark::State &state)
{
    runPaired(state, SidebarSelection::shelf(Shelf::All), kByName, {});
}
void SavedViewByDuration_Paired(benchmark::State &state)
{
    runPaired(state, SidebarSelection::view(1), kByDuration, threeConditions());
}

void AllShelfByName_ClipQuery(benchmark::State &state)
{
    runListing(state, SidebarSelection::shelf(Shelf::All), kByName, {});
}
void AllShelfByName_Bare(benchmark::State &state)
{
    runBare(state, SidebarSelection::shelf(Shelf::All), kByName, {});
}
void SavedViewByDuration_ClipQuery(benchmark::State &state)
{
    runListing(state, SidebarSelection::view(1), kByDuration, threeConditions());
}
void SavedViewByDuration_Bare(benchmark::State &state)
{
    runBare(state, SidebarSelection::view(1), kByDuration, threeConditions());
}

void SidebarCounts_ClipQuery(benchmark::State &state)
{
    state.counters["first_ms"] = firstRunMs(
        [] { g_library->db->read([](Connection &c) { return ClipQuery::sidebarCounts(c); }); });
    for (auto _ : state) {
        const SidebarCounts counts = g_library->db->read([](Connection &c) { return ClipQuery::sidebarCounts(c); });
        benchmark::DoNotOptimize(counts);
    }
}

// The seven aggregate statements the counts were once read with, run bare:
// the baseline the one-pass counting is measured against.
void SidebarCounts_SevenAggregatesBare(benchmark::State &state)
{
    static const char *kStatements[] = {
        "SELECT COUNT(*) FROM mediaItem",
        "SELECT status, COUNT(*) AS n FROM mediaItem GROUP BY status",
        "SELECT COUNT(*) FROM mediaItem WHERE aiState IN ('queued', 'processing')",
        "SELECT COUNT(*) FROM mediaItem WHERE aiError IS NOT NULL",
        "SELECT optionId, COUNT(DISTINCT mediaItemId) AS n FROM mediaFieldOption\n"
        "WHERE mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive') GROUP BY optionId",
        "SELECT fieldId, boolValue, COUNT(DISTINCT mediaItemId) AS n\n"
        "FROM mediaFieldValue WHERE boolValue IS NOT NULL\n"
        "  AND mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive')\n"
        "GROUP BY fieldId, boolValue",
        "SELECT fieldId, intValue, COUNT(DISTINCT mediaItemId) AS n\n"
        "FROM mediaFieldValue WHERE intValue IS NOT NULL\n"
        "  AND mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive')\n"
        "GROUP BY fieldId, intValue",
    };
    const auto counts = [] {
        qint64 checksum = 0;
        sqlite3_exec(g_library->bare, "BEGIN", nullptr, nullptr, nullptr);
        for (const char *sql : kStatements)
            drain(prepareBare(SqlFragment(QString::fromLatin1(sql)).render()), checksum);
        sqlite3_exec(g_library->bare, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(checksum);
    };
    state.counters["first_ms"] = firstRunMs(counts);
    for (auto _ : state)
        counts();
}

// Three runs of three iterations each, reported with their minimum too:
// on a shared virtual machine a whole run is now and then far slower than
// the others, for reasons that have nothing to do with the code.
void configure(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->Repetitions(3)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
}

} // namespace

BENCHMARK(AllShelfByName_Paired)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(AllShelfByName_ClipQuery)->Apply(configure);
BENCHMARK(AllShelfByName_Bare)->Apply(configure);
BENCHMARK(SavedViewByDuration_Paired)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(SavedViewByDuration_ClipQuery)->Apply(configure);
BENCHMARK(SavedViewByDuration_Bare)->Apply(configure);
BENCHMARK(SidebarCounts_ClipQuery)->Apply(configure);
BENCHMARK(SidebarCounts_SevenAggregatesBare)->Apply(configure);

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    QCoreApplication app(argc, argv);

    QueryLibrary library;
    const QString path = synthetic::cachedLibrary() + QStringLiteral("/library.db");
    library.db = AppDatabase::open(path);
    library.db->read([&](Connection &c) {
        c.forEach(QStringLiteral("SELECT id FROM fieldOption ORDER BY id"),
                  [&](const Statement &s) { library.tagIds.append(s.int64(0)); });
        c.forEach(QStringLiteral("SELECT id FROM field WHERE type = 'scale' ORDER BY sortIndex"),
                  [&](const Statement &s) { library.scaleFields.append(s.int64(0)); });
    });
    if (sqlite3_open_v2(path.toUtf8().constData(), &library.bare, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        qFatal("open: %s", sqlite3_errmsg(library.bare));
    // The bare connection gets what the pool's connections get: no mutex
    // around each call and the same page cache (which is also what a sort
    // may hold in memory).
    const qint64 cacheSize =
        *library.db->read([](Connection &c) { return c.scalarInt(QStringLiteral("PRAGMA cache_size")); });
    sqlite3_exec(library.bare, QStringLiteral("PRAGMA cache_size = %1").arg(cacheSize).toUtf8().constData(), nullptr,
                 nullptr, nullptr);
    g_library = &library;

    bench::measure("All-shelf listing by name, against a bare read of the same rows", "AllShelfByName_Paired#clipquery_ms",
                   "AllShelfByName_Paired#bare_ms", bench::Goal::within(2.0), "ms");
    bench::measure("Saved-view listing by duration, against a bare read of the same rows",
                   "SavedViewByDuration_Paired#clipquery_ms", "SavedViewByDuration_Paired#bare_ms",
                   bench::Goal::within(2.0), "ms");
    const int status = bench::run(argc, argv);
    sqlite3_close(library.bare);
    return status;
}
