#include "Media/LeftoverFiles.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Harness/TrimFixtures.h"
#include "Library/LibraryFileWriter.h"
#include "Media/FileTransfer.h"
#include "Media/MediaImporter.h"
#include "Models/Uuid.h"
#include "Support/AppDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::test;

TEST(LeftoverFiles, RemovesOnlyOldFilesOfOursThatNoRowNames)
{
    const QString root = makeTempDir(QStringLiteral("leftovers"));
    const Library library = Library::openOrCreate(root);
    const QString sources = makeTempDir(QStringLiteral("sources"));
    ASSERT_TRUE(makeClip(sources + QStringLiteral("/kept.mp4"), 0.5, 160, 120, false));
    const auto outcome = MediaImporter(library, {}).importFile(sources + QStringLiteral("/kept.mp4"), false);
    ASSERT_EQ(outcome.kind, MediaImporter::ImportOutcome::Kind::Imported);
    const QString kept = outcome.item->relativePath;

    // What a killed import leaves, and what is not ours to remove.
    const QString orphan = makeRecordId();
    const QString month = library.originalsPath() + QStringLiteral("/2024/03/");
    const QString outside = makeTempDir(QStringLiteral("outside")) + QStringLiteral("/target.mp4");
    ASSERT_TRUE(writeFile(outside, "someone's file"));
    const QStringList planted{
        month + orphan + QStringLiteral(".MOV"),                          // a whole copy without a row
        files::temporarySibling(month + makeRecordId() + QStringLiteral(".mp4")), // a partial copy
        library.thumbnailPath(orphan),                                    // its thumbnail
        month + QStringLiteral("holiday.mp4"),                            // the user's own file
        month + orphan.toLower() + QStringLiteral(".mp4"),                // not a name we write
        library.thumbnailsPath() + QStringLiteral("/notes.jpg"),
    };
    for (const QString &path : planted)
        ASSERT_TRUE(writeFile(path, "bytes"));
    const QString link = month + makeRecordId() + QStringLiteral(".mp4");
    ASSERT_TRUE(QFile::link(outside, link));
    const QStringList originalsBefore = filesUnder(library.originalsPath());
    const QStringList thumbnailsBefore = filesUnder(library.thumbnailsPath());

    // Everything was written just now: an import may still be running.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(LeftoverFiles::sweep(library, now), LeftoverFiles::Report{});
    EXPECT_EQ(filesUnder(library.originalsPath()), originalsBefore);

    // Later, only the leftovers go.
    const QDateTime later = now.addSecs(std::chrono::seconds(LeftoverFiles::kMinimumAge).count() + 60);
    const LeftoverFiles::Report report = LeftoverFiles::sweep(library, later);
    EXPECT_EQ(report, (LeftoverFiles::Report{1, 1, 1, 0}));
    QStringList expectedOriginals{kept, QStringLiteral("2024/03/holiday.mp4"),
                                  QStringLiteral("2024/03/") + orphan.toLower() + QStringLiteral(".mp4"),
                                  QDir(library.originalsPath()).relativeFilePath(link)};
    expectedOriginals.sort();
    EXPECT_EQ(filesUnder(library.originalsPath()), expectedOriginals);
    QStringList expectedThumbnails{outcome.item->id + QStringLiteral(".jpg"), QStringLiteral("notes.jpg")};
    expectedThumbnails.sort();
    EXPECT_EQ(filesUnder(library.thumbnailsPath()), expectedThumbnails);
    EXPECT_EQ(readAll(outside), QByteArray("someone's file"));
    EXPECT_NE(thumbnailsBefore, expectedThumbnails);

    // Nothing more to do the next time.
    EXPECT_EQ(LeftoverFiles::sweep(library, later), LeftoverFiles::Report{});
}

