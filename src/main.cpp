#include <QApplication>

#include "Views/PlaceholderWindow.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("marrowind"));
    QApplication::setApplicationName(QStringLiteral("Frondel"));
    frondel::PlaceholderWindow window;
    window.show();
    return QApplication::exec();
}
