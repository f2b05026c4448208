/*
 * Each wait pairs its callback with a shared flag that the returned handle also holds, so
 * cancelling only sets the flag, which the wait checks when due. The real scheduler leaves timing
 * to Qt's event loop, while the manual one keeps entries in a vector that advance() drains. Both
 * set the flag before the callback runs, so its handle is already inactive inside it.
 */
#include "Support/Scheduler.h"

#include <QTimer>
#include <algorithm>

namespace frondel {

namespace {
Scheduler *g_installed = nullptr;
}

Scheduler &Scheduler::shared()
{
    static RealScheduler real;
    return g_installed ? *g_installed : real;
}

void Scheduler::install(Scheduler *scheduler) { g_installed = scheduler; }

QDateTime RealScheduler::now() const { return QDateTime::currentDateTimeUtc(); }

Scheduler::Handle RealScheduler::after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn)
{
    auto cancelled = std::make_shared<bool>(false);
    QPointer<QObject> guard(context);
    // A null guard alone could mean no context or a destroyed one; only the latter must stop fn.
    const bool hasContext = context != nullptr;
    auto run = [cancelled, guard, hasContext, fn = std::move(fn)]() {
        if (*cancelled || (hasContext && !guard))
            return;
        *cancelled = true; // ran: no longer active
        fn();
    };
    if (context)
        QTimer::singleShot(delay, context, run);
    else
        QTimer::singleShot(delay, run);
    return Handle(cancelled);
}

ManualScheduler::ManualScheduler(QDateTime start) : m_now(std::move(start)) {}

Scheduler::Handle ManualScheduler::after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn)
{
    auto cancelled = std::make_shared<bool>(false);
    m_entries.push_back(Entry{m_now.addMSecs(delay.count()), m_next++, context, context != nullptr, std::move(fn),
                              cancelled});
    return Handle(cancelled);
}

void ManualScheduler::advance(std::chrono::milliseconds by)
{
    const QDateTime target = m_now.addMSecs(by.count());
    for (;;) {
        // Callbacks may schedule more waits: look for the earliest due one each time.
        auto due = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->due > target)
                continue;
            if (due == m_entries.end() || it->due < due->due || (it->due == due->due && it->order < due->order))
                due = it;
        }
        if (due == m_entries.end())
            break;
        // Moved out and erased before the call, since fn may call after() and reallocate the
        // vector under `due`.
        Entry entry = std::move(*due);
        m_entries.erase(due);
        // During advance(100 ms), a wait due at 30 sees now() at 30, and a 50 ms wait it schedules
        // runs at 80.
        if (entry.due > m_now)
            m_now = entry.due;
        if (*entry.cancelled || (entry.hasContext && !entry.context))
            continue;
        *entry.cancelled = true;
        entry.fn();
    }
    m_now = target;
}

int ManualScheduler::pendingCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &e) {
        return !*e.cancelled && (!e.hasContext || e.context);
    }));
}

} // namespace frondel
