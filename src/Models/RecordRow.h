#pragma once
// Strict reading of record columns, shared by the records of this folder.
//
// The statement layer's getters answer 0 or an empty text for NULL; a record
// must instead refuse a row whose required column is NULL, missing or of the
// wrong storage class, so that a damaged row fails its whole read rather
// than turning into a plausible record. Every function here throws
// DatabaseError (Kind::Statement) naming the column and the cause.
#include "Database/Connection.h"
#include "Database/Statement.h"
#include "Models/RawValue.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace frondel::record {

[[noreturn]] void failColumn(const Statement &row, const char *column, const QString &reason);

QString text(const Statement &row, const char *column);
std::optional<QString> optionalText(const Statement &row, const char *column);
qint64 integer(const Statement &row, const char *column);
std::optional<qint64> optionalInteger(const Statement &row, const char *column);
double real(const Statement &row, const char *column);
std::optional<double> optionalReal(const Statement &row, const char *column);
bool boolean(const Statement &row, const char *column);
std::optional<bool> optionalBoolean(const Statement &row, const char *column);
QDateTime date(const Statement &row, const char *column);
std::optional<QDateTime> optionalDate(const Statement &row, const char *column);

// A text column holding one raw value of E.
template <typename E>
E enumeration(const Statement &row, const char *column)
{
    const QString raw = text(row, column);
    if (const auto value = fromRaw<E>(raw))
        return *value;
    failColumn(row, column, QStringLiteral("“%1” is not a valid value").arg(raw));
}

template <typename E>
std::optional<E> optionalEnumeration(const Statement &row, const char *column)
{
    const auto raw = optionalText(row, column);
    if (!raw)
        return std::nullopt;
    if (const auto value = fromRaw<E>(*raw))
        return value;
    failColumn(row, column, QStringLiteral("“%1” is not a valid value").arg(*raw));
}

// The SQL "SELECT <columns> FROM <table>" of a record with these columns,
// every identifier quoted.
QString selectSql(const char *table, std::initializer_list<const char *> columns);
// "INSERT INTO <table> (<columns>) VALUES (?, …)".
QString insertSql(const char *table, std::initializer_list<const char *> columns);
// "UPDATE <table> SET <c> = ?, … WHERE <key> = ? AND …": the non-key columns
// are bound first, then the key columns.
QString updateSql(const char *table, std::initializer_list<const char *> columns,
                  std::initializer_list<const char *> keys);
// "DELETE FROM <table> WHERE <key> = ? AND …".
QString deleteSql(const char *table, std::initializer_list<const char *> keys);

// Throws DatabaseError(RecordNotFound) when the last statement on
// `connection` changed no row; `what` names the record for the message.
void requireChangedRow(Connection &connection, const QString &what);

} // namespace frondel::record
