// A library.db that is not a library's is never changed: another program's
// database, in the folder or reached through a link, and a FIFO or a folder
// at that name, are refused with an alert naming the file, and every byte
// in and beside the folder stays. An empty file, an old library and a
// library whose last session was cut off still open.
#include "Store/LibraryStoreFixture.h"

#include "Database/Migrator.h"
#include "Harness/FolderFingerprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace frondel;
using namespace frondel::test;

namespace {

enum class Journal { Rollback, Log, LogNotCopiedBack };

// A database another program made at `path`: a table of notes with a row.
// LogNotCopiedBack leaves it as that program left it when it was killed,
// its tables still in the write-ahead log beside it. With `migrateTo`
// given, it is instead a library's, migrated up to that step.
void makeDatabase(const QString &path, Journal journal, const QString &migrateTo = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString made = journal == Journal::LogNotCopiedBack ? path + QStringLiteral(".making") : path;
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(made.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    Connection c(handle, false);
    if (journal != Journal::Rollback)
        c.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    c.execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    if (migrateTo.isEmpty())
        c.execute(QStringLiteral("CREATE TABLE note (id INTEGER PRIMARY KEY, body TEXT);"
                                 "INSERT INTO note (body) VALUES ('keep me')"));
    else
        AppDatabase::migrator().migrate(c, migrateTo);
    if (journal == Journal::LogNotCopiedBack) {
        // Copied while the connection is open: the files as a kill leaves them.
        for (const char *suffix : {"", "-wal", "-shm"})
            ASSERT_TRUE(QFile::copy(made + QLatin1String(suffix), path + QLatin1String(suffix)));
    }
}

void removeDatabase(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

class LibraryStoreForeignDatabaseTest : public LibraryStoreFixture
{
};

} // namespace

TEST_F(LibraryStoreForeignDatabaseTest, ADatabaseThatIsNotALibrarysIsRefusedAndLeftAsItWas)
{
    struct Case
    {
        const char *name;
        // Puts something at <library>/library.db; `outside` is a folder
        // beside the library.
        std::function<void(const QString &library, const QString &outside)> make;
        // A text the alert holds (besides the file's path), or empty when
        // the folder opens as a library.
        QString refusal;
    };
    const QString dbName = QStringLiteral("/library.db");
    const QList<Case> cases = {
        {"another program's database",
         [&](const QString &library, const QString &) { makeDatabase(library + dbName, Journal::Rollback); },
         QStringLiteral("another program's database")},
        {"another program's database in write-ahead-log mode",
         [&](const QString &library, const QString &) { makeDatabase(library + dbName, Journal::Log); },
         QStringLiteral("another program's database")},
        {"another program's database killed with its tables in its log",
         [&](const QString &library, const QString &) {
             makeDatabase(library + dbName, Journal::LogNotCopiedBack);
             removeDatabase(library + QStringLiteral("/library.db.making"));
         },
         QStringLiteral("another program's database")},
        {"a link to another program's database outside",
         [&](const QString &library, const QString &outside) {
             makeDatabase(outside + QStringLiteral("/notes.db"), Journal::Rollback);
             ASSERT_TRUE(QFile::link(outside + QStringLiteral("/notes.db"), library + dbName));
         },
         QStringLiteral("is a link")},
        {"a link to an empty file outside",
         [&](const QString &library, const QString &outside) {
             ASSERT_TRUE(writeFile(outside + QStringLiteral("/empty"), {}));
             ASSERT_TRUE(QFile::link(outside + QStringLiteral("/empty"), library + dbName));
         },
         QStringLiteral("is a link")},
        {"a second name of another program's database",
         [&](const QString &library, const QString &outside) {
             makeDatabase(outside + QStringLiteral("/notes.db"), Journal::Rollback);
             ASSERT_EQ(::link(QFile::encodeName(outside + QStringLiteral("/notes.db")).constData(),
                              QFile::encodeName(library + dbName).constData()),
                       0);
         },
         QStringLiteral("hard link")},
        {"a FIFO",
         [&](const QString &library, const QString &) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(library + dbName).constData(), 0600), 0);
         },
         QStringLiteral("is not a regular file")},
        {"a FIFO at the log's name",
         [&](const QString &library, const QString &) {
             makeDatabase(library + dbName, Journal::Rollback, QStringLiteral("v13"));
             ASSERT_EQ(::mkfifo(QFile::encodeName(library + dbName + QStringLiteral("-wal")).constData(), 0600), 0);
         },
         QStringLiteral("is not a regular file")},
        {"a folder",
         [&](const QString &library, const QString &) { ASSERT_TRUE(QDir().mkpath(library + dbName)); },
         QStringLiteral("is not a regular file")},
        {"an empty file", [&](const QString &library, const QString &) { ASSERT_TRUE(writeFile(library + dbName, {})); },
         {}},
        {"an old library",
         [&](const QString &library, const QString &) {
             makeDatabase(library + dbName, Journal::Rollback, QStringLiteral("v13"));
         },
         {}},
        {"a library killed with every table still in its log",
         [&](const QString &library, const QString &) {
             makeDatabase(library + dbName, Journal::LogNotCopiedBack, QStringLiteral("v30"));
             removeDatabase(library + QStringLiteral("/library.db.making"));
         },
         {}},
    };
    makeStore();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString parent = makeTempDir(QStringLiteral("parent"));
        const QString library = parent + QStringLiteral("/Library");
        const QString outside = parent + QStringLiteral("/Elsewhere");
        ASSERT_TRUE(QDir().mkpath(library));
        ASSERT_TRUE(QDir().mkpath(outside));
        c.make(library, outside);
        const QMap<QString, QString> before = folderFingerprint(parent);
        store->setPresentedError(std::nullopt);
        {
            Watchdog watchdog(std::string("opening a library whose library.db is ") + c.name,
                              std::chrono::seconds(20));
            store->openRecent(library);
        }
        if (c.refusal.isEmpty()) {
            EXPECT_FALSE(store->presentedError().has_value())
                << store->presentedError()->message.toStdString();
            ASSERT_NE(store->library(), nullptr);
            EXPECT_EQ(database()->read([](Connection &db) { return Migrator::appliedIdentifiers(db); }),
                      AppDatabase::migrator().identifiers());
            store->close();
            continue;
        }
        EXPECT_EQ(store->library(), nullptr);
        ASSERT_TRUE(store->presentedError().has_value());
        EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Open Library"));
        EXPECT_TRUE(store->presentedError()->message.contains(library + dbName)) << store->presentedError()->message.toStdString();
        EXPECT_TRUE(store->presentedError()->message.contains(c.refusal)) << store->presentedError()->message.toStdString();
        const QMap<QString, QString> after = folderFingerprint(parent);
        EXPECT_EQ(after, before) << fingerprintChanges(before, after).toStdString();
    }
}
