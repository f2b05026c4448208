/*
 * Creates, serialises and hashes the value that opens a browser window. toJson() and fromJson()
 * share the same four keys, and the helpers above them check the id and the two optional texts
 * while reading.
 */
#include "Browser/BrowserRequest.h"

#include "Models/JsonReading.h"

namespace frondel {

namespace {

// A present, non-null text member, or none.
std::optional<QString> optionalString(const QJsonObject &o, const char *key)
{
    const QJsonValue value = o.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return json::string(value);
}

QUuid uuid(const QJsonValue &value)
{
    const QString text = json::string(value);
    // The standard form only: 36 characters, no braces, either case.
    const QUuid id = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    // A null id results both from unreadable text and from the all-zero UUID, so the text decides:
    // the zeros pass, while "abc", three characters long, fails.
    if (id.isNull() && text.compare(QLatin1String("00000000-0000-0000-0000-000000000000")) != 0)
        json::fail(DecodingError::Kind::DataCorrupted, QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return id;
}

} // namespace

BrowserRequest BrowserRequest::newWindow()
{
    return BrowserRequest{QUuid::createUuid(), Shelf::Library, std::nullopt, std::nullopt};
}

QJsonObject BrowserRequest::toJson() const
{
    // QUuid prints lower case, hence toUpper() for the stored form.
    QJsonObject o{{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
                  {QStringLiteral("shelf"), rawValue(shelf)}};
    if (select)
        o.insert(QStringLiteral("select"), *select);
    if (page)
        o.insert(QStringLiteral("page"), *page);
    return o;
}

BrowserRequest BrowserRequest::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::object(value);
    BrowserRequest request;
    request.id = uuid(json::member(o, "id"));
    request.shelf = json::rawMember<Shelf>(o, "shelf", "Shelf");
    request.select = optionalString(o, "select");
    request.page = optionalString(o, "page");
    return request;
}

size_t qHash(const BrowserRequest &request, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, request.id);
    seed = combine(seed, rawValue(request.shelf));
    // The presence flag keeps the two fields apart: a clip "a" in select feeds 1, "a", 0, and the
    // same clip in page feeds 0, 1, "a".
    for (const std::optional<QString> *text : {&request.select, &request.page}) {
        seed = combine(seed, quint8(*text ? 1 : 0));
        if (*text)
            seed = combine(seed, **text);
    }
    return seed;
}

} // namespace frondel
