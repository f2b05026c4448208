/*
 * Imports movies and other files from a source folder into a fresh library and checks the result
 * in three places: the returned outcome, the committed rows and the files on disk. A successful
 * import has to make these agree, with one row, one copy under a year and month folder and, for a
 * readable movie, one thumbnail named after the id. Duplicates and failures have to leave rows and
 * files as they were, even when two imports run at once or the database refuses the insert.
 * Listing the library's files after an import is what reveals leftovers.
 */
#include "Media/MediaImporter.h"

#include "Harness/TestEnvironment.h"
#include "Media/AudioTrackEditor.h"
#include "Media/ContentHash.h"
#include "Library/Library.h"
#include "Harness/MediaFixtures.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace frondel;
using namespace frondel::test;
using Kind = MediaImporter::ImportOutcome::Kind;

namespace {

// Each test gets its own source folder and library, so counts of rows and files start at zero.
class MediaImporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sources = makeTempDir(QStringLiteral("sources"));
        m_library.emplace(Library::openOrCreate(makeTempDir(QStringLiteral("library"))));
    }

    // Builds a new importer on the same library with each call. The preference is handed over as a
    // function, and the lambda copies the value because it is called after this parameter is gone.
    MediaImporter importer(PreferredAudioTrack preferred = PreferredAudioTrack::Stereo) const
    {
        return MediaImporter(*m_library, [preferred] { return preferred; });
    }

    // Every file under originals/ and thumbnails/, relative, hidden ones too.
    QStringList libraryFiles() const
    {
        // Hidden and system files are listed so that a partial copy under a dotted name would be
        // noticed. Empty folders are not listed.
        QStringList found;
        for (const QString &root : {m_library->originalsPath(), m_library->thumbnailsPath()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext())
                found << QDir(m_library->rootPath()).relativeFilePath(it.next());
        }
        // QDirIterator gives no fixed order, and the tests compare whole lists. After sorting,
        // originals/ comes before thumbnails/.
        found.sort();
        return found;
    }

    QList<MediaItem> rows() const
    {
        return m_library->database()->read([](Connection &c) { return MediaItem::fetchAll(c); });
    }

    QString source(const QString &name) const { return m_sources + QLatin1Char('/') + name; }

    QString m_sources;
    std::optional<Library> m_library;
};

// The folder for clips that carry no capture date: year and two-digit month of today in local
// time, such as 2024/03.
QString currentFolder()
{
    const QDate today = QDateTime::currentDateTime().date();
    return QString::asprintf("%04d/%02d", today.year(), today.month());
}

} // namespace

