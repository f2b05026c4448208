// The intent record of an edit, read back at the open. The kill test
// (tests/Store/LibraryStoreEditKillTest.cpp) drives real edits to every
// step; these cases cover what a record on disk may hold that a real edit
// never writes.
#include "Media/EditJournal.h"

#include "Harness/TestEnvironment.h"
#include "Media/ContentHash.h"
#include "Media/FileTransfer.h"
#include "Models/MediaItem.h"
#include "Models/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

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

// Every file below `folder` with its bytes, as "relative path: bytes";
// links are listed, never followed into.
QStringList contentsUnder(const QString &folder)
{
    QStringList found;
    for (const QString &file : filesUnder(folder))
        found << file + QStringLiteral(": ") + QString::fromUtf8(readAll(folder + QLatin1Char('/') + file));
    return found;
}

// A clip whose row, file and thumbnail are in place, as an import leaves it.
MediaItem storedClip(const Library &library, const QByteArray &bytes)
{
    MediaItem clip;
    clip.id = makeRecordId();
    clip.filename = clip.id + QStringLiteral(".mov");
    clip.relativePath = QStringLiteral("2024/03/") + clip.filename;
    clip.importedAt = QDateTime::currentDateTimeUtc();
    const QString path = library.originalsPath() + QLatin1Char('/') + clip.relativePath;
    EXPECT_TRUE(writeFile(path, bytes));
    EXPECT_TRUE(writeFile(library.thumbnailPath(clip.id), "thumbnail of " + bytes));
    clip.fileHash = contentHash(path);
    clip.fileSize = bytes.size();
    library.database()->write([&](Connection &c) { clip.insert(c); });
    return clip;
}

} // namespace

