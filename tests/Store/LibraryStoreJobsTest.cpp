// The long-job slot: refusals, the 1.2 s linger, cancelling, and the bounded
// group that runs a job's children.
#include "Store/LibraryStoreFixture.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <mutex>

using namespace frondel;
using namespace frondel::test;

namespace {

using Progress = LibraryStore::ImportProgress;

// Children that block until the test lets each one go, counting how many
// run at once.
class Gates
{
public:
    // QSemaphore can be neither copied nor moved, so the vector holds pointers. Each one starts
    // with no permits, so a child blocks at its gate until the test opens it.
    explicit Gates(int count)
    {
        for (int i = 0; i < count; ++i)
            m_gates.emplace_back(std::make_unique<QSemaphore>());
    }
    // Lets go of children still blocked when a test leaves early. It does not wait for them, so
    // the owner must drain the pool before the gates are destroyed.
    ~Gates() { openAll(); }

    // The work of child `index`: wait for its gate, then answer index * 10.
    int pass(qsizetype index)
    {
        const int now = ++m_running;
        // Raises the recorded maximum without a lock. A failed exchange reloads `seen`: with now =
        // 3, if another thread has just stored 2 the loop tries again, and if it stored 4 the loop
        // stops, since 4 already covers 3.
        int seen = m_maxRunning.load();
        while (now > seen && !m_maxRunning.compare_exchange_weak(seen, now)) {
        }
        m_gates[std::size_t(index)]->acquire();
        // Drops only after the gate has opened, so `running()` counts the children that have
        // entered and not yet been let go.
        --m_running;
        return int(index) * 10;
    }
    void open(qsizetype index) { m_gates[std::size_t(index)]->release(); }
    void openAll()
    {
        // A pass takes one permit, so the surplus keeps a gate open for later arrivals, and
        // calling this again or after `open` does no harm.
        for (auto &gate : m_gates)
            gate->release(1000);
    }
    int running() const { return m_running.load(); }
    int maxRunning() const { return m_maxRunning.load(); }

private:
    std::vector<std::unique_ptr<QSemaphore>> m_gates;
    std::atomic_int m_running{0};
    std::atomic_int m_maxRunning{0};
};

// Gives each group test its own pool and gates and records what the handlers report. The record
// has no lock, so the tests depend on the handlers running on the thread that waits for them.
class BoundedTaskGroupTest : public ::testing::Test
{
protected:
    // More threads than the limits of 2 and 3 used below, so it is the group that holds children
    // back and not the pool.
    BoundedTaskGroupTest() { pool.setMaxThreadCount(8); }
    ~BoundedTaskGroupTest() override
    {
        // The order matters: waiting first would hang on children still blocked at a gate. The
        // wait is needed because `gates` is declared after `pool` and so is destroyed before it,
        // while a child may still be using it.
        gates.openAll();
        pool.waitForDone();
    }

    // Runs `count` children through the gates. `handled` gets the indexes in the order their
    // results arrive, which need not be the order they started in, and `finished` counts calls, so
    // a second one would show.
    void start(BoundedTaskGroup &group, qsizetype count)
    {
        group.start<int>(
            count, [this](qsizetype index, const CancelToken &) { return gates.pass(index); },
            [this](qsizetype index, Result<int> result) {
                handled << index;
                values << result.get();
            },
            [this] { ++finished; });
    }

    QThreadPool pool;
    Gates gates{10};
    QList<qsizetype> handled;
    QList<int> values;
    int finished = 0;
};

} // namespace

TEST_F(BoundedTaskGroupTest, RunsAtMostTheLimitAndStartsTheNextOnlyAfterAResult)
{
    BoundedTaskGroup group(3, CancelToken(), &pool);
    start(group, 10);
    ASSERT_TRUE(waitUntil([&] { return gates.running() == 3; }));
    EXPECT_EQ(group.startedCount(), 3);

    // Lets the middle child go first, which shows that a result is handled as soon as it is there,
    // without waiting for child 0.
    gates.open(1);
    ASSERT_TRUE(waitUntil([&] { return handled.size() == 1; }));
    EXPECT_EQ(handled, QList<qsizetype>{1});
    EXPECT_EQ(group.startedCount(), 4) << "the fourth starts once one of the first three has been handled";

    // Gate 1 gets a second permit here that nobody takes. Opening the gates of children not yet
    // started is fine too, as the permit waits for them.
    for (int i = 0; i < 10; ++i)
        gates.open(i);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    EXPECT_EQ(handled.size(), 10);
    EXPECT_EQ(gates.maxRunning(), 3);
    EXPECT_FALSE(group.isRunning());
    // Results arrive in no fixed order. Once sorted, the ends must be 0 * 10 = 0 and 9 * 10 = 90.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values.first(), 0);
    EXPECT_EQ(values.last(), 90);
}

