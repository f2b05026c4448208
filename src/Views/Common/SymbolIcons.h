#pragma once
// The application's own icons, drawn as vectors at whatever size they are
// asked for: the app icon and the few symbols the shell shows (folders,
// circled marks, the warning triangle, the settings gear). They stand in for
// the system symbols of the original design; no image files are needed.
//
// GUI thread only (QIcon and QPainter on pixmaps).
#include <QColor>
#include <QIcon>

namespace frondel::SymbolIcons {

enum class Symbol {
    AppIcon,           // the application's icon (its colours are its own)
    Folder,            // a filled folder
    QuestionFolder,    // a folder outline with a question mark
    XmarkCircle,       // a filled circle with a cross
    CheckmarkCircle,   // a filled circle with a tick
    WarningTriangle,   // a triangle outline with an exclamation mark
    Gear,              // a gear
    Clipboard,         // two stacked pages on a clipboard (copied metadata)
    Sparkles,          // a large and a small four-pointed star (AI work)
    ListBullet,        // three bulleted lines (a list to open)
    Play,              // a filled triangle pointing right
    Pause,             // two filled bars
    Scissors,          // open scissors
    Trash,             // a waste bin
    PlusCircle,        // a circle outline with a plus
    ChevronLeft,       // a short bold chevron pointing left
    ChevronRight,      // the same pointing right
    Clock,             // a clock face with a turning arrow (a recent item)
    ArrowTurnDownRight, // an arrow going down, then right (an example to use)
    Xmark,             // a thin cross (remove)
};

// The symbol drawn in `color` (ignored by AppIcon).
QIcon icon(Symbol symbol, const QColor &color = Qt::black);

} // namespace frondel::SymbolIcons
