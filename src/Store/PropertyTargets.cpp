/*
 * Works out what a selection of clips has in common and gives editors a target whose operations
 * change it. fromClips() reduces the stored tags and values to assigned, partial, agreed and
 * mixed. immediate() then adds operations that go straight to the store, while drafted() overlays
 * a PropertyDraft's pending edits and adds operations that alter that draft. Neither kind of
 * operation updates the target it was called through; the new state shows in the next target
 * built. The draft operations compare against the stored state captured with them, so that undoing
 * an edit leaves no needless one behind.
 */
#include "Store/PropertyTargets.h"

#include "Browser/BrowserClient.h"
#include "Store/LibraryStore.h"
#include "Store/LibraryStoreEditing.h"
#include "Store/ClipProperties.h"
#include "Store/PropertyDraft.h"
#include "Support/OffThread.h"

#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <algorithm>
#include <utility>

namespace frondel::PropertyTargets {

namespace {

std::optional<Field> fieldWithId(const LibraryStore &store, qint64 fieldId)
{
    for (const Field &field : store.fields()) {
        if (field.id == fieldId)
            return field;
    }
    return std::nullopt;
}

// Whether some clip of `base` carries the tag in the store.
bool storedOnSome(const PropertyTarget &base, qint64 tagId)
{
    return base.assignedTagIDs.contains(tagId) || base.partialTagIDs.contains(tagId);
}

} // namespace

PropertyTarget fromClips(const QSet<QString> &clipIDs, const QHash<QString, QSet<qint64>> &tagIDsByClip,
                         const QHash<qint64, QList<EffectiveValue>> &values, const QList<Field> &scalarFields)
{
    PropertyTarget target;
    target.count = int(clipIDs.size());
    // The scope is the read key without its revision: ids b and a give "a,b|0", cut at the bar to
    // "a,b". An empty selection gets an empty scope and returns just below with a count of 0.
    target.scope = readKey(clipIDs, 0).section(QLatin1Char('|'), 0, 0);
    if (clipIDs.isEmpty())
        return target;

    bool first = true;
    QSet<qint64> intersection;
    QSet<qint64> unionSet;
    for (const QString &clip : clipIDs) {
        const QSet<qint64> tags = tagIDsByClip.value(clip);
        // The first clip seeds both sets; intersecting with a set that starts empty would leave no
        // tag assigned. With clip A carrying {1, 2} and clip B {2, 3}, the intersection is {2} and
        // the union {1, 2, 3}, so 2 is assigned and 1 and 3 are partial. A clip absent from the
        // map counts as having no tags, which makes the others' tags partial.
        if (first) {
            intersection = tags;
            unionSet = tags;
            first = false;
            continue;
        }
        intersection.intersect(tags);
        unionSet.unite(tags);
    }
    target.assignedTagIDs = intersection;
    target.partialTagIDs = unionSet.subtract(intersection);

    for (const Field &field : scalarFields) {
        const qint64 fieldId = field.id.value_or(-1);
        // The first row of each clip; later rows of the same clip are ignored.
        QHash<QString, std::optional<PropertyValue>> byClip;
        for (const EffectiveValue &row : values.value(fieldId)) {
            if (clipIDs.contains(row.itemId) && !byClip.contains(row.itemId))
                byClip.insert(row.itemId, PropertyValue::from(row, field.type));
        }
        // The outer optional tells whether a clip has been looked at yet, the inner one whether
        // that clip has a value. Two clips both at 3 agree on 3; one at 3 and one without a value
        // are mixed.
        std::optional<std::optional<PropertyValue>> common;
        bool mixed = false;
        for (const QString &clip : clipIDs) {
            const std::optional<PropertyValue> value = byClip.value(clip);
            if (!common)
                common = value;
            else if (*common != value) {
                mixed = true;
                break;
            }
        }
        // When all clips agree on having no value, the property goes into neither container, and
        // that is how an editor tells unset from mixed.
        if (mixed)
            target.mixedScalarFields.insert(fieldId);
        else if (common && *common)
            target.scalars.insert(fieldId, **common);
    }
    return target;
}

QString readKey(const QSet<QString> &clipIDs, int revision)
{
    // Sorted because a set's iteration order may differ between two equal sets: b and a at
    // revision 4 give "a,b|4" whichever comes first.
    QStringList ids(clipIDs.begin(), clipIDs.end());
    ids.sort();
    return ids.join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(revision);
}

void replace(PropertyTarget &held, const PropertyTarget &target)
{
    // The size test looks at the old target, since that is the one being freed; the size of the
    // new one plays no part.
    replaceOnPool(held, target, [](const PropertyTarget &old) { return old.count <= ClipProperties::kMostReadInline; });
}

// The base comes in by value, so its state is passed through untouched and just the three
// operations are replaced. Each operation carries its own copy of the clip ids and does not depend
// on the caller's set.
PropertyTarget immediate(PropertyTarget base, LibraryStore &store, const QSet<QString> &clipIDs)
{
    const QPointer<LibraryStore> weak(&store);
    base.addTagOperation = [weak, clipIDs](const QString &name, qint64 fieldId) {
        if (weak)
            addTagNow(*weak, clipIDs, name, fieldId);
    };
    base.removeTagOperation = [weak, clipIDs](const QString &name, qint64 fieldId) {
        if (weak)
            removeTagNow(*weak, clipIDs, name, fieldId);
    };
    base.setScalarOperation = [weak, clipIDs](const Field &field, const std::optional<PropertyValue> &value) {
        if (weak)
            setScalarNow(*weak, clipIDs, field, value);
    };
    return base;
}

PropertyTarget drafted(const PropertyTarget &base, LibraryStore &store, PropertyDraft &draft, const ChangeNotes &notes)
{
    PropertyTarget target;
    target.scope = base.scope;
    target.count = base.count;
    // Stored {1, 2} assigned and {3} partial, with 3 added and 1 removed, give {2, 3} assigned and
    // none partial. Removal wins here for an id in both sets, while PropertyDraft::apply() lets
    // the addition win; the draft operations below keep the two sets disjoint, so what is shown
    // matches what gets written.
    target.assignedTagIDs = (base.assignedTagIDs | draft.addedTagIDs()) - draft.removedTagIDs();
    target.partialTagIDs = base.partialTagIDs - draft.addedTagIDs() - draft.removedTagIDs();
    target.scalars = base.scalars;
    target.mixedScalarFields = base.mixedScalarFields;
    // A pending edit will apply to all the clips, so it ends a mixed state. A clear drops the
    // property from both containers, the same state as clips without a value.
    for (auto it = draft.scalars().cbegin(); it != draft.scalars().cend(); ++it) {
        if (it.value().isClear())
            target.scalars.remove(it.key());
        else
            target.scalars.insert(it.key(), *it.value().value());
        target.mixedScalarFields.remove(it.key());
    }
    target.changeNotes = notes;

    // The base is captured without its operations: the draft's edits are
    // judged against the clips as stored.
    PropertyTarget stored = base;
    stored.addTagOperation = {};
    stored.removeTagOperation = {};
    stored.setScalarOperation = {};
    const QPointer<LibraryStore> weakStore(&store);
    const QPointer<PropertyDraft> weakDraft(&draft);
    target.addTagOperation = [weakStore, weakDraft, stored](const QString &name, qint64 fieldId) {
        if (weakStore && weakDraft)
            addTagToDraft(*weakStore, *weakDraft, stored, name, fieldId);
    };
    target.removeTagOperation = [weakStore, weakDraft, stored](const QString &name, qint64 fieldId) {
        if (weakStore && weakDraft)
            removeTagFromDraft(*weakStore, *weakDraft, stored, name, fieldId);
    };
    // Needs no store: a value edit is recorded under the field's id and is checked against the
    // catalog when the draft is applied.
    target.setScalarOperation = [weakDraft](const Field &field, const std::optional<PropertyValue> &value) {
        if (weakDraft)
            setScalarInDraft(*weakDraft, field, value);
    };
    return target;
}

std::optional<FieldOption> tagNamed(const LibraryStore &store, const QString &name, qint64 fieldId)
{
    for (const FieldOption &tag : store.tags()) {
        if (tag.fieldId == fieldId && QString::compare(tag.name, name, Qt::CaseInsensitive) == 0)
            return tag;
    }
    return std::nullopt;
}

void addTagNow(LibraryStore &store, const QSet<QString> &clipIDs, const QString &name, qint64 fieldId)
{
    store.addTag(name, clipIDs, fieldId);
}

void removeTagNow(LibraryStore &store, const QSet<QString> &clipIDs, const QString &name, qint64 fieldId)
{
    // Exactly the stored name: the chips pass it as they show it.
    for (const FieldOption &tag : store.tags()) {
        if (tag.fieldId == fieldId && tag.name == name) {
            store.removeTag(tag, clipIDs);
            return;
        }
    }
}

void setScalarNow(LibraryStore &store, const QSet<QString> &clipIDs, const Field &field,
                  const std::optional<PropertyValue> &value)
{
    const std::optional<std::optional<MediaFieldValue>> row = LibraryStore::scalarWrite(field, value);
    if (!row)
        return;
    // Off the GUI thread: the panels show the value at once (the store's
    // reads answer as if it had landed), the windows once it has.
    LibraryStore *const written = &store;
    store.writeScalarInBackground(field, clipIDs, *row, [written, clipIDs]() {
        // Also after a failed write, so the views show what the database holds.
        written->reloadClips(clipIDs);
        written->reloadCatalog();
        written->reloadClipCounts();
        for (BrowserClient *browser : written->liveBrowsers())
            browser->reloadCounts();
    });
}

void addTagToDraft(LibraryStore &store, PropertyDraft &draft, const PropertyTarget &base, const QString &name,
                   qint64 fieldId)
{
    const QString trimmed = editing::trimmedName(name);
    // A blank name stops here, before a tag could be created for it.
    if (trimmed.isEmpty())
        return;
    std::optional<FieldOption> tag = tagNamed(store, trimmed, fieldId);
    if (!tag) {
        // The one edit that reaches the library at once; a failure is the
        // store's alert, and the look-up below then finds nothing.
        store.createTag(trimmed, fieldId, QString());
        tag = tagNamed(store, trimmed, fieldId);
    }
    if (!tag || !tag->id)
        return;
    const qint64 id = *tag->id;

    // Both sets are edited as copies and handed back once at the end, so the draft signals at most
    // once per set however many tags change.
    QSet<qint64> added = draft.addedTagIDs();
    QSet<qint64> removed = draft.removedTagIDs();
    const std::optional<Field> field = fieldWithId(store, fieldId);
    if (field && field->type == FieldType::SingleSelect) {
        // Choosing one tag displaces the rest. If the clips are stored with 5, the draft has added
        // 6, and 7 is chosen, then 6 leaves the additions, 5 enters the removals and 7 is added.
        for (const FieldOption &other : store.tags()) {
            if (other.fieldId != fieldId || !other.id || *other.id == id)
                continue;
            added.remove(*other.id);
            // Only a tag a stored clip carries has anything to remove: one
            // that was merely added in the draft just leaves the additions.
            if (storedOnSome(base, *other.id))
                removed.insert(*other.id);
        }
    }
    removed.remove(id);
    // A tag already on all clips needs no addition: taking it off and putting it back leaves both
    // sets without it. A partial tag is added, so that the remaining clips get it too.
    if (!base.assignedTagIDs.contains(id))
        added.insert(id);
    // Each setter signals on its own, so a receiver of the first signal sees the new removals
    // beside the old additions.
    draft.setRemovedTagIDs(removed);
    draft.setAddedTagIDs(added);
}

void removeTagFromDraft(const LibraryStore &store, PropertyDraft &draft, const PropertyTarget &base,
                        const QString &name, qint64 fieldId)
{
    const std::optional<FieldOption> tag = tagNamed(store, name, fieldId);
    if (!tag || !tag->id)
        return;
    QSet<qint64> added = draft.addedTagIDs();
    // Cancels a pending addition. For a tag no stored clip carries this is the whole job, and no
    // removal is recorded.
    added.remove(*tag->id);
    draft.setAddedTagIDs(added);
    if (storedOnSome(base, *tag->id)) {
        QSet<qint64> removed = draft.removedTagIDs();
        removed.insert(*tag->id);
        draft.setRemovedTagIDs(removed);
    }
}

void setScalarInDraft(PropertyDraft &draft, const Field &field, const std::optional<PropertyValue> &value)
{
    if (!field.id)
        return;
    QHash<qint64, PropertyDraft::ScalarEdit> scalars = draft.scalars();
    // An absent value is stored as a clear and not by erasing the entry: erasing would mean
    // leaving the clips' values alone. Setting an equal edit again signals nothing, as
    // setScalars() compares first.
    scalars.insert(*field.id, value ? PropertyDraft::ScalarEdit::set(*value) : PropertyDraft::ScalarEdit::clear());
    draft.setScalars(scalars);
}

} // namespace frondel::PropertyTargets
