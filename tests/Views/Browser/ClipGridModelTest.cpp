/*
 * Checks that the grid model announces only the rows that changed, frees long lists away from the
 * GUI thread and loads thumbnails in the background. Most tests fill the model with resetEntries,
 * attach a Recorder, publish a new list or new values and compare the recorded signals with a
 * short text. QAbstractItemModelTester runs beside several of them and aborts when a signal does
 * not match the rows. The thumbnail tests ask for a picture by reading a role, then wait for the
 * row's dataChanged. Work on the shared pool is either held back or waited for, so the results do
 * not depend on timing.
 */
#include "Views/Browser/ClipGridModel.h"

#include "Harness/TestEnvironment.h"
#include "Models/AIState.h"
#include "Models/ClipStatus.h"
#include "Support/ThumbnailCache.h"
#include "Views/Browser/ClipGridFixtures.h"
#include "Support/WorkPool.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

namespace frondel {
namespace {

// Writes every structural signal of a model as one line of text.
class Recorder
{
public:
    // Attach it after resetEntries, or the log begins with "reset". The connections hang on
    // m_context and end with the recorder.
    explicit Recorder(QAbstractItemModel *model)
    {
        // Removed and inserted rows are numbered as they stand when their signal comes, not as in
        // the old or the new list.
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) { add(QStringLiteral("-%1..%2").arg(first).arg(last)); });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) { add(QStringLiteral("+%1..%2").arg(first).arg(last)); });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int first, int, const QModelIndex &, int row) {
                             // The target follows Qt's rule for moves: the row before which the
                             // item goes, counted before the move. "move 1>3" therefore puts row 1
                             // between rows 2 and 3, and it ends up as row 2.
                             add(QStringLiteral("move %1>%2").arg(first).arg(row));
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             add(QStringLiteral("change %1..%2").arg(a.row()).arg(b.row()));
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_context, [this] { add(QStringLiteral("reset")); });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &m_context, [this] { add(QStringLiteral("layout")); });
    }
    // Reading empties the log, so each check sees only the signals since the last one.
    QString take() { return std::exchange(m_log, QString()); }

private:
    void add(const QString &line) { m_log += (m_log.isEmpty() ? QString() : QStringLiteral(" ")) + line; }
    QObject m_context;
    QString m_log;
};

QString ids(const ClipGridModel &model)
{
    QStringList list;
    for (const LibraryEntry &e : model.entries())
        list.append(e.id());
    return list.join(' ');
}

// Turns A B C D E into a new list per case and compares both the signals and the final rows,
// including the id lookup. Removals are announced from the back, so the rows still to be removed
// keep their numbers.
TEST(ClipGridModelTest, RepublishedListAnnouncesOnlyWhatChanged)
{
    struct Case
    {
        const char *name;
        QList<LibraryEntry> next;
        const char *expected;
    };
    QList<LibraryEntry> renamed = test::entries("A B C D E");
    renamed[2].clip.name = QStringLiteral("Renamed");
    // Row 5 of the new list is D, so its change is announced with the number it has after X and Y
    // came in.
    const auto mixedEdges = []() {
        QList<LibraryEntry> list = test::entries("A B X Y C D E");
        list[5].clip.name = QStringLiteral("Renamed");
        return list;
    };
    // Traced from A B C D E: C goes (-2..2), A goes (-0..0) and B D E is left; D moves to the end
    // (1>3), giving B E D; X comes in at 1, giving B X E D; the edited E is then row 2.
    QList<LibraryEntry> mixed = test::entries("B X E D");
    mixed[2].clip.description = QStringLiteral("changed");
    // Long enough that reversing it would take a long run of single moves.
    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(QString::number(i));
    QStringList reversed = hundred;
    std::reverse(reversed.begin(), reversed.end());

    const Case cases[] = {
        {"unchanged", test::entries("A B C D E"), ""},
        {"one clip edited", renamed, "change 2..2"},
        {"one removed", test::entries("A B D E"), "-2..2"},
        {"removals merge neighbours", test::entries("C E"), "-3..3 -0..1"},
        {"inserted at both ends", test::entries("X A B C D E Y"), "+0..0 +6..6"},
        {"grown past its end (a list after its head)", test::entries("A B C D E X Y Z"), "+5..7"},
        {"grown in the middle, an edge row edited", mixedEdges(), "+2..3 change 5..5"},
        {"shrunk in the middle", test::entries("A E"), "-1..3"},
        {"last moved to the front", test::entries("E A B C D"), "move 4>0"},
        {"two neighbours swapped", test::entries("A C B D E"), "move 1>3"},
        {"removed, moved, inserted and edited", mixed, "-2..2 -0..0 move 1>3 +1..1 change 2..2"},
    };
    for (const Case &c : cases) {
        ThumbnailCache cache;
        ClipGridModel model(cache);
        // Fatal mode ends the run at the first signal that does not fit the rows.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.resetEntries(test::entries("A B C D E"));
        Recorder recorder(&model);
        model.updateEntries(c.next);
        EXPECT_EQ(recorder.take(), QString::fromLatin1(c.expected)) << c.name;
        QStringList expected;
        for (const LibraryEntry &e : c.next)
            expected.append(e.id());
        EXPECT_EQ(ids(model), expected.join(' ')) << c.name;
        // Comparing ids alone would miss an edited clip whose old entry was kept.
        EXPECT_EQ(model.entries(), c.next) << c.name;
        for (int row = 0; row < c.next.size(); ++row)
            EXPECT_EQ(model.rowOf(c.next[row].id()), row) << c.name;
    }

    // A new sort order moves nearly every row: one layout change instead.
    ThumbnailCache cache;
    ClipGridModel model(cache);
    model.resetEntries(test::entries(hundred.join(' ')));
    Recorder recorder(&model);
    model.updateEntries(test::entries(reversed.join(' ')));
    EXPECT_EQ(recorder.take(), "layout");
    EXPECT_EQ(ids(model), reversed.join(' '));
}

