/*
 * Paints a scale value as five symbols or numbered circles and turns a click on one into a signal.
 * Painting and click testing both take their squares from stepRect(), whose side follows the
 * callout font, so they stay aligned. A click only emits ratingChosen; the drawing changes once
 * setRating() is called.
 */
#include "Views/Inspector/StarRating.h"

#include "Views/Common/SymbolGlyphs.h"
#include "Views/Common/TextStyle.h"

#include <QMouseEvent>
#include <QPainter>

namespace frondel {

namespace {

constexpr int kSpacing = 2;

} // namespace

StarRating::StarRating(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StarRating::setRating(int rating)
{
    if (rating == m_rating)
        return;
    m_rating = rating;
    update();
}

void StarRating::setSymbol(ScaleSymbol symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void StarRating::setInteractive(bool interactive)
{
    // No repaint is needed here: paintEvent() does not look at this flag.
    m_interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

int StarRating::step() const
{
    return QFontMetrics(TextStyle::font(TextStyle::Style::Callout)).height();
}

QRect StarRating::stepRect(int position) const
{
    // With a side of 16, position 3 starts at 2 * (16 + 2) = 36, and the fifth square ends at 88,
    // the width sizeHint() gives.
    const int side = step();
    return QRect((position - 1) * (side + kSpacing), 0, side, side);
}

QSize StarRating::sizeHint() const
{
    const int side = step();
    return QSize(5 * side + 4 * kSpacing, side);
}

void StarRating::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor empty = TextStyle::secondary(palette());
    for (int position = 1; position <= 5; ++position) {
        const QRectF box = QRectF(stepRect(position)).adjusted(1, 1, -1, -1);
        const bool filled = isFilled(position);
        if (m_symbol == ScaleSymbol::Number) {
            // The digit in a circle: outlined when empty, filled when set.
            const QColor accent = palette().color(QPalette::Highlight);
            painter.setPen(QPen(filled ? accent : empty, 1));
            painter.setBrush(filled ? accent : Qt::transparent);
            // The half-pixel inset keeps the outer half of the 1-pixel pen inside the box.
            painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
            QFont font = TextStyle::sized(9, QFont::DemiBold);
            painter.setFont(font);
            painter.setPen(filled ? QColor(Qt::white) : empty);
            painter.drawText(box, Qt::AlignCenter, QString::number(position));
            continue;
        }
        QColor color = filled ? (m_symbol == ScaleSymbol::Dot ? QColor(Qt::gray) : SymbolGlyphs::tintOf(m_symbol)) : empty;
        if (!filled)
            color.setAlphaF(0.35);
        SymbolGlyphs::paint(painter, SymbolGlyphs::ofScale(m_symbol), box, color);
    }
}

void StarRating::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_interactive || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    for (int position = 1; position <= 5; ++position) {
        // One extra pixel on each side shares out the 2-pixel gap, so no click between two symbols
        // is lost: with a side of 16, x = 16 counts as position 1 and x = 17 as position 2.
        if (stepRect(position).adjusted(-1, 0, 1, 0).contains(event->position().toPoint())) {
            emit ratingChosen(position == m_rating ? 0 : position);
            return;
        }
    }
}

} // namespace frondel
