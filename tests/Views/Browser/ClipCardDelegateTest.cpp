#include "Views/Browser/ClipCardDelegate.h"

#include "Support/ThumbnailCache.h"
#include "Views/Browser/ClipGridFixtures.h"
#include "Views/Browser/ClipGridModel.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace frondel {
namespace {

TEST(ClipCardDelegateTest, ToolTipsFollowTheCardGeometry)
{
    ClipCardLayout layout;
    layout.statusPills.append({QRectF(5, 5, 30, 14), StatusPill::pills(ClipStatus::New, std::nullopt, false)[0]});
    layout.aspectBadge = QRectF(258, 6, 16, 9);
    layout.aspectToolTip = QStringLiteral("1920 × 1080");
    layout.pillRow = QRectF(8, 250, 264, 20);
    layout.pillRowToolTip = QStringLiteral("boats, dawn, gulls");
    EXPECT_EQ(ClipCardDelegate::toolTipAt(layout, QPointF(10, 10)), "New");
    EXPECT_EQ(ClipCardDelegate::toolTipAt(layout, QPointF(265, 10)), "1920 × 1080");
    EXPECT_EQ(ClipCardDelegate::toolTipAt(layout, QPointF(100, 260)), "boats, dawn, gulls");
    EXPECT_EQ(ClipCardDelegate::toolTipAt(layout, QPointF(140, 140)), "");
}

TEST(ClipCardDelegateTest, PaintsRoundedCardAndSelectionOutline)
{
    ThumbnailCache cache;
    ClipGridModel model(cache);
    model.resetEntries(test::entries("A B"));
    model.setSelectedItemIDs({"A"});
    ClipCardDelegate delegate;
    QStyleOptionViewItem option;
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    option.rect = QRect(0, 0, 200, 200);

    const auto paint = [&](int row) {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(row));
        return image;
    };
    const QImage selected = paint(0);
    const QImage plain = paint(1);
    // The corners show the view's background; the edge midpoints the outline
    // (selected) or the card (not selected).
    EXPECT_EQ(QColor(selected.pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(plain.pixel(199, 199)), QColor(Qt::white));
    EXPECT_EQ(QColor(selected.pixel(1, 100)), QColor(0, 0, 255));
    EXPECT_NE(QColor(plain.pixel(1, 100)), QColor(0, 0, 255));
    EXPECT_NE(QColor(plain.pixel(1, 100)), QColor(Qt::white));
}

} // namespace
} // namespace frondel
