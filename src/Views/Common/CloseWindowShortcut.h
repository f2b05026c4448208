#pragma once
// Ctrl+W closes the window it is pressed in, whatever kind of window that
// is (browser, page, settings, quick preview), as is the desktop's habit.
// The browser and page windows carry it as their menu's "Close Window";
// windows without a menu bar get it here.
//
// GUI thread only.
#include <QKeySequence>

class QAction;
class QWidget;

namespace frondel::CloseWindowShortcut {

QKeySequence keys();

// An action of `window` (a top-level widget) that closes it on Ctrl+W while
// any of its widgets has the focus. Owned by the window.
QAction *install(QWidget &window);

} // namespace frondel::CloseWindowShortcut
