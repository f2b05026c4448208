#pragma once
// The application's own icons, drawn as vectors at whatever size they are
// asked for: the app icon and the few symbols the shell shows (folders,
// circled marks, the warning triangle, the settings gear). They stand in for
// the system symbols of the original design; no image files are needed.
//
// GUI thread only (QIcon and QPainter on pixmaps).
#include <QColor>
#include <QIcon>
#include <QStringList>
#include <optional>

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
    EllipsisCircle,    // a circle outline with three dots (a menu of more)
    Plus,              // a plus sign
    TextQuote,         // a quote bar beside lines of text (the description)
    Tag,               // a tag outline with its hole (properties and tags)
    Checkmark,         // a bold tick
    InfoCircle,        // a circle outline with a lower-case i
    ChevronDown,       // the same pointing down
    Ellipsis,          // three dots in a row (an actions menu)
    Pencil,            // a pencil (edit)
    ArrowCounterclockwise, // an open circle with an arrow head (reset)
    Clock,             // a clock face (waiting)
    ArchiveBox,        // a box with a lid (archived)
    Sparkle,           // one four-pointed star (new)
    CircleLeftHalf,    // a circle whose left half is filled (mixed)
    FileManager,       // a folder with a magnifier (show in the file manager)
    PlayFill,          // a filled triangle in a lighter weight (open a clip)
    WarningTriangleFill, // a filled triangle with an exclamation mark
    ArrowTurnDownRight, // an arrow going down, then right (an example to use)
    Xmark,             // a thin cross (remove)
};

// The symbol drawn in `color` (ignored by AppIcon).
QIcon icon(Symbol symbol, const QColor &color = Qt::black);

// The registry by the design's symbol names ("sparkles", "ellipsis",
// "arrow.counterclockwise", "xmark.circle.fill" …): nothing for a name it
// does not hold.
std::optional<Symbol> named(const QString &name);
// Every name the registry holds.
QStringList names();
// The icon of a named symbol; a null icon for an unknown name.
QIcon icon(const QString &name, const QColor &color = Qt::black);

} // namespace frondel::SymbolIcons
