#include "App.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("marrowind"));
    QApplication::setApplicationName(QStringLiteral("Frondel"));
    frondel::FrondelApp frondel;
    frondel.start();
    return QApplication::exec();
}
