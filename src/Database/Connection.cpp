#include "Database/Connection.h"

#include "Database/DatabaseError.h"

#include <sqlite3.h>

namespace frondel {

Connection::Connection(sqlite3 *db, bool readOnly) : m_db(db), m_readOnly(readOnly) {}

Connection::~Connection()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

void Connection::execute(const QString &sql)
{
    char *error = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        const auto kind = (rc & 0xff) == SQLITE_CONSTRAINT ? DatabaseError::Kind::Constraint
                                                            : DatabaseError::Kind::Statement;
        throw DatabaseError(kind, message, sqlite3_extended_errcode(m_db), sql);
    }
}

Statement Connection::prepare(const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (stmt)
            sqlite3_finalize(stmt);
        throw DatabaseError(DatabaseError::Kind::Statement, QString::fromUtf8(sqlite3_errmsg(m_db)),
                            sqlite3_extended_errcode(m_db), sql);
    }
    return Statement(m_db, stmt, sql);
}

bool Connection::tableExists(const QString &name)
{
    return scalarInt(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), name)
        .has_value();
}

qint64 Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

int Connection::changes() const { return sqlite3_changes(m_db); }

} // namespace frondel
