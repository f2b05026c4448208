// LibraryStore: copying one clip's metadata and pasting it onto others.
//
// A paste only ever sets what the source has: a property for which the
// source holds no tag or no value gives no row, so a paste never clears a
// target's value. A source text value that is blank once trimmed counts as
// no value for the same reason (writing it would clear). The payload's ids
// belong to the library it was copied from; with any other library open,
// nothing is offered and nothing is written.
//
// Everything runs on the GUI thread with the store's ordinary operations;
// each row of a paste writes in its own transactions, so a failed row
// leaves the others in place.
#include "Store/LibraryStore.h"

#include "Library/Library.h"
#include "Query/ClipQuery.h"
#include "Store/ClipProperties.h"
#include "Support/OffThread.h"
#include "Store/LibraryStoreEditing.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace frondel {

namespace {

// How many user-perceived characters of a text a paste row quotes.
constexpr qsizetype kQuotedCharacters = 40;

// Ascending by Unicode code point (so upper case before lower case, and
// characters beyond the basic plane after all others).
bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

QString joinedInCodePointOrder(QStringList texts)
{
    std::sort(texts.begin(), texts.end(), codePointLess);
    return texts.join(QStringLiteral(", "));
}

// The text as the user sees it cut: its first 40 grapheme clusters and "…"
// when it has more.
QString cut(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    while (finder.toNextBoundary() != -1) {
        if (++clusters == kQuotedCharacters) {
            const qsizetype end = finder.position();
            if (end < text.size())
                return text.left(end) + QStringLiteral("…");
            return text;
        }
    }
    return text;
}

// A source value that a paste can set: blank text is none.
bool isPastable(const PropertyValue &value)
{
    return value.kind() != PropertyValue::Kind::Text || !editing::trimmedText(value.textValue()).isEmpty();
}

std::optional<EffectiveValue> rowOf(const QList<EffectiveValue> &rows, const QString &clipId)
{
    for (const EffectiveValue &row : rows) {
        if (row.itemId == clipId)
            return row;
    }
    return std::nullopt;
}

// LibraryStore::display() and shortQuote().
QString displayed(const PropertyValue &value)
{
    switch (value.kind()) {
    case PropertyValue::Kind::Bool:
        return value.boolValue() ? QStringLiteral("Yes") : QStringLiteral("No");
    case PropertyValue::Kind::Int:
        return QString::number(value.intValue());
    case PropertyValue::Kind::Text:
        return QStringLiteral("“") + cut(value.textValue()) + QStringLiteral("”");
    }
    return QString();
}

QString quoted(const QString &text, qsizetype more)
{
    QString out = QStringLiteral("“") + cut(text) + QStringLiteral("”");
    if (more >= 1)
        out += QStringLiteral(" and %1 more").arg(more);
    return out;
}

// The property of `id` among `fields`, or none.
const Field *fieldWithId(const QList<Field> &fields, qint64 id)
{
    const auto found = std::find_if(fields.cbegin(), fields.cend(), [&](const Field &f) { return f.id == id; });
    return found == fields.cend() ? nullptr : &*found;
}

// Each clip's first row, so many targets are looked up once each.
QHash<QString, const EffectiveValue *> rowsByClip(const QList<EffectiveValue> &rows)
{
    QHash<QString, const EffectiveValue *> byClip;
    byClip.reserve(rows.size());
    for (const EffectiveValue &row : rows)
        if (!byClip.contains(row.itemId))
            byClip.insert(row.itemId, &row);
    return byClip;
}

QSet<QString> idsOf(const EntryList &entries)
{
    QSet<QString> ids;
    ids.reserve(entries.size());
    for (const LibraryEntry &entry : entries)
        ids.insert(entry.id());
    return ids;
}

// What metadataChanges() works from besides the targets: the catalog as
// published, to hand to another thread.
struct MetadataCatalog
{
    QList<Field> selectFields;
    QList<Field> scalarFields;
    QList<FieldOption> tags;
    QHash<qint64, QString> tagDisplayNames;
};

// metadataChanges() over what was read of the targets; any thread.
QList<MetadataFieldChange> changesOf(const MetadataPayload &payload, const EntryList &targets,
                                     const QHash<QString, QSet<qint64>> &targetTags,
                                     const QHash<qint64, QList<EffectiveValue>> &targetValues,
                                     const MetadataCatalog &catalog);

} // namespace

QString LibraryStore::display(const PropertyValue &value)
{
    return displayed(value);
}

