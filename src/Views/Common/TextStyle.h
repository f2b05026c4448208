#pragma once
// The text styles the shell's views use, scaled from the application font:
// the design's sizes are given against a 13-point body text, so a style of
// n points is drawn at n / 13 of whatever body size the desktop chose. And
// the three quieter text colours (secondary, tertiary, quaternary), made from
// the palette so they follow a dark theme too.
//
// GUI thread only (reads the application font and palette).
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

class QWidget;

namespace frondel::TextStyle {

enum class Style {
    Body,        // 13
    Headline,    // 13, semibold
    Callout,     // 12
    Subheadline, // 11
    Caption,     // 10
    Caption2,    // 10
};

QFont font(Style style);
// A font of `points` design points (the body text being 13).
QFont sized(qreal points, QFont::Weight weight = QFont::Normal);

// Gives `widget` this text colour on any background (a label on a base
// background draws with the palette's Text colour, elsewhere WindowText).
void setColor(QWidget *widget, const QColor &color);

QColor secondary(const QPalette &palette = QGuiApplication::palette());
QColor tertiary(const QPalette &palette = QGuiApplication::palette());
QColor quaternary(const QPalette &palette = QGuiApplication::palette());

} // namespace frondel::TextStyle