TEST_F(BoundedTaskGroupTest, ACancelStartsNoFurtherChildAndCountsTheRunningOnes)
{
    BoundedTaskGroup group(3, CancelToken(), &pool);
    start(group, 10);
    ASSERT_TRUE(waitUntil([&] { return gates.running() == 3; }));
    // One gate at a time, waiting for each result, so that every handled child has made room for
    // one more: 3 started at first plus 4 replacements gives the 7 checked below.
    for (int i = 0; i < 4; ++i) {
        gates.open(i);
        ASSERT_TRUE(waitUntil([&] { return handled.size() == i + 1; }));
    }
    // Four handled, three running (4, 5, 6).
    ASSERT_TRUE(waitUntil([&] { return gates.running() == 3; }));
    EXPECT_EQ(group.startedCount(), 7);

    group.cancel();
    // Gates 4 to 6 free the running children. Gates 7 to 9 are opened as well, so a child wrongly
    // started after the cancel would run through and be counted instead of blocking.
    for (int i = 4; i < 10; ++i)
        gates.open(i);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    EXPECT_EQ(handled.size(), 7) << "the running three were still handled";
    EXPECT_EQ(group.startedCount(), 7) << "nothing started after the cancel";
    // The condition never holds, so this simply waits out its limit and gives a second finish call
    // time to show up.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(finished, 1);
}

TEST_F(BoundedTaskGroupTest, EmptyOrAlreadyCancelledGroupsFinishAtOnce)
{
    BoundedTaskGroup empty(3, CancelToken(), &pool);
    start(empty, 0);
    // Checked without waiting: with nothing to run, the finish handler is called from within
    // `start` itself.
    EXPECT_EQ(finished, 1);

    CancelToken cancelled;
    cancelled.cancel();
    BoundedTaskGroup late(3, cancelled, &pool);
    start(late, 5);
    // Both groups share the fixture's counter, so 2 means one finish call from each.
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(late.startedCount(), 0);
}

TEST_F(BoundedTaskGroupTest, AChildsExceptionArrivesAsItsResult)
{
    BoundedTaskGroup group(2, CancelToken(), &pool);
    QStringList outcomes;
    bool done = false;
    group.start<int>(
        3,
        [](qsizetype index, const CancelToken &) -> int {
            // Thrown inside the child and thrown again by `result.get()` in the handler. The other
            // two children still deliver their values, and the group still finishes.
            if (index == 1)
                throw Error(QStringLiteral("unreadable file"));
            return int(index);
        },
        [&](qsizetype, Result<int> result) {
            try {
                outcomes << QString::number(result.get());
            } catch (const Error &e) {
                outcomes << e.description();
            }
        },
        [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Sorted because the order of arrival varies; digits sort before letters, so the error text
    // comes last.
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("unreadable file")}));
}

// --- The store's slot -------------------------------------------------------------

namespace {

class LibraryStoreJobsTest : public LibraryStoreFixture
{
protected:
    void openLibrary()
    {
        makeStore();
        store->open(makeLibrary());
        takeLog();
    }
};

} // namespace

