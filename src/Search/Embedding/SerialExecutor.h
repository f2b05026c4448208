#pragma once
// A SerialExecutor owns a pool of one thread: tasks run one at a
// time in submission order, which makes a model embedder behave as an actor
// (its model state is touched from that thread only).
//
// Ownership: destroying a SerialExecutor waits for its queued and running
// tasks. An embedder therefore declares its executor as its LAST member, so
// it is destroyed first, while the state its tasks use still exists.
#include "Support/OffThread.h"

#include <QThreadPool>
#include <functional>

namespace frondel {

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
