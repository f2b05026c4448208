// One condition of the filter builder on the All shelf of the cached
// 100,000-clip library (bench/SyntheticLibrary.h), for each kind of
// condition, each keeping about half the clips where the library allows:
//   - Condition/rating: the first scale property at least 2 (about 48%);
//   - Condition/yes_no: the first yes/no property not set (about 75%);
//   - Condition/tag_any: any of the first 46 tags (about 54%);
//   - Condition/tag_all: all of two tags of one property (a clip carries
//     three tags, so a few hundred clips: "all of" keeps no more in this
//     library);
//   - Condition/tag_none: none of the first 46 tags (about 46%);
//   - Condition/text: the description includes "a" (about 60%);
//   - Condition/date: imported on or after 13 December 2020 (about half);
//   - Condition/status: the status is Ready (about 60%).
// Each is given as the builder gives it (BrowserState::setFilters on a
// window's browser state, by name, with the store's entry cache filled as
// after an open), timed from the call until the list is published, with the
// longest stall of the event loop meanwhile; each iteration starts from the
// shelf without a condition (untimed). Beside each, Bare/<kind>: the ids of
// the same clips read with the bare sqlite3 API and SQL written by hand, on
// a connection of its own. Before it reports, each checks that the window
// listed exactly the clips the bare read found.
//
//   make bench && build/bin/ConditionListBench
#include "Browser/BrowserState.h"
#include "Library/Library.h"
#include "Models/SidebarSelection.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "../BareSqlite.h"
#include "../BenchHarness.h"
#include "../ProcessProbes.h"
#include "../SyntheticLibrary.h"
#include "../Views/Browser/ClipRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace frondel;

namespace {

constexpr int kHalfTags = 46;

struct Bench
{
    LibraryStore *store = nullptr;
    BrowserState *browser = nullptr;
    QString path;
    qint64 scaleField = 0, boolField = 0;
    QList<qint64> tags;       // every tag, by id
    QSet<qint64> twoOfAField; // two tags of the first property
};
Bench g;

// A condition: as the builder gives it, and as SQL by hand.
struct Condition
{
    FilterNode node;
    QByteArray sql;
};

QByteArray idList(const QList<qint64> &ids)
{
    QByteArrayList parts;
    for (qint64 id : ids)
        parts.append(QByteArray::number(id));
    return parts.join(',');
}

Condition conditionOf(const std::string &kind)
{
    const QList<qint64> half = g.tags.mid(0, kHalfTags);
    const QByteArray halfList = idList(half);
    if (kind == "rating")
        return {FilterNode::scale(g.scaleField, FilterNode::ScaleOp::AtLeast, 2),
                "SELECT mediaItemId FROM mediaFieldValue WHERE fieldId = " + QByteArray::number(g.scaleField)
                    + " AND intValue >= 2"};
    if (kind == "yes_no")
        return {FilterNode::boolean(g.boolField, BoolFilterState::NotSet),
                "SELECT id FROM mediaItem WHERE id NOT IN (SELECT mediaItemId FROM mediaFieldValue WHERE fieldId = "
                    + QByteArray::number(g.boolField) + " AND boolValue IS NOT NULL)"};
    if (kind == "tag_any")
        return {FilterNode::tags(std::nullopt, FilterNode::TagMode::AnyOf, QSet<qint64>(half.begin(), half.end())),
                "SELECT DISTINCT mediaItemId FROM mediaFieldOption WHERE optionId IN (" + halfList + ")"};
    if (kind == "tag_all") {
        const QList<qint64> two(g.twoOfAField.begin(), g.twoOfAField.end());
        return {FilterNode::tags(std::nullopt, FilterNode::TagMode::AllOf, g.twoOfAField),
                "SELECT mediaItemId FROM mediaFieldOption WHERE optionId IN (" + idList(two)
                    + ") GROUP BY mediaItemId HAVING count(*) = 2"};
    }
    if (kind == "tag_none")
        return {FilterNode::tags(std::nullopt, FilterNode::TagMode::NoneOf, QSet<qint64>(half.begin(), half.end())),
                "SELECT id FROM mediaItem WHERE id NOT IN (SELECT mediaItemId FROM mediaFieldOption WHERE optionId IN ("
                    + halfList + "))"};
    if (kind == "text")
        return {FilterNode::text(FilterNode::TextTarget::description(), FilterNode::TextMode::Includes,
                                 QStringLiteral("a")),
                "SELECT id FROM mediaItem WHERE instr(lower(description), 'a') > 0"};
    if (kind == "date") {
        const QDateTime from(QDate(2020, 12, 13), QTime(0, 0));
        return {FilterNode::date(FilterNode::DateField::Imported, FilterNode::DateOp::OnOrAfter, from, from),
                "SELECT id FROM mediaItem WHERE importedAt >= '"
                    + from.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1() + "'"};
    }
    return {FilterNode::status(FilterNode::MatchOp::Equals, ClipStatus::Ready),
            "SELECT id FROM mediaItem WHERE status = 'ready'"};
}

// The ids `sql` finds, on a read-only connection of its own.
QStringList bareIDs(const QByteArray &sql)
{
    QStringList ids;
    sqlite3 *db = bench::openBareSqlite(g.path + QStringLiteral("/library.db"), *g.store->library()->database(), true);
    if (!db)
        return ids;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW)
            ids.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)),
                                         sqlite3_column_bytes(s, 0)));
    }
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return ids;
}

