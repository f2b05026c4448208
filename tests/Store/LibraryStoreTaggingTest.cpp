// The tagging queue through the store: queueing, order, the concurrency
// limit, cancelling, resuming after a crash, and closing with jobs running.
// Jobs are run by a holding runner, so a test decides when each ends.
#include "AI/AITagger.h"
#include "AI/FakeTaggingHost.h"
#include "Library/LibrarySettings.h"
#include "Store/LibraryStoreFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace frondel {
namespace {

using Job = AITagger::Job;

// Opens a fresh library for each test and replaces the queue's runner with one that does no work.
// It notes the job's id in `started` and keeps its callback in `held`. To the queue such a job is
// still processing until release() calls that callback, so tests can look at a queue that stands
// still.
class LibraryStoreTaggingTest : public test::LibraryStoreFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        path = makeLibrary();
        makeStore();
        openAndHold();
    }

    // Opens `path` and makes the new queue hold its jobs until released;
    // waits for its resume.
    void openAndHold()
    {
        store->open(path);
        // The runner has to be in place before the event loop runs again, because that is where
        // resumed jobs start. Waiting for the queue first could let them start with the queue's
        // own runner.
        holdJobs();
        waitForQueue();
    }
    // The queue reads the database off the GUI thread: waits until its
    // reads landed.
    void waitForQueue()
    {
        ASSERT_NE(store->aiTagger(), nullptr);
        ASSERT_TRUE(test::waitUntil([this]() { return !store->aiTagger()->isReadingQueue(); }));
    }
    // A runner belongs to one AITagger, and opening a library makes a new one, so this is needed
    // again after each open. A queue that was replaced keeps the runner it had, and its jobs still
    // land in the same `held` list.
    void holdJobs()
    {
        ASSERT_NE(store->aiTagger(), nullptr);
        store->aiTagger()->setRunner([this](AITagger &, const Job &job, std::function<void()> done) {
            started << job.id;
            held.append({job, std::move(done)});
        });
    }
    // Lets the event loop start the jobs kick() scheduled.
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }
    // Ends the first held job of this clip.
    void release(const QString &id)
    {
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (held[i].first.id == id) {
                // The callback is moved out and its entry removed before the call. Ending a job
                // lets the queue start the next one, whose runner appends to `held`, so nothing
                // here may still point into the list by then.
                auto done = std::move(held[i].second);
                held.removeAt(i);
                done();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no held job of " << id.toStdString();
    }
    // Merges the value into the settings of the library at `path`, which works with the store open
    // or closed. An undefined value goes in as nullopt rather than as JSON, which stands for a
    // library without this setting.
    void setConcurrency(const QJsonValue &value)
    {
        LibrarySettings::Changes changes;
        changes.insert(LibrarySettings::kAIConcurrencyKey, value.isUndefined() ? std::nullopt : std::optional(value));
        LibrarySettings::merge(changes, path);
    }
    // A column that is NULL comes back as the text "NULL", so tests can compare it like the other
    // states. aiError() does the same.
    QString aiState(const QString &id) const
    {
        return database()
            ->read([&](Connection &c) { return c.scalarText("SELECT aiState FROM mediaItem WHERE id = ?", id); })
            .value_or("NULL");
    }
    QString aiError(const QString &id) const
    {
        return database()
            ->read([&](Connection &c) { return c.scalarText("SELECT aiError FROM mediaItem WHERE id = ?", id); })
            .value_or("NULL");
    }
    QStringList ids(const QList<Job> &jobs) const
    {
        QStringList list;
        for (const Job &job : jobs)
            list << job.id;
        return list;
    }

    QString path;
    // Ids in the order the queue started them. Releasing a job does not remove its id, so the list
    // also shows what was never started.
    QStringList started;
    QList<QPair<Job, std::function<void()>>> held;
};

TEST_F(LibraryStoreTaggingTest, ConcurrencySettingLimitsRunningJobs)
{
    struct Case
    {
        QJsonValue value;
        int running;
    };
    // Numbers are held to the range 1 to 8: 0 and -3 give 1, 20 gives 8, and 2 stays 2. A string
    // such as "3" is not read as a number and gives the same 4 as an absent setting.
    const Case cases[] = {{0, 1}, {-3, 1}, {20, 8}, {"3", 4}, {QJsonValue(QJsonValue::Undefined), 4}, {2, 2}};
    for (const Case &c : cases) {
        // The library stays open throughout, so the queue has to use the changed setting without
        // being reopened.
        setConcurrency(c.value);
        QSet<QString> clips;
        // Ten clips are more than the highest limit of 8, so the number running shows the limit
        // and not a shortage of clips.
        for (int i = 0; i < 10; ++i)
            clips << addClip(QStringLiteral("c%1").arg(i));
        store->requestAIDraft(clips);
        settle();
        // A JSON document holds an array or an object, not a bare value, hence the array around
        // it.
        const std::string label = QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(store->aiTagger()->processingJobs().size(), c.running) << label;
        EXPECT_EQ(started.size(), c.running) << label;
        // Cancelling first empties the waiting list, so the releases below start nothing new and
        // the loop ends once the running jobs have.
        store->cancelAIDraft(clips);
        while (!held.isEmpty())
            release(held.first().first.id);
        EXPECT_EQ(store->aiTagger()->remaining(), 0) << label;
        started.clear();
    }
}

