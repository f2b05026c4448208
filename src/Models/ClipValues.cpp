/*
 * Keeps property values in an array sorted by id, each id once. The constructor establishes that
 * order, insert() and remove() preserve it, and lookups depend on it, since they go through the
 * binary search in lowerBound().
 */
#include "Models/ClipValues.h"

#include <algorithm>

namespace frondel {

namespace {

bool idBefore(const ClipValues::Item &a, const ClipValues::Item &b) { return a.first < b.first; }

} // namespace

ClipValues::ClipValues(QList<Item> items) : m_items(std::move(items))
{
    // Input already in order with no repeated id is kept as it is, which leaves a shared array
    // shared.
    if (std::is_sorted(m_items.cbegin(), m_items.cend(), idBefore)
        && std::adjacent_find(m_items.cbegin(), m_items.cend(),
                              [](const Item &a, const Item &b) { return a.first == b.first; })
               == m_items.cend())
        return;
    // Stable, so items of one id keep their given order: (5,a), (2,b), (5,c) sorts to (2,b),
    // (5,a), (5,c), and the loop keeps (2,b), (5,c).
    std::stable_sort(m_items.begin(), m_items.end(), idBefore);
    // Of a run of one id, the last given stays.
    QList<Item> kept;
    kept.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (i + 1 < m_items.size() && m_items[i + 1].first == m_items[i].first)
            continue;
        kept.append(std::move(m_items[i]));
    }
    m_items = std::move(kept);
}

QList<ClipValues::Item>::const_iterator ClipValues::lowerBound(qint64 id) const
{
    return std::lower_bound(m_items.cbegin(), m_items.cend(), id,
                            [](const Item &item, qint64 wanted) { return item.first < wanted; });
}

ClipValues::const_iterator ClipValues::constFind(qint64 id) const
{
    const auto at = lowerBound(id);
    return at != m_items.cend() && at->first == id ? const_iterator(at) : cend();
}

PropertyValue ClipValues::value(qint64 id, const PropertyValue &fallback) const
{
    const const_iterator found = constFind(id);
    return found != cend() ? *found : fallback;
}

QList<qint64> ClipValues::keys() const
{
    QList<qint64> ids;
    ids.reserve(m_items.size());
    for (const Item &item : m_items)
        ids.append(item.first);
    return ids;
}

void ClipValues::insert(qint64 id, PropertyValue value)
{
    // An index, not an iterator, because changing a shared list detaches it and would invalidate
    // the iterator. With ids 2 and 5 stored, 4 goes in at 1 and 9 at 2.
    const qsizetype at = lowerBound(id) - m_items.cbegin();
    if (at < m_items.size() && m_items.at(at).first == id)
        m_items[at].second = std::move(value);
    else
        m_items.insert(at, Item{id, std::move(value)});
}

qsizetype ClipValues::remove(qint64 id)
{
    const qsizetype at = lowerBound(id) - m_items.cbegin();
    if (at >= m_items.size() || m_items.at(at).first != id)
        return 0;
    m_items.removeAt(at);
    return 1;
}

} // namespace frondel
