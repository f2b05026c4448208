/*
 * Converts Qt values to SQLite parameters and result columns back to Qt values, with one text
 * format for dates in both directions. A run goes bind, step, read columns, then reset before the
 * next bind; the getters read the row that the last step() left, and those taking a name find its
 * position through columnIndex() first. Result codes from binding and stepping end in fail(),
 * which throws with the SQL attached. On destruction or move assignment, release() gives the
 * compiled statement, its SQL and its column index to the owning connection, or finalizes it when
 * there is no owner.
 */
#include "Database/Statement.h"
#include "Database/DatabaseMessages.h"

#include "Database/Connection.h"
#include "Database/DatabaseError.h"

#include <QTimeZone>
#include <sqlite3.h>

namespace frondel {

// An invalid date gives a null string, which bind() stores as NULL. The fixed width and the UTC
// conversion make stored texts of four-digit years sort in time order.
QString formatDatabaseDate(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QDateTime parseDatabaseDate(const QString &text)
{
    // Date and time are parsed apart and joined in UTC: parsing the whole
    // text as one QDateTime would read it as local time first, and a UTC
    // time that falls in a local daylight-saving gap would come out shifted
    // or invalid.
    QString t = text.trimmed();
    // A trailing Z is dropped because the text is read as UTC anyway. Other zone suffixes are not
    // understood: the "+02:00" in "12:00:00+02:00" fails as a fraction below, so the result is
    // invalid.
    if (t.endsWith(QLatin1Char('Z')))
        t.chop(1);
    const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return {};
    // A valid date means at least ten characters were there, so beyond this return the text is
    // longer and at(10) is in range. A bare date reads as midnight UTC.
    if (t.size() == 10)
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    if (t.at(10) != QLatin1Char(' ') && t.at(10) != QLatin1Char('T'))
        return {};
    const QString clock = t.mid(11);
    QTime time = QTime::fromString(clock.left(8), QStringLiteral("HH:mm:ss"));
    // "HH:mm" without seconds fails the parse above and gets its own here; lengths 6 and 7 match
    // neither form and are rejected.
    if (clock.size() == 5)
        time = QTime::fromString(clock, QStringLiteral("HH:mm"));
    if (!time.isValid())
        return {};
    QDateTime result(date, time, Qt::UTC);
    if (clock.size() > 8) {
        // Fractions of any number of digits ("…:05.5", "…:05.123456").
        bool ok = false;
        // The slice keeps the decimal point, so ".5" parses as 0.5.
        const double fraction = QStringView(clock).mid(8).toDouble(&ok);
        if (!ok || clock.at(8) != QLatin1Char('.') || fraction < 0 || fraction >= 1)
            return {};
        // Rounds to the nearest millisecond: ".123456" adds 123. ".9996" becomes 1000, which
        // addMSecs carries into the next second; a QTime built from that number would be invalid.
        result = result.addMSecs(qint64(fraction * 1000.0 + 0.5));
    }
    return result;
}

Statement::Statement(sqlite3 *db, sqlite3_stmt *stmt, QString sql, Connection *owner)
    : m_db(db), m_stmt(stmt), m_sql(std::move(sql)), m_owner(owner)
{
}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_sql(std::move(other.m_sql)), m_owner(other.m_owner),
      m_columns(std::move(other.m_columns))
{
    // With no handle left, the moved-from object's release() returns early, so the statement is
    // not given back twice.
    other.m_stmt = nullptr;
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        // Must come before the assignments below: release() still needs the old handle, SQL and
        // owner. The self-assignment test keeps it from giving away the very statement being kept.
        release();
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_sql = std::move(other.m_sql);
        m_owner = other.m_owner;
        m_columns = std::move(other.m_columns);
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() noexcept
{
    if (!m_stmt)
        return;
    if (m_owner)
        m_owner->recycle(std::move(m_sql), m_stmt, std::move(m_columns));
    else
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

// Reads the message and extended code from the connection, which holds them just for its latest
// call, so no other SQLite call on it may come between the failure and this.
void Statement::fail(int rc, const char *what) const
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, masks
    // to 19, SQLITE_CONSTRAINT. All constraint failures thus get the Constraint kind.
    const int primary = rc & 0xff;
    const auto kind = primary == SQLITE_CONSTRAINT ? DatabaseError::Kind::Constraint : DatabaseError::Kind::Statement;
    const int code = sqlite3_extended_errcode(m_db);
    throw DatabaseError(kind, sqliteMessage(code, message), code,
                        QStringLiteral("%1: %2").arg(QString::fromLatin1(what), m_sql));
}

void Statement::check(int rc, const char *what) const
{
    if (rc != SQLITE_OK)
        fail(rc, what);
}

Statement &Statement::bind(int index, Null)
{
    check(sqlite3_bind_null(m_stmt, index), "bind");
    return *this;
}

Statement &Statement::bind(int index, int value)
{
    check(sqlite3_bind_int64(m_stmt, index, value), "bind");
    return *this;
}

Statement &Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value), "bind");
    return *this;
}

