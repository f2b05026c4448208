/*
 * Opens the file read-only, copies all its pages into a :memory: database, closes the file and
 * only then migrates the copy. Until the Connection is made the handles are raw, so each failure
 * path closes what it has before it throws. Afterwards the Connection owns the memory handle, and
 * a failing migration frees it through the unique_ptr.
 */
#include "Database/DatabaseSnapshot.h"

#include "Database/DatabaseError.h"
#include "Database/DatabaseMessages.h"
#include "Database/Migrator.h"

#include <QUrl>
#include <sqlite3.h>

namespace frondel {

namespace {

[[noreturn]] void fail(sqlite3 *db, int rc, const QString &path)
{
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw DatabaseError(DatabaseError::Kind::Open, sqliteMessage(rc, message), rc, path);
}

} // namespace

std::unique_ptr<Connection> openDatabaseSnapshot(const QString &path, const Migrator &migrator)
{
    // A URI with mode=ro: SQLite never creates the file nor writes to it.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=ro";
    sqlite3 *source = nullptr;
    // Percent-encoding keeps a path such as a?b.db (a%3Fb.db) from ending at the question mark,
    // where the URI's parameters begin.
    int rc = sqlite3_open_v2(uri.constData(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // Copied before the close, which frees the text; a failed open can still leave a handle to
        // close.
        const QString message = source ? QString::fromUtf8(sqlite3_errmsg(source)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(source);
        throw DatabaseError(DatabaseError::Kind::Open, sqliteMessage(rc, message), rc, path);
    }
    sqlite3_busy_timeout(source, 5000);

    sqlite3 *memory = nullptr;
    rc = sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(source);
        sqlite3_close_v2(memory);
        fail(nullptr, rc, path);
    }
    sqlite3_backup *backup = sqlite3_backup_init(memory, "main", source, "main");
    if (!backup) {
        // sqlite3_backup_init reports its errors on the destination handle.
        const QString message = QString::fromUtf8(sqlite3_errmsg(memory));
        const int code = sqlite3_errcode(memory);
        sqlite3_close_v2(source);
        sqlite3_close_v2(memory);
        throw DatabaseError(DatabaseError::Kind::Open, sqliteMessage(code, message), code, path);
    }
    // -1 copies every page in one call, so success is SQLITE_DONE, not SQLITE_OK.
    rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        // The source's message tells why (not a database, locked, …).
        const QString message = QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(source);
        sqlite3_close_v2(memory);
        throw DatabaseError(DatabaseError::Kind::Open, sqliteMessage(rc, message), rc, path);
    }
    sqlite3_close_v2(source);

    sqlite3_extended_result_codes(memory, 1);
    auto connection = std::make_unique<Connection>(memory, false);
    // Set per connection, not stored in the file, so the copy does not bring it along.
    connection->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    migrator.migrate(*connection);
    return connection;
}

} // namespace frondel
