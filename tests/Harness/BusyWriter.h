#pragma once
// Ways to keep work from going ahead while a test looks at what the GUI
// thread shows meanwhile:
// - BusyWriter holds a library's writer in a write transaction on a thread
//   of its own, as a long write elsewhere in the application would, until
//   released (at the latest after `limit`, so a call that waits for the
//   writer ends and the test can fail instead of hanging);
// - BusyPool keeps every thread of a pool busy until released, so work
//   handed to the pool waits for its turn.
// Both release when they go.
#include "Database/AppDatabase.h"

#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace frondel::test {

// A latch that a thread waits on until it opens or its limit passes.
class Gate
{
public:
    void open()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void waitOpen(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, limit, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

class BusyWriter
{
public:
    explicit BusyWriter(std::shared_ptr<AppDatabase> database,
                        std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        Gate taken;
        m_thread = std::thread([this, database, limit, &taken] {
            database->write([&](Connection &) {
                taken.open();
                m_release.waitOpen(limit);
            });
            m_held = false;
        });
        taken.waitOpen(std::chrono::seconds(30));
    }
    BusyWriter(const BusyWriter &) = delete;
    BusyWriter &operator=(const BusyWriter &) = delete;
    ~BusyWriter() { release(); }

    // Whether the writer is still held (false once released or timed out).
    bool isHeld() const { return m_held; }
    // Lets the writer go and waits until it has.
    void release()
    {
        m_release.open();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Gate m_release;
    std::atomic_bool m_held{true};
    std::thread m_thread;
};

class BusyPool
{
public:
    explicit BusyPool(QThreadPool &pool, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const int threads = pool.maxThreadCount();
        auto started = std::make_shared<std::atomic_int>(0);
        for (int i = 0; i < threads; ++i) {
            pool.start([gate = m_release, started, limit] {
                ++*started;
                gate->waitOpen(limit);
            });
        }
        while (*started < threads)
            std::this_thread::yield();
    }
    BusyPool(const BusyPool &) = delete;
    BusyPool &operator=(const BusyPool &) = delete;
    ~BusyPool() { release(); }

    void release() { m_release->open(); }

private:
    // Shared with the tasks, which may still be waking when this goes.
    std::shared_ptr<Gate> m_release = std::make_shared<Gate>();
};

} // namespace frondel::test
