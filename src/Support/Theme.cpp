/*
 * Supplies two fixed colours and a font built from the platform's fixed-pitch face and the
 * application font's size.
 */
#include "Support/Theme.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace frondel::Theme {

QColor highlight()
{
    return QColor::fromRgbF(0.95f, 0.72f, 0.19f, 1.0f);
}

QColor ai()
{
    return QColor::fromRgb(0xAF, 0x52, 0xDE);
}

QFont timecodeFont()
{
    // The caption style is 10 points where the body text is 13.
    constexpr double kCaptionScale = 10.0 / 13.0;
    const QFont base = QGuiApplication::font();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // A font sized in pixels reports -1 here, so the fixed font keeps its own size. 13 points give
    // 10; 8 would give 6.2 and is raised to 7.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(qMax(7.0, base.pointSizeF() * kCaptionScale));
    return font;
}

} // namespace frondel::Theme
