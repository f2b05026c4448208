#pragma once
// StatusBadge: a clip's workflow status as a small capsule, as the clip
// table's status column shows it: "New" in orange, "Draft" in the secondary
// grey, "Ready" in green, "Archived" in brown. Unlike the grid's status
// pill, Ready has a badge too. pill() gives its text and colour; paint()
// draws it as a StatusTag. Painting helpers only.
//
// GUI thread only (fonts).
#include "Models/ClipStatus.h"
#include "Views/Common/StatusPill.h"

namespace frondel::StatusBadge {

StatusPill::Pill pill(ClipStatus status);
// Paints the badge at the left of `rect`, centred vertically.
void paint(QPainter &painter, const QRectF &rect, ClipStatus status);

} // namespace frondel::StatusBadge
