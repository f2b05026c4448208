#pragma once
// What benchmarks that open libraries report beside their times: the
// process's resident memory and the longest pause of the GUI thread's event
// loop while some work runs.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>

namespace frondel::bench {

namespace detail {
// A "Vm…:" line of /proc/self/status in MB, 0 when unknown.
inline double statusMB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
} // namespace detail

// The resident set of this process in MB (VmRSS), 0 when unknown.
inline double residentMB() { return detail::statusMB("VmRSS:"); }

// The highest resident set since the process started or since the last
// resetPeakResident() (VmHWM), 0 when unknown.
inline double peakResidentMB() { return detail::statusMB("VmHWM:"); }

// Starts peakResidentMB() again from the present resident set, so a step's
// own peak can be read. Does nothing where the kernel does not allow it.
inline void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Runs the event loop until `done` holds, recording the longest gap between
// two turns of the loop (`work` runs inside the first turn, so its own
// synchronous part counts as a gap too). `done` is asked at every turn, so
// the time run() answers (in ms) ends within a turn of it holding.
struct StallWatch
{
    // How often the loop is woken to look: 0 looks at every turn and keeps
    // a core busy meanwhile, which slows work on other threads when the
    // machine's cores are all taken; a tick of 1 ms leaves the thread as
    // idle as the application's would be, and still sees every gap longer
    // than the tick.
    int tickMs = 0;
    double longestMs = 0;
    // The longest gap after mark() was called (from the turn that called
    // it on), and before it.
    double longestSinceMarkMs = 0;
    double longestBeforeMarkMs() const { return m_longestBeforeMark < 0 ? longestMs : m_longestBeforeMark; }
    void mark()
    {
        if (m_longestBeforeMark < 0)
            m_longestBeforeMark = longestMs;
    }
    template <typename Work, typename Done>
    double run(Work &&work, Done &&done)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(tickMs);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&]() {
            const qint64 now = clock.nsecsElapsed();
            longestMs = std::max(longestMs, double(now - last) / 1e6);
            if (m_longestBeforeMark >= 0)
                longestSinceMarkMs = std::max(longestSinceMarkMs, double(now - last) / 1e6);
            last = now;
            if (done())
                loop.quit();
        });
        QTimer::singleShot(0, [&]() {
            work();
            tick.start();
        });
        loop.exec();
        // The last turn's gap (the one `done` ended in) counts too.
        const qint64 now = clock.nsecsElapsed();
        longestMs = std::max(longestMs, double(now - last) / 1e6);
        if (m_longestBeforeMark >= 0)
            longestSinceMarkMs = std::max(longestSinceMarkMs, double(now - last) / 1e6);
        return double(clock.nsecsElapsed()) / 1e6;
    }

private:
    double m_longestBeforeMark = -1;
};

} // namespace frondel::bench
