#pragma once
// A window that shows a sheet is shaded behind it: while a window-modal
// dialog (a sheet, an alert) is shown over a window, a translucent dark
// layer covers the window's content, so the sheet stands out from it
// however the window manager draws (or does not draw) the sheet's frame,
// and the window reads as waiting on the sheet rather than as emptied by
// it. One application-wide filter on dialogs being shown and hidden, made
// by the first browser window and kept for the life of the process.
//
// The shade is a child of the window named "sheetShade", transparent for
// the mouse, following the window's size; it goes when the last sheet over
// the window is hidden or destroyed. Only dialogs whose modality is
// Qt::WindowModal and that have a parent window are sheets; an
// application-modal dialog shades nothing.
//
// GUI thread only.
class QWidget;

namespace frondel::SheetShade {

// Installs the filter on the application unless it is already installed.
void install();
// The shade over `window` while a sheet is shown over it, else null.
QWidget *shadeOf(const QWidget *window);

} // namespace frondel::SheetShade
