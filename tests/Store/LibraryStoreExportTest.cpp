// The export of clips to a folder: names, the mono merge, failures, the
// job slot, cancel and the file manager, against a recording desktop and
// the manual clock.
#include "Store/LibraryStoreEditFixture.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TrimFixtures.h"
#include "Media/EditJournal.h"
#include "Media/FFmpegHandles.h"
#include "Support/Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <cstring>

namespace frondel::test {
namespace {

class RecordingDesktop final : public Desktop
{
public:
    void revealInFileManager(const QString &path) override { revealed << path; }
    QStringList revealed;
};

using Audio = LibraryStore::ExportAudio;

// The channel count of a movie's first audio stream; -1 when unreadable.
int audioChannelsOf(const QString &path)
{
    ffmpeg::FormatContext format = ffmpeg::openInput(path);
    if (!format)
        return -1;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return format->streams[i]->codecpar->ch_layout.nb_channels;
    return 0;
}

class LibraryStoreExportTest : public LibraryStoreEditFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_stereo = new QString(makeTempDir(QStringLiteral("export-fixtures")) + QStringLiteral("/stereo.mp4"));
        ASSERT_TRUE(makePlayerClip(*s_stereo, 1.0, 2, QStringLiteral("160x120")));
    }
    static void TearDownTestSuite() { delete s_stereo; }

    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        Desktop::install(&desktop);
        openLibrary();
        destination = makeTempDir(QStringLiteral("export-to"));
    }
    void TearDown() override
    {
        // A test that failed midway must not free what the job still uses.
        LibraryStoreTestAccess::waitForJobWork(*store);
        QCoreApplication::sendPostedEvents();
        LibraryStoreEditFixture::TearDown();
        Desktop::install(nullptr);
    }

    // A clip whose original is `content` (a copy of the file at that path
    // when it exists, else those bytes), stored as <id>.<ext of filename>.
    QString addFileClip(const QString &name, const QString &filename, std::optional<qint64> channels,
                        const QString &content = QStringLiteral("bytes"))
    {
        MediaItem clip;
        clip.id = makeRecordId();
        clip.filename = filename;
        clip.relativePath = QStringLiteral("2024/01/") + clip.id + QLatin1Char('.') + QFileInfo(filename).suffix();
        clip.fileHash = QStringLiteral("hash-") + clip.id;
        clip.fileSize = 5;
        clip.importedAt = QDateTime::fromSecsSinceEpoch(1700000000 + clipCounter++, QTimeZone::utc());
        clip.name = name;
        clip.description = QLatin1String("");
        clip.audioChannels = channels;
        database()->write([&](Connection &c) { clip.insert(c); });
        const QString path = store->library()->originalsPath() + QLatin1Char('/') + clip.relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (QFileInfo::exists(content))
            EXPECT_TRUE(QFile::copy(content, path));
        else
            EXPECT_TRUE(writeFile(path, content.toUtf8()));
        return clip.id;
    }

    // Runs the export to its end (the job's work off the GUI thread, then
    // its results) without the linger passing.
    void exportAndWait(const QSet<QString> &ids, Audio audio)
    {
        store->exportItems(ids, destination, audio);
        ASSERT_TRUE(waitUntil([this]() {
            const auto &progress = store->importProgress();
            return !progress || progress->done == progress->total;
        }, 60000));
        QCoreApplication::processEvents();
    }

    QStringList destinationFiles() const
    {
        return QDir(destination).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QStringList failures() const
    {
        QStringList out;
        for (const auto &failure : store->importFailures())
            out << failure.filename + QStringLiteral(": ") + failure.message;
        return out;
    }

    RecordingDesktop desktop;
    QString destination;
    static QString *s_stereo;
};
QString *LibraryStoreExportTest::s_stereo = nullptr;