Statement &Statement::bind(int index, bool value)
{
    check(sqlite3_bind_int64(m_stmt, index, value ? 1 : 0), "bind");
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value), "bind");
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    if (value.isNull())
        return bind(index, kNull);
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; utf8 is destroyed on return,
    // long before the statement steps.
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}

// Without this overload a string literal would pick bind(int, bool), since pointer to bool is a
// standard conversion and ranks above building a QString. The -1 length makes SQLite read up to
// the terminating zero.
Statement &Statement::bind(int index, const char *utf8)
{
    if (!utf8)
        return bind(index, kNull);
    check(sqlite3_bind_text(m_stmt, index, utf8, -1, SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement &Statement::bind(int index, const QByteArray &blob)
{
    // Tests for null, not empty: an empty but non-null array is stored as a zero-length blob.
    if (blob.isNull())
        return bind(index, kNull);
    check(sqlite3_bind_blob(m_stmt, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement &Statement::bind(int index, const QDateTime &date)
{
    if (!date.isValid())
        return bind(index, kNull);
    return bind(index, formatDatabaseDate(date));
}

Statement &Statement::bind(int index, const QVariant &value)
{
    // A QVariant holding a null QString can pass this test in Qt 6; the QString overload reached
    // through the default case still binds it as NULL.
    if (!value.isValid() || value.isNull())
        return bind(index, kNull);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return bind(index, value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return bind(index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    case QMetaType::QByteArray:
        return bind(index, value.toByteArray());
    case QMetaType::QDateTime:
        return bind(index, value.toDateTime());
    default:
        return bind(index, value.toString());
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail() does not return, so busy, constraint and other errors leave as exceptions and never
    // look like the end of the rows.
    fail(rc, "step");
}

void Statement::run()
{
    while (step()) {
    }
}

// Starts from the statement's current position without a reset. Duplicates collapse, and NULL and
// '' count as one entry because a null QString equals an empty one.
QSet<QString> Statement::textSet()
{
    QSet<QString> texts;
    while (step())
        texts.insert(text(0));
    return texts;
}

// Needed before binding again, as SQLite refuses a bind on a stepped statement with SQLITE_MISUSE.
// The result is ignored because sqlite3_reset repeats the error of the last step, which step() has
// already thrown.
void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

void Statement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnIndex(const QString &name) const
{
    // The final 0 reads the counter without clearing it. Counts start at 0, so the initial version
    // of -1 forces a build on the first lookup.
    const int version = sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (m_columns.version != version) {
        m_columns.columns.clear();
        const int n = sqlite3_column_count(m_stmt);
        for (int i = 0; i < n; ++i) {
            const QString column = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
            // Keeps the first of equal names: columns id, name, id give id 0 and name 1.
            if (!m_columns.columns.contains(column))
                m_columns.columns.insert(column, i);
        }
        m_columns.version = version;
    }
    auto it = m_columns.columns.constFind(name);
    if (it == m_columns.columns.constEnd())
        throw DatabaseError(DatabaseError::Kind::Statement, QStringLiteral("No column named “%1”.").arg(name), 0, m_sql);
    return it.value();
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString Statement::columnName(int index) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, index)); }

// Ask this before reading the column as another type: after a conversion SQLite leaves the
// reported type undefined. The optional getters below keep that order.
bool Statement::isNull(int index) const { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }

bool Statement::isNull(const QString &name) const { return isNull(columnIndex(name)); }

QString Statement::text(int index) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    // A null pointer here means SQL NULL and becomes a null QString, so the value binds back as
    // NULL.
    if (!p)
        return QString();
    const int size = sqlite3_column_bytes(m_stmt, index);
    // Stored '' must stay an empty, non-null QString: bound again, a null
    // QString would write NULL into a NOT NULL column.
    if (size == 0)
        return QLatin1String("");
    return QString::fromUtf8(p, size);
}

QString Statement::text(const QString &name) const { return text(columnIndex(name)); }

QByteArrayView Statement::utf8(int index) const
{
    // The text first: asking for it may convert the value, which changes
    // the byte count.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    return QByteArrayView(p, p ? sqlite3_column_bytes(m_stmt, index) : 0);
}

std::optional<QString> Statement::optionalText(const QString &name) const
{
    const int i = columnIndex(name);
    if (isNull(i))
        return std::nullopt;
    return text(i);
}

// SQLite converts other storage classes: NULL reads as 0 and the text '12abc' as 12. Use
// optionalInt64() where NULL must differ from 0.
qint64 Statement::int64(int index) const { return sqlite3_column_int64(m_stmt, index); }

qint64 Statement::int64(const QString &name) const { return int64(columnIndex(name)); }

std::optional<qint64> Statement::optionalInt64(const QString &name) const
{
    const int i = columnIndex(name);
    if (isNull(i))
        return std::nullopt;
    return int64(i);
}

double Statement::real(int index) const { return sqlite3_column_double(m_stmt, index); }

double Statement::real(const QString &name) const { return real(columnIndex(name)); }

std::optional<double> Statement::optionalReal(const QString &name) const
{
    const int i = columnIndex(name);
    if (isNull(i))
        return std::nullopt;
    return real(i);
}

// NULL reads as false, the same as a stored 0.
bool Statement::boolean(const QString &name) const { return int64(name) != 0; }

QByteArray Statement::blob(int index) const
{
    const void *p = sqlite3_column_blob(m_stmt, index);
    const int n = sqlite3_column_bytes(m_stmt, index);
    if (!p)
        return QByteArray();
    // Copies the bytes, since SQLite's buffer is good just until the next step, reset or
    // conversion of the column.
    return QByteArray(static_cast<const char *>(p), n);
}

QByteArray Statement::blob(const QString &name) const { return blob(columnIndex(name)); }

// NULL and unreadable text both give an invalid QDateTime.
QDateTime Statement::date(const QString &name) const { return parseDatabaseDate(text(name)); }

std::optional<QDateTime> Statement::optionalDate(const QString &name) const
{
    const int i = columnIndex(name);
    if (isNull(i))
        return std::nullopt;
    const QDateTime d = parseDatabaseDate(text(i));
    // Text that does not parse is reported like NULL, so a returned date is always valid.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QVariant Statement::value(int index) const
{
    // The type is taken before any getter runs, so no conversion has changed it. NULL falls to the
    // default, and the invalid QVariant binds back as NULL.
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(int64(index));
    case SQLITE_FLOAT:
        return QVariant(real(index));
    case SQLITE_TEXT:
        return QVariant(text(index));
    case SQLITE_BLOB:
        return QVariant(blob(index));
    default:
        return QVariant();
    }
}

} // namespace frondel
