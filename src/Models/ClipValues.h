#pragma once
// ClipValues: one clip's stored property values, by property (field) id.
//
// A listing keeps one of these for every clip that has values: a hundred
// thousand in a large library, a handful of values each. A map would spend
// a tree node on every value; this keeps a clip's values in one implicitly
// shared array in id order, so a clip costs one block and a copy costs a
// reference.
//
// Reads like a const QMap<qint64, PropertyValue>: lookups by id, iteration
// in id order with key() and value(), and equality (taking a shared array
// as equal without looking inside). insert() and remove() keep the order.
#include "Models/PropertyValue.h"

#include <QList>
#include <initializer_list>
#include <utility>

namespace frondel {

class ClipValues
{
public:
    using Item = std::pair<qint64, PropertyValue>;

    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = PropertyValue;
        using difference_type = qsizetype;
        using pointer = const PropertyValue *;
        using reference = const PropertyValue &;

        const_iterator() = default;
        explicit const_iterator(QList<Item>::const_iterator at) : m_at(at) {}

        qint64 key() const { return m_at->first; }
        const PropertyValue &value() const { return m_at->second; }
        const PropertyValue &operator*() const { return m_at->second; }
        const PropertyValue *operator->() const { return &m_at->second; }

        const_iterator &operator++() { ++m_at; return *this; }
        const_iterator operator++(int) { return const_iterator(m_at++); }
        const_iterator &operator--() { --m_at; return *this; }
        const_iterator operator--(int) { return const_iterator(m_at--); }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_at == b.m_at; }
        friend bool operator!=(const const_iterator &a, const const_iterator &b) { return a.m_at != b.m_at; }

    private:
        QList<Item>::const_iterator m_at;
    };
    using iterator = const_iterator;

    ClipValues() = default;
    // In any order; of items with one id, the last counts.
    ClipValues(std::initializer_list<Item> items) : ClipValues(QList<Item>(items)) {}
    explicit ClipValues(QList<Item> items);

    bool isEmpty() const { return m_items.isEmpty(); }
    qsizetype size() const { return m_items.size(); }
    qsizetype count() const { return m_items.size(); }

    bool contains(qint64 id) const { return constFind(id) != cend(); }
    // The value of `id`, or `fallback` when the clip has none.
    PropertyValue value(qint64 id, const PropertyValue &fallback = PropertyValue()) const;
    const_iterator constFind(qint64 id) const;
    const_iterator find(qint64 id) const { return constFind(id); }
    QList<qint64> keys() const;

    const_iterator begin() const { return const_iterator(m_items.cbegin()); }
    const_iterator end() const { return const_iterator(m_items.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    // Sets the value of `id`, replacing any it had.
    void insert(qint64 id, PropertyValue value);
    // Removes the value of `id`; how many went (0 or 1).
    qsizetype remove(qint64 id);

    bool isSharedWith(const ClipValues &other) const { return m_items.isSharedWith(other.m_items); }
    friend bool operator==(const ClipValues &a, const ClipValues &b) { return a.m_items == b.m_items; }
    friend bool operator!=(const ClipValues &a, const ClipValues &b) { return !(a == b); }

private:
    QList<Item>::const_iterator lowerBound(qint64 id) const;

    QList<Item> m_items; // ascending ids, each once
};

} // namespace frondel
