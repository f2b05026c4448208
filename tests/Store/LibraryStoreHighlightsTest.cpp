// Saving highlights, and trimming and splitting clips through the store.
#include "Store/LibraryStoreEditFixture.h"

#include "Harness/TrimFixtures.h"
#include "Support/ThumbnailCache.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <limits>

using namespace frondel;
using namespace frondel::test;

namespace {

using Spec = LibraryStore::HighlightSpec;

// Builds a spec from plain seconds. Passing no id asks for a new highlight, while an id names a
// row that is already there. The bounds are not checked here, so a test can pass a negative start
// or an end before the start.
Spec spec(std::optional<QString> id, double from, double to, const QString &name = QStringLiteral("h"))
{
    return Spec{std::move(id), MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(from), MediaTime::fromSeconds(to)),
                name};
}

// The tests share one source clip, made once for the suite, and work on copies of it in their own
// library. Trims and splits rewrite a clip's file, so a test must never hand the shared file
// itself to the store.
class LibraryStoreHighlightsTest : public LibraryStoreEditFixture
{
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer because the temporary folder can only be made once the suite runs.
        // TearDownTestSuite frees it.
        s_source = new QString(makeTempDir(QStringLiteral("store-trim")) + QStringLiteral("/counting.mp4"));
        ASSERT_TRUE(makeCountingClip(*s_source));
    }
    static void TearDownTestSuite() { delete s_source; }

    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
    }
    void TearDown() override
    {
        // Work still on the pool finishes before the store goes.
        workPool().waitForDone();
        LibraryStoreEditFixture::TearDown();
    }

    // A clip whose original is the 4-second counting clip.
    MediaItem addRealClip(const QString &name, std::optional<double> duration = 4.0)
    {
        const QString id = addClip(name);
        // The same relative path goes into the row and, below, under originals/. If the two
        // differed, the store would look for a file that isn't there.
        const QString relative = QStringLiteral("2024/01/") + id + QStringLiteral(".mp4");
        // The row is rewritten to describe the copied file. A test can pass no duration to get a
        // clip whose length is unknown, although its file still lasts 4 seconds.
        database()->write([&](Connection &c) {
            c.execute(QStringLiteral("UPDATE mediaItem SET relativePath = ?, filename = ?, durationSeconds = ? "
                                     "WHERE id = ?"),
                      relative, name + QStringLiteral(".mp4"), duration, id);
        });
        const QString path = libraryPath + QStringLiteral("/originals/") + relative;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(QFile::copy(*s_source, path));
        // The clip is read back only after the update has settled, so the returned item carries
        // the new path, filename and duration and not those addClip gave it.
        settle();
        return entryOf(id).clip;
    }

    // One line per highlight, as name|in-out|sortIndex in sortIndex order, such as
    // "wave|0.50-1.50|0". Times are rounded to two decimals, so differences well below a hundredth
    // of a second don't show.
    QStringList highlights(const QString &clipId) const
    {
        return rows(QStringLiteral("SELECT name, printf('%.2f-%.2f', inSeconds, outSeconds), sortIndex FROM "
                                   "highlight WHERE clipId = '%1' ORDER BY sortIndex")
                        .arg(clipId));
    }

    // Saves and waits for either outcome: a new revision on success or an alert on failure. The
    // revision is read before the save so that a quick change isn't missed. An alert still showing
    // from earlier would end the wait at once, so call this with none presented.
    void saveAndWait(const MediaItem &clip, const QList<Spec> &specs)
    {
        const int revision = store->revision();
        store->saveHighlights(clip, specs);
        ASSERT_TRUE(waitUntil([&] { return store->revision() != revision || store->presentedError(); }, 60000));
    }

    // Runs a trim to its end and returns what its callback was given, or false if the callback
    // never came.
    bool trimAndWait(const MediaItem &clip, double from, double to, const QList<Spec> &specs)
    {
        std::optional<bool> outcome;
        store->trimClip(clip, from, to, specs, [&](bool ok) { outcome = ok; });
        // A refused trim may answer before trimClip returns, so the clip is either marked busy
        // here or already has its outcome.
        EXPECT_TRUE(store->trimmingClipIDs().contains(clip.id) || outcome);
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 120000));
        // The busy mark must be gone by the time the outcome is seen, after a refusal as well as
        // after a success.
        EXPECT_FALSE(store->trimmingClipIDs().contains(clip.id));
        return outcome.value_or(false);
    }

    static QString *s_source;
};
QString *LibraryStoreHighlightsTest::s_source = nullptr;

