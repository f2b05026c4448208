/*
 * Checks the guide text that LibraryGuide generates for a library and how it gets into the
 * CLAUDE.md in that folder. section() builds the text between a begin and an end marker, with tool
 * and library paths passed through shell quoting. install() creates the file, or swaps the first
 * marked section for a fresh one, and returns whether it wrote. The tests compare whole files byte
 * for byte, because all text outside that section belongs to the user and must survive unchanged.
 */
#include "Library/LibraryGuide.h"

#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using namespace frondel;

namespace {

const QString kBegin = QString::fromUtf16(LibraryGuide::kBeginMarker);
const QString kEnd = QString::fromUtf16(LibraryGuide::kEndMarker);

QString guideFile(const QString &folder) { return QDir(folder).filePath(QStringLiteral("CLAUDE.md")); }

// Gives the file's inode number, or 0 when stat fails. A file replaced by renaming a new one over
// it gets another number even if its bytes are the same, which a comparison of contents would
// miss.
ino_t inode(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(LibraryGuideTest, ShellQuotingKeepsPlainPathsAndQuotesTheRest)
{
    struct Case
    {
        QString path;
        QString quoted;
    };
    // A path made of plain characters, letters of any script included, comes back as it is, and so
    // does an empty one. Anything else is wrapped in single quotes, where $ and backticks mean
    // nothing to the shell. A single quote cannot stand inside such quotes, so it closes them,
    // adds an escaped quote and opens them again: /Dan's clips becomes '/Dan'\''s clips'.
    const Case cases[] = {
        {QStringLiteral("/usr/lib/frondel/frondel-cli"), QStringLiteral("/usr/lib/frondel/frondel-cli")},
        {QStringLiteral("/a/b_c.d-e+f=g:h@i%j"), QStringLiteral("/a/b_c.d-e+f=g:h@i%j")},
        {QStringLiteral("/home/zo\u00eb/\u6620\u50cf/\u0436"), QStringLiteral("/home/zo\u00eb/\u6620\u50cf/\u0436")},
        {QString(), QString()},
        {QStringLiteral("/Video Library"), QStringLiteral("'/Video Library'")},
        {QStringLiteral("/Dan's clips"), QStringLiteral("'/Dan'\\''s clips'")},
        {QStringLiteral("/x/$HOME`id`"), QStringLiteral("'/x/$HOME`id`'")},
        {QStringLiteral("/x/a~b"), QStringLiteral("'/x/a~b'")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LibraryGuide::shellQuoted(c.path), c.quoted) << c.path.toStdString();
}

TEST(LibraryGuideTest, SectionNamesTheToolAndTheLibraryInItsFixedLines)
{
    const QString section = LibraryGuide::section(QStringLiteral("/opt/Frondel App/frondel-cli"),
                                                  QStringLiteral("/srv/Dan's library"));
    const QStringList lines = section.split(QLatin1Char('\n'));
    // Splitting at line feeds would yield an extra empty entry if the text ended with one, so 95
    // entries with the end marker at index 94 prove that it does not.
    ASSERT_EQ(lines.size(), 95);
    EXPECT_EQ(lines[0], kBegin);
    EXPECT_EQ(lines[94], kEnd) << "no line feed after the end marker";
    EXPECT_EQ(lines[1], QStringLiteral("# Frondel library"));
    EXPECT_EQ(lines[16], QStringLiteral("```"));
    EXPECT_EQ(lines[17], QStringLiteral("'/opt/Frondel App/frondel-cli'"));
    EXPECT_EQ(lines[25],
              QStringLiteral("'/opt/Frondel App/frondel-cli' info --library '/srv/Dan'\\''s library' --json"));
    EXPECT_TRUE(lines[32].contains(QStringLiteral("A property is `ai` (the app's AI tagging fills it) or `manual`")))
        << lines[32].toStdString();
    EXPECT_FALSE(section.contains(QStringLiteral("macOS")));

    // Notes in the command blocks start at the 40th character, or five
    // spaces after a longer synopsis; continuation lines indent by eleven.
    EXPECT_EQ(lines[43].indexOf(QStringLiteral("counts, properties")), 39);
    EXPECT_EQ(lines[49].indexOf(QStringLiteral("everything about a clip")), 39);
    EXPECT_EQ(lines[66].indexOf(QStringLiteral("originals go to the Trash")), 39);
    EXPECT_TRUE(lines[64].endsWith(QStringLiteral("(--value VALUE | --clear)     yes/no, 1\u20135, or text")));
    EXPECT_TRUE(lines[45].startsWith(QStringLiteral("           [--tag ")));
}

TEST(LibraryGuideTest, CreatesTheFileInAnEmptyFolderAndLeavesItAloneWhenCurrent)
{
    const QString folder = frondel::test::makeTempDir(QStringLiteral("library"));
    EXPECT_TRUE(LibraryGuide::install(folder, QStringLiteral("/opt/frondel/frondel-cli")));
    // The section ends without a line feed, so the blank line and the notes heading that a new
    // file gets start with their own. The library is named by its canonical path, which is why the
    // expected text resolves the folder too.
    const QString expected = LibraryGuide::section(QStringLiteral("/opt/frondel/frondel-cli"), QFileInfo(folder).canonicalFilePath())
        + QStringLiteral("\n\n## Notes about this library\n\n_Add anything an agent should know about this footage "
                         "below \u2014 what it's for, house rules for tagging, who approves clips._\n");
    EXPECT_EQ(test::readAll(guideFile(folder)), expected.toUtf8());

    const ino_t before = inode(guideFile(folder));
    EXPECT_FALSE(LibraryGuide::install(folder, QStringLiteral("/opt/frondel/frondel-cli")));
    EXPECT_EQ(inode(guideFile(folder)), before) << "an unchanged section is not written again";
}

TEST(LibraryGuideTest, RefreshesOnlyTheFirstSectionBetweenTheUsersText)
{
    const QString folder = frondel::test::makeTempDir(QStringLiteral("library"));
    // A byte order mark, a CRLF line end and a non-ASCII letter: each would change if the file
    // were normalised while being rewritten.
    const QString before = QStringLiteral("\ufeff# My notes\r\nKeep \u00e9 this.\n\n");
    // The text after the section holds a complete second pair of markers. It must stay as it is,
    // so the replacement has to stop at the first end marker and not run on to the last one.
    const QString after = QStringLiteral("\n\n## Mine\n") + kBegin + QStringLiteral("\nsecond copy\n") + kEnd
        + QStringLiteral("\ntail without a line feed");
    const QString stale = kBegin + QStringLiteral("\nan old guide naming /old/frondel-cli\n") + kEnd;
    ASSERT_TRUE(frondel::test::writeFile(guideFile(folder), (before + stale + after).toUtf8()));

    EXPECT_TRUE(LibraryGuide::install(folder, QStringLiteral("/new place/frondel-cli")));
    const QString fresh =
        LibraryGuide::section(QStringLiteral("/new place/frondel-cli"), QFileInfo(folder).canonicalFilePath());
    EXPECT_EQ(test::readAll(guideFile(folder)), (before + fresh + after).toUtf8());
}

TEST(LibraryGuideTest, LeavesTheUsersFileAloneWithoutBothMarkersOrWhenNotUTF8)
{
    const QByteArray begin = kBegin.toUtf8();
    const QByteArray end = kEnd.toUtf8();
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"no markers", "# Notes\nShoot list for June.\n"},
        {"begin without end", "x\n" + begin + "\nbody\n"},
        {"end only before begin", end + "\n" + begin + "\nbody\n"},
        {"markers inside one line", begin.left(20) + end},
        {"not UTF-8", "Caf\xe9\n" + begin + "\nold\n" + end + "\n"},
        {"empty file", ""},
    };
    for (const auto &c : cases) {
        const QString folder = frondel::test::makeTempDir(QStringLiteral("library"));
        ASSERT_TRUE(frondel::test::writeFile(guideFile(folder), c.bytes));
        EXPECT_FALSE(LibraryGuide::install(folder, QStringLiteral("/opt/frondel-cli"))) << c.name;
        EXPECT_EQ(test::readAll(guideFile(folder)), c.bytes) << c.name;
    }
}

TEST(LibraryGuideTest, NamesTheLibraryByItsResolvedPath)
{
    const QString real = frondel::test::makeTempDir(QStringLiteral("real library"));
    const QString link = frondel::test::testRoot() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_TRUE(LibraryGuide::install(link + QStringLiteral("/./"), QStringLiteral("/opt/frondel-cli")));
    const QString text = QString::fromUtf8(test::readAll(guideFile(real)));
    // The tool path is plain and stays bare, while the folder name holds a space, so the library
    // path appears in quotes.
    EXPECT_TRUE(text.contains(QStringLiteral("/opt/frondel-cli info --library ") + LibraryGuide::shellQuoted(QFileInfo(real).canonicalFilePath())
                              + QStringLiteral(" --json")))
        << text.toStdString();
    // The same library reached through its real path needs no rewrite.
    EXPECT_FALSE(LibraryGuide::install(real, QStringLiteral("/opt/frondel-cli")));
}
