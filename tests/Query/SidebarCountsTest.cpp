// The sidebar's numbers: totals and AI counts include archived clips, the
// tag, yes/no and scale counts leave them out, and every shelf's count
// matches what the shelf lists.
#include "Query/ClipQueryFixture.h"

#include "Database/ReadIndexes.h"
#include "Query/ClipQuery.h"

#include <QScopeGuard>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <sqlite3.h>

namespace frondel::test {
namespace {

// The counts as seven aggregate statements compute them, each table scanned
// again per statement and every tag link and value joined to its clip: the
// plain reading of what each number means, against which the one-pass
// counting is checked.
SidebarCounts aggregateCounts(Connection &db)
{
    SidebarCounts counts;
    counts.all = int(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem")).value_or(0));
    db.forEach(QStringLiteral("SELECT status, COUNT(*) AS n FROM mediaItem GROUP BY status"),
               [&](const Statement &row) {
                   if (const auto status = fromRaw<ClipStatus>(row.text(0)))
                       counts.byStatus.insert(*status, int(row.int64(1)));
               });
    counts.withAI = int(
        db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem WHERE aiState IN ('queued', 'processing')"))
            .value_or(0));
    counts.aiFailed =
        int(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem WHERE aiError IS NOT NULL")).value_or(0));
    db.forEach(QStringLiteral("SELECT optionId, COUNT(DISTINCT mediaItemId) AS n FROM mediaFieldOption "
                              "WHERE mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive') "
                              "GROUP BY optionId"),
               [&](const Statement &row) { counts.byTag.insert(row.int64(0), int(row.int64(1))); });
    db.forEach(QStringLiteral("SELECT fieldId, boolValue, COUNT(DISTINCT mediaItemId) AS n "
                              "FROM mediaFieldValue WHERE boolValue IS NOT NULL "
                              "AND mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive') "
                              "GROUP BY fieldId, boolValue"),
               [&](const Statement &row) {
                   counts.byBool[row.int64(0)].insert(row.int64(1) != 0, int(row.int64(2)));
               });
    db.forEach(QStringLiteral("SELECT fieldId, intValue, COUNT(DISTINCT mediaItemId) AS n "
                              "FROM mediaFieldValue WHERE intValue IS NOT NULL "
                              "AND mediaItemId IN (SELECT id FROM mediaItem WHERE status <> 'archive') "
                              "GROUP BY fieldId, intValue"),
               [&](const Statement &row) {
                   for (const int threshold : ClipQuery::kScaleSidebarThresholds) {
                       if (row.int64(1) >= threshold)
                           counts.byScaleAtLeast[row.int64(0)][threshold] += int(row.int64(2));
                   }
               });
    return counts;
}

// A readable form of every number, so a mismatch shows the whole picture.
std::string describeCounts(const SidebarCounts &c)
{
    QStringList parts{QStringLiteral("all=%1 withAI=%2 aiFailed=%3").arg(c.all).arg(c.withAI).arg(c.aiFailed)};
    QStringList statuses;
    for (auto it = c.byStatus.cbegin(); it != c.byStatus.cend(); ++it)
        statuses.append(QStringLiteral("%1:%2").arg(rawValue(it.key())).arg(it.value()));
    statuses.sort();
    parts.append(QStringLiteral("status{") + statuses.join(QLatin1Char(' ')) + QLatin1Char('}'));
    QStringList tags;
    for (auto it = c.byTag.cbegin(); it != c.byTag.cend(); ++it)
        tags.append(QStringLiteral("%1:%2").arg(it.key()).arg(it.value()));
    tags.sort();
    parts.append(QStringLiteral("tag{") + tags.join(QLatin1Char(' ')) + QLatin1Char('}'));
    QStringList bools;
    for (auto it = c.byBool.cbegin(); it != c.byBool.cend(); ++it)
        for (auto v = it->cbegin(); v != it->cend(); ++v)
            bools.append(QStringLiteral("%1/%2:%3").arg(it.key()).arg(v.key()).arg(v.value()));
    bools.sort();
    parts.append(QStringLiteral("bool{") + bools.join(QLatin1Char(' ')) + QLatin1Char('}'));
    QStringList scales;
    for (auto it = c.byScaleAtLeast.cbegin(); it != c.byScaleAtLeast.cend(); ++it)
        for (auto v = it->cbegin(); v != it->cend(); ++v)
            scales.append(QStringLiteral("%1>=%2:%3").arg(it.key()).arg(v.key()).arg(v.value()));
    scales.sort();
    parts.append(QStringLiteral("scale{") + scales.join(QLatin1Char(' ')) + QLatin1Char('}'));
    return parts.join(QLatin1Char(' ')).toStdString();
}

class SidebarCountsTest : public ClipQueryFixture
{
protected:
    // On one connection, or with the tag links and values read beside the
    // clips on connections of their own.
    SidebarCounts counts(bool readBeside = false)
    {
        ClipQuery::ReadBeside beside;
        if (readBeside)
            beside = db().readsBeside();
        return db().read([&](Connection &c) { return ClipQuery::sidebarCounts(c, beside); });
    }
    // A tag property with two tags, a yes/no and a scale.
    struct Properties
    {
        qint64 mood = 0, calm = 0, wild = 0, drone = 0, rating = 0;
    };
    Properties addProperties()
    {
        Properties p;
        p.mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"));
        p.calm = addTag(p.mood, QStringLiteral("calm"));
        p.wild = addTag(p.mood, QStringLiteral("wild"));
        p.drone = addField(QStringLiteral("Drone"), QStringLiteral("boolean"));
        p.rating = addField(QStringLiteral("Rating"), QStringLiteral("scale"));
        return p;
    }
    void clip(const char *id, const char *status, const char *aiState = nullptr, const char *aiError = nullptr)
    {
        ClipRow c;
        c.id = QString::fromLatin1(id);
        c.status = QString::fromLatin1(status);
        if (aiState)
            c.aiState = QString::fromLatin1(aiState);
        if (aiError)
            c.aiError = QString::fromLatin1(aiError);
        addClip(c);
    }
};

TEST_F(SidebarCountsTest, AnEmptyLibraryCountsNothing)
{
    const SidebarCounts empty = counts();
    EXPECT_EQ(empty, SidebarCounts());
    for (const Shelf shelf : allCases<Shelf>())
        EXPECT_EQ(empty.count(shelf), 0) << rawValue(shelf).toStdString();
}

TEST_F(SidebarCountsTest, CountsEveryKind)
{
    clip("A", "new", "queued", "boom");
    clip("B", "draft", "processing");
    clip("C", "ready");
    clip("D", "ready", nullptr, "failed");
    clip("E", "archive", "queued");
    clip("F", "odd");

    const qint64 mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"));
    const qint64 calm = addTag(mood, QStringLiteral("calm"));
    const qint64 wild = addTag(mood, QStringLiteral("wild"));
    tag(QStringLiteral("A"), calm);
    tag(QStringLiteral("C"), calm);
    tag(QStringLiteral("E"), calm); // archived: not counted
    tag(QStringLiteral("E"), wild);

    const qint64 drone = addField(QStringLiteral("Drone"), QStringLiteral("boolean"));
    setBool(QStringLiteral("A"), drone, true);
    setBool(QStringLiteral("B"), drone, false);
    setBool(QStringLiteral("C"), drone, true);
    setBool(QStringLiteral("E"), drone, false);
    setValue(QStringLiteral("D"), drone, {}, {}, {});

    const qint64 rating = addField(QStringLiteral("Rating"), QStringLiteral("scale"));
    const qint64 low = addField(QStringLiteral("Low"), QStringLiteral("scale"));
    setInt(QStringLiteral("A"), rating, 4);
    setInt(QStringLiteral("B"), rating, 6);
    setInt(QStringLiteral("C"), rating, 2);
    setInt(QStringLiteral("D"), rating, 4);
    setInt(QStringLiteral("E"), rating, 5);
    setInt(QStringLiteral("A"), low, 2);

    SidebarCounts expected;
    expected.all = 6;
    expected.byStatus = {{ClipStatus::New, 1}, {ClipStatus::Draft, 1}, {ClipStatus::Ready, 2},
                         {ClipStatus::Archive, 1}};
    expected.withAI = 3;
    expected.aiFailed = 2;
    expected.byTag = {{calm, 2}};
    expected.byBool = {{drone, {{true, 2}, {false, 1}}}};
    expected.byScaleAtLeast = {{rating, {{5, 1}, {4, 3}, {3, 3}}}};
    const SidebarCounts actual = counts();
    EXPECT_EQ(actual.all, expected.all);
    EXPECT_EQ(actual.byStatus, expected.byStatus);
    EXPECT_EQ(actual.withAI, expected.withAI);
    EXPECT_EQ(actual.aiFailed, expected.aiFailed);
    EXPECT_EQ(actual.byTag, expected.byTag);
    EXPECT_EQ(actual.byBool, expected.byBool);
    EXPECT_EQ(actual.byScaleAtLeast, expected.byScaleAtLeast);
    EXPECT_FALSE(actual.byScaleAtLeast.contains(low)) << "no value reaches 3";

    // The odd status counts in the all shelf only.
    EXPECT_EQ(actual.count(Shelf::All), 6);
    EXPECT_EQ(actual.count(Shelf::Library), 2);
    EXPECT_EQ(actual.count(Shelf::InProgress), 2);
    EXPECT_EQ(actual.count(Shelf::Archive), 1);

    // Each shelf's count is the length of its listing.
    for (const Shelf shelf : allCases<Shelf>()) {
        const int listed = db().read([&](Connection &c) {
            return int(ClipQuery::loadEntries(SidebarSelection::shelf(shelf),
                                              ClipSortOrder::newestImportFirst(), {}, {}, c)
                           .entries.size());
        });
        EXPECT_EQ(actual.count(shelf), listed) << rawValue(shelf).toStdString();
    }
}


// Where the reads of the tag links and values lent beside the clips' scan
// meet it, held there by hooks SQLite calls on the thread that steps a
// statement: as it begins, and as it yields a row.
enum class Meeting {
    BesideDoneFirst, // the clips' scan waits for both reads beside
    BesideHeldAtRow, // each read beside stops at a row until the live clips are known
    BesideAfter,     // the reads beside begin once the live clips are known
};

// What the reads beside and the clips' scan tell each other.
class Rendezvous
{
public:
    // False when `ready` did not come true within a few seconds (the test
    // fails rather than hangs).
    bool waitFor(const std::function<bool()> &ready)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), ready);
    }
    void note(const std::function<void()> &change)
    {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    int besideEnded = 0; // reads beside over, whether they ran or not
    int besideRan = 0;   // reads beside that ran on a lent connection
    bool liveKnown = false;
    bool timedOut = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// The read on `db`: tells when the AI counts begin, which come after the
// live clips are known, and holds the clips' scan (the statement that reads
// their statuses) until both reads beside are over when asked to.
struct ScanHooks
{
    Rendezvous &meet;
    bool holdClipScan = false;

    static int onStatement(unsigned, void *context, void *, void *sql)
    {
        auto &hooks = *static_cast<ScanHooks *>(context);
        if (hooks.holdClipScan && std::strstr(static_cast<const char *>(sql), "status")) {
            if (!hooks.meet.waitFor([&] { return hooks.meet.besideEnded == 2; }))
                hooks.meet.note([&] { hooks.meet.timedOut = true; });
        }
        if (std::strstr(static_cast<const char *>(sql), "aiState"))
            hooks.meet.note([&] { hooks.meet.liveKnown = true; });
        return 0;
    }
};

// A read beside: stops at its row `holdAt` (0 first) until the live clips
// are known.
struct BesideHooks
{
    Rendezvous &meet;
    int holdAt = 0;
    int rows = 0;

    static int onRow(unsigned, void *context, void *, void *)
    {
        auto &hooks = *static_cast<BesideHooks *>(context);
        if (hooks.rows++ == hooks.holdAt && !hooks.meet.waitFor([&] { return hooks.meet.liveKnown; }))
            hooks.meet.note([&] { hooks.meet.timedOut = true; });
        return 0;
    }
};

// The tag links and values read beside the clips' scan count the same
// whether they end before it, stop partway while it finds the live clips
// (in the middle of a clip's rows, too), or begin after it: a link or
// value of an archived clip, of a clip that is gone, or of a live one
// whose rows are not together, counts as it would on one connection.
TEST_F(SidebarCountsTest, ReadsBesideCountTheSameWhereverTheyMeetTheClipScan)
{
    const auto [mood, calm, wild, drone, rating] = addProperties();
    // Each clip's rows together, two of them per table for most, as the
    // app writes them; a live clip's rows again after the others, and rows
    // of a clip that is gone.
    clip("split", "ready");
    tag(QStringLiteral("split"), calm);
    std::mt19937 rng(11);
    const char *statuses[] = {"new", "draft", "ready", "ready", "archive"};
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0'));
        clip(qPrintable(id), statuses[rng() % 5]);
        tag(id, calm);
        if (rng() % 3)
            tag(id, wild);
        setBool(id, drone, rng() % 2);
        if (rng() % 3)
            setInt(id, rating, qint64(1 + rng() % 5));
    }
    tag(QStringLiteral("split"), wild);
    setInt(QStringLiteral("split"), rating, 5);
    db().withWriter([&](Connection &c) {
        c.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        c.execute(QStringLiteral("INSERT INTO mediaFieldOption VALUES ('GONE', %1)").arg(calm));
        c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue) VALUES ('GONE', %1, 1)")
                      .arg(drone));
        c.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    });
    const SidebarCounts expected = db().read([](Connection &c) { return aggregateCounts(c); });