TEST_F(LibraryStoreExportTest, CopiesAreNamedAfterTheClipUnderFreeNamesAndMonoChoicesMergeOnlyStereoClips)
{
    const struct
    {
        const char *name;
        const char *filename;
        std::optional<qint64> channels;
        bool stereoMovie;
        Audio audio;
        const char *expectedFile;
        int expectedChannels; // -1: bytes copied unchanged
    } cases[] = {
        {"Beach", "IMG_0042.MOV", 2, false, Audio::Original, "Beach 2.MOV", -1}, // Beach.MOV is taken
        {"", "IMG_0042.MOV", std::nullopt, false, Audio::Original, "IMG_0042.MOV", -1},
        {"Quiet", "q.mov", 1, false, Audio::Mix, "Quiet.mov", -1},
        {"Unknown", "u.mov", std::nullopt, false, Audio::Right, "Unknown.mov", -1},
        {"Beach", "a.mp4", 2, true, Audio::Left, "Beach.mov", 1},
        {"Both", "b.mp4", 2, true, Audio::Mix, "Both.mov", 1},
        {"a/b", "c.mp4", 2, false, Audio::Original, "a-b.mp4", -1}, // never a path
        {".hidden", "d.mov", 2, false, Audio::Original, "-hidden.mov", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expectedFile);
        ScopedTempFolder temp;
        QDir(destination).removeRecursively();
        QDir().mkpath(destination);
        ASSERT_TRUE(writeFile(destination + QStringLiteral("/Beach.MOV"), "taken"));
        const QString id = addFileClip(QString::fromUtf8(c.name), QString::fromUtf8(c.filename), c.channels,
                                       c.stereoMovie ? *s_stereo : QStringLiteral("original bytes"));
        exportAndWait({id}, c.audio);
        EXPECT_EQ(failures(), QStringList{});
        const QString exported = destination + QLatin1Char('/') + QString::fromUtf8(c.expectedFile);
        ASSERT_TRUE(QFileInfo(exported).isFile()) << lines(destinationFiles());
        if (c.expectedChannels < 0)
            EXPECT_EQ(readAll(exported), QByteArray("original bytes"));
        else
            EXPECT_EQ(audioChannelsOf(exported), c.expectedChannels);
        EXPECT_EQ(readAll(destination + QStringLiteral("/Beach.MOV")), QByteArray("taken"));
        // No temporary folder and no hidden partial file is left.
        EXPECT_EQ(temp.entries(), QStringList{});
        EXPECT_EQ(destinationFiles().size(), 2) << lines(destinationFiles());
        scheduler.advance(LibraryStore::kJobLinger);
        EXPECT_FALSE(store->isJobRunning());
    }
}

// Where the step hook writes a file of another program: the name the
// export chose for its first clip, taken while that clip is copied.
QString *g_claimedName = nullptr;

void claimTheChosenName(const char *step)
{
    if (g_claimedName && std::strcmp(step, "exporting") == 0 && !QFileInfo::exists(*g_claimedName))
        writeFile(*g_claimedName, "another program's file");
}

TEST_F(LibraryStoreExportTest, ANameTakenWhileItsCopyIsWrittenIsNeverOverwritten)
{
    // The free name chosen for the copy is taken by another program while
    // the copy is written: that file keeps its bytes and the copy lands
    // under the next free name, leaving no record or temporary behind.
    const QString id = addFileClip(QStringLiteral("Beach"), QStringLiteral("b.mov"), 1, QStringLiteral("beach"));
    QString claimed = destination + QStringLiteral("/Beach.mov");
    g_claimedName = &claimed;
    EditJournal::setStepHook(&claimTheChosenName);
    const auto unhook = qScopeGuard([] {
        EditJournal::setStepHook(nullptr);
        g_claimedName = nullptr;
    });
    exportAndWait({id}, Audio::Original);

    EXPECT_EQ(failures(), QStringList{});
    EXPECT_EQ(readAll(claimed), QByteArray("another program's file"));
    EXPECT_EQ(readAll(destination + QStringLiteral("/Beach 2.mov")), QByteArray("beach"));
    EXPECT_EQ(destinationFiles().size(), 2) << lines(destinationFiles());
    LibraryStoreTestAccess::waitForJobWork(*store);
    for (const QString &entry : QDir(libraryPath).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(EditJournal::isJournalName(entry)) << entry.toStdString();
}

TEST_F(LibraryStoreExportTest, ANameAtTheFileNameLimitIsExportedWhole)
{
    // Names as long as a file name may be (in bytes of UTF-8), copied as
    // they are and merged to mono: the temporaries on the way must fit the
    // limit too, and the copy keeps its whole name.
    struct Case
    {
        const char *label;
        QString filename;
        Audio audio;
    };
    const Case cases[] = {
        {"251 ASCII bytes", QString(247, QLatin1Char('a')) + QStringLiteral(".mov"), Audio::Original},
        {"250 bytes of two-byte letters", QString(123, QChar(0x00E9)) + QStringLiteral(".mov"), Audio::Original},
        {"251 bytes ending in a four-byte letter", QString(243, QLatin1Char('b')) + QString::fromUcs4(U"\U0001F3A5")
                                                        + QStringLiteral(".mov"),
         Audio::Original},
        {"251 bytes merged to mono", QString(247, QLatin1Char('c')) + QStringLiteral(".mov"), Audio::Mix},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_LE(c.filename.toUtf8().size(), 255);
        ASSERT_GE(c.filename.toUtf8().size(), 250);
        destination = makeTempDir(QStringLiteral("export-long"));
        const QString id = addFileClip(QString(), c.filename, c.audio == Audio::Mix ? 2 : 0, *s_stereo);
        exportAndWait({id}, c.audio);
        EXPECT_EQ(failures(), QStringList{});
        EXPECT_EQ(destinationFiles(), QStringList{c.filename});
        scheduler.advance(LibraryStore::kJobLinger);
        LibraryStoreTestAccess::waitForJobWork(*store);
        QCoreApplication::processEvents();
    }
}

TEST_F(LibraryStoreExportTest, FailedClipsAreListedUnderTheirNamesAndTheFolderIsStillShown)
{
    const QString good = addFileClip(QStringLiteral("Good"), QStringLiteral("g.mov"), 1);
    const QString missing = addFileClip(QStringLiteral("Gone"), QStringLiteral("m.mov"), 1);
    QFile::remove(store->library()->originalsPath() + QLatin1Char('/')
                  + rows(QStringLiteral("SELECT relativePath FROM mediaItem WHERE id = '%1'").arg(missing)).value(0));
    const QString outside = addFileClip(QString(), QStringLiteral("secret.mov"), 1);
    execute(QStringLiteral("UPDATE mediaItem SET relativePath = '../../secret.mov' WHERE id = '%1'").arg(outside));
    ASSERT_TRUE(writeFile(QDir(libraryPath).filePath(QStringLiteral("../secret.mov")), "must not leave"));
    const QString silent = addFileClip(QStringLiteral("NoSound"), QStringLiteral("n.mov"), 2);

    QList<LibraryStore::ImportProgress> records;
    QObject::connect(store.get(), &LibraryStore::importProgressChanged, store.get(), [&]() {
        if (store->importProgress())
            records << *store->importProgress();
    });
    exportAndWait({good, missing, outside, silent}, Audio::Mix);

    const QStringList listed = failures();
    ASSERT_EQ(listed.size(), 3) << lines(listed);
    EXPECT_TRUE(listed.filter(QStringLiteral("Gone: ")).size() == 1) << lines(listed);
    EXPECT_TRUE(listed.filter(QStringLiteral("secret.mov: ")).size() == 1) << lines(listed);
    EXPECT_EQ(listed.filter(QStringLiteral("NoSound: Couldn't read the clip.")).size(), 1) << lines(listed);
    EXPECT_EQ(destinationFiles(), QStringList{QStringLiteral("Good.mov")});
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records.last().kind, LibraryStore::ImportProgress::Kind::Exporting);
    EXPECT_EQ(records.last().done, 4);
    EXPECT_EQ(records.last().total, 4);
    EXPECT_EQ(records.last().skipped, 3);
    EXPECT_EQ(desktop.revealed, QStringList{destination});
    // The finished record stays for the linger, then the slot is free.
    EXPECT_TRUE(store->importProgress().has_value());
    scheduler.advance(LibraryStore::kJobLinger);
    EXPECT_FALSE(store->importProgress().has_value());
    EXPECT_FALSE(store->isJobRunning());
}

