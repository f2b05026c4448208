#pragma once
// Work on a thread pool whose result comes back to the GUI thread.
//
// The rule both functions keep: a worker never touches the QObject a result
// is meant for. The object's guard is made on the GUI thread when the work
// is handed out and tested there when the result arrives; the worker posts
// to the application object instead, which outlives every pool task (the
// application waits for the work pool when it goes, and every other pool
// is owned by an object the application outlives).
#include "Support/Result.h"
#include "Support/WorkPool.h"

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace frondel {

// Queues `fn` to run on the GUI thread's event loop; callable from any
// thread. Without an application nothing runs.
void postToGuiThread(std::function<void()> fn);

namespace detail {
template <typename T>
struct IsSharedPtr : std::false_type
{
};
template <typename U>
struct IsSharedPtr<std::shared_ptr<U>> : std::true_type
{
};
} // namespace detail

// Runs `work` on `pool`; `done` gets its value or exception on the GUI
// thread, unless `context` (an object of the GUI thread) was destroyed
// first, and then the value is freed on the work pool. A shared value
// (std::shared_ptr) that `done` lets go of is freed on the work pool too.
// Call on the GUI thread. Nothing escapes the task.
template <typename T>
void runOffThread(QThreadPool &pool, QObject *context, std::function<T()> work, std::function<void(Result<T>)> done)
{
    QPointer<QObject> guard(context);
    pool.start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<Result<T>>(Result<T>::capture(work));
        postToGuiThread([guard, done = std::move(done), result]() mutable {
            if (guard) {
                if constexpr (detail::IsSharedPtr<T>::value) {
                    // A build that came after its library closed, a plan for
                    // a list that changed meanwhile: `done` gets a share and
                    // may drop it, and the last share is let go on the pool
                    // (a whole library's index freed here held the window).
                    done(Result<T>(*result));
                    workPool().start([doomed = std::move(result)]() {});
                } else {
                    done(std::move(*result));
                }
                return;
            }
            // Its object went meanwhile (a view closed with its library): a
            // result as large as a whole library's rows is freed on the
            // pool, not here.
            workPool().start([doomed = std::move(result)]() {});
        });
    });
}

// Calls `done` with `future`'s value on the GUI thread once it has one,
// unless `context` (an object of the GUI thread) was destroyed first; a
// future that fails calls nothing. In place of QFuture::then(context, ...),
// which in the Qt this builds with still posts to the context when it is
// gone by the time the future finishes, and crashes. Call on the GUI thread.
template <typename T, typename Done>
void thenOnGuiThread(QFuture<T> future, QObject *context, Done done)
{
    QPointer<QObject> guard(context);
    future.then([guard, done = std::move(done)](const T &value) mutable {
        postToGuiThread([guard, done = std::move(done), value]() mutable {
            if (guard)
                done(value);
        });
    });
}

// Frees `doomed` on `pool` instead of here. For values that may be the last
// holders of a whole library's worth of entries or index tables, whose
// freeing on the GUI thread stalls it for about as long as building them
// took. Nothing happens for an empty value (`isEmpty(value)` true).
template <typename T, typename IsEmpty>
void letGoOn(QThreadPool &pool, T &&doomed, IsEmpty isEmpty)
{
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
    if (isEmpty(std::as_const(doomed)))
        return;
    // QThreadPool wants a copyable callable: the value rides in a shared box.
    auto box = std::make_shared<std::remove_cvref_t<T>>(std::move(doomed));
    pool.start([box]() mutable { *box = std::remove_cvref_t<T>(); });
}

// `value`, shared, and freed on the work pool by whichever holder lets go
// of it last (where no application runs any more, there and then). For a
// big container that callbacks capture: a close drops them on the GUI
// thread, and the last one would free it there.
template <typename T>
std::shared_ptr<const T> sharedFreedOnPool(T &&value)
{
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
    using Value = std::remove_cvref_t<T>;
    return std::shared_ptr<const Value>(new Value(std::move(value)), [](const Value *doomed) {
        if (QCoreApplication::instance())
            workPool().start([doomed]() { delete doomed; });
        else
            delete doomed;
    });
}

// `held` takes `next`, and what it held is freed on the work pool unless
// `isSmall` says it is small. For a GUI-thread owner that may hold the last
// share of a long selection's ids, entries or targets: when the others let
// go of theirs on the pool first, the owner's share would otherwise free
// them all on the GUI thread.
template <typename T, typename IsSmall>
void replaceOnPool(T &held, T next, IsSmall isSmall)
{
    letGoOn(workPool(), std::exchange(held, std::move(next)), isSmall);
}

} // namespace frondel
