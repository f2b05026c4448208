#pragma once
// The thread pool the application's own background work runs on.
//
// Not QThreadPool::globalInstance(): Qt's raster painting splits large fills
// and image scaling into tasks on the global pool and waits for them on the
// GUI thread, so a paint would wait for any read, build or write of ours
// that holds every thread of that pool (a close or a library switch with
// 100,000 clips kept the window still for a third of a second that way).
// The global pool is left to Qt.
//
// As many threads as the machine has cores. The application's end waits
// for every task here, before the application object goes, as it does for
// the global pool. Any thread.
class QThreadPool;

namespace frondel {

QThreadPool &workPool();

} // namespace frondel
