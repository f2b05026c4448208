#include "Query/ClipQuery.h"

#include "Database/Connection.h"
#include "Database/ReadIndexes.h"
#include "Models/AIDraft.h"
#include "Models/FieldOption.h"
#include "Models/Highlight.h"
#include "Models/Uuid.h"

#include <QMap>
#include <algorithm>

namespace frondel {

namespace {

const QString kSingleSelect = QStringLiteral("singleSelect");

QStringList sortedIds(const QSet<QString> &ids)
{
    QStringList list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    return list;
}

// The property types a draft entry may write to, per kind of entry.
bool isSelectType(const QString &type) { return type == QLatin1String("multiSelect") || type == kSingleSelect; }

// Whether the clip already has a value for the property; an empty text
// counts as none.
bool hasValue(Connection &db, const QString &clipId, qint64 fieldId)
{
    return db.scalarInt(QStringLiteral("SELECT EXISTS (SELECT 1 FROM mediaFieldValue WHERE mediaItemId = ? AND fieldId = ?\n"
                                       "               AND (boolValue IS NOT NULL OR intValue IS NOT NULL OR NULLIF(textValue, '') IS NOT NULL))"),
                        clipId, fieldId)
               .value_or(0)
        != 0;
}

// Writes one value column of the clip's row for the property; the row's
// other columns stay.
template <typename T>
void upsertValue(Connection &db, const QString &column, const QString &clipId, qint64 fieldId, const T &value)
{
    db.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, %1) VALUES (?, ?, ?)\n"
                              "ON CONFLICT (mediaItemId, fieldId) DO UPDATE SET %1 = excluded.%1")
                   .arg(column),
               clipId, fieldId, value);
}

// Writes each entry of one value map of the draft, in ascending property id
// order, skipping entries whose property is not an AI-filled one of
// `requiredType`.
template <typename T>
void writeValues(Connection &db, const QMap<qint64, T> &values, const QString &column, const QString &requiredType,
                 const QMap<qint64, QString> &aiFieldTypes, const QString &clipId, bool replace)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (aiFieldTypes.value(it.key()) != requiredType)
            continue;
        if (!replace && hasValue(db, clipId, it.key()))
            continue;
        upsertValue(db, column, clipId, it.key(), it.value());
    }
}

} // namespace

QString ClipQuery::placeholders(qsizetype count)
{
    QString list = QStringLiteral("(");
    for (qsizetype i = 0; i < count; ++i)
        list += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return list + QLatin1Char(')');
}

void ClipQuery::write(const AIDraft &draft, const QString &clipId, bool replace, Connection &db)
{
    // The AI-filled properties with their types. A draft may name properties
    // deleted or turned manual since it was made: only these receive its
    // picks and values.
    QMap<qint64, QString> aiFieldTypes;
    db.forEach(QStringLiteral("SELECT id, type FROM field WHERE aiMode = 'ai'"),
               [&](const Statement &s) { aiFieldTypes.insert(s.int64(0), s.text(1)); });

    if (replace && !aiFieldTypes.isEmpty()) {
        const QList<qint64> fieldIds = aiFieldTypes.keys();
        const QString list = placeholders(fieldIds.size());
        Statement tags = db.prepare(QStringLiteral("DELETE FROM mediaFieldOption WHERE mediaItemId = ?\n"
                                                   "  AND optionId IN (SELECT id FROM fieldOption WHERE fieldId IN %1)")
                                        .arg(list));
        Statement values =
            db.prepare(QStringLiteral("DELETE FROM mediaFieldValue WHERE mediaItemId = ? AND fieldId IN %1").arg(list));
        for (Statement *s : {&tags, &values}) {
            s->bind(1, clipId);
            for (qsizetype i = 0; i < fieldIds.size(); ++i)
                s->bind(int(i) + 2, fieldIds.at(i));
            s->run();
        }
    }

    for (const AIDraft::TagPick &pick : draft.tags) {
        const QString type = aiFieldTypes.value(pick.fieldId);
        if (!isSelectType(type))
            continue;
        // A tag of that exact name in the property is kept as it is: the
        // table ignores the repeated insert.
        FieldOption tag;
        tag.name = pick.name;
        tag.fieldId = pick.fieldId;
        tag.insert(db);
        const std::optional<qint64> optionId = db.scalarInt(
            QStringLiteral("SELECT id FROM fieldOption WHERE name = ? AND fieldId = ?"), tag.name, pick.fieldId);
        if (!optionId)
            continue;
        if (!replace && type == kSingleSelect) {
            const bool hasOther =
                db.scalarInt(QStringLiteral("SELECT EXISTS (SELECT 1 FROM mediaFieldOption o JOIN fieldOption fo ON fo.id = o.optionId\n"
                                            "               WHERE o.mediaItemId = ? AND fo.fieldId = ? AND fo.id <> ?)"),
                             clipId, pick.fieldId, *optionId)
                    .value_or(0)
                != 0;
            if (hasOther)
                continue; // the clip keeps the tag it has
        }
        attach(*optionId, pick.fieldId, {clipId}, db);
    }

    writeValues(db, draft.bools, QStringLiteral("boolValue"), QStringLiteral("boolean"), aiFieldTypes, clipId, replace);
    writeValues(db, draft.texts, QStringLiteral("textValue"), QStringLiteral("text"), aiFieldTypes, clipId, replace);
    writeValues(db, draft.ints, QStringLiteral("intValue"), QStringLiteral("scale"), aiFieldTypes, clipId, replace);

    if (draft.name && !draft.name->isEmpty())
        db.execute(replace ? QStringLiteral("UPDATE mediaItem SET name = ? WHERE id = ?")
                           : QStringLiteral("UPDATE mediaItem SET name = ? WHERE id = ? AND name = ''"),
                   *draft.name, clipId);
    if (draft.description && !draft.description->isEmpty())
        db.execute(replace ? QStringLiteral("UPDATE mediaItem SET description = ? WHERE id = ?")
                           : QStringLiteral("UPDATE mediaItem SET description = ? WHERE id = ? AND description = ''"),
                   *draft.description, clipId);

    if (replace)
        db.execute(QStringLiteral("DELETE FROM highlight WHERE clipId = ?"), clipId);
    const qint64 base =
        db.scalarInt(QStringLiteral("SELECT COALESCE(MAX(sortIndex), -1) FROM highlight WHERE clipId = ?"), clipId)
            .value_or(-1)
        + 1;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype k = 0; k < draft.highlights.size(); ++k) {
        const AIDraft::HighlightPick &pick = draft.highlights.at(k);
        // Times as given: the tagging job has already limited them.
        Highlight highlight;
        highlight.id = makeRecordId();
        highlight.clipId = clipId;
        highlight.name = pick.title;
        highlight.inSeconds = pick.start;
        highlight.outSeconds = pick.end;
        highlight.sortIndex = base + k;
        highlight.createdAt = now;
        highlight.insert(db);
    }
}

