#pragma once
// BoundedTaskGroup: runs the children of a long job (one per file or clip)
// on a thread pool, at most `limit` at a time, and hands each child's result
// to a handler on the GUI thread in the order the children finish.
//
// Children start in index order: up to `limit` when the group starts, then
// one more each time a result has been handled, unless the token was
// cancelled by then. A cancel never stops a running child (threads are
// never killed; a child may look at the token and cut its own work short):
// its result is still delivered and handled, so the handler counts every
// child that was started. `finished` runs exactly once, after the last
// started child has been handled; a group with no items, or one whose
// token is already cancelled when it starts, starts nothing and finishes
// before start() returns.
//
// Ownership: a QObject on the GUI thread (parent as given). Destroying it
// drops the results of children still running (they finish on the pool
// with the inputs they captured); do that with deleteLater() from a
// handler, never `delete` from inside one.
//
// Threads: start(), cancel() and the counters are GUI-thread calls; `work`
// runs on the pool and must touch only what it captured by value; the
// handlers run on the GUI thread and must not throw.
#include "Support/Result.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace frondel {

// A cancel flag shared by a job and its children: copies share one flag.
// Any thread may test it; cancelling is for the owner of the job.
class CancelToken
{
public:
    CancelToken() : m_flag(std::make_shared<std::atomic_bool>(false)) {}

    void cancel() const { m_flag->store(true); }
    bool isCancelled() const { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic_bool> m_flag;
};

class BoundedTaskGroup final : public QObject
{
    Q_OBJECT

public:
    // `pool` is borrowed and must outlive the group's children; nullptr
    // means the work pool, which suits only short children: a group holds
    // up to `limit` of the pool's workers for as long as it runs.
    BoundedTaskGroup(int limit, CancelToken token, QThreadPool *pool = nullptr, QObject *parent = nullptr);
    ~BoundedTaskGroup() override;

    BoundedTaskGroup(const BoundedTaskGroup &) = delete;
    BoundedTaskGroup &operator=(const BoundedTaskGroup &) = delete;

    // Runs `work(index, token)` for every index in [0, count) as above; each
    // result, or the exception the work threw, reaches `onResult` as a
    // Result. Call once per group.
    template <typename T>
    void start(qsizetype count, std::function<T(qsizetype index, const CancelToken &token)> work,
               std::function<void(qsizetype index, Result<T> result)> onResult, std::function<void()> finished)
    {
        startErased(
            count,
            [work = std::move(work)](qsizetype index, const CancelToken &token) -> std::shared_ptr<void> {
                return std::make_shared<Result<T>>(Result<T>::capture([&]() { return work(index, token); }));
            },
            [onResult = std::move(onResult)](qsizetype index, const std::shared_ptr<void> &boxed) {
                onResult(index, std::move(*std::static_pointer_cast<Result<T>>(boxed)));
            },
            std::move(finished));
    }

    // Starts no further child. Running children are still handled.
    void cancel() { m_token.cancel(); }
    bool isCancelled() const { return m_token.isCancelled(); }
    const CancelToken &token() const { return m_token; }

    // Children started so far, and those started but not yet handled.
    qsizetype startedCount() const { return m_next; }
    int runningCount() const { return m_running; }
    // Whether start() was called and `finished` has not run yet.
    bool isRunning() const { return m_active; }

private:
    using ErasedWork = std::function<std::shared_ptr<void>(qsizetype, const CancelToken &)>;
    using ErasedHandler = std::function<void(qsizetype, const std::shared_ptr<void> &)>;

    void startErased(qsizetype count, ErasedWork work, ErasedHandler onResult, std::function<void()> finished);
    void launch(qsizetype index);
    void deliver(qsizetype index, const std::shared_ptr<void> &result);
    void fillSlots();

    // Set once at construction.
    const int m_limit;
    const CancelToken m_token;
    QThreadPool *m_pool;

    // GUI thread only.
    ErasedWork m_work;
    ErasedHandler m_onResult;
    std::function<void()> m_finished;
    qsizetype m_count = 0;
    qsizetype m_next = 0; // the next index to start, = children started
    int m_running = 0;
    bool m_active = false;
};

} // namespace frondel
