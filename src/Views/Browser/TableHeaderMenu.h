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

// The filter bar's "Show" menu over the same column state: every built-in
// column (the thumbnail included, "Name" not listed), "All Properties" and
// "No Properties" (offered also when the library has no properties), one
// toggle per property, and "Reset".
void buildColumnsMenu(QMenu &menu, TableColumnState &columns, const QList<Field> &fields);

} // namespace TableHeaderMenu
} // namespace frondel
