#pragma once
// Clicking anywhere in a window outside a text control ends the text editing
// in that window: one application-wide filter on left mouse presses, made by
// the first browser window that is shown and kept for the life of the
// process.
//
// For each left press in a window whose focus widget is a line edit, or an
// editable multi-line text edit: when the widget clicked, or one of its
// parents, is a text control, nothing happens (the click moves the focus
// there as usual); otherwise the focus is cleared, which ends the editing.
// The press itself is never swallowed, so a click on a button both ends the
// editing and presses the button.
//
// GUI thread only.
class QObject;

namespace frondel::ClickAwayFocus {

// Installs the filter on the application unless it is already installed.
void install();
// Whether install() has run in this process.
bool isInstalled();

} // namespace frondel::ClickAwayFocus