// The seed is fixed, so a failing round comes back on the next run with the same edits.
TEST(ClipGridModelTest, RandomRepublishesEndInTheNewList)
{
    // Removals, insertions and moves mixed at random; the model tester checks
    // every signal against the rows, and the list must end as published.
    QRandomGenerator random(20240611);
    ThumbnailCache cache;
    ClipGridModel model(cache);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList current;
    // Ids are never used twice, so an id missing from the new list really is gone.
    int nextID = 0;
    for (int i = 0; i < 30; ++i)
        current.append(QString::number(nextID++));
    model.resetEntries(test::entries(current.join(' ')));
    for (int round = 0; round < 300; ++round) {
        QStringList next = current;
        // One to six edits are joined into one publication, so the model has to sort out
        // overlapping changes.
        const int edits = 1 + int(random.bounded(6));
        for (int e = 0; e < edits; ++e) {
            switch (random.bounded(3)) {
            case 0:
                if (!next.isEmpty())
                    next.removeAt(random.bounded(int(next.size())));
                break;
            case 1:
                // The position may equal the size, so items are also appended, and an empty list
                // can be filled again.
                next.insert(random.bounded(int(next.size()) + 1), QString::number(nextID++));
                break;
            default:
                // A move needs two items. Both rows may turn out equal, in which case nothing
                // moves.
                if (next.size() > 1)
                    next.move(random.bounded(int(next.size())), random.bounded(int(next.size())));
                break;
            }
        }
        model.updateEntries(test::entries(next.join(' ')));
        ASSERT_EQ(ids(model), next.join(' ')) << "round " << round;
        for (int row = 0; row < next.size(); ++row)
            ASSERT_EQ(model.rowOf(next[row]), row) << "round " << round;
        // The lookup must forget removed clips; a stale row number would point at another clip.
        for (const QString &id : std::as_const(current)) {
            if (!next.contains(id)) {
                ASSERT_FALSE(model.rowOf(id).has_value()) << "round " << round;
            }
        }
        // The next round starts from the list just published, as the model does.
        current = next;
    }
}

