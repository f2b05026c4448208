// ClipQuery::forEachSemanticDocument and semanticDocuments: the search
// documents of clips, read with four statements whatever the number of clips
// (clip rows, tags, stored values, highlight names). Every statement is
// ordered by clip id, so they are stepped side by side and each document is
// assembled and handed on before the next clip is read.
#include "Query/ClipQuery.h"

#include "Database/Connection.h"
#include "Database/IdPool.h"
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
    // The sort index decides first; names matter only between equal indexes, so (1, "tone") comes
    // before (2, "Mood").
    if (a.sortIndex != b.sortIndex)
        return a.sortIndex < b.sortIndex;
    // UTF-16 order differs from code-point order only around surrogates.
    return a.name.toUcs4() < b.name.toUcs4();
}

QVariantList sortedIds(const QStringList &ids)
{
    // A set's iteration order is arbitrary; sorting gives the same bound list for the same ids.
    // The order of the result rows comes from ORDER BY, not from this list.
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
        // Any number other than 0 counts as yes.
        return row.int64(boolColumn) != 0 ? QStringLiteral("yes") : QStringLiteral("no");
    }
    if (type == QLatin1String("text")) {
        if (row.isNull(textColumn))
            return std::nullopt;
        const QString text = row.text(textColumn);
        // An empty text is treated like NULL and gives no value; a text of blanks is not empty and
        // is kept.
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    if (type == QLatin1String("scale")) {
        if (row.isNull(intColumn))
            return std::nullopt;
        // A stored 4 becomes "4 of 5"; the number is written as stored, with no range check.
        return QString::number(row.int64(intColumn)) + QStringLiteral(" of 5");
    }
    // Any other property type gives nothing here, and the caller then skips the row.
    return std::nullopt;
}

// UTF-16 order differs from code-point order (SQLite's order of texts)
// only where a surrogate meets a unit from U+E000 up.
bool codePointLess(const QString &a, const QString &b)
{
    // This order has to agree with the ORDER BY of the id columns. If the two differed,
    // ClipCursor::at() could skip rows of a clip still to come, or stop too early.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        const bool xs = QChar::isSurrogate(x);
        const bool ys = QChar::isSurrogate(y);
        // A surrogate stands for a code point above U+FFFF, so it sorts after any single unit.
        // U+1F600 starts with 0xD83D, which is less than 0xFF01 as a unit, yet it must come after
        // U+FF01: with x = 0xD83D, xs is true and the result is false.
        if (xs != ys && (xs ? y : x) >= 0xE000)
            return !xs;
        return x < y;
    }
    // When one text begins with the other, the shorter comes first: "ab" before "abc". Equal texts
    // give false.
    return a.size() < b.size();
}

// A statement ordered by clip id, stepped along with the clip rows.
class ClipCursor
{
public:
    // m_statement is declared before m_idColumn and so is initialised first; the column is looked
    // up in the statement already moved in, not in the emptied parameter.
    ClipCursor(Statement statement, const QString &idColumn)
        : m_statement(std::move(statement)), m_idColumn(m_statement.columnIndex(idColumn))
    {
        // Loads the first row at once, because at() tests a current row and does not fetch one for
        // a matching clip.
        advance();
    }
    const Statement &row() const { return m_statement; }
    int column(const QString &name) const { return m_statement.columnIndex(name); }
    // Whether the current row belongs to `clipId`. Rows of clips ordered
    // before it (none while every row links to a clip) are skipped.
    bool at(const QString &clipId)
    {
        // Moves forward only, so callers must ask for clips in ascending id order. With the cursor
        // on "a", asking for "c" skips that row; if the next is "d", the answer is false and the
        // "d" row waits for its own clip.
        while (m_hasRow && codePointLess(m_clipId, clipId))
            advance();
        return m_hasRow && m_clipId == clipId;
    }
    void advance()
    {
        m_hasRow = m_statement.step();
        // After the last row m_clipId keeps its old text, so it means something only while
        // m_hasRow is true. at() checks that first, and the loops below advance only after at()
        // said yes.
        if (m_hasRow)
            m_clipId = m_statement.text(m_idColumn);
    }

private:
    Statement m_statement;
    int m_idColumn;
    bool m_hasRow = false;
    QString m_clipId;
};

// One property of the clip at hand, with what orders it.
struct PropertyEntry
{
    PropertyOrder order;
    SemanticDocument::Property property;
};

} // namespace