// Follows one ordinary clip through the import and checks the row, the copy and the thumbnail
// against the source.
TEST_F(MediaImporterTest, ImportsAClipIntoTheLibraryFolderWithItsRowAndThumbnail)
{
    ASSERT_TRUE(makeClip(source(QStringLiteral("beach.mp4")), 2.0, 640, 360, true));
    // One second of slack, so that rounding of the stored time cannot put importedAt before the
    // start of the test.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const auto outcome = importer().importFile(source(QStringLiteral("beach.mp4")), false);
    // Must stop the test here on any other outcome, because the next line dereferences the item.
    ASSERT_EQ(outcome.kind, Kind::Imported) << outcome.message().toStdString();
    const MediaItem item = *outcome.item;

    // Ids are UUIDs in upper case without braces. The names of the copy and the thumbnail are
    // built from them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(item.id)
                    .hasMatch());
    EXPECT_EQ(item.filename, QStringLiteral("beach.mp4"));
    EXPECT_EQ(item.relativePath, currentFolder() + QLatin1Char('/') + item.id + QStringLiteral(".mp4"));
    EXPECT_EQ(item.fileHash, contentHash(source(QStringLiteral("beach.mp4"))));
    EXPECT_EQ(item.fileSize, QFileInfo(source(QStringLiteral("beach.mp4"))).size());
    EXPECT_EQ(item.width, 640);
    EXPECT_EQ(item.height, 360);
    // The container may round the length by a frame or so, hence the tolerance.
    EXPECT_NEAR(item.durationSeconds.value_or(0), 2.0, 0.05);
    EXPECT_EQ(item.videoCodec, QStringLiteral("H.264"));
    EXPECT_EQ(item.frameRate, 30.0);
    EXPECT_EQ(item.isHDR, false);
    EXPECT_EQ(item.audioChannels, 1);
    EXPECT_EQ(item.audioSpatial, false);
    // The clip carries no capture date, so the folder checked above comes from the current month.
    EXPECT_FALSE(item.capturedAt.has_value());
    EXPECT_FALSE(item.lensModel.has_value());
    EXPECT_FALSE(item.sourceItemId.has_value());
    EXPECT_TRUE(item.name.isEmpty() && item.description.isEmpty());
    EXPECT_EQ(item.status, QStringLiteral("new"));
    EXPECT_FALSE(item.aiState || item.aiError);
    EXPECT_GE(item.importedAt, before);
    EXPECT_LE(item.importedAt, QDateTime::currentDateTimeUtc());

    // The row as committed, the copy byte for byte, the source untouched.
    EXPECT_EQ(rows(), QList<MediaItem>{item});
    EXPECT_EQ(readAll(m_library->originalsPath() + QLatin1Char('/') + item.relativePath),
              readAll(source(QStringLiteral("beach.mp4"))));
    // The complete listing, so a working file left by the import would fail this as well.
    EXPECT_EQ(libraryFiles(), (QStringList{QStringLiteral("originals/") + item.relativePath,
                                           QStringLiteral("thumbnails/") + item.id + QStringLiteral(".jpg")}));
    QImageReader thumbnail(m_library->thumbnailPath(item.id));
    EXPECT_EQ(thumbnail.format(), QByteArrayLiteral("jpeg"));
    // A picture of 640×360 keeps its size in the thumbnail.
    EXPECT_EQ(thumbnail.size(), QSize(640, 360));
}

TEST_F(MediaImporterTest, ImportsClipsOnlyAFewPixelsWide)
{
    // Test patterns and calibration files: a 2×2 picture once brought the
    // whole application down in the thumbnail step.
    for (const int side : {2, 4}) {
        SCOPED_TRACE(side);
        const QString name = QStringLiteral("pattern%1.mp4").arg(side);
        ASSERT_TRUE(makeClip(source(name), 0.5, side, side, false));
        const auto outcome = importer().importFile(source(name), false);
        ASSERT_EQ(outcome.kind, Kind::Imported) << outcome.message().toStdString();
        EXPECT_EQ(outcome.item->width, side);
        EXPECT_EQ(outcome.item->height, side);
        // The thumbnail has the size of the picture: small pictures are neither enlarged nor
        // rounded down to nothing.
        EXPECT_EQ(QImageReader(m_library->thumbnailPath(outcome.item->id)).size(), QSize(side, side));
    }
    EXPECT_EQ(rows().size(), 2);
}

// The folder comes from the local date of the capture time, while the row keeps the exact moment.
// Berlin is two hours ahead of UTC from 31 March 2024 on, so 23:30 UTC is 01:30 on 1 April and the
// clip goes into 2024/04.
TEST_F(MediaImporterTest, FilesTheCopyUnderTheCaptureMonthInTheLocalTimeZone)
{
    // 23:30 UTC on 31 March is already April in Berlin (the tests' zone).
    ASSERT_TRUE(makeClipWithMetadata(source(QStringLiteral("late.MOV")), QStringLiteral("2024-03-31T23:30:00Z"),
                                     QStringLiteral("Acme"), QStringLiteral("X1")));
    // Far from either end of the month, so it falls in March in both zones and serves as the plain
    // case.
    ASSERT_TRUE(makeClipWithMetadata(source(QStringLiteral("march.mov")), QStringLiteral("2024-03-03T10:20:30Z"), {}, {}));
    const auto late = importer().importFile(source(QStringLiteral("late.MOV")), false);
    const auto march = importer().importFile(source(QStringLiteral("march.mov")), false);
    ASSERT_EQ(late.kind, Kind::Imported);
    ASSERT_EQ(march.kind, Kind::Imported);
    // The extension keeps its spelling in the stored name and the filename.
    EXPECT_EQ(late.item->relativePath, QStringLiteral("2024/04/") + late.item->id + QStringLiteral(".MOV"));
    EXPECT_EQ(late.item->filename, QStringLiteral("late.MOV"));
    // The stored time is still 31 March in UTC, even though the folder says April.
    EXPECT_EQ(late.item->capturedAt, QDateTime(QDate(2024, 3, 31), QTime(23, 30), QTimeZone::utc()));
    EXPECT_EQ(late.item->cameraMake, QStringLiteral("Acme"));
    EXPECT_EQ(late.item->cameraModel, QStringLiteral("X1"));
    EXPECT_EQ(march.item->relativePath, QStringLiteral("2024/03/") + march.item->id + QStringLiteral(".mov"));
}