TEST_F(LibraryStoreExportTest, NothingStartsWithoutClipsOrWhileAnotherJobRuns)
{
    store->exportItems({makeRecordId()}, destination, Audio::Original);
    EXPECT_FALSE(store->importProgress().has_value());
    EXPECT_FALSE(store->isJobRunning());

    const QString id = addFileClip(QStringLiteral("Beach"), QStringLiteral("b.mov"), 1);
    const std::shared_ptr<void> job = LibraryStoreTestAccess::takeJobSlot(*store);
    store->exportItems({id}, destination, Audio::Original);
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Busy"));
    EXPECT_EQ(store->presentedError()->message, QStringLiteral("Wait for the current import or export to finish first."));
    LibraryStoreTestAccess::endJob(*store, job, false);
    EXPECT_EQ(destinationFiles(), QStringList{});
    EXPECT_EQ(desktop.revealed, QStringList{});
}

TEST_F(LibraryStoreExportTest, ACancelFinishesTheClipInHandAndStartsNoOther)
{
    QSet<QString> ids;
    for (int i = 1; i <= 5; ++i)
        ids.insert(addFileClip(QStringLiteral("Clip %1").arg(i), QStringLiteral("c%1.mov").arg(i), 1));
    // Cancelled right after the first clip is counted, while the second runs.
    QObject::connect(store.get(), &LibraryStore::importProgressChanged, store.get(), [&]() {
        if (store->importProgress() && store->importProgress()->done == 1 && !store->importProgress()->cancelled)
            QTimer::singleShot(0, store.get(), [&]() { store->cancelJob(); });
    });
    store->exportItems(ids, destination, Audio::Original);
    ASSERT_TRUE(waitUntil([this]() { return !store->isJobRunning(); }, 60000));
    LibraryStoreTestAccess::waitForJobWork(*store);
    QCoreApplication::processEvents();

    EXPECT_EQ(destinationFiles().size(), 2) << lines(destinationFiles());
    EXPECT_EQ(desktop.revealed, QStringList{});
    // The bar went at once: no linger was waited for.
    EXPECT_FALSE(store->importProgress().has_value());
}

} // namespace
} // namespace frondel::test
