#pragma once
// ClipContextMenu: the clip context menu of the grid and the table as a
// QMenu, from the entries ClipMenu works out, and what each entry does.
// Built anew at every opening; opening it never changes the selection.
//
// Files go to the Desktop seam; a clip whose stored path leaves originals/
// is never opened, shown or copied. Reset… asks first (StatusConfirmation);
// Tag with AI asks first when a clip already holds something
// (AIDraftConfirmation); Move to Trash… hands the ids to the browser, whose
// window asks. Quick Look opens the process's quick preview window.
//
// GUI thread only. The browser state must outlive the menu.
#include "Browser/ClipMenu.h"

#include <optional>

class QMenu;
class QWidget;

namespace frondel {

class BrowserState;

namespace ClipContextMenu {

// The inputs of ClipMenu::entries() for a menu opened on `clicked`.
ClipMenu::Inputs inputs(const BrowserState &browser, const LibraryEntry &clicked);
// Clears `menu` and fills it for `clicked`; `window` is the alerts' window.
void build(QMenu &menu, BrowserState &browser, const LibraryEntry &clicked, QWidget *window);
// Carries out one entry (not OpenWith, whose items launch an application).
void perform(const ClipMenu::Entry &entry, BrowserState &browser, const LibraryEntry &clicked, QWidget *window);
// The clip's original file, or none without a library or for a stored path
// that leaves originals/.
std::optional<QString> originalPath(const BrowserState &browser, const LibraryEntry &clip);
// What "Show in File Manager" shows for the clip: its original file, or,
// when that is missing, the nearest existing folder of its path inside the
// library; none without a library or for a path that leaves originals/.
std::optional<QString> revealPath(const BrowserState &browser, const LibraryEntry &clip);

} // namespace ClipContextMenu
} // namespace frondel
