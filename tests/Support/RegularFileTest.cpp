// Reading whole files named from outside: regular files only, with an
// optional size cap, and never blocking on a FIFO.
#include "Support/RegularFile.h"

#include "Harness/TestEnvironment.h"
#include "Support/FileSystemError.h"

#include <QDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace frondel;

namespace {

// The cap is inclusive, and a file above it gives an empty optional instead of an exception: five
// bytes pass a cap of 5 and fail a cap of 4.
TEST(RegularFileTest, ReadsRegularFilesWithinTheCap)
{
    const QString dir = test::makeTempDir(QStringLiteral("regular"));
    const QString path = dir + QStringLiteral("/file.txt");
    ASSERT_TRUE(test::writeFile(path, "12345"));

    EXPECT_EQ(files::readRegularFile(path), QByteArray("12345"));
    EXPECT_EQ(files::readRegularFile(path, 5), QByteArray("12345")); // exactly at the cap
    EXPECT_EQ(files::readRegularFile(path, 4), std::nullopt);
    ASSERT_TRUE(test::writeFile(path, ""));
    // An empty file is a successful read of no bytes, distinct from the empty optional that means
    // too large. A cap of 0 still admits it.
    EXPECT_EQ(files::readRegularFile(path, 0), QByteArray());
}

TEST(RegularFileTest, RefusesWhatIsNotARegularFile)
{
    const QString dir = test::makeTempDir(QStringLiteral("regular"));
    const QString fifo = dir + QStringLiteral("/pipe");
    // A plain blocking open of a FIFO for reading waits until some process opens it for writing,
    // and none does here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        FileSystemError::Kind kind;
    } cases[] = {
        {dir, FileSystemError::Kind::NotRegularFile},
        {fifo, FileSystemError::Kind::NotRegularFile}, // no writer: must not hang
        {dir + QStringLiteral("/missing"), FileSystemError::Kind::Open},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Returning normally is a failure too, so the line after the call reports it. The kind
        // separates a name that could not be opened from one that opened as something else.
        try {
            files::readRegularFile(c.path);
            ADD_FAILURE() << "read";
        } catch (const FileSystemError &e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
    }
}

// A symbolic link is followed by default. With RefuseLink the link itself counts as not a regular
// file, even when its target is one.
TEST(RegularFileTest, ALinkAtTheNameIsFollowedOnlyWhereAsked)
{
    const QString dir = test::makeTempDir(QStringLiteral("regular"));
    const QString target = dir + QStringLiteral("/target.txt");
    ASSERT_TRUE(test::writeFile(target, "outside"));
    const QString link = dir + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(target, link));
    const QString toDevice = dir + QStringLiteral("/zero");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), toDevice));

    // No link argument is given here, so this pins the default.
    EXPECT_EQ(files::readRegularFile(link), QByteArray("outside"));
    const struct {
        QString path;
        files::AtName links;
    } refused[] = {
        {link, files::AtName::RefuseLink},
        {toDevice, files::AtName::RefuseLink},
        {toDevice, files::AtName::FollowLink}, // a device never ends: never read
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            // The cap of 1 << 20 is 1048576 bytes. The device must be refused for its type, since
            // the expected outcome is an exception and not the empty optional of an oversized
            // file.
            files::readRegularFile(c.path, 1 << 20, c.links);
            ADD_FAILURE() << "read";
        } catch (const FileSystemError &e) {
            EXPECT_EQ(e.kind(), FileSystemError::Kind::NotRegularFile);
            EXPECT_TRUE(e.description().contains(c.path)) << e.description().toStdString();
        }
    }
}

// Once opened, the file is tied to its descriptor and not to its name, so replacing the name must
// not change what is read.
TEST(RegularFileTest, TheDescriptorPathReachesTheOpenedFileWhateverTakesItsName)
{
    const QString dir = test::makeTempDir(QStringLiteral("regular"));
    const QString path = dir + QStringLiteral("/clip.mov");
    ASSERT_TRUE(test::writeFile(path, "first"));
    const files::OpenedFile opened = files::OpenedFile::open(path, files::AtName::RefuseLink);
    EXPECT_EQ(opened.size(), 5);
    EXPECT_EQ(opened.linkCount(), 1u);
    // Removing the name leaves the content alive as long as the descriptor is open. The next write
    // therefore creates a different file under the same path.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(test::writeFile(path, "second"));

    QFile again(opened.descriptorPath());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("first"));
    // Reading through the descriptor path first must not use up the content: the opened file still
    // returns all five bytes.
    EXPECT_EQ(opened.readAll(), QByteArray("first"));
}

} // namespace
