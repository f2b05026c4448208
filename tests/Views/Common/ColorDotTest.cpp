// Colour dots: one image per colour and diameter, made once and reused.
#include "Views/Common/ColorDot.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace frondel::test {
namespace {

TEST(ColorDotTest, OneImagePerColourAndDiameter)
{
    const QColor orange(255, 149, 0);
    const QIcon first = ColorDot::icon(orange, 9);
    const QIcon again = ColorDot::icon(QColor(255, 149, 0), 9);
    EXPECT_EQ(first.cacheKey(), again.cacheKey());
    EXPECT_EQ(ColorDot::key(orange, 9), QStringLiteral("#ffff9500-9.0"));

    const QIcon larger = ColorDot::icon(orange, 12);
    EXPECT_NE(larger.cacheKey(), first.cacheKey());
    EXPECT_NE(ColorDot::icon(QColor(52, 199, 89), 9).cacheKey(), first.cacheKey());

    // Filled in its own colour at the centre, clear in the corners.
    const QImage image = first.pixmap(9, 9).toImage();
    ASSERT_FALSE(image.isNull());
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_EQ(centre.rgb(), orange.rgb());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_FALSE(first.isMask());
}

} // namespace
} // namespace frondel::test
