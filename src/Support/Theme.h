#pragma once
// The shared look values that are not tied to one view: the highlight
// accent, the colour of everything that marks AI state, and the font of time
// codes. Values only; the views decide where to use them.
#include <QColor>
#include <QFont>

namespace frondel::Theme {

// Highlight bars, bands and rows: sRGB (0.95, 0.72, 0.19), opaque.
QColor highlight();
// AI marks (status pills and badges, the inspector's AI box, the Ask card's
// status line, AI conditions in the filter builder): the system purple.
QColor ai();
// Time codes in highlight rows: the caption size of the application font, in
// the system's fixed-pitch family so digits keep one width while they count.
// Needs the application object (reads the platform's fonts); GUI thread.
QFont timecodeFont();

} // namespace frondel::Theme
