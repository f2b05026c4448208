#include "App.h"
#include "Support/Timing.h"

#include <QApplication>
#include <clocale>
#include <malloc.h>

int main(int argc, char **argv)
{
    // glibc gives each thread that meets a locked arena an arena of its own
    // (up to eight per core), and an arena keeps what was freed in it. The
    // pool threads that read a large library at open each build and free
    // hundreds of MB, so the freed memory ended up spread over many arenas
    // that neither give it back nor lend it to each other: two arenas held
    // about a fifth less resident memory at 100,000 clips, with fewer page
    // faults and no more CPU time. Set before any other thread starts.
    mallopt(M_ARENA_MAX, 2);
    QApplication app(argc, argv);
    // QApplication sets the locale's number format; libmpv refuses to start
    // unless it is "C".
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setOrganizationName(QStringLiteral("marrowind"));
    QApplication::setApplicationName(QStringLiteral("Frondel"));
    frondel::Timing::watchStalls();
    frondel::FrondelApp frondel;
    frondel.start();
    return QApplication::exec();
}
