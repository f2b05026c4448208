// Importing files and folders through the store: one batch in the job slot,
// the duplicates question, three files at a time, progress, cancel,
// failures, defaults and the tagging queue.
#include "AI/AITagger.h"
#include "Store/LibraryStoreFixture.h"

#include "Harness/MediaFixtures.h"
#include "Media/MediaImporter.h"
#include "Support/Alerts.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include <condition_variable>
#include <mutex>

using namespace frondel;
using namespace frondel::test;
using Kind = MediaImporter::ImportOutcome::Kind;

namespace {

// Records every alert and answers with the button titled `answer` (or the
// Cancel button when none has that title).
class FakeAlerts final : public Alerts
{
public:
    int run(const Alert &alert, QObject *window) override
    {
        asked.append(alert);
        windows.append(window);
        for (int i = 0; i < alert.buttons.size(); ++i) {
            if (alert.buttons[i].title == answer)
                return i;
        }
        return alert.cancelIndex();
    }

    QString answer = QStringLiteral("Skip Duplicates");
    QList<Alert> asked;
    QList<QObject *> windows;
};

// A file import that holds every file at a gate until the test lets it go,
// recording the order in which files start and how many run at once.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int released = 0; // files allowed through, in start order
    QStringList started;
    int running = 0;
    int maxRunning = 0;

    LibraryStore::FileImport fileImport()
    {
        return [this](const MediaImporter &importer, const QString &path, bool allowDuplicates) {
            {
                std::unique_lock lock(mutex);
                started << QFileInfo(path).fileName();
                const int ticket = int(started.size());
                maxRunning = std::max(maxRunning, ++running);
                changed.wait(lock, [&] { return open || released >= ticket; });
            }
            MediaImporter::ImportOutcome outcome = importer.importFile(path, allowDuplicates);
            std::lock_guard lock(mutex);
            --running;
            return outcome;
        };
    }
    void release(int count)
    {
        std::lock_guard lock(mutex);
        released += count;
        changed.notify_all();
    }
    void openAll()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    QStringList startedFiles()
    {
        std::lock_guard lock(mutex);
        return started;
    }
    int maxRunningSeen()
    {
        std::lock_guard lock(mutex);
        return maxRunning;
    }
};

// A window state that remembers what it was asked to import.
class ImportTarget final : public BrowserClient
{
public:
    QUuid id() const override { return m_id; }
    void libraryDidChange() override {}
    void reload() override {}
    void reloadCounts() override {}
    ActiveFilters filters() const override { return {}; }
    void setFilters(const ActiveFilters &) override {}
    SidebarSelection sidebarSelection() const override { return {}; }
    void setSidebarSelection(const SidebarSelection &) override {}
    void removeRowState(const SidebarSelection &) override {}
    void removeViewColumns(qint64) override {}
    void requestImport(const QStringList &paths) override { requests.append(paths); }

    QList<QStringList> requests;

private:
    QUuid m_id = QUuid::createUuid();
};

QString recordText(const LibraryStore::ImportProgress &p)
{
    return QStringLiteral("%1/%2 dup=%3 skipped=%4%5")
        .arg(p.done)
        .arg(p.total)
        .arg(p.duplicates)
        .arg(p.skipped)
        .arg(p.cancelled ? QStringLiteral(" cancelled") : QString());
}

