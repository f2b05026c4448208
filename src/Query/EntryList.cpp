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
    m_handles.append(std::move(entry));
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
    if (a.m_handles.isSharedWith(b.m_handles))
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const EntryList::Handle &x = a.m_handles.at(i);
        const EntryList::Handle &y = b.m_handles.at(i);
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
