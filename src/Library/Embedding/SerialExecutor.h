#pragma once
// Runs work off the calling thread and hands its Result to a QObject's
// thread. A SerialExecutor owns a pool of one thread: tasks run one at a
// time in submission order, which makes a model embedder behave as an actor
// (its model state is touched from that thread only).
//
// Ownership: destroying a SerialExecutor waits for its queued and running
// tasks. An embedder therefore declares its executor as its LAST member, so
// it is destroyed first, while the state its tasks use still exists.
#include "Support/Result.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace frondel {

// Runs `work` on `pool`; `done` gets its value or exception on the thread of
// `context`, unless `context` was destroyed first. Nothing escapes the task.
template <typename T>
void runOffThread(QThreadPool &pool, QObject *context, std::function<T()> work, std::function<void(Result<T>)> done)
{
    QPointer<QObject> guard(context);
    pool.start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<Result<T>>(Result<T>::capture(work));
        if (!guard)
            return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, done = std::move(done), result]() mutable {
                if (guard)
                    done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

class SerialExecutor
{
public:
    SerialExecutor() { m_pool.setMaxThreadCount(1); }
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;
    ~SerialExecutor() { m_pool.waitForDone(); }

    template <typename T>
    void run(QObject *context, std::function<T()> work, std::function<void(Result<T>)> done)
    {
        runOffThread<T>(m_pool, context, std::move(work), std::move(done));
    }

private:
    QThreadPool m_pool;
};

} // namespace frondel