void ClipQuery::attach(qint64 optionId, qint64 fieldId, const QSet<QString> &clipIds, Connection &db)
{
    if (clipIds.isEmpty())
        return;
    const QStringList ids = sortedIds(clipIds);
    // A property that does not exist counts as not single-select.
    const QString type = db.scalarText(QStringLiteral("SELECT type FROM field WHERE id = ?"), fieldId).value_or(QString());
    Statement link = db.prepare(QStringLiteral("INSERT OR IGNORE INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?)"));
    for (const QString &id : ids) {
        link.reset();
        link.bindAll(id, optionId);
        link.run();
    }
    if (type != kSingleSelect)
        return;
    Statement others = db.prepare(QStringLiteral("DELETE FROM mediaFieldOption WHERE optionId <> ?\n"
                                                 "    AND optionId IN (SELECT id FROM fieldOption WHERE fieldId = ?)\n"
                                                 "    AND mediaItemId IN %1")
                                      .arg(placeholders(ids.size())));
    others.bind(1, optionId);
    others.bind(2, fieldId);
    for (qsizetype i = 0; i < ids.size(); ++i)
        others.bind(int(i) + 3, ids.at(i));
    others.run();
}

void ClipQuery::moveOptions(const QList<qint64> &optionIds, qint64 toFieldId, Connection &db)
{
    for (const qint64 optionId : optionIds) {
        const std::optional<QString> name =
            db.scalarText(QStringLiteral("SELECT name FROM fieldOption WHERE id = ?"), optionId);
        if (!name)
            continue;
        const std::optional<qint64> existing = db.scalarInt(
            QStringLiteral("SELECT id FROM fieldOption WHERE fieldId = ? AND name = ? AND id <> ?"), toFieldId, *name,
            optionId);
        if (!existing) {
            db.execute(QStringLiteral("UPDATE fieldOption SET fieldId = ? WHERE id = ?"), toFieldId, optionId);
            continue;
        }
        db.execute(QStringLiteral("INSERT OR IGNORE INTO mediaFieldOption (mediaItemId, optionId)\n"
                                  "SELECT mediaItemId, ? FROM mediaFieldOption WHERE optionId = ?"),
                   *existing, optionId);
        // Its own links go with it (cascading delete).
        db.execute(QStringLiteral("DELETE FROM fieldOption WHERE id = ?"), optionId);
    }
}

void ClipQuery::touch(const QSet<QString> &clipIds, Connection &db)
{
    if (clipIds.isEmpty())
        return;
    const QStringList ids = sortedIds(clipIds);
    // The clips still new are found among those given in the index of new
    // clips, when the library has it: most clips given are no longer new,
    // and their rows are then never read.
    const QString index = ReadIndexes::exists(db, ReadIndexes::kNewClips)
        ? QStringLiteral(" INDEXED BY %1").arg(QLatin1String(ReadIndexes::kNewClips))
        : QString();
    Statement s = db.prepare(QStringLiteral("UPDATE mediaItem%1 SET status = 'draft' WHERE status = 'new' AND id IN %2")
                                 .arg(index, placeholders(ids.size())));
    for (qsizetype i = 0; i < ids.size(); ++i)
        s.bind(int(i) + 1, ids.at(i));
    s.run();
}

} // namespace frondel