QString LibraryStore::shortQuote(const QString &text, qsizetype more)
{
    return quoted(text, more);
}

bool LibraryStore::isFromOpenLibrary(const MetadataPayload &payload) const
{
    assertGuiThread();
    return m_library && !payload.libraryRoot.isEmpty()
           && payload.libraryRoot == Library::resolvedPath(m_library->rootPath());
}

MetadataPayload LibraryStore::metadataPayload(const LibraryEntry &entry) const
{
    assertGuiThread();
    MetadataPayload payload;
    payload.sourceName = entry.clip.displayName();
    if (!entry.clip.description.isEmpty())
        payload.description = entry.clip.description;
    if (!m_library)
        return payload;
    payload.libraryRoot = Library::resolvedPath(m_library->rootPath());

    const QSet<QString> source{entry.id()};
    for (const qint64 tagId : tagIDs(source).value(entry.id())) {
        const auto tag = m_tagsByID.constFind(tagId);
        if (tag != m_tagsByID.cend())
            payload.tagIDsByField[tag->fieldId].insert(tagId);
    }
    const QHash<qint64, QList<EffectiveValue>> values = fieldValues(source);
    for (const Field &field : scalarFields()) {
        if (!field.id)
            continue;
        const std::optional<EffectiveValue> row = rowOf(values.value(*field.id), entry.id());
        if (!row)
            continue;
        const std::optional<PropertyValue> value = PropertyValue::from(*row, field.type);
        if (value && isPastable(*value))
            payload.scalars.insert(*field.id, *value);
    }
    return payload;
}

namespace {

QList<MetadataFieldChange> changesOf(const MetadataPayload &payload, const EntryList &targets,
                                     const QHash<QString, QSet<qint64>> &targetTags,
                                     const QHash<qint64, QList<EffectiveValue>> &targetValues,
                                     const MetadataCatalog &catalog)
{
    QList<MetadataFieldChange> changes;
    if (targets.isEmpty())
        return changes;

    if (payload.description) {
        QStringList replaced;
        bool differs = false;
        for (const LibraryEntry &target : targets) {
            if (target.clip.description == *payload.description)
                continue;
            differs = true;
            if (!target.clip.description.isEmpty())
                replaced.append(target.clip.description);
        }
        if (differs) {
            MetadataFieldChange row{QStringLiteral("description"), MetadataFieldChange::Target::description(),
                                    QStringLiteral("Description"), std::nullopt};
            if (!replaced.isEmpty())
                row.replaces = quoted(replaced.first(), replaced.size() - 1);
            changes.append(row);
        }
    }

    for (const Field &field : catalog.selectFields) {
        if (!field.id)
            continue;
        const QSet<qint64> wanted = payload.tagIDsByField.value(*field.id);
        if (wanted.isEmpty())
            continue;
        QSet<qint64> propertyTags;
        for (const FieldOption &tag : catalog.tags) {
            if (tag.id && tag.fieldId == *field.id)
                propertyTags.insert(*tag.id);
        }
        bool differs = false;
        QSet<qint64> replaced;
        for (const LibraryEntry &target : targets) {
            const QSet<qint64> current = targetTags.value(target.id()) & propertyTags;
            if (current == wanted)
                continue;
            differs = true;
            replaced |= current - wanted;
        }
        if (!differs)
            continue;
        QStringList names;
        for (const qint64 tagId : std::as_const(replaced)) {
            const auto name = catalog.tagDisplayNames.constFind(tagId);
            if (name != catalog.tagDisplayNames.cend())
                names.append(*name);
        }
        MetadataFieldChange row{QStringLiteral("field-%1").arg(*field.id), MetadataFieldChange::Target::field(*field.id),
                                field.name, std::nullopt};
        if (!names.isEmpty())
            row.replaces = joinedInCodePointOrder(names);
        changes.append(row);
    }

    for (const Field &field : catalog.scalarFields) {
        if (!field.id)
            continue;
        const auto pasted = payload.scalars.constFind(*field.id);
        if (pasted == payload.scalars.cend() || !isPastable(*pasted))
            continue;
        bool differs = false;
        QSet<QString> replaced;
        const QHash<QString, const EffectiveValue *> rows = rowsByClip(targetValues.value(*field.id));
        for (const LibraryEntry &target : targets) {
            const EffectiveValue *row = rows.value(target.id());
            const std::optional<PropertyValue> stored = row ? PropertyValue::from(*row, field.type) : std::nullopt;
            if (!stored) {
                differs = true;
            } else if (*stored != *pasted) {
                differs = true;
                replaced.insert(displayed(*stored));
            }
        }
        if (!differs)
            continue;
        MetadataFieldChange row{QStringLiteral("field-%1").arg(*field.id), MetadataFieldChange::Target::field(*field.id),
                                field.name, std::nullopt};
        if (!replaced.isEmpty())
            row.replaces = joinedInCodePointOrder(QStringList(replaced.begin(), replaced.end()));
        changes.append(row);
    }
    return changes;
}

} // namespace

