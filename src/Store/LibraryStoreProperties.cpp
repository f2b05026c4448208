// LibraryStore: property operations, moving tags between properties, clip
// values and the catalog views over the published properties.
//
// A select property holds tags; a yes/no, text or scale property holds at
// most one value per clip (mediaFieldValue, keyed by clip and property).
// Built-in properties (isDefault) are never edited or deleted here, though
// they can be renamed and reordered like any other.
#include "Store/LibraryStore.h"

#include "Database/AppDatabase.h"
#include "Database/ReadIndexes.h"
#include "Query/ClipQuery.h"
#include "Library/Library.h"
#include "Store/ClipProperties.h"
#include "Store/LibraryStoreEditing.h"
#include "Store/ValueWriteQueue.h"
#include "Models/MediaFieldValue.h"


namespace frondel {

using editing::trimmedName;
using editing::trimmedText;

namespace {

// The ids as one JSON array of strings (json_each), in ascending order,
// whatever their number: a statement over it walks the clips' keys in
// order.
QString idArray(const QSet<QString> &itemIDs)
{
    const QStringList sorted = editing::sortedIds(itemIDs);
    qsizetype length = 2;
    for (const QString &id : sorted)
        length += id.size() + 3;
    QString out;
    out.reserve(length);
    out += QLatin1Char('[');
    for (const QString &id : sorted) {
        if (out.size() > 1)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        for (const QChar ch : id) {
            if (ch == u'"' || ch == u'\\') {
                out += QLatin1Char('\\');
                out += ch;
            } else if (ch.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(uint(ch.unicode()), 4, 16, QLatin1Char('0'));
            } else {
                out += ch;
            }
        }
        out += QLatin1Char('"');
    }
    out += QLatin1Char(']');
    return out;
}

// Moves the clips of `ids` (idArray()) that are still new and meet
// `condition` (SQL on the clip's mediaItem row, its parameters from ?2 on)
// to draft. Run before the write the condition foresees: only a clip whose
// stored value will really change counts as edited by a person. The clips
// still new are few, found in their own index when the library has it.
void touchWhere(Connection &c, const QString &ids, const QString &condition,
                const std::function<void(Statement &)> &bindCondition)
{
    const QString index = ReadIndexes::exists(c, ReadIndexes::kNewClips)
                              ? QStringLiteral(" INDEXED BY %1").arg(QLatin1String(ReadIndexes::kNewClips))
                              : QString();
    Statement s = c.prepare(QStringLiteral("UPDATE mediaItem%1 SET status = 'draft'\n"
                                           "WHERE status = 'new' AND id IN (SELECT value FROM json_each(?1)) AND (%2)")
                                .arg(index, condition));
    s.bind(1, ids);
    bindCondition(s);
    s.run();
}

// Writes `value` (its fieldId and values) for every clip of `ids`
// (idArray()), or clears the property's value when absent, and moves the
// clips whose stored value really changes from new to draft. Inside the
// caller's write transaction; any thread.
void writeValues(Connection &c, qint64 fieldId, const QString &ids, const std::optional<MediaFieldValue> &value)
{
    // One statement for every clip, so a value given to a thousand clips
    // is one step of SQLite rather than a thousand. The ids travel as one
    // JSON array, whatever their number.
    const auto bindValue = [&](Statement &s, int at) {
        s.bind(at, value->fieldId);
        if (value->boolValue)
            s.bind(at + 1, *value->boolValue);
        else
            s.bind(at + 1, Null{});
        if (value->textValue)
            s.bind(at + 2, *value->textValue);
        else
            s.bind(at + 2, Null{});
        if (value->intValue)
            s.bind(at + 3, *value->intValue);
        else
            s.bind(at + 3, Null{});
    };
    if (value) {
        // A clip changes unless it already holds this very value.
        touchWhere(c, ids,
                   QStringLiteral("NOT EXISTS (SELECT 1 FROM mediaFieldValue v WHERE v.mediaItemId = mediaItem.id\n"
                                  "  AND v.fieldId = ?2 AND v.boolValue IS ?3 AND v.textValue IS ?4 AND v.intValue IS ?5)"),
                   [&](Statement &s) { bindValue(s, 2); });
        // A stored row changes in place (replacing it would also move it
        // in the table and its key index), and only when it differs.
        Statement s = c.prepare(QStringLiteral(
            "INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue, textValue, intValue)\n"
            "SELECT value, ?, ?, ?, ? FROM json_each(?) WHERE true\n"
            "ON CONFLICT (mediaItemId, fieldId) DO UPDATE SET boolValue = excluded.boolValue,\n"
            "  textValue = excluded.textValue, intValue = excluded.intValue\n"
            "WHERE boolValue IS NOT excluded.boolValue OR textValue IS NOT excluded.textValue\n"
            "  OR intValue IS NOT excluded.intValue"));
        bindValue(s, 1);
        s.bind(5, ids);
        s.run();
    } else {
        // A clip changes when it holds a value.
        touchWhere(c, ids,
                   QStringLiteral("EXISTS (SELECT 1 FROM mediaFieldValue v WHERE v.mediaItemId = mediaItem.id\n"
                                  "  AND v.fieldId = ?2)"),
                   [&](Statement &s) { s.bind(2, fieldId); });
        Statement s = c.prepare(QStringLiteral(
            "DELETE FROM mediaFieldValue\n"
            "WHERE fieldId = ? AND mediaItemId IN (SELECT value FROM json_each(?))"));
        s.bind(1, fieldId);
        s.bind(2, ids);
        s.run();
    }
}

// Gives every clip of `ids` (idArray()) the description as typed, where it
// differs; touches those clips. Inside the caller's write transaction; any
// thread.
void writeDescriptions(Connection &c, const QString &ids, const QString &description)
{
    touchWhere(c, ids, QStringLiteral("description IS NOT ?2"), [&](Statement &s) { s.bind(2, description); });
    Statement s = c.prepare(QStringLiteral(
        "UPDATE mediaItem SET description = ?1\n"
        "WHERE id IN (SELECT value FROM json_each(?2)) AND description IS NOT ?1"));
    s.bind(1, description);
    s.bind(2, ids);
    s.run();
}

// Gives every clip of `ids` (idArray()) the name as setName() stores it
// (trimmed; a name equal to the clip's file name as no name), where the
// clip's name is neither the name as typed nor that stored form; touches
// those clips. Inside the caller's write transaction; any thread.
void writeNames(Connection &c, const QString &ids, const QString &typed)
{
    // ?1 the ids (touchWhere()'s own), ?2 the stored form, ?3 as typed.
    const QString differs = QStringLiteral("name IS NOT ?3 AND name IS NOT (CASE WHEN filename = ?2 THEN '' ELSE ?2 END)");
    const auto bindNames = [&](Statement &s) {
        s.bind(2, trimmedName(typed));
        s.bind(3, typed);
    };
    touchWhere(c, ids, differs, bindNames);
    Statement s = c.prepare(QStringLiteral("UPDATE mediaItem SET name = CASE WHEN filename = ?2 THEN '' ELSE ?2 END\n"
                                           "WHERE id IN (SELECT value FROM json_each(?1)) AND %1")
                                .arg(differs));
    s.bind(1, ids);
    bindNames(s);
    s.run();
}

// The failures of the steps of one draft write, each with its title, in the
// order met. Filled on the writer's thread, read once the write has landed.
using StepFailures = QList<std::pair<QString, std::exception_ptr>>;

// Runs `body` as one step of a bigger transaction: a failure rolls back the
// step alone and is recorded under `title`; the transaction goes on.
void runStep(Connection &c, StepFailures &failures, const QString &title, const std::function<void()> &body)
{
    c.execute(QStringLiteral("SAVEPOINT draftStep"));
    try {
        body();
    } catch (...) {
        failures.append({title, std::current_exception()});
        c.execute(QStringLiteral("ROLLBACK TO draftStep"));
    }
    c.execute(QStringLiteral("RELEASE draftStep"));
}

} // namespace

void LibraryStore::createField(const QString &name, FieldType type, const QString &description,
                               ScaleSymbol scaleSymbol, FieldAIMode aiMode, bool multiline)
{
    assertGuiThread();
    const QString trimmed = trimmedName(name);
    if (!m_library || trimmed.isEmpty())
        return;
    Field field;
    field.name = trimmed;
    field.type = type;
    field.description = trimmedText(description);
    // After deletions this can equal an existing property's position; the
    // catalog then orders the two by name.
    field.sortIndex = m_fields.size();
    field.scaleSymbol = scaleSymbol;
    field.aiMode = aiMode;
    field.multiline = type == FieldType::Text && multiline;
    performWrite(
        QStringLiteral("Couldn't Create Field"),
        [&](Connection &c) {
            editing::withMessage(QStringLiteral("A field named “%1” may already exist.").arg(trimmed),
                                 [&]() { field.insert(c); });
        },
        [&]() { reloadCatalogAndCounts(); });
}

void LibraryStore::updateField(const Field &field)
{
    assertGuiThread();
    if (!m_library || !field.id || field.isDefault)
        return;
    performWrite(
        QStringLiteral("Couldn't Update Field"),
        [&](Connection &c) {
            // Written as given: a changed type keeps the property's tags and
            // values as they are.
            editing::withMessage(QStringLiteral("A field named “%1” may already exist.").arg(field.name),
                                 [&]() { field.update(c); });
        },
        [&]() {
            reloadCatalogAndCounts();
            scheduleFuzzyRebuild();
        });
}

void LibraryStore::renameField(const Field &field, const QString &name)
{
    assertGuiThread();
    const QString trimmed = trimmedName(name);
    if (!m_library || trimmed.isEmpty() || trimmed == field.name)
        return;
    Field renamed = field;
    renamed.name = trimmed;
    performWrite(
        QStringLiteral("Couldn't Rename Category"),
        [&](Connection &c) {
            editing::withMessage(QStringLiteral("A category named “%1” may already exist.").arg(trimmed),
                                 [&]() { renamed.update(c); });
        },
        [&]() {
            reloadCatalogAndCounts();
            scheduleFuzzyRebuild();
        });
}

void LibraryStore::deleteField(const Field &field)
{
    assertGuiThread();
    if (!m_library || !field.id || field.isDefault)
        return;
    const qint64 id = *field.id;
    performWrite(
        QStringLiteral("Couldn't Delete Category"),
        [&](Connection &c) {
            // Its tags survive as loose tags. The loose Tags property is made
            // when the library has none, even for a property without tags.
            qint64 looseTags = Field::tagsFieldId(c);
            if (looseTags == id) {
                // Deleting the loose Tags property itself: it gives up its
                // role (and its name, which the next one may take), so that
                // another loose Tags property is found or made to receive
                // its tags. A property already named "<name> (removed)"
                // fails this on the unique name.
                c.execute(QStringLiteral("UPDATE field SET role = NULL, name = name || ' (removed)' WHERE id = ?"), id);
                looseTags = Field::tagsFieldId(c);
            }
            QList<qint64> tagIds;
            c.forEach(
                QStringLiteral("SELECT id FROM fieldOption WHERE fieldId = ?"),
                [&](const Statement &s) { tagIds.append(s.int64(0)); }, id);
            ClipQuery::moveOptions(tagIds, looseTags, c);
            Field::deleteOne(c, id); // its values go by cascade
        },
        [&]() {
            reload();
            reloadCatalogAndCounts();
            pruneLivePredicates();
            scheduleFuzzyRebuild();
        });
}

void LibraryStore::reorderFields(const QList<Field> &fields)
{
    assertGuiThread();
    if (!m_library)
        return;
    performWrite(
        QStringLiteral("Couldn't Reorder Properties"),
        [&](Connection &c) {
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (fields.at(i).sortIndex == i)
                    continue;
                Field moved = fields.at(i);
                moved.sortIndex = i;
                moved.update(c);
            }
        },
        [&]() {
            reloadCatalogAndCounts();
            reload();
        });
}

