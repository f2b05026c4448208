#pragma once
// The value that opens a page window: one clip, optionally already in edit
// mode. Two requests are the same window when they name the same clip, so
// equality and hashing look at `id` only (the `edit` flag is ignored): the
// windowing layer brings the clip's open page window forward instead of
// opening a second one.
//
// The JSON form is stored by the windowing layer to restore windows at the
// next launch: {"id": <clip id string>, "edit": <bool>}, both always written
// and both required when read; other keys are ignored.
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

namespace frondel {

struct PageRequest
{
    QString id; // the clip's id (upper-case UUID text, compared exactly)
    bool edit = false;

    QJsonObject toJson() const;
    // Throws DecodingError when the value is not an object, or a required
    // key is missing or holds the wrong type.
    static PageRequest fromJson(const QJsonValue &json);

    friend bool operator==(const PageRequest &a, const PageRequest &b) { return a.id == b.id; }
    friend bool operator!=(const PageRequest &a, const PageRequest &b) { return !(a == b); }
};

inline size_t qHash(const PageRequest &request, size_t seed = 0) noexcept
{
    return qHash(request.id, seed);
}

} // namespace frondel

Q_DECLARE_METATYPE(frondel::PageRequest)
