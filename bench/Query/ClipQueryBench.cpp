// Listing and counting clips in the shared synthetic library of 100,000 clips
// (bench/SyntheticLibrary.h: 20 properties, 200 tags, highlights on a third
// of the clips, made once and cached outside the clone), each measured
// through ClipQuery and through the bare sqlite3 API running statements
// written by hand for the same clips (none of ours) and reading their rows
// into nothing but counters. The ratio
// of the two is what our records, maps and strings cost on top of SQLite;
// the "Paired" cases measure it most steadily. Every listing is checked
// against the bare read: the same clip ids in the same order (every sort
// key ends on the clip id, so the order is defined), else the run stops.
//
// The sidebar counts are measured against the same numbers worked out by
// plain aggregate statements through the bare sqlite3 API, and checked
// against them (clips, AI states, every tag's count).
//
//   cmake --build <dir> --target ClipQueryBench && <dir>/bin/ClipQueryBench
#include "Database/AppDatabase.h"
#include "Query/ClipQuery.h"
#include "Models/Highlight.h"
#include "Models/MediaItem.h"
#include "../BareSqlite.h"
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

// A statement written by hand, on the bare connection.
sqlite3_stmt *prepareBare(const QByteArray &sql)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(g_library->bare, sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK)
        qFatal("prepare: %s in %s", sqlite3_errmsg(g_library->bare), sql.left(300).constData());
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

// What a person would write with the sqlite3 API alone for the window's
// list: the ids of the clips in the order asked, then every column of those
// clips, their highlights, their ratings, tags and values, all by hand,
// without any statement of ours. `where` and `orderBy` are SQL on
// mediaItem; the listed ids in their order.
QStringList bareListing(const QByteArray &where, const QByteArray &orderBy)
{
    qint64 checksum = 0;
    sqlite3 *db = g_library->bare;
    const auto prepare = [](const QByteArray &sql) { return prepareBare(sql); };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    QStringList listed;
    {
        sqlite3_stmt *s = prepare("SELECT id FROM mediaItem" + (where.isEmpty() ? QByteArray() : " WHERE " + where)
                                  + " ORDER BY " + orderBy);
        while (sqlite3_step(s) == SQLITE_ROW)
            listed.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)),
                                            sqlite3_column_bytes(s, 0)));
        sqlite3_finalize(s);
    }
    // The listed clips' rows: the whole tables for the whole library, else
    // found through their ids, bound as one JSON array.
    const bool whole = where.isEmpty();
    QByteArray json = "[";
    if (!whole) {
        for (qsizetype i = 0; i < listed.size(); ++i)
            json += (i ? ",\"" : "\"") + listed[i].toLatin1() + '"';
    }
    json += ']';
    const auto bound = [&](const QByteArray &sql) {
        sqlite3_stmt *s = prepare(sql);
        if (!whole)
            sqlite3_bind_text(s, 1, json.constData(), int(json.size()), SQLITE_STATIC);
        return s;
    };
    drain(bound(whole ? "SELECT * FROM mediaItem"
                      : "SELECT m.* FROM json_each(?1) j JOIN mediaItem m ON m.id = j.value"),
          checksum);
    drain(bound(whole ? "SELECT * FROM highlight ORDER BY sortIndex, inSeconds"
                      : "SELECT h.* FROM json_each(?1) j JOIN highlight h ON h.clipId = j.value "
                        "ORDER BY h.sortIndex, h.inSeconds"),
          checksum);
    drain(prepare("SELECT mediaItemId, intValue FROM mediaFieldValue WHERE fieldId = "
                  + QByteArray::number(g_library->scaleFields.first()) + " AND intValue IS NOT NULL"),
          checksum);
    drain(prepare("SELECT mediaItemId, optionId FROM mediaFieldOption"), checksum);
    drain(prepare("SELECT mediaItemId, fieldId, boolValue, intValue, textValue FROM mediaFieldValue"), checksum);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(checksum);
    return listed;
}

QStringList idsOf(const EntryList &entries)
{
    QStringList ids;
    ids.reserve(entries.size());
    for (const LibraryEntry &entry : entries)
        ids.append(entry.id());
    return ids;
}

// Stops the run unless ClipQuery `listed` the clips of `expected`, in its
// order.
bool expectSameRows(benchmark::State &state, const QStringList &listed, const QStringList &expected)
{
    const auto differs = std::mismatch(listed.cbegin(), listed.cend(), expected.cbegin(), expected.cend());
    return bench::expect(state, listed == expected,
                         QStringLiteral("ClipQuery listed %1 clips, the bare read %2; they first differ at row %3")
                             .arg(listed.size())
                             .arg(expected.size())
                             .arg(differs.first - listed.cbegin()));
}

