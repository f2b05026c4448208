/*
 * Converts a view's look to and from JSON, and compares two looks without regard to member order
 * in the column text. Writing builds one JSON object and then compacts it; reading parses the text
 * and then takes it member by member. The column setup travels as an opaque string inside that
 * JSON, and only the comparison ever parses it.
 */
#include "Models/ViewState.h"

#include "Models/JsonReading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <algorithm>

namespace frondel {

bool ViewState::isEqualIgnoringColumnOrder(const ViewState &other) const
{
    return layout == other.layout && sort == other.sort && wrapped == other.wrapped
        && sameColumns(columns, other.columns);
}

bool ViewState::sameColumns(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (!a && !b)
        return true;
    if (!a || !b)
        return false;
    // Equal texts match even when they are not JSON. Only differing texts are parsed:
    // {"a":1,"b":2} matches {"b":2, "a":1}, but two different texts of which one does not parse
    // count as unequal.
    if (*a == *b)
        return true;
    QJsonParseError errorA;
    QJsonParseError errorB;
    const QJsonDocument da = QJsonDocument::fromJson(a->toUtf8(), &errorA);
    const QJsonDocument db = QJsonDocument::fromJson(b->toUtf8(), &errorB);
    if (errorA.error != QJsonParseError::NoError || errorB.error != QJsonParseError::NoError)
        return false;
    if (!da.isObject() || !db.isObject())
        return false;
    // QJsonObject equality compares members by name, values as parsed JSON
    // (numbers by value, arrays in order, objects recursively).
    return da.object() == db.object();
}

QJsonObject ViewState::toJson() const
{
    // A QSet has no fixed iteration order; sorting gives equal sets the same JSON array.
    QStringList names(wrapped.cbegin(), wrapped.cend());
    names.sort();
    QJsonObject o{{QStringLiteral("layout"), rawValue(layout)},
                  {QStringLiteral("sort"), sort.toJson()},
                  {QStringLiteral("wrapped"), QJsonArray::fromStringList(names)}};
    if (columns)
        o.insert(QStringLiteral("columns"), *columns);
    return o;
}

QByteArray ViewState::toJsonText() const
{
    return json::compact(toJson());
}

ViewState ViewState::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::object(value);
    ViewState state;
    state.layout = json::rawMember<BrowserLayout>(o, "layout", "BrowserLayout");
    state.sort = ClipSortOrder::fromJson(json::member(o, "sort"));
    const QJsonValue columns = o.value(QStringLiteral("columns"));
    if (!columns.isUndefined() && !columns.isNull())
        state.columns = json::string(columns);
    const QJsonValue wrapped = json::member(o, "wrapped");
    // toArray() on another type would give an empty array, so without this check a wrong type
    // would read as nothing wrapped.
    if (!wrapped.isArray())
        json::failType("Array", wrapped);
    // Repeated names collapse into one entry of the set.
    for (const QJsonValue &name : wrapped.toArray())
        state.wrapped.insert(json::string(name));
    return state;
}

ViewState ViewState::fromJsonText(const QByteArray &utf8)
{
    return fromJson(json::parse(utf8));
}

} // namespace frondel
