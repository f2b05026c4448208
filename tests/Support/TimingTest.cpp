/*
 * Checks the timing log from the text of one line to the file it lands in. The format and the
 * command-line switch are tested as plain values, and the switched-off state is tested by passing
 * label callbacks that must not run. The file tests call appendLine on paths in a temporary folder
 * and inspect the result through two helpers, one for permission bits and one for contents. Within
 * a file test the steps build on each other, since later checks read what earlier calls left on
 * disk.
 */
#include "Support/Timing.h"

#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace frondel {
namespace {

mode_t modeOf(const QString &path)
{
    struct stat st;
    // lstat reports on the entry itself, so a link at the path would not pass for the file it
    // names. A failed call gives 0, which cannot equal the expected 0600.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask drops the file type bits and keeps permissions with setuid, setgid and sticky: a
    // regular file's 0100600 becomes 0600.
    return st.st_mode & 07777;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    // The marker keeps a failed open apart from an empty file, which would otherwise compare the
    // same.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(Timing, LineHasOneDecimalOfMilliseconds)
{
    struct Case
    {
        double seconds;
        const char *expected;
    };
    // Seconds are scaled by 1000 and cut to one decimal: 0.01234 s is 12.34 ms and prints as 12.3,
    // and 0.125 s keeps its zero as 125.0.
    const Case cases[] = {
        {0.01234, "reload data all 12.3 ms\n"},
        {0.0004, "reload data all 0.4 ms\n"},
        {0.125, "reload data all 125.0 ms\n"},
        {0, "reload data all 0.0 ms\n"},
        {2.5, "reload data all 2500.0 ms\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Timing::formatLine(QStringLiteral("reload data all"), c.seconds), QString::fromLatin1(c.expected))
            << c.seconds;
}

TEST(Timing, OnlyTheExactArgumentTurnsItOn)
{
    EXPECT_TRUE(Timing::isRequestedBy({"frondel", "--time"}));
    EXPECT_TRUE(Timing::isRequestedBy({"frondel", "--time", "/some/library"}));
    EXPECT_FALSE(Timing::isRequestedBy({"frondel"}));
    EXPECT_FALSE(Timing::isRequestedBy({"frondel", "--timing", "-time", "--time=1", "--TIME"}));
}

TEST(Timing, OffRunsNoLabelAndWritesNothing)
{
    // This test program is never launched with "--time".
    ASSERT_FALSE(Timing::enabled());
    bool ran = false;
    Timing::log([&] { ran = true; return QStringLiteral("x"); }, Timing::now());
    Timing::logWhenMainIsFree([&] { ran = true; return QStringLiteral("x"); }, Timing::now());
    // A label put off until the event loop is free would run here, so the check below also covers
    // the deferred call.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(Timing::filePath().endsWith(QStringLiteral("/Frondel-timing.log")));
}

TEST(Timing, CreatesPrivateFileAndAppends)
{
    const QString path = test::makeTempDir() + QStringLiteral("/Frondel-timing.log");
    ASSERT_TRUE(Timing::appendLine(path, QStringLiteral("row chosen all 1.0 ms\n")));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    ASSERT_TRUE(Timing::appendLine(path, QStringLiteral("row chosen tag(3) 2.0 ms\n")));
    EXPECT_EQ(contents(path), QByteArray("row chosen all 1.0 ms\nrow chosen tag(3) 2.0 ms\n"));

    // A log left readable by others is tightened on the next line.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(Timing::appendLine(path, QStringLiteral("third 3.0 ms\n")));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_TRUE(contents(path).endsWith("third 3.0 ms\n"));
}

TEST(Timing, RefusesLinksAndSpecialFilesPlantedAtThePath)
{
    const QString dir = test::makeTempDir();
    const QString victim = dir + QStringLiteral("/victim.txt");
    ASSERT_TRUE(test::writeFile(victim, "precious\n"));

    // A symbolic link to another file: nothing is written through it.
    const QString linkPath = dir + QStringLiteral("/link.log");
    ASSERT_TRUE(QFile::link(victim, linkPath));
    EXPECT_FALSE(Timing::appendLine(linkPath, QStringLiteral("x 1.0 ms\n")));
    EXPECT_EQ(contents(victim), QByteArray("precious\n"));

    // A dangling link: the file it names is not created.
    const QString dangling = dir + QStringLiteral("/dangling.log");
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/created-through-link"), dangling));
    EXPECT_FALSE(Timing::appendLine(dangling, QStringLiteral("x 1.0 ms\n")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/created-through-link")));

    // A hard link to another file: refused too.
    const QString hard = dir + QStringLiteral("/hard.log");
    ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(hard).constData()), 0);
    EXPECT_FALSE(Timing::appendLine(hard, QStringLiteral("x 1.0 ms\n")));
    // Both names share one inode, so a write through the hard link would show up when the first
    // name is read.
    EXPECT_EQ(contents(victim), QByteArray("precious\n"));

    // A FIFO with no reader: fails at once instead of blocking forever.
    const QString fifo = dir + QStringLiteral("/fifo.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(Timing::appendLine(fifo, QStringLiteral("x 1.0 ms\n")));
}

} // namespace
} // namespace frondel
