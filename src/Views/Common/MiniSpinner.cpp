/*
 * Animates a ring of fading spokes: a timer advances m_step and asks for a repaint, and
 * paintEvent() derives every spoke's opacity from that one number. The show and hide events start
 * and stop the timer, so a hidden spinner causes no wakeups and resumes at the step it had
 * reached.
 */
#include "Views/Common/MiniSpinner.h"

#include "Views/Common/TextStyle.h"

#include <QPainter>

namespace frondel {

namespace {
constexpr int kSteps = 12;
// Twelve steps of 80 ms make one turn in 960 ms.
constexpr int kStepMs = 80;
} // namespace

MiniSpinner::MiniSpinner(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        m_step = (m_step + 1) % kSteps;
        update();
    });
}

void MiniSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = qMin(width(), height()) / 2.0 - 0.5;
    const QColor base = TextStyle::secondary(palette());
    for (int i = 0; i < kSteps; ++i) {
        QColor color = base;
        // At m_step 3, spoke 3 gives 0 and alpha 0.15, while spoke 2 gives 11 and full alpha, so
        // the bright end moves clockwise. Adding kSteps keeps the remainder from going negative.
        color.setAlphaF(0.15 + 0.85 * (((i - m_step + kSteps) % kSteps) / qreal(kSteps - 1)));
        painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
        // Saved per spoke, so each rotation starts from the unturned state.
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 360.0 / kSteps);
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer));
        painter.restore();
    }
}

void MiniSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void MiniSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace frondel