TEST(ClipGridModelTest, SelectionAndValuesRepaintOnlyTheirRows)
{
    ThumbnailCache cache;
    ClipGridModel model(cache);
    model.resetEntries(test::entries("A B C D E"));
    QSignalSpy selectionSignals(&model, &ClipGridModel::selectedItemIDsChanged);
    Recorder recorder(&model);

    // A and C are not neighbours, so each gets its own signal.
    model.setSelectedItemIDs({"A", "C"});
    EXPECT_EQ(recorder.take(), "change 0..0 change 2..2");
    // Only B, D and E change state here, and the neighbours D and E share one signal.
    model.setSelectedItemIDs({"A", "B", "C", "D", "E"});
    EXPECT_EQ(recorder.take(), "change 1..1 change 3..4");
    model.setSelectedItemIDs({"A", "B", "C", "D", "E"});
    EXPECT_EQ(recorder.take(), "");
    // The third call passed the same set, so it gives neither a repaint nor a selection signal.
    EXPECT_EQ(selectionSignals.count(), 2);
    EXPECT_TRUE(model.index(3).data(ClipGridModel::IsSelectedRole).toBool());

    // The maps are tags, property values and ratings by clip id. B and D gain tags and E a rating,
    // so rows 1, 3 and 4 repaint.
    model.setItemValues({{"B", {1}}, {"D", {2}}}, {}, {{"E", 3}});
    EXPECT_EQ(recorder.take(), "change 1..1 change 3..4");
    // B and E are passed again with equal values; only D's tags differ.
    model.setItemValues({{"B", {1}}, {"D", {2, 3}}}, {}, {{"E", 3}});
    EXPECT_EQ(recorder.take(), "change 3..3");
}