class LibraryStoreImportTest : public LibraryStoreFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        Alerts::install(&alerts);
        makeStore();
        libraryPath = makeLibrary();
        store->open(libraryPath);
        // Queued clips wait: these tests look at what the import leaves.
        store->aiTagger()->setRunner([](AITagger &, const AITagger::Job &, std::function<void()>) {});
        sources = makeTempDir(QStringLiteral("sources"));
        QObject::connect(store.get(), &LibraryStore::importProgressChanged, store.get(), [this]() {
            records << (store->importProgress() ? recordText(*store->importProgress()) : QStringLiteral("none"));
        });
    }
    void TearDown() override
    {
        // Files still held at a gate must finish before the store goes.
        gate.openAll();
        LibraryStoreTestAccess::waitForJobWork(*store);
        Alerts::install(nullptr);
        LibraryStoreFixture::TearDown();
    }

    QString source(const QString &name) const { return sources + QLatin1Char('/') + name; }

    // A one-second clip; `width` tells clips apart (different content).
    QString clip(const QString &name, int width = 320)
    {
        const QString path = source(name);
        EXPECT_TRUE(makeClip(path, 1.0, width, 240, false));
        return path;
    }
    QString copy(const QString &from, const QString &name)
    {
        const QString path = source(name);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(QFile::copy(from, path));
        return path;
    }

    // Waits until the batch has handled `done` files; the batch finishes in
    // the same turn as its last file.
    bool waitForDone(qint64 done)
    {
        return waitUntil([&] { return store->importProgress() && store->importProgress()->done == done; });
    }

    QList<MediaItem> clips() const
    {
        return database()->read([](Connection &c) { return MediaItem::fetchAll(c); });
    }
    QStringList filenames() const
    {
        QStringList names;
        for (const MediaItem &clip : clips())
            names << clip.filename;
        names.sort();
        return names;
    }
    // A row whose content hash is the file's, as if it had been imported.
    void addRowFor(const QString &file)
    {
        MediaItem row;
        row.id = makeRecordId();
        row.filename = QFileInfo(file).fileName();
        row.relativePath = QStringLiteral("2024/01/") + row.id + QStringLiteral(".mp4");
        row.fileHash = MediaImporter::contentHash(file);
        row.fileSize = QFileInfo(file).size();
        row.importedAt = QDateTime::currentDateTimeUtc();
        row.status = QStringLiteral("new");
        database()->write([&](Connection &c) { row.insert(c); });
    }

    FakeAlerts alerts;
    Gate gate;
    QString libraryPath;
    QString sources;
    QStringList records; // every published progress record, "none" when hidden
};

} // namespace

