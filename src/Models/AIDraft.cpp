/*
 * Turns a draft into compact JSON and back. toJson() writes maps through writeMap() as flat
 * arrays, and readMap() takes them apart again with a small reader for the value type. fromJson()
 * fills a local draft field by field and gives up with nullopt at the first value that doesn't
 * fit, so a caller never gets a half-read draft. Both directions count createdAt from
 * referenceDate(), so they must change together.
 */
#include "Models/AIDraft.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cmath>

namespace frondel {

namespace {

// A JSON number that is a whole 64-bit integer (3 and 3.0 both count).
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger answers the default for fractions and out-of-range numbers;
    // two different defaults tell those apart from a real value.
    const qint64 a = value.toInteger(0);
    // 3.5 answers 0 and then 1, which differ, so it is refused; 3 answers 3 both times, and a real
    // 0 or 1 also agrees with itself.
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

// Optional text member: missing or null is none; any other non-text fails.
bool readOptionalText(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    // value() answers Undefined for a missing key and Null for a written null; both clear `out`,
    // while an empty string counts as a present, empty text.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// A map keyed by 64-bit ids, written as [key, value, key, value, …].
template <typename T, typename ReadValue>
bool readMap(const QJsonValue &value, QMap<qint64, T> &out, ReadValue readValue)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    // An even length guarantees that at(i + 1) below has a value to read. [7, true, 9, false]
    // becomes 7 → true and 9 → false.
    if (array.size() % 2 != 0)
        return false;
    out.clear();
    for (qsizetype i = 0; i < array.size(); i += 2) {
        const std::optional<qint64> key = integerOf(array.at(i));
        std::optional<T> item = readValue(array.at(i + 1));
        // Pairs already read stay in `out` on failure, so a caller must drop the map when this
        // answers false.
        if (!key || !item)
            return false;
        out.insert(*key, *item); // a repeated key: the last one wins
    }
    return true;
}

// The inverse of readMap(). QMap iterates in ascending key order, so equal maps give the same
// array; an empty map gives [], which readMap() accepts where a missing member fails.
template <typename T, typename WriteValue>
QJsonArray writeMap(const QMap<qint64, T> &map, WriteValue writeValue)
{
    QJsonArray array;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        array.append(QJsonValue(it.key()));
        array.append(writeValue(it.value()));
    }
    return array;
}

} // namespace

QDateTime AIDraft::referenceDate()
{
    // UTC is given outright; QDateTime would otherwise take local time and shift createdAt by the
    // machine's offset.
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

QByteArray AIDraft::toJson() const
{
    QJsonObject object;
    // An absent name or description leaves its key out, which fromJson() reads back as absent.
    if (name)
        object.insert(QStringLiteral("name"), *name);
    if (description)
        object.insert(QStringLiteral("description"), *description);
    QJsonArray tagArray;
    for (const TagPick &pick : tags)
        tagArray.append(QJsonObject{{QStringLiteral("fieldId"), QJsonValue(pick.fieldId)},
                                    {QStringLiteral("name"), pick.name}});
    object.insert(QStringLiteral("tags"), tagArray);
    object.insert(QStringLiteral("bools"), writeMap(bools, [](bool v) { return QJsonValue(v); }));
    object.insert(QStringLiteral("texts"), writeMap(texts, [](const QString &v) { return QJsonValue(v); }));
    object.insert(QStringLiteral("ints"), writeMap(ints, [](qint64 v) { return QJsonValue(v); }));
    QJsonArray highlightArray;
    for (const HighlightPick &pick : highlights)
        highlightArray.append(QJsonObject{{QStringLiteral("title"), pick.title},
                                          {QStringLiteral("start"), pick.start},
                                          {QStringLiteral("end"), pick.end}});
    object.insert(QStringLiteral("highlights"), highlightArray);
    // Milliseconds become seconds with a fraction: 1500 ms after the reference date is written as
    // 1.5.
    object.insert(QStringLiteral("createdAt"), double(referenceDate().msecsTo(createdAt)) / 1000.0);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AIDraft> AIDraft::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    AIDraft draft;
    if (!readOptionalText(object, QStringLiteral("name"), draft.name)
        || !readOptionalText(object, QStringLiteral("description"), draft.description))
        return std::nullopt;

    const QJsonValue tags = object.value(QStringLiteral("tags"));
    if (!tags.isArray())
        return std::nullopt;
    for (const QJsonValue &element : tags.toArray()) {
        // toObject() gives an empty object for a non-object, so the lookups yield Undefined and
        // the check after them refuses the element.
        const QJsonObject tag = element.toObject();
        const std::optional<qint64> fieldId = integerOf(tag.value(QStringLiteral("fieldId")));
        const QJsonValue tagName = tag.value(QStringLiteral("name"));
        if (!element.isObject() || !fieldId || !tagName.isString())
            return std::nullopt;
        draft.tags.append(TagPick{*fieldId, tagName.toString()});
    }

    const auto boolValue = [](const QJsonValue &v) { return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt; };
    const auto textValue = [](const QJsonValue &v) {
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    if (!readMap(object.value(QStringLiteral("bools")), draft.bools, boolValue)
        || !readMap(object.value(QStringLiteral("texts")), draft.texts, textValue)
        || !readMap(object.value(QStringLiteral("ints")), draft.ints, integerOf))
        return std::nullopt;

    const QJsonValue highlights = object.value(QStringLiteral("highlights"));
    if (!highlights.isArray())
        return std::nullopt;
    // Only the types are checked: an empty title passes, and start and end aren't compared with
    // each other.
    for (const QJsonValue &element : highlights.toArray()) {
        const QJsonObject pick = element.toObject();
        const QJsonValue title = pick.value(QStringLiteral("title"));
        const QJsonValue start = pick.value(QStringLiteral("start"));
        const QJsonValue end = pick.value(QStringLiteral("end"));
        if (!element.isObject() || !title.isString() || !start.isDouble() || !end.isDouble())
            return std::nullopt;
        draft.highlights.append(HighlightPick{title.toString(), start.toDouble(), end.toDouble()});
    }

    const QJsonValue createdAt = object.value(QStringLiteral("createdAt"));
    if (!createdAt.isDouble() || !std::isfinite(createdAt.toDouble()))
        return std::nullopt;
    // Rounded, not truncated: 1.005 * 1000 comes out just under 1005 in binary, and truncation
    // would lose a millisecond.
    draft.createdAt = referenceDate().addMSecs(qint64(std::llround(createdAt.toDouble() * 1000.0)));
    return draft;
}

} // namespace frondel
