#pragma once
// ClipSortKey names what a browser row's clips are sorted by; ClipSortOrder
// pairs it with a direction. Both are stored as JSON inside view states (the
// settings file, a saved view's `sort` column).
//
// JSON of a key: an object with exactly one member named after the case,
// whose value is an empty object, or for Scale, Bool, Text and Tags an
// object whose member "_0" holds the property id. JSON of an order: "key"
// (the key's object) and "ascending" (a boolean). Reads are strict: no
// defaults at this level; callers decide what an unreadable stored text
// means. Pure values; any thread.
#include "Models/RawValue.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

namespace frondel {

class ClipSortKey
{
public:
    // Declaration order is the hash index.
    enum class Kind {
        Imported,
        Created,
        Name,
        Duration,
        Size,
        Pixels,
        Scale, // a scale property's value
        Bool,  // a yes/no property's value
        Text,  // a text property's value
        Tags,  // the clip's tag names of a property
        PrimaryScale,
        Relevance,
    };

    ClipSortKey() = default; // Imported
    // A key without a property (Imported, Created, …, Relevance).
    static ClipSortKey of(Kind kind);
    static ClipSortKey imported() { return ClipSortKey(Kind::Imported, 0); }
    static ClipSortKey scale(qint64 fieldId) { return ClipSortKey(Kind::Scale, fieldId); }
    static ClipSortKey boolean(qint64 fieldId) { return ClipSortKey(Kind::Bool, fieldId); }
    static ClipSortKey text(qint64 fieldId) { return ClipSortKey(Kind::Text, fieldId); }
    static ClipSortKey tags(qint64 fieldId) { return ClipSortKey(Kind::Tags, fieldId); }

    Kind kind() const { return m_kind; }
    // Whether the case carries a property id (Scale, Bool, Text, Tags).
    bool hasField() const { return hasField(m_kind); }
    static bool hasField(Kind kind);
    // The property id; 0 for the cases without one.
    qint64 fieldId() const { return m_fieldId; }

    QJsonObject toJson() const;
    // Throws DecodingError.
    static ClipSortKey fromJson(const QJsonValue &json);

    friend bool operator==(const ClipSortKey &a, const ClipSortKey &b)
    {
        return a.m_kind == b.m_kind && a.m_fieldId == b.m_fieldId;
    }
    friend bool operator!=(const ClipSortKey &a, const ClipSortKey &b) { return !(a == b); }
    friend size_t qHash(const ClipSortKey &key, size_t seed = 0)
    {
        return key.hasField() ? qHashMulti(seed, int(key.m_kind), key.m_fieldId) : qHashMulti(seed, int(key.m_kind));
    }

private:
    ClipSortKey(Kind kind, qint64 fieldId) : m_kind(kind), m_fieldId(fieldId) {}
    Kind m_kind = Kind::Imported;
    qint64 m_fieldId = 0; // always 0 unless hasField()
};

template <>
struct EnumRawValues<ClipSortKey::Kind>
{
    static constexpr std::array<const char *, 12> kNames{"imported", "created", "name",  "duration",
                                                         "size",     "pixels",  "scale", "bool",
                                                         "text",     "tags",    "primaryScale", "relevance"};
};

struct ClipSortOrder
{
    ClipSortKey key;
    bool ascending = true;

    // Newest import first: the default of shelves and saved views.
    static ClipSortOrder newestImportFirst() { return {ClipSortKey::imported(), false}; }

    QJsonObject toJson() const;
    QByteArray toJsonText() const; // compact
    // Throws DecodingError.
    static ClipSortOrder fromJson(const QJsonValue &json);
    static ClipSortOrder fromJsonText(const QByteArray &utf8);

    friend bool operator==(const ClipSortOrder &a, const ClipSortOrder &b)
    {
        return a.key == b.key && a.ascending == b.ascending;
    }
    friend bool operator!=(const ClipSortOrder &a, const ClipSortOrder &b) { return !(a == b); }
    friend size_t qHash(const ClipSortOrder &order, size_t seed = 0)
    {
        return qHashMulti(seed, order.key, quint8(order.ascending ? 1 : 0));
    }
};

} // namespace frondel
