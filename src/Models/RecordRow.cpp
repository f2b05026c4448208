/*
 * Reads typed values from statement rows and builds the SQL texts of records. A getter finds its
 * column by name, settles NULL (an error or an empty optional) and passes the index to an ...At
 * helper, which checks SQLite's storage class before it reads. Bad values end in failColumn(),
 * which throws, so a caller never gets a half-read value. The SQL builders emit positional marks,
 * so callers must bind values in the order of the names they passed.
 */
#include "Models/RecordRow.h"

#include "Database/DatabaseError.h"

#include <QStringList>
#include <cmath>
#include <sqlite3.h>

namespace frondel::record {

namespace {

int indexOf(const Statement &row, const char *column)
{
    return row.columnIndex(QString::fromLatin1(column));
}

// Asked before the value is read, because SQLite leaves the reported type undefined once a getter
// has converted the value.
int storageClass(const Statement &row, int index)
{
    return sqlite3_column_type(row.handle(), index);
}

QString storageName(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return QStringLiteral("an integer");
    case SQLITE_FLOAT:
        return QStringLiteral("a real");
    case SQLITE_TEXT:
        return QStringLiteral("text");
    case SQLITE_BLOB:
        return QStringLiteral("a blob");
    default:
        return QStringLiteral("NULL");
    }
}

// Being [[noreturn]], it lets integerAt() and realAt() end on this call without a return value.
[[noreturn]] void failType(const Statement &row, const char *column, int type, const char *expected)
{
    failColumn(row, column, QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), storageName(type)));
}

// An integer from an INTEGER value, or from a REAL that holds a whole number
// exactly (what a NUMERIC column may hand back).
qint64 integerAt(const Statement &row, const char *column, int index)
{
    const int type = storageClass(row, index);
    if (type == SQLITE_INTEGER)
        return row.int64(index);
    if (type == SQLITE_FLOAT) {
        const double d = row.real(index);
        // 3.0 reads as 3, while 3.5 is refused. The upper bound is exclusive because 2⁶³ fits a
        // double but not a qint64, and converting an out-of-range double is undefined.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return qint64(d);
    }
    failType(row, column, type, "an integer");
}

double realAt(const Statement &row, const char *column, int index)
{
    const int type = storageClass(row, index);
    // A whole number may be stored as INTEGER, so both numeric classes pass; text that looks like
    // a number does not.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return row.real(index);
    failType(row, column, type, "a number");
}

QString textAt(const Statement &row, const char *column, int index)
{
    const int type = storageClass(row, index);
    if (type != SQLITE_TEXT)
        failType(row, column, type, "text");
    QString t = row.text(index);
    // Present but empty text must not come back as a null QString, so that isNull() cannot make it
    // look absent.
    if (t.isNull())
        t = QLatin1String("");
    return t;
}

QDateTime dateAt(const Statement &row, const char *column, int index)
{
    const QString t = textAt(row, column, index);
    const QDateTime d = parseDatabaseDate(t);
    if (!d.isValid())
        failColumn(row, column, QStringLiteral("“%1” is not a date").arg(t));
    return d;
}

// The ...At helpers would refuse NULL too, but as a wrong type; checking first gives the clearer
// reason.
void requirePresent(const Statement &row, const char *column, int index)
{
    if (row.isNull(index))
        failColumn(row, column, QStringLiteral("NULL in a required column"));
}

// Expects a plain Latin-1 name without a double quote. The quotes let a name that is also an SQL
// keyword stand as an identifier.
QString quoted(const char *identifier)
{
    return QLatin1Char('"') + QString::fromLatin1(identifier) + QLatin1Char('"');
}

} // namespace

// Sends the row's SQL along with the error, so the failing statement can be told from others that
// read a column of the same name.
void failColumn(const Statement &row, const char *column, const QString &reason)
{
    throw DatabaseError(DatabaseError::Kind::Statement,
                        QStringLiteral("Couldn't read the column “%1”: %2.").arg(QLatin1String(column), reason), 0,
                        row.sql());
}

