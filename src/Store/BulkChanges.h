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
// Source it keeps (or afresh). The constructors read the store: GUI thread.
// build() over Edits and Clips is pure and runs on any thread, so a sheet
// over many clips reads and counts off the GUI thread (Source::toRead(),
// Source::put()).
#include "Query/EffectiveValue.h"
#include "Models/FieldOption.h"
#include "Models/LibraryEntry.h"
#include "Query/EntryList.h"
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
        EntryList entries;                         // as the browser lists them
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

    // A draft's edits as plain values, to hand to another thread.
    struct Edits
    {
        QSet<qint64> addedTagIDs;
        QSet<qint64> removedTagIDs;
        QHash<qint64, PropertyDraft::ScalarEdit> scalars;
        std::optional<QString> name;
        std::optional<QString> description;
        static Edits of(const PropertyDraft &draft);
    };

    // What a build still needs read of the clips.
    struct ToRead
    {
        bool tags = false;
        bool values = false;
        explicit operator bool() const { return tags || values; }
    };

    // The clips' tags and values a sheet builds its notes from at every
    // draft edit: read from the store when a draft first needs them, then
    // kept while the store's revision stays and the same clips are asked
    // for (every write of clips republishes, which raises the revision).
    // The tags and properties themselves are taken from the store each
    // time. GUI thread, like the store.
    class Source
    {
    public:
        const Clips &clips(const PropertyDraft &draft, const EntryList &entries, const LibraryStore &store,
                           const UnsavedEdits &unsaved);

        // clips() without reading: the clips as held, with the store's tags
        // and properties taken afresh, and what the draft needs that is not
        // held yet (read it elsewhere and put() it).
        // The same entries as the last call cost nothing to compare (a
        // sheet keeps its list), so a whole library's clips are never hashed
        // here; what a new revision drops is freed on the work pool.
        ToRead toRead(const PropertyDraft &draft, const EntryList &entries, const LibraryStore &store,
                      const UnsavedEdits &unsaved);
        const Clips &held() const { return m_clips; }
        // What a read made for the store's revision `revision` found; dropped
        // when the source has moved on to another revision or other clips.
        void put(int revision, const ToRead &read, QHash<QString, QSet<qint64>> tagIDs,
                 QHash<qint64, QList<EffectiveValue>> values);

    private:
        // Forgets what was read when the revision or the clips changed, and
        // takes the entries and the catalog afresh.
        void renew(const EntryList &entries, const LibraryStore &store);
        static ToRead needed(const PropertyDraft &draft, const UnsavedEdits &unsaved);

        Clips m_clips;
        std::optional<int> m_revision;
        QSet<QString> m_ids; // of m_clips.entries, made when a read on this thread needs them
        bool m_idsMade = false;
        bool m_tagsRead = false;
        bool m_valuesRead = false;
    };

    BulkChanges() = default;
    // Reads the entries' tags and values from `store`. Cannot fail: a failed
    // read counts as clips holding nothing.
    BulkChanges(const PropertyDraft &draft, const EntryList &entries, const LibraryStore &store,
                const UnsavedEdits &unsaved = {});
    // The same from what `source` keeps of the clips.
    BulkChanges(const PropertyDraft &draft, const EntryList &entries, const LibraryStore &store,
                Source &source, const UnsavedEdits &unsaved = {});
    // The same over values already read; `accent` colours the "Set to"
    // notes.
    static BulkChanges build(const PropertyDraft &draft, const Clips &clips, const QColor &accent,
                             const UnsavedEdits &unsaved = {});
    // The same from plain values; any thread.
    static BulkChanges build(const Edits &edits, const Clips &clips, const QColor &accent,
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