void LibraryStore::setField(const std::optional<Field> &field, const FieldOption &tag)
{
    assertGuiThread();
    if (!tag.id)
        return;
    moveTags(field, {*tag.id}, QStringLiteral("Couldn't Move Tag"));
}

void LibraryStore::setFieldForTagIDs(const std::optional<Field> &field, const QList<qint64> &tagIDs)
{
    assertGuiThread();
    if (tagIDs.isEmpty())
        return;
    moveTags(field, tagIDs, QStringLiteral("Couldn't Move Tags"));
}

void LibraryStore::moveTags(const std::optional<Field> &field, const QList<qint64> &tagIDs, const QString &failureTitle)
{
    if (!m_library)
        return;
    bool refused = false;
    performWrite(
        failureTitle,
        [&](Connection &c) {
            const qint64 target = field && field->id ? *field->id : Field::tagsFieldId(c);
            // Nothing shows a tag inside a yes/no, text or scale property:
            // such a move would hide the tags and their links.
            if (editing::holdsValuesOnly(c, target)) {
                refused = true;
                return;
            }
            ClipQuery::moveOptions(tagIDs, target, c);
        },
        [&]() {
            if (refused)
                return;
            reloadCatalogAndCounts();
            scheduleFuzzyRebuild();
            reload();
        });
}

