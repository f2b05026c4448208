#pragma once
// Work on a thread pool whose result comes back to the GUI thread.
//
// The rule both functions keep: a worker never touches the QObject a result
// is meant for. The object's guard is made on the GUI thread when the work
// is handed out and tested there when the result arrives; the worker posts
// to the application object instead, which outlives every pool task (the
// application waits for the global pool when it goes, and every other pool
// is owned by an object the application outlives).
#include "Support/Result.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace frondel {

// Queues `fn` to run on the GUI thread's event loop; callable from any
// thread. Without an application nothing runs.
void postToGuiThread(std::function<void()> fn);

// Runs `work` on `pool`; `done` gets its value or exception on the GUI
// thread, unless `context` (an object of the GUI thread) was destroyed
// first. Call on the GUI thread. Nothing escapes the task.
template <typename T>
void runOffThread(QThreadPool &pool, QObject *context, std::function<T()> work, std::function<void(Result<T>)> done)
{
    QPointer<QObject> guard(context);
    pool.start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<Result<T>>(Result<T>::capture(work));
        postToGuiThread([guard, done = std::move(done), result]() mutable {
            if (guard)
                done(std::move(*result));
        });
    });
}

} // namespace frondel