    struct Case
    {
        const char *name;
        Meeting meeting;
        int holdAt = 0;
    };
    const Case cases[] = {
        {"the reads beside end first", Meeting::BesideDoneFirst},
        {"the reads beside stop at their first row", Meeting::BesideHeldAtRow, 0},
        {"the reads beside stop within a clip's rows", Meeting::BesideHeldAtRow, 1},
        {"the reads beside stop at a later clip's rows", Meeting::BesideHeldAtRow, 41},
        {"the reads beside begin after the clips", Meeting::BesideAfter},
    };
    for (const Case &c : cases) {
        Rendezvous meet;
        const ClipQuery::ReadBeside lend = db().readsBeside();
        const ClipQuery::ReadBeside beside = [&](const std::function<void(Connection &)> &work) {
            if (c.meeting == Meeting::BesideAfter && !meet.waitFor([&] { return meet.liveKnown; }))
                meet.note([&] { meet.timedOut = true; });
            const bool ran = lend([&](Connection &connection) {
                BesideHooks hooks{meet, c.holdAt};
                if (c.meeting == Meeting::BesideHeldAtRow)
                    sqlite3_trace_v2(connection.handle(), SQLITE_TRACE_ROW, &BesideHooks::onRow, &hooks);
                const auto unhook = qScopeGuard([&] { sqlite3_trace_v2(connection.handle(), 0, nullptr, nullptr); });
                work(connection);
            });
            meet.note([&] {
                ++meet.besideEnded;
                meet.besideRan += ran ? 1 : 0;
            });
            return ran;
        };
        const SidebarCounts actual = db().read([&](Connection &connection) {
            ScanHooks hooks{meet, c.meeting == Meeting::BesideDoneFirst};
            sqlite3_trace_v2(connection.handle(), SQLITE_TRACE_STMT, &ScanHooks::onStatement, &hooks);
            const auto unhook = qScopeGuard([&] { sqlite3_trace_v2(connection.handle(), 0, nullptr, nullptr); });
            return ClipQuery::sidebarCounts(connection, beside);
        });
        EXPECT_EQ(describeCounts(actual), describeCounts(expected)) << c.name;
        EXPECT_EQ(actual, expected) << c.name;
        EXPECT_EQ(meet.besideRan, 2) << c.name << ": the links and values were not read beside";
        EXPECT_FALSE(meet.timedOut) << c.name;
    }
}


