#pragma once
// SqlFragment: a piece of SQL text together with the values bound to its
// placeholders, built up in order so that the values always follow the
// order of their `?`s. Fragments nest: appending one fragment to another
// keeps the inner values in place.
//
// A bound list (an IN list) stands as "(?, ?, …)", one placeholder per
// element, as long as the whole fragment needs no more than
// kMaxPlaceholders placeholders. Past that, the longest lists are folded
// one by one into a single parameter holding a JSON array, read back with
// "(SELECT value FROM json_each(?))", until the fragment fits. So id lists
// of any length work on every SQLite build (whose limit on bound
// parameters may be as low as 999), while ordinary statements keep their
// plain text. Folding depends only on the fragment, so the same fragment
// always renders the same text.
//
// A value type; no thread affinity.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <vector>

namespace frondel {

class Connection;
class Statement;

class SqlFragment
{
public:
    // SQLite's smallest compile-time limit on bound parameters.
    static constexpr int kMaxPlaceholders = 999;

    SqlFragment() = default;
    // Fixed text without values.
    explicit SqlFragment(const QString &text);

    // Appends fixed SQL text.
    SqlFragment &append(const QString &text);
    // Appends another fragment, text and values.
    SqlFragment &append(const SqlFragment &other);
    // Appends one "?" bound to `value` (null QVariant binds NULL).
    SqlFragment &bind(const QVariant &value);
    // Appends a parenthesised list bound to `values`, in their order.
    SqlFragment &bindList(const QVariantList &values);

    bool isEmpty() const { return m_pieces.empty(); }

    // The text and the values as they go to SQLite (lists folded as above).
    QString sql() const;
    QVariantList values() const;
    // Both at once.
    struct Rendered
    {
        QString sql;
        QVariantList values;
    };
    Rendered render() const;

    // Renders, prepares on `db` and binds every value. Throws DatabaseError.
    Statement prepare(Connection &db) const;

    // Joins fragments as "(a)<separator>(b)…", each wrapped in parentheses.
    static SqlFragment joinWrapped(const std::vector<SqlFragment> &parts, const QString &separator);

private:
    struct Piece
    {
        enum class Kind { Text, Value, List } kind;
        QString text;
        QVariant value;
        QVariantList list;
    };
    std::vector<Piece> m_pieces;
};

} // namespace frondel