// Six specs go in against a 4-second clip and four rows come out. A dropped spec still uses up its
// position, so the survivors are numbered 0, 2, 4 and 5 and not 0 to 3.
TEST_F(LibraryStoreHighlightsTest, SavingClampsDropsAndNumbersBySpecPosition)
{
    const MediaItem clip = addRealClip(QStringLiteral("Beach"));
    // Both ids have rows before the save, but only keptId is among the specs. The save should
    // update that one and delete the other.
    const QString keptId = makeRecordId();
    const QString goneId = makeRecordId();
    execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, sortIndex, createdAt) VALUES "
                           "('%1', '%3', 'old', 0, 1, 0, '2020-01-01 00:00:00.000'), "
                           "('%2', '%3', 'gone', 1, 2, 1, '2020-01-01 00:00:00.000')")
                .arg(keptId, goneId, clip.id));
    // Gives the highlight about to be deleted a render folder, so the check at the end can tell
    // that the folder went with the row.
    ASSERT_TRUE(writeFile(libraryPath + QStringLiteral("/renders/") + goneId + QStringLiteral("/render.json"), "{}"));

    const double inf = std::numeric_limits<double>::infinity();
    saveAndWait(clip, {
                          spec(keptId, -1, 1.5, QStringLiteral("  kept  ")), // negative start → 0
                          spec(std::nullopt, 3, 2),                          // ends before it starts: dropped
                          spec(std::nullopt, 3.5, 9, QStringLiteral("tail")), // clamped to the duration
                          spec(std::nullopt, 5, 6),                          // wholly past the end: dropped
                          Spec{std::nullopt, MediaTimeRange{MediaTime::fromSeconds(1), MediaTime::fromSeconds(inf)},
                               QStringLiteral("open")}, // no finite end: up to the duration
                          spec(std::nullopt, 2, 3, QStringLiteral("   ")),
                      });
    // The start of -1 becomes 0, the end of 9 becomes 4, and the open end becomes 4 too. Names are
    // trimmed, so one of only spaces is stored empty and its highlight is still kept.
    EXPECT_EQ(highlights(clip.id), (QStringList{QStringLiteral("kept|0.00-1.50|0"), QStringLiteral("tail|3.50-4.00|2"),
                                               QStringLiteral("open|1.00-4.00|4"), QStringLiteral("|2.00-3.00|5")}));
    // The old creation time shows that the kept highlight was updated in place, not deleted and
    // inserted again.
    EXPECT_EQ(rows(QStringLiteral("SELECT createdAt FROM highlight WHERE id = '%1'").arg(keptId)),
              QStringList{QStringLiteral("2020-01-01 00:00:00.000")});
    EXPECT_FALSE(QFileInfo::exists(libraryPath + QStringLiteral("/renders/") + goneId));
    EXPECT_FALSE(store->presentedError());
}

// With no duration there is nothing to clamp to. The open-ended spec has no usable end and is
// dropped, while 1 to 30 is stored as given, even though the file is shorter, and keeps its
// position 1.
TEST_F(LibraryStoreHighlightsTest, AClipWithoutDurationDropsSpecsWithoutAFiniteEnd)
{
    const MediaItem clip = addRealClip(QStringLiteral("Beach"), std::nullopt);
    const double inf = std::numeric_limits<double>::infinity();
    saveAndWait(clip, {Spec{std::nullopt, MediaTimeRange{MediaTime::fromSeconds(1), MediaTime::fromSeconds(inf)},
                            QStringLiteral("open")},
                       spec(std::nullopt, 1, 30, QStringLiteral("long"))});
    EXPECT_EQ(highlights(clip.id), QStringList{QStringLiteral("long|1.00-30.00|1")});
}

