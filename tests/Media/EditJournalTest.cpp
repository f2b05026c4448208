// The intent record of an edit, read back at the open. The kill test
// (tests/Store/LibraryStoreEditKillTest.cpp) drives real edits to every
// step; these cases cover what a record on disk may hold that a real edit
// never writes.
#include "Media/EditJournal.h"

#include "Harness/TestEnvironment.h"
#include "Models/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::test;

namespace {

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString journalPath(const Library &library, const QString &id)
{
    return library.rootPath() + QLatin1Char('/') + QLatin1String(EditJournal::kJournalPrefix) + id;
}

} // namespace

TEST(EditJournal, ARecordNamingFilesThatAreNotOursIsLeftAlone)
{
    const Library library = Library::openOrCreate(makeTempDir(QStringLiteral("journal")));
    const QString outside = makeTempDir(QStringLiteral("outside"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/precious.mov"), "someone's file"));
    const QString clip = makeRecordId();
    const QString folder = library.originalsPath() + QStringLiteral("/2024/03");
    ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + clip + QStringLiteral(".mov"), "the clip"));

    // Each record rolls back (no second line): it would remove what it names
    // as temporaries, and a committed one would rename over and remove files.
    const QString relativeOutside = QDir(library.originalsPath()).relativeFilePath(outside + QStringLiteral("/precious.mov"));
    const struct
    {
        const char *what;
        QByteArray record;
    } cases[] = {
        {"a temporary outside originals",
         QStringLiteral(R"({"kind":"trim","clipId":"%1","placements":[{"temporary":"%2","target":"2024/03/%1.mov"}]})")
             .arg(clip, relativeOutside)
             .toUtf8()},
        {"a target outside originals",
         QStringLiteral(R"({"kind":"trim","clipId":"%1","placements":[{"temporary":"2024/03/.x.edit-ID","target":"%2"}]})")
             .arg(clip, relativeOutside)
             .toUtf8()},
        {"a temporary that is the clip's own file",
         QStringLiteral(R"({"kind":"trim","clipId":"%1","placements":[{"temporary":"2024/03/%1.mov","target":"2024/03/%1.mp4"}]})")
             .arg(clip)
             .toUtf8()},
        {"an export into a relative folder",
         QStringLiteral(R"({"kind":"export","exportFolder":"../..","exportNames":["precious.mov"]})").toUtf8()},
        {"a kind we never write", QByteArrayLiteral(R"({"kind":"erase","clipId":"x"})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = makeRecordId();
        ASSERT_TRUE(writeFile(journalPath(library, id), QByteArray(c.record).replace("ID", id.toUtf8()) + '\n'));
        const EditJournal::Recovery recovery = EditJournal::recover(library);
        EXPECT_EQ(recovery.refused, 1);
        EXPECT_EQ(recovery.rolledBack + recovery.rolledForward, 0);
        EXPECT_TRUE(QFileInfo::exists(journalPath(library, id))); // kept for a person to look at
        QFile::remove(journalPath(library, id));
    }
    EXPECT_EQ(entriesOf(outside), QStringList{QStringLiteral("precious.mov")});
    EXPECT_EQ(entriesOf(folder), QStringList{clip + QStringLiteral(".mov")});
}

TEST(EditJournal, RecoveryLeavesALiveEditAloneAndRemovesAnEndedExportsPartialCopy)
{
    const Library library = Library::openOrCreate(makeTempDir(QStringLiteral("journal")));
    const QString exportFolder = makeTempDir(QStringLiteral("export"));
    const QStringList before{QStringLiteral(".clip.mov.part-0000000g"), QStringLiteral(".other.mov.part-0123abcd"),
                             QStringLiteral("clip.mov")};
    for (const QString &name : before)
        ASSERT_TRUE(writeFile(exportFolder + QLatin1Char('/') + name, "bytes"));

    {
        EditJournal::Plan plan;
        plan.kind = QStringLiteral("export");
        plan.exportFolder = exportFolder;
        plan.exportNames = {QStringLiteral("clip.mov")};
        EditJournal live = EditJournal::begin(library, plan);
        ASSERT_TRUE(writeFile(exportFolder + QStringLiteral("/.clip.mov.part-89abcdef"), "half a copy"));
        // Held by this running export: recovery must not touch it.
        EXPECT_EQ(EditJournal::recover(library), (EditJournal::Recovery{0, 0, 1, 0, {}}));
        EXPECT_TRUE(QFileInfo::exists(exportFolder + QStringLiteral("/.clip.mov.part-89abcdef")));

        // The process ends without finishing: the lock goes with it, the
        // record stays (as after a kill).
        live.committed(); // keeps the record on destruction
    }
    const EditJournal::Recovery recovery = EditJournal::recover(library);
    EXPECT_EQ(recovery.rolledBack, 1);
    // Only the copy's own temporary went; lookalikes stay.
    EXPECT_EQ(entriesOf(exportFolder), before);
    for (const QString &entry : entriesOf(library.rootPath()))
        EXPECT_FALSE(EditJournal::isJournalName(entry)) << entry.toStdString();
}