// Rows a writer without foreign keys may leave (links and values of clips
// that are gone), stored yes/no values other than 0 and 1, status texts in
// other cases or stored as blobs, ids that differ only in case or hold
// non-ASCII letters, rows of live and archived clips taking turns, and a
// seeded mix of everything: the counts equal the seven aggregates' in every
// case.
TEST_F(SidebarCountsTest, EqualsTheAggregatesOnEveryKindOfRow)
{
    const auto [mood, calm, wild, drone, rating] = addProperties();
    const qint64 notes = addField(QStringLiteral("Notes"), QStringLiteral("text"));
    const auto raw = [this](const QString &sql) {
        db().withWriter([&](Connection &c) {
            c.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
            c.execute(sql);
            c.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        });
    };

    struct Case
    {
        const char *name;
        std::function<void()> add;
    };
    const Case cases[] = {
        {"empty library", [] {}},
        {"links and values of clips that are gone",
         [&] {
             clip("A", "ready");
             tag(QStringLiteral("A"), calm);
             raw(QStringLiteral("INSERT INTO mediaFieldOption VALUES ('GONE', %1)").arg(calm));
             raw(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue, intValue) "
                                "VALUES ('GONE', %1, 1, NULL), ('GONE', %2, NULL, 5)")
                     .arg(drone)
                     .arg(rating));
         }},
        {"yes/no values other than 0 and 1",
         [&] {
             clip("A", "ready");
             clip("B", "draft");
             clip("C", "new");
             clip("D", "ready");
             raw(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue) VALUES "
                                "('A', %1, 1), ('B', %1, 2), ('C', %1, -1), ('D', %1, 0)")
                     .arg(drone));
         }},
        {"one row with a yes/no and a scale value, and rows of neither",
         [&] {
             clip("A", "ready");
             clip("B", "ready");
             setValue(QStringLiteral("A"), drone, true, {}, 4);
             setValue(QStringLiteral("B"), drone, {}, QStringLiteral("note"), {});
             setText(QStringLiteral("A"), notes, QStringLiteral("text only"));
             setInt(QStringLiteral("B"), rating, -3);
             setInt(QStringLiteral("A"), rating, 1000);
         }},
        {"status texts in other cases and unknown ones",
         [&] {
             clip("A", "Archive", "queued");
             clip("B", "ARCHIVE", nullptr, "");
             clip("C", "archive", "processing", "boom");
             clip("D", "", "Queued");
             for (const char *id : {"A", "B", "C", "D"})
                 tag(QString::fromLatin1(id), wild);
         }},
        {"ids that differ in case or hold non-ASCII letters",
         [&] {
             clip("a", "ready");
             clip("A", "archive");
             ClipRow accented;
             accented.id = QStringLiteral("clip-\u00e9t\u00e9");
             addClip(accented);
             tag(QStringLiteral("a"), calm);
             tag(QStringLiteral("A"), calm);
             tag(accented.id, calm);
             setBool(accented.id, drone, true);
         }},
        {"rows of live and archived clips taking turns",
         [&] {
             clip("A", "ready");
             clip("B", "archive");
             clip("C", "draft");
             for (const qint64 tagId : {calm, wild})
                 for (const char *id : {"A", "B", "C", "B"})
                     raw(QStringLiteral("INSERT OR IGNORE INTO mediaFieldOption VALUES ('%1', %2)")
                             .arg(QString::fromLatin1(id))
                             .arg(tagId));
             for (const char *id : {"B", "A", "B", "C"})
                 raw(QStringLiteral("INSERT OR IGNORE INTO mediaFieldValue (mediaItemId, fieldId, boolValue) "
                                    "VALUES ('%1', %2, 1)")
                         .arg(QString::fromLatin1(id))
                         .arg(drone));
         }},
        {"statuses stored as blobs beside texts",
         [&] {
             clip("A", "ready");
             clip("B", "ready");
             clip("C", "archive");
             clip("D", "archive");
             raw(QStringLiteral("UPDATE mediaItem SET status = CAST(status AS BLOB) WHERE id IN ('B', 'D')"));
             for (const char *id : {"A", "B", "C", "D"})
                 tag(QString::fromLatin1(id), calm);
         }},
        {"a seeded mix",
         [&] {
             std::mt19937 rng(7);
             const char *statuses[] = {"new", "draft", "ready", "ready", "archive", "odd"};
             const char *aiStates[] = {nullptr, "queued", "processing", "done"};
             for (int i = 0; i < 300; ++i) {
                 const QString id = QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'));
                 ClipRow row;
                 row.id = id;
                 row.status = QString::fromLatin1(statuses[rng() % 6]);
                 if (const char *state = aiStates[rng() % 4])
                     row.aiState = QString::fromLatin1(state);
                 if (rng() % 5 == 0)
                     row.aiError = QStringLiteral("failed");
                 addClip(row);
                 if (rng() % 2)
                     tag(id, calm);
                 if (rng() % 3 == 0)
                     tag(id, wild);
                 if (rng() % 2)
                     setBool(id, drone, rng() % 2);
                 if (rng() % 3)
                     setInt(id, rating, qint64(rng() % 7));
             }
         }},
    };
    // Then again with the indexes an opened library gets, which a plan may
    // read instead of the tables.
    for (const bool indexed : {false, true}) {
        if (indexed)
            db().write([](Connection &w) { ReadIndexes::createMissing(w); });
        for (const Case &c : cases) {
            db().write([](Connection &w) {
                w.execute(QStringLiteral("DELETE FROM mediaFieldOption"));
                w.execute(QStringLiteral("DELETE FROM mediaFieldValue"));
                w.execute(QStringLiteral("DELETE FROM mediaItem"));
            });
            c.add();
            const SidebarCounts expected = db().read([](Connection &w) { return aggregateCounts(w); });
            EXPECT_EQ(describeCounts(counts()), describeCounts(expected)) << c.name << (indexed ? " (indexed)" : "");
            EXPECT_EQ(counts(), expected) << c.name << (indexed ? " (indexed)" : "");
            EXPECT_EQ(describeCounts(counts(true)), describeCounts(expected))
                << c.name << (indexed ? " (indexed)" : "") << ", read beside";
        }
    }
}

} // namespace
} // namespace frondel::test
