/*
 * Draws a fixed word centred in a translucent capsule sized to fit it. sizeHint() and paintEvent()
 * share markFont(), so the measured text is the text drawn, and colours are read from the palette
 * at each paint.
 */
#include "Views/Common/MixedMark.h"

#include "Views/Common/TextStyle.h"

#include <QPainter>

namespace frondel {

namespace {

const QString kText = QStringLiteral("MIXED");

QFont markFont()
{
    QFont font = TextStyle::sized(8, QFont::DemiBold);
    // Set on the font itself, so the metrics in sizeHint() count the extra spacing too.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return font;
}

} // namespace

MixedMark::MixedMark(QWidget *parent) : QWidget(parent)
{
    setToolTip(QStringLiteral("The selected clips have different values here"));
    setAccessibleName(kText);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MixedMark::sizeHint() const
{
    const QFontMetrics metrics(markFont());
    // Leaves 4 at each side for the round ends and 1 above and below.
    return QSize(metrics.horizontalAdvance(kText) + 8, metrics.height() + 2);
}

void MixedMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = TextStyle::quaternary(palette());
    // Halves the colour's own alpha instead of replacing it: 0.2 would become 0.1.
    fill.setAlphaF(fill.alphaF() * 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(markFont());
    painter.setPen(TextStyle::tertiary(palette()));
    painter.drawText(rect(), Qt::AlignCenter, kText);
}

} // namespace frondel