TEST_F(LibraryStoreImportTest, ImportsAFolderTreeAsOneBatch)
{
    addBrowser(QStringLiteral("A"));
    addBrowser(QStringLiteral("B"));
    const qint64 fieldId = addField(QStringLiteral("Place"), QStringLiteral("multiSelect"));
    const qint64 tagId = addTag(fieldId, QStringLiteral("Harbour"));
    const qint64 noteId = addField(QStringLiteral("Note"), QStringLiteral("text"));
    store->reloadCatalog();

    // tree/a.mp4, tree/notes.txt, tree/sub/{b.mov, c.mp4 (a's content), dated.mov}
    const QString a = clip(QStringLiteral("tree/a.mp4"));
    ASSERT_TRUE(writeFile(source(QStringLiteral("tree/notes.txt")), "not a video"));
    clip(QStringLiteral("tree/sub/b.mov"), 160);
    copy(a, QStringLiteral("tree/sub/c.mp4"));
    // Captured in 2021, where a file stands in the way of the year folder:
    // its import fails.
    ASSERT_TRUE(makeClipWithMetadata(source(QStringLiteral("tree/sub/dated.mov")), QStringLiteral("2021-06-15T12:00:00Z"),
                                     {}, {}));
    ASSERT_TRUE(writeFile(libraryPath + QStringLiteral("/originals/2021"), "in the way"));
    // A folder beside originals/ whose name begins like it is imported; a
    // file inside originals/ is not, and is not counted.
    const QString sibling = libraryPath + QStringLiteral("/originals-old/d.mp4");
    ASSERT_TRUE(makeClip(sibling, 1.0, 240, 240, false));
    const QString inside = libraryPath + QStringLiteral("/originals/stray.mp4");
    ASSERT_TRUE(makeClip(inside, 1.0, 200, 240, false));

    ClipDefaults defaults;
    defaults.tagIDs = {tagId};
    defaults.values.insert(noteId, PropertyValue::text(QStringLiteral("first day")));
    defaults.description = QStringLiteral("  harbour at dawn \n");
    takeLog();
    for (auto &browser : browsers)
        browser->takeCalls();

    store->importFiles({source(QStringLiteral("tree")), QFileInfo(sibling).path(), inside}, defaults, false);
    ASSERT_TRUE(store->isJobRunning());
    ASSERT_TRUE(waitForDone(6));

    // One question: c.mp4 repeats a.mp4.
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(alerts.asked[0].title.toStdString(), "1 of 6 files are already in the library");

    // The records in order: the start, then one per file.
    ASSERT_EQ(records.size(), 7) << lines(records);
    EXPECT_EQ(records.first(), QStringLiteral("0/6 dup=0 skipped=0"));
    for (int i = 1; i < records.size(); ++i)
        EXPECT_TRUE(records[i].startsWith(QStringLiteral("%1/6 ").arg(i))) << lines(records);
    EXPECT_EQ(records.last(), QStringLiteral("6/6 dup=1 skipped=2"));

    // Rows: one of the pair, b, and the sibling folder's clip.
    const QStringList names = filenames();
    ASSERT_EQ(names.size(), 3) << lines(names);
    EXPECT_EQ(names.count(QStringLiteral("a.mp4")) + names.count(QStringLiteral("c.mp4")), 1) << lines(names);
    EXPECT_TRUE(names.contains(QStringLiteral("b.mov")));
    EXPECT_TRUE(names.contains(QStringLiteral("d.mp4")));

    // The failed file is listed with its message; the text file only counts.
    ASSERT_EQ(store->importFailures().size(), 1);
    EXPECT_EQ(store->importFailures()[0].filename, QStringLiteral("dated.mov"));
    EXPECT_TRUE(store->importFailures()[0].message.contains(QStringLiteral("2021")))
        << store->importFailures()[0].message.toStdString();

    // Every new clip has the defaults and none is queued for tagging.
    for (const MediaItem &clip : clips()) {
        SCOPED_TRACE(clip.filename.toStdString());
        EXPECT_EQ(clip.description, QStringLiteral("harbour at dawn"));
        EXPECT_FALSE(clip.aiState.has_value());
        database()->read([&](Connection &c) {
            EXPECT_EQ(c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaFieldOption WHERE mediaItemId = ? AND optionId = ?"),
                                  clip.id, tagId),
                      1);
            EXPECT_EQ(c.scalarText(QStringLiteral("SELECT textValue FROM mediaFieldValue WHERE mediaItemId = ? AND fieldId = ?"),
                                   clip.id, noteId),
                      QStringLiteral("first day"));
        });
    }

    // Refreshed once, after the last file: the text index knows the new
    // clips (once its background rebuild is in place), the counts and
    // every window were reloaded once.
    ASSERT_TRUE(waitForFuzzyIndex());
    EXPECT_EQ(store->fuzzyIndex().containing(QStringLiteral("harbour"), FuzzyIndex::TextTarget::description()).size(), 3);
    ASSERT_TRUE(waitForClipCounts());
    EXPECT_EQ(store->clipCount(), 3);
    for (auto &browser : browsers)
        EXPECT_EQ(lines(browser->calls()), lines({QStringLiteral("reload"), QStringLiteral("reloadCounts")}));

    // The finished record stays 1.2 s, and the slot with it.
    scheduler.advance(std::chrono::milliseconds(1199));
    ASSERT_TRUE(store->importProgress().has_value());
    store->importFiles({a});
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Import Already Running"));
    EXPECT_EQ(store->presentedError()->message,
              QStringLiteral("Wait for the current batch to finish (or cancel it) before importing more files."));
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(store->importProgress().has_value());
    EXPECT_FALSE(store->isJobRunning());
    EXPECT_EQ(store->importFailures().size(), 1);
}