// Duplicates are found by content and not by name: the second file is a copy under another name.
TEST_F(MediaImporterTest, RefusesDuplicatesUnlessAllowed)
{
    ASSERT_TRUE(makeClip(source(QStringLiteral("a.mp4")), 1.0));
    ASSERT_TRUE(QFile::copy(source(QStringLiteral("a.mp4")), source(QStringLiteral("copy of a.mp4"))));
    const auto first = importer().importFile(source(QStringLiteral("a.mp4")), false);
    ASSERT_EQ(first.kind, Kind::Imported);
    const QStringList filesAfterFirst = libraryFiles();

    const auto again = importer().importFile(source(QStringLiteral("copy of a.mp4")), false);
    ASSERT_EQ(again.kind, Kind::Duplicate);
    // A duplicate hands back the clip that is already in the library, so the caller can point to
    // it.
    EXPECT_EQ(again.item, first.item);
    EXPECT_EQ(libraryFiles(), filesAfterFirst);

    // With true the same content is imported again as a clip of its own, with a new id but an
    // equal hash.
    const auto allowed = importer().importFile(source(QStringLiteral("copy of a.mp4")), true);
    ASSERT_EQ(allowed.kind, Kind::Imported);
    EXPECT_NE(allowed.item->id, first.item->id);
    EXPECT_EQ(allowed.item->fileHash, first.item->fileHash);
    EXPECT_EQ(rows().size(), 2);
    // Two originals and two thumbnails.
    EXPECT_EQ(libraryFiles().size(), 4);
}

// Runs two imports of the same content in parallel. One row must remain, and both outcomes must
// carry it.
TEST_F(MediaImporterTest, TwoIdenticalFilesImportedAtOnceGiveOneClip)
{
    ASSERT_TRUE(makeClip(source(QStringLiteral("one.mp4")), 1.0));
    ASSERT_TRUE(QFile::copy(source(QStringLiteral("one.mp4")), source(QStringLiteral("two.mp4"))));
    // Both threads use this one importer, so importFile() has to work when it is called
    // concurrently on the same object.
    const MediaImporter shared = importer();
    // Both pass the first look-up before either commits, most of the time;
    // the look-up inside the transaction must catch the other.
    for (int round = 0; round < 3; ++round) {
        const auto futures = QList<QFuture<MediaImporter::ImportOutcome>>{
            QtConcurrent::run(&workPool(), [&] { return shared.importFile(source(QStringLiteral("one.mp4")), false); }),
            QtConcurrent::run(&workPool(), [&] { return shared.importFile(source(QStringLiteral("two.mp4")), false); }),
        };
        // result() blocks until the import is done, so the rows are read only after both have
        // finished.
        const auto a = futures[0].result();
        const auto b = futures[1].result();
        const QList<MediaItem> stored = rows();
        ASSERT_EQ(stored.size(), 1) << round;
        const QSet<Kind> kinds{a.kind, b.kind};
        // In the first round one import wins and the other reports a duplicate, which gives two
        // kinds. In later rounds the clip is already there, both report a duplicate, and the set
        // holds one.
        EXPECT_EQ(kinds.size(), round == 0 ? 2 : 1) << round;
        for (const auto &outcome : {a, b})
            EXPECT_EQ(outcome.item, stored.first()) << round;
        // The import that lost must also have removed its own copy and thumbnail.
        EXPECT_EQ(libraryFiles(), (QStringList{QStringLiteral("originals/") + stored.first().relativePath,
                                               QStringLiteral("thumbnails/") + stored.first().id + QStringLiteral(".jpg")}));
    }
}

