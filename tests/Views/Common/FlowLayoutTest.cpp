/*
 * Checks a layout that fills a row from the left and starts a new one when the next item no longer
 * fits. The arithmetic is tested first without widgets: arrange() makes the rows, sizeFor() their
 * total size and rowShift() the offset for the alignment. The last test then runs real widgets
 * through the same steps. The gap is 3 between items as well as between rows.
 */
#include "Views/Common/FlowLayout.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace frondel {
namespace {

// "row y=0 h=14 w=83 [0@0 1@43]" per row, rows joined by " | ".
QString describe(const QList<FlowLayout::Row> &rows)
{
    // No rows give an empty string, which is what the two empty cases expect.
    QStringList parts;
    for (const FlowLayout::Row &row : rows) {
        QStringList items;
        for (const FlowLayout::Element &e : row.elements)
            items.append(QStringLiteral("%1@%2").arg(e.index).arg(e.x));
        parts.append(QStringLiteral("y=%1 h=%2 w=%3 [%4]").arg(row.y).arg(row.height).arg(row.width).arg(items.join(' ')));
    }
    return parts.join(QStringLiteral(" | "));
}

// Two items need 40 + 3 + 40 = 83, so they share a row at 83 but not at 82. The next row starts at
// 14 + 3 = 17, which makes the height 31 for two rows and 48 for three.
TEST(FlowLayoutTest, ArrangesRowsByWidth)
{
    const QSizeF item(40, 14);
    struct Case
    {
        const char *name;
        QList<QSizeF> sizes;
        qreal maxWidth;
        const char *rows;
        QSizeF size;
    } cases[] = {
        {"empty, bounded", {}, 100, "", QSizeF(100, 0)},
        {"empty, unbounded", {}, FlowLayout::kUnbounded, "", QSizeF(0, 0)},
        {"two share a row of exactly the width", {item, item, item}, 83,
         "y=0 h=14 w=83 [0@0 1@43] | y=17 h=14 w=40 [2@0]", QSizeF(83, 31)},
        {"one point less: a row each", {item, item, item}, 82,
         "y=0 h=14 w=40 [0@0] | y=17 h=14 w=40 [1@0] | y=34 h=14 w=40 [2@0]", QSizeF(82, 48)},
        {"unbounded: one row as tall as the tallest", {item, QSizeF(10, 20), item}, FlowLayout::kUnbounded,
         "y=0 h=20 w=96 [0@0 1@43 2@56]", QSizeF(96, 20)},
        {"an item wider than the line gets its own row", {QSizeF(30, 10), QSizeF(150, 10), QSizeF(30, 10)}, 100,
         "y=0 h=10 w=30 [0@0] | y=13 h=10 w=150 [1@0] | y=26 h=10 w=30 [2@0]", QSizeF(100, 36)},
    };
    for (const Case &c : cases) {
        const auto rows = FlowLayout::arrange(c.sizes, c.maxWidth, 3);
        EXPECT_EQ(describe(rows), QString::fromLatin1(c.rows)) << c.name;
        // A bounded width is returned as given, even if a row is narrower or, like the item of 150
        // in 100, wider. Only the unbounded case takes the width from the rows.
        EXPECT_EQ(FlowLayout::sizeFor(rows, c.maxWidth), c.size) << c.name;
    }
}

TEST(FlowLayoutTest, WideItemIsMeasuredAgainAtTheLineWidth)
{
    // A text that can wrap: measured again at 100 it becomes 100 × 30.
    const QList<QSizeF> ideal{QSizeF(20, 10), QSizeF(250, 10), QSizeF(20, 10)};
    // Only the item of 250 exceeds the line and goes through the second callback. Its new height
    // moves the last row down to 13 + 30 + 3 = 46.
    const auto rows = FlowLayout::arrange(
        3, [&](int i) { return ideal[i]; }, 100, 3, [](int, qreal width) { return QSizeF(width, 30); });
    EXPECT_EQ(describe(rows), "y=0 h=10 w=20 [0@0] | y=13 h=30 w=100 [1@0] | y=46 h=10 w=20 [2@0]");
}

TEST(FlowLayoutTest, TrailingRowsArePushedRight)
{
    FlowLayout::Row row;
    row.width = 50;
    EXPECT_EQ(FlowLayout::rowShift(row, 200, FlowLayout::Alignment::Trailing), 150);
    EXPECT_EQ(FlowLayout::rowShift(row, 200, FlowLayout::Alignment::Leading), 0);
    row.width = 250; // wider than the bounds: starts at the left edge
    // The free space would be 200 - 250 = -50, and a negative shift would cut off the start of the
    // row.
    EXPECT_EQ(FlowLayout::rowShift(row, 200, FlowLayout::Alignment::Trailing), 0);
}

TEST(FlowLayoutTest, PlacesWidgetsAndSkipsHiddenOnes)
{
    QWidget host;
    auto *layout = new FlowLayout(&host, 3, FlowLayout::Alignment::Trailing);
    // The style's default margins would otherwise shift the numbers below.
    layout->setContentsMargins(0, 0, 0, 0);
    QList<QWidget *> widgets;
    for (int i = 0; i < 4; ++i) {
        auto *w = new QWidget(&host);
        w->setFixedSize(40, 14);
        layout->addWidget(w);
        widgets.append(w);
    }
    // The host is never shown, so none of the widgets is visible. Only this explicit hide may take
    // one out of the layout.
    widgets[1]->hide();

    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->heightForWidth(83), 31); // two rows of the three shown
    // The preferred size is a single row: 3 × 40 plus two gaps of 3.
    EXPECT_EQ(layout->sizeHint(), QSize(126, 14));

    // Called directly, since a host that is not shown gets no layout pass of its own.
    layout->setGeometry(QRect(0, 0, 100, 31));
    // Row 1: widgets 0 and 2 (83 wide) pushed right by 17; row 2: widget 3 by 60.
    EXPECT_EQ(widgets[0]->geometry(), QRect(17, 0, 40, 14));
    // 43 within its row plus the shift of 17.
    EXPECT_EQ(widgets[2]->geometry(), QRect(60, 0, 40, 14));
    EXPECT_EQ(widgets[3]->geometry(), QRect(60, 17, 40, 14));
}

} // namespace
} // namespace frondel
