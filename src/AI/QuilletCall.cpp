#include "AI/QuilletCall.h"

namespace frondel {

void QuilletCall::abort()
{
    if (!m_control || m_control->decided || !m_control->stopStep)
        return;
    // Moved out first: stopping may replace or clear the step.
    auto stop = std::move(m_control->stopStep);
    m_control->stopStep = nullptr;
    stop();
}

bool QuilletCall::isRunning() const { return m_control && !m_control->decided; }

QString QuilletCall::cancelledReason() { return QStringLiteral("the request was cancelled"); }

} // namespace frondel

#include <QPointer>
#include <QTimer>

namespace frondel {

void runSoon(QObject *context, std::function<void()> fn)
{
    Q_ASSERT(context);
    QTimer::singleShot(0, context, std::move(fn));
}

} // namespace frondel