// The movie has three audio tracks and only the first is enabled. Preferring stereo turns on the
// two-channel track in the copy and turns the others off, which reads as "2:off 3:on 4:off".
TEST_F(MediaImporterTest, KeepsThePreferredTrackOfTheCopyAndDescribesTheCopy)
{
    const QString phone = source(QStringLiteral("phone.mov"));
    ASSERT_TRUE(makeMultiTrackMovie(phone, {{1, true}, {2, false}, {4, false, "apac"}}));
    // Kept to show that only the copy is rewritten and the user's file stays as it is.
    const QByteArray original = readAll(phone);

    const auto outcome = importer(PreferredAudioTrack::Stereo).importFile(phone, false);
    ASSERT_EQ(outcome.kind, Kind::Imported) << outcome.message().toStdString();
    const QString copy = m_library->originalsPath() + QLatin1Char('/') + outcome.item->relativePath;
    EXPECT_EQ(audioEnabledFlags(copy), QStringLiteral("2:off 3:on 4:off"));
    EXPECT_EQ(readAll(phone), original);
    // Hash and facts describe the rewritten copy, not the source.
    EXPECT_EQ(outcome.item->fileHash, contentHash(copy));
    // The rewritten copy no longer has the source's hash. A second import of the source still ends
    // as a duplicate, because its copy is rewritten to the same bytes and so matches the stored
    // hash.
    EXPECT_NE(outcome.item->fileHash, contentHash(phone));
    EXPECT_EQ(outcome.item->audioChannels, 2);
    // True although the enabled track is the stereo one, so this fact does not depend on which
    // track is switched on.
    EXPECT_EQ(outcome.item->audioSpatial, true);
    // Changing the enabled track does not change the length of the file.
    EXPECT_EQ(outcome.item->fileSize, original.size());

    // The source's own hash is no longer in the library: importing it again
    // is not a duplicate (its copy is rewritten the same way).
    EXPECT_EQ(importer(PreferredAudioTrack::Stereo).importFile(phone, false).kind, Kind::Duplicate);
}

// A video extension is enough for an import. Content that cannot be read as a movie, here plain
// text and a file of zero bytes, leaves the facts unset and gives no thumbnail, but it is no
// failure. The two contents differ, so the second is not taken for a duplicate.
TEST_F(MediaImporterTest, UnreadableMoviesAreImportedWithoutFactsOrThumbnail)
{
    ASSERT_TRUE(writeFile(source(QStringLiteral("text.mp4")), QByteArrayLiteral("not a movie\n")));
    ASSERT_TRUE(writeFile(source(QStringLiteral("empty.mp4")), QByteArray()));
    for (const QString &name : {QStringLiteral("text.mp4"), QStringLiteral("empty.mp4")}) {
        const auto outcome = importer().importFile(source(name), false);
        ASSERT_EQ(outcome.kind, Kind::Imported) << name.toStdString();
        const MediaItem &item = *outcome.item;
        EXPECT_FALSE(item.width || item.height || item.durationSeconds || item.videoCodec || item.frameRate
                     || item.isHDR || item.audioChannels || item.audioSpatial || item.capturedAt)
            << name.toStdString();
        // Without a capture date the copy is filed under the current month.
        EXPECT_TRUE(item.relativePath.startsWith(currentFolder()));
        EXPECT_FALSE(QFileInfo::exists(m_library->thumbnailPath(item.id)));
    }
}

