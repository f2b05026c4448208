#pragma once
// The small capsules that tell where a clip stands: its workflow status and
// its place in the AI queue, drawn over a grid card's top leading corner; and
// the table's AI status cell. Pure decisions plus painting helpers: no
// widget, no state, so a grid of any size costs nothing here.
//
// GUI thread only (fonts).
#include "Models/AIState.h"
#include "Models/ClipStatus.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <optional>

class QPainter;
class QRectF;
class QSizeF;

namespace frondel {

struct MediaItem;

namespace StatusPill {

// One capsule: white bold text on `color` at 85 % opacity (55 % when dim),
// an optional spinner before the text, and its tooltip.
struct Pill
{
    QString text;
    QColor color;
    bool dim = false;
    bool spinning = false;
    QString help;

    friend bool operator==(const Pill &a, const Pill &b)
    {
        return a.text == b.text && a.color == b.color && a.dim == b.dim && a.spinning == b.spinning
            && a.help == b.help;
    }
};

// The clip's status as shown: a stored text that is no raw value shows as New.
ClipStatus displayedStatus(const MediaItem &clip);
// The clip's AI state: "queued" or "processing"; any other text is none.
std::optional<AIState> displayedAIState(const MediaItem &clip);

// Zero, one or two pills: the status pill (none for Ready) first, then the AI
// pill. A clip in the queue shows its queue state even when an earlier
// request failed; "AI failed" shows only once it has left the queue.
QList<Pill> pills(ClipStatus status, std::optional<AIState> aiState, bool aiFailed);

// The bold 9-point pill font (scaled to the application font).
QFont font();
// Layout constants of one pill, in device-independent pixels.
constexpr qreal kHorizontalPadding = 5;
constexpr qreal kVerticalPadding = 2;
constexpr qreal kSpinnerSize = 8;
constexpr qreal kGap = 3; // between spinner and text, and between pills

QSizeF size(const Pill &pill, const QFont &font);
// Paints `pill` into `rect` (its size()). `spinnerPhase` in [0, 1) turns the
// spinner.
void paint(QPainter &painter, const QRectF &rect, const Pill &pill, const QFont &font, qreal spinnerPhase = 0);

// The table's AI status cell: the badge of a queue state, the failure badge,
// or an en dash "–" in the tertiary style when neither applies.
struct AIStatusCell
{
    enum class Kind { Pending, InProgress, Failed, None };
    Kind kind = Kind::None;

    static AIStatusCell of(const MediaItem &clip);
    // The badge as a pill (Pending, InProgress, Failed); none for None.
    std::optional<Pill> badge() const;
    // Paints the cell into `rect`, the badge centred vertically at the left;
    // the dash in `tertiary`.
    void paint(QPainter &painter, const QRectF &rect, const QColor &tertiary) const;
};

} // namespace StatusPill
} // namespace frondel
