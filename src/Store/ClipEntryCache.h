#pragma once
// ClipEntryCache: the open library's clip entries and their tag, rating and
// value maps, kept in memory by the store so that a browser's listing reads
// only the ordered ids of its row from the database.
//
// Approach: the whole library is read once (ClipQuery::clipData, off the GUI
// thread, by the store) and kept keyed by clip id. A write of the store that
// knows the clips it changed marks them stale; the next listing re-reads
// those clips inside its own read, before it reads its ids, so a listing
// never mixes a row's ids with entries older than the read. Anything the
// cache cannot follow clip by clip (a property or tag deleted, an external
// write, a close) drops it whole, and listings read everything again until
// a new fill is in place.
//
// The maps are Qt's implicitly shared containers and the entries shared,
// immutable elements (EntryList): a listing hands out the cache's own maps
// and, in its row's order, the cache's own entries, so the windows and the
// cache share one copy of each clip until the next change to it, and a
// listing of every clip costs a reference per clip. A re-read clip gets a
// new entry; lists taken before keep the old one until they go.
//
// Invariant: while ready, every clip of the library has an entry except
// those marked stale, and every entry and map entry not marked stale is as
// the database holds it.
//
// A listing may run off the GUI thread: it takes a Snapshot on the GUI
// thread (the maps are shared, not copied), builds its listing and the
// contents with its stale clips re-read on its worker, and hands them back
// through adopt(), which keeps them only when no drop and no mark came
// between; otherwise the cache stays as it is and the next listing re-reads.
//
// A value owned by the store; GUI thread only, except the static members
// and a Snapshot, which any thread may use. No I/O here.
#include "Query/ClipQuery.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace frondel {

class ClipEntryCache
{
public:
    // What the cache holds, keyed by clip id.
    using EntryTable = QHash<QString, EntryList::Handle>;
    struct Contents
    {
        EntryTable entries; // shared with the listings
        QHash<QString, QList<qint64>> tags;
        QHash<QString, qint64> ratings;
        QHash<QString, ClipValues> values;
    };
    // The contents for a read of clips (ClipQuery::clipData): building the
    // entries' table of a whole library takes a while, so a fill does it
    // off the GUI thread.
    static Contents contentsOf(ClipQuery::Listing read);
    // The same for a listing of some clips with the maps of every clip
    // (ClipQuery::loadEntriesBeside) and the entries of the other clips
    // (ClipQuery::entriesExcept).
    static Contents contentsOf(ClipQuery::Listing listed, const EntryList &others);
    // The entries by clip id, each shared with the list, not copied.
    static EntryTable tableOf(const EntryList &entries);

    // What a listing off the GUI thread takes along.
    struct Snapshot
    {
        bool ready = false;
        quint64 generation = 0;
        quint64 marks = 0; // changes of the contents or the stale marks so far
        std::optional<qint64> ratingField;
        QSet<QString> stale;
        Contents contents;
    };
    Snapshot snapshot() const;
    // `contents` with the clips of `clipIds` replaced by those of `fresh`
    // (ClipQuery::clipData of those ids); clips absent from it are removed.
    static void refreshContents(Contents &contents, const QSet<QString> &clipIds, ClipQuery::Listing fresh);
    // What listing() gives, from any contents. Finding a hundred thousand
    // ids in the table is most of a cached reload of a whole library, so a
    // list of kSplitListingAt ids or more is looked up in parts on as many
    // threads as the machine has cores (at most kListingParts); the result
    // is the same as one pass.
    static ClipQuery::Listing listingOf(const Contents &contents, const QStringList &orderedIds);
    // The two halves of listingOf(): the entries of `orderedIds` found in
    // `table` (looked up in parts as above), and a listing of those entries
    // with the maps of `contents`.
    static EntryList entriesIn(const EntryTable &table, const QStringList &orderedIds);
    static ClipQuery::Listing listingOf(const Contents &contents, EntryList entries);
    static constexpr qsizetype kSplitListingAt = 20000;
    static constexpr int kListingParts = 4;
    // Puts `refreshed` (the snapshot's contents with its stale clips re-read)
    // in place when the cache is still the one `taken` saw: same generation,
    // no mark since. True then, with the stale marks gone and the old
    // contents in `replaced`, for the caller to free where it stalls nobody.
    bool adopt(const Snapshot &taken, Contents &&refreshed, Contents &replaced);

    ClipEntryCache() = default;
    ClipEntryCache(const ClipEntryCache &) = delete;
    ClipEntryCache &operator=(const ClipEntryCache &) = delete;

    // Whether a fill is in place.
    bool isReady() const { return m_ready; }
    // Raised by every drop: a fill started under an older generation is
    // stale when it arrives.
    quint64 generation() const { return m_generation; }

    // Forgets everything, stale marks included; not ready until the next
    // fill. Gives back the old contents, for the caller to free where a
    // hundred thousand entries' freeing stalls nobody.
    Contents drop();

    // Puts a whole-library read in place (contentsOf() a ClipQuery::clipData
    // of every clip, `ratingField` the primary scale property it was read
    // with). False, with nothing changed, when `generation` is not the
    // current one. Stale marks made meanwhile stay: the read may predate
    // their writes.
    bool fill(quint64 generation, Contents &&all, std::optional<qint64> ratingField);

    // The clips a committed write changed, added, or removed.
    void markStale(const QSet<QString> &clipIds);
    const QSet<QString> &staleIds() const { return m_stale; }

    // Puts a re-read of `clipIds` in place (`fresh` from ClipQuery::clipData
    // of those ids): clips absent from it are removed. Their stale marks go.
    void refresh(const QSet<QString> &clipIds, ClipQuery::Listing fresh);

    // The primary scale property the ratings were read with.
    std::optional<qint64> ratingField() const { return m_ratingField; }

    // What ClipQuery::loadEntries gives for a row whose ordered ids are
    // `orderedIds`: ids without an entry are left out. Valid only while
    // ready and with no stale marks.
    ClipQuery::Listing listing(const QStringList &orderedIds) const;

    qsizetype clipCount() const { return m_contents.entries.size(); }

private:
    bool m_ready = false;
    quint64 m_generation = 0;
    std::optional<qint64> m_ratingField;
    quint64 m_marks = 0;
    QSet<QString> m_stale;
    Contents m_contents;
};

} // namespace frondel
