#pragma once
// FilterGlyphs: the small line icons of the filter bar, builder and
// relevance footer (filter lines, clear and remove marks, add marks,
// chevron, sort arrows, eye, grid, list, magnifier over text), drawn as
// vectors so they need no icon theme.
//
// GUI thread only.
#include <QColor>
#include <QIcon>

namespace frondel::FilterGlyphs {

enum class Glyph {
    Filter,       // three lines, shorter downwards
    FilterCircle, // the same inside a circle
    ClearCircle,  // a filled circle with a cross
    MinusCircle,
    Plus,
    PlusSquares, // two stacked squares with a plus
    ChevronDown,
    ChevronUp,
    ArrowUp,
    ArrowDown,
    Eye,
    Grid,
    List,
    TextMagnifier,
};

QIcon icon(Glyph glyph, const QColor &color);

} // namespace frondel::FilterGlyphs
