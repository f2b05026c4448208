#include "Store/ClipEntryCache.h"

#include "Support/InParts.h"
#include "Support/SharedSets.h"

#include <QtGlobal>
#include <algorithm>
#include <utility>

namespace frondel {

namespace {

bool sameValue(const EntryList::Handle &a, const EntryList::Handle &b) { return a == b || (a && b && *a == *b); }
template <typename T>
bool sameValue(const T &a, const T &b)
{
    return a == b;
}

// Replaces the map entries of `ids` by those of `fresh`, leaving the others.
// Only what differs is written: a write copies a map still shared with a
// snapshot or a window's list, a whole library's worth of clips, and a map
// left shared compares equal at once.
template <typename Map>
void replaceEntries(Map &map, const QSet<QString> &ids, const Map &fresh)
{
    for (const QString &id : ids) {
        const auto found = fresh.constFind(id);
        const auto held = std::as_const(map).constFind(id);
        if (found != fresh.cend()) {
            if (held == map.cend() || !sameValue(*held, *found))
                map.insert(id, *found);
        } else if (held != map.cend()) {
            map.remove(id);
        }
    }
}

} // namespace

ClipEntryCache::EntryTable ClipEntryCache::tableOf(const EntryList &entries)
{
    EntryTable table;
    table.reserve(entries.size());
    for (const EntryList::Handle &entry : entries.handles())
        table.insert(entry->id(), entry);
    return table;
}

ClipEntryCache::Contents ClipEntryCache::contentsOf(ClipQuery::Listing read)
{
    Contents contents;
    contents.entries = tableOf(read.entries);
    contents.tags = std::move(read.tagsByClip);
    contents.ratings = std::move(read.ratingByClip);
    contents.values = std::move(read.valuesByClip);
    return contents;
}

ClipEntryCache::Contents ClipEntryCache::contentsOf(ClipQuery::Listing listed, const EntryList &others)
{
    QList<EntryList::Handle> every = listed.entries.handles();
    every.append(others.handles());
    listed.entries = EntryList::ofHandles(std::move(every));
    return contentsOf(std::move(listed));
}

ClipEntryCache::Contents ClipEntryCache::drop()
{
    ++m_generation;
    m_ready = false;
    m_ratingField.reset();
    m_stale.clear();
    return std::exchange(m_contents, Contents{});
}

bool ClipEntryCache::fill(quint64 generation, Contents &&all, std::optional<qint64> ratingField)
{
    if (generation != m_generation)
        return false;
    m_contents = std::move(all);
    m_ratingField = ratingField;
    m_ready = true;
    return true;
}

void ClipEntryCache::markStale(const QSet<QString> &clipIds)
{
    ++m_marks;
    uniteShared(m_stale, clipIds);
}

void ClipEntryCache::refreshContents(Contents &contents, const QSet<QString> &clipIds, ClipQuery::Listing fresh)
{
    replaceEntries(contents.entries, clipIds, tableOf(fresh.entries));
    replaceEntries(contents.tags, clipIds, fresh.tagsByClip);
    replaceEntries(contents.ratings, clipIds, fresh.ratingByClip);
    replaceEntries(contents.values, clipIds, fresh.valuesByClip);
}

void ClipEntryCache::refresh(const QSet<QString> &clipIds, ClipQuery::Listing fresh)
{
    refreshContents(m_contents, clipIds, std::move(fresh));
    m_stale.subtract(clipIds);
    ++m_marks;
}

ClipEntryCache::Snapshot ClipEntryCache::snapshot() const
{
    return Snapshot{m_ready, m_generation, m_marks, m_ratingField, m_stale, m_contents};
}

bool ClipEntryCache::adopt(const Snapshot &taken, Contents &&refreshed, Contents &replaced)
{
    if (!m_ready || !taken.ready || taken.generation != m_generation || taken.marks != m_marks)
        return false;
    replaced = std::exchange(m_contents, std::move(refreshed));
    m_stale.clear();
    // A second listing from the same snapshot has nothing newer to give.
    ++m_marks;
    return true;
}

ClipQuery::Listing ClipEntryCache::listingOf(const Contents &contents, const QStringList &orderedIds)
{
    return listingOf(contents, entriesIn(contents.entries, orderedIds));
}

EntryList ClipEntryCache::entriesIn(const EntryTable &table, const QStringList &orderedIds)
{
    const qsizetype count = orderedIds.size();
    // One slot per id, filled in place by each part: the table is only
    // read, and each part writes its own slots.
    QList<EntryList::Handle> handles(count);
    EntryList::Handle *into = handles.data();
    const auto lookUp = [&table, &orderedIds, into](qsizetype from, qsizetype to) {
        qsizetype missing = 0;
        for (qsizetype i = from; i < to; ++i) {
            const auto found = table.constFind(orderedIds.at(i));
            if (found != table.cend())
                into[i] = *found; // shared, not copied
            else
                ++missing;
        }
        return missing;
    };
    const int parts = partsFor(count, kSplitListingAt, kListingParts);
    const qsizetype step = (count + parts - 1) / parts;
    qsizetype missing = 0;
    for (const qsizetype inPart :
         inParts(parts, [&](int part) { return lookUp(std::min(count, part * step), std::min(count, (part + 1) * step)); }))
        missing += inPart;
    // An id without an entry (a clip deleted since the ids were read) is
    // left out.
    if (missing > 0)
        handles.removeIf([](const EntryList::Handle &handle) { return !handle; });
    return EntryList::ofHandles(std::move(handles));
}

ClipQuery::Listing ClipEntryCache::listingOf(const Contents &contents, EntryList entries)
{
    ClipQuery::Listing out;
    out.entries = std::move(entries);
    out.tagsByClip = contents.tags;
    out.ratingByClip = contents.ratings;
    out.valuesByClip = contents.values;
    return out;
}

ClipQuery::Listing ClipEntryCache::listing(const QStringList &orderedIds) const
{
    Q_ASSERT(m_ready && m_stale.isEmpty());
    return listingOf(m_contents, orderedIds);
}

} // namespace frondel
