/*
 * Converts a page request to a two-key JSON object and back, with both directions sharing the key
 * constants.
 */
#include "Library/PageRequest.h"

#include <QJsonValue>

namespace frondel {

namespace {
const QString kIdKey = QStringLiteral("id");
const QString kEditKey = QStringLiteral("edit");
} // namespace

QJsonObject PageRequest::toJson() const
{
    return QJsonObject{{kIdKey, id}, {kEditKey, edit}};
}

std::optional<PageRequest> PageRequest::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(kIdKey);
    const QJsonValue edit = object.value(kEditKey);
    // A missing key reads as undefined and fails here too, as does a number for the flag.
    if (!id.isString() || !edit.isBool())
        return std::nullopt;
    return PageRequest{id.toString(), edit.toBool()};
}

} // namespace frondel
