#include "Views/Common/TooltipState.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace frondel {

namespace {

// Every state made, weakly; dead entries go when the next state is made.
QList<QPointer<TooltipState>> &allStates()
{
    static QList<QPointer<TooltipState>> states;
    return states;
}

// Sees every event of the application before its target does, hides every
// tip on a press, key or wheel, and lets the event through.
class TooltipMonitor final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto button = static_cast<QMouseEvent *>(event)->button();
            if (button == Qt::LeftButton || button == Qt::RightButton)
                TooltipState::hideAll();
            break;
        }
        case QEvent::KeyPress:
        case QEvent::Wheel:
            TooltipState::hideAll();
            break;
        default:
            break;
        }
        return false;
    }
};

QObject *g_monitor = nullptr;

} // namespace

TooltipState::TooltipState(QObject *parent) : QObject(parent)
{
    QList<QPointer<TooltipState>> &states = allStates();
    states.append(this);
    states.removeIf([](const QPointer<TooltipState> &state) { return state.isNull(); });
    if (!g_monitor && QCoreApplication::instance()) {
        // Owned by the application, never removed.
        g_monitor = new TooltipMonitor(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(g_monitor);
    }
}

void TooltipState::setTip(const std::optional<Tip> &tip)
{
    if (tip == m_tip)
        return;
    m_tip = tip;
    emit tipChanged();
}

TooltipState *TooltipState::of(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    return widget->window()->findChild<TooltipState *>(QString(), Qt::FindDirectChildrenOnly);
}

bool TooltipState::isMonitorInstalled() { return g_monitor != nullptr; }

void TooltipState::hideAll()
{
    // A copy: hiding may run code that makes or destroys states.
    const QList<QPointer<TooltipState>> states = allStates();
    for (const QPointer<TooltipState> &state : states) {
        if (state)
            state->setTip(std::nullopt);
    }
}

} // namespace frondel
