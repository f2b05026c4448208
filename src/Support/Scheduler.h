#pragma once
// The clock and timer seam. Every timed wait of the system (debounces,
// lingers, polls, backoff) goes through a Scheduler so tests can replace it
// with a manual one and advance time without sleeping.
//
// GUI thread only. `after` runs fn on the GUI thread once `delay` has passed,
// unless the handle is cancelled first or `context` has been destroyed.
#include <QDateTime>
#include <QTimeZone>
#include <vector>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

namespace frondel {

class Scheduler
{
public:
    // Cancels its wait when cancel() is called. Destroying a handle does NOT
    // cancel: keep it only when you may need to cancel.
    class Handle
    {
    public:
        Handle() = default;
        explicit Handle(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
        void cancel()
        {
            if (m_cancelled)
                *m_cancelled = true;
        }
        bool isActive() const { return m_cancelled && !*m_cancelled; }

    private:
        std::shared_ptr<bool> m_cancelled;
    };

    virtual ~Scheduler() = default;
    virtual QDateTime now() const = 0;
    virtual Handle after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn) = 0;

    // The process-wide scheduler: a real one unless a test installed another.
    static Scheduler &shared();
    // Installs `scheduler` as the shared one (not owned; nullptr restores the
    // real scheduler). For tests and the entry.
    static void install(Scheduler *scheduler);
};

// Single-shot QTimers and the system clock.
class RealScheduler final : public Scheduler
{
public:
    QDateTime now() const override;
    Handle after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn) override;
};

// Time stands still until advance() moves it; due callbacks run in order of
// their due time (then of scheduling) inside advance(). For tests.
class ManualScheduler final : public Scheduler
{
public:
    explicit ManualScheduler(QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
    QDateTime now() const override { return m_now; }
    Handle after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn) override;

    // Moves the clock forward by `by`, running every callback that falls due.
    void advance(std::chrono::milliseconds by);
    // The number of waits scheduled and neither run nor cancelled.
    int pendingCount() const;

private:
    struct Entry
    {
        QDateTime due;
        quint64 order;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> fn;
        std::shared_ptr<bool> cancelled;
    };
    QDateTime m_now;
    quint64 m_next = 0;
    std::vector<Entry> m_entries;
};

} // namespace frondel
