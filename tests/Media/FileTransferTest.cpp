/*
 * Runs files::copyFile and files::moveFile on real folders and judges them by the bytes left at
 * both ends and by a full listing of the folder. A transfer has to replace a destination that
 * already exists, and no extra entry may stay beside it, whether the call succeeds or throws. The
 * tests make their own folders, plant the files, run the transfer and read the folder back. The
 * move needs a second file system and skips itself when there is none.
 */
#include "Media/FileTransfer.h"

#include "Harness/TestEnvironment.h"
#include "Support/FileSystemError.h"
#include "Harness/MediaFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::test;

namespace {

// Hidden and system entries are listed as well, so a leftover with a leading dot or a dangling
// link shows up too. Sorting by name allows comparison with a fixed list.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(FileTransfer, CopiesWholeFilesAndLeavesNoTemporaryFile)
{
    const QString dir = makeTempDir(QStringLiteral("copy"));
    const QByteArray bytes(3 << 20, 'q');
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/a.mov"), bytes));
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/b.mov"), QByteArrayLiteral("old")));

    // Both ways of writing back give the same file in the same place.
    for (const auto durability : {files::Durability::Synced, files::Durability::LeftToSystem}) {
        files::copyFile(dir + QStringLiteral("/a.mov"), dir + QStringLiteral("/b.mov"), durability);
        EXPECT_EQ(readAll(dir + QStringLiteral("/b.mov")), bytes);
        EXPECT_EQ(readAll(dir + QStringLiteral("/a.mov")), bytes);
        EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("a.mov"), QStringLiteral("b.mov")}));
        // Puts the old bytes back so that the second pass has to replace them again; otherwise its
        // check of b.mov would hold even if that copy did nothing.
        ASSERT_TRUE(writeFile(dir + QStringLiteral("/b.mov"), QByteArrayLiteral("old")));
    }
}

TEST(FileTransfer, AFailedCopyLeavesTheDestinationAndNoLeftovers)
{
    const QString dir = makeTempDir(QStringLiteral("copy-fail"));
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/a.mov"), QByteArrayLiteral("movie")));
    // A folder where the file should go: the final rename fails.
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/taken.mov/inside")));
    EXPECT_THROW(files::copyFile(dir + QStringLiteral("/a.mov"), dir + QStringLiteral("/taken.mov")), FileSystemError);
    // A source that is not a regular file is refused before anything is written.
    EXPECT_THROW(files::copyFile(dir + QStringLiteral("/taken.mov"), dir + QStringLiteral("/b.mov")), FileSystemError);
    EXPECT_THROW(files::copyFile(dir + QStringLiteral("/missing.mov"), dir + QStringLiteral("/b.mov")), FileSystemError);
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("a.mov"), QStringLiteral("taken.mov")}));
}

TEST(FileTransfer, MovesAcrossFileSystems)
{
    // /dev/shm is a tmpfs on Linux; the test folders are on the disk.
    const QString shm = QStringLiteral("/dev/shm");
    if (!QFileInfo(shm).isWritable())
        GTEST_SKIP() << "no writable /dev/shm";
    const QString source = shm + QStringLiteral("/frondel-move-test-") + QFileInfo(makeTempDir()).fileName() + QStringLiteral(".mov");
    const QByteArray bytes(1 << 20, 'm');
    ASSERT_TRUE(writeFile(source, bytes));
    const QString dir = makeTempDir(QStringLiteral("move"));
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/clip.mov"), QByteArrayLiteral("old")));

    // A plain rename cannot cross file systems, so the bytes have to be copied and the source
    // removed afterwards.
    files::moveFile(source, dir + QStringLiteral("/clip.mov"));
    EXPECT_EQ(readAll(dir + QStringLiteral("/clip.mov")), bytes);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("clip.mov")});
}
