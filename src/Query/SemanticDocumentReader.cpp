// ClipQuery::semanticDocuments: the search documents of clips, read with
// four statements whatever the number of clips (clip rows, tags, stored
// values, highlight names) and grouped by clip and property in memory.
#include "Query/ClipQuery.h"

#include "Database/Connection.h"
#include "Database/Statement.h"

#include <algorithm>

namespace frondel {

namespace {

// What orders a clip's properties: the property's sort index, then its name
// by code points (so "Mood" < "mood" < "tone").
struct PropertyOrder
{
    qint64 sortIndex = 0;
    QString name;
};

bool comesBefore(const PropertyOrder &a, const PropertyOrder &b)
{
    if (a.sortIndex != b.sortIndex)
        return a.sortIndex < b.sortIndex;
    // UTF-16 order differs from code-point order only around surrogates.
    return a.name.toUcs4() < b.name.toUcs4();
}

QVariantList sortedIds(const QStringList &ids)
{
    QStringList sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    QVariantList values;
    values.reserve(sorted.size());
    for (const QString &id : sorted)
        values.append(QVariant(id));
    return values;
}

// The value text of one stored value row, or nothing when the row gives no
// text for its property type.
std::optional<QString> valueText(const QString &type, const Statement &row, int boolColumn, int textColumn,
                                 int intColumn)
{
    if (type == QLatin1String("boolean")) {
        if (row.isNull(boolColumn))
            return std::nullopt;
        return row.int64(boolColumn) != 0 ? QStringLiteral("yes") : QStringLiteral("no");
    }
    if (type == QLatin1String("text")) {
        if (row.isNull(textColumn))
            return std::nullopt;
        const QString text = row.text(textColumn);
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    if (type == QLatin1String("scale")) {
        if (row.isNull(intColumn))
            return std::nullopt;
        return QString::number(row.int64(intColumn)) + QStringLiteral(" of 5");
    }
    return std::nullopt;
}

} // namespace

QList<ClipDocument> ClipQuery::semanticDocuments(const std::optional<QSet<QString>> &ids, Connection &db)
{
    struct ClipRow
    {
        QString id;
        QString name;
        QString description;
        QString filename;
    };

    // 1. Clip rows, archived ones included, oldest import first.
    QList<ClipRow> clips;
    {
        SqlFragment select(QStringLiteral("SELECT id, name, description, filename FROM mediaItem "));
        if (ids) {
            select.append(QStringLiteral("WHERE mediaItem.id IN "));
            select.bindList(sortedIds(QStringList(ids->begin(), ids->end())));
        }
        select.append(QStringLiteral("\nORDER BY importedAt"));
        Statement s = select.prepare(db);
        const int id = s.columnIndex(QStringLiteral("id"));
        const int name = s.columnIndex(QStringLiteral("name"));
        const int description = s.columnIndex(QStringLiteral("description"));
        const int filename = s.columnIndex(QStringLiteral("filename"));
        while (s.step())
            clips.append(ClipRow{s.text(id), s.text(name), s.text(description), s.text(filename)});
    }
    if (clips.isEmpty())
        return {};

    // 2. The restriction of the next statements to the clips just read.
    SqlFragment restriction;
    QVariantList clipIds;
    if (ids) {
        QStringList read;
        read.reserve(clips.size());
        for (const ClipRow &clip : clips)
            read.append(clip.id);
        clipIds = sortedIds(read);
        restriction.append(QStringLiteral("WHERE mediaItemId IN "));
        restriction.bindList(clipIds);
    }

    // Properties by clip, then by property id; ordering facts by property.
    QHash<QString, QHash<qint64, SemanticDocument::Property>> properties;
    QHash<qint64, PropertyOrder> orderOf;

    // 3. Tags, each property's names in NOCASE order.
    {
        SqlFragment select(QStringLiteral(
            "SELECT mediaFieldOption.mediaItemId AS clipId, field.id AS fieldId, field.name AS fieldName,\n"
            "       field.description AS fieldDescription, field.sortIndex AS sortIndex,\n"
            "       fieldOption.name AS optionName\n"
            "FROM mediaFieldOption\n"
            "JOIN fieldOption ON fieldOption.id = mediaFieldOption.optionId\n"
            "JOIN field ON field.id = fieldOption.fieldId\n"));
        select.append(restriction);
        select.append(QStringLiteral("\nORDER BY fieldOption.name COLLATE NOCASE"));
        Statement s = select.prepare(db);
        const int clipId = s.columnIndex(QStringLiteral("clipId"));
        const int fieldId = s.columnIndex(QStringLiteral("fieldId"));
        const int fieldName = s.columnIndex(QStringLiteral("fieldName"));
        const int fieldDescription = s.columnIndex(QStringLiteral("fieldDescription"));
        const int sortIndex = s.columnIndex(QStringLiteral("sortIndex"));
        const int optionName = s.columnIndex(QStringLiteral("optionName"));
        while (s.step()) {
            const qint64 field = s.int64(fieldId);
            const QString name = s.text(fieldName);
            orderOf.insert(field, PropertyOrder{s.int64(sortIndex), name});
            QHash<qint64, SemanticDocument::Property> &ofClip = properties[s.text(clipId)];
            auto property = ofClip.find(field);
            if (property == ofClip.end())
                property = ofClip.insert(field, SemanticDocument::Property{name, s.text(fieldDescription), {},
                                                                           field, false});
            property->values.append(s.text(optionName));
        }
    }

    // 4. Yes/no, text and scale values: one value text per property.
    {
        SqlFragment select(QStringLiteral(
            "SELECT mediaFieldValue.mediaItemId AS clipId, field.id AS fieldId, field.name AS fieldName,\n"
            "       field.description AS fieldDescription, field.sortIndex AS sortIndex, field.type AS type,\n"
            "       mediaFieldValue.boolValue AS boolValue, mediaFieldValue.textValue AS textValue,\n"
            "       mediaFieldValue.intValue AS intValue\n"
            "FROM mediaFieldValue JOIN field ON field.id = mediaFieldValue.fieldId\n"));
        select.append(restriction);
        Statement s = select.prepare(db);
        const int clipId = s.columnIndex(QStringLiteral("clipId"));
        const int fieldId = s.columnIndex(QStringLiteral("fieldId"));
        const int fieldName = s.columnIndex(QStringLiteral("fieldName"));
        const int fieldDescription = s.columnIndex(QStringLiteral("fieldDescription"));
        const int sortIndex = s.columnIndex(QStringLiteral("sortIndex"));
        const int type = s.columnIndex(QStringLiteral("type"));
        const int boolValue = s.columnIndex(QStringLiteral("boolValue"));
        const int textValue = s.columnIndex(QStringLiteral("textValue"));
        const int intValue = s.columnIndex(QStringLiteral("intValue"));
        while (s.step()) {
            const QString fieldType = s.text(type);
            std::optional<QString> value = valueText(fieldType, s, boolValue, textValue, intValue);
            if (!value)
                continue;
            const qint64 field = s.int64(fieldId);
            const QString name = s.text(fieldName);
            orderOf.insert(field, PropertyOrder{s.int64(sortIndex), name});
            properties[s.text(clipId)].insert(
                field, SemanticDocument::Property{name, s.text(fieldDescription), {*value}, field,
                                                  fieldType == QLatin1String("text")});
        }
    }

    // 5. Highlight names in highlight order, unnamed ones left out.
    QHash<QString, QStringList> highlightNames;
    {
        SqlFragment select(QStringLiteral("SELECT clipId, name FROM highlight "));
        if (ids) {
            select.append(QStringLiteral("WHERE clipId IN "));
            select.bindList(clipIds);
        }
        select.append(QStringLiteral("\nORDER BY sortIndex, inSeconds"));
        Statement s = select.prepare(db);
        const int clipId = s.columnIndex(QStringLiteral("clipId"));
        const int name = s.columnIndex(QStringLiteral("name"));
        while (s.step()) {
            QString highlight = s.text(name);
            if (!highlight.isEmpty())
                highlightNames[s.text(clipId)].append(std::move(highlight));
        }
    }

    // 6. Assembly, in the order of the clip rows.
    QList<ClipDocument> documents;
    documents.reserve(clips.size());
    for (ClipRow &clip : clips) {
        SemanticDocument document;
        document.name = std::move(clip.name);
        document.filename = std::move(clip.filename);
        document.description = std::move(clip.description);
        const auto ofClip = properties.constFind(clip.id);
        if (ofClip != properties.constEnd()) {
            QList<qint64> fields = ofClip->keys();
            std::sort(fields.begin(), fields.end(), [&](qint64 a, qint64 b) {
                const PropertyOrder &oa = orderOf[a];
                const PropertyOrder &ob = orderOf[b];
                if (oa.sortIndex == ob.sortIndex && oa.name == ob.name)
                    return a < b; // a strict order even for equal facts
                return comesBefore(oa, ob);
            });
            document.properties.reserve(fields.size());
            for (const qint64 field : fields)
                document.properties.append(ofClip->value(field));
        }
        document.highlightNames = highlightNames.value(clip.id);
        documents.append(ClipDocument{std::move(clip.id), std::move(document)});
    }
    return documents;
}

} // namespace frondel