TEST(LeftoverFiles, PutsBackAReplacedFileItsRowStillDescribesAndDropsTheOtherCopies)
{
    // What a trim of an earlier version left when killed between replacing
    // the file and committing the row: the trimmed file in place, the row
    // and the hidden ".previous-" copy still of the whole clip. And the same
    // copy after a committed edit, which is only clutter.
    const QString root = makeTempDir(QStringLiteral("previous"));
    const Library library = Library::openOrCreate(root);
    const QString sources = makeTempDir(QStringLiteral("sources"));
    const auto import = [&](const QString &name, int width) {
        const QString path = sources + QLatin1Char('/') + name;
        EXPECT_TRUE(makeClip(path, 1.0, width, 120, false));
        return *MediaImporter(library, {}).importFile(path, false).item;
    };
    const MediaItem killed = import(QStringLiteral("killed.mp4"), 160);
    const MediaItem committed = import(QStringLiteral("committed.mp4"), 176);
    const auto pathOf = [&](const MediaItem &clip) { return library.originalsPath() + QLatin1Char('/') + clip.relativePath; };
    const auto previousOf = [&](const MediaItem &clip) {
        const QFileInfo info(pathOf(clip));
        return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".previous-") + makeRecordId();
    };
    const QByteArray whole = readAll(pathOf(killed));
    const QString killedCopy = previousOf(killed);
    ASSERT_TRUE(QFile::rename(pathOf(killed), killedCopy));
    ASSERT_TRUE(writeFile(pathOf(killed), "the trimmed bytes"));
    const QByteArray committedBytes = readAll(pathOf(committed));
    ASSERT_TRUE(QFile::copy(pathOf(committed), previousOf(committed)));
    const QString strayCopy = library.originalsPath() + QStringLiteral("/2024/01/.") + makeRecordId()
        + QStringLiteral(".mov.previous-") + makeRecordId();
    ASSERT_TRUE(writeFile(strayCopy, "no row, no file: all there is")); // kept

    const QDateTime later =
        QDateTime::currentDateTimeUtc().addSecs(std::chrono::seconds(LeftoverFiles::kMinimumAge).count() + 60);
    const LeftoverFiles::Report report = LeftoverFiles::sweep(library, later);
    EXPECT_EQ(report.restored, 1);
    EXPECT_EQ(report.temporaries, 1);
    EXPECT_EQ(report.kept, 1);
    EXPECT_EQ(readAll(pathOf(killed)), whole);
    EXPECT_EQ(readAll(pathOf(committed)), committedBytes);
    QStringList expected{killed.relativePath, committed.relativePath, QDir(library.originalsPath()).relativeFilePath(strayCopy)};
    expected.sort();
    EXPECT_EQ(filesUnder(library.originalsPath()), expected);
}

