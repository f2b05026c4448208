#pragma once
// The builders of PropertyTarget for clips of the open library, and the
// operations they put in:
// - fromClips(): what a set of clips carries, from the two maps the store
//   reads for them (their tag ids and their stored values); operations none.
// - immediate(): a base target whose operations write to the store at once
//   and refresh the windows.
// - drafted(): a base target seen through a PropertyDraft, whose operations
//   record draft edits (a tag name the property lacks is created in the
//   store at once; the draft then refers to it by id).
// The draft operations are public so a test or a benchmark can drive them
// without a panel.
//
// GUI thread only, but for fromClips() and readKey(): pure, any thread.
#include "Query/EffectiveValue.h"
#include "Models/FieldOption.h"
#include "Store/PropertyTarget.h"

#include <QHash>
#include <QSet>

namespace frondel {

class LibraryStore;
class PropertyDraft;

namespace PropertyTargets {

// The clips as stored. A tag on every clip is assigned, on some partial; a
// value property whose clips hold one equal value (a missing row counts as
// "no value") is in scalars, one whose clips differ is mixed.
PropertyTarget fromClips(const QSet<QString> &clipIDs, const QHash<QString, QSet<qint64>> &tagIDsByClip,
                         const QHash<qint64, QList<EffectiveValue>> &values, const QList<Field> &scalarFields);

// The key that changes exactly when the sorted clip ids or the store's
// revision change: the reads behind fromClips() are redone when it does.
QString readKey(const QSet<QString> &clipIDs, int revision);

// `held` (an editor's target) replaced by `target`. The old target of many
// clips is freed on the pool: an editor may hold the last copy of a long
// selection's target (its sorted ids, the id set its operations act on),
// whose freeing would stall the GUI thread.
void replace(PropertyTarget &held, const PropertyTarget &target);

// `base` with operations that write to `store` for `clipIDs` at once.
PropertyTarget immediate(PropertyTarget base, LibraryStore &store, const QSet<QString> &clipIDs);

// `base` (the clips as stored) with `draft` laid over it and the draft
// operations; `notes` become the target's change notes.
PropertyTarget drafted(const PropertyTarget &base, LibraryStore &store, PropertyDraft &draft,
                       const ChangeNotes &notes = {});

// The first tag of the property whose name equals `name` ignoring case.
std::optional<FieldOption> tagNamed(const LibraryStore &store, const QString &name, qint64 fieldId);

// Immediate mode: the tag (found or created by name) onto the clips; the
// tag of exactly this name off them; a value written as the store maps it
// (see LibraryStore::scalarWrite), then the store and every window
// refreshed. The value is written off the GUI thread
// (LibraryStore::writeScalarInBackground): the store's reads show it at
// once, the windows are refreshed when it has landed. A value of another
// kind, or a select property, writes and refreshes nothing.
void addTagNow(LibraryStore &store, const QSet<QString> &clipIDs, const QString &name, qint64 fieldId);
void removeTagNow(LibraryStore &store, const QSet<QString> &clipIDs, const QString &name, qint64 fieldId);
void setScalarNow(LibraryStore &store, const QSet<QString> &clipIDs, const Field &field,
                  const std::optional<PropertyValue> &value);

// Draft mode, against `base` (the clips as stored). Adding finds the tag
// ignoring case or creates it; in a single-select property it takes the
// property's other tags out of the additions and records the removal of
// those the stored clips carry. Removing records a removal only when a
// stored clip carries the tag. A value edit replaces the previous one.
void addTagToDraft(LibraryStore &store, PropertyDraft &draft, const PropertyTarget &base, const QString &name,
                   qint64 fieldId);
void removeTagFromDraft(const LibraryStore &store, PropertyDraft &draft, const PropertyTarget &base,
                        const QString &name, qint64 fieldId);
void setScalarInDraft(PropertyDraft &draft, const Field &field, const std::optional<PropertyValue> &value);

} // namespace PropertyTargets

} // namespace frondel