// --- The cases ---------------------------------------------------------------

const ClipSortOrder kByName{ClipSortKey::of(ClipSortKey::Kind::Name), true};
const ClipSortOrder kByDuration{ClipSortKey::of(ClipSortKey::Kind::Duration), false};

// The two cases by hand.
const QByteArray kBareByName = "COALESCE(NULLIF(name, ''), filename) COLLATE NOCASE ASC, id ASC";
const QByteArray kBareByDuration = "durationSeconds DESC NULLS LAST, importedAt DESC, id ASC";

QByteArray bareThreeConditions()
{
    const QList<qint64> &tags = g_library->tagIds;
    return "status <> 'archive' AND id IN (SELECT mediaItemId FROM mediaFieldOption WHERE optionId IN ("
           + QByteArray::number(tags[0]) + "," + QByteArray::number(tags[12]) + "," + QByteArray::number(tags[24])
           + "," + QByteArray::number(tags[36]) + "," + QByteArray::number(tags[48])
           + ")) AND width > height AND id IN (SELECT mediaItemId FROM mediaFieldValue WHERE fieldId = "
           + QByteArray::number(g_library->scaleFields.first()) + " AND intValue >= 3)";
}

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
                const ActiveFilters &filters, const QByteArray &bareWhere, const QByteArray &bareOrder)
{
    const auto load = [&] {
        return g_library->db->read(
            [&](Connection &c) { return ClipQuery::loadEntries(selection, order, filters, {}, c); });
    };
    state.counters["first_ms"] = firstRunMs(load);
    const QStringList expected = bareListing(bareWhere, bareOrder);
    for (auto _ : state) {
        ClipQuery::Listing listing = load();
        benchmark::DoNotOptimize(listing);
        // Checking and freeing the result are not timed (a browser frees
        // the previous listing when it publishes the next).
        state.PauseTiming();
        if (!expectSameRows(state, idsOf(listing.entries), expected))
            return;
        listing = {};
        state.ResumeTiming();
    }
    state.counters["clips"] = double(expected.size());
}

void runBare(benchmark::State &state, const QByteArray &bareWhere, const QByteArray &bareOrder)
{
    state.counters["first_ms"] = firstRunMs([&] { bareListing(bareWhere, bareOrder); });
    qsizetype listed = 0;
    for (auto _ : state)
        listed = bareListing(bareWhere, bareOrder).size();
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
               const ActiveFilters &filters, const QByteArray &bareWhere, const QByteArray &bareOrder)
{
    std::vector<double> ours, bare, ratios;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ClipQuery::Listing listing = g_library->db->read(
            [&](Connection &c) { return ClipQuery::loadEntries(selection, order, filters, {}, c); });
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(listing);
        const QStringList listed = idsOf(listing.entries);
        listing = {}; // as a browser frees its previous listing: not counted
        timer.restart();
        const QStringList expected = bareListing(bareWhere, bareOrder);
        bare.push_back(double(timer.nsecsElapsed()) / 1e6);
        ratios.push_back(ours.back() / bare.back());
        // A listing that lost rows would look faster: it must hold what the
        // bare read listed.
        if (!expectSameRows(state, listed, expected))
            return;
        state.counters["clips"] = double(expected.size());
    }
    state.counters["clipquery_ms"] = median(ours);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(ratios);
}

void AllShelfByName_Paired(benchmark::State &state)
{
    runPaired(state, SidebarSelection::shelf(Shelf::All), kByName, {}, {}, kBareByName);
}
void SavedViewByDuration_Paired(benchmark::State &state)
{
    runPaired(state, SidebarSelection::view(1), kByDuration, threeConditions(), bareThreeConditions(), kBareByDuration);
}

void AllShelfByName_ClipQuery(benchmark::State &state)
{
    runListing(state, SidebarSelection::shelf(Shelf::All), kByName, {}, {}, kBareByName);
}
void AllShelfByName_Bare(benchmark::State &state)
{
    runBare(state, {}, kBareByName);
}
void SavedViewByDuration_ClipQuery(benchmark::State &state)
{
    runListing(state, SidebarSelection::view(1), kByDuration, threeConditions(), bareThreeConditions(), kBareByDuration);
}
void SavedViewByDuration_Bare(benchmark::State &state)
{
    runBare(state, bareThreeConditions(), kBareByDuration);
}

// The sidebar's numbers as plain aggregate statements through the bare
// sqlite3 API: what a person with the sqlite3 tool would run for them.
struct BareCounts
{
    qint64 all = 0, withAI = 0, aiFailed = 0;
    QHash<qint64, qint64> byTag;
};

