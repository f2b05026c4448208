#pragma once
// Strict readers for the JSON forms of this folder (filter trees, sort
// orders, view states). Each throws DecodingError with a description in the
// style of the coded forms' readers ("No value associated with key …",
// "Expected to decode …", "Invalid number of keys found, expected one.").
#include "Models/DecodingError.h"
#include "Models/RawValue.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <array>
#include <utility>

namespace frondel::json {

// The text of the one-member rule, exact.
inline constexpr const char *kOneKeyText = "Invalid number of keys found, expected one.";

[[noreturn]] void fail(DecodingError::Kind kind, const QString &description);
[[noreturn]] void failType(const char *expected, const QJsonValue &found);

QJsonObject object(const QJsonValue &value);
// The member `key` of `object`; KeyNotFound when it is missing.
QJsonValue member(const QJsonObject &object, const char *key);
QJsonObject objectMember(const QJsonObject &object, const char *key);
QString string(const QJsonValue &value);
bool boolean(const QJsonValue &value);
double number(const QJsonValue &value);
// A JSON number holding a whole value that fits in 64 bits.
qint64 integer(const QJsonValue &value);

// A text member holding one raw value of E.
template <typename E>
E rawMember(const QJsonObject &object, const char *key, const char *typeName)
{
    const QString text = string(member(object, key));
    if (const auto value = fromRaw<E>(text))
        return *value;
    fail(DecodingError::Kind::DataCorrupted,
         QStringLiteral("Cannot initialize %1 from invalid String value %2").arg(QLatin1String(typeName), text));
}

// The one member of `object` whose name is one of `names` (others are
// ignored): its index in `names` and its value. Fails with kOneKeyText when
// there are none or several.
template <std::size_t N>
std::pair<std::size_t, QJsonValue> oneCase(const QJsonObject &object, const std::array<const char *, N> &names)
{
    std::size_t found = N;
    for (std::size_t i = 0; i < N; ++i) {
        if (object.contains(QLatin1String(names[i]))) {
            if (found != N)
                fail(DecodingError::Kind::TypeMismatch, QString::fromLatin1(kOneKeyText));
            found = i;
        }
    }
    if (found == N)
        fail(DecodingError::Kind::TypeMismatch, QString::fromLatin1(kOneKeyText));
    return {found, object.value(QLatin1String(names[found]))};
}

// Parses UTF-8 JSON text; DataCorrupted when it is not JSON.
QJsonValue parse(const QByteArray &utf8);
// Compact UTF-8 text of an object.
QByteArray compact(const QJsonObject &object);

} // namespace frondel::json