// A tagger made directly on a bare fake host has no library to read a limit from. It falls back to
// 1, not to the 4 of a library that lacks the setting.
TEST_F(LibraryStoreTaggingTest, NoLibraryMeansOneAtATime)
{
    AITagger tagger(std::make_shared<test::FakeTaggingHost>());
    EXPECT_EQ(tagger.concurrencyLimit(), 1);
}

TEST_F(LibraryStoreTaggingTest, RequestQueuesOldestImportFirstAndCountsTheBatch)
{
    setConcurrency(1);
    const QString a = addClip("a"), b = addClip("b"), c = addClip("c");
    execute(QStringLiteral("UPDATE mediaItem SET aiError = 'Model: old' WHERE id = '%1'").arg(b));
    // The ids are given out of order and one belongs to no clip. The queue must come out as a, b,
    // c, and the unknown id must not raise the batch total to 4.
    store->requestAIDraft({c, a, b, QStringLiteral("NO-SUCH-CLIP")});
    settle();
    AITagger &tagger = *store->aiTagger();
    EXPECT_EQ(ids(tagger.processingJobs()), QStringList{a});
    EXPECT_EQ(ids(tagger.pending()), (QStringList{b, c}));
    EXPECT_EQ(tagger.batchTotal(), 3);
    EXPECT_EQ(aiState(b), "queued");
    EXPECT_EQ(aiError(b), "NULL") << "a new request forgets the old failure";
    EXPECT_DOUBLE_EQ(tagger.progress(), 0);

    // Asking again for queued clips adds nothing.
    store->requestAIDraft({a, b});
    EXPECT_EQ(tagger.batchTotal(), 3);

    release(a);
    // One of three jobs has ended. The total keeps counting finished jobs while the batch lasts,
    // so progress is 1/3 and not 0 of 2.
    EXPECT_DOUBLE_EQ(tagger.progress(), 1.0 / 3);
    EXPECT_EQ(ids(tagger.processingJobs()), QStringList{b});
    // Two more join the running batch.
    const QString d = addClip("d"), e = addClip("e");
    store->requestAIDraft({e, d});
    // The three of the first request, finished a included, plus the two new ones make 5. The new
    // clips line up behind c, again by import and not in the order given.
    EXPECT_EQ(tagger.batchTotal(), 5);
    EXPECT_EQ(ids(tagger.pending()), (QStringList{c, d, e}));
    // With a limit of 1 only one job is held at a time. Each release has to start the next clip in
    // this very order, or release() finds no held job for it and fails the test.
    for (const QString &id : {b, c, d, e})
        release(id);
    EXPECT_EQ(tagger.batchTotal(), 0) << "the batch ends with its last job";
    EXPECT_EQ(started, (QStringList{a, b, c, d, e}));

    execute("UPDATE mediaItem SET aiState = NULL"); // the held jobs wrote nothing
    store->requestAIDraft({a});
    EXPECT_EQ(tagger.batchTotal(), 1) << "a new batch starts from zero";
}

TEST_F(LibraryStoreTaggingTest, ARetriedJobIsNotCountedAgain)
{
    setConcurrency(1);
    const QString a = addClip("a"), b = addClip("b");
    store->requestAIDraft({a, b});
    settle();
    AITagger &tagger = *store->aiTagger();
    tagger.retry(Job{a, 1});
    // The retried job goes to the back of the line, behind b, and keeps the 1 it was given.
    EXPECT_EQ(tagger.pending(), (QList<Job>{{b, 0}, {a, 1}}));
    EXPECT_EQ(tagger.batchTotal(), 2);
    // The first job of a is still held, so the retry comes on top of it: a running, b waiting and
    // a again make 3 jobs left, although the batch counts 2 clips.
    EXPECT_EQ(tagger.remaining(), 3);
}

