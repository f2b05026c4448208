/*
 * Checks how opening a library turns a folder on disk into a usable library, and how closing lets
 * it go again. A typical test builds a temporary folder, sometimes plants a database in an older
 * schema with raw SQL and adds media files, then calls Library::openOrCreate and compares the
 * resulting folder listing and database rows with literal expectations. Tests that pass their own
 * migrator control the schema; those that pass none run the application's registered migrations.
 * The last test covers shutdown, where copies of one library share their closing state and work
 * already begun holds the close back.
 */
#include "Support/FileSystemError.h"
#include "Library/Library.h"
#include "Database/DatabaseError.h"

#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <thread>

using namespace frondel;

namespace {

// Stands in for the migration that retires still images, so these tests do
// not depend on the rest of the schema: it deletes the image rows and drops
// the column, as the real one does.
Migrator stillImageMigrator()
{
    Migrator m;
    // The identifier has to match the one planted in frondelMigration by the test of an up-to-date
    // library. There the migration counts as applied and is skipped; if it ran, both statements
    // would fail for want of the mediaType column.
    m.registerMigration(QStringLiteral("v14"), [](Connection &c) {
        // The delete filters on mediaType, so it must run before the column is dropped.
        c.execute(QStringLiteral("DELETE FROM mediaItem WHERE mediaType = 'image'"));
        c.execute(QStringLiteral("ALTER TABLE mediaItem DROP COLUMN mediaType"));
    });
    return m;
}

// Runs raw SQL on a database file outside the pool, as an older version of
// the application left it.
void runSql(const QString &path, const QString &sql)
{
    // SQLite creates a missing database file but not its parent folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    // A failed ASSERT in a helper returns only from the helper. The calling test carries on, with
    // the failure recorded.
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    Connection c(db, false);
    c.execute(sql);
}

// Every file and folder below `root` (without the database's own files),
// sorted, one per line; folders end in "/".
QString tree(const QString &root)
{
    QStringList entries;
    // Hidden entries are listed too, so a stray dot file shows up as a difference instead of going
    // unnoticed.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // The prefix test also skips SQLite's companion files such as library.db-wal and
        // library.db-shm, which may or may not exist at the moment of listing.
        if (it.fileName().startsWith(QStringLiteral("library.db")))
            continue;
        entries << relative + (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
    }
    // QDirIterator promises no order. The sort compares character codes, which the expected texts
    // must follow: "IMG_1 B2.jpg" comes before "IMG_1.jpg" because a space sorts before a dot, and
    // capitals come before lower case.
    entries.sort();
    return entries.join(QLatin1Char('\n'));
}

QStringList rows(const Library &library, const QString &sql)
{
    // Only the first column is kept, as text, in the order the query yields. A query that can
    // return several rows needs its own ORDER BY to compare reliably.
    return library.database()->read([&](Connection &c) {
        QStringList out;
        c.forEach(sql, [&](const Statement &s) { out << s.text(0); });
        return out;
    });
}

} // namespace

TEST(LibraryTest, CreatesTheFolderItsParentsTheIndexAndTwoSubfolders)
{
    // Three levels are missing below the temporary folder, so creating just the last one would not
    // be enough.
    const QString root = frondel::test::makeTempDir(QStringLiteral("parent")) + QStringLiteral("/not/yet/Library");
    const Library library = Library::openOrCreate(root);

    EXPECT_EQ(library.rootPath(), root);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/library.db")).isFile());
    EXPECT_EQ(tree(root), QStringLiteral("originals/\nthumbnails/"));
    // Every registered migration ran on the new file.
    const QStringList applied = library.database()->read([](Connection &c) { return Migrator::appliedIdentifiers(c); });
    // The library was opened without a migrator argument, so this also pins the default to the
    // application's own migrator.
    EXPECT_EQ(applied, AppDatabase::migrator().identifiers());
}

