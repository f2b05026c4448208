/*
 * Paints a compact icon button by hand, while QToolButton still handles pressing, focus and the
 * menu. sizeHint() and paintEvent() each add up the icon frame and the optional trailing symbol,
 * so a change to one needs the same change in the other. Enabled, pressed and focus states are
 * read at paint time and not stored.
 */
#include "Views/Common/ToolButton.h"

#include "Views/Common/SymbolIcons.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace frondel {

namespace ToolIcon {
QIcon icon(const QString &name, const QColor &color) { return SymbolIcons::icon(name, color); }
} // namespace ToolIcon

namespace ToolButtonStyle {

qreal plateOpacity(bool tinted, bool pressed)
{
    if (tinted)
        return pressed ? 0.30 : 0.16;
    return pressed ? 0.16 : 0.08;
}

// A lone icon gives 20 + 2 × 8 = 36, exactly the minimum; with a trailing symbol the label is 20 +
// 2 + 8 = 30 and the button 46.
QSize size(int labelWidth) { return {qMax(kMinimumWidth, labelWidth + 2 * kPadding), kHeight}; }

} // namespace ToolButtonStyle

namespace {
constexpr int kTrailingSize = 8;
constexpr int kTrailingGap = 2;
} // namespace

ToolButton::ToolButton(const QString &symbol, std::optional<QColor> tint, QWidget *parent)
    : QToolButton(parent), m_symbol(symbol), m_tint(std::move(tint))
{
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

void ToolButton::setToolMenu(QMenu *menu)
{
    setMenu(menu);
    setPopupMode(QToolButton::InstantPopup);
    updateGeometry();
}

void ToolButton::setTrailingSymbol(const QString &symbol)
{
    // The trailing symbol widens the size hint, so the layout has to be told as well as the
    // painting.
    m_trailing = symbol;
    updateGeometry();
    update();
}

// Looked up on each call, so an untinted button follows a palette change.
QColor ToolButton::foreground() const { return m_tint.value_or(palette().color(QPalette::ButtonText)); }

QSize ToolButton::sizeHint() const
{
    int label = ToolIcon::kFrame.width();
    if (!m_trailing.isEmpty())
        label += kTrailingGap + kTrailingSize;
    return ToolButtonStyle::size(label);
}

bool ToolButton::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void ToolButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
}

void ToolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ToolButtonStyle::opacity(isEnabled()));
    const QColor color = foreground();
    QColor plate = color;
    // setAlphaF() replaces the alpha, so a translucent tint does not make the plate any fainter.
    plate.setAlphaF(ToolButtonStyle::plateOpacity(m_tint.has_value(), isDown()));
    // Centres the plate when the widget is taller than 22: at a height of 30 it is inset by 4
    // above and below.
    const QRectF frame = QRectF(rect()).adjusted(0, (height() - ToolButtonStyle::kHeight) / 2.0, 0,
                                                 -(height() - ToolButtonStyle::kHeight) / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(frame, ToolButtonStyle::kRadius, ToolButtonStyle::kRadius);
    p.fillPath(shape, plate);

    int label = ToolIcon::kFrame.width();
    if (!m_trailing.isEmpty())
        label += kTrailingGap + kTrailingSize;
    const qreal left = frame.left() + (frame.width() - label) / 2.0;
    const QRectF iconRect(left, frame.center().y() - ToolIcon::kFrame.height() / 2.0, ToolIcon::kFrame.width(),
                          ToolIcon::kFrame.height());
    // A 12-point symbol centred in its frame.
    const QRectF symbolRect(iconRect.center().x() - 6.5, iconRect.center().y() - 6.5, 13, 13);
    // toAlignedRect() grows to whole coordinates: in a 36 × 22 button 11.5 to 24.5 becomes 11 to
    // 25, so the icon gets 14 × 14.
    ToolIcon::icon(m_symbol, color).paint(&p, symbolRect.toAlignedRect());
    if (!m_trailing.isEmpty()) {
        QColor faint = color;
        faint.setAlphaF(0.8);
        const QRectF trailing(iconRect.right() + kTrailingGap, frame.center().y() - kTrailingSize / 2.0,
                              kTrailingSize, kTrailingSize);
        ToolIcon::icon(m_trailing, faint).paint(&p, trailing.toAlignedRect());
    }
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        QColor ring = palette().color(QPalette::Highlight);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the ring is not cut off at the widget's edge.
        p.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), ToolButtonStyle::kRadius, ToolButtonStyle::kRadius);
    }
}

} // namespace frondel
