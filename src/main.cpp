#include "App.h"
#include "Support/Timing.h"

#include <QApplication>
#include <clocale>

int main(int argc, char **argv)
{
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
