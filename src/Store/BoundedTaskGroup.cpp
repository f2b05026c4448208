#include "Store/BoundedTaskGroup.h"

#include "Support/OffThread.h"

#include <QThread>
#include <QThreadPool>

namespace frondel {

BoundedTaskGroup::BoundedTaskGroup(int limit, CancelToken token, QThreadPool *pool, QObject *parent)
    : QObject(parent), m_limit(limit), m_token(std::move(token)),
      m_pool(pool ? pool : &workPool())
{
    Q_ASSERT(limit >= 1);
}

BoundedTaskGroup::~BoundedTaskGroup() = default;

void BoundedTaskGroup::startErased(qsizetype count, ErasedWork work, ErasedHandler onResult,
                                   std::function<void()> finished)
{
    Q_ASSERT(QThread::currentThread() == thread());
    Q_ASSERT_X(!m_active && m_next == 0, "BoundedTaskGroup::start", "a group starts once");
    m_work = std::move(work);
    m_onResult = std::move(onResult);
    m_finished = std::move(finished);
    m_count = count;
    m_active = true;
    fillSlots();
}

// Starts children until the limit is reached, the items run out or the
// token is cancelled; finishes the group when nothing runs and nothing more
// will start.
void BoundedTaskGroup::fillSlots()
{
    while (m_running < m_limit && m_next < m_count && !m_token.isCancelled())
        launch(m_next++);
    if (m_running > 0)
        return;
    m_active = false;
    // Taken out first: the callback may let go of the last owner of this
    // group (its job), after which no member may be touched.
    std::function<void()> finished = std::exchange(m_finished, {});
    m_work = {};
    m_onResult = {};
    if (finished)
        finished();
}

void BoundedTaskGroup::launch(qsizetype index)
{
    ++m_running;
    // Made here, on the GUI thread, and only dereferenced there.
    QPointer<BoundedTaskGroup> guard(this);
    m_pool->start([guard, work = m_work, token = m_token, index]() {
        std::shared_ptr<void> result = work(index, token);
        postToGuiThread([guard, index, result]() {
            if (guard)
                guard->deliver(index, result);
        });
    });
}

void BoundedTaskGroup::deliver(qsizetype index, const std::shared_ptr<void> &result)
{
    Q_ASSERT(m_running > 0);
    --m_running;
    // The handler may look at the token: a cancel it sees here already keeps
    // the next child from starting.
    if (m_onResult)
        m_onResult(index, result);
    fillSlots();
}

} // namespace frondel
