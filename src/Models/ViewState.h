#pragma once
// ViewState: the look of a shelf or a saved view: layout, sort order, the
// clip table's column customization (JSON text owned by the table) and the
// set of wrapped column identifiers.
//
// JSON: {"layout": "grid"|"table", "sort": <ClipSortOrder>, "columns": text
// (left out when absent), "wrapped": [text]}. Reading is strict ("layout",
// "sort" and "wrapped" required; "columns" may be missing or null) and
// defaults nothing: callers that find a stored text unreadable fall back to
// ViewState() themselves.
#include "Models/BrowserLayout.h"
#include "Models/ClipSortOrder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <optional>

namespace frondel {

struct ViewState
{
    BrowserLayout layout = BrowserLayout::Grid;
    ClipSortOrder sort = ClipSortOrder::newestImportFirst();
    std::optional<QString> columns; // absent when the table's defaults apply
    QSet<QString> wrapped;

    // Grid, newest import first, no column setup, nothing wrapped; the same
    // as a default-constructed ViewState.
    static ViewState defaultState() { return ViewState(); }

    // Equal layout, sort and wrapped set, and columns equal by sameColumns().
    bool isEqualIgnoringColumnOrder(const ViewState &other) const;
    // Two column texts: both absent, or equal texts, or both JSON objects
    // that are equal as parsed values (member order and white space ignored).
    static bool sameColumns(const std::optional<QString> &a, const std::optional<QString> &b);

    QJsonObject toJson() const;
    QByteArray toJsonText() const; // compact
    // Throws DecodingError.
    static ViewState fromJson(const QJsonValue &json);
    static ViewState fromJsonText(const QByteArray &utf8);

    friend bool operator==(const ViewState &a, const ViewState &b)
    {
        return a.layout == b.layout && a.sort == b.sort && a.columns == b.columns && a.wrapped == b.wrapped;
    }
    friend bool operator!=(const ViewState &a, const ViewState &b) { return !(a == b); }
};

} // namespace frondel
