#pragma once
// SidebarSelection: the row selected in a browser's sidebar: a shelf, a
// saved view, a tag, a yes/no value of a property or a minimum value of a
// scale property. A QHash key (the browser keeps per-row state by it).
#include "Models/Shelf.h"

#include <QHashFunctions>

namespace frondel {

class SidebarSelection
{
public:
    enum class Kind { Shelf, View, Tag, BoolValue, ScaleAtLeast }; // hash index

    SidebarSelection() = default; // the Library shelf
    static SidebarSelection shelf(frondel::Shelf shelf) { return SidebarSelection(Kind::Shelf, shelf, 0, false, 0); }
    static SidebarSelection view(qint64 viewId) { return SidebarSelection(Kind::View, {}, viewId, false, 0); }
    static SidebarSelection tag(qint64 tagId) { return SidebarSelection(Kind::Tag, {}, tagId, false, 0); }
    static SidebarSelection boolValue(qint64 fieldId, bool value)
    {
        return SidebarSelection(Kind::BoolValue, {}, fieldId, value, 0);
    }
    static SidebarSelection scaleAtLeast(qint64 fieldId, qint64 minimum)
    {
        return SidebarSelection(Kind::ScaleAtLeast, {}, fieldId, false, minimum);
    }

    Kind kind() const { return m_kind; }
    // Each accessor is meaningful only for its kinds.
    frondel::Shelf shelfValue() const { return m_shelf; } // Shelf
    qint64 viewId() const { return m_id; }                 // View
    qint64 tagId() const { return m_id; }                  // Tag
    qint64 fieldId() const { return m_id; }                // BoolValue, ScaleAtLeast
    bool value() const { return m_value; }                 // BoolValue
    qint64 minimum() const { return m_minimum; }           // ScaleAtLeast

    friend bool operator==(const SidebarSelection &a, const SidebarSelection &b)
    {
        return a.m_kind == b.m_kind && a.m_shelf == b.m_shelf && a.m_id == b.m_id && a.m_value == b.m_value
            && a.m_minimum == b.m_minimum;
    }
    friend bool operator!=(const SidebarSelection &a, const SidebarSelection &b) { return !(a == b); }
    friend size_t qHash(const SidebarSelection &s, size_t seed = 0)
    {
        switch (s.m_kind) {
        case Kind::Shelf:
            return qHashMulti(seed, int(s.m_kind), rawValue(s.m_shelf));
        case Kind::View:
        case Kind::Tag:
            return qHashMulti(seed, int(s.m_kind), s.m_id);
        case Kind::BoolValue:
            return qHashMulti(seed, int(s.m_kind), s.m_id, quint8(s.m_value ? 1 : 0));
        case Kind::ScaleAtLeast:
            return qHashMulti(seed, int(s.m_kind), s.m_id, s.m_minimum);
        }
        return seed;
    }

private:
    SidebarSelection(Kind kind, frondel::Shelf shelf, qint64 id, bool value, qint64 minimum)
        : m_kind(kind), m_shelf(shelf), m_id(id), m_value(value), m_minimum(minimum)
    {
    }
    // Fields a kind does not use stay at their defaults, so equality can
    // compare them all.
    Kind m_kind = Kind::Shelf;
    frondel::Shelf m_shelf = frondel::Shelf::Library;
    qint64 m_id = 0;
    bool m_value = false;
    qint64 m_minimum = 0;
};

} // namespace frondel