TEST_F(LibraryStoreImportTest, RunsThreeFilesAtOnceAndACancelStartsNoFurtherFile)
{
    // Ten copies of one clip, kept as duplicates: ten real imports.
    const QString original = clip(QStringLiteral("one.mp4"));
    QStringList files;
    for (int i = 0; i < 10; ++i)
        files << copy(original, QStringLiteral("batch/%1.mp4").arg(i));
    alerts.answer = QStringLiteral("Keep Duplicates");
    store->setFileImport(gate.fileImport());
    ClipDefaults defaults;
    defaults.description = QStringLiteral("kept");

    store->importFiles({source(QStringLiteral("batch"))}, defaults, true);
    ASSERT_EQ(alerts.asked.size(), 0) << "the question comes after the hashes, never inside importFiles";
    ASSERT_TRUE(waitUntil([&] { return gate.startedFiles().size() == 3; }));
    // Nothing more starts while the first three are held.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(gate.startedFiles().size(), 3);
    EXPECT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(alerts.asked[0].title.toStdString(), "9 of 10 files are already in the library");

    // Each finished file lets the next one in.
    for (int done = 1; done <= 4; ++done) {
        gate.release(1);
        ASSERT_TRUE(waitForDone(done));
        ASSERT_TRUE(waitUntil([&] { return gate.startedFiles().size() == 3 + done; }));
    }

    // Cancel with 4 done and 3 running: those 3 are counted, 3 never start.
    store->cancelJob();
    gate.openAll();
    ASSERT_TRUE(waitUntil([&] { return !store->isJobRunning(); }));
    // The first seven in list order (threads may pick up one start a
    // little before another, so compared as a set).
    QStringList started = gate.startedFiles();
    started.sort();
    EXPECT_EQ(lines(started), lines({"0.mp4", "1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4", "6.mp4"}));
    EXPECT_LE(gate.maxRunningSeen(), 3);
    ASSERT_GE(records.size(), 3) << lines(records);
    EXPECT_EQ(records[records.size() - 2], QStringLiteral("7/10 dup=0 skipped=0 cancelled"));
    // No linger after a cancel: the record went with the last file.
    EXPECT_EQ(records.last(), QStringLiteral("none"));

    // The seven clips got the defaults and wait in the tagging queue.
    const QList<MediaItem> imported = clips();
    ASSERT_EQ(imported.size(), 7);
    for (const MediaItem &clip : imported) {
        EXPECT_EQ(clip.description, QStringLiteral("kept"));
        EXPECT_EQ(clip.aiState, QStringLiteral("queued"));
    }
}

TEST_F(LibraryStoreImportTest, EachClipGetsItsDefaultsAndQueueMarkWithItsRow)
{
    // Committed with the row, not at the end of the batch: a batch killed
    // midway leaves no clip without them.
    const qint64 field = addField(QStringLiteral("Spot"), QStringLiteral("multiSelect"));
    const qint64 beach = addTag(field, QStringLiteral("Beach"));
    const qint64 rating = addField(QStringLiteral("Stars"), QStringLiteral("scale"));
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << clip(QStringLiteral("batch/%1.mp4").arg(i), 160 + 16 * i);
    store->setFileImport(gate.fileImport());
    ClipDefaults defaults;
    defaults.description = QStringLiteral("From the card");
    defaults.tagIDs = {beach};
    defaults.values.insert(rating, PropertyValue::integer(4));

    store->importFiles({source(QStringLiteral("batch"))}, defaults, true);
    ASSERT_TRUE(waitUntil([&] { return gate.startedFiles().size() == 3; }));
    gate.release(1);
    ASSERT_TRUE(waitForDone(1));
    ASSERT_TRUE(store->isJobRunning());
    const auto described = [&](const MediaItem &clip) {
        return database()->read([&](Connection &c) {
            return QStringLiteral("%1 %2 tags=%3 rating=%4")
                .arg(clip.description, clip.aiState.value_or(QStringLiteral("-")))
                .arg(c.scalarInt(QStringLiteral("SELECT count(*) FROM mediaFieldOption WHERE mediaItemId = ?"), clip.id).value_or(-1))
                .arg(c.scalarInt(QStringLiteral("SELECT intValue FROM mediaFieldValue WHERE mediaItemId = ? AND fieldId = ?"),
                                 clip.id, rating).value_or(-1));
        });
    };
    const QList<MediaItem> first = clips();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(described(first[0]), QStringLiteral("From the card queued tags=1 rating=4"));

    gate.openAll();
    ASSERT_TRUE(waitForDone(4));
    for (const MediaItem &clip : clips())
        EXPECT_EQ(described(clip), QStringLiteral("From the card queued tags=1 rating=4")) << clip.filename.toStdString();
    EXPECT_FALSE(store->presentedError().has_value());
}