TEST(LeftoverFiles, DrawsMissingThumbnailsAndClearsEndedWorkFromTheTemporaryFolder)
{
    ScopedTempFolder temp;
    const QString root = makeTempDir(QStringLiteral("work"));
    const Library library = Library::openOrCreate(root);
    const QString sources = makeTempDir(QStringLiteral("sources"));
    ASSERT_TRUE(makeClip(sources + QStringLiteral("/clip.mp4"), 1.0, 160, 120, false));
    const MediaItem clip = *MediaImporter(library, {}).importFile(sources + QStringLiteral("/clip.mp4"), false).item;
    ASSERT_TRUE(QFile::remove(library.thumbnailPath(clip.id)));

    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString elsewhere = makeTempDir(QStringLiteral("elsewhere"));
    ASSERT_TRUE(writeFile(elsewhere + QStringLiteral("/keep.mov"), "not ours to remove"));
    ASSERT_TRUE(writeFile(temp.path() + QStringLiteral("/Frondel-trim-") + uuid + QStringLiteral("/clip.mov"), "x"));
    ASSERT_TRUE(writeFile(temp.path() + QStringLiteral("/Frondel-audio-") + uuid + QStringLiteral("/clip.mov"), "x"));
    ASSERT_TRUE(writeFile(temp.path() + QStringLiteral("/frondel-ai-") + uuid.toLower() + QStringLiteral(".mp4"), "x"));
    ASSERT_TRUE(writeFile(temp.path() + QStringLiteral("/Frondel-timing.log"), "x"));
    ASSERT_TRUE(writeFile(temp.path() + QStringLiteral("/Frondel-other-") + uuid + QStringLiteral("/clip.mov"), "x"));
    const QString link = temp.path() + QStringLiteral("/Frondel-trim-") + makeRecordId();
    ASSERT_TRUE(QFile::link(elsewhere, link));

    const QStringList ours{QStringLiteral("Frondel-audio-") + uuid, QStringLiteral("Frondel-trim-") + uuid,
                           QStringLiteral("frondel-ai-") + uuid.toLower() + QStringLiteral(".mp4")};
    // Just made: a job of another window may still be using them.
    const LeftoverFiles::Report now = LeftoverFiles::sweep(library, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(now.workFiles, 0);
    EXPECT_EQ(now.thumbnailsDrawn, 1);
    EXPECT_TRUE(QFileInfo(library.thumbnailPath(clip.id)).size() > 0);

    const QDateTime later =
        QDateTime::currentDateTimeUtc().addSecs(std::chrono::seconds(LeftoverFiles::kMinimumAge).count() + 60);
    const LeftoverFiles::Report report = LeftoverFiles::sweep(library, later);
    EXPECT_EQ(report.workFiles, 3);
    EXPECT_EQ(report.thumbnailsDrawn, 0);
    QStringList left = temp.entries();
    for (const QString &name : ours)
        EXPECT_FALSE(left.contains(name)) << name.toStdString();
    EXPECT_EQ(left.size(), 3); // the log, the other kind, the link
    EXPECT_EQ(readAll(elsewhere + QStringLiteral("/keep.mov")), QByteArray("not ours to remove"));
}

// A file written atomically (the library's own files by LibraryFileWriter,
// the user defaults by Qt's QSaveFile) is written under "<name>.XXXXXX"
// beside its name and renamed when whole; a kill leaves that temporary
// (QSaveFile's only where the folder cannot hold an unnamed file until
// then: a drive of another format, a network share). Old ones go; young
// ones, and a person's own copies named like them, stay.
TEST(LeftoverFiles, RemovesWhatAKilledAtomicWriteLeavesBesideItsFile)
{
    const QString root = makeTempDir(QStringLiteral("saved"));
    const Library library = Library::openOrCreate(root);
    const QString sources = makeTempDir(QStringLiteral("sources"));
    ASSERT_TRUE(makeClip(sources + QStringLiteral("/clip.mp4"), 0.5, 160, 120, false));
    const MediaItem clip = *MediaImporter(library, {}).importFile(sources + QStringLiteral("/clip.mp4"), false).item;
    const QString settings = QFileInfo(AppDefaults::fileName()).path();
    const QString render = library.rendersPath() + QLatin1Char('/') + makeRecordId();

    QStringList temporaries{
        library.thumbnailPath(clip.id) + QStringLiteral(".kQzTwb"),
        library.thumbnailPath(makeRecordId()) + QStringLiteral(".RtYuIo"),
        root + QStringLiteral("/settings.jsonc.aBcDeF"),
        root + QStringLiteral("/CLAUDE.md.XyZaBc"),
        render + QStringLiteral("/render.json.PqRsTu"),
        settings + QStringLiteral("/Frondel.conf.MnOpQr"),
    };
    const QStringList kept{
        root + QStringLiteral("/settings.jsonc.backup"), // a person's copies
        root + QStringLiteral("/CLAUDE.md.Before"),
        settings + QStringLiteral("/Frondel.conf.BACKUP"),
        root + QStringLiteral("/settings.jsonc.kQzTw1"), // not a name the writer makes
        library.thumbnailPath(clip.id) + QStringLiteral(".kQzTw"),
        library.thumbnailsPath() + QStringLiteral("/notes.jpg.kQzTwb"),
        root + QStringLiteral("/notes.md.XyZaBc"),
        settings + QStringLiteral("/Other.conf.MnOpQr"),
    };
    // Whatever names the library's writer draws (random letters that may
    // spell a word would now and then be taken for a person's copy).
    for (const QString &file : {library.thumbnailPath(clip.id), root + QStringLiteral("/settings.jsonc"),
                                root + QStringLiteral("/CLAUDE.md"), render + QStringLiteral("/render.json")}) {
        for (int draw = 0; draw < 40; ++draw) {
            const QString name = LibraryFileWriter::temporaryName(file);
            if (!temporaries.contains(name))
                temporaries << name;
        }
    }
    for (const QString &path : temporaries + kept)
        ASSERT_TRUE(writeFile(path, "half written")) << path.toStdString();

    // Just written: a write may be running (another window, the tool).
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(LeftoverFiles::sweep(library, now), LeftoverFiles::Report{});
    for (const QString &path : temporaries + kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    const LeftoverFiles::Report report =
        LeftoverFiles::sweep(library, now.addSecs(std::chrono::seconds(LeftoverFiles::kMinimumAge).count() + 60));
    EXPECT_EQ(report.temporaries, temporaries.size() - 1);
    EXPECT_EQ(report.workFiles, 1); // the user defaults' temporary
    EXPECT_EQ(report.kept, 0);
    for (const QString &path : temporaries)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(library.thumbnailPath(clip.id)).isFile());
}