QList<MetadataFieldChange> LibraryStore::metadataChanges(const MetadataPayload &payload, const EntryList &targets) const
{
    assertGuiThread();
    if (!isFromOpenLibrary(payload) || targets.isEmpty())
        return {};
    const QSet<QString> targetIds = idsOf(targets);
    return changesOf(payload, targets, tagIDs(targetIds), fieldValues(targetIds),
                     MetadataCatalog{selectFields(), scalarFields(), m_tags, m_tagDisplayNamesByID});
}

void LibraryStore::readMetadataChanges(const MetadataPayload &payload, const QSet<QString> &clipIDs,
                                       const EntryList &listed, QObject *context, MetadataChangesRead done) const
{
    assertGuiThread();
    if (!isFromOpenLibrary(payload) || clipIDs.isEmpty())
        return;
    struct Read
    {
        EntryList targets;
        QSet<QString> ids;
        QList<MetadataFieldChange> changes;
        QHash<QString, QSet<qint64>> tags;
        QList<MediaFieldValue> rows;
    };
    // The value writes still on their way are laid over the rows on the
    // GUI thread, where the queue lives; the changes are worked out again
    // there only then.
    const int writes = valueWritesGeneration();
    runOffThread<std::shared_ptr<Read>>(
        workPool(), context,
        [database = m_library->database(), payload, clipIDs, listed,
         catalog = MetadataCatalog{selectFields(), scalarFields(), m_tags, m_tagDisplayNamesByID}]() {
            auto read = std::make_shared<Read>();
            QSet<QString> unlisted = clipIDs;
            for (qsizetype i = 0; i < listed.size(); ++i) {
                if (unlisted.remove(listed.at(i).id()))
                    read->targets.append(listed.handle(i));
            }
            read->ids = clipIDs;
            read->ids.subtract(unlisted);
            // A failed read counts as clips holding nothing, as the store's
            // own reads answer.
            try {
                database->read([&](Connection &c) {
                    if (!unlisted.isEmpty()) {
                        QStringList ids(unlisted.begin(), unlisted.end());
                        std::sort(ids.begin(), ids.end());
                        for (const LibraryEntry &entry : ClipQuery::clipEntries(ids, c)) {
                            read->ids.insert(entry.id());
                            read->targets.append(entry);
                        }
                    }
                });
                ClipProperties::Held held = ClipProperties::held(*database, read->ids);
                read->tags = std::move(held.tagIDs);
                read->rows = std::move(held.valueRows);
            } catch (...) {
                read->tags.clear();
                read->rows.clear();
            }
            read->changes = changesOf(payload, read->targets, read->tags, ClipProperties::byField(read->rows), catalog);
            return read;
        },
        [this, payload, writes, done = std::move(done)](Result<std::shared_ptr<Read>> result) {
            std::shared_ptr<Read> read;
            try {
                read = std::move(result).get();
            } catch (...) {
                return; // out of memory: nothing is pasted
            }
            if (isFromOpenLibrary(payload)) {
                if (writes != valueWritesGeneration() || isWritingValues())
                    read->changes = changesOf(payload, read->targets, read->tags,
                                              valuesOnceWritten(read->ids, read->rows),
                                              MetadataCatalog{selectFields(), scalarFields(), m_tags,
                                                              m_tagDisplayNamesByID});
                done(read->targets, read->ids, read->changes);
            }
            // A whole library's tags and rows are freed off the GUI thread.
            letGoOn(workPool(), std::move(read), [](const std::shared_ptr<Read> &) { return false; });
        });
}