TEST_F(LibraryStoreImportTest, DefaultsThatCannotBeWrittenLeaveTheClipsImportedAndSaySoOnce)
{
    // A value for a property deleted while the sheet was open.
    QStringList files{clip(QStringLiteral("a.mp4"), 320), clip(QStringLiteral("b.mp4"), 336)};
    ClipDefaults defaults;
    defaults.description = QStringLiteral("From the card");
    defaults.values.insert(987654, PropertyValue::integer(1));

    store->importFiles(files, defaults, true);
    ASSERT_TRUE(waitForDone(2));
    const QList<MediaItem> imported = clips();
    ASSERT_EQ(imported.size(), 2);
    for (const MediaItem &clip : imported) {
        // All of the defaults or none; the row and its queue mark stay.
        EXPECT_EQ(clip.description, QString());
        EXPECT_EQ(clip.aiState, QStringLiteral("queued"));
    }
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Apply Properties"));
    EXPECT_TRUE(store->importFailures().isEmpty());
}

TEST_F(LibraryStoreImportTest, TheDuplicatesAnswerDecidesWhatIsImported)
{
    const QString known = clip(QStringLiteral("known.mp4"));
    addRowFor(known);
    const QList<LibraryStore::ImportFailure> earlier{LibraryStore::ImportFailure::make("old.mov", "it failed")};

    struct Case
    {
        const char *answer;
        int newRows;
        const char *record; // the last shown, "" when none was shown
    };
    const Case cases[] = {
        {"Skip Duplicates", 1, "2/2 dup=1 skipped=0"},
        {"Keep Duplicates", 2, "2/2 dup=0 skipped=0"},
        {"Cancel Import", 0, ""},
        {"(closed)", 0, ""}, // any other way out of the alert cancels
    };
    int width = 160;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // A new clip each time, so only `known` repeats.
        const QString fresh = clip(QStringLiteral("fresh-%1.mp4").arg(width), width);
        width += 16;
        alerts.asked.clear();
        alerts.answer = QString::fromLatin1(c.answer);
        records.clear();
        LibraryStoreTestAccess::setImportFailures(*store, earlier);
        const qsizetype before = clips().size();

        store->importFiles({known, fresh});
        if (*c.record) {
            ASSERT_TRUE(waitForDone(2));
            EXPECT_EQ(records.last(), QString::fromLatin1(c.record));
            EXPECT_TRUE(store->importFailures().isEmpty());
            scheduler.advance(LibraryStore::kJobLinger);
        } else {
            // Cancelled at the question: no record, the old failures stay and
            // the slot is free at once.
            ASSERT_TRUE(waitUntil([&] { return !store->isJobRunning(); }));
            EXPECT_TRUE(records.isEmpty()) << lines(records);
            EXPECT_EQ(store->importFailures(), earlier);
        }
        EXPECT_EQ(clips().size() - before, c.newRows);

        ASSERT_EQ(alerts.asked.size(), 1);
        const Alerts::Alert &alert = alerts.asked[0];
        EXPECT_EQ(alert.title.toStdString(), "1 of 2 files are already in the library");
        EXPECT_EQ(alert.message, QStringLiteral("You can skip them, or import them again as duplicates."));
        ASSERT_EQ(alert.buttons.size(), 3);
        EXPECT_EQ(alert.buttons[0].title, QStringLiteral("Skip Duplicates"));
        EXPECT_EQ(alert.buttons[1].title, QStringLiteral("Keep Duplicates"));
        EXPECT_EQ(alert.buttons[2].title, QStringLiteral("Cancel Import"));
        EXPECT_EQ(alert.cancelIndex(), 2);
        EXPECT_EQ(alerts.windows[0], nullptr) << "modal for the whole application";
        EXPECT_FALSE(store->isJobRunning());
    }
}

