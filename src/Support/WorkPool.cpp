#include "Support/WorkPool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace frondel {

namespace {

struct WorkPool : QThreadPool
{
    WorkPool()
    {
        setObjectName(QStringLiteral("Frondel work"));
        // Tasks post their results to the application object: they end
        // while it still exists.
        qAddPostRoutine([]() { workPool().waitForDone(); });
    }
};

} // namespace

QThreadPool &workPool()
{
    static WorkPool pool;
    return pool;
}

} // namespace frondel
