/*
 * Decides which capsules describe a clip and draws them. The stored texts are first parsed into
 * enums, pills() maps these to text, colour and flags, and size() and paint() lay a pill out with
 * the same constants. AIStatusCell reduces the AI side to one kind for a table cell; its badge()
 * reuses pills(), while its paint() goes through StatusTag. No state is kept between calls.
 */
#include "Views/Common/StatusPill.h"
#include "Views/Common/StatusTag.h"

#include "Models/MediaItem.h"
#include "Support/Theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <cmath>

namespace frondel::StatusPill {

namespace {

// System colours of the status pills (sRGB).
QColor systemOrange() { return QColor(255, 149, 0); }
QColor systemSecondary() { return QColor(142, 142, 147); }
QColor systemBrown() { return QColor(162, 132, 94); }
QColor systemRed() { return QColor(255, 59, 48); }

} // namespace

ClipStatus displayedStatus(const MediaItem &clip)
{
    return fromRaw<ClipStatus>(clip.status).value_or(ClipStatus::New);
}

// Two cases end as no state: a clip without a stored text, and a text that fromRaw() does not
// recognise.
std::optional<AIState> displayedAIState(const MediaItem &clip)
{
    if (!clip.aiState)
        return std::nullopt;
    return fromRaw<AIState>(*clip.aiState);
}

// The AI branches exclude one another and are tested in order of precedence. A Draft clip that is
// queued after a failure gives "Draft" and "Pending"; the failure stays hidden until the state is
// gone. A Ready clip with neither state nor failure gives an empty list.
QList<Pill> pills(ClipStatus status, std::optional<AIState> aiState, bool aiFailed)
{
    QList<Pill> result;
    switch (status) {
    case ClipStatus::New:
        result.append({QStringLiteral("New"), systemOrange(), false, false, QStringLiteral("New")});
        break;
    case ClipStatus::Draft:
        result.append({QStringLiteral("Draft"), systemSecondary(), false, false, QStringLiteral("Draft")});
        break;
    case ClipStatus::Archive:
        result.append({QStringLiteral("Archived"), systemBrown(), false, false, QStringLiteral("Archived")});
        break;
    case ClipStatus::Ready:
        break;
    }
    if (aiState == AIState::Processing)
        result.append({QStringLiteral("In progress"), Theme::ai(), false, true, QStringLiteral("Tagging this clip")});
    else if (aiState == AIState::Queued)
        result.append({QStringLiteral("Pending"), Theme::ai(), true, false, QStringLiteral("Waiting in the queue")});
    else if (aiFailed)
        result.append({QStringLiteral("AI failed"), systemRed(), false, false,
                       QStringLiteral("The last AI request failed — see the inspector")});
    return result;
}

QFont font()
{
    // 9 points where the body text is 13, as the card's other small texts.
    QFont f = QGuiApplication::font();
    // A font set in points reports a pixel size of -1, so its size is converted at 96 dpi. 10
    // points become 13.3 pixels, and 9/13 of that rounds to 9; very small application fonts stop
    // at 7.
    const qreal base = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
    f.setPixelSize(std::max(7, int(std::lround(base * 9.0 / 13.0))));
    f.setBold(true);
    return f;
}

// The text width is rounded up so the last letter is not cut. A text of 40.2 gives 41, plus 11 for
// a spinner and its gap, plus 10 of padding: 62.
QSizeF size(const Pill &pill, const QFont &font)
{
    const QFontMetricsF metrics(font);
    qreal width = std::ceil(metrics.horizontalAdvance(pill.text));
    if (pill.spinning)
        width += kSpinnerSize + kGap;
    const qreal height = std::max(std::ceil(metrics.height()), pill.spinning ? kSpinnerSize : 0.0);
    return QSizeF(width + 2 * kHorizontalPadding, height + 2 * kVerticalPadding);
}

void paint(QPainter &painter, const QRectF &rect, const Pill &pill, const QFont &font, qreal spinnerPhase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = pill.color;
    // Replaces any alpha the pill's colour already carried.
    fill.setAlphaF(pill.dim ? 0.55f : 0.85f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const qreal radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);

    qreal x = rect.left() + kHorizontalPadding;
    if (pill.spinning) {
        const QRectF spinner(x, rect.center().y() - kSpinnerSize / 2, kSpinnerSize, kSpinnerSize);
        QPen pen(Qt::white, 1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive. The minus
        // sign makes a growing phase turn clockwise: 0.25 starts at -1440, a quarter turn.
        const int start = int(-spinnerPhase * 360 * 16);
        // Inset by 1 because half of the 1.5 pen falls outside the arc; the 270 degree span leaves
        // the gap that makes the turning visible.
        painter.drawArc(spinner.adjusted(1, 1, -1, -1), start, 270 * 16);
        x += kSpinnerSize + kGap;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, rect.top(), rect.right() - kHorizontalPadding - x, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, pill.text);
    painter.restore();
}

// The queue state is tested before the error, the same precedence as in pills(), so a retried clip
// reads as pending or in progress although its old error is still stored.
AIStatusCell AIStatusCell::of(const MediaItem &clip)
{
    if (const auto state = displayedAIState(clip))
        return {*state == AIState::Queued ? Kind::Pending : Kind::InProgress};
    if (clip.aiError)
        return {Kind::Failed};
    return {Kind::None};
}

std::optional<Pill> AIStatusCell::badge() const
{
    switch (kind) {
    case Kind::Pending:
        // Ready adds no status pill, which leaves the AI pill at index 0. Another status here
        // would return the status pill instead.
        return pills(ClipStatus::Ready, AIState::Queued, false).value(0);
    case Kind::InProgress:
        return pills(ClipStatus::Ready, AIState::Processing, false).value(0);
    case Kind::Failed:
        return pills(ClipStatus::Ready, std::nullopt, true).value(0);
    case Kind::None:
        break;
    }
    return std::nullopt;
}

void AIStatusCell::paint(QPainter &painter, const QRectF &rect, const QColor &tertiary) const
{
    // The table draws the badges as status tags (tinted, outlined while
    // pending).
    switch (kind) {
    case Kind::Pending:
        // No phase is passed, so the in-progress mark stands still in the table.
        StatusTag::aiState(AIState::Queued).paint(painter, rect);
        return;
    case Kind::InProgress:
        StatusTag::aiState(AIState::Processing).paint(painter, rect);
        return;
    case Kind::Failed:
        StatusTag::aiFailed().paint(painter, rect);
        return;
    case Kind::None:
        break;
    }
    painter.save();
    painter.setPen(tertiary);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("–"));
    painter.restore();
}

} // namespace frondel::StatusPill
