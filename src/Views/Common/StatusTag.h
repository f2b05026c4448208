#pragma once
// StatusTag: the capsule label every status badge is drawn with: a 9-point
// bold symbol (or, spinning, a turning mark in its place) and the label in
// the caption font, semibold, in one colour; 7 points of padding left and
// right, 2 top and bottom; filled with the colour at 0.14 (nothing when
// outlined) and a 1-point border inside the edge at 0.35 (0.6 outlined).
// A tag keeps its ideal size: it never wraps, truncates or stretches.
//
// The three badges are fixed tags: a clip's status (StatusTag::status), its
// AI queue state (aiState) and a failed AI job (aiFailed). The colours of
// the statuses (statusColor) are the ones every status control uses.
//
// Painting helpers and plain values; GUI thread only (fonts).
#include "Models/AIState.h"
#include "Models/ClipStatus.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

class QPainter;
class QRectF;

namespace frondel {

struct StatusTag
{
    QString label;
    QColor color;
    QString symbol; // a name of SymbolIcons' registry
    bool spinning = false;
    bool outlined = false;

    friend bool operator==(const StatusTag &, const StatusTag &) = default;

    // The badges.
    static StatusTag status(ClipStatus status);
    static StatusTag aiState(AIState state);
    static StatusTag aiFailed();

    // The fill and border opacities of this tag.
    qreal fillOpacity() const { return outlined ? 0.0 : 0.14; }
    qreal borderOpacity() const { return outlined ? 0.6 : 0.35; }

    static QFont font();
    // The ideal size: symbol, 4-point gap, the whole label, padding.
    QSizeF size(const QFont &font = StatusTag::font()) const;
    // Paints the tag at its ideal size at the left of `rect`, centred
    // vertically. `spinnerPhase` in [0, 1) turns the spinner.
    void paint(QPainter &painter, const QRectF &rect, qreal spinnerPhase = 0) const;
};

namespace StatusColors {
// Orange, the secondary grey, green, brown.
QColor of(ClipStatus status);
QColor red();
} // namespace StatusColors

} // namespace frondel