// A record whose second line matches the clip's row reads as a committed
// edit, which recovery finishes by renaming and removing what the record
// names. A record that names anything but the edited clip's own files
// inside originals/ is set aside whole: counted as refused, left in place,
// nothing it names touched, and the library opens.
TEST(EditJournal, ACommittedRecordNamingAnythingButTheClipsOwnFilesIsSetAside)
{
    const struct
    {
        const char *what;
        // Links the library's folders to `outside`; may be empty.
        std::function<void(const Library &library, const QString &outside)> arrange;
        // The placement's target and the removed file, relative to
        // originals/; "@A", "@B" stand for the two clips' ids, "@OUT" for the
        // outside folder.
        const char *target;
        const char *replaced;
        const char *thumbnails;
        const char *temporary = nullptr; // bytes left at the temporary, if any
        const char *rowPath = nullptr;   // the path clip A's row has by now, when not its own
    } cases[] = {
        {"a folder of originals/ that links outside",
         [](const Library &library, const QString &outside) {
             ASSERT_TRUE(QFile::link(outside, library.originalsPath() + QStringLiteral("/x")));
         },
         "x/@A.mp4", "x/precious.mov", R"(["@A"])"},
        {"a link in the middle of the path",
         [](const Library &library, const QString &outside) {
             ASSERT_TRUE(QFile::link(outside, library.originalsPath() + QStringLiteral("/2024/04")));
         },
         "2024/04/@A.mp4", "2024/04/precious.mov", R"(["@A"])"},
        {"a path with .. that leads into a link",
         [](const Library &library, const QString &outside) {
             ASSERT_TRUE(QFile::link(outside, library.originalsPath() + QStringLiteral("/x")));
         },
         "2024/03/../../x/@A.mp4", "2024/03/../../x/precious.mov", R"(["@A"])"},
        {"a path with .. that leaves originals/", nullptr, "2024/03/@A.mp4", "../../outside/precious.mov",
         R"(["@A"])"},
        {"an absolute path", nullptr, "2024/03/@A.mp4", "@OUT/precious.mov", R"(["@A"])"},
        {"another clip's original", nullptr, "2024/03/@A.mp4", "2024/03/@B.mov", R"(["@A"])"},
        {"another clip's thumbnail", nullptr, "2024/03/@A.mov", "", R"(["@A","@B"])"},
        // Names of the clip's own, but the files are not what the rows say:
        // a new file with other bytes, or none where the row puts it (the
        // file the record removes would be all that is left).
        {"a new file that is not the one the row describes", nullptr, "2024/03/@A.mov", "", R"(["@A"])",
         "other footage"},
        {"no new file where the row puts it", nullptr, "2024/03/@A.mp4", "2024/03/@A.mov", R"(["@A"])", nullptr,
         "2024/03/@A.mp4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = makeTempDir(QStringLiteral("journal"));
        const QString outside = makeTempDir(QStringLiteral("outside"));
        ASSERT_TRUE(writeFile(outside + QStringLiteral("/precious.mov"), "someone's footage"));
        std::optional<MediaItem> a, b;
        {
            const Library library = Library::openOrCreate(root);
            a = storedClip(library, "clip A");
            b = storedClip(library, "clip B");
            QDir().mkpath(library.originalsPath() + QStringLiteral("/2024"));
            if (c.arrange)
                c.arrange(library, outside);
        }
        const auto expand = [&](const char *text) {
            return QString::fromUtf8(text)
                .replace(QStringLiteral("@A"), a->id)
                .replace(QStringLiteral("@B"), b->id)
                .replace(QStringLiteral("@OUT"), outside);
        };
        const QString target = expand(c.target);
        const QString id = makeRecordId();
        const QString temporary = QFileInfo(target).path() + QStringLiteral("/.") + QFileInfo(target).fileName()
            + QStringLiteral(".edit-") + id;
        if (c.temporary) {
            ASSERT_TRUE(writeFile(root + QStringLiteral("/originals/") + temporary, c.temporary));
        }
        if (c.rowPath) {
            a->relativePath = expand(c.rowPath);
            Library::openOrCreate(root).database()->write([&](Connection &db) { a->update(db); });
        }
        const QString record =
            QStringLiteral(R"({"kind":"trim","clipId":"%1","placements":[{"temporary":"%2","target":"%3"}],)"
                           R"("replaced":"%4","thumbnails":%5})")
                .arg(a->id, temporary, target, expand(c.replaced), expand(c.thumbnails))
            + QLatin1Char('\n')
            + QStringLiteral(R"({"relativePath":"%1","fileHash":"%2","fileSize":"%3"})")
                  .arg(a->relativePath, a->fileHash, QString::number(a->fileSize))
            + QLatin1Char('\n');
        const QString journal = root + QLatin1Char('/') + QLatin1String(EditJournal::kJournalPrefix) + id;
        ASSERT_TRUE(writeFile(journal, record.toUtf8()));
        const QStringList outsideBefore = contentsUnder(outside);
        const QStringList originalsBefore = contentsUnder(root + QStringLiteral("/originals"));
        const QStringList thumbnailsBefore = contentsUnder(root + QStringLiteral("/thumbnails"));

        // Opened again: recovery runs before anything reads the rows.
        const Library library = Library::openOrCreate(root);
        EditJournal::Recovery recovery;
        ASSERT_NO_THROW(recovery = EditJournal::recover(library));
        EXPECT_EQ(recovery, (EditJournal::Recovery{0, 0, 0, 1, {}}));
        EXPECT_TRUE(QFileInfo::exists(journal));
        EXPECT_EQ(lines(contentsUnder(outside)), lines(outsideBefore));
        EXPECT_EQ(lines(contentsUnder(root + QStringLiteral("/originals"))), lines(originalsBefore));
        EXPECT_EQ(lines(contentsUnder(root + QStringLiteral("/thumbnails"))), lines(thumbnailsBefore));
    }
}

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
    // A record naming the one copy it writes, and the record of a whole
    // export, which names only its folder while its copies' temporaries,
    // of any names, carry its id.
    const struct
    {
        const char *what;
        QStringList names;  // in the record
        QStringList copies; // temporaries written under the record's id
    } cases[] = {
        {"a record naming its copy", {QStringLiteral("clip.mov")}, {QStringLiteral("clip.mov")}},
        {"a whole export's record", {}, {QStringLiteral("clip.mov"), QStringLiteral("Beach 2.MOV")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Library library = Library::openOrCreate(makeTempDir(QStringLiteral("journal")));
        const QString exportFolder = makeTempDir(QStringLiteral("export"));
        // A partial copy of another export of the same name, which may be
        // running in another process, and other files of the folder.
        QStringList before{QStringLiteral(".clip.mov.part-0123abcd"), QStringLiteral(".clip.mov.edit-") + makeRecordId(),
                           QStringLiteral(".other.mov.part-0123abcd"), QStringLiteral("clip.mov")};
        before.sort();
        for (const QString &name : before)
            ASSERT_TRUE(writeFile(exportFolder + QLatin1Char('/') + name, "bytes"));

        {
            EditJournal::Plan plan;
            plan.kind = QStringLiteral("export");
            plan.exportFolder = exportFolder;
            plan.exportNames = c.names;
            EditJournal live = EditJournal::begin(library, plan);
            // The copies being written, and the copy's own temporaries of them.
            for (const QString &name : c.copies) {
                const QString copy = live.exportTemporaryFor(name);
                ASSERT_TRUE(writeFile(copy, "a copy"));
                ASSERT_TRUE(writeFile(files::temporarySibling(copy), "half a copy"));
            }
            // Held by this running export: recovery must not touch it.
            EXPECT_EQ(EditJournal::recover(library), (EditJournal::Recovery{0, 0, 1, 0, {}}));
            EXPECT_EQ(entriesOf(exportFolder).size(), before.size() + 2 * c.copies.size());

            // The process ends without finishing: the lock goes with it, the
            // record stays (as after a kill).
            live.committed(); // keeps the record on destruction
        }
        const EditJournal::Recovery recovery = EditJournal::recover(library);
        EXPECT_EQ(recovery.rolledBack, 1);
        // Only the copies' own temporaries went; lookalikes stay.
        EXPECT_EQ(entriesOf(exportFolder), before);
        for (const QString &entry : entriesOf(library.rootPath()))
            EXPECT_FALSE(EditJournal::isJournalName(entry)) << entry.toStdString();
    }
}

// A record is read at every open, on the GUI thread: what stands at a
// record's name is never waited on, never read through a link, and never
// read whole beyond what an edit writes. Each such record is set aside
// (counted, left as it is) and the others are still recovered.
TEST(EditJournal, ARecordThatIsNoRegularFileOrLargerThanAnEditWritesIsSetAsideUnread)
{
    const Library library = Library::openOrCreate(makeTempDir(QStringLiteral("journal")));
    const MediaItem clip = storedClip(library, "footage");
    // A plan of the clip's trim that never reached its commit.
    const auto planOf = [&](const QString &id) {
        const QString target = QStringLiteral("2024/03/") + clip.id + QStringLiteral(".mp4");
        return QStringLiteral(R"({"kind":"trim","clipId":"%1","placements":[{"temporary":"2024/03/.%2.edit-%3",)"
                              R"("target":"%4"}],"thumbnails":["%1"]})")
                   .arg(clip.id, QFileInfo(target).fileName(), id, target)
                   .toUtf8()
            + '\n';
    };
    const QString outside = makeTempDir(QStringLiteral("outside")) + QStringLiteral("/record");
    const struct
    {
        const char *kind;
        int refused;
    } cases[] = {
        {"fifo", 1},
        {"huge sparse file", 1},
        {"link to a record outside", 0}, // not even listed: only files are
        {"regular file", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString id = makeRecordId();
        const QString path = journalPath(library, id);
        const std::string kind = c.kind;
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "huge sparse file") {
            ASSERT_TRUE(writeFile(path, planOf(id)));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(qint64(256) << 20));
        } else if (kind == "link to a record outside") {
            ASSERT_TRUE(writeFile(outside, planOf(id)));
            ASSERT_TRUE(QFile::link(outside, path));
        } else {
            ASSERT_TRUE(writeFile(path, planOf(id)));
        }
        const bool refusedKind = kind != "regular file";
        const qint64 size = QFileInfo(path).size();

        const EditJournal::Recovery recovery = EditJournal::recover(library);
        EXPECT_EQ(recovery.refused, c.refused);
        EXPECT_EQ(recovery.rolledBack, refusedKind ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), refusedKind) << "set aside, or recovered";
        if (refusedKind)
            EXPECT_EQ(QFileInfo(path).size(), size);
        QFile::remove(path);
    }
    EXPECT_EQ(readAll(library.originalsPath() + QLatin1Char('/') + clip.relativePath), QByteArray("footage"));
}