TEST(ClipGridModelTest, MapsRepublishedAfterAnEditRepaintTheClipsThatDiffer)
{
    // The store hands back the maps it holds, copied and changed for the
    // clips an edit touched (or read anew); only those clips' rows repaint.
    constexpr int kRows = 300;
    // Clips whose number divides by 3 have no tags, and every clip has a rating entry. Row 42 is
    // thus untagged, while 40 and 41 are tagged.
    QStringList names;
    QHash<QString, QList<qint64>> tags;
    QHash<QString, qint64> ratings;
    for (int i = 0; i < kRows; ++i) {
        names.append(QStringLiteral("C%1").arg(i));
        if (i % 3 != 0)
            tags.insert(names.last(), {qint64(i % 7), qint64(i % 5)});
        ratings.insert(names.last(), i % 6);
    }
    const auto id = [](int row) { return QStringLiteral("C%1").arg(row); };
    struct Case
    {
        const char *name;
        // Changes copies of the tags and ratings the model was given.
        std::function<void(QHash<QString, QList<qint64>> &, QHash<QString, qint64> &)> edit;
        // The expected signals, or null when they are worked out from the two maps.
        const char *repainted;
    };
    const QList<Case> cases = {
        {"one clip's tags changed", [&](auto &t, auto &) { t.insert(id(40), {9}); }, "change 40..40"},
        {"a clip tagged for the first time", [&](auto &t, auto &) { t.insert(id(42), {9}); }, "change 42..42"},
        {"a clip's last tags taken off", [&](auto &t, auto &) { t.remove(id(41)); }, "change 41..41"},
        {"one clip's tags gone and another's new",
         [&](auto &t, auto &) {
             t.remove(id(41));
             t.insert(id(99), {1});
         },
         "change 41..41 change 99..99"},
        {"tags on many clips taken off and others tagged",
         [&](auto &t, auto &) {
             // Rows 100, 103 and on to 199 get new tags and the row after each loses its own,
             // which gives pairs: 100..101, 103..104, up to 199..200.
             for (int row = 100; row < 200; row += 3) {
                 t.remove(id(row + 1));
                 t.insert(id(row), {4});
             }
         },
         nullptr},
        {"the same tags read anew in another order, one changed",
         [&](auto &t, auto &) {
             // A newly built hash shares no data with the one the model holds, so equal contents
             // have to be recognised by comparing values. Filling it backwards varies the order of
             // insertion.
             QHash<QString, QList<qint64>> anew;
             for (int row = kRows - 1; row >= 0; --row) {
                 if (t.contains(id(row)))
                     anew.insert(id(row), t.value(id(row)));
             }
             // Row 7 had the tags 0 and 2, so it is the only clip that differs.
             anew.insert(id(7), {1, 2, 3});
             t = anew;
         },
         "change 7..7"},
        {"one rating changed and one clip tagged",
         [&](auto &t, auto &r) {
             r.insert(id(250), 0);
             t.insert(id(3), {2});
         },
         "change 3..3 change 250..250"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThumbnailCache cache;
        ClipGridModel model(cache);
        model.resetEntries(test::entries(names.join(' ')));
        model.setItemValues(tags, {}, ratings);
        Recorder recorder(&model);
        // Qt containers share their data until written to, so the edit below detaches these copies
        // and leaves the originals for the comparison.
        QHash<QString, QList<qint64>> editedTags = tags;
        QHash<QString, qint64> editedRatings = ratings;
        c.edit(editedTags, editedRatings);
        model.setItemValues(editedTags, {}, editedRatings);
        if (c.repainted) {
            EXPECT_EQ(recorder.take(), c.repainted);
        } else {
            // Every clip whose tags differ, and no other (neighbours in one
            // signal).
            QStringList expected;
            for (int row = 0; row < kRows; ++row) {
                // Asks about the key as well as the value, because value() gives an empty list for
                // a missing clip too. The bound lets the caller look one row past the end.
                const auto differs = [&](int r) {
                    return r < kRows && (tags.contains(id(r)) != editedTags.contains(id(r))
                                         || tags.value(id(r)) != editedTags.value(id(r)));
                };
                if (!differs(row))
                    continue;
                int last = row;
                while (differs(last + 1))
                    ++last;
                expected.append(QStringLiteral("change %1..%2").arg(row).arg(last));
                // The loop's own step then goes to the row after the run.
                row = last;
            }
            EXPECT_EQ(recorder.take(), expected.join(' '));
        }
        // The model must hold the new tags for the rows it did not repaint as well.
        for (int row = 0; row < kRows; ++row)
            ASSERT_EQ(model.tagIDsByItem().value(id(row)), editedTags.value(id(row))) << row;
    }
}

TEST(ClipGridModelTest, LongListsRepaintInOneStepAndSharedInputsNotAtAll)
{
    ThumbnailCache cache;
    ClipGridModel model(cache);
    // Just above the limit, so the branch for long lists is taken.
    constexpr int kRows = ClipGridModel::kManyRows + 2;
    QStringList names;
    QHash<QString, qint64> ratings;
    for (int i = 0; i < kRows; ++i) {
        names.append(QStringLiteral("C%1").arg(i));
        ratings.insert(names.last(), 3);
    }
    model.resetEntries(test::entries(names.join(' ')));
    Recorder recorder(&model);

    // A first list of values for more clips than kManyRows: one repaint of
    // every row.
    model.setItemValues({}, {}, ratings);
    EXPECT_EQ(recorder.take(), QStringLiteral("change 0..%1").arg(kRows - 1));

    // The maps and the list the model holds, handed back: nothing to repaint.
    model.setItemValues({}, {}, ratings);
    // The model gets its own list back, so there is nothing to announce.
    model.updateEntries(model.entries());
    EXPECT_EQ(recorder.take(), "");

    // A few clips changed among many: only their rows.
    QHash<QString, qint64> changed = ratings;
    // The insert detaches the copy from the map the model shares, and the single difference has to
    // be found among all the rows.
    changed.insert(QStringLiteral("C5"), 1);
    model.setItemValues({}, {}, changed);
    EXPECT_EQ(recorder.take(), "change 5..5");
}

// Entries that note where they are freed: on the GUI thread or elsewhere.
struct FreedWhere
{
    // Atomic, because entries may be freed on several pool threads at once.
    std::atomic<int> onGuiThread{0};
    std::atomic<int> elsewhere{0};
};

EntryList::Handle noted(LibraryEntry entry, const std::shared_ptr<FreedWhere> &where)
{
    // The deleter runs on the thread that drops the last handle, and that thread is what gets
    // counted. Its copy of the shared pointer keeps the counters alive as long as any entry. A
    // QCoreApplication must exist by then.
    return EntryList::Handle(new LibraryEntry(std::move(entry)), [where](const LibraryEntry *e) {
        ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? where->onGuiThread : where->elsewhere);
        delete e;
    });
}