TEST_F(LibraryStoreHighlightsTest, SavingRepublishesInOrderAndReportsFailures)
{
    const MediaItem clip = addRealClip(QStringLiteral("Beach"));
    FakeBrowser &browser = addBrowser(QStringLiteral("b"));
    // Empties the log, so the positions looked up below belong to this save and not to the setup.
    takeLog();
    saveAndWait(clip, {spec(std::nullopt, 0, 1)});
    const QStringList log = takeLog();
    const qsizetype reload = log.indexOf(QStringLiteral("b.reload"));
    const qsizetype counts = log.indexOf(QStringLiteral("b.reloadCounts"));
    ASSERT_GE(reload, 0) << lines(log);
    EXPECT_LT(reload, counts) << lines(log);
    // The revision changes first, then the window reloads its clips, then its counts.
    EXPECT_LT(log.indexOf(QStringLiteral("store.revisionChanged")), reload) << lines(log);
    Q_UNUSED(browser);

    failWrites(QStringLiteral("highlight"), QStringLiteral("INSERT"));
    saveAndWait(clip, {spec(std::nullopt, 0, 2)});
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Save Highlights"));
    EXPECT_TRUE(errorMessage().contains(QStringLiteral("disk on fire"))) << errorMessage().toStdString();
    // The failed save would have replaced the first highlight with one of 0 to 2. The old row is
    // still whole, so nothing of a failed save may remain, including its deletions.
    EXPECT_EQ(highlights(clip.id), QStringList{QStringLiteral("h|0.00-1.00|0")});
}

TEST_F(LibraryStoreHighlightsTest, TrimShiftsTheSpecsAndRefreshesTheThumbnail)
{
    const MediaItem clip = addRealClip(QStringLiteral("Beach"));
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString thumbnail = store->library()->thumbnailPath(clip.id);
    ThumbnailCache::shared().insert(image, thumbnail);
    const int epoch = store->thumbnailEpoch();
    // Collects the busy set at each change signal. The trim should publish exactly two: the clip's
    // id, then nothing.
    QList<QSet<QString>> busy;
    QObject::connect(store.get(), &LibraryStore::trimmingClipIDsChanged, store.get(),
                     [&] { busy << store->trimmingClipIDs(); });

    EXPECT_TRUE(trimAndWait(clip, 1.0, 4.0, {spec(std::nullopt, 1.5, 2.5, QStringLiteral("wave"))}));

    // The cut removes the first second, so 1.5-2.5 moves back by 1.0 to 0.5-1.5. The clip's length
    // becomes 4 - 1 = 3 seconds, give or take 1/24 s.
    EXPECT_EQ(highlights(clip.id), QStringList{QStringLiteral("wave|0.50-1.50|0")});
    EXPECT_NEAR(entryOf(clip.id).clip.durationSeconds.value_or(0), 3.0, 1.0 / 24);
    EXPECT_EQ(store->thumbnailEpoch(), epoch + 1);
    EXPECT_TRUE(ThumbnailCache::shared().image(thumbnail).isNull());
    EXPECT_TRUE(QFileInfo::exists(thumbnail));
    EXPECT_EQ(busy, (QList<QSet<QString>>{{clip.id}, {}}));
    EXPECT_FALSE(store->presentedError());
}