TEST_F(LibraryStoreTaggingTest, CancelTakesWaitingJobsAndLeavesRunningOnesToEnd)
{
    setConcurrency(1);
    const QString running = addClip("running"), waiting = addClip("waiting");
    store->requestAIDraft({running, waiting});
    settle();
    // Written after the request, because a request clears the error of the clips it queues.
    execute(QStringLiteral("UPDATE mediaItem SET aiError = 'kept' WHERE id = '%1'").arg(waiting));
    store->cancelAIDraft({running, waiting});
    AITagger &tagger = *store->aiTagger();
    EXPECT_TRUE(tagger.pending().isEmpty());
    EXPECT_EQ(ids(tagger.processingJobs()), QStringList{running});
    // The running clip's row is cleared at once, although its job is still held and still listed
    // as processing.
    EXPECT_EQ(aiState(running), "NULL");
    EXPECT_EQ(aiState(waiting), "NULL");
    EXPECT_EQ(aiError(waiting), "kept");
    // With its state cleared, the clip is sorted by its error: the kept text puts it under Failed
    // and not under None. Clearing the error at the end moves it to None.
    EXPECT_TRUE(store->clipIDs(FilterNode::AIStatusFilter::Failed).contains(waiting));
    EXPECT_FALSE(store->clipIDs(FilterNode::AIStatusFilter::None).contains(waiting));
    release(running);
    // The freed place goes to nobody, since the waiting clip was taken out before it could start.
    EXPECT_EQ(started, QStringList{running});
    store->clearAIError(waiting);
    EXPECT_TRUE(store->clipIDs(FilterNode::AIStatusFilter::None).contains(waiting));
}

TEST_F(LibraryStoreTaggingTest, BigSelectionsAreQueuedAndCancelledWhole)
{
    setConcurrency(1);
    QSet<QString> clips;
    // The clips are inserted in a single write. Using the id as path and hash as well keeps those
    // different for each clip.
    database()->write([&](Connection &c) {
        for (int i = 0; i < 2500; ++i) {
            MediaItem clip;
            clip.id = makeRecordId();
            clip.filename = QStringLiteral("c%1.mov").arg(i);
            clip.relativePath = clip.id + ".mov";
            clip.fileHash = clip.id;
            clip.importedAt = QDateTime::fromSecsSinceEpoch(1700000000 + i, QTimeZone::utc());
            clip.insert(c);
            clips << clip.id;
        }
    });
    store->requestAIDraft(clips);
    // The two statuses are added up because a clip may have moved from waiting to running by now.
    // The sum is 2500 either way.
    EXPECT_EQ(store->clipIDs(FilterNode::AIStatusFilter::Pending).size() + store->clipIDs(FilterNode::AIStatusFilter::InProgress).size(), 2500);
    EXPECT_EQ(store->aiTagger()->batchTotal(), 2500);
    store->cancelAIDraft(clips);
    EXPECT_TRUE(store->clipIDs(FilterNode::AIStatusFilter::Pending).isEmpty());
    EXPECT_TRUE(store->aiTagger()->pending().isEmpty());
}

TEST_F(LibraryStoreTaggingTest, OpeningResumesClipsACrashLeftProcessing)
{
    const QString a = addClip("a"), b = addClip("b"), c = addClip("c");
    // A row marked 'processing' with no job behind it is what a crash leaves. It is written by
    // hand here, since closing the store normally would not show that case.
    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'processing' WHERE id = '%1'").arg(b));
    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id IN ('%1', '%2')").arg(a, c));
    store->close();
    setConcurrency(1);
    openAndHold();
    settle();
    AITagger &tagger = *store->aiTagger();
    EXPECT_EQ(tagger.remaining(), 3);
    EXPECT_EQ(tagger.batchTotal(), 3);
    // The oldest clip, a, takes the single place, so b has to wait and its row must have gone back
    // from 'processing' to 'queued'. Having been under way before the crash does not move it ahead
    // of a.
    EXPECT_EQ(aiState(b), "queued");
    EXPECT_EQ(ids(tagger.processingJobs()) + ids(tagger.pending()), (QStringList{a, b, c}));

    // Rows another process queues are picked up on its notice.
    const QString d = addClip("d");
    // Written around the store, so the queue knows nothing of the clip until the notice below
    // makes it read the rows again.
    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id = '%1'").arg(d));
    store->reloadAfterExternalChange();
    waitForQueue();
    EXPECT_EQ(ids(tagger.pending()).last(), d);
    EXPECT_EQ(tagger.batchTotal(), 4);
}

