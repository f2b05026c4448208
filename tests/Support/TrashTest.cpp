// Moving many files to the user's Trash at once, beside what Qt's single
// moves put there.
#include "Support/Trash.h"

#include "Harness/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

using namespace frondel;

namespace {

// The location is looked up on every call, so it follows the data folder in force for the test
// process.
QString userTrash()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

// Every item of the Trash as "<name in files/> <- <original path its
// description names>", or "<name> <- (no description)".
QStringList trashContents()
{
    QStringList items;
    const QDir files(userTrash() + QStringLiteral("/files"));
    // Hidden entries are included so that no stray item goes unnoticed, and sorting by name gives
    // the list a fixed order to compare.
    for (const QString &name : files.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        QFile info(userTrash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        QString origin = QStringLiteral("(no description)");
        if (info.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = info.readAll().split('\n');
            // value() yields an empty array past the end, so a short or empty description falls
            // through to "(no description)" instead of failing on an index. The path starts after
            // the five characters of "Path=" and is percent-decoded, so "%20" reads as a space
            // again.
            if (lines.value(0) == "[Trash Info]" && lines.value(1).startsWith("Path=")
                && lines.value(2).startsWith("DeletionDate="))
                origin = QUrl::fromPercentEncoding(lines.value(1).mid(5));
        }
        items.append(name + QStringLiteral(" <- ") + origin);
    }
    return items;
}

TEST(TrashTest, ManyFilesGoToTheTrashUnderNamesOfTheirOwnWithTheirOrigins)
{
    // The whole listing is compared at the end, so items left from an earlier run would break it.
    QDir(userTrash()).removeRecursively();
    const QString dir = test::makeTempDir(QStringLiteral("trash"));
    // One moved by Qt first: its name is taken.
    const QString earlier = dir + QStringLiteral("/earlier/clip.mov");
    ASSERT_TRUE(test::writeFile(earlier, "0"));
    ASSERT_TRUE(moveToTrash(earlier));

    // Three files share the name Qt's move has already taken, and two share a name with a space, a
    // percent sign and a hash, which only survive in the description if they are escaped and
    // decoded correctly.
    const char *const paths[] = {"a/clip.mov", "b/clip.mov", "c/clip.mov", "d/x y%1#.mov", "e/x y%1#.mov"};
    TrashMover trash;
    for (const char *path : paths) {
        const QString file = dir + u'/' + QLatin1String(path);
        // Each file holds its own relative path, so it can still be recognised after the Trash
        // renames it.
        ASSERT_TRUE(test::writeFile(file, path));
        EXPECT_TRUE(trash.move(file)) << path;
        EXPECT_FALSE(QFileInfo::exists(file)) << path;
    }
    // A missing source must report failure, and the listing below shows that it leaves no entry
    // behind.
    EXPECT_FALSE(trash.move(dir + QStringLiteral("/a/missing.mov")));

    QStringList expected{QStringLiteral("clip.mov <- ") + earlier};
    // The suffix counts up from the first free number: clip.mov is taken, so a, b and c get .1, .2
    // and .3 in the order they were moved.
    expected += QStringList{QStringLiteral("clip.mov.1 <- ") + dir + QStringLiteral("/a/clip.mov"),
                            QStringLiteral("clip.mov.2 <- ") + dir + QStringLiteral("/b/clip.mov"),
                            QStringLiteral("clip.mov.3 <- ") + dir + QStringLiteral("/c/clip.mov"),
                            QStringLiteral("x y%1#.mov <- ") + dir + QStringLiteral("/d/x y%1#.mov"),
                            QStringLiteral("x y%1#.mov.1 <- ") + dir + QStringLiteral("/e/x y%1#.mov")};
    EXPECT_EQ(trashContents().join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    // The description alone could name the wrong origin, so the contents are checked too:
    // clip.mov.2 must hold the bytes of b/clip.mov.
    QFile moved(userTrash() + QStringLiteral("/files/clip.mov.2"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("b/clip.mov"));
    QDir(userTrash()).removeRecursively();
}

} // namespace
