/*
 * Hands a callable to the application object's event queue, so it runs on a later turn of the loop
 * even when posted from the GUI thread itself.
 */
#include "Support/OffThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace frondel {

void postToGuiThread(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace frondel
