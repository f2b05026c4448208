#pragma once
// TableHeaderMenu: the context menu of the clip table's header, built from
// scratch each time it opens: "Wrap Text" for the clicked column when its
// text can wrap, the built-in columns ("Name" checked and disabled), "All
// Properties" and "No Properties" with the property columns when the
// library has properties, and "Reset". Every choice goes to the column
// state, whose revision then brings it to the table. The thumbnail column
// is never listed.
//
// The clicked column is known by its id (not its title), so a property
// named like a built-in column is its own column.
//
// GUI thread only. The column state must outlive the menu.
#include "Browser/TableColumnState.h"

#include <QList>
#include <QSet>
#include <optional>

class QMenu;

namespace frondel {

namespace TableHeaderMenu {

// ("name", "Name"), the fixed columns without the thumbnail, then one
// ("field-<id>", name) per property in order.
QList<TableColumnEntry> entriesFor(const QList<Field> &fields);
// The ids of TableColumnState::wrappable(fields).
QSet<QString> wrappableIDs(const QList<Field> &fields);

// Clears `menu` and fills it; its actions act on `columns`.
void build(QMenu &menu, TableColumnState &columns, const QList<TableColumnEntry> &entries,
           const QSet<QString> &wrappable, const std::optional<QString> &clickedID);

} // namespace TableHeaderMenu
} // namespace frondel