TEST(LibraryTest, RemakesMissingSubfoldersOnReopen)
{
    const QString root = frondel::test::makeTempDir(QStringLiteral("library"));
    { Library::openOrCreate(root, Migrator()); }
    // The first library has gone out of scope by now. Asserting the removal matters: if the
    // folders survived, the listing below would match without the reopen having made anything.
    ASSERT_TRUE(QDir(root + QStringLiteral("/originals")).removeRecursively());
    ASSERT_TRUE(QDir(root + QStringLiteral("/thumbnails")).removeRecursively());
    const Library again = Library::openOrCreate(root, Migrator());
    EXPECT_EQ(tree(root), QStringLiteral("originals/\nthumbnails/"));
    EXPECT_EQ(again.thumbnailPath(QStringLiteral("ABC")), root + QStringLiteral("/thumbnails/ABC.jpg"));
}

TEST(LibraryTest, AFileAtThePathFailsBeforeAnyDatabaseIsMade)
{
    const QString parent = frondel::test::makeTempDir(QStringLiteral("parent"));
    const QString file = parent + QStringLiteral("/Footage");
    ASSERT_TRUE(frondel::test::writeFile(file, "not a folder"));
    // Neither path can become a folder: the first is itself a file, the second would need that
    // file as its parent.
    for (const QString &root : {file, file + QStringLiteral("/Inner")}) {
        try {
            Library::openOrCreate(root, stillImageMigrator());
            ADD_FAILURE() << "opened " << root.toStdString();
        } catch (const FileSystemError &e) {
            // The exception type shows which step failed. The folder step reports CreateFolder,
            // while an error of an unrelated type would pass this catch clause and fail the test.
            EXPECT_EQ(e.kind(), FileSystemError::Kind::CreateFolder);
            EXPECT_TRUE(e.description().contains(root)) << e.description().toStdString();
        }
    }
    EXPECT_EQ(tree(parent), QStringLiteral("Footage"));
}

TEST(LibraryTest, AFileThatIsNoDatabaseFailsWithTheDatabaseError)
{
    const QString root = frondel::test::makeTempDir(QStringLiteral("library"));
    // The content must not be empty, since SQLite takes an empty file for a new database. These
    // 4096 bytes lack the SQLite header, which is noticed on the first read of the file rather
    // than when it is opened.
    ASSERT_TRUE(frondel::test::writeFile(root + QStringLiteral("/library.db"), QByteArray(4096, 'x')));
    EXPECT_THROW(Library::openOrCreate(root, stillImageMigrator()), DatabaseError);
}

