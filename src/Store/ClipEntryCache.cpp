#include "Store/ClipEntryCache.h"

#include <QtGlobal>
#include <utility>

namespace frondel {

namespace {

QHash<QString, LibraryEntry> byId(QList<LibraryEntry> &&entries)
{
    QHash<QString, LibraryEntry> table;
    table.reserve(entries.size());
    for (LibraryEntry &entry : entries) {
        const QString id = entry.id();
        table.insert(id, std::move(entry));
    }
    return table;
}

// Replaces the map entries of `ids` by those of `fresh`, leaving the others.
template <typename Map>
void replaceEntries(Map &map, const QSet<QString> &ids, const Map &fresh)
{
    for (const QString &id : ids) {
        const auto found = fresh.constFind(id);
        if (found != fresh.cend())
            map.insert(id, *found);
        else
            map.remove(id);
    }
}

} // namespace

ClipEntryCache::Contents ClipEntryCache::contentsOf(ClipQuery::Listing read)
{
    Contents contents;
    contents.entries = byId(std::move(read.entries));
    contents.tags = std::move(read.tagsByClip);
    contents.ratings = std::move(read.ratingByClip);
    contents.values = std::move(read.valuesByClip);
    return contents;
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
    m_stale.unite(clipIds);
}

void ClipEntryCache::refresh(const QSet<QString> &clipIds, ClipQuery::Listing fresh)
{
    replaceEntries(m_contents.entries, clipIds, byId(std::move(fresh.entries)));
    replaceEntries(m_contents.tags, clipIds, fresh.tagsByClip);
    replaceEntries(m_contents.ratings, clipIds, fresh.ratingByClip);
    replaceEntries(m_contents.values, clipIds, fresh.valuesByClip);
    m_stale.subtract(clipIds);
}

ClipQuery::Listing ClipEntryCache::listing(const QStringList &orderedIds) const
{
    Q_ASSERT(m_ready && m_stale.isEmpty());
    ClipQuery::Listing out;
    out.entries.reserve(orderedIds.size());
    for (const QString &id : orderedIds) {
        const auto found = m_contents.entries.constFind(id);
        if (found != m_contents.entries.cend())
            out.entries.append(*found);
    }
    out.tagsByClip = m_contents.tags;
    out.ratingByClip = m_contents.ratings;
    out.valuesByClip = m_contents.values;
    return out;
}

} // namespace frondel
