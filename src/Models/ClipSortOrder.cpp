/*
 * Writes and reads sort keys and orders as JSON. An order wraps its key's object, and the text
 * forms add just the step between bytes and JSON. A failed read leaves by exception, so no partly
 * read order comes back.
 */
#include "Models/ClipSortOrder.h"

#include "Models/JsonReading.h"

namespace frondel {

ClipSortKey ClipSortKey::of(Kind kind)
{
    Q_ASSERT(!hasField(kind));
    return ClipSortKey(kind, 0);
}

bool ClipSortKey::hasField(Kind kind)
{
    return kind == Kind::Scale || kind == Kind::Bool || kind == Kind::Text || kind == Kind::Tags;
}

QJsonObject ClipSortKey::toJson() const
{
    QJsonObject payload;
    if (hasField())
        payload.insert(QStringLiteral("_0"), QJsonValue(m_fieldId));
    // scale(7) becomes {"scale": {"_0": 7}}, and a key of kind Name becomes {"name": {}}.
    return QJsonObject{{rawValue(m_kind), payload}};
}

ClipSortKey ClipSortKey::fromJson(const QJsonValue &value)
{
    const auto [index, payload] = json::oneCase(json::object(value), EnumRawValues<Kind>::kNames);
    // The index is a position in kNames, so that list must keep the enum's order.
    const auto kind = static_cast<Kind>(index);
    const QJsonObject p = json::object(payload);
    // The id is 0 here whatever the payload holds, because operator== compares it for every kind.
    if (!hasField(kind))
        return ClipSortKey(kind, 0);
    return ClipSortKey(kind, json::integer(json::member(p, "_0")));
}

QJsonObject ClipSortOrder::toJson() const
{
    return QJsonObject{{QStringLiteral("key"), key.toJson()}, {QStringLiteral("ascending"), ascending}};
}

QByteArray ClipSortOrder::toJsonText() const
{
    return json::compact(toJson());
}

ClipSortOrder ClipSortOrder::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::object(value);
    ClipSortOrder order;
    order.key = ClipSortKey::fromJson(json::member(o, "key"));
    order.ascending = json::boolean(json::member(o, "ascending"));
    return order;
}

ClipSortOrder ClipSortOrder::fromJsonText(const QByteArray &utf8)
{
    return fromJson(json::parse(utf8));
}

} // namespace frondel