TEST(ClipGridModelTest, ALongListItReplacesIsFreedOffTheGuiThread)
{
    // Whatever the model alone still holds of the list it shows when a new
    // one comes (entries edited or gone, and the list's index) is freed on
    // the pool: a library's worth of entries takes as long to free as to
    // list.
    constexpr int kRows = ClipGridModel::kLetGoOffThreadFrom + 10;
    struct Case
    {
        const char *name;
        // The new list, from the shown one's handles and a fresh entry.
        std::function<EntryList(const QList<EntryList::Handle> &, const EntryList::Handle &)> next;
        // True replaces the list with resetEntries, false publishes it with updateEntries.
        bool reset;
        int rows;
    };
    const QList<Case> cases = {
        {"one clip edited",
         [](QList<EntryList::Handle> shown, const EntryList::Handle &fresh) {
             // The list is taken by value, so this swaps the handle in a copy. The model is then
             // the only holder of the old middle entry.
             shown[kRows / 2] = fresh;
             return EntryList::ofHandles(shown);
         },
         false, kRows},
        {"a new sort order without one clip",
         [](QList<EntryList::Handle> shown, const EntryList::Handle &) {
             // The clips that stay are passed on as the same handles, so one entry is freed
             // although every row is affected.
             shown.removeAt(kRows / 2);
             std::reverse(shown.begin(), shown.end());
             return EntryList::ofHandles(shown);
         },
         false, kRows - 1},
        {"every clip gone", [](const QList<EntryList::Handle> &, const EntryList::Handle &) { return EntryList(); },
         false, 0},
        {"another row's list",
         [](const QList<EntryList::Handle> &, const EntryList::Handle &fresh) {
             return EntryList::ofHandles({fresh});
         },
         true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThumbnailCache cache;
        ClipGridModel model(cache);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        auto where = std::make_shared<FreedWhere>();
        // The model is left the only holder of the list it shows.
        EntryList next;
        {
            // The handles live in this block only. If they outlived it, the test would drop the
            // last reference itself, on its own thread, and the counts would say nothing about the
            // model.
            QList<EntryList::Handle> handles;
            for (int i = 0; i < kRows; ++i)
                handles.append(noted(test::entry(QStringLiteral("C%1").arg(i)), where));
            model.resetEntries(EntryList::ofHandles(handles));
            // The fresh entry is made without the counting deleter, so it does not show up in the
            // totals.
            next = c.next(handles,
                          EntryList::share(test::entry(QStringLiteral("C%1").arg(kRows / 2), QStringLiteral("Edited"))));
        }
        if (c.reset)
            model.resetEntries(std::move(next));
        else
            model.updateEntries(std::move(next));
        // Freeing happens on the pool, so the counters are final only after it has finished.
        workPool().waitForDone();
        EXPECT_EQ(model.rowCount(), c.rows);
        // An empty list or a reset lets go of all kRows entries; the other two cases free just the
        // one entry that was replaced or removed.
        EXPECT_EQ(where->elsewhere.load(), c.rows == 0 || c.reset ? kRows : 1);
        EXPECT_EQ(where->onGuiThread.load(), 0);
        // The rest, once the model lets its list go.
        model.resetEntries({});
        workPool().waitForDone();
        // Works out only because next was moved into the model: a copy kept here would still hold
        // the remaining entries.
        EXPECT_EQ(where->elsewhere.load(), kRows);
        EXPECT_EQ(where->onGuiThread.load(), 0);
    }
}

TEST(ClipGridModelTest, RolesGiveRawValues)
{
    ThumbnailCache cache;
    ClipGridModel model(cache);
    // The clip has no name, so the display text falls back to its file name.
    LibraryEntry clip = test::entry(QStringLiteral("A"));
    clip.clip.description = QStringLiteral("Gulls over the pier");
    // A status the app does not know reads as New.
    clip.clip.status = QStringLiteral("unknown");
    clip.clip.aiState = QStringLiteral("queued");
    // An error counts as failed even while the AI state is queued; the two roles are independent.
    clip.clip.aiError = QStringLiteral("rate limited");
    model.resetEntries({clip});

    Field rating;
    rating.id = 5;
    rating.name = QStringLiteral("Rating");
    rating.type = FieldType::Scale;
    rating.scaleSymbol = ScaleSymbol::Heart;
    Field note;
    note.id = 4;
    note.name = QStringLiteral("Note");
    note.type = FieldType::Text;
    ClipCardCatalog catalog;
    catalog.fields = {note, rating};
    // The primary scale supplies the rating symbol and is left out of the pills, which is why Note
    // is the only pill below.
    catalog.primaryScaleField = rating;
    model.setCatalog(catalog);
    model.setItemValues({}, {{"A", {{4, PropertyValue::text(QStringLiteral("wide"))}}}}, {{"A", 4}});
    // Property ids of the visible columns, then whether the description is shown.
    model.setShownColumns({4, 5}, true);
    model.setLibraryRoot(QStringLiteral("/libraries/Coast"));

    // One index serves the whole test, which is fine while no rows are inserted, removed or moved.
    const QModelIndex index = model.index(0);
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), "A.mov");
    EXPECT_EQ(index.data(ClipGridModel::IdRole).toString(), "A");
    EXPECT_EQ(index.data(ClipGridModel::StatusRole).toInt(), int(ClipStatus::New));
    EXPECT_EQ(index.data(ClipGridModel::AIStateRole).toInt(), int(AIState::Queued));
    EXPECT_TRUE(index.data(ClipGridModel::AIFailedRole).toBool());
    EXPECT_EQ(index.data(ClipGridModel::DescriptionRole).toString(), "Gulls over the pier");
    EXPECT_EQ(index.data(ClipGridModel::RatingRole).toLongLong(), 4);
    EXPECT_EQ(index.data(ClipGridModel::RatingSymbolRole).toInt(), int(ScaleSymbol::Heart));
    const auto pills = index.data(ClipGridModel::PillsRole).value<QList<TagPill>>();
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0].name, "Note: wide");
    EXPECT_EQ(index.data(ClipGridModel::ThumbnailPathRole).toString(), "/libraries/Coast/thumbnails/A.jpg");
    EXPECT_EQ(index.data(ClipGridModel::ThumbnailVersionRole).toString(), "hash-A|0");
    EXPECT_EQ(index.data(ClipGridModel::EntryRole).value<LibraryEntry>(), clip);

    // Hiding the description column and the rating's column.
    model.setShownColumns({4}, false);
    EXPECT_EQ(index.data(ClipGridModel::DescriptionRole).toString(), "");
    // The rating of 4 is still stored; with column 5 hidden the role answers 0.
    EXPECT_EQ(index.data(ClipGridModel::RatingRole).toLongLong(), 0);
    // No library: no thumbnail at all.
    model.setLibraryRoot(QString());
    EXPECT_EQ(index.data(ClipGridModel::ThumbnailPathRole).toString(), "");
    EXPECT_EQ(index.data(ClipGridModel::ThumbnailStateRole).toInt(), int(ClipGridModel::ThumbnailState::None));
}

