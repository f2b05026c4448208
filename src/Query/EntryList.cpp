/*
 * Builds lists of shared entry handles, compares them, and keeps an optional hash from id to row
 * beside them. The constructors give each entry a handle of its own, while ofHandles() takes
 * existing handles unchanged. indexRows() fills the hash, and rowOf() and hasRepeatedIds() read
 * it; since it stores row numbers, append() drops it before the list grows.
 */
#include "Query/EntryList.h"

#include <QtGlobal>
#include <utility>

namespace frondel {

EntryList::EntryList(QList<LibraryEntry> entries)
{
    m_handles.reserve(entries.size());
    for (LibraryEntry &entry : entries)
        m_handles.append(share(std::move(entry)));
}

EntryList::EntryList(std::initializer_list<LibraryEntry> entries)
{
    m_handles.reserve(qsizetype(entries.size()));
    for (const LibraryEntry &entry : entries)
        m_handles.append(share(entry));
}

EntryList EntryList::ofHandles(QList<Handle> handles)
{
    EntryList list;
    list.m_handles = std::move(handles);
    return list;
}

void EntryList::append(Handle entry)
{
    Q_ASSERT(entry);
    m_rows.reset();
    m_handles.append(std::move(entry));
}

void EntryList::indexRows()
{
    if (m_rows)
        return;
    // For ids a, b, a the loop below stores a→2, b→1, then a→0: two keys for three handles, with a
    // at its first row.
    auto rows = std::make_shared<QHash<QString, qsizetype>>();
    rows->reserve(m_handles.size());
    // Backwards, so a repeated id keeps its first row.
    for (qsizetype i = m_handles.size() - 1; i >= 0; --i)
        rows->insert(m_handles.at(i)->id(), i);
    m_rows = std::move(rows);
}

std::optional<qsizetype> EntryList::rowOf(const QString &id) const
{
    // The index covers the whole list, so an id missing from it needs no scan.
    if (m_rows) {
        const auto it = m_rows->constFind(id);
        return it == m_rows->constEnd() ? std::nullopt : std::optional<qsizetype>(*it);
    }
    for (qsizetype i = 0; i < m_handles.size(); ++i) {
        if (m_handles.at(i)->id() == id)
            return i;
    }
    return std::nullopt;
}

bool EntryList::hasRepeatedIds() const
{
    // Where asserts are compiled out, a list without an index answers false.
    Q_ASSERT(m_rows);
    return m_rows && m_rows->size() != m_handles.size();
}

QList<LibraryEntry> EntryList::toList() const
{
    QList<LibraryEntry> list;
    list.reserve(m_handles.size());
    for (const Handle &entry : m_handles)
        list.append(*entry);
    return list;
}

bool operator==(const EntryList &a, const EntryList &b)
{
    // Lists on the same storage are equal without visiting a single entry.
    if (a.m_handles.isSharedWith(b.m_handles))
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const EntryList::Handle &x = a.m_handles.at(i);
        const EntryList::Handle &y = b.m_handles.at(i);
        // One shared handle settles the row; only different handles have their records compared.
        if (x != y && *x != *y)
            return false;
    }
    return true;
}

bool operator==(const EntryList &a, const QList<LibraryEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

} // namespace frondel