TEST_F(LibraryStoreImportTest, TheQuestionCountsRepeatsInTheLibraryAndInTheBatch)
{
    // Hashes are taken of any file, so plain text files make the question.
    const auto file = [this](const QString &name, const QByteArray &bytes) {
        EXPECT_TRUE(writeFile(source(name), bytes));
        return source(name);
    };
    const QString stored1 = file(QStringLiteral("s1.mov"), "one");
    const QString stored2 = file(QStringLiteral("s2.mov"), "two");
    const QString stored3 = file(QStringLiteral("s3.mov"), "three");
    for (const QString &stored : {stored1, stored2, stored3})
        addRowFor(stored);
    const QString twin1 = file(QStringLiteral("twin1.mov"), "twin");
    const QString twin2 = file(QStringLiteral("twin2.mov"), "twin");
    const QString other = file(QStringLiteral("other.mov"), "other");

    struct Case
    {
        QStringList files;
        QString title; // empty: no question
    };
    const QList<Case> cases{
        {{stored1}, QStringLiteral("This file is already in the library")},
        {{stored1, stored2, stored3}, QStringLiteral("All 3 files are already in the library")},
        {{twin1, twin2}, QStringLiteral("1 of 2 files are already in the library")},
        {{twin1, stored2, twin2, other}, QStringLiteral("2 of 4 files are already in the library")},
    };
    alerts.answer = QStringLiteral("Cancel Import");
    for (const Case &c : cases) {
        SCOPED_TRACE(lines(c.files));
        alerts.asked.clear();
        store->importFiles(c.files);
        ASSERT_TRUE(waitUntil([&] { return !store->isJobRunning(); }));
        ASSERT_EQ(alerts.asked.size(), 1);
        EXPECT_EQ(alerts.asked[0].title.toStdString(), c.title.toStdString());
    }
}

