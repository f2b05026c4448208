// The metadata rebuild: which stored facts are replaced, missing and
// outside originals, failed writes, at most three clips at once, cancel,
// the summary texts and the thumbnails.
#include "Store/LibraryStoreEditFixture.h"

#include "Harness/MediaFixtures.h"
#include "Support/ThumbnailCache.h"

#include <QFileInfo>
#include <QImage>
#include <QTimeZone>

#include <condition_variable>
#include <mutex>

using namespace frondel;
using namespace frondel::test;

namespace {

// A reader answering from a table by file name, holding every call at a
// gate until the test opens it, and counting how many run at once.
struct InstrumentedReader
{
    // Guards the counters and the gate, which the store's reader calls and the test thread share.
    // The tests read maxRunning without it, but only once the job has ended.
    std::mutex mutex;
    std::condition_variable changed;
    // Starts open, so a test that never touches the gate gets its answers without waiting.
    bool open = true;
    QStringList read;
    int running = 0;
    int maxRunning = 0;
    // Filled before the rebuild starts. A file with no entry here gets a default Extracted, which
    // stands for a clip in which nothing was found.
    QHash<QString, MetadataExtractor::Extracted> answers;

    // The returned function keeps a pointer to this object, so no call may still be running or
    // start once the reader is gone; the fixture's TearDown sees to that.
    LibraryStore::MetadataReader reader()
    {
        return [this](const QString &path) {
            std::unique_lock lock(mutex);
            read << QFileInfo(path).fileName();
            // Counts this call before taking the maximum: with two calls held at the gate, a third
            // makes running 3 and maxRunning 3.
            maxRunning = std::max(maxRunning, ++running);
            changed.notify_all();
            // Waiting gives up the mutex, so further calls can come in and be counted, and
            // runningNow() and setOpen() can get through while calls are held here.
            changed.wait(lock, [&] { return open; });
            --running;
            return answers.value(QFileInfo(path).fileName());
        };
    }
    void setOpen(bool on)
    {
        std::lock_guard lock(mutex);
        open = on;
        changed.notify_all();
    }
    int runningNow()
    {
        std::lock_guard lock(mutex);
        return running;
    }
    QStringList readFiles()
    {
        std::lock_guard lock(mutex);
        return read;
    }
};

// Runs the rebuild against a real library with the fake reader in place of media parsing, so clips
// can be files of a few bytes.
class LibraryStoreRebuildTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
        store->setMetadataReader(reader.reader());
    }
    void TearDown() override
    {
        // The gate has to open first: a test that stopped at a failed assertion while it was shut
        // would leave calls blocked and the job unable to end. The waits then come before
        // destruction because reader, a member of this class, is destroyed before the inherited
        // store that calls into it.
        reader.setOpen(true);
        waitUntil([this] { return !store->isJobRunning(); });
        LibraryStoreTestAccess::waitForJobWork(*store);
        LibraryStoreEditFixture::TearDown();
    }

    // A clip whose original exists (a few bytes: the fake reader reads it).
    QString addPresentClip(const QString &name)
    {
        const QString id = addClip(name);
        EXPECT_TRUE(writeFile(originalOf(id), "movie"));
        return id;
    }
    // Takes the path from the row, so it follows later edits of relativePath: after
    // '../escape.mov' it leads out of originals/ to the file beside it.
    QString originalOf(const QString &id) const
    {
        return libraryPath + QStringLiteral("/originals/")
               + rows(QStringLiteral("SELECT relativePath FROM mediaItem WHERE id = '%1'").arg(id)).value(0);
    }
    // The key under which InstrumentedReader looks up answers and records its reads.
    QString fileNameOf(const QString &id) const { return QFileInfo(originalOf(id)).fileName(); }

    // The order of the columns fixes the order in the expected texts, where ∅ marks a NULL.
    QString twelveColumns(const QString &id) const
    {
        return rows(QStringLiteral("SELECT width, height, durationSeconds, capturedAt, cameraMake, cameraModel, "
                                   "lensModel, videoCodec, frameRate, isHDR, audioChannels, audioSpatial "
                                   "FROM mediaItem WHERE id = '%1'")
                        .arg(id))
            .value(0);
    }
    // Gives each of the twelve columns a value that is not NULL, so that a replaced, cleared or
    // kept column can be told apart afterwards.
    void storeFacts(const QString &id)
    {
        execute(QStringLiteral("UPDATE mediaItem SET width = 100, height = 50, durationSeconds = 3.5, "
                               "capturedAt = '2020-01-01 00:00:00.000', cameraMake = 'OldMake', cameraModel = 'OldModel', "
                               "lensModel = 'OldLens', videoCodec = 'H.264', frameRate = 25, isHDR = 0, "
                               "audioChannels = 2, audioSpatial = 0 WHERE id = '%1'")
                    .arg(id));
    }

    bool waitForEnd() { return waitUntil([this] { return !store->isJobRunning(); }, 60000); }
    // The rebuild reports its result through presentedError even when it succeeds, so the closing
    // text is read from there.
    QString summary() const
    {
        const std::optional<AppError> &error = store->presentedError();
        return error ? error->title + QStringLiteral(": ") + error->message : QStringLiteral("(none)");
    }

    InstrumentedReader reader;
};