bool settled() { return !g.browser->isReloading() && !g.browser->isSearching(); }

void waitSettled()
{
    QElapsedTimer waited;
    waited.start();
    while (!settled() && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

void Condition_(benchmark::State &state, const std::string &kind)
{
    const Condition condition = conditionOf(kind);
    double longest = 0;
    for (auto _ : state) {
        g.browser->setFilters(ActiveFilters{});
        waitSettled();
        bench::StallWatch watch;
        watch.tickMs = 1;
        bool given = false;
        const double ms = watch.run(
            [&]() {
                g.browser->setFilters(ActiveFilters{condition.node});
                given = true;
            },
            [&]() { return given && settled(); });
        state.SetIterationTime(ms / 1e3);
        longest = std::max(longest, watch.longestMs);
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["clips"] = double(g.browser->items().size());
    QStringList listed;
    for (const LibraryEntry &entry : g.browser->items())
        listed.append(entry.id());
    QStringList bare = bareIDs(condition.sql);
    listed.sort();
    bare.sort();
    bench::expect(state, listed == bare && !bare.isEmpty(),
                  QStringLiteral("the window listed %1 clips, the bare read found %2").arg(listed.size()).arg(bare.size()));
}

void Bare_(benchmark::State &state, const std::string &kind)
{
    const Condition condition = conditionOf(kind);
    QStringList ids;
    for (auto _ : state)
        ids = bareIDs(condition.sql);
    state.counters["clips"] = double(ids.size());
    bench::expect(state, !ids.isEmpty(), QStringLiteral("the bare read found nothing"));
}

const char *const kKinds[] = {"rating", "yes_no", "tag_any", "tag_all", "tag_none", "text", "date", "status"};

} // namespace

int main(int argc, char **argv)
{
    bench::prepareViewBench();
    QApplication app(argc, argv);
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    g.path = synthetic::cachedLibrary();
    LibraryStore store;
    BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    store.open(g.path);
    store.noteFirstListRead();
    // An open shows the Library shelf (ready clips only): the conditions
    // are given on All, as the bare reads count every clip.
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    g.store = &store;
    g.browser = &browser;
    browser.setSortOrder(ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Name), true});
    // The store's entries and word index, as an open leaves them.
    QElapsedTimer waited;
    waited.start();
    while ((!store.isEntryCacheReady() || store.isBuildingFuzzyIndex() || !settled()) && waited.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);

    QList<qint64> bools, scales, selects;
    for (const Field &field : store.fields()) {
        if (field.type == FieldType::Boolean)
            bools.append(field.id.value_or(0));
        else if (field.type == FieldType::Scale)
            scales.append(field.id.value_or(0));
        else if (field.type == FieldType::MultiSelect)
            selects.append(field.id.value_or(0));
    }
    g.boolField = bools.value(0);
    g.scaleField = scales.value(0);
    for (const FieldOption &tag : store.tags()) {
        if (!tag.id)
            continue;
        g.tags.append(*tag.id);
        if (!selects.isEmpty() && tag.fieldId == selects.first() && g.twoOfAField.size() < 2)
            g.twoOfAField.insert(*tag.id);
    }
    std::sort(g.tags.begin(), g.tags.end());

    static std::vector<std::string> names;
    for (const char *kind : kKinds) {
        benchmark::RegisterBenchmark((std::string("Condition/") + kind).c_str(),
                                     [k = std::string(kind)](benchmark::State &s) { Condition_(s, k); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(5);
        benchmark::RegisterBenchmark((std::string("Bare/") + kind).c_str(),
                                     [k = std::string(kind)](benchmark::State &s) { Bare_(s, k); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
        names.push_back(std::string("A builder condition on 100,000 clips listed: ") + kind);
        names.push_back(std::string("Condition/") + kind);
        names.push_back(std::string("Bare/") + kind);
        names.push_back(std::string("Condition/") + kind + "#longest_stall_ms");
        names.push_back(std::string("A builder condition: longest stall: ") + kind);
    }
    for (std::size_t i = 0; i < names.size(); i += 5) {
        bench::measure(names[i].c_str(), names[i + 1].c_str(), names[i + 2].c_str(), bench::Goal::atMost(300));
        bench::measure(names[i + 4].c_str(), names[i + 3].c_str(), names[i + 2].c_str(), bench::Goal::atMost(100),
                       "ms");
    }
    const int status = bench::run(argc, argv);
    g = Bench{};
    Scheduler::install(nullptr);
    return status;
}
