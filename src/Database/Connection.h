#pragma once
// One sqlite3 connection of the pool, lent to a read or write callback for
// the duration of the call. Never keep it, or a Statement it made, past the
// callback.
//
// It keeps the compiled form of recently used single statements (up to
// kStatementCacheSize), so the SQL a record layer runs again and again is
// compiled once per connection. A statement in use is never shared: the
// same SQL prepared twice at once gets two compiled statements.
#include "Database/Statement.h"

#include <QHash>
#include <QString>
#include <functional>

struct sqlite3;

namespace frondel {

class Connection
{
public:
    static constexpr int kStatementCacheSize = 64;

    explicit Connection(sqlite3 *db, bool readOnly);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection(); // finalizes the cached statements and closes the handle

    // Runs SQL that may hold several statements and binds nothing.
    void execute(const QString &sql);
    // Runs one statement with bound arguments (positions from 1).
    template <typename... Args>
    void execute(const QString &sql, const Args &...args)
    {
        Statement s = prepare(sql);
        s.bindAll(args...);
        s.run();
    }
    // Prepares one statement (the first of `sql`), from the cache when it
    // holds it. Throws DatabaseError on a syntax or schema error.
    Statement prepare(const QString &sql);

    // Runs a query and calls fn for every row.
    template <typename... Args>
    void forEach(const QString &sql, const std::function<void(const Statement &)> &fn, const Args &...args)
    {
        Statement s = prepare(sql);
        s.bindAll(args...);
        while (s.step())
            fn(s);
    }
    // The first column of the first row, or nullopt when there is no row or
    // it is NULL.
    template <typename... Args>
    std::optional<qint64> scalarInt(const QString &sql, const Args &...args)
    {
        Statement s = prepare(sql);
        s.bindAll(args...);
        if (!s.step() || s.isNull(0))
            return std::nullopt;
        return s.int64(0);
    }
    template <typename... Args>
    std::optional<QString> scalarText(const QString &sql, const Args &...args)
    {
        Statement s = prepare(sql);
        s.bindAll(args...);
        if (!s.step() || s.isNull(0))
            return std::nullopt;
        return s.text(0);
    }

    bool tableExists(const QString &name);
    qint64 lastInsertRowId() const;
    int changes() const; // rows changed by the last statement
    bool isReadOnly() const { return m_readOnly; }
    sqlite3 *handle() const { return m_db; }

    // What the pool asks of the work on this connection: `check(context)`
    // answers nonzero once that work is to stop (the library closes, or
    // bulk work was stopped). The statements see it at their next steps
    // (the pool makes it their progress handler); C++ work done for the
    // same read between its steps, on this thread or one it waits for,
    // asks through throwIfStopped(). Set once, before the connection is
    // lent; `context` outlives it.
    using StopCheck = int (*)(void *context);
    void setStopCheck(StopCheck check, void *context);
    // Throws the interruption a statement would meet when the pool asks
    // the work on this connection to stop; else returns. Any thread.
    void throwIfStopped() const;

private:
    friend class Statement;
    // Takes back a statement that is done: reset, bindings cleared, kept
    // when there is room and no idle copy of the same SQL, else finalized.
    void recycle(QString sql, sqlite3_stmt *stmt, Statement::ColumnIndex columns) noexcept;

    struct CachedStatement
    {
        sqlite3_stmt *stmt;
        Statement::ColumnIndex columns;
    };

    sqlite3 *m_db;
    bool m_readOnly;
    StopCheck m_stopCheck = nullptr;
    void *m_stopContext = nullptr;
    QHash<QString, CachedStatement> m_idleStatements;
};

} // namespace frondel