TEST_F(LibraryStoreRebuildTest, FoundFactsReplaceTheStoredOnesColumnByColumn)
{
    const QString id = addPresentClip(QStringLiteral("a"));
    storeFacts(id);
    const QString untouched = rows(QStringLiteral("SELECT name, fileHash, fileSize, status FROM mediaItem WHERE id = '%1'").arg(id)).value(0);
    settle();

    // Some facts found, some not: width and capturedAt replace the stored
    // ones, height and duration keep theirs; of the other eight, a found
    // one is written and a missing one becomes NULL.
    MetadataExtractor::Extracted found;
    found.width = 1920;
    // Given in UTC so that the expected column text does not depend on the time zone of the
    // machine.
    found.capturedAt = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
    found.cameraModel = QStringLiteral("NewModel");
    found.videoCodec = QStringLiteral("HEVC");
    found.isHDR = true;
    found.audioChannels = 4;
    reader.answers.insert(fileNameOf(id), found);

    store->rebuildMetadata();
    ASSERT_TRUE(waitForEnd());

    // Height 50 and duration 3.5 survive, while OldMake, OldLens and the frame rate 25 are
    // cleared. The last column goes from 0 to ∅, so "not found" is kept apart from "false".
    EXPECT_EQ(twelveColumns(id), QStringLiteral("1920|50|3.5|2024-05-06 07:08:09.000|∅|NewModel|∅|HEVC|∅|1|4|∅"));
    EXPECT_EQ(rows(QStringLiteral("SELECT name, fileHash, fileSize, status FROM mediaItem WHERE id = '%1'").arg(id)).value(0),
              untouched);
    EXPECT_EQ(summary(), QStringLiteral("Metadata Rebuild Complete: Updated 1 item."));
}

TEST_F(LibraryStoreRebuildTest, MissingOutsideAndFailedClipsAreCountedAndLeftAlone)
{
    const QString updated = addPresentClip(QStringLiteral("updated"));
    const QString missing = addClip(QStringLiteral("missing"));
    storeFacts(missing);
    // A stored path leaving originals/, with a file there: never read.
    const QString outside = addClip(QStringLiteral("outside"));
    execute(QStringLiteral("UPDATE mediaItem SET relativePath = '../escape.mov' WHERE id = '%1'").arg(outside));
    // The file exists, so the clip can only be counted as missing because of where its path leads.
    ASSERT_TRUE(writeFile(libraryPath + QStringLiteral("/escape.mov"), "movie"));
    // A write an SQL trigger refuses.
    const QString refused = addPresentClip(QStringLiteral("refused"));
    // The reader has no width for this clip, yet the trigger fires: SQLite goes by the columns an
    // UPDATE names, not by whether their values change. The abort hits this one row and the other
    // clips are still written.
    execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF width ON mediaItem WHEN NEW.id = '%1' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(refused));
    const QString missingFacts = twelveColumns(missing);
    settle();
    const int epoch = store->thumbnailEpoch();

    store->rebuildMetadata();
    // Progress is already set when rebuildMetadata() returns. Its total counts the clips in the
    // library, including those whose original will turn out to be missing.
    ASSERT_TRUE(store->importProgress());
    EXPECT_EQ(store->importProgress()->kind, LibraryStore::ImportProgress::Kind::RebuildingMetadata);
    EXPECT_EQ(store->importProgress()->total, 4);
    ASSERT_TRUE(waitForEnd());

    // The four clips add up: one updated, two missing (the absent original and the one outside
    // originals/), one failed.
    EXPECT_EQ(summary(),
              QStringLiteral("Metadata Rebuild Complete: Updated 1 item. 2 original files missing. 1 failed."));
    QStringList readFiles = reader.readFiles();
    // Reads may overlap, so their order is not fixed. The refused clip is among them because it
    // fails only at the write, after its read.
    readFiles.sort();
    QStringList expected{fileNameOf(updated), fileNameOf(refused)};
    expected.sort();
    EXPECT_EQ(readFiles, expected);
    EXPECT_EQ(twelveColumns(missing), missingFacts);
    // One step for the whole run, whatever became of the single clips.
    EXPECT_EQ(store->thumbnailEpoch(), epoch + 1);
    EXPECT_FALSE(store->importProgress());
}

