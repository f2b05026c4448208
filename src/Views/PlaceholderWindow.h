#pragma once
#include <QMainWindow>

namespace frondel {

// The empty main window shown until the browser window exists.
class PlaceholderWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PlaceholderWindow(QWidget *parent = nullptr);
};

} // namespace frondel
