/*
 * Runs SQL on one sqlite3 handle and keeps up to 64 idle compiled statements, keyed by their SQL
 * text. prepare() takes a matching entry out of that hash or compiles a new one, and recycle()
 * puts a finished statement back, so the hash holds only statements nobody is stepping. Failures
 * are thrown as DatabaseError with SQLite's extended code. setStopCheck() has to come first for a
 * stop request to reach running statements and throwIfStopped().
 */
#include "Database/Connection.h"
#include "Database/DatabaseMessages.h"

#include "Database/DatabaseError.h"

#include <sqlite3.h>

namespace frondel {

namespace {
// How many virtual-machine steps a statement runs between two looks at
// the stop check: a few microseconds.
constexpr int kStopCheckSteps = 1000;
} // namespace

Connection::Connection(sqlite3 *db, bool readOnly) : m_db(db), m_readOnly(readOnly) {}

void Connection::setStopCheck(StopCheck check, void *context)
{
    m_stopCheck = check;
    m_stopContext = context;
    // SQLite calls the check while a statement runs and interrupts the statement on a nonzero
    // answer. A null check switches this off.
    sqlite3_progress_handler(m_db, kStopCheckSteps, check, context);
}

void Connection::throwIfStopped() const
{
    if (m_stopCheck && m_stopCheck(m_stopContext) != 0)
        throw DatabaseError(DatabaseError::Kind::Statement, sqliteMessage(SQLITE_INTERRUPT, QStringLiteral("interrupted")),
                            SQLITE_INTERRUPT);
}

Connection::~Connection()
{
    // Finalized first: sqlite3_close_v2 keeps the handle alive while a statement on it remains.
    for (const CachedStatement &cached : std::as_const(m_idleStatements))
        sqlite3_finalize(cached.stmt);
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
        // The low byte is the primary code: a UNIQUE failure may arrive as 2067, and 2067 & 0xff =
        // 19, SQLITE_CONSTRAINT.
        const auto kind = (rc & 0xff) == SQLITE_CONSTRAINT ? DatabaseError::Kind::Constraint
                                                            : DatabaseError::Kind::Statement;
        const int code = sqlite3_extended_errcode(m_db);
        throw DatabaseError(kind, sqliteMessage(code, message), code, sql);
    }
}

Statement Connection::prepare(const QString &sql)
{
    auto cached = m_idleStatements.find(sql);
    if (cached != m_idleStatements.end()) {
        // Out of the cache while in use, so a second prepare() of the same SQL compiles its own.
        Statement statement(m_db, cached->stmt, sql, this);
        statement.m_columns = std::move(cached->columns);
        m_idleStatements.erase(cached);
        return statement;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (stmt)
            sqlite3_finalize(stmt);
        const int code = sqlite3_extended_errcode(m_db);
        throw DatabaseError(DatabaseError::Kind::Statement,
                            sqliteMessage(code, QString::fromUtf8(sqlite3_errmsg(m_db))), code, sql);
    }
    if (!stmt) // only white space or a comment: nothing to keep
        return Statement(m_db, nullptr, sql);
    return Statement(m_db, stmt, sql, this);
}

void Connection::recycle(QString sql, sqlite3_stmt *stmt, Statement::ColumnIndex columns) noexcept
{
    sqlite3_reset(stmt);
    // A reset alone keeps the bound values, which the next user would inherit.
    sqlite3_clear_bindings(stmt);
    // Two copies were in use at once and the other came back first: this one goes.
    if (m_idleStatements.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    // Full: make room by dropping any one entry. Statements in steady use
    // come back at once, so one-off SQL (a migration's) does not crowd them
    // out for good.
    if (m_idleStatements.size() >= kStatementCacheSize) {
        auto victim = m_idleStatements.begin();
        sqlite3_finalize(victim->stmt);
        m_idleStatements.erase(victim);
    }
    m_idleStatements.insert(std::move(sql), CachedStatement{stmt, std::move(columns)});
}

bool Connection::tableExists(const QString &name)
{
    return scalarInt(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), name)
        .has_value();
}

qint64 Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

// A SELECT leaves the count of the last INSERT, UPDATE or DELETE standing.
int Connection::changes() const { return sqlite3_changes(m_db); }

} // namespace frondel
