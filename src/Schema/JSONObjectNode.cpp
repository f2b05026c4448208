/*
 * Turns the members of one parsed JSON5 object into typed C++ values and reports a bad one with
 * its full path. The constructor checks the object and its allowed keys once; the typed readers
 * then look a member up through value(), check its type and give nullopt when it is absent or
 * null. The required readers build on the optional ones, and object() makes a child node whose
 * path extends this one. Nodes hold only a pointer into the parsed tree plus their path, so the
 * tree has to stay alive and unmoved while they are used.
 */
#include "Schema/JSONObjectNode.h"

#include "Schema/PropertySchemaError.h"
#include "Schema/SchemaText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace frondel {

namespace {

// Plain QString comparison goes by UTF-16 units, which would put U+1F600 (first unit D83D) before
// U+FF5E; comparing code points puts it after.
bool codePointLess(const QString &a, const QString &b)
{
    return a.toStdU32String() < b.toStdU32String();
}

} // namespace

// Since this never returns, the readers can dereference the value right after their check.
void JSONObjectNode::fail(const QString &message)
{
    throw PropertySchemaError(message);
}

JSONObjectNode::JSONObjectNode(const Json5Value &value, QString path, const std::optional<QStringList> &keys)
    : m_value(&value), m_path(std::move(path))
{
    // The path parameter has been moved from by now, so messages must use m_path.
    if (!value.isObject())
        fail(QStringLiteral("%1 must be an object { … }.").arg(m_path));
    if (!keys)
        return;
    // Collects every unknown key before failing, so one message covers them all: members typ and
    // nmae against the keys type and name give: unknown keys "nmae", "typ" — allowed: name, type.
    QStringList unknown;
    for (const auto &member : value.members) {
        if (!keys->contains(member.first)) // keys are unique: the reader refuses repeats
            unknown << member.first;
    }
    if (unknown.isEmpty())
        return;
    std::sort(unknown.begin(), unknown.end(), codePointLess);
    QStringList allowed = *keys;
    std::sort(allowed.begin(), allowed.end(), codePointLess);
    QStringList quoted;
    for (const QString &k : unknown)
        quoted << QLatin1Char('"') + k + QLatin1Char('"');
    // One arg() call with all four texts fills the places in a single pass, so a key that itself
    // contains %1 is left as written.
    fail(QStringLiteral("%1: unknown %2 %3 — allowed: %4.")
             .arg(m_path, unknown.size() == 1 ? QStringLiteral("key") : QStringLiteral("keys"),
                  quoted.join(QStringLiteral(", ")), allowed.join(QStringLiteral(", "))));
}

// The returned pointer leads into the borrowed tree, not to a copy.
const Json5Value *JSONObjectNode::value(const QString &key) const
{
    for (const auto &member : m_value->members) {
        if (member.first == key)
            return member.second.isNull() ? nullptr : &member.second;
    }
    return nullptr;
}

std::optional<QString> JSONObjectNode::string(const QString &key) const
{
    const Json5Value *v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        fail(QStringLiteral("%1 must be a string.").arg(memberPath(key)));
    return v->string;
}

std::optional<qint64> JSONObjectNode::int64(const QString &key) const
{
    const Json5Value *v = value(key);
    if (!v)
        return std::nullopt;
    // From 2^53 on, neighbouring whole numbers share a double: 2^53 + 1 reads as 2^53, so the id
    // written in the file could no longer be told.
    constexpr double kLimit = 9007199254740992.0; // 2^53, excluded
    if (!v->isNumber() || !std::isfinite(v->number) || std::round(v->number) != v->number
        || std::fabs(v->number) >= kLimit)
        fail(QStringLiteral("%1 must be a whole number (or null for new).").arg(memberPath(key)));
    return qint64(v->number);
}

std::optional<bool> JSONObjectNode::boolean(const QString &key) const
{
    const Json5Value *v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->isBool())
        fail(QStringLiteral("%1 must be true or false.").arg(memberPath(key)));
    return v->boolean;
}

// Null elements stay in the list, unlike null members: [1, null] gives two pairs, so the index in
// each path matches the file.
std::optional<QList<std::pair<const Json5Value *, QString>>> JSONObjectNode::array(const QString &key) const
{
    const Json5Value *v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->isArray())
        fail(QStringLiteral("%1 must be an array [ … ].").arg(memberPath(key)));
    QList<std::pair<const Json5Value *, QString>> out;
    out.reserve(qsizetype(v->elements.size()));
    for (std::size_t i = 0; i < v->elements.size(); ++i)
        out.append({&v->elements[i], QStringLiteral("%1[%2]").arg(memberPath(key)).arg(i)});
    return out;
}

// The constructor does the type and key checks. The child borrows the tree, not this node, and may
// outlive it.
std::optional<JSONObjectNode> JSONObjectNode::object(const QString &key, const std::optional<QStringList> &keys) const
{
    const Json5Value *v = value(key);
    if (!v)
        return std::nullopt;
    return JSONObjectNode(*v, memberPath(key), keys);
}

// Only a missing or null member fails; an empty string passes.
QString JSONObjectNode::requiredString(const QString &key) const
{
    std::optional<QString> s = string(key);
    if (!s)
        fail(QStringLiteral("%1 is required.").arg(memberPath(key)));
    return *s;
}

QList<std::pair<const Json5Value *, QString>> JSONObjectNode::requiredArray(const QString &key) const
{
    auto a = array(key);
    if (!a)
        fail(QStringLiteral("%1 is required.").arg(memberPath(key)));
    return *a;
}

// "12", "+12" and "012" all give 12, while "", "-" and "1.5" fail.
qint64 JSONObjectNode::idKey(const QString &key) const
{
    const QString trimmed = schema::trimmedName(key);
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed.at(i) == QLatin1Char('+') || trimmed.at(i) == QLatin1Char('-'))) {
        negative = trimmed.at(i) == QLatin1Char('-');
        ++i;
    }
    const QString digits = trimmed.mid(i);
    bool ok = !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(),
                       [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); });
    qint64 id = 0;
    if (ok) {
        // Through the unsigned magnitude, so the most negative id fits.
        const quint64 magnitude = digits.toULongLong(&ok);
        // The negative range reaches one further: magnitude 2^63 is refused for a positive id but
        // accepted after a minus, where 0 - 2^63 wraps to the same bits as the smallest qint64.
        constexpr quint64 kMaxPositive = quint64(std::numeric_limits<qint64>::max());
        if (ok && negative)
            ok = magnitude <= kMaxPositive + 1;
        else if (ok)
            ok = magnitude <= kMaxPositive;
        if (ok)
            id = negative ? qint64(0 - magnitude) : qint64(magnitude);
    }
    if (!ok)
        fail(QStringLiteral("%1: key \"%2\" must be an id, like \"12\".").arg(m_path, key));
    return id;
}

} // namespace frondel
