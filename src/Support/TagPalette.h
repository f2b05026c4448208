#pragma once
// Tag colours: the fixed named swatches offered in colour menus, and the
// reading of a tag's stored colour text ("#RRGGBB"). No colour is ever
// derived from a tag's name; each view decides what to draw for none.
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace frondel::TagPalette {

struct Swatch
{
    QString name;  // "Red", "Orange", …
    QString color; // "#RRGGBB", the text stored on a tag
};

// The eleven swatches in menu order. Any thread.
const QList<Swatch> &swatches();

// The colour a tag's stored text names, or none when the text is missing or
// does not read as one. After one leading "#" is dropped exactly six
// characters must remain; they are read as hexadecimal the way a scanner
// does (leading white space skipped, an optional "0x", digits up to the
// first other character), so "ABCDEG" reads as 0x0ABCDE. Any thread.
std::optional<QColor> color(const std::optional<QString> &text);

} // namespace frondel::TagPalette
