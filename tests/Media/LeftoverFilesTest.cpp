#include "Media/LeftoverFiles.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Media/FileTransfer.h"
#include "Media/MediaImporter.h"
#include "Models/Uuid.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::test;

namespace {

QStringList filesUnder(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

} // namespace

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
