#pragma once
// WindowPlacement: where the application's windows open, so that each lies
// inside its screen's available area (the screen less its panels and
// docks) rather than wherever the window manager puts it, partly below the
// screen's bottom edge.
//
// A new window opens a little below and right of the active window, on its
// screen (a cascade, so it does not hide the window it was opened from), or
// centred on the primary screen when no window is active. A remembered
// frame (a restored window) keeps its place when it fits, and is otherwise
// moved, and if still too large shrunk, into the available area of the
// screen it lies on (or the primary screen). A window is never made smaller
// than its minimum size; one that cannot fit then opens at the area's top
// left, its title bar reachable.
//
// Frames: a window's frame is its content with the window manager's title
// bar and borders around it. Those margins are known only once the window
// manager has framed a window, so a new window borrows them from a window
// already framed; when none is, the window is placed as if it had none and
// checked again, once, when its real frame is first known.
//
// GUI thread only.
#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace frondel::WindowPlacement {

// How far a new window opens below and right of the active one.
inline constexpr int kCascade = 28;

// `frame` moved, and shrunk where it is larger, to lie inside `available`;
// never smaller than `minimum`, a larger one keeping the area's top left.
QRect fitted(const QRect &frame, const QRect &available, const QSize &minimum);

// The frame of a new window of `size` (frame size): kCascade below and
// right of `opener` (the active window's frame) when there is one, else
// centred in `available`; then fitted.
QRect placedNew(const QSize &size, const QRect &available, const std::optional<QRect> &opener, const QSize &minimum);

// Sets the position and size of `window`, not yet shown, as above.
// `remembered` is a stored frame: its top left is the frame's, its size the
// content's (as QWidget::pos() and size() give them). The caller shows it.
void arrange(QWidget *window, const std::optional<QRect> &remembered = std::nullopt);

} // namespace frondel::WindowPlacement
