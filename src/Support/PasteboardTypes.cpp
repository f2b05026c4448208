#include "Support/PasteboardTypes.h"

#include <rapidjson/document.h>

namespace frondel::PasteboardTypes {

QByteArray tagIdsJson(const QList<qint64> &ids)
{
    QByteArray json("[");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            json += ',';
        json += QByteArray::number(ids[i]);
    }
    json += ']';
    return json;
}

std::optional<QList<qint64>> tagIds(const QByteArray &json)
{
    // rapidjson rather than QJsonDocument: Qt reads every number as a
    // double, which cannot hold all 64-bit ids exactly.
    // The parser takes a NUL for the end of the text; the bytes after one
    // would go unread.
    if (json.contains('\0'))
        return std::nullopt;
    rapidjson::Document doc;
    doc.Parse(json.constData(), size_t(json.size()));
    if (doc.HasParseError() || !doc.IsArray())
        return std::nullopt;
    QList<qint64> ids;
    ids.reserve(qsizetype(doc.Size()));
    for (const rapidjson::Value &value : doc.GetArray()) {
        if (!value.IsInt64())
            return std::nullopt;
        ids.append(value.GetInt64());
    }
    return ids;
}

} // namespace frondel::PasteboardTypes