void LibraryStore::applyMetadata(const MetadataPayload &payload, const EntryList &targets,
                                 const QList<MetadataFieldChange> &changes, const QSet<QString> &targetIDs)
{
    assertGuiThread();
    // Ids of another library must never be written as if they named this
    // one's properties and tags.
    if (!isFromOpenLibrary(payload))
        return;
    const QSet<QString> targetIds = targetIDs.isEmpty() ? idsOf(targets) : targetIDs;
    if (targetIds.size() > ClipProperties::kMostReadInline) {
        applyMetadataInBackground(payload, targetIds, changes);
        return;
    }
    const QHash<QString, QSet<qint64>> targetTags = tagIDs(targetIds);

    for (const MetadataFieldChange &change : changes) {
        if (change.target.isDescription()) {
            if (!payload.description || targets.isEmpty())
                continue;
            for (const LibraryEntry &target : targets) {
                if (target.clip.description == *payload.description)
                    continue;
                updateClip(target.clip, [&](MediaItem &clip) { clip.description = *payload.description; });
                refreshFuzzyEntries({target.id()});
            }
            continue;
        }

        const qint64 fieldId = *change.target.fieldId;
        const Field *found = fieldWithId(m_fields, fieldId);
        if (!found)
            continue; // deleted meanwhile
        const Field field = *found;

        if (!isSelect(field.type)) {
            const auto pasted = payload.scalars.constFind(fieldId);
            if (pasted == payload.scalars.cend() || !isPastable(*pasted))
                continue;
            if (const std::optional<std::optional<MediaFieldValue>> row = scalarWrite(field, *pasted))
                writeScalar(field, targetIds, *row);
            continue;
        }

        const QSet<qint64> wanted = payload.tagIDsByField.value(fieldId);
        QSet<qint64> propertyTags;
        for (const FieldOption &tag : std::as_const(m_tags)) {
            if (tag.id && tag.fieldId == fieldId)
                propertyTags.insert(*tag.id);
        }
        for (const LibraryEntry &target : targets) {
            const QSet<qint64> current = targetTags.value(target.id()) & propertyTags;
            QList<qint64> removing(current.begin(), current.end());
            QList<qint64> adding;
            for (const qint64 id : wanted) {
                if (!current.contains(id))
                    adding.append(id);
            }
            std::sort(removing.begin(), removing.end());
            std::sort(adding.begin(), adding.end());
            for (const qint64 id : std::as_const(removing)) {
                if (wanted.contains(id))
                    continue;
                const std::optional<FieldOption> tag = m_tagsByID.contains(id)
                                                           ? std::optional<FieldOption>(m_tagsByID.value(id))
                                                           : std::nullopt;
                if (tag)
                    removeTag(*tag, {target.id()});
            }
            for (const qint64 id : std::as_const(adding)) {
                if (!m_tagsByID.contains(id))
                    continue;
                const FieldOption tag = m_tagsByID.value(id);
                addTag(tag.name, {target.id()}, tag.fieldId);
            }
        }
    }

    reloadClips(targetIds);
    reloadCatalogAndCounts();
}

void LibraryStore::applyMetadataInBackground(const MetadataPayload &payload, const QSet<QString> &targetIDs,
                                             const QList<MetadataFieldChange> &changes)
{
    // The same rows as one draft write: a select property ends with the
    // pasted tags on every target (its other tags taken off where a target
    // carries them), a value is given to every target, the description
    // where it differs.
    DraftWrite write;
    write.itemIDs = targetIDs;
    for (const MetadataFieldChange &change : changes) {
        if (change.target.isDescription()) {
            if (payload.description)
                write.description = payload.description;
            continue;
        }
        const qint64 fieldId = *change.target.fieldId;
        const Field *found = fieldWithId(m_fields, fieldId);
        if (!found)
            continue; // deleted meanwhile
        if (!isSelect(found->type)) {
            const auto pasted = payload.scalars.constFind(fieldId);
            if (pasted == payload.scalars.cend() || !isPastable(*pasted))
                continue;
            if (const std::optional<std::optional<MediaFieldValue>> row = scalarWrite(*found, *pasted))
                write.values.append({*found, *row});
            continue;
        }
        const QSet<qint64> wanted = payload.tagIDsByField.value(fieldId);
        QList<FieldOption> removed;
        QList<FieldOption> added;
        for (const FieldOption &tag : std::as_const(m_tags)) {
            if (!tag.id || tag.fieldId != fieldId)
                continue;
            (wanted.contains(*tag.id) ? added : removed).append(tag);
        }
        const auto byId = [](const FieldOption &x, const FieldOption &y) { return *x.id < *y.id; };
        std::sort(removed.begin(), removed.end(), byId);
        std::sort(added.begin(), added.end(), byId);
        write.removedTags += removed;
        write.addedTags += added;
    }
    if (write.removedTags.isEmpty() && write.addedTags.isEmpty() && write.values.isEmpty() && !write.description)
        return;
    applyDraftWrite(std::move(write));
}

} // namespace frondel