// A file the import refuses (not a video) is never in the library, so it is
// never a duplicate, neither of another refused copy in the batch nor after
// an earlier import refused it: each file is counted once, as skipped, or
// as a duplicate when its content really is a clip of the library.
TEST_F(LibraryStoreImportTest, ARefusedFileIsSkippedAndNeverADuplicate)
{
    // The folder the session starts with: a sound file and a clip.
    const QString voice = source(QStringLiteral("first/voice.m4a"));
    ASSERT_TRUE(makeAudioOnly(voice));
    const QString stored = clip(QStringLiteral("first/beach.mp4"));
    store->importFiles({source(QStringLiteral("first"))});
    ASSERT_TRUE(waitForDone(2));
    EXPECT_EQ(records.last(), QStringLiteral("2/2 dup=0 skipped=1"));
    EXPECT_TRUE(alerts.asked.isEmpty());
    scheduler.advance(std::chrono::milliseconds(1200));
    ASSERT_TRUE(waitUntil([&] { return !store->isJobRunning(); }));

    const QString voiceAgain = copy(voice, QStringLiteral("later/voice.m4a"));
    const QString voiceCopy = copy(voice, QStringLiteral("later/voice copy.m4a"));
    const QString beachAgain = copy(stored, QStringLiteral("later/beach again.mp4"));
    const QString fresh = clip(QStringLiteral("later/harbour.mp4"), 240);
    const struct
    {
        const char *name;
        QStringList files;
        QString question; // empty: none asked
        QString record;   // the finished record
    } cases[] = {
        {"the refused file again, with a new clip", {voiceAgain, fresh}, {}, "2/2 dup=0 skipped=1"},
        {"two copies of the refused file", {voiceAgain, voiceCopy}, {}, "2/2 dup=0 skipped=2"},
        {"the refused file and a clip of the library",
         {voiceCopy, beachAgain},
         "1 of 2 files are already in the library",
         "2/2 dup=1 skipped=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.asked.clear();
        records.clear();
        store->importFiles(c.files);
        ASSERT_TRUE(waitForDone(c.files.size()));
        ASSERT_EQ(alerts.asked.size(), c.question.isEmpty() ? 0 : 1);
        if (!c.question.isEmpty()) {
            EXPECT_EQ(alerts.asked[0].title.toStdString(), c.question.toStdString());
        }
        EXPECT_EQ(records.last().toStdString(), c.record.toStdString());
        scheduler.advance(std::chrono::milliseconds(1200));
        ASSERT_TRUE(waitUntil([&] { return !store->isJobRunning(); }));
    }
    EXPECT_EQ(lines(filenames()), lines({QStringLiteral("beach.mp4"), QStringLiteral("harbour.mp4")}));
}

TEST_F(LibraryStoreImportTest, StartsNoJobWhenNothingIsLeftToImport)
{
    const QString inside = libraryPath + QStringLiteral("/originals/2024/01/kept.mp4");
    ASSERT_TRUE(writeFile(inside, "already the library's"));
    const QString empty = makeTempDir(QStringLiteral("empty"));
    takeLog();

    store->importFiles({inside, libraryPath + QStringLiteral("/originals"), empty, source(QStringLiteral("gone.mp4"))});
    EXPECT_FALSE(store->isJobRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(records.isEmpty());
    EXPECT_FALSE(store->presentedError().has_value());

    // Without a library nothing happens either.
    store->close();
    store->importFiles({clip(QStringLiteral("a.mp4"))});
    EXPECT_FALSE(store->isJobRunning());
    EXPECT_FALSE(store->presentedError().has_value());
}

TEST_F(LibraryStoreImportTest, IsRefusedWhileAnotherJobHoldsTheSlot)
{
    const QString a = clip(QStringLiteral("a.mp4"));
    auto exportJob = LibraryStoreTestAccess::takeJobSlot(*store, LibraryStoreTestAccess::Kind::Exporting);
    store->importFiles({a});
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Import Already Running"));
    EXPECT_FALSE(LibraryStoreTestAccess::isCancelled(exportJob));
    LibraryStoreTestAccess::waitForJobWork(*store);
    QCoreApplication::processEvents();
    EXPECT_TRUE(clips().isEmpty());
    EXPECT_TRUE(alerts.asked.isEmpty());
}

TEST_F(LibraryStoreImportTest, QueuesForTaggingAsAskedOrAsTheSettingsSay)
{
    const QString original = clip(QStringLiteral("one.mp4"));
    alerts.answer = QStringLiteral("Keep Duplicates");
    struct Case
    {
        std::optional<bool> tagWithAI;
        QByteArray settings; // settings.jsonc, empty: no file
        bool queued;
    };
    const Case cases[] = {
        {std::nullopt, "{\"autoTag\": false}", false},
        {std::nullopt, "", true},
        {std::nullopt, "{}", true},
        {std::nullopt, "{\"autoTag\": \"false\"}", true},
        {std::nullopt, "{\"autoTag\": 0}", true},
        {true, "{\"autoTag\": false}", true},
        {false, "{\"autoTag\": true}", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings.isEmpty() ? std::string("no file") : c.settings.toStdString());
        SCOPED_TRACE(c.tagWithAI ? (*c.tagWithAI ? "tagWithAI true" : "tagWithAI false") : "tagWithAI absent");
        const QString settings = libraryPath + QStringLiteral("/settings.jsonc");
        QFile::remove(settings);
        if (!c.settings.isEmpty()) {
            ASSERT_TRUE(writeFile(settings, c.settings));
        }
        const QString file = copy(original, QStringLiteral("copies/%1.mp4").arg(n++));

        store->importFiles({file}, std::nullopt, c.tagWithAI);
        ASSERT_TRUE(waitForDone(1));
        scheduler.advance(LibraryStore::kJobLinger);
        const QList<MediaItem> found = database()->read([&](Connection &c) {
            return MediaItem::fetch(c, QStringLiteral("WHERE filename = ?"), QFileInfo(file).fileName());
        });
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].aiState.has_value(), c.queued);
    }
}

