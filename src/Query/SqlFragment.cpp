/*
 * Builds SQL from an ordered list of pieces: literal text, single values and value lists. Nothing
 * is turned into SQL until render(), which walks the pieces once and emits the text and its bound
 * values together, so the nth question mark belongs to the nth value. Long lists are folded there
 * into one JSON parameter when the statement would exceed kMaxPlaceholders. prepare() binds the
 * rendered values to a statement of the given connection.
 */
#include "Query/SqlFragment.h"

#include "Database/Connection.h"
#include "Database/Statement.h"

#include <QDateTime>

namespace frondel {

namespace {

void appendJsonString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 0x20) {
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
}

// The JSON array json_each() reads back into the same SQLite values: texts
// as strings, integers as integers, flags as 0 and 1, dates in their stored
// text form.
QString jsonArrayText(const QVariantList &values)
{
    QString out;
    out.reserve(values.size() * 40 + 2);
    out += QLatin1Char('[');
    bool first = true;
    for (const QVariant &v : values) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        // Tested before the type switch, because a null variant can still carry a type and would
        // otherwise be written as an empty string or 0.
        if (!v.isValid() || v.isNull()) {
            out += QLatin1String("null");
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            out += v.toBool() ? QLatin1Char('1') : QLatin1Char('0');
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            out += QString::number(v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            // 17 significant digits are enough for a double to read back as the same value.
            out += QString::number(v.toDouble(), 'g', 17);
            break;
        case QMetaType::QDateTime:
            appendJsonString(out, formatDatabaseDate(v.toDateTime()));
            break;
        default:
            appendJsonString(out, v.toString());
            break;
        }
    }
    out += QLatin1Char(']');
    return out;
}

} // namespace

SqlFragment::SqlFragment(const QString &text)
{
    append(text);
}

// The text goes into the SQL verbatim, so data belongs in bind() or bindList(). Empty text adds no
// piece.
SqlFragment &SqlFragment::append(const QString &text)
{
    if (!text.isEmpty())
        m_pieces.push_back(Piece{Piece::Kind::Text, text, {}, {}});
    return *this;
}

SqlFragment &SqlFragment::append(const SqlFragment &other)
{
    m_pieces.insert(m_pieces.end(), other.m_pieces.begin(), other.m_pieces.end());
    return *this;
}

SqlFragment &SqlFragment::bind(const QVariant &value)
{
    m_pieces.push_back(Piece{Piece::Kind::Value, {}, value, {}});
    return *this;
}

SqlFragment &SqlFragment::bindList(const QVariantList &values)
{
    m_pieces.push_back(Piece{Piece::Kind::List, {}, {}, values});
    return *this;
}

SqlFragment::Rendered SqlFragment::render() const
{
    // Decide which lists to fold: the longest first, until the placeholders
    // fit. Ties go to the earlier list so the choice is stable.
    std::vector<bool> folded(m_pieces.size(), false);
    qsizetype placeholders = 0;
    for (const Piece &p : m_pieces) {
        if (p.kind == Piece::Kind::Value)
            placeholders += 1;
        else if (p.kind == Piece::Kind::List)
            placeholders += p.list.size();
    }
    // With one value and lists of 5 and 3, the count is 9; under a limit of 6 the list of 5 is
    // folded, leaving 1 + 1 + 3 = 5, and the other stays expanded.
    while (placeholders > kMaxPlaceholders) {
        qsizetype longest = -1;
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            const Piece &p = m_pieces[i];
            // A list of one element is passed over, since folding it would save no placeholder and
            // the loop would not advance.
            if (p.kind == Piece::Kind::List && !folded[i] && p.list.size() > 1
                && (longest < 0 || p.list.size() > m_pieces[size_t(longest)].list.size()))
                longest = qsizetype(i);
        }
        if (longest < 0)
            break; // only single values left: nothing more to fold
        folded[size_t(longest)] = true;
        // A folded list still needs one placeholder, for its JSON text.
        placeholders -= m_pieces[size_t(longest)].list.size() - 1;
    }

    Rendered r;
    r.values.reserve(placeholders);
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece &p = m_pieces[i];
        switch (p.kind) {
        case Piece::Kind::Text:
            r.sql += p.text;
            break;
        case Piece::Kind::Value:
            r.sql += QLatin1Char('?');
            r.values.append(p.value);
            break;
        case Piece::Kind::List:
            if (folded[i]) {
                r.sql += QLatin1String("(SELECT value FROM json_each(?))");
                r.values.append(jsonArrayText(p.list));
            } else {
                // An empty list gives (), which SQLite accepts after IN as a set that matches
                // nothing.
                r.sql += QLatin1Char('(');
                for (qsizetype k = 0; k < p.list.size(); ++k) {
                    r.sql += k == 0 ? QLatin1String("?") : QLatin1String(", ?");
                    r.values.append(p.list[k]);
                }
                r.sql += QLatin1Char(')');
            }
            break;
        }
    }
    return r;
}

// Renders anew, as values() does; the two agree as long as no piece is added between the calls.
QString SqlFragment::sql() const
{
    return render().sql;
}

QVariantList SqlFragment::values() const
{
    return render().values;
}

Statement SqlFragment::prepare(Connection &db) const
{
    const Rendered r = render();
    Statement statement = db.prepare(r.sql);
    // SQLite numbers parameters from 1, the list from 0.
    for (qsizetype i = 0; i < r.values.size(); ++i)
        statement.bind(int(i + 1), r.values[i]);
    return statement;
}

// The parentheses keep each part's own operators together: "a OR b" and "c" joined by " AND " give
// "(a OR b) AND (c)". No parts give an empty fragment.
SqlFragment SqlFragment::joinWrapped(const std::vector<SqlFragment> &parts, const QString &separator)
{
    SqlFragment out;
    bool first = true;
    for (const SqlFragment &part : parts) {
        if (!first)
            out.append(separator);
        first = false;
        out.append(QStringLiteral("("));
        out.append(part);
        out.append(QStringLiteral(")"));
    }
    return out;
}

} // namespace frondel