void ClipQuery::forEachSemanticDocument(const std::optional<QSet<QString>> &ids, Connection &db,
                                        const DocumentSink &sink)
{
    // An empty set asks for no clips and an absent one for all of them, so the two must not be
    // mixed up. Without this return an empty list would go into IN.
    if (ids && ids->isEmpty())
        return;
    const QVariantList clipIds = ids ? sortedIds(QStringList(ids->cbegin(), ids->cend())) : QVariantList{};
    // Builds each of the four statements with the same restriction. `order` must begin with the
    // clip id column, since the cursors rely on it; what follows only arranges the rows within one
    // clip.
    const auto prepare = [&](const QString &sql, const QString &idColumn, const QString &order) {
        SqlFragment select(sql);
        if (ids) {
            select.append(QStringLiteral("WHERE ") + idColumn + QStringLiteral(" IN "));
            select.bindList(clipIds);
        }
        select.append(QStringLiteral("\nORDER BY ") + order);
        return select.prepare(db);
    };

    // Clip rows, archived ones included.
    Statement clips = prepare(QStringLiteral("SELECT id, name, description, filename FROM mediaItem\n"),
                              QStringLiteral("id"), QStringLiteral("id"));
    // Tags, each clip's in NOCASE order of their names.
    ClipCursor tags(
        prepare(QStringLiteral("SELECT mediaFieldOption.mediaItemId AS clipId, field.id AS fieldId,\n"
                               "       field.name AS fieldName, field.description AS fieldDescription,\n"
                               "       field.sortIndex AS sortIndex, fieldOption.name AS optionName\n"
                               "FROM mediaFieldOption\n"
                               "JOIN fieldOption ON fieldOption.id = mediaFieldOption.optionId\n"
                               "JOIN field ON field.id = fieldOption.fieldId\n"),
                QStringLiteral("mediaFieldOption.mediaItemId"),
                QStringLiteral("mediaFieldOption.mediaItemId, fieldOption.name COLLATE NOCASE")),
        QStringLiteral("clipId"));
    // Yes/no, text and scale values: one value text per property.
    ClipCursor values(
        prepare(QStringLiteral("SELECT mediaFieldValue.mediaItemId AS clipId, field.id AS fieldId,\n"
                               "       field.name AS fieldName, field.description AS fieldDescription,\n"
                               "       field.sortIndex AS sortIndex, field.type AS type,\n"
                               "       mediaFieldValue.boolValue AS boolValue, mediaFieldValue.textValue AS textValue,\n"
                               "       mediaFieldValue.intValue AS intValue\n"
                               "FROM mediaFieldValue JOIN field ON field.id = mediaFieldValue.fieldId\n"),
                QStringLiteral("mediaFieldValue.mediaItemId"), QStringLiteral("mediaFieldValue.mediaItemId")),
        QStringLiteral("clipId"));
    // Highlight names in highlight order.
    ClipCursor highlights(prepare(QStringLiteral("SELECT clipId, name FROM highlight\n"), QStringLiteral("clipId"),
                                  QStringLiteral("clipId, sortIndex, inSeconds")),
                          QStringLiteral("clipId"));

    // Positions stay the same for the life of a statement, so they are looked up once here and not
    // for every row.
    const int clipId = clips.columnIndex(QStringLiteral("id"));
    const int clipName = clips.columnIndex(QStringLiteral("name"));
    const int clipDescription = clips.columnIndex(QStringLiteral("description"));
    const int clipFilename = clips.columnIndex(QStringLiteral("filename"));
    const int tagField = tags.column(QStringLiteral("fieldId"));
    const int tagFieldName = tags.column(QStringLiteral("fieldName"));
    const int tagFieldDescription = tags.column(QStringLiteral("fieldDescription"));
    const int tagSortIndex = tags.column(QStringLiteral("sortIndex"));
    const int tagName = tags.column(QStringLiteral("optionName"));
    const int valueField = values.column(QStringLiteral("fieldId"));
    const int valueFieldName = values.column(QStringLiteral("fieldName"));
    const int valueFieldDescription = values.column(QStringLiteral("fieldDescription"));
    const int valueSortIndex = values.column(QStringLiteral("sortIndex"));
    const int valueType = values.column(QStringLiteral("type"));
    const int boolValue = values.column(QStringLiteral("boolValue"));
    const int textValue = values.column(QStringLiteral("textValue"));
    const int intValue = values.column(QStringLiteral("intValue"));
    const int highlightName = highlights.column(QStringLiteral("name"));

    std::vector<PropertyEntry> properties; // of the clip at hand
    // A linear search over one clip's properties. The pointer is good only until the next
    // push_back, which may move the entries.
    const auto entryOf = [&](qint64 fieldId) -> PropertyEntry * {
        for (PropertyEntry &entry : properties) {
            if (entry.property.fieldId == fieldId)
                return &entry;
        }
        return nullptr;
    };

    while (clips.step()) {
        ClipDocument clip{IdPool::shared(clips.text(clipId)), {}};
        // A reference into `clip`, so everything filled in below leaves with it when it is moved
        // to the sink.
        SemanticDocument &document = clip.document;
        document.name = clips.text(clipName);
        document.description = clips.text(clipDescription);
        document.filename = clips.text(clipFilename);

        properties.clear();
        // Takes all rows of this clip and leaves the cursor on the first row of a later one. Each
        // of the three cursors must be drained like this before the next clip is read.
        for (; tags.at(clip.id); tags.advance()) {
            const Statement &row = tags.row();
            const qint64 field = row.int64(tagField);
            // Tags of one property gather in a single entry: "calm" and "dark" of the same field
            // give one property with two values, in the order the query returned them.
            PropertyEntry *entry = entryOf(field);
            if (!entry) {
                const QString name = row.text(tagFieldName);
                properties.push_back(PropertyEntry{
                    PropertyOrder{row.int64(tagSortIndex), name},
                    SemanticDocument::Property{name, row.text(tagFieldDescription), {}, field, false}});
                // Taken after the push_back, which may have moved the vector's storage.
                entry = &properties.back();
            }
            entry->property.values.append(row.text(tagName));
        }
        for (; values.at(clip.id); values.advance()) {
            const Statement &row = values.row();
            const QString type = row.text(valueType);
            std::optional<QString> text = valueText(type, row, boolValue, textValue, intValue);
            // The loop still advances on continue. An entry already made from tags keeps its
            // values, since the replacement below is not reached.
            if (!text)
                continue;
            const qint64 field = row.int64(valueField);
            const QString name = row.text(valueFieldName);
            // The last member is true for text properties alone; yes/no and scale values get
            // false, as tags do above.
            PropertyEntry entry{PropertyOrder{row.int64(valueSortIndex), name},
                                SemanticDocument::Property{name, row.text(valueFieldDescription), {*text}, field,
                                                           type == QLatin1String("text")}};
            // A stored value replaces the whole entry of its field, tag values included, which is
            // why this loop runs after the one for tags. A second value row of the same field
            // replaces the first.
            if (PropertyEntry *existing = entryOf(field))
                *existing = std::move(entry);
            else
                properties.push_back(std::move(entry));
        }
        std::sort(properties.begin(), properties.end(), [](const PropertyEntry &a, const PropertyEntry &b) {
            // Each field has one entry by now and both loops set fieldId, so the dereference holds
            // and no two entries tie.
            if (a.order.sortIndex == b.order.sortIndex && a.order.name == b.order.name)
                return *a.property.fieldId < *b.property.fieldId; // a strict order even for equal facts
            return comesBefore(a.order, b.order);
        });
        document.properties.reserve(qsizetype(properties.size()));
        // The entries are left moved-from; properties.clear() drops them before the next clip uses
        // the vector.
        for (PropertyEntry &entry : properties)
            document.properties.append(std::move(entry.property));

        for (; highlights.at(clip.id); highlights.advance()) {
            QString name = highlights.row().text(highlightName);
            // A highlight without a name adds nothing to the document.
            if (!name.isEmpty())
                document.highlightNames.append(std::move(name));
        }
        // The sink takes the clip by move, so it is not used afterwards. Returning false ends the
        // whole walk, leaving later clips unread.
        if (!sink(std::move(clip)))
            return;
    }
}

