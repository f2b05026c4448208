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

TEST(RegularFileTest, ReadsRegularFilesWithinTheCap)
{
    const QString dir = test::makeTempDir(QStringLiteral("regular"));
    const QString path = dir + QStringLiteral("/file.txt");
    ASSERT_TRUE(test::writeFile(path, "12345"));

    EXPECT_EQ(files::readRegularFile(path), QByteArray("12345"));
    EXPECT_EQ(files::readRegularFile(path, 5), QByteArray("12345")); // exactly at the cap
    EXPECT_EQ(files::readRegularFile(path, 4), std::nullopt);
    ASSERT_TRUE(test::writeFile(path, ""));
    EXPECT_EQ(files::readRegularFile(path, 0), QByteArray());
}

TEST(RegularFileTest, RefusesWhatIsNotARegularFile)
{
    const QString dir = test::makeTempDir(QStringLiteral("regular"));
    const QString fifo = dir + QStringLiteral("/pipe");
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
        try {
            files::readRegularFile(c.path);
            ADD_FAILURE() << "read";
        } catch (const FileSystemError &e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
    }
}

} // namespace