// Keeps every thread of the work pool busy while it lives, so a decode
// asked for meanwhile cannot land between two looks at the model.
class HeldWorkPool
{
public:
    HeldWorkPool()
    {
        QThreadPool *pool = &workPool();
        // One blocking task per pool thread. A task reports that it has started, then waits for
        // its release.
        for (int i = 0; i < m_state->threads; ++i)
            pool->start([state = m_state] {
                state->started.release();
                state->release.acquire();
            });
        // Returns only when all the threads are taken, so work that was running before has ended
        // too.
        m_state->started.acquire(m_state->threads);
    }
    // Lets the tasks go without waiting for them to end.
    ~HeldWorkPool() { m_state->release.release(m_state->threads); }
    // A copy would release the semaphore a second time.
    HeldWorkPool(const HeldWorkPool &) = delete;
    HeldWorkPool &operator=(const HeldWorkPool &) = delete;

private:
    struct State
    {
        int threads = workPool().maxThreadCount();
        QSemaphore started;
        QSemaphore release;
    };
    // Shared with the tasks, because they may still be using the semaphores when the holder is
    // already gone.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Gives the model a temporary library with two clips, A and B, and no thumbnail files. Tests write
// the files they need.
class ClipGridModelThumbnails : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test::makeTempDir(QStringLiteral("library"));
        // QImage::save does not create directories, so the folder must exist first.
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("thumbnails")));
        model.resetEntries(test::entries("A B"));
        model.setLibraryRoot(root);
    }
    // JPEG is lossy, so the tests look at one pixel in the middle and ask for a strong channel,
    // above 200, rather than the exact colour.
    void writeThumbnail(const QString &id, const QColor &color)
    {
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(model.thumbnailPath(id), "JPG"));
    }
    // Reading this role or the state role is also what asks for a picture that is not loaded yet.
    QImage shown(int row) const { return model.index(row).data(ClipGridModel::ThumbnailRole).value<QImage>(); }
    ClipGridModel::ThumbnailState state(int row) const
    {
        return ClipGridModel::ThumbnailState(model.index(row).data(ClipGridModel::ThumbnailStateRole).toInt());
    }
    // Waits for the model to repaint `row` for its thumbnail.
    bool waitForRow(int row, int timeoutMs = 10000)
    {
        bool seen = false;
        // Goes out of scope on return and takes the connection with it, so the lambda never writes
        // to a dead flag.
        QObject context;
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [&](const QModelIndex &a, const QModelIndex &b, const QList<int> &roles) {
                             // A signal may cover several rows, and repaints for other reasons do
                             // not list the thumbnail role.
                             if (a.row() <= row && row <= b.row() && roles.contains(ClipGridModel::ThumbnailRole))
                                 seen = true;
                         });
        return test::waitUntil([&] { return seen; }, timeoutMs);
    }

    QString root;
    // Declared before the model, which refers to it, so that it is destroyed after it.
    ThumbnailCache cache;
    ClipGridModel model{cache};
};

