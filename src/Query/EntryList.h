#pragma once
// EntryList: an ordered, read-only list of clip entries whose elements are
// shared, not copied.
//
// A listing of a large library hands the same entries to the store's entry
// cache, every browser window and their models. Each element is a
// `std::shared_ptr<const LibraryEntry>`: copying a list, taking entries out
// of the cache in a row's order or reordering them by relevance costs one
// reference per clip, never a copy of the clip's record, and freeing a list
// whose entries the cache still holds frees nothing but the handles.
//
// An entry is never changed in place: a changed clip gets a new entry, so a
// list taken earlier keeps showing what it was given.
//
// Reads like a const QList<LibraryEntry> (size, at, [], first, last,
// iteration yielding const LibraryEntry &); equality compares the entries,
// taking a shared element as equal without looking inside. Converting from
// and to a plain QList<LibraryEntry> copies every entry: for small lists and
// callers that change entries.
//
// A list can carry an index from each id to its row (indexRows()), made
// once and shared by the list's copies; any change to a list drops its
// index. Whoever makes a long list for the GUI thread indexes it where it
// is made, so the GUI thread never hashes a hundred thousand ids.
#include "Models/LibraryEntry.h"

#include <QHash>
#include <QList>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>

namespace frondel {

class EntryList
{
public:
    using Handle = std::shared_ptr<const LibraryEntry>;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = LibraryEntry;
        using difference_type = qsizetype;
        using pointer = const LibraryEntry *;
        using reference = const LibraryEntry &;

        const_iterator() = default;
        explicit const_iterator(QList<Handle>::const_iterator at) : m_at(at) {}

        reference operator*() const { return **m_at; }
        pointer operator->() const { return m_at->get(); }
        reference operator[](difference_type n) const { return *m_at[n]; }
        const Handle &handle() const { return *m_at; }

        const_iterator &operator++() { ++m_at; return *this; }
        const_iterator operator++(int) { return const_iterator(m_at++); }
        const_iterator &operator--() { --m_at; return *this; }
        const_iterator operator--(int) { return const_iterator(m_at--); }
        const_iterator &operator+=(difference_type n) { m_at += n; return *this; }
        const_iterator &operator-=(difference_type n) { m_at -= n; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_at - b.m_at; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_at == b.m_at; }
        friend bool operator!=(const const_iterator &a, const const_iterator &b) { return a.m_at != b.m_at; }
        friend bool operator<(const const_iterator &a, const const_iterator &b) { return a.m_at < b.m_at; }
        friend bool operator>(const const_iterator &a, const const_iterator &b) { return a.m_at > b.m_at; }
        friend bool operator<=(const const_iterator &a, const const_iterator &b) { return a.m_at <= b.m_at; }
        friend bool operator>=(const const_iterator &a, const const_iterator &b) { return a.m_at >= b.m_at; }

    private:
        QList<Handle>::const_iterator m_at;
    };
    using iterator = const_iterator;
    using value_type = LibraryEntry;
    using size_type = qsizetype;
    using const_reference = const LibraryEntry &;

    EntryList() = default;
    // Each entry moved into a shared element of its own.
    EntryList(QList<LibraryEntry> entries); // NOLINT: a plain list converts
    EntryList(std::initializer_list<LibraryEntry> entries);
    // The handles as they are; none may be null.
    static EntryList ofHandles(QList<Handle> handles);
    static Handle share(LibraryEntry entry) { return std::make_shared<const LibraryEntry>(std::move(entry)); }

    qsizetype size() const { return m_handles.size(); }
    qsizetype count() const { return m_handles.size(); }
    bool isEmpty() const { return m_handles.isEmpty(); }
    bool empty() const { return m_handles.isEmpty(); }
    const LibraryEntry &at(qsizetype i) const { return *m_handles.at(i); }
    const LibraryEntry &operator[](qsizetype i) const { return *m_handles.at(i); }
    const LibraryEntry &first() const { return *m_handles.first(); }
    const LibraryEntry &front() const { return *m_handles.first(); }
    const LibraryEntry &last() const { return *m_handles.last(); }
    const LibraryEntry &back() const { return *m_handles.last(); }
    const Handle &handle(qsizetype i) const { return m_handles.at(i); }
    const QList<Handle> &handles() const { return m_handles; }

    const_iterator begin() const { return const_iterator(m_handles.cbegin()); }
    const_iterator end() const { return const_iterator(m_handles.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void reserve(qsizetype n) { m_handles.reserve(n); }
    void append(Handle entry);
    void append(LibraryEntry entry)
    {
        m_rows.reset();
        m_handles.append(share(std::move(entry)));
    }
    // Puts a new entry at `i`; the other elements stay shared.
    void replace(qsizetype i, LibraryEntry entry)
    {
        m_rows.reset();
        m_handles.replace(i, share(std::move(entry)));
    }
    void removeAt(qsizetype i)
    {
        m_rows.reset();
        m_handles.removeAt(i);
    }
    void clear()
    {
        m_rows.reset();
        m_handles.clear();
    }

    // --- Rows by id ---
    // Makes the index of rows by id, unless the list has one. Costs a hash
    // insert per entry: call it on the thread that made the list.
    void indexRows();
    bool hasRowIndex() const { return m_rows != nullptr; }
    // The row of `id` (its first, when ids repeat); from the index when there
    // is one, else by looking through the list.
    std::optional<qsizetype> rowOf(const QString &id) const;
    // Whether an id appears more than once. Needs the index.
    bool hasRepeatedIds() const;

    // A plain list: a copy of every entry.
    QList<LibraryEntry> toList() const;
    operator QList<LibraryEntry>() const { return toList(); } // NOLINT: reads like one

    // The same elements, not only equal ones: nothing to compare.
    bool isSharedWith(const EntryList &other) const { return m_handles.isSharedWith(other.m_handles); }

    friend bool operator==(const EntryList &a, const EntryList &b);
    friend bool operator!=(const EntryList &a, const EntryList &b) { return !(a == b); }
    friend bool operator==(const EntryList &a, const QList<LibraryEntry> &b);
    friend bool operator!=(const EntryList &a, const QList<LibraryEntry> &b) { return !(a == b); }
    friend bool operator==(const QList<LibraryEntry> &a, const EntryList &b) { return b == a; }
    friend bool operator!=(const QList<LibraryEntry> &a, const EntryList &b) { return !(b == a); }

private:
    QList<Handle> m_handles;
    std::shared_ptr<const QHash<QString, qsizetype>> m_rows;
};

} // namespace frondel
