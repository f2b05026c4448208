#include "Support/WorkPool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace frondel {

QThreadPool &workPool()
{
    static QThreadPool pool;
    static const bool waitedForAtTheEnd = []() {
        pool.setObjectName(QStringLiteral("Frondel work"));
        // Tasks post their results to the application object: they end
        // while it still exists.
        qAddPostRoutine([]() { pool.waitForDone(); });
        return true;
    }();
    (void)waitedForAtTheEnd;
    return pool;
}

} // namespace frondel