TEST_F(ClipGridModelThumbnails, DecodedOffThreadThenRowRepaints)
{
    writeThumbnail(QStringLiteral("A"), Qt::red);
    {
        // With no free pool thread, the picture cannot become ready between the two checks.
        const HeldWorkPool held;
        EXPECT_TRUE(shown(0).isNull());
        EXPECT_EQ(state(0), ClipGridModel::ThumbnailState::Loading);
    }
    ASSERT_TRUE(waitForRow(0));
    EXPECT_EQ(state(0), ClipGridModel::ThumbnailState::Ready);
    ASSERT_FALSE(shown(0).isNull());
    EXPECT_GT(QColor(shown(0).pixel(32, 18)).red(), 200);
    // The decoded picture lands in the shared cache as well, under its file path.
    EXPECT_FALSE(cache.image(model.thumbnailPath(QStringLiteral("A"))).isNull());
}

TEST_F(ClipGridModelThumbnails, MissingFileFailsOnceUntilTheVersionChanges)
{
    // The first look starts the load; B has no file, so the load fails.
    EXPECT_EQ(state(1), ClipGridModel::ThumbnailState::Loading);
    ASSERT_TRUE(waitForRow(1));
    EXPECT_EQ(state(1), ClipGridModel::ThumbnailState::Failed);
    EXPECT_TRUE(cache.image(model.thumbnailPath(QStringLiteral("B"))).isNull());

    // Asking again reads nothing: the file appearing now is not noticed…
    writeThumbnail(QStringLiteral("B"), Qt::green);
    EXPECT_EQ(state(1), ClipGridModel::ThumbnailState::Failed);
    // Waits 300 ms for a repaint that must not come: a failure is remembered and not tried again
    // by itself.
    EXPECT_FALSE(waitForRow(1, 300));
    EXPECT_EQ(state(1), ClipGridModel::ThumbnailState::Failed);
    // …until the store says thumbnails were rewritten.
    model.setThumbnailEpoch(1);
    // A new epoch makes the remembered failure out of date, so the same question now starts a
    // fresh load.
    EXPECT_EQ(state(1), ClipGridModel::ThumbnailState::Loading);
    ASSERT_TRUE(waitForRow(1));
    EXPECT_EQ(state(1), ClipGridModel::ThumbnailState::Ready);
    EXPECT_GT(QColor(shown(1).pixel(32, 18)).green(), 200);
}

TEST_F(ClipGridModelThumbnails, RewrittenThumbnailReplacesTheOldOneWithoutAGap)
{
    writeThumbnail(QStringLiteral("A"), Qt::red);
    // Called to start the load; the result is still empty and is not used.
    shown(0);
    ASSERT_TRUE(waitForRow(0));
    ASSERT_FALSE(shown(0).isNull());

    // The store rewrites the file, drops the cache entry, raises the epoch.
    writeThumbnail(QStringLiteral("A"), Qt::blue);
    // Without this the cache would still hold the red picture under the same path.
    cache.remove(model.thumbnailPath(QStringLiteral("A")));
    model.setThumbnailEpoch(7);
    // The old picture stays while the new one loads.
    {
        const HeldWorkPool held;
        // The state says Loading while the picture role still gives the red image, so the card
        // never goes blank.
        EXPECT_EQ(state(0), ClipGridModel::ThumbnailState::Loading);
        ASSERT_FALSE(shown(0).isNull());
        EXPECT_GT(QColor(shown(0).pixel(32, 18)).red(), 200);
    }
    ASSERT_TRUE(waitForRow(0));
    EXPECT_GT(QColor(shown(0).pixel(32, 18)).blue(), 200);

    // The cache was emptied: the rows on screen keep their pictures.
    cache.removeAll();
    // The model keeps its own reference to the pictures, so emptying the cache neither blanks a
    // row nor starts a new load.
    EXPECT_EQ(state(0), ClipGridModel::ThumbnailState::Ready);
    EXPECT_FALSE(shown(0).isNull());
}

} // namespace
} // namespace frondel
