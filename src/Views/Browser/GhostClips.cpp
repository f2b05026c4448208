/*
 * Paints the whole placeholder anew in each paint event, first the background and then either
 * cards or table rows. The static functions turn the widget's size into counts and sides and a
 * position into a bar length, so the painting code stores nothing between calls. The setters only
 * keep a value and ask for a repaint.
 */
#include "Views/Browser/GhostClips.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace frondel {

namespace {

// The text colour at low opacity suits light and dark palettes alike. Layers add up: a 0.07 bar on
// a 0.07 card covers about 0.135, which is what makes the bar visible.
QColor shape(const QPalette &palette, double opacity)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(opacity);
    return color;
}

void capsule(QPainter &painter, const QRectF &rect, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.fillPath(path, color);
}

void rounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

} // namespace

// The unsigned multiplication may overflow without harm, and a negative seed becomes a large
// positive one. Seed 0 gives 0, seed 1 gives 0.761 and seed 2 gives 0.522.
double GhostClips::fraction(qint64 seed)
{
    const quint64 h = quint64(seed) * 2654435761ULL; // wraps in 64 bits
    return double(h % 1000) / 1000.0;
}

// One spacing is added to the inner width because n columns have only n - 1 gaps. Width 900 with
// cell size 280 gives 888 / 288, so 3 columns, and the sides stretch to (880 - 16) / 3 = 288.
// Height 600 then gives 590 / 296, rounded up to 2 rows, the last of which may be cut off.
GhostClips::Grid GhostClips::grid(double width, double height, double cellSize)
{
    Grid result;
    result.columns = std::max(1, int(std::floor((width - 2 * kPadding + kSpacing) / (cellSize + kSpacing))));
    result.side = (width - 2 * kPadding - (result.columns - 1) * kSpacing) / result.columns;
    // Leaves rows at 0 when the padding uses up the width. It also keeps a side of -8 from making
    // the divisor below zero.
    if (result.side <= 0)
        return result;
    result.rows = std::max(1, int(std::ceil((height - kPadding) / (kSpacing + result.side))));
    return result;
}

// Rounds up so that a partly visible row is drawn too: height 400 gives 376 / 38, so 10 rows. A
// height below the header's still gives 1.
int GhostClips::tableRows(double height)
{
    return std::max(1, int(std::ceil((height - kHeaderHeight) / kRowHeight)));
}

GhostClips::GhostClips(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ghostClips"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
}

void GhostClips::setBrowserLayout(BrowserLayout layout)
{
    if (m_layout == layout)
        return;
    m_layout = layout;
    update();
}

void GhostClips::setCellSize(double cellSize)
{
    m_cellSize = cellSize;
    update();
}

void GhostClips::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The control background hides the previous row's clips.
    painter.fillRect(rect(), palette().color(QPalette::Base));
    if (m_layout == BrowserLayout::Table)
        paintTable(painter);
    else
        paintGrid(painter);
}

void GhostClips::paintGrid(QPainter &painter)
{
    const Grid cells = grid(width(), height(), m_cellSize);
    if (cells.side <= 0)
        return;
    const QColor color = shape(palette(), 0.07);
    const double c = cells.side;
    for (int i = 0; i < cells.rows; ++i) {
        for (int j = 0; j < cells.columns; ++j) {
            // Cards are numbered row by row, so a change in the column count also changes the bar
            // lengths. The second bar uses the number 7 further on, so that the two bars of a card
            // do not vary together.
            const qint64 seed = qint64(i) * cells.columns + j;
            const QRectF card(kPadding + j * (c + kSpacing), kPadding + i * (c + kSpacing), c, c);
            rounded(painter, card, 6, color);
            const double f1 = fraction(seed);
            const double f2 = fraction(seed + 7);
            // Bars are placed upwards from the card's bottom: 8 px of margin, the 6 px bar, a 5 px
            // gap, then the 8 px bar. On a card of 288 with seed 1 the upper bar is 288 * 0.616,
            // about 177 px.
            const double lower = card.bottom() - 8 - 6;
            capsule(painter, QRectF(card.left() + 8, lower, std::max(8.0, c * (0.2 + 0.2 * f2)), 6), color);
            capsule(painter, QRectF(card.left() + 8, lower - 5 - 8, std::max(8.0, c * (0.35 + 0.35 * f1)), 8), color);
        }
    }
}

void GhostClips::paintTable(QPainter &painter)
{
    const QColor color = shape(palette(), 0.07);
    const QColor stripe = shape(palette(), 0.025);
    double x = 16;
    for (const double w : {52.0, 48.0, 90.0, 60.0}) {
        capsule(painter, QRectF(x, (kHeaderHeight - 8) / 2, w, 8), color);
        x += w + 24;
    }
    painter.fillRect(QRectF(0, kHeaderHeight, width(), 1), shape(palette(), 0.1));
    const int rows = tableRows(height());
    for (int r = 0; r < rows; ++r) {
        // The extra 1 skips the divider line under the header.
        const double top = kHeaderHeight + 1 + r * kRowHeight;
        if (r % 2 == 1)
            painter.fillRect(QRectF(0, top, width(), kRowHeight), stripe);
        double left = 12;
        const double middle = top + kRowHeight / 2;
        rounded(painter, QRectF(left, middle - 15, 48, 30), 3, color);
        left += 48 + 16;
        // The first two bars vary by row, the others are fixed. Row 0 starts with 120, row 1 with
        // about 226.5; the shift by 3 keeps the second bar out of step with the first.
        const double widths[] = {std::max(8.0, 120 + 140 * fraction(r)), std::max(8.0, 180 + 200 * fraction(r + 3)),
                                 32, 70};
        for (const double w : widths) {
            capsule(painter, QRectF(left, middle - 4.5, w, 9), color);
            left += w + 16;
        }
    }
}

} // namespace frondel
