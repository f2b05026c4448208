/*
 * Draws the dark backdrop of a player's transport controls, keeps a playhead line aligned with the
 * rows stacked inside it, and fades the whole panel. Two flows run side by side. Anything that
 * moves the rows (a layout request, a panel resize, a change of the end row) leads to
 * placePlayhead(), while a change of playing, pointer or hold state leads to refreshOpacity(). One
 * event filter serves the stack, the tracked area and the end row. The last two are borrowed as
 * plain pointers, so they must stay alive until replaced.
 */
#include "Views/Editor/TransportPanel.h"

#include "Playback/TrimController.h"
#include "Views/Editor/EditorMarks.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace frondel {

namespace {

// Lies over the rows as a sibling of the stack, so the line can cross all of them in one piece. It
// reads the controller at paint time and stores no position of its own.
class PanelPlayhead final : public QWidget
{
public:
    PanelPlayhead(TrimController &controller, QWidget *parent) : QWidget(parent), m_controller(controller)
    {
        // The widget is raised above the rows, so without this it would swallow the clicks meant
        // for the buttons under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&controller, &TrimController::currentTimeChanged, this, qOverload<>(&QWidget::update));
        connect(&controller, &TrimController::durationChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The widget starts 3 above the stack (see placePlayhead()). With a stack 100 high it is
        // 103 high and the height passed is 84, which after the shift ends 3 short of the bottom
        // edge.
        p.translate(0, 16);
        EditorMarks::paintPlayhead(
            p, TransportPanel::playheadX(width(), m_controller.currentTime(), m_controller.duration()),
            height() - 16 - 3, true);
    }

private:
    TrimController &m_controller;
};

} // namespace

// Width 462 at 30 s of 120 s gives 50 + 400 × 0.25 = 150. At width 40 the travel is held at 1, so
// x stays between 50 and 51 instead of running backwards.
double TransportPanel::playheadX(double width, double current, double duration)
{
    // The test guards both the division and std::clamp, whose upper bound must not be below its
    // lower one. A NaN duration fails it too and gives 0.
    const double f = duration > 0 ? std::clamp(current, 0.0, duration) / duration : 0.0;
    return 50 + std::max(width - 62, 1.0) * f;
}

double TransportPanel::restingOpacity(bool playing, bool pointerInside, bool heldOpaque)
{
    return playing && !pointerInside && !heldOpaque ? kFadedOpacity : 1.0;
}

TransportPanel::TransportPanel(TrimController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    // Starts from the inherited palette, so roles not named here keep their values. setColor()
    // without a group covers active, inactive and disabled alike, and the rows inherit the result
    // as children.
    QPalette dark = palette();
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::Window, QColor(20, 20, 22));
    dark.setColor(QPalette::Button, QColor(48, 48, 52));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    setPalette(dark);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 36, 16, 14);
    m_stack = new QWidget(this);
    outer->addWidget(m_stack);
    m_playhead = new PanelPlayhead(controller, this);
    m_playhead->raise();
    // The rows inside the stack move without the panel resizing.
    m_stack->installEventFilter(this);

    // An effect on the panel covers its children too, so one value fades the gradient, the rows
    // and the playhead together.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMilliseconds);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_opacity->setOpacity(value.toDouble()); });
    connect(&controller, &TrimController::isPlayingChanged, this, &TransportPanel::refreshOpacity);
}

void TransportPanel::trackPointer(QWidget *area)
{
    // The old area must stop reporting first, or its Enter and Leave would still reach the filter.
    // The inside flag is left as it was until the new area sends one of them.
    if (m_area)
        m_area->removeEventFilter(this);
    m_area = area;
    if (m_area)
        m_area->installEventFilter(this);
}

void TransportPanel::setPlayheadEnd(QWidget *widget)
{
    if (m_playheadEnd)
        m_playheadEnd->removeEventFilter(this);
    m_playheadEnd = widget;
    if (m_playheadEnd)
        m_playheadEnd->installEventFilter(this);
    // Placed at once, since the newly named row may send no event of its own for a while.
    placePlayhead();
}

bool TransportPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stack && event->type() == QEvent::LayoutRequest)
        placePlayhead();
    if (watched == m_playheadEnd) {
        // Move and Resize shift the row's top edge; Show and Hide decide whether the line stops
        // above it at all.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            placePlayhead();
            break;
        default:
            break;
        }
    }
    if (watched == m_area) {
        if (event->type() == QEvent::Enter)
            setPointerInside(true);
        else if (event->type() == QEvent::Leave)
            setPointerInside(false);
    }
    // The filter only observes: the base returns false, so each watched widget still gets its
    // event.
    return QWidget::eventFilter(watched, event);
}

void TransportPanel::setPointerInside(bool inside)
{
    if (m_pointerInside == inside)
        return;
    m_pointerInside = inside;
    refreshOpacity();
}

void TransportPanel::setHeldOpaque(bool held)
{
    if (m_heldOpaque == held)
        return;
    m_heldOpaque = held;
    refreshOpacity();
}

double TransportPanel::opacity() const { return m_opacity->opacity(); }

double TransportPanel::targetOpacity() const
{
    return restingOpacity(m_controller.isPlaying(), m_pointerInside, m_heldOpaque);
}

// Leaves a fade alone when it already heads for the target, so a repeated signal doesn't restart
// it. If the pointer returns when a fade from 1.0 to 0.35 has reached 0.6, the fade is stopped and
// a new one runs from 0.6 to 1.0 without a jump.
void TransportPanel::refreshOpacity()
{
    const double target = targetOpacity();
    const bool fading = m_fade->state() == QAbstractAnimation::Running;
    if (fading ? qFuzzyCompare(m_fade->endValue().toDouble(), target) : qFuzzyCompare(opacity(), target))
        return;
    m_fade->stop();
    m_fade->setStartValue(opacity());
    m_fade->setEndValue(target);
    m_fade->start();
}

void TransportPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(0.5, QColor(0, 0, 0, int(0.55 * 255)));
    gradient.setColorAt(1, QColor(0, 0, 0, int(0.8 * 255)));
    p.fillRect(rect(), gradient);
}

void TransportPanel::resizeEvent(QResizeEvent *) { placePlayhead(); }

void TransportPanel::placePlayhead()
{
    // The playhead is placed in panel coordinates but mapTo() answers in the stack's, hence the
    // added y. QRect's bottom is inclusive, hence the − 1: with the stack at 36 and the row at 70
    // inside it, the bottom is 105. isVisibleTo() ignores whether the panel itself is shown yet,
    // and mapTo() needs the stack to be an ancestor of the row.
    QRect span = m_stack->geometry();
    if (m_playheadEnd && m_playheadEnd->isVisibleTo(m_stack))
        span.setBottom(m_stack->y() + m_playheadEnd->mapTo(m_stack, QPoint(0, 0)).y() - 1);
    m_playhead->setGeometry(span.adjusted(0, -3, 0, 0));
    m_playhead->raise();
}

} // namespace frondel