// A trim asked for just before the library closes is an edit of the clip's
// file: the close waits for it to end, file and row, and returns with
// nothing of the library open.
TEST_F(LibraryStoreHighlightsTest, ATrimAskedForBeforeACloseEndsBeforeTheCloseReturns)
{
    const MediaItem clip = addRealClip(QStringLiteral("Beach"));
    std::optional<bool> outcome;
    store->trimClip(clip, 1.0, 4.0, {}, [&](bool ok) { outcome = ok; });
    store->close();

    // The trailing slash keeps a sibling folder whose name merely begins like the library's from
    // matching.
    const QString below = QFileInfo(libraryPath).canonicalFilePath() + QLatin1Char('/');
    QStringList open;
    for (const QString &file : openFiles()) {
        // Linux adds " (deleted)" to the path of an open file that has been unlinked; such files
        // are not counted as part of the library.
        if (file.startsWith(below) && !file.endsWith(QStringLiteral(" (deleted)")))
            open << file;
    }
    EXPECT_EQ(lines(open), "");
    // The store has let go of its database, so the row is read by opening the library afresh.
    const std::optional<MediaItem> row = Library::openOrCreate(libraryPath).database()->read(
        [&](Connection &c) { return MediaItem::fetchOne(c, clip.id); });
    ASSERT_TRUE(row);
    EXPECT_NEAR(row->durationSeconds.value_or(0), 3.0, 1.0 / 24) << "the trim landed before the close returned";
    // Only the file and the row must be finished when close returns. The callback may still need
    // the event loop to run, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome);
    EXPECT_FALSE(store->presentedError());
}

TEST_F(LibraryStoreHighlightsTest, ARefusedTrimKeepsTheEditsUnshifted)
{
    const MediaItem clip = addRealClip(QStringLiteral("Beach"));
    // Keeping 1.0 to 1.2 leaves 0.2 s, under the half second required. The highlight edits are
    // still saved, at their original times because nothing was cut from the front.
    EXPECT_FALSE(trimAndWait(clip, 1.0, 1.2, {spec(std::nullopt, 1.5, 2.5, QStringLiteral("wave"))}));
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Trim \u201CBeach\u201D"));
    EXPECT_EQ(errorMessage(), QStringLiteral("A trim has to keep at least half a second of the clip."));
    EXPECT_EQ(highlights(clip.id), QStringList{QStringLiteral("wave|1.50-2.50|0")});
    EXPECT_NEAR(entryOf(clip.id).clip.durationSeconds.value_or(0), 4.0, 1e-9);
}

TEST_F(LibraryStoreHighlightsTest, AFailedSaveAfterATrimKeepsTheShiftedHighlights)
{
    const MediaItem clip = addRealClip(QStringLiteral("Beach"));
    const QString id = makeRecordId();
    // The row has the same id as the spec, so the trim finds a stored highlight to shift before
    // the store saves the specs.
    execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, sortIndex, createdAt) VALUES "
                           "('%1', '%2', 'wave', 1.5, 2.5, 0, '2020-01-01 00:00:00.000')")
                .arg(id, clip.id));
    // The service updates the row; the store's later save inserts and fails.
    failWrites(QStringLiteral("highlight"), QStringLiteral("INSERT"));
    EXPECT_FALSE(trimAndWait(clip, 1.0, 4.0, {spec(id, 1.5, 2.5, QStringLiteral("wave"))}));
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Trim \u201CBeach\u201D"));
    // The trim reports failure, yet the file is already cut by then. The stored times must match
    // the shortened file, so they stay shifted by 1.0.
    EXPECT_EQ(highlights(clip.id), QStringList{QStringLiteral("wave|0.50-1.50|0")});
}

TEST_F(LibraryStoreHighlightsTest, ASecondCutOfABusyClipIsRefused)
{
    const MediaItem clip = addRealClip(QString(QLatin1String("")));
    std::optional<bool> first;
    store->trimClip(clip, 1.0, 4.0, {}, [&](bool ok) { first = ok; });
    // The mark is set before trimClip returns, which is what lets the calls below be refused
    // without any waiting.
    ASSERT_TRUE(store->trimmingClipIDs().contains(clip.id));

    std::optional<bool> second;
    store->trimClip(clip, 0.5, 2.0, {}, [&](bool ok) { second = ok; });
    // The refusal arrives during the call itself; no events are processed in between.
    EXPECT_EQ(second, std::optional<bool>(false));
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Trim \u201C") + clip.filename + QStringLiteral("\u201D"));
    EXPECT_EQ(errorMessage(), QStringLiteral("This clip is still being trimmed or split."));

    // The outer optional tells whether the callback ran, the inner one whether it was given a
    // second clip.
    std::optional<std::optional<MediaItem>> split;
    store->splitClip(clip, 1.0, {}, [&](std::optional<MediaItem> s) { split = s; });
    ASSERT_TRUE(split.has_value());
    EXPECT_FALSE(split->has_value());
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Split \u201C") + clip.filename + QStringLiteral("\u201D"));
    EXPECT_TRUE(store->splittingClipIDs().isEmpty());

    // The refusals must not disturb the trim that was running first: it still succeeds and clears
    // its mark.
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }, 120000));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(store->trimmingClipIDs().isEmpty());
}

