// Libraries laid out the way people lay them out: a folder moved to another
// drive and linked back, two libraries sharing one originals folder, a
// stored original that links to a file elsewhere. Opening such a library,
// as the app does (the window first, the library after it shows), and
// editing its clips must neither delete nor rewrite anything outside it.
#include "Store/LibraryStoreEditFixture.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TrimFixtures.h"
#include "Library/LibraryGuide.h"
#include "Library/LibraryPaths.h"
#include "Library/LibrarySettings.h"
#include "Media/AudioTrackEditor.h"
#include "Media/ContentHash.h"
#include "Media/EditJournal.h"
#include "Media/FileTransfer.h"
#include "Media/LeftoverFiles.h"
#include "Media/LibraryService.h"
#include "Media/MediaImporter.h"
#include "Store/HighlightRender.h"
#include "Support/AppSettings.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace frondel::test {
namespace {

// Every file below `folder` (links to files included, nothing followed
// below a link to a folder), with its bytes, as "relative path: bytes".
QStringList contentsUnder(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found << QDir(folder).relativeFilePath(path) + QStringLiteral(": ")
                + QString::number(qHash(readAll(path)), 16);
    }
    found.sort();
    return found;
}

// Replaces the library's own folder `folder` by a link to `target`.
void linkFolder(const QString &root, const QString &folder, const QString &target)
{
    const QString path = root + QLatin1Char('/') + folder;
    QDir(path).removeRecursively();
    ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
}

class LibraryStoreLinkedFoldersTest : public LibraryStoreEditFixture
{
protected:
    void TearDown() override
    {
        workPool().waitForDone();
        QCoreApplication::sendPostedEvents();
        LibraryStoreEditFixture::TearDown();
    }

    // Opens `root` as the app does: a window is there first, the library
    // opens, the window reads its first list, and the open's bulk work (the
    // leftover sweep among it) runs to its end.
    void openAsTheAppDoes(const QString &root)
    {
        makeStore();
        addBrowser(QStringLiteral("window"));
        store->open(root);
        QCoreApplication::processEvents();
        workPool().waitForDone();
        QCoreApplication::processEvents();
        workPool().waitForDone();
        waitForFuzzyIndex();
    }

    // A clock at which everything written so far counts as an old leftover.
    void moveClockPastTheSweepsAge()
    {
        m_later.emplace(QDateTime::currentDateTimeUtc().addSecs(
            std::chrono::seconds(LeftoverFiles::kMinimumAge).count() + 60));
        Scheduler::install(&*m_later);
    }

    // Imports `count` small clips into the library at `root`.
    static void importClips(const QString &root, int count)
    {
        const Library library = Library::openOrCreate(root);
        const QString sources = makeTempDir(QStringLiteral("card"));
        for (int i = 0; i < count; ++i) {
            const QString source = sources + QStringLiteral("/C%1.mp4").arg(i);
            ASSERT_TRUE(makeClip(source, 0.5, 160 + 16 * i, 120, false));
            const auto outcome = MediaImporter(library, {}).importFile(source, false);
            ASSERT_EQ(outcome.kind, MediaImporter::ImportOutcome::Kind::Imported) << outcome.message().toStdString();
        }
    }

    std::optional<ManualScheduler> m_later;
};

TEST_F(LibraryStoreLinkedFoldersTest, ALinkedRendersFolderKeepsEverythingButItsOwnStaleRenders)
{
    // The renders were moved to a drive that holds other things too.
    const QString drive = makeTempDir(QStringLiteral("drive"));
    const QString root = makeLibrary();
    ASSERT_TRUE(writeFile(drive + QStringLiteral("/notes.txt"), "notes"));
    ASSERT_TRUE(writeFile(drive + QStringLiteral("/Project/cut.mov"), "a cut"));
    ASSERT_TRUE(writeFile(drive + QStringLiteral("/Project/deep/take.mov"), "a take"));
    // A folder named like a render, but not one of ours.
    const QString lookalike = makeRecordId();
    ASSERT_TRUE(writeFile(drive + QLatin1Char('/') + lookalike + QStringLiteral("/edit.mov"), "an edit"));
    const QStringList theirs = contentsUnder(drive);
    // And one render of a highlight deleted since.
    const QString stale = makeRecordId();
    const HighlightRender gone{0.5, 1.5, QStringLiteral("h"), false, QStringLiteral("Gone.mp4")};
    QDir().mkpath(drive + QLatin1Char('/') + stale);
    ASSERT_TRUE(writeFile(drive + QLatin1Char('/') + stale + QStringLiteral("/render.json"), gone.toJson()));
    ASSERT_TRUE(writeFile(drive + QLatin1Char('/') + stale + QStringLiteral("/Gone.mp4"), "movie"));
    linkFolder(root, QStringLiteral("renders"), drive);

    openAsTheAppDoes(root);

    EXPECT_EQ(lines(contentsUnder(drive)), lines(theirs));
    EXPECT_FALSE(QFileInfo::exists(drive + QLatin1Char('/') + stale));
    EXPECT_TRUE(store->renderedHighlightIDs().isEmpty());
}

