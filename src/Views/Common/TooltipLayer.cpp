/*
 * Draws one window's tip and animates its coming and going. A change in the TooltipState reaches
 * onTipChanged(), which measures new text and starts a fade; the fade changes m_opacity and asks
 * for repaints, and paintEvent() draws whatever panelRect() yields. Text, anchor and size are kept
 * apart from the state, so the panel can still be drawn while it fades out after the tip is gone.
 */
#include "Views/Common/TooltipLayer.h"

#include "Views/Common/GlassPainter.h"
#include "Views/Common/TextStyle.h"

#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace frondel {

namespace {

QFont tipFont() { return TextStyle::font(TextStyle::Style::Callout); }

// Lays `text` out in lines at most `width` wide, 2 pt apart; returns the
// size it takes.
QSizeF layOut(QTextLayout &layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeading);
    layout.setTextOption(option);
    qreal y = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (y > 0)
            y += TooltipLayer::kLineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSizeF(widest, y);
}

QString displayText(QString text)
{
    // QTextLayout breaks lines at U+2028.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

} // namespace

TooltipLayer *TooltipLayer::install(QMainWindow &window)
{
    // Both are children of the window; TooltipState::of() searches only direct children, so the
    // state must stay one.
    return new TooltipLayer(window, new TooltipState(&window));
}

TooltipLayer::TooltipLayer(QMainWindow &window, TooltipState *state)
    : QWidget(&window), m_window(window), m_state(state)
{
    setObjectName(QStringLiteral("tooltipLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(m_state, &TooltipState::tipChanged, this, &TooltipLayer::onTipChanged);
    m_content = m_window.centralWidget();
    if (m_content)
        m_content->installEventFilter(this);
    followContent();
    show();
    raise();
    onTipChanged();
}

QPointF TooltipLayer::placement(const QRectF &anchor, const QSizeF &panel, const QSizeF &layer)
{
    const qreal w = panel.width();
    const qreal h = panel.height();
    qreal x = anchor.center().x() - w / 2;
    // The inner max lets the left inset win when the panel is too wide: in a layer 300 wide a
    // panel of 320 gets the limit max(−26, 6) = 6.
    x = std::min(std::max(x, kInset), std::max(layer.width() - w - kInset, kInset));
    qreal y = anchor.bottom() + kGap;
    // In a layer 600 high, an anchor from 560 to 580 and a panel 40 high give y = 588; 628 passes
    // 594, so the panel goes up to 560 − 40 − 8 = 512.
    if (y + h > layer.height() - kInset)
        y = std::max(anchor.top() - h - kGap, kInset);
    return QPointF(x, y);
}

QSizeF TooltipLayer::measure(const QString &text) const
{
    QTextLayout layout(displayText(text), tipFont());
    // The text may take 320 − 28 = 292; paintEvent() must lay out with the same width and font, or
    // its lines would not match the measured panel.
    const QSizeF textSize = layOut(layout, kMaxWidth - 2 * kPaddingX);
    return QSizeF(std::ceil(textSize.width()) + 2 * kPaddingX, std::ceil(textSize.height()) + 2 * kPaddingY);
}

QRectF TooltipLayer::panelRect() const
{
    if (m_text.isEmpty() || m_size.isEmpty() || m_opacity <= 0)
        return {};
    // The anchor is in window coordinates, the layer may start lower: with the layer at y = 28, an
    // anchor at y = 100 lies at 72 here.
    const QPointF origin = mapTo(&m_window, QPoint(0, 0));
    const QRectF anchor = m_anchor.translated(-origin);
    return QRectF(placement(anchor, m_size, QSizeF(size())), m_size);
}

void TooltipLayer::onTipChanged()
{
    const std::optional<TooltipState::Tip> &tip = m_state->tip();
    if (!tip) {
        fadeTo(0);
        return;
    }
    m_anchor = tip->anchor;
    // The same text returning during a fade-out skips this, so the panel fades back in from its
    // present opacity.
    if (tip->text != m_text || m_size.isEmpty()) {
        // A new panel: measured before its first frame, then faded in.
        m_text = tip->text;
        m_size = measure(m_text);
        m_opacity = 0;
        if (m_fade)
            m_fade->stop();
    }
    raise();
    fadeTo(1);
    update();
}

void TooltipLayer::fadeTo(qreal opacity)
{
    // A fade already heading there runs on; restarting it would stretch the time. The state is
    // checked because a stopped animation can linger until its deferred deletion.
    if (m_fade && m_fade->state() == QAbstractAnimation::Running && m_fade->endValue().toReal() == opacity)
        return;
    if (m_fade)
        m_fade->stop(); // deletes it
    if (m_opacity == opacity) {
        // Nothing to fade, but the anchor may have moved.
        update();
        return;
    }
    // A fresh animation for every fade: a stopped one restarted from the
    // value it ended on reports no values.
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(kFadeMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(m_opacity);
    fade->setEndValue(opacity);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
    connect(fade, &QVariantAnimation::finished, this, [this, opacity]() {
        m_opacity = opacity;
        // Forgets the panel only if no tip is set by now. The empty size makes the next tip
        // measured afresh, even with equal text.
        if (opacity <= 0 && !m_state->tip()) {
            m_text.clear();
            m_size = QSizeF();
        }
        update();
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TooltipLayer::paintEvent(QPaintEvent *)
{
    const QRectF rect = panelRect();
    if (rect.isEmpty())
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    GlassPainter::paintPanel(painter, rect, kCornerRadius, palette());
    QTextLayout layout(displayText(m_text), tipFont());
    layOut(layout, kMaxWidth - 2 * kPaddingX);
    painter.setPen(palette().color(QPalette::WindowText));
    layout.draw(&painter, rect.topLeft() + QPointF(kPaddingX, kPaddingY));
}

bool TooltipLayer::eventFilter(QObject *watched, QEvent *event)
{
    // Only the content is watched; the window is not asked, as events still
    // come while it is being destroyed.
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        followContent();
    return QWidget::eventFilter(watched, event);
}

void TooltipLayer::followContent()
{
    // Both widgets are children of the window, so the geometry carries over without mapping.
    if (m_content)
        setGeometry(m_content->geometry());
    else
        setGeometry(parentWidget()->rect());
}

} // namespace frondel
