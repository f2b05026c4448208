/*
 * Turns pending edits to a set of clips into short coloured notes that say how many clips each
 * edit would change. A Source caches the clips' tags and values for one store revision: clips()
 * fills gaps by reading the store at once, while toRead() reports the gaps so the caller can read
 * elsewhere and hand the result to put(). build() then compares the edits with that data alone.
 * Tag and value notes are counted over distinct clip ids, name and description notes over entries.
 */
#include "Store/BulkChanges.h"

#include "Store/LibraryStore.h"
#include "Store/LibraryStoreEditing.h"
#include "Store/PropertyDraft.h"
#include "Support/OffThread.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

namespace frondel {

namespace {

// Icon names by kind of change: minus for a removal or a clear, pencil for setting or replacing a
// value, plus for an added tag.
const QString kMinus = QStringLiteral("minus.circle.fill");
const QString kPencil = QStringLiteral("pencil.circle.fill");
const QString kPlus = QStringLiteral("plus.circle.fill");

QString clipPhrase(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 clip") : QStringLiteral("%1 clips").arg(n);
}

// "on all 4 clips", or "on 3 clips (1 already is)".
QString onCount(qsizetype k, qsizetype total, const QString &verb)
{
    if (k == total)
        return QStringLiteral("on all ") + clipPhrase(k);
    // The rest are the clips the edit leaves alone. With total 4, k = 3 leaves 1 and uses the
    // singular "already is"; k = 2 leaves 2 and uses `verb`, giving "on 2 clips (2 already are)".
    const qsizetype rest = total - k;
    return QStringLiteral("on %1 (%2 %3)").arg(clipPhrase(k)).arg(rest).arg(rest == 1 ? QStringLiteral("already is") : verb);
}

// Words a count as everything or a part; `suffix` says which part, so it is used only when k is
// below total. For a removal over 4 clips, k = 4 gives "from all 4 clips" and k = 2 gives "from
// the 2 clips that have it".
QString allOrSome(qsizetype k, qsizetype total, const QString &all, const QString &some, const QString &suffix)
{
    if (k == total)
        return all + clipPhrase(total);
    return some + clipPhrase(k) + suffix;
}

// The keys come from hashes, whose order is arbitrary; sorting by id keeps the notes in the same
// order from one rebuild to the next.
template <typename T>
QList<T> ascending(const QList<T> &keys)
{
    QList<T> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The name the store would keep for `clip` when given `typed` (see
// LibraryStore::setName()).
QString storedName(const QString &typed, const MediaItem &clip)
{
    // A name equal to the clip's own file name becomes an empty one. Typing "a.mov" for an unnamed
    // clip whose file is a.mov therefore compares equal to its current name and counts as no
    // change.
    const QString trimmed = editing::trimmedName(typed);
    return trimmed == clip.filename ? QString() : trimmed;
}

} // namespace

BulkChanges::Edits BulkChanges::Edits::of(const PropertyDraft &draft)
{
    // Filled by position, so this order must match the members of Edits. The two tag sets have the
    // same type, and swapping them would still compile while turning additions into removals.
    return Edits{draft.addedTagIDs(), draft.removedTagIDs(), draft.scalars(), draft.name(), draft.description()};
}

// Both clips() and toRead() call this first, so the flags they test afterwards speak for the
// current revision and entries.
void BulkChanges::Source::renew(const EntryList &entries, const LibraryStore &store)
{
    // The same list compares at once; another one entry by entry, by handle.
    const bool sameEntries = m_clips.entries == entries;
    bool sameClips = sameEntries;
    // A different list may still hold the same clips, for example after a re-sort from a, b to b,
    // a. Comparing the id sets keeps the tags and values already read in that case. Without a set
    // from before there is nothing to compare, and the clips count as changed.
    if (!sameEntries && m_idsMade) {
        QSet<QString> ids;
        ids.reserve(entries.size());
        for (const LibraryEntry &entry : entries)
            ids.insert(entry.clip.id);
        sameClips = ids == m_ids;
        // Stored even when the sets differ, so that m_ids keeps describing the entries taken below
        // and m_idsMade can stay true.
        m_ids = std::move(ids);
    } else if (!sameEntries) {
        m_idsMade = false;
    }
    // m_revision starts empty and so differs from any revision, which makes the first call go
    // through this reset.
    if (m_revision != store.revision() || !sameClips) {
        // A whole library's tags and values are freed off this thread.
        letGoOn(workPool(), std::exchange(m_clips, {}),
                [](const Clips &clips) { return clips.tagIDsByClip.isEmpty() && clips.values.isEmpty(); });
        m_revision = store.revision();
        m_tagsRead = false;
        m_valuesRead = false;
    }
    // The reset above also emptied the entries, so they are stored again here. Without a reset
    // this still takes a list that has the same clips in another order.
    if (!(m_clips.entries == entries))
        m_clips.entries = entries;
    // Must follow the reset, which clears these two as well. They are refreshed on every call,
    // separately from the cached tags and values.
    m_clips.tagsByID = store.tagsByID();
    m_clips.fields = store.fields();
}

// Names and descriptions are left out because the entries themselves carry them: a draft that
// edits only those needs no read, unless unsaved value edits are waiting.
BulkChanges::ToRead BulkChanges::Source::needed(const PropertyDraft &draft, const UnsavedEdits &unsaved)
{
    // Only what the draft touches needs reading.
    return ToRead{!draft.addedTagIDs().isEmpty() || !draft.removedTagIDs().isEmpty(),
                  !draft.scalars().isEmpty() || !unsaved.isEmpty()};
}

const BulkChanges::Clips &BulkChanges::Source::clips(const PropertyDraft &draft, const EntryList &entries,
                                                    const LibraryStore &store, const UnsavedEdits &unsaved)
{
    renew(entries, store);
    const ToRead need = needed(draft, unsaved);
    // Hashing the ids costs a pass over all entries, so it waits until a read is really due. Later
    // calls reuse the set, which renew() keeps in step with the entries.
    if (!m_idsMade && ((!m_tagsRead && need.tags) || (!m_valuesRead && need.values))) {
        m_ids.clear();
        for (const LibraryEntry &entry : std::as_const(m_clips.entries))
            m_ids.insert(entry.clip.id);
        m_idsMade = true;
    }
    // The flag, not the map, records that the read was made: an empty result also counts as read
    // and is not asked for again until renew() resets it.
    if (!m_tagsRead && need.tags) {
        m_clips.tagIDsByClip = store.tagIDs(m_ids);
        m_tagsRead = true;
    }
    if (!m_valuesRead && need.values) {
        m_clips.values = store.fieldValues(m_ids);
        m_valuesRead = true;
    }
    return m_clips;
}

BulkChanges::ToRead BulkChanges::Source::toRead(const PropertyDraft &draft, const EntryList &entries,
                                                const LibraryStore &store, const UnsavedEdits &unsaved)
{
    renew(entries, store);
    const ToRead need = needed(draft, unsaved);
    // Reports only the gaps. A first draft that adds a tag gives tags alone; once those have been
    // put(), a draft that also sets a value gives values alone.
    return ToRead{need.tags && !m_tagsRead, need.values && !m_valuesRead};
}

void BulkChanges::Source::put(int revision, const ToRead &read, QHash<QString, QSet<qint64>> tagIDs,
                              QHash<qint64, QList<EffectiveValue>> values)
{
    // m_revision is empty until the first renew() and then equals no revision, so a result handed
    // over before that is ignored.
    if (m_revision != revision)
        return;
    // Only the parts named in `read` are taken over. The other argument may be empty, and storing
    // it would wipe what is already held.
    if (read.tags) {
        m_clips.tagIDsByClip = std::move(tagIDs);
        m_tagsRead = true;
    }
    if (read.values) {
        m_clips.values = std::move(values);
        m_valuesRead = true;
    }
}

BulkChanges::BulkChanges(const PropertyDraft &draft, const EntryList &entries, const LibraryStore &store,
                         const UnsavedEdits &unsaved)
{
    // A throwaway source holds nothing yet, so this constructor reads whatever the draft needs
    // from the store each time.
    Source fresh;
    *this = BulkChanges(draft, entries, store, fresh, unsaved);
}

BulkChanges::BulkChanges(const PropertyDraft &draft, const EntryList &entries, const LibraryStore &store,
                         Source &source, const UnsavedEdits &unsaved)
{
    *this = build(draft, source.clips(draft, entries, store, unsaved), accent(), unsaved);
}

BulkChanges BulkChanges::build(const PropertyDraft &draft, const Clips &clips, const QColor &accentColor,
                               const UnsavedEdits &unsaved)
{
    return build(Edits::of(draft), clips, accentColor, unsaved);
}

// Removals are noted before additions, and both before value edits, so notes under the same
// property appear in that order.
BulkChanges BulkChanges::build(const Edits &draft, const Clips &clips, const QColor &accentColor,
                               const UnsavedEdits &unsaved)
{
    BulkChanges out;
    // A set, because the same clip may appear in several entries while its tags and values must
    // count once.
    QSet<QString> ids;
    for (const LibraryEntry &entry : clips.entries)
        ids.insert(entry.clip.id);
    const qsizetype total = ids.size();
    // Counts the distinct clips that hold the tag. A clip missing from the map yields an empty set
    // and counts as not holding it.
    auto carrying = [&](qint64 tagId) {
        qsizetype k = 0;
        for (const QString &id : ids) {
            if (clips.tagIDsByClip.value(id).contains(tagId))
                ++k;
        }
        return k;
    };
    auto append = [&](qint64 fieldId, ChangeNote note) { out.m_changeNotes[fieldId].append(std::move(note)); };

    for (const qint64 tagId : ascending(draft.removedTagIDs.values())) {
        const auto tag = clips.tagsByID.constFind(tagId);
        // The note needs the tag's name and property, so an id the catalog does not know gets no
        // note.
        if (tag == clips.tagsByID.cend())
            continue;
        const qsizetype k = carrying(tagId);
        // Nothing to take off: apply() changes no clip for it.
        if (k == 0)
            continue;
        append(tag->fieldId, {QStringLiteral("remove-%1").arg(tagId), kMinus, red(),
                              QStringLiteral("Remove ") + tag->name + QLatin1Char(' ')
                                  + allOrSome(k, total, QStringLiteral("from all "), QStringLiteral("from the "),
                                              QStringLiteral(" that have it"))});
    }

    for (const qint64 tagId : ascending(draft.addedTagIDs.values())) {
        const auto tag = clips.tagsByID.constFind(tagId);
        if (tag == clips.tagsByID.cend())
            continue;
        // An addition changes the clips that do not carry the tag yet: with 4 clips and 1 carrying
        // it, k is 3.
        const qsizetype k = total - carrying(tagId);
        const auto field = std::find_if(clips.fields.cbegin(), clips.fields.cend(),
                                        [&](const Field &f) { return f.id == tag->fieldId; });
        const QString id = QStringLiteral("add-%1").arg(tagId);
        // A single-select property holds one tag, so adding one is worded as setting it, "Set to
        // Beach on 3 clips (1 already is)". Other types, and a property not found in the list,
        // read "Add Beach to the 3 clips without it".
        if (field != clips.fields.cend() && field->type == FieldType::SingleSelect) {
            append(tag->fieldId, {id, kPencil, accentColor,
                                  QStringLiteral("Set to ") + tag->name + QLatin1Char(' ')
                                      + onCount(k, total, QStringLiteral("already are"))});
        } else {
            append(tag->fieldId, {id, kPlus, green(),
                                  QStringLiteral("Add ") + tag->name + QLatin1Char(' ')
                                      + allOrSome(k, total, QStringLiteral("to all "), QStringLiteral("to the "),
                                                  QStringLiteral(" without it"))});
        }
    }

    QHash<qint64, PropertyDraft::ScalarEdit> scalars = draft.scalars;
    // Inserting a whole hash overwrites the keys both share, which is what lets an unsaved edit
    // win over the draft's edit of the same property. It works on a copy, so the draft's edits
    // stay as they were.
    scalars.insert(unsaved);
    for (const qint64 fieldId : ascending(scalars.keys())) {
        const auto field = std::find_if(clips.fields.cbegin(), clips.fields.cend(),
                                        [&](const Field &f) { return f.id == fieldId; });
        if (field == clips.fields.cend())
            continue;
        QHash<QString, std::optional<PropertyValue>> current;
        // The first row for a clip wins; later rows for the same clip and property are ignored.
        // The field's type is needed to turn a row into a value that can be compared.
        for (const EffectiveValue &row : clips.values.value(fieldId)) {
            if (!current.contains(row.itemId))
                current.insert(row.itemId, PropertyValue::from(row, field->type));
        }
        const PropertyDraft::ScalarEdit edit = scalars.value(fieldId);
        if (edit.isClear()) {
            qsizetype k = 0;
            for (const QString &id : ids) {
                // A clip without a row gives an empty optional, so only clips that hold a value
                // count towards the clear.
                if (current.value(id))
                    ++k;
            }
            if (k == 0)
                continue;
            append(fieldId, {QStringLiteral("clear-%1").arg(fieldId), kMinus, red(),
                             QStringLiteral("Clear ")
                                 + allOrSome(k, total, QStringLiteral("on all "), QStringLiteral("on the "),
                                             QStringLiteral(" that have one"))});
        } else {
            const PropertyValue &value = *edit.value();
            qsizetype k = 0;
            for (const QString &id : ids) {
                // An empty optional is unequal to every value, so clips without a value count as
                // changed along with those holding a different one.
                if (current.value(id) != value)
                    ++k;
            }
            append(fieldId, {QStringLiteral("set-%1").arg(fieldId), kPencil, accentColor,
                             QStringLiteral("Set to ") + label(value) + QLatin1Char(' ')
                                 + onCount(k, total, QStringLiteral("already are"))});
        }
    }

    const qsizetype entryCount = clips.entries.size();
    // An absent name means the draft leaves names alone, while a present but blank one asks for
    // them to be cleared. The description below follows the same scheme.
    if (const std::optional<QString> &name = draft.name) {
        const QString shown = name->trimmed();
        if (!shown.isEmpty()) {
            // Counted in the form the store keeps (spaces and tabs trimmed,
            // the file name stored as no name), so the note promises only
            // what applying changes.
            qsizetype k = 0;
            for (const LibraryEntry &entry : clips.entries) {
                if (storedName(*name, entry.clip) != entry.clip.name)
                    ++k;
            }
            if (k > 0) {
                out.m_nameNotes.append({QStringLiteral("name-set"), kPencil, accentColor,
                                        QStringLiteral("Name every clip “") + shown + QStringLiteral("” ")
                                            + onCount(k, entryCount, QStringLiteral("already are"))});
            }
        } else {
            const qsizetype k = std::count_if(clips.entries.cbegin(), clips.entries.cend(),
                                              [](const LibraryEntry &e) { return !e.clip.name.isEmpty(); });
            if (k > 0) {
                out.m_nameNotes.append(
                    {QStringLiteral("name-clear"), kMinus, red(),
                     QStringLiteral("Clear the name ")
                         + allOrSome(k, entryCount, QStringLiteral("on all "), QStringLiteral("on the "),
                                     QStringLiteral(" that have one"))
                         + QStringLiteral(" — the filename shows instead")});
            }
        }
    }

    if (const std::optional<QString> &description = draft.description) {
        if (!description->trimmed().isEmpty()) {
            const qsizetype k = std::count_if(clips.entries.cbegin(), clips.entries.cend(), [&](const LibraryEntry &e) {
                // Blankness is judged on the trimmed text, but the comparison uses the text
                // exactly as typed, so a trailing space alone makes a clip count as changed.
                return e.clip.description != *description;
            });
            if (k > 0) {
                out.m_descriptionNotes.append({QStringLiteral("description-set"), kPencil, accentColor,
                                               QStringLiteral("Replace the description ")
                                                   + onCount(k, entryCount, QStringLiteral("already match"))});
            }
        } else {
            const qsizetype k = std::count_if(clips.entries.cbegin(), clips.entries.cend(),
                                              [](const LibraryEntry &e) { return !e.clip.description.isEmpty(); });
            if (k > 0) {
                out.m_descriptionNotes.append(
                    {QStringLiteral("description-clear"), kMinus, red(),
                     QStringLiteral("Clear the description ")
                         + allOrSome(k, entryCount, QStringLiteral("on all "), QStringLiteral("on the "),
                                     QStringLiteral(" that have one"))});
            }
        }
    }
    return out;
}

// Adds up notes, not clips: removing one tag from 40 clips counts as one change.
int BulkChanges::count() const
{
    qsizetype n = m_nameNotes.size() + m_descriptionNotes.size();
    for (const QList<ChangeNote> &notes : m_changeNotes)
        n += notes.size();
    return int(n);
}

QString BulkChanges::label(const PropertyValue &value)
{
    switch (value.kind()) {
    case PropertyValue::Kind::Bool:
        return value.boolValue() ? QStringLiteral("Yes") : QStringLiteral("No");
    case PropertyValue::Kind::Text:
        return QStringLiteral("“") + value.textValue() + QStringLiteral("”");
    case PropertyValue::Kind::Int:
        return QStringLiteral("%1 of 5").arg(value.intValue());
    }
    return {};
}

QString BulkChanges::countText(int count)
{
    if (count == 0)
        return QStringLiteral("No changes yet");
    if (count == 1)
        return QStringLiteral("1 change");
    return QStringLiteral("%1 changes").arg(count);
}

QColor BulkChanges::red() { return QColor(255, 59, 48); }
QColor BulkChanges::green() { return QColor(52, 199, 89); }

QColor BulkChanges::accent()
{
    // The palette needs a QGuiApplication. With a plain QCoreApplication, or no application at
    // all, the cast gives null and the fixed blue is used. build() takes the colour as a
    // parameter, so it does not have to come here from another thread.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::Highlight);
    return QColor(0, 122, 255);
}

} // namespace frondel