TEST_F(LibraryStoreTaggingTest, ClosingDetachesTheQueueSoItStartsNothingMore)
{
    setConcurrency(1);
    const QString a = addClip("a"), b = addClip("b");
    store->requestAIDraft({a, b});
    settle();
    // A QPointer turns null when its object is deleted, so it can show both that the old queue
    // outlives close() and when it finally goes.
    QPointer<AITagger> old = store->aiTagger();
    store->close();
    EXPECT_EQ(store->aiTagger(), nullptr);
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->isDetached());
    EXPECT_TRUE(old->pending().isEmpty());
    EXPECT_EQ(old->batchTotal(), 0);

    // Another library opens while the old job still runs.
    const QString other = makeLibrary(QStringLiteral("other"));
    store->open(other);
    // Only the new queue gets this runner. The job of a that is still held belongs to the old
    // queue, and releasing it below reports its end there.
    holdJobs();
    old->retry(Job{a, 1}); // a retry of the old library's job
    EXPECT_TRUE(old->pending().isEmpty());
    release(a);
    EXPECT_EQ(started, QStringList{a}) << "the detached queue started nothing";
    // processEvents() does not deliver the deletion that deleteLater() posts at this level, so it
    // is sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old) << "it goes with its last job";

    // Back in the first library, the waiting clip is resumed.
    openAndHold();
    settle();
    // Both clips come back, not just the waiting one: the held job of a wrote no result, so its
    // row still marked it as unfinished when the library opened again.
    EXPECT_EQ(ids(store->aiTagger()->processingJobs()) + ids(store->aiTagger()->pending()), (QStringList{a, b}));
}

} // namespace
} // namespace frondel

namespace frondel {
namespace {

TEST_F(LibraryStoreTaggingTest, AResumeThatLandsAfterTheLibraryChangedEnqueuesNothing)
{
    addClip("a");
    addClip("b");
    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued'"));
    store->close();
    const QString other = makeLibrary(QStringLiteral("other"));

    // The resume of `path` is under way when `other` replaces it.
    store->open(path);
    QPointer<AITagger> first = store->aiTagger();
    ASSERT_TRUE(first);
    // No event loop has run since open(), so the answer of the read cannot have landed yet. This
    // makes sure the library is really replaced in the middle of the read.
    EXPECT_TRUE(first->isReadingQueue());
    store->open(other);
    holdJobs();
    waitForQueue();
    // The replaced queue may be deleted once its read is over, so being gone counts as finished
    // too.
    ASSERT_TRUE(test::waitUntil([&]() { return !first || !first->isReadingQueue(); }));
    settle();
    EXPECT_TRUE(started.isEmpty());
    // Clips a and b are rows of the first library. Had its late answer reached the queue now open,
    // 2 jobs would be left here instead of 0.
    EXPECT_EQ(store->aiTagger()->remaining(), 0);
    EXPECT_EQ(store->aiTagger()->batchTotal(), 0);
    if (first) {
        EXPECT_TRUE(first->pending().isEmpty()) << "the detached queue took nothing";
    }
}

TEST_F(LibraryStoreTaggingTest, OverlappingPickUpsEnqueueEachClipOnce)
{
    setConcurrency(1);
    const QString a = addClip("a"), b = addClip("b"), c = addClip("c");
    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued'"));
    // Three notices in a row: their reads are under way together.
    store->aiTagger()->pickUpQueued();
    store->aiTagger()->pickUpQueued();
    store->aiTagger()->pickUpQueued();
    waitForQueue();
    settle();
    AITagger &tagger = *store->aiTagger();
    // Each of the three reads may find the same three rows. Adding every answer as it came would
    // give 9 jobs, so clips already in the queue have to be passed over, in the list and in the
    // batch total alike.
    EXPECT_EQ(ids(tagger.processingJobs()) + ids(tagger.pending()), (QStringList{a, b, c}));
    EXPECT_EQ(tagger.batchTotal(), 3);
}

TEST_F(LibraryStoreTaggingTest, ClipsTakenBackWhileTheQueueReadsStayOut)
{
    const QString a = addClip("a"), b = addClip("b");
    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued'"));
    store->aiTagger()->pickUpQueued();
    // Whether the read saw `a` queued or not, its answer must not bring
    // back a clip cancelled since.
    store->cancelAIDraft({a});
    waitForQueue();
    settle();
    AITagger &tagger = *store->aiTagger();
    // b shows that the answer was used and not thrown away as a whole; only the cancelled clip is
    // left out of it.
    EXPECT_EQ(ids(tagger.processingJobs()) + ids(tagger.pending()), QStringList{b});
    EXPECT_EQ(aiState(a), "NULL");
}

} // namespace
} // namespace frondel
