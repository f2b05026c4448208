/*
 * Turns a stored draft's JSON text into rows for one clip in two strict phases. The decoding phase
 * builds a complete StoredDraft in memory or gives up at the first malformed member, and it never
 * touches the database. The writing phase first reads which fields are AI-filled and of which
 * type, then clears the clip's old picks and values for those fields, and only then inserts the
 * draft's own. That id-to-type map is shared by the tag and value steps and decides what gets
 * skipped.
 */
#include "Database/LegacyDraftConversion.h"

#include "Database/Connection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QUuid>
#include <cmath>
#include <optional>

namespace frondel::legacydraft {

namespace {

// Holds the option's name rather than its id, because the option row may not exist until write()
// creates or finds it.
struct TagPick
{
    qint64 fieldId;
    QString name;
};

struct HighlightPick
{
    QString title;
    double start;
    double end;
};

// A draft that passed every check in decode(). Name and description stay unset when the JSON
// leaves them out or holds null; write() treats unset and empty alike. The maps are keyed by field
// id and tags keep their JSON order, which matters for single-select fields.
struct StoredDraft
{
    std::optional<QString> name;
    std::optional<QString> description;
    QList<TagPick> tags;
    QMap<qint64, bool> bools;
    QMap<qint64, QString> texts;
    QMap<qint64, qint64> ints;
    QList<HighlightPick> highlights;
};

// Two calls with different defaults expose a failed conversion: 7 gives 7 twice, while 2.5 gives 0
// and then 1 and is refused.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1); // differs from `a` only for fractions and overflow
    if (a != b)
        return std::nullopt;
    return a;
}

// Returns false only for a member of the wrong type; an absent or null one succeeds and leaves
// `out` unset.
bool readOptionalText(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// [key, value, key, value, …] with 64-bit integer keys.
template <typename T, typename ReadValue>
bool readMap(const QJsonValue &value, QMap<qint64, T> &out, ReadValue readValue)
{
    // A missing member arrives as an undefined value and fails here, so bools, texts and ints must
    // be present even if they are empty arrays.
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    if (array.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i < array.size(); i += 2) {
        const std::optional<qint64> key = integerOf(array.at(i));
        const std::optional<T> item = readValue(array.at(i + 1));
        if (!key || !item)
            return false;
        // A repeated key keeps its last value: [3, true, 3, false] ends as 3 = false.
        out.insert(*key, *item);
    }
    return true;
}

std::optional<StoredDraft> decode(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    StoredDraft draft;
    if (!readOptionalText(object, QStringLiteral("name"), draft.name)
        || !readOptionalText(object, QStringLiteral("description"), draft.description))
        return std::nullopt;

    const QJsonValue tags = object.value(QStringLiteral("tags"));
    if (!tags.isArray())
        return std::nullopt;
    for (const QJsonValue &element : tags.toArray()) {
        // toObject() on a non-object gives an empty object, so reading members before the
        // isObject() check below does no harm.
        const QJsonObject tag = element.toObject();
        const std::optional<qint64> fieldId = integerOf(tag.value(QStringLiteral("fieldId")));
        const QJsonValue name = tag.value(QStringLiteral("name"));
        if (!element.isObject() || !fieldId || !name.isString())
            return std::nullopt;
        draft.tags.append(TagPick{*fieldId, name.toString()});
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
    for (const QJsonValue &element : highlights.toArray()) {
        const QJsonObject pick = element.toObject();
        const QJsonValue title = pick.value(QStringLiteral("title"));
        const QJsonValue start = pick.value(QStringLiteral("start"));
        const QJsonValue end = pick.value(QStringLiteral("end"));
        if (!element.isObject() || !title.isString() || !start.isDouble() || !end.isDouble())
            return std::nullopt;
        draft.highlights.append(HighlightPick{title.toString(), start.toDouble(), end.toDouble()});
    }

    // Required although the write does not use it.
    const QJsonValue createdAt = object.value(QStringLiteral("createdAt"));
    if (!createdAt.isDouble() || !std::isfinite(createdAt.toDouble()))
        return std::nullopt;
    return draft;
}

// Builds the list for an SQL IN clause, with one mark per value to bind: 3 gives "(?, ?, ?)".
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Links the option to the clip. For a single-select field it then removes the clip's links to
// other options of that field, so of two picks for one such field the later one stays.
void linkTag(Connection &db, qint64 optionId, qint64 fieldId, const QString &type, const QString &clipId)
{
    db.execute(QStringLiteral("INSERT OR IGNORE INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?)"), clipId,
               optionId);
    if (type == QLatin1String("singleSelect"))
        db.execute(QStringLiteral("DELETE FROM mediaFieldOption WHERE optionId <> ?\n"
                                  "    AND optionId IN (SELECT id FROM fieldOption WHERE fieldId = ?)\n"
                                  "    AND mediaItemId IN (?)"),
                   optionId, fieldId, clipId);
}

// Upserts the values whose field is AI-filled and has exactly `requiredType`. The column name is
// spliced into the SQL because a bound parameter cannot stand for an identifier, so `column` must
// be a fixed name from the caller, never data.
template <typename T>
void writeValues(Connection &db, const QMap<qint64, T> &values, const QString &column, const QString &requiredType,
                 const QMap<qint64, QString> &aiFieldTypes, const QString &clipId)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // An id that is not in the map yields an empty string, which matches no required type, so
        // fields that are gone or not AI-filled drop out here.
        if (aiFieldTypes.value(it.key()) != requiredType)
            continue;
        db.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, %1) VALUES (?, ?, ?)\n"
                                  "ON CONFLICT (mediaItemId, fieldId) DO UPDATE SET %1 = excluded.%1")
                       .arg(column),
                   clipId, it.key(), it.value());
    }
}

