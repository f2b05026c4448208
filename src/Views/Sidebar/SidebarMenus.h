#pragma once
// SidebarMenus: the context menus of the sidebar's rows, built anew at each
// opening from the row under the pointer:
// - a tags property's heading: "New Tag in “<name>”…", a divider, "Rename
//   Property…", "Delete Property" (at once, no confirmation);
// - a tag row: "Tag 1 Selected Clip" / "Tag <n> Selected Clips" and a
//   divider only while the window has selected clips; "Rename…"; "Color" ▸
//   the palette's swatches by name, a divider, "None"; "Move to Property" ▸
//   every select property (the tag's own checked), a divider, "New
//   Property…"; "Delete Tag" (at once);
// - a saved view row: "Rename…", "Update with Current Filters" (the shown
//   row's filters go into this view, whichever row is shown), "Delete View"
//   (at once).
// Other rows (shelves, yes/no and scale headings and rows, hints) have no
// menu. Destructive items carry the dynamic property "destructive".
//
// GUI thread only. What the items capture (store, browser, dialogs) must
// outlive the menu.
#include <QModelIndex>

class QMenu;

namespace frondel {

class BrowserState;
class LibraryStore;
class SidebarDialogs;
class SidebarModel;

namespace SidebarMenus {

// Clears `menu` and fills it for the row at `index`; false (the menu left
// empty) for a row without a menu or one whose record is gone.
bool build(QMenu &menu, const SidebarModel &model, const QModelIndex &index, LibraryStore &store,
           BrowserState &browser, SidebarDialogs &dialogs);

} // namespace SidebarMenus
} // namespace frondel
