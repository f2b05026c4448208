/*
 * Gives an otherwise empty main window its title, starting size and minimum size.
 */
#include "Views/PlaceholderWindow.h"

namespace frondel {

PlaceholderWindow::PlaceholderWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Frondel"));
    resize(1500, 940);
    setMinimumSize(1000, 640);
}

} // namespace frondel