TEST_F(LibraryStoreImportTest, AFileImportThatThrowsIsListedAsFailed)
{
    const QString a = clip(QStringLiteral("a.mp4"));
    const QString b = clip(QStringLiteral("b.mp4"), 160);
    store->setFileImport([](const MediaImporter &importer, const QString &path, bool allowDuplicates) {
        if (path.endsWith(QStringLiteral("b.mp4")))
            throw Error(QStringLiteral("The disk went away."));
        return importer.importFile(path, allowDuplicates);
    });
    store->importFiles({a, b});
    ASSERT_TRUE(waitForDone(2));
    EXPECT_EQ(records.last(), QStringLiteral("2/2 dup=0 skipped=1"));
    ASSERT_EQ(store->importFailures().size(), 1);
    EXPECT_EQ(store->importFailures()[0].filename, QStringLiteral("b.mp4"));
    EXPECT_EQ(store->importFailures()[0].message, QStringLiteral("The disk went away."));
    EXPECT_EQ(lines(filenames()), lines({"a.mp4"}));
}

TEST_F(LibraryStoreImportTest, PasteImportsOnlyLocalFiles)
{
    const QString a = clip(QStringLiteral("a.mp4"));
    const auto paste = [](const QList<QUrl> &urls) {
        auto *data = new QMimeData;
        data->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(data);
    };

    // A web address whose path names a local folder imports nothing.
    const QUrl web(QStringLiteral("https://example.com") + sources);
    paste({web});
    store->importFromPasteboard();
    EXPECT_FALSE(store->isJobRunning());

    // No window: straight into an import.
    paste({QUrl::fromLocalFile(a)});
    store->importFromPasteboard();
    ASSERT_TRUE(store->isJobRunning());
    ASSERT_TRUE(waitForDone(1));
    scheduler.advance(LibraryStore::kJobLinger);
    EXPECT_EQ(lines(filenames()), lines({"a.mp4"}));

    // With a window: its import sheet gets the local files only.
    ImportTarget target;
    store->registerBrowser(&target);
    paste({web, QUrl::fromLocalFile(a)});
    store->importFromPasteboard();
    ASSERT_EQ(target.requests.size(), 1);
    EXPECT_EQ(target.requests[0], QStringList{a});
    paste({web});
    store->importFromPasteboard();
    EXPECT_EQ(target.requests.size(), 1);
    EXPECT_FALSE(store->isJobRunning());
}

TEST_F(LibraryStoreImportTest, ACancelBeforeTheFilesStartImportsNothing)
{
    const QString a = clip(QStringLiteral("a.mp4"));
    addRowFor(a); // would ask about duplicates
    const QList<LibraryStore::ImportFailure> earlier{LibraryStore::ImportFailure::make("old.mov", "it failed")};
    LibraryStoreTestAccess::setImportFailures(*store, earlier);

    store->importFiles({a, clip(QStringLiteral("b.mp4"), 160)});
    store->cancelJob(); // while the files are being hashed
    ASSERT_TRUE(waitUntil([&] { return !store->isJobRunning(); }));
    EXPECT_TRUE(alerts.asked.isEmpty());
    EXPECT_TRUE(records.isEmpty()) << lines(records);
    EXPECT_EQ(store->importFailures(), earlier);
    EXPECT_EQ(clips().size(), 1);
}

