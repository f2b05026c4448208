#pragma once
// ClipSort: the sort descriptor a clip table column carries, and the
// comparison it defines over two table rows.
//
// The table never sorts its rows: they keep the browser's order. A header
// click turns the column's descriptor into the browser's ClipSortOrder, and
// the browser's order picks the header's indicator back (none for
// relevance, or for a key no column carries). compare() is here for anyone
// who compares two rows as a descriptor would; it has no tie-break of its
// own.
//
// A plain value; any thread.
#include "Models/ClipSortOrder.h"
#include "Models/Field.h"

#include <QList>
#include <QString>
#include <optional>

namespace frondel {

struct ClipRow;

struct ClipSort
{
    ClipSortKey key;
    bool forward = true; // ascending

    // The descriptor of a table column (forward), or none for a column whose
    // header does not sort ("thumbnail", "status", "aiStatus", "description",
    // an unknown id). A property column takes its key from the property's
    // type; a property without an id sorts by name.
    static std::optional<ClipSort> forColumn(const QString &columnID, const QList<Field> &fields);
    // The column whose descriptor has this key, or none.
    static std::optional<QString> columnFor(const ClipSortKey &key, const QList<Field> &fields);

    ClipSortOrder toOrder() const { return {key, forward}; }
    // The header's descriptor for a browser order: none for relevance.
    static std::optional<ClipSort> fromOrder(const ClipSortOrder &order);

    // Negative when `a` sorts before `b`, positive after, 0 the same; the
    // reverse order swaps the sign.
    int compare(const ClipRow &a, const ClipRow &b) const;

    friend bool operator==(const ClipSort &, const ClipSort &) = default;
};

} // namespace frondel