QString text(const Statement &row, const char *column)
{
    const int i = indexOf(row, column);
    requirePresent(row, column, i);
    return textAt(row, column, i);
}

std::optional<QString> optionalText(const Statement &row, const char *column)
{
    const int i = indexOf(row, column);
    // Only NULL gives an empty optional; a present value of the wrong class, such as a blob, still
    // throws.
    if (row.isNull(i))
        return std::nullopt;
    return textAt(row, column, i);
}

qint64 integer(const Statement &row, const char *column)
{
    const int i = indexOf(row, column);
    requirePresent(row, column, i);
    return integerAt(row, column, i);
}

std::optional<qint64> optionalInteger(const Statement &row, const char *column)
{
    const int i = indexOf(row, column);
    if (row.isNull(i))
        return std::nullopt;
    return integerAt(row, column, i);
}

double real(const Statement &row, const char *column)
{
    const int i = indexOf(row, column);
    requirePresent(row, column, i);
    return realAt(row, column, i);
}

std::optional<double> optionalReal(const Statement &row, const char *column)
{
    const int i = indexOf(row, column);
    if (row.isNull(i))
        return std::nullopt;
    return realAt(row, column, i);
}

bool boolean(const Statement &row, const char *column)
{
    // Any nonzero number is true, so 2 and -1 count as well as 1, and so does a REAL 1.0 through
    // integerAt().
    return integer(row, column) != 0;
}

std::optional<bool> optionalBoolean(const Statement &row, const char *column)
{
    const auto value = optionalInteger(row, column);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

QDateTime date(const Statement &row, const char *column)
{
    const int i = indexOf(row, column);
    requirePresent(row, column, i);
    return dateAt(row, column, i);
}

std::optional<QDateTime> optionalDate(const Statement &row, const char *column)
{
    const int i = indexOf(row, column);
    if (row.isNull(i))
        return std::nullopt;
    return dateAt(row, column, i);
}

QString selectSql(const char *table, std::initializer_list<const char *> columns)
{
    QStringList names;
    for (const char *c : columns)
        names << quoted(c);
    // The two-argument arg() fills both places in one pass: table "t" with columns "a" and "b"
    // gives SELECT "a", "b" FROM "t".
    return QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), quoted(table));
}

QString insertSql(const char *table, std::initializer_list<const char *> columns)
{
    QStringList names;
    QStringList marks;
    // Names and marks grow together, so the nth bound value belongs to the nth column.
    for (const char *c : columns) {
        names << quoted(c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

QString updateSql(const char *table, std::initializer_list<const char *> columns,
                  std::initializer_list<const char *> keys)
{
    QStringList sets;
    for (const char *c : columns)
        sets << quoted(c) + QStringLiteral(" = ?");
    // At least one key is needed. An empty list leaves a bare WHERE, which SQLite rejects as a
    // syntax error instead of updating the whole table; deleteSql() behaves the same way.
    QStringList where;
    for (const char *k : keys)
        where << quoted(k) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
        .arg(quoted(table), sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
}

QString deleteSql(const char *table, std::initializer_list<const char *> keys)
{
    QStringList where;
    for (const char *k : keys)
        where << quoted(k) + QStringLiteral(" = ?");
    return QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(table), where.join(QStringLiteral(" AND ")));
}

void requireChangedRow(Connection &connection, const QString &what)
{
    // Call this straight after the UPDATE, before another statement replaces the count. SQLite
    // counts a matched row even when its new values equal the old ones, so 0 means that no row had
    // the key.
    if (connection.changes() == 0)
        throw DatabaseError(DatabaseError::Kind::RecordNotFound,
                            QStringLiteral("The %1 to update no longer exists.").arg(what));
}

} // namespace frondel::record
