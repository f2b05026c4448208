#pragma once
// A prepared sqlite3 statement: bind by position (1-based), step, read
// columns by name. Made by Connection::prepare and used on the thread that
// holds that connection, never past the callback that lent it. Move-only.
// When it goes, its compiled form returns to the connection's cache (reset,
// bindings cleared), so running the same SQL again skips the compilation.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace frondel {

// Dates are stored as "yyyy-MM-dd HH:mm:ss.SSS" text in UTC.
QString formatDatabaseDate(const QDateTime &date);
// Reads that form (and the same without milliseconds); invalid on other text.
QDateTime parseDatabaseDate(const QString &text);

// Explicit NULL for bind().
struct Null
{
};
inline constexpr Null kNull{};

class Connection;

class Statement
{
public:
    // `owner`, when given, takes the compiled statement back on destruction
    // instead of finalizing it, and must outlive this Statement.
    Statement(sqlite3 *db, sqlite3_stmt *stmt, QString sql, Connection *owner = nullptr);
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    // Binding, by 1-based position. An empty optional binds NULL. A null
    // QString binds NULL too; an empty one binds ''.
    Statement &bind(int index, Null);
    Statement &bind(int index, int value);
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, bool value);
    Statement &bind(int index, double value);
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const char *utf8);
    Statement &bind(int index, const QByteArray &blob);
    Statement &bind(int index, const QDateTime &date); // as formatDatabaseDate; invalid binds NULL
    Statement &bind(int index, const QVariant &value); // null, bool, integers, double, string, bytearray, datetime
    template <typename T>
    Statement &bind(int index, const std::optional<T> &value)
    {
        return value ? bind(index, *value) : bind(index, kNull);
    }
    // Binds every argument from position 1 on.
    template <typename... Args>
    Statement &bindAll(const Args &...args)
    {
        int i = 0;
        (bind(++i, args), ...);
        return *this;
    }

    // Steps once: true when a row is ready, false when done. Throws
    // DatabaseError on failure.
    bool step();
    // Steps to the end, ignoring rows.
    void run();
    // Steps to the end, collecting the first column's text of every row.
    QSet<QString> textSet();
    // Resets for another run; bindings stay unless clearBindings().
    void reset();
    void clearBindings();

    // Columns of the current row, by name (exact) or index. A missing name
    // throws DatabaseError(Statement); of two columns with one name, the
    // first is read.
    int columnIndex(const QString &name) const;
    int columnCount() const;
    QString columnName(int index) const;
    bool isNull(const QString &name) const;
    bool isNull(int index) const;
    QString text(const QString &name) const;
    QString text(int index) const;
    // The bytes of a text column as SQLite holds them (UTF-8), not copied:
    // valid until the statement steps again or is reset. Null for NULL.
    QByteArrayView utf8(int index) const;
    std::optional<QString> optionalText(const QString &name) const;
    qint64 int64(const QString &name) const;
    qint64 int64(int index) const;
    std::optional<qint64> optionalInt64(const QString &name) const;
    double real(const QString &name) const;
    double real(int index) const;
    std::optional<double> optionalReal(const QString &name) const;
    bool boolean(const QString &name) const;
    QByteArray blob(const QString &name) const;
    QByteArray blob(int index) const;
    QDateTime date(const QString &name) const;
    std::optional<QDateTime> optionalDate(const QString &name) const;
    QVariant value(int index) const; // by storage class

    const QString &sql() const { return m_sql; }
    sqlite3_stmt *handle() const { return m_stmt; }

    // The column-name index, kept with the compiled statement in the
    // connection's cache. Valid while `version` equals the statement's
    // re-preparation count (a schema change can re-prepare it with other
    // columns); -1 when not built.
    struct ColumnIndex
    {
        QHash<QString, int> columns;
        int version = -1;
    };

private:
    friend class Connection;
    [[noreturn]] void fail(int rc, const char *what) const;
    void check(int rc, const char *what) const;
    void release() noexcept;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
    Connection *m_owner = nullptr;
    mutable ColumnIndex m_columns; // filled on first lookup by name
};

} // namespace frondel
