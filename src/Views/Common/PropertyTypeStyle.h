#pragma once
// How a property's type is shown beside its name: its symbol (drawn as a
// vector, so no icon files are needed), the symbol's tint and the type's
// label ("Multi-select", "Yes / No", "Scale · 1–5" …). Shared by the
// properties-file import sheet, the properties manager and the New Library
// sheet.
//
// GUI thread only (painting).
#include "Models/FieldType.h"

#include <QColor>
#include <QIcon>
#include <QString>

namespace frondel::PropertyTypeStyle {

// multiSelect green, singleSelect purple, boolean blue, text orange, scale
// yellow.
QColor tint(FieldType type);
QString label(FieldType type);
// The type's symbol in its tint: a tag, a dot in a ring, a ticked box,
// lines of text, a half-filled star.
QIcon icon(FieldType type);

} // namespace frondel::PropertyTypeStyle