BareCounts bareCounts()
{
    static const char *kByStatus = "SELECT status, COUNT(*) AS n FROM mediaItem GROUP BY status";
    static const char *kByValue[] = {
        "SELECT fieldId, boolValue, COUNT(DISTINCT mediaItemId) AS n\n"
        "FROM mediaFieldValue WHERE boolValue IS NOT NULL\n"
        "  AND mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive')\n"
        "GROUP BY fieldId, boolValue",
        "SELECT fieldId, intValue, COUNT(DISTINCT mediaItemId) AS n\n"
        "FROM mediaFieldValue WHERE intValue IS NOT NULL\n"
        "  AND mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive')\n"
        "GROUP BY fieldId, intValue",
    };
    const auto number = [](const char *sql) {
        sqlite3_stmt *s = prepareBare(QByteArray(sql));
        const qint64 n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    };
    BareCounts counts;
    qint64 checksum = 0;
    sqlite3_exec(g_library->bare, "BEGIN", nullptr, nullptr, nullptr);
    counts.all = number("SELECT COUNT(*) FROM mediaItem");
    drain(prepareBare(QByteArray(kByStatus)), checksum);
    counts.withAI = number("SELECT COUNT(*) FROM mediaItem WHERE aiState IN ('queued', 'processing')");
    counts.aiFailed = number("SELECT COUNT(*) FROM mediaItem WHERE aiError IS NOT NULL");
    {
        sqlite3_stmt *s = prepareBare(
            "SELECT optionId, COUNT(DISTINCT mediaItemId) AS n FROM mediaFieldOption\n"
            "WHERE mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive') GROUP BY optionId");
        while (sqlite3_step(s) == SQLITE_ROW)
            counts.byTag.insert(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1));
        sqlite3_finalize(s);
    }
    for (const char *sql : kByValue)
        drain(prepareBare(QByteArray(sql)), checksum);
    sqlite3_exec(g_library->bare, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(checksum);
    return counts;
}

void SidebarCounts_ClipQuery(benchmark::State &state)
{
    // As the browser reads them: the tag links and values on readers beside.
    const auto read = [] {
        return g_library->db->read(
            [](Connection &c) { return ClipQuery::sidebarCounts(c, g_library->db->readsBeside()); });
    };
    state.counters["first_ms"] = firstRunMs(read);
    const BareCounts expected = bareCounts();
    for (auto _ : state) {
        const SidebarCounts counts = read();
        state.PauseTiming();
        bool sameTags = counts.byTag.size() == expected.byTag.size();
        for (auto it = expected.byTag.cbegin(); sameTags && it != expected.byTag.cend(); ++it)
            sameTags = counts.byTag.value(it.key(), -1) == it.value();
        if (!bench::expect(state,
                           counts.all == expected.all && counts.withAI == expected.withAI
                               && counts.aiFailed == expected.aiFailed && sameTags,
                           QStringLiteral("counts: %1 clips (bare read %2), %3 with the AI (%4), %5 failed (%6), "
                                          "%7 tags counted (%8)%9")
                               .arg(counts.all)
                               .arg(expected.all)
                               .arg(counts.withAI)
                               .arg(expected.withAI)
                               .arg(counts.aiFailed)
                               .arg(expected.aiFailed)
                               .arg(counts.byTag.size())
                               .arg(expected.byTag.size())
                               .arg(sameTags ? QString() : QStringLiteral(", a tag's count differs"))))
            return;
        state.ResumeTiming();
    }
}

void SidebarCounts_Bare(benchmark::State &state)
{
    state.counters["first_ms"] = firstRunMs(bareCounts);
    for (auto _ : state)
        benchmark::DoNotOptimize(bareCounts());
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
BENCHMARK(SidebarCounts_Bare)->Apply(configure);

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
    // The bare connection gets what the pool's connections get: no mutex
    // around each call and the same page cache (which is also what a sort
    // may hold in memory).
    library.bare = bench::openBareSqlite(path, *library.db, true);
    if (!library.bare)
        return 1;
    g_library = &library;

    bench::measure("All-shelf listing by name, against a bare read of the same rows", "AllShelfByName_Paired#clipquery_ms",
                   "AllShelfByName_Paired#bare_ms", bench::Goal::within(2.0), "ms");
    bench::measure("Saved-view listing by duration, against a bare read of the same rows",
                   "SavedViewByDuration_Paired#clipquery_ms", "SavedViewByDuration_Paired#bare_ms",
                   bench::Goal::within(2.0), "ms");
    bench::measure("Sidebar counts, beside plain aggregates of the same numbers", "SidebarCounts_ClipQuery",
                   "SidebarCounts_Bare", bench::Goal::atMost(300));
    const int status = bench::run(argc, argv);
    sqlite3_close(library.bare);
    return status;
}