TEST_F(LibraryStoreRebuildTest, SummaryWording)
{
    struct Case
    {
        int updated;
        int missing;
        const char *text;
    };
    // Only a count of 1 takes the singular, 0 does not, and the missing part is dropped when
    // nothing is missing. The reader finds nothing for these clips, which still count as updated.
    const Case cases[] = {
        {1, 0, "Updated 1 item."},
        {2, 1, "Updated 2 items. 1 original file missing."},
        {0, 2, "Updated 0 items. 2 original files missing."},
    };
    for (const Case &c : cases) {
        // A new library for each case, as clips left from the one before would be counted too.
        libraryPath = makeLibrary();
        store->open(libraryPath);
        for (int i = 0; i < c.updated; ++i)
            addPresentClip(QStringLiteral("u%1").arg(i));
        for (int i = 0; i < c.missing; ++i)
            addClip(QStringLiteral("m%1").arg(i));
        store->setPresentedError(std::nullopt);
        store->rebuildMetadata();
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(summary(), QStringLiteral("Metadata Rebuild Complete: ") + QLatin1String(c.text)) << c.text;
    }
}

TEST_F(LibraryStoreRebuildTest, AtMostThreeAtOnceAndACancelWritesNothingMore)
{
    QStringList ids;
    for (int i = 0; i < 8; ++i) {
        ids << addPresentClip(QStringLiteral("c%1").arg(i));
        storeFacts(ids.last());
    }
    settle();
    QStringList records;
    QObject::connect(store.get(), &LibraryStore::importProgressChanged, store.get(), [&] {
        const auto &p = store->importProgress();
        records << (p ? QStringLiteral("%1/%2%3").arg(p->done).arg(p->total).arg(p->cancelled ? " cancelled" : "")
                      : QStringLiteral("none"));
    });

    // Shut before the start, so that no read can finish before the cancel.
    reader.setOpen(false);
    store->rebuildMetadata();
    // Waits until three reads are held, which makes the number in flight at the cancel exact.
    // Opening the gate before cancelling would let reads finish and be written.
    ASSERT_TRUE(waitUntil([this] { return reader.runningNow() == 3; }));
    store->cancelJob();
    reader.setOpen(true);
    ASSERT_TRUE(waitForEnd());

    EXPECT_EQ(reader.maxRunning, 3);
    EXPECT_EQ(reader.readFiles().size(), 3);
    // The three reads in flight still count as done when they return, though nothing is written
    // for them; the other five clips are never started. The final "none" is the progress being
    // cleared.
    EXPECT_EQ(lines(records), lines({QStringLiteral("0/8"), QStringLiteral("1/8 cancelled"), QStringLiteral("2/8 cancelled"),
                                     QStringLiteral("3/8 cancelled"), QStringLiteral("none")}));
    // The reader found nothing for these files; a cancelled child does not
    // write that over the stored facts.
    for (const QString &id : std::as_const(ids))
        EXPECT_EQ(twelveColumns(id), QStringLiteral("100|50|3.5|2020-01-01 00:00:00.000|OldMake|OldModel|OldLens|H.264|25|0|2|0"));
    // A cancelled run still gives its summary, and the three dropped clips are reported neither as
    // missing nor as failed.
    EXPECT_EQ(summary(), QStringLiteral("Metadata Rebuild Complete: Updated 0 items."));
}