void LibraryStore::setValue(const std::optional<PropertyValue> &value, const Field &field,
                            const QSet<QString> &itemIDs)
{
    assertGuiThread();
    if (const std::optional<std::optional<MediaFieldValue>> row = scalarWrite(field, value))
        writeScalarInBackground(field, itemIDs, *row);
}

std::optional<std::optional<MediaFieldValue>> LibraryStore::scalarWrite(const Field &field,
                                                                        const std::optional<PropertyValue> &value)
{
    if (isSelect(field.type))
        return std::nullopt;
    if (!value)
        return std::optional<MediaFieldValue>(); // clear
    MediaFieldValue row;
    row.fieldId = field.id.value_or(-1);
    switch (value->kind()) {
    case PropertyValue::Kind::Bool:
        if (field.type != FieldType::Boolean)
            return std::nullopt;
        row.boolValue = value->boolValue();
        break;
    case PropertyValue::Kind::Text: {
        if (field.type != FieldType::Text)
            return std::nullopt;
        const QString text = trimmedText(value->textValue());
        if (text.isEmpty())
            return std::optional<MediaFieldValue>(); // blank text clears the value
        row.textValue = text;
        break;
    }
    case PropertyValue::Kind::Int:
        if (field.type != FieldType::Scale)
            return std::nullopt;
        row.intValue = value->intValue();
        break;
    }
    return std::optional<MediaFieldValue>(row);
}