// An old library with still images: their files move to removed-images/
// (a second file of the same name gets the item's id), their thumbnails go,
// and the migration deletes their rows. Video clips are untouched.
TEST(LibraryTest, RetiresTheStillImagesOfAnOldLibrary)
{
    const QString parent = frondel::test::makeTempDir(QStringLiteral("parent"));
    const QString root = parent + QStringLiteral("/Library");
    // Only v13 is recorded, so v14 is still pending. The rows cover a shared name (A1, B2), an
    // image whose file is missing (C3), an image whose two possible target names are both taken
    // (D4), names without an extension (E5, E6) and a video (V1).
    runSql(root + QStringLiteral("/library.db"), QStringLiteral(R"(
        CREATE TABLE mediaItem (id TEXT NOT NULL PRIMARY KEY, filename TEXT NOT NULL,
                                relativePath TEXT NOT NULL, mediaType TEXT NOT NULL);
        CREATE TABLE frondelMigration (identifier TEXT NOT NULL PRIMARY KEY);
        INSERT INTO frondelMigration VALUES ('v13');
        INSERT INTO mediaItem VALUES
            ('A1', 'IMG_1.jpg', '2019/05/A1.jpg', 'image'),
            ('B2', 'IMG_1.jpg', '2019/05/B2.jpg', 'image'),
            ('C3', 'gone.jpg', '2019/05/C3.jpg', 'image'),
            ('D4', 'taken.png', '2019/05/D4.png', 'image'),
            ('E5', 'notes', '2019/05/E5', 'image'),
            ('E6', 'notes', '2019/05/E6', 'image'),
            ('V1', 'clip.mov', '2019/05/V1.mov', 'video');
    )"));
    // Each file holds its own starting path as content, so a later read tells which file ended up
    // under a given name.
    for (const char *file : {"originals/2019/05/A1.jpg", "originals/2019/05/B2.jpg", "originals/2019/05/D4.png",
                             "originals/2019/05/E5", "originals/2019/05/E6", "originals/2019/05/V1.mov",
                             "thumbnails/A1.jpg", "thumbnails/B2.jpg", "thumbnails/C3.jpg", "thumbnails/D4.jpg",
                             "thumbnails/V1.jpg", "removed-images/taken.png", "removed-images/taken D4.png"})
        ASSERT_TRUE(frondel::test::writeFile(root + QLatin1Char('/') + QString::fromLatin1(file), file));

    // The files have to be moved before the migration runs, because their names and paths are
    // known only from the rows it deletes.
    const Library library = Library::openOrCreate(root, stillImageMigrator());

    // A1 gets IMG_1.jpg, so B2 becomes "IMG_1 B2.jpg", with the id placed before the extension; E6
    // has no extension and becomes "notes E6". D4 loses its thumbnail although its original stays.
    // C3 has no original to move, yet its thumbnail goes as well.
    EXPECT_EQ(tree(root), QStringLiteral("originals/\n"
                                         "originals/2019/\n"
                                         "originals/2019/05/\n"
                                         "originals/2019/05/D4.png\n" // both names taken: stays
                                         "originals/2019/05/V1.mov\n"
                                         "removed-images/\n"
                                         "removed-images/IMG_1 B2.jpg\n"
                                         "removed-images/IMG_1.jpg\n"
                                         "removed-images/notes\n"
                                         "removed-images/notes E6\n"
                                         "removed-images/taken D4.png\n"
                                         "removed-images/taken.png\n"
                                         "thumbnails/\n"
                                         "thumbnails/V1.jpg"));
    QFile moved(root + QStringLiteral("/removed-images/IMG_1 B2.jpg"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    // The listing shows only names; the content proves that B2 is the file that got the id.
    EXPECT_EQ(moved.readAll(), QByteArray("originals/2019/05/B2.jpg"));
    QFile kept(root + QStringLiteral("/removed-images/taken.png"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("removed-images/taken.png")) << "an existing file is never replaced";
    // The rows of C3 and D4 are gone too, so a file that is missing or cannot be moved does not
    // keep its row alive.
    EXPECT_EQ(rows(library, QStringLiteral("SELECT id FROM mediaItem")), QStringList{"V1"});
}

// Names from the database never lead a move or a deletion out of the
// library's folders.
TEST(LibraryTest, StoredNamesCannotEscapeTheLibraryFolders)
{
    // The library sits one level below the listed folder, so anything written or removed next to
    // it shows up in the final comparison.
    const QString parent = frondel::test::makeTempDir(QStringLiteral("parent"));
    const QString root = parent + QStringLiteral("/Library");
    // Each row aims at a different path. From removed-images, S1's name would climb to the parent
    // folder; from originals, S3's path leads to outside.jpg there. The id "../settings" would
    // turn a thumbnail deletion into one of settings.jpg in the library root. The closing UPDATE
    // puts the real parent path in place of /PARENT, so that S4 holds an absolute path to an
    // existing file.
    runSql(root + QStringLiteral("/library.db"), QStringLiteral(R"(
        CREATE TABLE mediaItem (id TEXT NOT NULL PRIMARY KEY, filename TEXT NOT NULL,
                                relativePath TEXT NOT NULL, mediaType TEXT NOT NULL);
        CREATE TABLE frondelMigration (identifier TEXT NOT NULL PRIMARY KEY);
        INSERT INTO frondelMigration VALUES ('v13');
        INSERT INTO mediaItem VALUES
            ('S1', '../../escape.jpg', 'S1.jpg', 'image'),
            ('S2', '..', 'S2.jpg', 'image'),
            ('S3', 'outside.jpg', '../../outside.jpg', 'image'),
            ('S4', 'abs.jpg', '/PARENT/absolute.jpg', 'image'),
            ('../settings', 'x.jpg', 'missing.jpg', 'image'),
            ('S5', 'IMG.jpg', 'S5.jpg', 'image'),
            ('../../x/y', 'IMG.jpg', 'S6.jpg', 'image');
        UPDATE mediaItem SET relativePath = replace(relativePath, '/PARENT', ')") + parent + QStringLiteral(R"(');
    )"));
    for (const char *file : {"originals/S1.jpg", "originals/S2.jpg", "originals/S5.jpg", "originals/S6.jpg",
                             "settings.jpg"})
        ASSERT_TRUE(frondel::test::writeFile(root + QLatin1Char('/') + QString::fromLatin1(file), file));
    ASSERT_TRUE(frondel::test::writeFile(parent + QStringLiteral("/outside.jpg"), "outside"));
    ASSERT_TRUE(frondel::test::writeFile(parent + QStringLiteral("/absolute.jpg"), "absolute"));

    Library::openOrCreate(root, stillImageMigrator());

    // Slashes in names become underscores, so "../../escape.jpg" turns into ".._.._escape.jpg",
    // and the bare ".." becomes "_..". S5 takes IMG.jpg first, so the next item of that name gets
    // its id added, altered in the same way. The files outside originals and thumbnails stay where
    // they were.
    EXPECT_EQ(tree(parent), QStringLiteral("Library/\n"
                                           "Library/originals/\n"
                                           "Library/removed-images/\n"
                                           "Library/removed-images/.._.._escape.jpg\n"
                                           "Library/removed-images/IMG .._.._x_y.jpg\n"
                                           "Library/removed-images/IMG.jpg\n"
                                           "Library/removed-images/_..\n"
                                           "Library/settings.jpg\n"
                                           "Library/thumbnails/\n"
                                           "absolute.jpg\n"
                                           "outside.jpg"));
}

TEST(LibraryTest, AnUpToDateLibraryRetiresNothing)
{
    const QString root = frondel::test::makeTempDir(QStringLiteral("library"));
    // Past the migration: no mediaType column, so nothing is looked up.
    runSql(root + QStringLiteral("/library.db"), QStringLiteral(R"(
        CREATE TABLE mediaItem (id TEXT NOT NULL PRIMARY KEY, filename TEXT NOT NULL, relativePath TEXT NOT NULL);
        INSERT INTO mediaItem VALUES ('A1', 'IMG_1.jpg', 'A1.jpg');
        CREATE TABLE frondelMigration (identifier TEXT NOT NULL PRIMARY KEY);
        INSERT INTO frondelMigration VALUES ('v14');
    )"));
    ASSERT_TRUE(frondel::test::writeFile(root + QStringLiteral("/originals/A1.jpg"), "a"));
    ASSERT_TRUE(frondel::test::writeFile(root + QStringLiteral("/thumbnails/A1.jpg"), "a"));
    Library::openOrCreate(root, stillImageMigrator());
    // The missing removed-images/ entry matters as well: the folder is not made when there is
    // nothing to retire.
    EXPECT_EQ(tree(root), QStringLiteral("originals/\noriginals/A1.jpg\nthumbnails/\nthumbnails/A1.jpg"));
}

// The same through the library's real migrations, from a file left at the
// schema just before still images were dropped.
TEST(LibraryTest, RealMigrationsDropTheRowsOfRetiredImages)
{
    const Migrator migrator = AppDatabase::migrator();
    // Without v14 the images would keep their rows, and the last expectation could not hold.
    if (!migrator.identifiers().contains(QStringLiteral("v14")))
        GTEST_SKIP() << "the migrations up to v14 are not registered yet";
    const QString root = frondel::test::makeTempDir(QStringLiteral("library"));
    const QString db = root + QStringLiteral("/library.db");
    {
        sqlite3 *handle = nullptr;
        ASSERT_EQ(sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr),
                  SQLITE_OK);
        Connection c(handle, false);
        // Stopping at v13 leaves the mediaType column in place, which the insert below relies on.
        migrator.migrate(c, QStringLiteral("v13"));
        c.execute(QStringLiteral(
            "INSERT INTO mediaItem (id, filename, relativePath, fileHash, mediaType, fileSize, importedAt) VALUES "
            "('11111111-1111-1111-1111-111111111111', 'IMG_1.jpg', '2019/05/a.jpg', 'h1', 'image', 1, "
            "'2019-05-01 10:00:00.000'), "
            "('22222222-2222-2222-2222-222222222222', 'clip.mov', '2019/05/b.mov', 'h2', 'video', 1, "
            "'2019-05-01 10:00:00.000')"));
    }
    // The video row gets no file, since only the survival of its row is checked.
    ASSERT_TRUE(frondel::test::writeFile(root + QStringLiteral("/originals/2019/05/a.jpg"), "a"));
    ASSERT_TRUE(
        frondel::test::writeFile(root + QStringLiteral("/thumbnails/11111111-1111-1111-1111-111111111111.jpg"), "a"));

    const Library library = Library::openOrCreate(root);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/removed-images/IMG_1.jpg")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/thumbnails/11111111-1111-1111-1111-111111111111.jpg")));
    EXPECT_EQ(rows(library, QStringLiteral("SELECT id FROM mediaItem")),
              QStringList{"22222222-2222-2222-2222-222222222222"});
}

TEST(LibraryTest, ResolvedPathFollowsLinksAndStandardizes)
{
    const QString real = frondel::test::makeTempDir(QStringLiteral("real"));
    // The temporary folder may itself lie behind a link, so the expectation is the canonical path
    // and not the one handed out.
    const QString canonical = QFileInfo(real).canonicalFilePath();
    const QString link = frondel::test::testRoot() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_EQ(Library::resolvedPath(link), canonical);
    EXPECT_EQ(Library::resolvedPath(link + QStringLiteral("/../link/./")), canonical);
    // Qt's canonicalFilePath gives an empty string for a path that does not exist. Such a path is
    // still expected back tidied: the double slash, "folder/.." and the trailing slash disappear.
    EXPECT_EQ(Library::resolvedPath(QStringLiteral("/no/such//folder/../x/")), QStringLiteral("/no/such/x"));
}

// Work on the library's files that is under way (or handed to a thread that
// has not started it) keeps the library whole until it ends: the close waits
// for it with the database still open, begins no new work, and then lets go
// of every file, for every copy of the library.
TEST(LibraryTest, CloseWaitsForWorkUnderWayThenLetsGoOfEveryFile)
{
    const QString root = test::makeTempDir(QStringLiteral("closing"));
    const Library library = Library::openOrCreate(root);
    const Library copy = library;
    std::optional<Library::Work> work = library.beginWork();
    ASSERT_TRUE(work);

    bool wroteWhileClosing = false;
    // The work is moved into the lambda before the thread starts, so it is held even if the close
    // begins first. The lambda is mutable because the body moves the work out again.
    std::thread worker([&, held = std::move(*work)]() mutable {
        while (!copy.isClosing())
            std::this_thread::yield();
        // The close has begun and waits: the database still takes the
        // work's write.
        copy.database()->write([](Connection &c) {
            c.execute(QStringLiteral("CREATE TABLE note (name TEXT)"));
            c.execute(QStringLiteral("INSERT INTO note (name) VALUES ('written while closing')"));
        });
        // Set before the work ends. The plain bool needs no lock because the test reads it only
        // after join().
        wroteWhileClosing = true;
        // Moving the work into a local ends it when the body returns, instead of whenever the
        // thread destroys its copy of the lambda.
        Library::Work ended = std::move(held);
    });
    // A moved-from optional still holds a value, so it is emptied here; the worker's object is
    // then the only one that keeps the close waiting.
    work.reset();
    // Must come before join(): the worker spins until closing has begun, so joining first would
    // hang.
    library.close();
    worker.join();
    EXPECT_TRUE(wroteWhileClosing);

    EXPECT_FALSE(copy.beginWork()) << "no work begins once closing";
    EXPECT_THROW(copy.database()->read([](Connection &) {}), DatabaseError);
    // The trailing slash keeps a sibling folder whose name merely starts the same from matching.
    const QString folder = QFileInfo(root).canonicalFilePath() + QLatin1Char('/');
    QStringList open;
    for (const QString &file : test::openFiles()) {
        if (file.startsWith(folder))
            open.append(file);
    }
    EXPECT_EQ(test::lines(open), "");
    // Opening the folder afresh shows that the write made during the close reached the disk.
    EXPECT_EQ(rows(Library::openOrCreate(root), QStringLiteral("SELECT name FROM note")),
              QStringList{QStringLiteral("written while closing")});
}
