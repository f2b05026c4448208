#include "App.h"
#include "Media/FFmpegLog.h"
#include "Playback/PlayerLog.h"
#include "Support/Timing.h"

#include <QApplication>
#include <clocale>

int main(int argc, char **argv)
{
    // FFmpeg speaks through the application's log, quiet unless asked.
    frondel::FFmpegLog::install();
    // As the player and the sound libraries under it.
    frondel::PlayerLog::install();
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
