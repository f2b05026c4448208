#pragma once
// BulkChanges: what applying a PropertyDraft to many clips would do, as
// short notes with clip counts worked out against what the clips hold now
// ("Add Beach to the 2 clips without it", "Set to Yes on 3 clips (1 already
// is)"). Notes are grouped per property id, plus one list for the name and
// one for the description. It only reads; PropertyDraft::apply() decides
// what is written, and the counts here follow the same rules (a removal
// only where a clip carries the tag, a name compared in the form the store
// would keep).
//
// The owner rebuilds it after every draft edit, reading the clips through a
// Source it keeps (or afresh). GUI thread (reads the store).
#include "Query/EffectiveValue.h"
#include "Models/FieldOption.h"
#include "Models/LibraryEntry.h"
#include "Store/PropertyDraft.h"
#include "Store/PropertyTarget.h"

#include <optional>

namespace frondel {

class LibraryStore;

class BulkChanges
{
public:
    // What the notes are computed from, read once per build.
    struct Clips
    {
        QList<LibraryEntry> entries;               // as the browser lists them
        QHash<qint64, FieldOption> tagsByID;
        QList<Field> fields;
        QHash<QString, QSet<qint64>> tagIDsByClip; // of the distinct clip ids
        QHash<qint64, QList<EffectiveValue>> values;
    };

    // Value edits an editor holds but has not put into the draft yet (text
    // waiting for its save), by property id. They count as if they were in
    // the draft, over its own edit of the same property: applying the draft
    // puts them in first.
    using UnsavedEdits = QHash<qint64, PropertyDraft::ScalarEdit>;

    // The clips' tags and values a sheet builds its notes from at every
    // draft edit: read from the store when a draft first needs them, then
    // kept while the store's revision stays and the same clips are asked
    // for (every write of clips republishes, which raises the revision).
    // The tags and properties themselves are taken from the store each
    // time. GUI thread, like the store.
    class Source
    {
    public:
        const Clips &clips(const PropertyDraft &draft, const QList<LibraryEntry> &entries, const LibraryStore &store,
                           const UnsavedEdits &unsaved);

    private:
        Clips m_clips;
        std::optional<int> m_revision;
        QSet<QString> m_ids;
        bool m_tagsRead = false;
        bool m_valuesRead = false;
    };

    BulkChanges() = default;
    // Reads the entries' tags and values from `store`. Cannot fail: a failed
    // read counts as clips holding nothing.
    BulkChanges(const PropertyDraft &draft, const QList<LibraryEntry> &entries, const LibraryStore &store,
                const UnsavedEdits &unsaved = {});
    // The same from what `source` keeps of the clips.
    BulkChanges(const PropertyDraft &draft, const QList<LibraryEntry> &entries, const LibraryStore &store,
                Source &source, const UnsavedEdits &unsaved = {});
    // The same over values already read; `accent` colours the "Set to"
    // notes.
    static BulkChanges build(const PropertyDraft &draft, const Clips &clips, const QColor &accent,
                             const UnsavedEdits &unsaved = {});

    const ChangeNotes &changeNotes() const { return m_changeNotes; }
    const QList<ChangeNote> &nameNotes() const { return m_nameNotes; }
    const QList<ChangeNote> &descriptionNotes() const { return m_descriptionNotes; }
    // Notes in all three parts.
    int count() const;

    // The words for a value: "Yes"/"No", the text in curly quotes, "3 of 5".
    static QString label(const PropertyValue &value);
    // The footer's words for a count: "No changes yet", "1 change", "3 changes".
    static QString countText(int count);

    static QColor red();
    static QColor green();
    // The system accent when an application palette exists, else blue.
    static QColor accent();

private:
    ChangeNotes m_changeNotes;
    QList<ChangeNote> m_nameNotes;
    QList<ChangeNote> m_descriptionNotes;
};

} // namespace frondel
