#include "Support/AppEvents.h"

#include <QCoreApplication>
#include <QThread>

namespace frondel {

AppEvents &AppEvents::shared()
{
    Q_ASSERT_X(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(),
               "AppEvents::shared", "GUI thread only, once the application object exists");
    // Never destroyed: receivers may disconnect from it while the process
    // exits, after function-local statics would already be gone.
    static AppEvents *const instance = new AppEvents;
    return *instance;
}

} // namespace frondel