// The check ignores case and needs a real extension: "mov" has no dot, and ".mov" is a hidden file
// with no extension. Audio files do not count, even in a related container such as m4a.
TEST_F(MediaImporterTest, ExtensionsDecideWhatIsAVideo)
{
    const QList<QPair<QString, bool>> cases{
        {QStringLiteral("a.mp4"), true},  {QStringLiteral("a.MOV"), true},  {QStringLiteral("a.m4v"), true},
        {QStringLiteral("a.mkv"), true},  {QStringLiteral("a.MTS"), true},  {QStringLiteral("a.avi"), true},
        {QStringLiteral("a.txt"), false}, {QStringLiteral("a.jpg"), false}, {QStringLiteral("a.m4a"), false},
        {QStringLiteral("a.mp3"), false}, {QStringLiteral("mov"), false},   {QStringLiteral("noext"), false},
        {QStringLiteral(".mov"), false},
    };
    // These paths do not exist, so the answer comes from the name alone.
    for (const auto &[name, video] : cases)
        EXPECT_EQ(MediaImporter::isVideo(QStringLiteral("/x/") + name), video) << name.toStdString();

    ASSERT_TRUE(writeFile(source(QStringLiteral("notes.txt")), QByteArrayLiteral("hello")));
    EXPECT_EQ(importer().importFile(source(QStringLiteral("notes.txt")), false).kind, Kind::Unsupported);
    // The extension is looked at before the file, so a missing file without one is unsupported and
    // not failed. Compare missing.mp4 in the failure test, which does fail.
    EXPECT_EQ(importer().importFile(source(QStringLiteral("missing-no-extension")), false).kind, Kind::Unsupported);
    EXPECT_TRUE(libraryFiles().isEmpty());
}

// Makes imports fail at different steps and checks that each gives a message naming the cause and
// leaves neither a row nor a file.
TEST_F(MediaImporterTest, FailuresCarryAMessageAndLeaveNothingBehind)
{
    ASSERT_TRUE(makeClip(source(QStringLiteral("good.mp4")), 1.0));
    ASSERT_TRUE(makeClipWithMetadata(source(QStringLiteral("dated.mov")), QStringLiteral("2021-06-15T12:00:00Z"), {}, {}));
    const QString fifo = source(QStringLiteral("pipe.mp4"));
    // Opening a named pipe for reading can block until something writes to it, so an import that
    // did not check the file type first could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A file where the year folder should be: the folder cannot be made.
    ASSERT_TRUE(writeFile(m_library->originalsPath() + QStringLiteral("/2021"), QByteArrayLiteral("in the way")));

    struct Case
    {
        QString path;
        QString messagePart;
    };
    // The dated clip belongs in originals/2021/06, which cannot be created while 2021 is a file,
    // so its message has to mention that folder.
    const QList<Case> cases{
        {source(QStringLiteral("missing.mp4")), QStringLiteral("missing.mp4")},
        {fifo, QStringLiteral("not a regular file")},
        {source(QStringLiteral("dated.mov")), QStringLiteral("2021")},
    };
    for (const Case &c : cases) {
        const auto outcome = importer().importFile(c.path, false);
        ASSERT_EQ(outcome.kind, Kind::Failed) << c.path.toStdString();
        EXPECT_TRUE(outcome.message().contains(c.messagePart)) << outcome.message().toStdString();
    }

    // The insert fails after the copy and the thumbnail were written.
    m_library->database()->write([](Connection &c) {
        // RAISE(ABORT) makes the insert fail with the given text, which then has to appear in the
        // outcome's message.
        c.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON mediaItem BEGIN SELECT RAISE(ABORT, 'insert refused'); END"));
    });
    const auto refused = importer().importFile(source(QStringLiteral("good.mp4")), false);
    ASSERT_EQ(refused.kind, Kind::Failed);
    EXPECT_TRUE(refused.message().contains(QStringLiteral("insert refused"))) << refused.message().toStdString();

    EXPECT_TRUE(rows().isEmpty());
    // The only file left is the one the test put there to block the folder, so the copies and
    // thumbnails of the failed imports are gone.
    EXPECT_EQ(libraryFiles(), QStringList{QStringLiteral("originals/2021")});
}