// Twelve clips are four times the limit, so finished reads have to make room for waiting ones
// until every clip has been read.
TEST_F(LibraryStoreRebuildTest, ManyClipsNeverMoreThanThreeAndOneEpochStep)
{
    for (int i = 0; i < 12; ++i)
        addPresentClip(QStringLiteral("c%1").arg(i));
    settle();
    const int epoch = store->thumbnailEpoch();
    store->rebuildMetadata();
    ASSERT_TRUE(waitForEnd());
    EXPECT_LE(reader.maxRunning, 3);
    EXPECT_EQ(reader.readFiles().size(), 12);
    EXPECT_EQ(store->thumbnailEpoch(), epoch + 1);
    EXPECT_EQ(summary(), QStringLiteral("Metadata Rebuild Complete: Updated 12 items."));
}

// In all three situations the call returns without an error and without reading a file.
TEST_F(LibraryStoreRebuildTest, NothingStartsWithoutClipsDuringAnotherJobOrWithoutALibrary)
{
    store->rebuildMetadata();
    EXPECT_FALSE(store->isJobRunning());
    EXPECT_FALSE(store->presentedError());

    addPresentClip(QStringLiteral("a"));
    // Occupies the job slot as another job would. It is given back before close(), so that the
    // last part meets a missing library and not a busy slot.
    const std::shared_ptr<void> importing = LibraryStoreTestAccess::takeJobSlot(*store);
    store->rebuildMetadata();
    EXPECT_FALSE(store->importProgress());
    EXPECT_FALSE(store->presentedError());
    LibraryStoreTestAccess::endJob(*store, importing, false);

    store->close();
    store->rebuildMetadata();
    EXPECT_FALSE(store->isJobRunning());
    EXPECT_TRUE(reader.readFiles().isEmpty());
}

TEST_F(LibraryStoreRebuildTest, AnUnreadableLibraryIsReported)
{
    const QString id = addPresentClip(QStringLiteral("a"));
    // A size that is no integer fails the strict row read.
    execute(QStringLiteral("UPDATE mediaItem SET fileSize = 'large' WHERE id = '%1'").arg(id));
    // The rows are read before a job starts, so the error is there on return and no wait is
    // needed.
    store->rebuildMetadata();
    EXPECT_FALSE(store->isJobRunning());
    ASSERT_TRUE(store->presentedError());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Read Library"));
    EXPECT_FALSE(store->presentedError()->message.isEmpty());
}

TEST_F(LibraryStoreRebuildTest, RealClipsGetTheirFactsAndANewThumbnail)
{
    // An empty function takes the fake out, so this clip goes through the real extraction.
    store->setMetadataReader({});
    const QString id = addClip(QStringLiteral("real"));
    ASSERT_TRUE(makeClip(originalOf(id), 1.0, 320, 240, true));
    const QString thumbnail = store->library()->thumbnailPath(id);
    QImage stale(4, 4, QImage::Format_RGB32);
    stale.fill(Qt::red);
    // Puts an outdated picture in the cache under the thumbnail's path. Afterwards a readable file
    // must be on disk and the cache entry gone, or the old picture would go on being shown.
    ThumbnailCache::shared().insert(stale, thumbnail);
    settle();

    store->rebuildMetadata();
    ASSERT_TRUE(waitForEnd());

    EXPECT_TRUE(twelveColumns(id).startsWith(QStringLiteral("320|240|"))) << twelveColumns(id).toStdString();
    EXPECT_FALSE(QImage(thumbnail).isNull());
    EXPECT_TRUE(ThumbnailCache::shared().image(thumbnail).isNull());
    EXPECT_EQ(summary(), QStringLiteral("Metadata Rebuild Complete: Updated 1 item."));
}

} // namespace