void LibraryStore::writeScalar(const Field &field, const QSet<QString> &itemIDs,
                               const std::optional<MediaFieldValue> &value)
{
    assertGuiThread();
    if (storeScalar(field, itemIDs, value))
        refreshFuzzyEntries(itemIDs);
}

bool LibraryStore::storeScalar(const Field &field, const QSet<QString> &itemIDs,
                               const std::optional<MediaFieldValue> &value)
{
    if (!m_library || !field.id || itemIDs.isEmpty())
        return false;
    return performWrite(QStringLiteral("Couldn't Save Value"),
                        [&](Connection &c) { writeValues(c, *field.id, idArray(itemIDs), value); });
}

void LibraryStore::writeScalarInBackground(const Field &field, const QSet<QString> &itemIDs,
                                           const std::optional<MediaFieldValue> &value, std::function<void()> landed)
{
    assertGuiThread();
    if (!m_library || !field.id || itemIDs.isEmpty())
        return;
    ValueWriteQueue::Write write{m_library->database(), *field.id, itemIDs, value};
    valueWrites().submit(std::move(write), [this, landed = std::move(landed)](const ValueWriteQueue::Write &written,
                                                                             std::exception_ptr error) {
        // Landed in a library that is no longer the open one: nothing of it
        // is shown here.
        if (!m_library || m_library->database() != written.database)
            return;
        if (error)
            setPresentedError(AppError::make(QStringLiteral("Couldn't Save Value"), describe(error)));
        else
            refreshFuzzyEntries(written.clipIDs);
        if (landed)
            landed();
    });
}

void LibraryStore::applyDraftWrite(DraftWrite draft, std::function<void()> landed)
{
    assertGuiThread();
    if (!m_library || draft.itemIDs.isEmpty())
        return;
    ValueWriteQueue::Write write;
    write.database = m_library->database();
    write.clipIDs = draft.itemIDs;
    for (const auto &[field, value] : std::as_const(draft.values)) {
        if (field.id)
            write.values.push_back(ValueWriteQueue::Write{write.database, *field.id, draft.itemIDs, value, {}, {}});
    }
    auto failures = std::make_shared<StepFailures>();
    write.run = [draft = std::move(draft), failures](Connection &c) {
        // In the order the store's own operations would run, each one step.
        failures->clear();
        // The ids are written out once for every step that takes them.
        const QString ids = draft.values.isEmpty() && !draft.description && !draft.name ? QString()
                                                                                        : idArray(draft.itemIDs);
        for (const FieldOption &tag : draft.removedTags) {
            if (tag.id)
                runStep(c, *failures, QStringLiteral("Couldn't Remove Tag"),
                        [&]() { editing::detachTag(c, *tag.id, draft.itemIDs); });
        }
        for (const FieldOption &tag : draft.addedTags) {
            const QString name = trimmedName(tag.name);
            if (!name.isEmpty())
                runStep(c, *failures, QStringLiteral("Couldn't Add Tag"),
                        [&]() { editing::attachTag(c, name, tag.fieldId, draft.itemIDs); });
        }
        for (const auto &[field, value] : draft.values) {
            if (field.id)
                runStep(c, *failures, QStringLiteral("Couldn't Save Value"),
                        [&]() { writeValues(c, *field.id, ids, value); });
        }
        if (draft.description)
            runStep(c, *failures, QStringLiteral("Couldn't Save Changes"),
                    [&]() { writeDescriptions(c, ids, *draft.description); });
        if (draft.name)
            runStep(c, *failures, QStringLiteral("Couldn't Save Changes"),
                    [&]() { writeNames(c, ids, *draft.name); });
    };
    valueWrites().submit(std::move(write), [this, failures, landed = std::move(landed)](
                                               const ValueWriteQueue::Write &written, std::exception_ptr error) {
        // Landed in a library that is no longer the open one: nothing of it
        // is shown here.
        if (!m_library || m_library->database() != written.database)
            return;
        if (error) {
            setPresentedError(AppError::make(QStringLiteral("Couldn't Save Changes"), describe(error)));
        } else {
            // Each step's failure shows as its own operation's would; the
            // last one stays.
            for (const auto &[title, failure] : std::as_const(*failures))
                setPresentedError(AppError::make(title, describe(failure)));
            refreshFuzzyEntries(written.clipIDs);
            reloadCatalogAndCounts();
            reloadClips(written.clipIDs);
        }
        if (landed)
            landed();
    });
}

