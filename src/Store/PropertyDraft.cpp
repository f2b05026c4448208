/*
 * Holds edits to a set of clips and writes them to the store on request. The setters just keep the
 * new value and signal, so the store sees nothing until apply() or applyInBackground() runs. Both
 * emit aboutToApply(), test hasChanges(), then turn the held ids into the store's current tags and
 * fields, dropping ids it no longer has. apply() makes the store calls itself, one after another,
 * and reloads the views; applyInBackground() packs the edits into one DraftWrite and hands that
 * over.
 */
#include "Store/PropertyDraft.h"

#include "Browser/BrowserClient.h"
#include "Store/LibraryStore.h"

#include <QThread>
#include <algorithm>

namespace frondel {

namespace {

// Hash containers iterate in no fixed order; sorting makes the same draft issue its store calls in
// the same order on each run.
template <typename Set>
QList<qint64> ascending(const Set &ids)
{
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::optional<FieldOption> tagWithId(const LibraryStore &store, qint64 id)
{
    for (const FieldOption &tag : store.tags()) {
        if (tag.id == id)
            return tag;
    }
    return std::nullopt;
}

std::optional<Field> fieldWithId(const LibraryStore &store, qint64 id)
{
    for (const Field &field : store.fields()) {
        if (field.id == id)
            return field;
    }
    return std::nullopt;
}

} // namespace

PropertyDraft::PropertyDraft(QSet<QString> itemIDs, std::optional<LibraryEntry> entry, QObject *parent)
    : QObject(parent), m_itemIDs(std::move(itemIDs)), m_entry(std::move(entry))
{
}

PropertyDraft::~PropertyDraft() = default;

void PropertyDraft::setAddedTagIDs(const QSet<qint64> &ids)
{
    // The new set is stored before the signal goes out, so a receiver reading the draft back
    // already sees it.
    if (m_addedTagIDs == ids)
        return;
    m_addedTagIDs = ids;
    emit addedTagIDsChanged();
}

void PropertyDraft::setRemovedTagIDs(const QSet<qint64> &ids)
{
    if (m_removedTagIDs == ids)
        return;
    m_removedTagIDs = ids;
    emit removedTagIDsChanged();
}

void PropertyDraft::setScalars(const QHash<qint64, ScalarEdit> &scalars)
{
    if (m_scalars == scalars)
        return;
    m_scalars = scalars;
    emit scalarsChanged();
}

void PropertyDraft::setDescription(const std::optional<QString> &description)
{
    // Absent and empty are different values here: going from no edit to an empty text is a change
    // and is signalled.
    if (m_description == description)
        return;
    m_description = description;
    emit descriptionChanged();
}

void PropertyDraft::setName(const std::optional<QString> &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
}

bool PropertyDraft::hasChanges() const
{
    // The two texts count by being present, not by content, so an edit that empties the
    // description is still a change, and so is a pending clear in m_scalars.
    return !m_addedTagIDs.isEmpty() || !m_removedTagIDs.isEmpty() || !m_scalars.isEmpty() || m_description
           || m_name;
}

void PropertyDraft::apply(LibraryStore &store) const
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "PropertyDraft", "GUI thread only");
    // apply() writes nothing into the draft itself; the receivers' late
    // edits are what it reads below.
    emit const_cast<PropertyDraft *>(this)->aboutToApply();
    // Tested after the signal, so a draft whose sole edit arrives from a receiver of
    // aboutToApply() is still written.
    if (!hasChanges())
        return;

    // Removal first, so a tag both removed and added ends up attached.
    for (const qint64 id : ascending(m_removedTagIDs)) {
        if (const std::optional<FieldOption> tag = tagWithId(store, id))
            store.removeTag(*tag, m_itemIDs);
    }
    for (const qint64 id : ascending(m_addedTagIDs)) {
        // By name within the tag's own property.
        if (const std::optional<FieldOption> tag = tagWithId(store, id))
            store.addTag(tag->name, m_itemIDs, tag->fieldId);
    }

    bool wroteValue = false;
    for (const qint64 fieldId : ascending(m_scalars.keys())) {
        const std::optional<Field> field = fieldWithId(store, fieldId);
        if (!field)
            continue;
        const ScalarEdit edit = m_scalars.value(fieldId);
        // Two layers of optional: the outer one absent means there is nothing to write for this
        // field, the inner one absent means the value is to be cleared.
        if (const std::optional<std::optional<MediaFieldValue>> row = LibraryStore::scalarWrite(*field, edit.value())) {
            store.writeScalar(*field, m_itemIDs, *row);
            wroteValue = true; // a clear counts
        }
    }

    QList<LibraryEntry> clips;
    if (m_entry)
        clips = {*m_entry};
    else if (m_name || m_description)
        clips = store.resolveEntries(m_itemIDs);
    // Each clip is a copy, because it is replaced below once its description has been written.
    for (LibraryEntry clip : std::as_const(clips)) {
        if (m_description && *m_description != clip.clip.description) {
            store.setDescription(*m_description, clip);
            store.refreshFuzzyEntries({clip.id()});
            // The name below compares with the clip as it is now.
            if (const std::optional<LibraryEntry> fresh = store.entry(clip.id()))
                clip = *fresh;
        }
        // Clips that already have the name are passed over: with names A, B, A and a new name A,
        // just the second clip is written.
        if (m_name && *m_name != clip.clip.name) {
            store.setName(*m_name, clip);
            store.refreshFuzzyEntries({clip.id()});
        }
    }

    // The texts are judged by their presence in the draft, so a name that all clips already had
    // still leads to the reloads below.
    if (!wroteValue && !m_name && !m_description)
        return;
    store.reloadClips(m_itemIDs);
    store.reloadCatalog();
    store.reloadClipCounts();
    for (BrowserClient *browser : store.liveBrowsers())
        browser->reloadCounts();
}

void PropertyDraft::applyInBackground(LibraryStore &store, std::function<void()> landed) const
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "PropertyDraft", "GUI thread only");
    emit const_cast<PropertyDraft *>(this)->aboutToApply();
    // `landed` is not called on this path, so a caller must not wait for it after an empty draft.
    if (!hasChanges())
        return;
    // Filled with copies of tags, fields and values rather than ids into the draft, so the draft
    // may go away while the write is pending.
    LibraryStore::DraftWrite write;
    write.itemIDs = m_itemIDs;
    // Removal first, so a tag both removed and added ends up attached.
    for (const qint64 id : ascending(m_removedTagIDs)) {
        if (std::optional<FieldOption> tag = tagWithId(store, id))
            write.removedTags.append(std::move(*tag));
    }
    for (const qint64 id : ascending(m_addedTagIDs)) {
        if (std::optional<FieldOption> tag = tagWithId(store, id))
            write.addedTags.append(std::move(*tag));
    }
    for (const qint64 fieldId : ascending(m_scalars.keys())) {
        const std::optional<Field> field = fieldWithId(store, fieldId);
        if (!field)
            continue;
        if (const std::optional<std::optional<MediaFieldValue>> row =
                LibraryStore::scalarWrite(*field, m_scalars.value(fieldId).value()))
            write.values.append({*field, *row});
    }
    write.description = m_description;
    write.name = m_name;
    store.applyDraftWrite(std::move(write), std::move(landed));
}

} // namespace frondel