TEST_F(LibraryStoreLinkedFoldersTest, ARendersLinkBackIntoTheLibraryDeletesNothing)
{
    // The library sits among the user's other folders.
    for (const QString &target : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("originals")}) {
        SCOPED_TRACE(target.toStdString());
        const QString parent = makeTempDir(QStringLiteral("projects"));
        const QString root = parent + QStringLiteral("/Library");
        Library::openOrCreate(root);
        importClips(root, 1);
        ASSERT_TRUE(writeFile(parent + QStringLiteral("/Neighbour/plan.txt"), "plan"));
        ASSERT_TRUE(writeFile(parent + QStringLiteral("/taxes.pdf"), "taxes"));
        linkFolder(root, QStringLiteral("renders"), target);
        const QStringList before = contentsUnder(parent);

        openAsTheAppDoes(root);

        // Each file there before is there still, with its bytes (the open
        // adds its own files: the guide, the database's log).
        const QStringList after = contentsUnder(parent);
        for (const QString &file : before)
            EXPECT_TRUE(after.contains(file)) << file.toStdString();
        store->close();
        store.reset();
    }
}

TEST_F(LibraryStoreLinkedFoldersTest, AnOriginalsFolderSharedWithAnotherLibraryLosesNoneOfItsFiles)
{
    const struct
    {
        const char *layout;
        // Links the second library's folders, given the first's and a drive.
        std::function<void(const QString &first, const QString &second, const QString &drive)> arrange;
    } cases[] = {
        {"the second links to the first's originals and thumbnails",
         [](const QString &first, const QString &second, const QString &) {
             linkFolder(second, QStringLiteral("originals"), first + QStringLiteral("/originals"));
             linkFolder(second, QStringLiteral("thumbnails"), first + QStringLiteral("/thumbnails"));
         }},
        {"the first moved its originals to a drive, the second links to the first's link",
         [](const QString &first, const QString &second, const QString &drive) {
             QDir().rename(first + QStringLiteral("/originals"), drive + QStringLiteral("/footage"));
             ASSERT_TRUE(QFile::link(drive + QStringLiteral("/footage"), first + QStringLiteral("/originals")));
             linkFolder(second, QStringLiteral("originals"), first + QStringLiteral("/originals"));
         }},
        {"both link one folder of a drive",
         [](const QString &first, const QString &second, const QString &drive) {
             QDir().rename(first + QStringLiteral("/originals"), drive + QStringLiteral("/footage"));
             ASSERT_TRUE(QFile::link(drive + QStringLiteral("/footage"), first + QStringLiteral("/originals")));
             linkFolder(second, QStringLiteral("originals"), drive + QStringLiteral("/footage"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        const QString first = makeLibrary(QStringLiteral("first"));
        importClips(first, 3);
        const QString second = makeLibrary(QStringLiteral("second"));
        const QString drive = makeTempDir(QStringLiteral("drive"));
        c.arrange(first, second, drive);
        const QStringList originals = contentsUnder(first + QStringLiteral("/originals"));
        const QStringList thumbnails = contentsUnder(first + QStringLiteral("/thumbnails"));
        ASSERT_EQ(originals.size(), 3);
        ASSERT_EQ(thumbnails.size(), 3);

        // Opened well after the import: the sweep's age rule holds for
        // every file of the first library.
        moveClockPastTheSweepsAge();
        openAsTheAppDoes(second);

        EXPECT_EQ(lines(contentsUnder(first + QStringLiteral("/originals"))), lines(originals));
        EXPECT_EQ(lines(contentsUnder(first + QStringLiteral("/thumbnails"))), lines(thumbnails));
        store->close();
        store.reset();
        Scheduler::install(&scheduler);
    }
}

TEST_F(LibraryStoreLinkedFoldersTest, ASweepOfALinkedOriginalsFolderRemovesOnlyPartialCopies)
{
    // Footage moved to a drive: an interrupted import's partial copy there
    // is still cleaned away, but a whole copy no row names may be another
    // library's that links the same folder, and stays.
    const QString drive = makeTempDir(QStringLiteral("drive"));
    const QString root = makeLibrary();
    QDir().rename(root + QStringLiteral("/originals"), drive + QStringLiteral("/footage"));
    ASSERT_TRUE(QFile::link(drive + QStringLiteral("/footage"), root + QStringLiteral("/originals")));
    const QString month = drive + QStringLiteral("/footage/2024/03/");
    const QString copy = month + makeRecordId() + QStringLiteral(".mp4");
    const QString partial = files::temporarySibling(month + makeRecordId() + QStringLiteral(".mp4"));
    ASSERT_TRUE(writeFile(copy, "a whole copy"));
    ASSERT_TRUE(writeFile(partial, "half a copy"));

    moveClockPastTheSweepsAge();
    openAsTheAppDoes(root);

    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_FALSE(QFileInfo::exists(partial));
}

// A clip whose stored original is a link to a file elsewhere: the audio
// track choice, trim and split read through the link but never write the
// file it leads to.
TEST_F(LibraryStoreLinkedFoldersTest, AStoredOriginalThatLinksOutsideIsNeverRewritten)
{
    const QString outside = makeTempDir(QStringLiteral("outside")) + QStringLiteral("/holiday.mov");
    ASSERT_TRUE(makeMultiTrackMovie(outside, {AudioTrackSpec(2, true), AudioTrackSpec(1, false)}));
    const QByteArray outsideBytes = readAll(outside);

    libraryPath = makeLibrary();
    openAsTheAppDoes(libraryPath);
    const QString linked = addClip(QStringLiteral("Linked"));
    const QString own = addClip(QStringLiteral("Own"));
    execute(QStringLiteral("UPDATE mediaItem SET durationSeconds = 1.0"));
    const auto originalOf = [&](const QString &id) {
        return libraryPath + QStringLiteral("/originals/")
            + rows(QStringLiteral("SELECT relativePath FROM mediaItem WHERE id = '%1'").arg(id)).value(0);
    };
    QDir().mkpath(QFileInfo(originalOf(linked)).path());
    ASSERT_TRUE(QFile::link(outside, originalOf(linked)));
    ASSERT_TRUE(makeMultiTrackMovie(originalOf(own), {AudioTrackSpec(2, true), AudioTrackSpec(1, false)}));
    const QString ownFlags = audioEnabledFlags(originalOf(own));

    // The editor refuses it, saying why.
    try {
        AudioTrackEditor::apply(PreferredAudioTrack::Mono, originalOf(linked), LibraryPaths(libraryPath));
        ADD_FAILURE() << "a linked original was edited";
    } catch (const AudioTrackEditor::EditFailure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("Audio tracks can only be edited in files inside the library."));
    }

    // The pass over the library edits its own original and leaves the
    // linked one's target alone.
    AppSettings::update([](LibraryPrefs &prefs) { prefs.preferredAudioTrack = PreferredAudioTrack::Mono; });
    store->applyPreferredAudioTrack();
    ASSERT_TRUE(waitUntil([this] { return !LibraryStoreTestAccess::isApplyingAudioTrack(*store); }, 60000));
    LibraryStoreTestAccess::waitForAudioTrackWork(*store);
    EXPECT_NE(audioEnabledFlags(originalOf(own)), ownFlags);
    EXPECT_EQ(readAll(outside), outsideBytes);
    EXPECT_TRUE(QFileInfo(originalOf(linked)).isSymLink());

    // Trim and split refuse it before anything is cut.
    const LibraryService service(*store->library());
    const auto refuses = [&](const std::function<void()> &edit) {
        try {
            edit();
            ADD_FAILURE() << "a linked original was cut";
        } catch (const LibraryServiceError &error) {
            EXPECT_EQ(error.kind(), LibraryServiceError::Kind::OutsideLibrary);
            EXPECT_TRUE(error.message().contains(originalOf(linked))) << error.message().toStdString();
        }
    };
    refuses([&] { service.trimClip(linked, 0.2, 0.8); });
    refuses([&] { service.splitClip(linked, 0.5); });
    EXPECT_EQ(readAll(outside), outsideBytes);
    EXPECT_TRUE(QFileInfo(originalOf(linked)).isSymLink());
}

// A library folder is shared, synced and downloaded: an edit record in it
// may name anything. Opening it finishes no edit that would delete a file
// outside it or another clip's footage.
TEST_F(LibraryStoreLinkedFoldersTest, AnEditRecordNamingOtherFilesNeitherDeletesThemNorStopsTheOpen)
{
    const QString outside = makeTempDir(QStringLiteral("outside"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/precious.mov"), "someone's footage"));
    const QString root = makeLibrary();
    importClips(root, 2);
    QList<MediaItem> clips;
    {
        const Library library = Library::openOrCreate(root);
        clips = library.database()->read([](Connection &c) { return MediaItem::fetchAll(c); });
        ASSERT_EQ(clips.size(), 2);
        ASSERT_TRUE(QFile::link(outside, library.originalsPath() + QStringLiteral("/x")));
        const MediaItem &edited = clips.at(0);
        const QString folder = QFileInfo(edited.relativePath).path();
        // The edited clip's row as the record's second line, so the edit
        // reads as committed: one record removes a file through the link,
        // the other the second clip's original.
        const QString outcome = QStringLiteral(R"({"relativePath":"%1","fileHash":"%2","fileSize":"%3"})")
                                    .arg(edited.relativePath, edited.fileHash, QString::number(edited.fileSize));
        for (const auto &[target, replaced] :
             {std::pair{QStringLiteral("x/") + edited.id + QStringLiteral(".mov"), QStringLiteral("x/precious.mov")},
              std::pair{folder + QLatin1Char('/') + edited.id + QStringLiteral(".mov"), clips.at(1).relativePath}}) {
            const QString id = makeRecordId();
            const QString temporary = QFileInfo(target).path() + QStringLiteral("/.") + QFileInfo(target).fileName()
                + QStringLiteral(".edit-") + id;
            const QString plan = QStringLiteral(R"({"kind":"trim","clipId":"%1","placements":[{"temporary":"%2",)"
                                                R"("target":"%3"}],"replaced":"%4","thumbnails":["%1"]})")
                                     .arg(edited.id, temporary, target, replaced);
            ASSERT_TRUE(writeFile(root + QLatin1Char('/') + QLatin1String(EditJournal::kJournalPrefix) + id,
                                  (plan + QLatin1Char('\n') + outcome + QLatin1Char('\n')).toUtf8()));
        }
    }
    const QStringList originals = contentsUnder(root + QStringLiteral("/originals"));
    const QStringList thumbnails = contentsUnder(root + QStringLiteral("/thumbnails"));

    moveClockPastTheSweepsAge();
    openAsTheAppDoes(root);

    ASSERT_NE(store->library(), nullptr);
    EXPECT_EQ(store->clipCount(), 2);
    EXPECT_EQ(readAll(outside + QStringLiteral("/precious.mov")), QByteArray("someone's footage"));
    EXPECT_EQ(lines(contentsUnder(root + QStringLiteral("/originals"))), lines(originals));
    EXPECT_EQ(lines(contentsUnder(root + QStringLiteral("/thumbnails"))), lines(thumbnails));
}

// Backup and de-duplication tools give a file a second name by a hard link.
// Choosing the preferred audio track changes the library's name of the
// original only: the other name keeps its bytes, and the clip's row
// describes the new file.
TEST_F(LibraryStoreLinkedFoldersTest, AnOriginalHardLinkedOutsideIsEditedIntoANewFile)
{
    libraryPath = makeLibrary();
    openAsTheAppDoes(libraryPath);
    const QString clip = addClip(QStringLiteral("Linked"));
    const QString original =
        libraryPath + QStringLiteral("/originals/")
        + rows(QStringLiteral("SELECT relativePath FROM mediaItem WHERE id = '%1'").arg(clip)).value(0);
    ASSERT_TRUE(makeMultiTrackMovie(original, {AudioTrackSpec(2, true), AudioTrackSpec(1, false)}));
    ASSERT_EQ(::chmod(QFile::encodeName(original).constData(), 0640), 0);
    const QString backup = makeTempDir(QStringLiteral("backup")) + QStringLiteral("/holiday.mov");
    ASSERT_EQ(::link(QFile::encodeName(original).constData(), QFile::encodeName(backup).constData()), 0);
    const QByteArray backupBytes = readAll(backup);

    AppSettings::update([](LibraryPrefs &prefs) { prefs.preferredAudioTrack = PreferredAudioTrack::Mono; });
    store->applyPreferredAudioTrack();
    ASSERT_TRUE(waitUntil([this] { return !LibraryStoreTestAccess::isApplyingAudioTrack(*store); }, 60000));
    LibraryStoreTestAccess::waitForAudioTrackWork(*store);

    EXPECT_EQ(readAll(backup), backupBytes);
    EXPECT_EQ(audioEnabledFlags(backup), QStringLiteral("2:on 3:off"));
    EXPECT_EQ(audioEnabledFlags(original), QStringLiteral("2:off 3:on"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(original).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(rows(QStringLiteral("SELECT fileHash || '|' || fileSize FROM mediaItem WHERE id = '%1'").arg(clip)),
              QStringList{contentHash(original) + QLatin1Char('|') + QString::number(QFileInfo(original).size())});
    // Nothing of the edit is left beside the file.
    EXPECT_EQ(filesUnder(QFileInfo(original).path()), QStringList{QFileInfo(original).fileName()});
}

// A month folder of originals/ replaced by a link, here to a folder of the
// library itself: the library neither deletes nor replaces what it reaches
// through such a link, so a cut, which would replace the clip's file, is
// refused before anything is written (an interrupted one could be neither
// finished nor undone).
TEST_F(LibraryStoreLinkedFoldersTest, AClipReachedThroughALinkedFolderIsNotCut)
{
    const QString root = makeLibrary();
    const QString source = makeTempDir(QStringLiteral("card")) + QStringLiteral("/counting.mp4");
    ASSERT_TRUE(makeCountingClip(source));
    openAsTheAppDoes(root);
    const auto outcome = MediaImporter(*store->library(), {}).importFile(source, false);
    ASSERT_EQ(outcome.kind, MediaImporter::ImportOutcome::Kind::Imported) << outcome.message().toStdString();
    const QString month = QFileInfo(root + QStringLiteral("/originals/") + outcome.item->relativePath).path();
    const QString archive = root + QStringLiteral("/archive");
    ASSERT_TRUE(QDir().rename(month, archive));
    ASSERT_TRUE(QFile::link(archive, month));
    const QStringList before = contentsUnder(archive);

    try {
        LibraryService(*store->library()).trimClip(outcome.item->id, 0.0, 2.0);
        ADD_FAILURE() << "a clip was cut through a linked folder";
    } catch (const LibraryServiceError &error) {
        EXPECT_EQ(error.kind(), LibraryServiceError::Kind::OutsideLibrary);
    }
    EXPECT_EQ(lines(contentsUnder(archive)), lines(before));
    for (const QString &entry : QDir(root).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(EditJournal::isJournalName(entry)) << entry.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT fileHash FROM mediaItem")), QStringList{outcome.item->fileHash});
}

TEST_F(LibraryStoreLinkedFoldersTest, ALibraryWhoseFootageLivesOnAnotherDriveImportsTrimsAndDeletes)
{
    const QString drive = makeTempDir(QStringLiteral("drive"));
    const QString root = makeLibrary();
    QDir().rename(root + QStringLiteral("/originals"), drive + QStringLiteral("/footage"));
    ASSERT_TRUE(QFile::link(drive + QStringLiteral("/footage"), root + QStringLiteral("/originals")));
    const QString source = makeTempDir(QStringLiteral("card")) + QStringLiteral("/counting.mp4");
    ASSERT_TRUE(makeCountingClip(source));

    openAsTheAppDoes(root);
    const auto outcome = MediaImporter(*store->library(), {}).importFile(source, false);
    ASSERT_EQ(outcome.kind, MediaImporter::ImportOutcome::Kind::Imported) << outcome.message().toStdString();
    const QString stored = drive + QStringLiteral("/footage/") + outcome.item->relativePath;
    ASSERT_TRUE(QFileInfo(stored).isFile());

    const LibraryService::Trim trim = LibraryService(*store->library()).trimClip(outcome.item->id, 0.0, 2.0);
    EXPECT_NEAR(trim.clip.durationSeconds.value_or(0), 2.0, 0.1);
    EXPECT_TRUE(QFileInfo(drive + QStringLiteral("/footage/") + trim.clip.relativePath).isFile());

    store->deletePermanently({trim.clip});
    EXPECT_FALSE(QFileInfo::exists(drive + QStringLiteral("/footage/") + trim.clip.relativePath));
    EXPECT_FALSE(store->presentedError().has_value());
}


// A library downloaded or synced with its settings, guide and a thumbnail
// as links to files of someone else's: opening it, describing it and
// rebuilding its metadata write the library's own thumbnail, leave the
// linked settings and guide as they are, and never read or write theirs.
TEST_F(LibraryStoreLinkedFoldersTest, FilesOfTheLibraryThatLinkOutsideAreNeverWrittenThrough)
{
    const QString root = makeLibrary();
    importClips(root, 1);
    const QString clip =
        QFileInfo(QDir(root + QStringLiteral("/thumbnails")).entryList({QStringLiteral("*.jpg")}).value(0)).completeBaseName();
    ASSERT_FALSE(clip.isEmpty());
    const QString theirs = makeTempDir(QStringLiteral("theirs"));
    ASSERT_TRUE(writeFile(theirs + QStringLiteral("/settings.jsonc"), R"({"geminiModel": "theirs"})"));
    ASSERT_TRUE(writeFile(theirs + QStringLiteral("/CLAUDE.md"),
                          (QStringLiteral("# Their notes\n\n") + QString::fromUtf16(LibraryGuide::kBeginMarker)
                           + QStringLiteral("\nan old guide\n") + QString::fromUtf16(LibraryGuide::kEndMarker))
                              .toUtf8()));
    ASSERT_TRUE(writeFile(theirs + QStringLiteral("/poster.jpg"), "their poster"));
    const QString thumbnail = root + QStringLiteral("/thumbnails/") + clip + QStringLiteral(".jpg");
    QFile::remove(thumbnail);
    ASSERT_TRUE(QFile::link(theirs + QStringLiteral("/poster.jpg"), thumbnail));
    QFile::remove(root + QStringLiteral("/CLAUDE.md"));
    ASSERT_TRUE(QFile::link(theirs + QStringLiteral("/CLAUDE.md"), root + QStringLiteral("/CLAUDE.md")));
    QFile::remove(root + QStringLiteral("/settings.jsonc"));
    ASSERT_TRUE(QFile::link(theirs + QStringLiteral("/settings.jsonc"), root + QStringLiteral("/settings.jsonc")));
    const QStringList before = contentsUnder(theirs);

    openAsTheAppDoes(root);
    store->setLibraryDescription(QStringLiteral("Mountain trails"));
    store->rebuildMetadata();
    ASSERT_TRUE(waitUntil([this] { return !store->isJobRunning(); }, 60000));
    LibraryStoreTestAccess::waitForJobWork(*store);

    EXPECT_EQ(lines(contentsUnder(theirs)), lines(before));
    // A link at the settings' name is neither read through nor replaced:
    // the settings read as unreadable and stay as they are.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/settings.jsonc")).isSymLink());
    EXPECT_EQ(LibrarySettings::read(root).state, LibrarySettings::FileState::Unreadable);
    EXPECT_EQ(store->libraryDescription(), QString::fromUtf8(LibrarySettings::kDefaultDescription));
    EXPECT_FALSE(QFileInfo(thumbnail).isSymLink());
    EXPECT_TRUE(readAll(thumbnail).startsWith("\xFF\xD8")) << "the thumbnail is drawn anew";
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/CLAUDE.md")).isSymLink()) << "the user's linked notes stay linked";
}

} // namespace
} // namespace frondel::test
