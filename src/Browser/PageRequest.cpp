/*
 * Writes a page request as a JSON object and reads it back through the json helpers, which check
 * the types of the value and its members.
 */
#include "Browser/PageRequest.h"

#include "Models/JsonReading.h"

namespace frondel {

QJsonObject PageRequest::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("edit"), edit}};
}

PageRequest PageRequest::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::object(value);
    PageRequest request;
    request.id = json::string(json::member(o, "id"));
    request.edit = json::boolean(json::member(o, "edit"));
    return request;
}

} // namespace frondel
