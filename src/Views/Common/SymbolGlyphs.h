#pragma once
// The few symbol images the clip views draw (the play mark of a duration,
// the rating glyphs, the failed-thumbnail mark, the empty-state images),
// drawn as vector paths so they need no icon files and look the same on
// every desktop theme.
//
// GUI thread only (painting).
#include "Models/ScaleSymbol.h"

#include <QColor>

class QPainter;
class QRectF;

namespace frondel::SymbolGlyphs {

enum class Symbol {
    PlayFill,
    StarFill,
    HeartFill,
    FlameFill,
    BoltFill,
    DumbbellFill,
    CircleFill,
    Circle,         // a circle outline (a tag without a colour)
    VideoSlash,     // a thumbnail that could not be read
    FilmStack,      // empty library
    Tray,           // nothing in progress
    ArchiveBox,     // nothing archived
    FilterCircle,   // a filter that matches nothing
    RectangleStack, // an empty row
    PhotoOnRectangle, // nothing to preview: a picture in front of a frame
};

// The glyph of a rating symbol (Number has none: it is written as text).
Symbol ofScale(ScaleSymbol symbol);
// The tint of a rating symbol's glyphs.
QColor tintOf(ScaleSymbol symbol);

// Paints `symbol` centred in `rect`, as large as fits a square.
void paint(QPainter &painter, Symbol symbol, const QRectF &rect, const QColor &color);

} // namespace frondel::SymbolGlyphs
