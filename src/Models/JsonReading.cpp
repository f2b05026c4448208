/*
 * Checks the type of a JSON value before converting it, because Qt's own conversions quietly
 * answer a default for a wrong type. Text enters through parse(), the typed readers then take
 * values out of the result, and compact() writes an object back to text. Errors leave through
 * fail(), which throws, so a reader that returns has a value of the requested type.
 */
#include "Models/JsonReading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace frondel::json {

namespace {

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("a null value");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("a dictionary");
    case QJsonValue::Undefined:
        // Undefined is Qt's mark for an absent value and is reported apart from an explicit null.
        break;
    }
    return QStringLiteral("nothing");
}

} // namespace

void fail(DecodingError::Kind kind, const QString &description)
{
    throw DecodingError(kind, description);
}

// For example, "String" and a JSON 5 give "Expected to decode String but found a number instead."
void failType(const char *expected, const QJsonValue &found)
{
    fail(DecodingError::Kind::TypeMismatch,
         QStringLiteral("Expected to decode %1 but found %2 instead.").arg(QLatin1String(expected), typeName(found)));
}

QJsonObject object(const QJsonValue &value)
{
    if (!value.isObject())
        failType("Dictionary", value);
    return value.toObject();
}

QJsonValue member(const QJsonObject &object, const char *key)
{
    // Looking the key up with constFind() keeps a missing member apart from one holding null: the
    // null is returned, and the typed reader that receives it then reports a mismatch.
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd())
        fail(DecodingError::Kind::KeyNotFound, QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)));
    return it.value();
}

// Fails with KeyNotFound when the member is missing, and with TypeMismatch when it is there but is
// no object.
QJsonObject objectMember(const QJsonObject &o, const char *key)
{
    return object(member(o, key));
}

QString string(const QJsonValue &value)
{
    if (!value.isString())
        failType("String", value);
    return value.toString();
}

bool boolean(const QJsonValue &value)
{
    if (!value.isBool())
        failType("Bool", value);
    return value.toBool();
}

double number(const QJsonValue &value)
{
    if (!value.isDouble())
        failType("Double", value);
    return value.toDouble();
}

qint64 integer(const QJsonValue &value)
{
    if (!value.isDouble())
        failType("Int64", value);
    // toInteger() answers its default unless the number is whole and fits
    // in 64 bits; two different defaults tell that case apart exactly, also
    // for integers beyond 2^53 that a double could not hold.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    // For 2.5 the two calls answer 0 and 1, so it is refused; a real 0 answers 0 twice and a real
    // 1 answers 1 twice, so both pass.
    if (a != b)
        fail(DecodingError::Kind::DataCorrupted,
             QStringLiteral("Parsed JSON number <%1> does not fit in Int64.").arg(value.toDouble()));
    return a;
}

QJsonValue parse(const QByteArray &utf8)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    // The parse error is checked first, so that its reason gets into the message.
    if (error.error != QJsonParseError::NoError)
        fail(DecodingError::Kind::DataCorrupted,
             QStringLiteral("The given data was not valid JSON (%1).").arg(error.errorString()));
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    // fail() never returns, so no value is needed after it.
    fail(DecodingError::Kind::DataCorrupted, QStringLiteral("The given data was not valid JSON."));
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace frondel::json