QList<ClipDocument> ClipQuery::semanticDocuments(const std::optional<QSet<QString>> &ids, Connection &db)
{
    QList<ClipDocument> documents;
    forEachSemanticDocument(ids, db, [&](ClipDocument &&document) {
        documents.append(std::move(document));
        // Always asks for more, so every document is collected, in clip id order.
        return true;
    });
    // One document or none has no order to settle, which saves the second query.
    if (documents.size() < 2)
        return documents;

    // Oldest import first.
    QHash<QString, qsizetype> rank;
    rank.reserve(documents.size());
    {
        SqlFragment select(QStringLiteral("SELECT id FROM mediaItem "));
        if (ids) {
            select.append(QStringLiteral("WHERE id IN "));
            select.bindList(sortedIds(QStringList(ids->cbegin(), ids->cend())));
        }
        select.append(QStringLiteral("\nORDER BY importedAt"));
        Statement s = select.prepare(db);
        // The size is read before the insertion, so the oldest clip gets 0, the next 1 and so on.
        // Clips imported at the same moment still get different ranks.
        while (s.step())
            rank.insert(s.text(0), rank.size());
    }
    std::stable_sort(documents.begin(), documents.end(), [&](const ClipDocument &a, const ClipDocument &b) {
        // A document whose id this query did not return gets -1 and goes to the front. Several of
        // those compare equal, and the stable sort keeps them in the id order they arrived in.
        return rank.value(a.id, -1) < rank.value(b.id, -1);
    });
    return documents;
}

} // namespace frondel
