/*
 * Derives fonts and muted text colours from the desktop's own settings. Each style goes through
 * sized(), which rescales the current application font, and the muted colours are the palette's
 * text colour at a fixed opacity. Nothing is cached, so results fetched earlier do not follow a
 * later change.
 */
#include "Views/Common/TextStyle.h"

#include <QApplication>
#include <QWidget>

namespace frondel::TextStyle {

namespace {

constexpr qreal kDesignBody = 13.0;

QColor withAlpha(const QPalette &palette, qreal alpha)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(alpha);
    return color;
}

} // namespace

QFont sized(qreal points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // With a 10-point application font, 11 design points become about 8.46, and 13 leave it at 10.
    font.setPointSizeF(font.pointSizeF() * points / kDesignBody);
    font.setWeight(weight);
    return font;
}

QFont font(Style style)
{
    switch (style) {
    case Style::Body:
        return sized(13);
    case Style::Headline:
        return sized(13, QFont::DemiBold);
    case Style::Callout:
        return sized(12);
    case Style::Subheadline:
        return sized(11);
    case Style::Caption:
    case Style::Caption2:
        return sized(10);
    }
    return sized(13);
}

void setColor(QWidget *widget, const QColor &color)
{
    // Edits a copy of the widget's palette so that its other roles keep their colours.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QColor secondary(const QPalette &palette) { return withAlpha(palette, 0.62); }
QColor tertiary(const QPalette &palette) { return withAlpha(palette, 0.42); }
QColor quaternary(const QPalette &palette) { return withAlpha(palette, 0.18); }

} // namespace frondel::TextStyle
