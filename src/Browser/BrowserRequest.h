#pragma once
// The value that opens a browser window. Every window gets a fresh `id`, so
// two requests that are otherwise equal still open two windows.
//
// How `shelf`, `select` and `page` act on the new window is the browser
// state's: it starts on `shelf`; with `select` it moves to the All shelf and
// selects that clip after its first reload; with `page` it opens that clip
// as its page.
//
// The JSON form is stored by the windowing layer to restore windows at the
// next launch:
//   "id"      the UUID, upper case without braces; always written, required
//   "shelf"   the shelf's raw value ("ready", "all", "inProgress",
//             "archive"); always written, required
//   "select"  a clip id; written only when present; missing or null reads
//             as absent
//   "page"    the same
// Other keys are ignored.
#include "Models/Shelf.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>

namespace frondel {

struct BrowserRequest
{
    QUuid id;
    Shelf shelf = Shelf::Library;
    std::optional<QString> select; // a clip id to select once the list has loaded
    std::optional<QString> page;   // a clip id to open as the window's page

    // The new-window command's request: a fresh id on the Library shelf.
    static BrowserRequest newWindow();

    QJsonObject toJson() const;
    // Throws DecodingError when the value is not an object, a required key is
    // missing, a value has the wrong type, "id" is no UUID or "shelf" is no
    // shelf's raw value.
    static BrowserRequest fromJson(const QJsonValue &json);

    friend bool operator==(const BrowserRequest &, const BrowserRequest &) = default;
};

// Combines, in field order, the id, the shelf's raw value and, for each
// optional, a presence flag followed by the text when present.
size_t qHash(const BrowserRequest &request, size_t seed = 0) noexcept;

} // namespace frondel

Q_DECLARE_METATYPE(frondel::BrowserRequest)