void write(const StoredDraft &draft, const QString &clipId, Connection &db)
{
    QMap<qint64, QString> aiFieldTypes;
    db.forEach(QStringLiteral("SELECT id, type FROM field WHERE aiMode = 'ai'"),
               [&](const Statement &s) { aiFieldTypes.insert(s.int64(0), s.text(1)); });

    // Clears before the inserts below, so a field the draft does not mention ends up empty. Fields
    // with another aiMode keep their tags and values.
    if (!aiFieldTypes.isEmpty()) {
        const QList<qint64> fieldIds = aiFieldTypes.keys();
        const QString list = placeholders(fieldIds.size());
        Statement tags = db.prepare(QStringLiteral("DELETE FROM mediaFieldOption WHERE mediaItemId = ?\n"
                                                   "  AND optionId IN (SELECT id FROM fieldOption WHERE fieldId IN %1)")
                                        .arg(list));
        Statement values =
            db.prepare(QStringLiteral("DELETE FROM mediaFieldValue WHERE mediaItemId = ? AND fieldId IN %1").arg(list));
        for (Statement *s : {&tags, &values}) {
            s->bind(1, clipId);
            // Slot 1 holds the clip id, so field ids start at slot 2; three ids fill slots 2 to 4.
            // Both statements share this layout.
            for (qsizetype i = 0; i < fieldIds.size(); ++i)
                s->bind(int(i) + 2, fieldIds.at(i));
            s->run();
        }
    }

    for (const TagPick &pick : draft.tags) {
        const QString type = aiFieldTypes.value(pick.fieldId);
        if (type != QLatin1String("multiSelect") && type != QLatin1String("singleSelect"))
            continue;
        // Insert and lookup must use the same non-null text: if a null string were bound as NULL,
        // `name = ?` would match no row.
        const QString name = pick.name.isNull() ? QStringLiteral("") : pick.name;
        db.execute(QStringLiteral("INSERT OR IGNORE INTO fieldOption (fieldId, name, colorHex, description) "
                                  "VALUES (?, ?, NULL, '')"),
                   pick.fieldId, name);
        // Looks the id up instead of relying on the insert, which adds no row when it is ignored
        // because the option already exists.
        const std::optional<qint64> optionId =
            db.scalarInt(QStringLiteral("SELECT id FROM fieldOption WHERE name = ? AND fieldId = ?"), name, pick.fieldId);
        if (optionId)
            linkTag(db, *optionId, pick.fieldId, type, clipId);
    }

    writeValues(db, draft.bools, QStringLiteral("boolValue"), QStringLiteral("boolean"), aiFieldTypes, clipId);
    writeValues(db, draft.texts, QStringLiteral("textValue"), QStringLiteral("text"), aiFieldTypes, clipId);
    writeValues(db, draft.ints, QStringLiteral("intValue"), QStringLiteral("scale"), aiFieldTypes, clipId);

    if (draft.name && !draft.name->isEmpty())
        db.execute(QStringLiteral("UPDATE mediaItem SET name = ? WHERE id = ?"), *draft.name, clipId);
    if (draft.description && !draft.description->isEmpty())
        db.execute(QStringLiteral("UPDATE mediaItem SET description = ? WHERE id = ?"), *draft.description, clipId);

    // Runs even when the draft has no highlights, which leaves the clip without any.
    db.execute(QStringLiteral("DELETE FROM highlight WHERE clipId = ?"), clipId);
    // Taken once so that all highlights of this draft share one creation time; their order is
    // carried by sortIndex, counting from 0.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype k = 0; k < draft.highlights.size(); ++k) {
        const HighlightPick &pick = draft.highlights.at(k);
        db.execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, sortIndex, createdAt) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), clipId,
                   pick.title.isNull() ? QStringLiteral("") : pick.title, pick.start, pick.end, qint64(k), now);
    }
}

} // namespace

bool applyStoredDraft(const QString &json, const QString &clipId, Connection &db)
{
    // Decoding finishes before the first statement runs, which is what lets a false result mean
    // that nothing was written.
    const std::optional<StoredDraft> draft = decode(json);
    if (!draft)
        return false;
    write(*draft, clipId, db);
    return true;
}

} // namespace frondel::legacydraft
