/*
 * Maps statuses and AI states to ready-made tags and draws a tag as a tinted capsule. The
 * factories fill in plain values, size() measures them and paint() calls size() again to place its
 * own box, so measuring and drawing must share the constants below. Colours may arrive with an
 * alpha of their own, which painting scales rather than replaces.
 */
#include "Views/Common/StatusTag.h"

#include "Support/Theme.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace frondel {

namespace {
constexpr qreal kSymbolSize = 9;
constexpr qreal kGap = 4;
constexpr qreal kHorizontalPadding = 7;
constexpr qreal kVerticalPadding = 2;
} // namespace

namespace StatusColors {

QColor of(ClipStatus status)
{
    switch (status) {
    case ClipStatus::New:
        return QColor(255, 149, 0);
    case ClipStatus::Draft:
        return QColor(142, 142, 147);
    case ClipStatus::Ready:
        return QColor(52, 199, 89);
    case ClipStatus::Archive:
        return QColor(162, 132, 94);
    }
    // Reached only by a value outside the enum; the Draft grey stands in.
    return QColor(142, 142, 147);
}

QColor red() { return QColor(255, 59, 48); }

} // namespace StatusColors

StatusTag StatusTag::status(ClipStatus status)
{
    switch (status) {
    case ClipStatus::New:
        return {QStringLiteral("New"), StatusColors::of(status), QStringLiteral("sparkle")};
    case ClipStatus::Draft:
        return {QStringLiteral("Draft"), StatusColors::of(status), QStringLiteral("pencil")};
    case ClipStatus::Ready:
        return {QStringLiteral("Ready"), StatusColors::of(status), QStringLiteral("checkmark")};
    case ClipStatus::Archive:
        return {QStringLiteral("Archived"), StatusColors::of(status), QStringLiteral("archivebox")};
    }
    return {};
}

StatusTag StatusTag::aiState(AIState state)
{
    if (state == AIState::Queued) {
        // The faintness travels in the colour's alpha and so reaches symbol, label and border
        // alike. The outlined border ends at 0.7 × 0.6 = 0.42.
        QColor faint = Theme::ai();
        faint.setAlphaF(0.7);
        return {QStringLiteral("Pending"), faint, QStringLiteral("clock"), false, true};
    }
    return {QStringLiteral("In progress"), Theme::ai(), QStringLiteral("sparkles"), true, false};
}

StatusTag StatusTag::aiFailed()
{
    return {QStringLiteral("AI failed"), StatusColors::red(), QStringLiteral("exclamationmark.triangle")};
}

QFont StatusTag::font() { return TextStyle::sized(10, QFont::DemiBold); }

QSizeF StatusTag::size(const QFont &font) const
{
    const QFontMetricsF metrics(font);
    const qreal text = metrics.horizontalAdvance(label);
    // A 30-wide label gives 14 + 9 + 4 + 30 = 57. The height follows the taller of text line and
    // symbol, so a line of 12 gives 16.
    return {kHorizontalPadding * 2 + kSymbolSize + kGap + text,
            qMax(metrics.height(), kSymbolSize) + kVerticalPadding * 2};
}

void StatusTag::paint(QPainter &painter, const QRectF &rect, qreal spinnerPhase) const
{
    const QFont f = font();
    const QSizeF ideal = size(f);
    // Only the left edge and the vertical centre of `rect` count. In a 24-high cell a 16-high tag
    // starts 4 below the top; in a cell that is too small the tag runs over the edge, as nothing
    // clips it.
    const QRectF box(QPointF(rect.left(), rect.center().y() - ideal.height() / 2), ideal);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // Half a unit of inset keeps the 1-wide border within the box. The radius shrinks by the same
    // half, so the ends stay full semicircles: a 16-high box strokes a 15-high shape with radius
    // 7.5.
    capsule.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2 - 0.5, box.height() / 2 - 0.5);
    QColor fill = color;
    fill.setAlphaF(color.alphaF() * fillOpacity());
    painter.fillPath(capsule, fill);
    QColor border = color;
    border.setAlphaF(color.alphaF() * borderOpacity());
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsule);

    const QRectF symbolRect(box.left() + kHorizontalPadding, box.center().y() - kSymbolSize / 2, kSymbolSize,
                            kSymbolSize);
    if (spinning) {
        // Eight spokes, the brightest one turning with the phase.
        painter.save();
        // The origin moves to the symbol's centre so that rotate() turns the spokes around it. The
        // inner save and restore bring the coordinates back before the label is drawn.
        painter.translate(symbolRect.center());
        // Phase 0.5 makes spoke 4 the lead; the modulo wraps a phase of exactly 1 back to spoke 0.
        const int lead = int(spinnerPhase * 8) % 8;
        for (int i = 0; i < 8; ++i) {
            QColor spoke = color;
            // The lead spoke gets the full alpha, 0.25 + 0.75; the other seven share 0.25 + 0.75 ×
            // 0.3 = 0.475.
            spoke.setAlphaF(color.alphaF() * (0.25 + 0.75 * (((i - lead + 8) % 8) == 0 ? 1 : 0.3)));
            painter.setPen(QPen(spoke, 1.4, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -2), QPointF(0, -kSymbolSize / 2));
            painter.rotate(45);
        }
        painter.restore();
    } else {
        SymbolIcons::icon(symbol, color).paint(&painter, symbolRect.toAlignedRect());
    }
    painter.setFont(f);
    painter.setPen(color);
    // What remains between symbol and right padding is exactly the label's measured width.
    const QRectF textRect(symbolRect.right() + kGap, box.top(), box.right() - kHorizontalPadding - symbolRect.right() - kGap,
                          box.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    painter.restore();
}

} // namespace frondel