TEST_F(LibraryStoreJobsTest, ATakenSlotRefusesEveryOtherJobWithItsOwnText)
{
    openLibrary();
    struct Case
    {
        const char *name;
        // A plain function pointer, so one loop can put the same checks to each of the four
        // refusals.
        bool (*ask)(LibraryStore &);
        QString title; // empty: refused without an alert
        QString message;
    };
    const Case cases[] = {
        {"import", LibraryStoreTestAccess::refuseImport, QStringLiteral("Import Already Running"),
         QStringLiteral("Wait for the current batch to finish (or cancel it) before importing more files.")},
        {"export", LibraryStoreTestAccess::refuseExport, QStringLiteral("Busy"),
         QStringLiteral("Wait for the current import or export to finish first.")},
        {"metadata rebuild", LibraryStoreTestAccess::refuseRebuild, QString(), QString()},
        {"close", LibraryStoreTestAccess::refuseClose, QStringLiteral("Busy"),
         QStringLiteral("Cancel or wait for the running import/export before closing the library.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the alert of the previous case, which could otherwise pass for this one's.
        store->setPresentedError(std::nullopt);
        EXPECT_FALSE(c.ask(*store)) << "a free slot refuses nothing";
        EXPECT_FALSE(store->presentedError().has_value());
    }

    auto job = LibraryStoreTestAccess::takeJobSlot(*store, Progress::Kind::Exporting);
    const Progress running{Progress::Kind::Exporting, 1, 5, 0, 0, false};
    LibraryStoreTestAccess::setImportProgress(*store, running);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store->setPresentedError(std::nullopt);
        EXPECT_TRUE(c.ask(*store));
        if (c.title.isEmpty()) {
            EXPECT_FALSE(store->presentedError().has_value());
        } else {
            // Must be an ASSERT, because the next lines dereference the optional.
            ASSERT_TRUE(store->presentedError().has_value());
            EXPECT_EQ(store->presentedError()->title, c.title);
            EXPECT_EQ(store->presentedError()->message, c.message);
        }
        EXPECT_EQ(store->importProgress(), running) << "the running job is not disturbed";
        EXPECT_TRUE(store->isJobRunning());
    }
}

TEST_F(LibraryStoreJobsTest, AFinishedJobKeepsItsRecordForTheLinger)
{
    openLibrary();
    auto job = LibraryStoreTestAccess::takeJobSlot(*store);
    const Progress finished{Progress::Kind::Importing, 3, 3, 1, 0, false};
    LibraryStoreTestAccess::setImportProgress(*store, finished);
    bool followed = false;
    // The `true` asks for the linger. The slot and the record stay as they are until it is over,
    // and only then does the follow-up run.
    LibraryStoreTestAccess::endJob(*store, job, true, [&] {
        followed = true;
        EXPECT_FALSE(store->isJobRunning()) << "runs once the slot is free";
    });

    // The test moves the scheduler's time by hand: 1199 ms is one short of the 1.2 s pause, and
    // the 1 ms step below reaches it exactly.
    scheduler.advance(std::chrono::milliseconds(1199));
    EXPECT_EQ(store->importProgress(), finished);
    EXPECT_TRUE(store->isJobRunning()) << "a new import is still refused during the pause";
    EXPECT_TRUE(LibraryStoreTestAccess::refuseImport(*store));
    EXPECT_FALSE(followed);

    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(store->importProgress().has_value());
    EXPECT_FALSE(store->isJobRunning());
    EXPECT_TRUE(followed);
}

TEST_F(LibraryStoreJobsTest, ACancelledJobEndsAtOnce)
{
    openLibrary();
    // Cancelled while running: no linger.
    auto job = LibraryStoreTestAccess::takeJobSlot(*store);
    LibraryStoreTestAccess::setImportProgress(*store, Progress{Progress::Kind::Importing, 1, 3, 0, 0, true});
    store->cancelJob();
    EXPECT_TRUE(LibraryStoreTestAccess::isCancelled(job));
    // Asks for the linger, yet the slot is free on return without the scheduler moving, because
    // the job was cancelled beforehand.
    LibraryStoreTestAccess::endJob(*store, job, true);
    EXPECT_FALSE(store->importProgress().has_value());
    EXPECT_FALSE(store->isJobRunning());

    // Cancelled during the linger: the wait is cut short.
    auto second = LibraryStoreTestAccess::takeJobSlot(*store);
    LibraryStoreTestAccess::setImportProgress(*store, Progress{Progress::Kind::Exporting, 2, 2, 0, 0, false});
    bool followed = false;
    LibraryStoreTestAccess::endJob(*store, second, true, [&] { followed = true; });
    scheduler.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(store->isJobRunning());
    // The job's work is already over, so this cancel only ends the pause: the slot is freed and
    // the follow-up has run by the time the call returns.
    store->cancelJob();
    EXPECT_FALSE(store->isJobRunning());
    EXPECT_FALSE(store->importProgress().has_value());
    EXPECT_TRUE(followed);

    // The cut-short wait does nothing when it would have ended.
    auto third = LibraryStoreTestAccess::takeJobSlot(*store);
    // The second job's pause had 700 ms left when it was cut short, so two seconds go well past
    // its old end while the third job holds the slot.
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_TRUE(store->isJobRunning()) << "an old wait never frees a newer job's slot";
    LibraryStoreTestAccess::endJob(*store, third, false);
}

TEST_F(LibraryStoreJobsTest, OnlyTheJobHoldingTheSlotGivesItBack)
{
    openLibrary();
    auto first = LibraryStoreTestAccess::takeJobSlot(*store);
    LibraryStoreTestAccess::endJob(*store, first, false);
    auto second = LibraryStoreTestAccess::takeJobSlot(*store);
    LibraryStoreTestAccess::setImportProgress(*store, Progress{Progress::Kind::Importing, 0, 1, 0, 0, false});

    // The first job has already given the slot back. Ending it again must leave the second job's
    // slot and record alone.
    LibraryStoreTestAccess::endJob(*store, first, false);
    EXPECT_TRUE(store->isJobRunning());
    EXPECT_TRUE(store->importProgress().has_value());
    LibraryStoreTestAccess::endJob(*store, second, false);
    EXPECT_FALSE(store->isJobRunning());
}

TEST_F(LibraryStoreJobsTest, CloseDuringAJobIsRefusedAndWorksOnceItEnds)
{
    openLibrary();
    FakeBrowser &a = addBrowser(QStringLiteral("A"));
    auto job = LibraryStoreTestAccess::takeJobSlot(*store);
    const Progress running{Progress::Kind::Importing, 1, 4, 0, 1, false};
    LibraryStoreTestAccess::setImportProgress(*store, running);
    const QList<LibraryStore::ImportFailure> failures{
        LibraryStore::ImportFailure::make(QStringLiteral("broken.mov"), QStringLiteral("unreadable"))};
    LibraryStoreTestAccess::setImportFailures(*store, failures);

    // A refused close must change nothing: the library, record and failures stay, and the browser
    // hears nothing.
    store->close();
    EXPECT_TRUE(store->hasLibrary());
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Busy"));
    EXPECT_EQ(store->importProgress(), running);
    EXPECT_EQ(store->importFailures(), failures);
    EXPECT_TRUE(a.calls().isEmpty());

    LibraryStoreTestAccess::endJob(*store, job, true);
    // The job was not cancelled, so it still holds the slot through the linger, and `close` would
    // be refused until that has passed.
    scheduler.advance(LibraryStore::kJobLinger);
    store->close();
    EXPECT_FALSE(store->hasLibrary());
    EXPECT_TRUE(store->importFailures().isEmpty()) << "closing empties the failure list";
    EXPECT_EQ(a.calls(), QStringList{QStringLiteral("libraryDidChange")});
}

// A job of ten items run the way the import runs its files: three at once,
// a record published per result, the cancel seen after the fourth result.
TEST_F(LibraryStoreJobsTest, ACancelledJobStartsNoFurtherChildAndEndsAtOnce)
{
    openLibrary();
    Gates gates(10);
    auto job = LibraryStoreTestAccess::takeJobSlot(*store);
    Progress progress{Progress::Kind::Importing, 0, 10, 0, 0, false};
    LibraryStoreTestAccess::setImportProgress(*store, progress);
    // The finish handler deletes the group through `deleteLater`. The QPointer turns null when
    // that happens, so the `delete` in the guard below is harmless on a normal run.
    QPointer<BoundedTaskGroup> group = LibraryStoreTestAccess::makeJobGroup(*store, job);
    bool ended = false;
    // A failed assertion returns early: the children and their handlers use
    // the locals above, so they end here, before the locals go.
    const auto drain = qScopeGuard([&] {
        // Cancel first so that opening the gates starts no new child, then open them so that the
        // wait can end. The group goes last, once no child is at work.
        store->cancelJob();
        gates.openAll();
        LibraryStoreTestAccess::waitForJobWork(*store);
        delete group;
    });
    group->start<int>(
        10, [&gates](qsizetype index, const CancelToken &) { return gates.pass(index); },
        [&](qsizetype, Result<int>) {
            ++progress.done;
            // Results that arrive after the cancel are still counted; they also mark the published
            // record as cancelled.
            if (LibraryStoreTestAccess::isCancelled(job))
                progress.cancelled = true;
            LibraryStoreTestAccess::setImportProgress(*store, progress);
        },
        [&] {
            // The group is still running this handler, so it must not be deleted on the spot.
            group->deleteLater();
            LibraryStoreTestAccess::endJob(*store, job, true, [&] { ended = true; });
        });

    for (int i = 0; i < 4; ++i) {
        gates.open(i);
        ASSERT_TRUE(waitUntil([&] { return progress.done == i + 1; }));
    }
    // Children 4, 5 and 6 must be at their gates before the cancel, or the total of 4 + 3 = 7
    // checked below would not be certain.
    ASSERT_TRUE(waitUntil([&] { return gates.running() == 3; }));
    store->cancelJob();
    for (int i = 4; i < 10; ++i)
        gates.open(i);
    // The scheduler is never advanced in this test, so `ended` can only turn true if the linger is
    // skipped.
    ASSERT_TRUE(waitUntil([&] { return ended; }));

    EXPECT_EQ(progress.done, 7) << "four done before the cancel, the running three counted after it";
    EXPECT_TRUE(progress.cancelled);
    EXPECT_LE(gates.maxRunning(), 3);
    EXPECT_FALSE(store->isJobRunning()) << "no 1.2 s pause after a cancel";
    EXPECT_FALSE(store->importProgress().has_value());
}