ValueWriteQueue &LibraryStore::valueWrites()
{
    if (!m_valueWrites) {
        m_valueWrites = new ValueWriteQueue(
            [](Connection &c, const ValueWriteQueue::Write &write) {
                writeValues(c, write.fieldId, idArray(write.clipIDs), write.value);
            },
            this);
        connect(m_valueWrites, &ValueWriteQueue::changed, this, &LibraryStore::valueWritesChanged);
    }
    return *m_valueWrites;
}

void LibraryStore::runWaitingValueWrites()
{
    if (m_valueWrites)
        m_valueWrites->runWaitingHere();
}

bool LibraryStore::isWritingValues() const
{
    return m_valueWrites && m_valueWrites->isWriting();
}

bool LibraryStore::hasValuesOnTheirWay() const
{
    return m_valueWrites && m_library && m_valueWrites->laysOverValues(m_library->database().get());
}

int LibraryStore::valueWritesGeneration() const
{
    return m_valueWrites ? m_valueWrites->generation() : 0;
}

QHash<qint64, QList<EffectiveValue>> LibraryStore::fieldValues(const QSet<QString> &clipIDs) const
{
    assertGuiThread();
    if (!m_library || clipIDs.isEmpty())
        return {};
    QList<MediaFieldValue> rows;
    try {
        rows = m_library->database()->read([&](Connection &c) { return ClipProperties::valueRows(c, clipIDs); });
    } catch (...) {
        return {}; // the panels show no values rather than an alert
    }
    return valuesOnceWritten(clipIDs, std::move(rows));
}

QHash<qint64, QList<EffectiveValue>> LibraryStore::valuesOnceWritten(const QSet<QString> &clipIDs,
                                                                      QList<MediaFieldValue> rows) const
{
    assertGuiThread();
    // What the clips hold once the value writes under way have landed.
    if (m_valueWrites && m_library)
        m_valueWrites->overlay(m_library->database().get(), clipIDs, rows);
    return ClipProperties::byField(rows);
}

std::function<void(const QSet<QString> &, QList<MediaFieldValue> &)> LibraryStore::valueOverlay() const
{
    assertGuiThread();
    if (!m_valueWrites || !m_library)
        return [](const QSet<QString> &, QList<MediaFieldValue> &) {};
    return [overlay = m_valueWrites->pendingOver(m_library->database().get())](
               const QSet<QString> &clipIDs, QList<MediaFieldValue> &rows) { overlay.layOver(clipIDs, rows); };
}

QList<Field> LibraryStore::fields(bool manualOnly) const
{
    if (!manualOnly)
        return m_fields;
    QList<Field> manual;
    for (const Field &field : m_fields) {
        if (field.aiMode == FieldAIMode::Manual)
            manual.append(field);
    }
    return manual;
}

QList<Field> LibraryStore::scalarFields() const
{
    QList<Field> scalar;
    for (const Field &field : m_fields) {
        if (!isSelect(field.type))
            scalar.append(field);
    }
    return scalar;
}

QList<Field> LibraryStore::selectFields() const
{
    QList<Field> select;
    for (const Field &field : m_fields) {
        if (isSelect(field.type))
            select.append(field);
    }
    return select;
}

} // namespace frondel