TEST_F(LibraryStoreHighlightsTest, SplitGivesTheSecondClipAndRepublishes)
{
    const MediaItem clip = addRealClip(QStringLiteral("Beach"));
    addBrowser(QStringLiteral("b"));
    takeLog();
    const int epoch = store->thumbnailEpoch();
    std::optional<std::optional<MediaItem>> outcome;
    store->splitClip(clip, 1.5, {spec(std::nullopt, 0.8, 3.0, QStringLiteral("wave"))},
                     [&](std::optional<MediaItem> second) { outcome = second; });
    EXPECT_TRUE(store->splittingClipIDs().contains(clip.id));
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 120000));
    ASSERT_TRUE(outcome->has_value()) << errorMessage().toStdString();
    const MediaItem second = **outcome;
    EXPECT_EQ(second.name, QStringLiteral("Beach 2"));
    EXPECT_EQ(second.sourceItemId, std::optional<QString>(clip.id));
    EXPECT_TRUE(store->splittingClipIDs().isEmpty());
    EXPECT_EQ(store->thumbnailEpoch(), epoch + 1);
    // Clip counts are refreshed separately from the split's callback, so they are waited for
    // before being compared.
    ASSERT_TRUE(waitForClipCounts());
    EXPECT_EQ(store->clipCount(), 2);
    // The crossing highlight becomes two pieces, of 0.7 s and 1.5 s.
    EXPECT_EQ(highlights(clip.id), QStringList{QStringLiteral("wave|0.80-1.50|0")});
    // The second clip starts at the cut, so its piece, 1.5 to 3.0 in the original, is stored as
    // 0.0 to 1.5.
    EXPECT_EQ(highlights(second.id), QStringList{QStringLiteral("wave|0.00-1.50|0")});
    const QStringList log = takeLog();
    EXPECT_TRUE(log.contains(QStringLiteral("b.reload"))) << lines(log);
    EXPECT_TRUE(log.contains(QStringLiteral("b.reloadCounts"))) << lines(log);

    // Refused: too close to the end.
    std::optional<std::optional<MediaItem>> refused;
    // The clip is read again because the split left it 1.5 s long. Cutting at 1.2 would leave 0.3
    // s after the cut, less than the half second required.
    store->splitClip(entryOf(clip.id).clip, 1.2, {}, [&](std::optional<MediaItem> s) { refused = s; });
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }, 120000));
    EXPECT_FALSE(refused->has_value());
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Split \u201CBeach\u201D"));
    EXPECT_EQ(errorMessage(), QStringLiteral("A split has to leave at least half a second on each side."));
}

// With the library closed, both calls still answer their callbacks before returning, so a caller
// is never left waiting. They report failure without an alert and leave no busy mark.
TEST_F(LibraryStoreHighlightsTest, NothingHappensWithoutALibrary)
{
    store->close();
    MediaItem clip;
    clip.id = makeRecordId();
    std::optional<bool> trimmed;
    std::optional<std::optional<MediaItem>> split;
    store->trimClip(clip, 0, 1, {}, [&](bool ok) { trimmed = ok; });
    store->splitClip(clip, 1, {}, [&](std::optional<MediaItem> s) { split = s; });
    EXPECT_EQ(trimmed, std::optional<bool>(false));
    ASSERT_TRUE(split.has_value());
    EXPECT_FALSE(split->has_value());
    EXPECT_TRUE(store->trimmingClipIDs().isEmpty());
    EXPECT_FALSE(store->presentedError());
}

} // namespace
