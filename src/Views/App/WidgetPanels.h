#pragma once
// The application's open and save panels: Qt's own file dialog, run modally
// over the window it belongs to.
//
// Qt's dialog chooses either files or folders. A panel that allows both
// runs in file mode and accepts a selected folder as a choice instead of
// opening it (double-clicking a folder still opens it).
#include "Support/Panels.h"

namespace frondel {

class WidgetPanels final : public Panels
{
public:
    QStringList runOpenPanel(const OpenPanel &panel, QObject *window) override;
    // A panel with a choice uses Qt's own dialog (the desktop's cannot take
    // a widget) and shows the label and pop-up centred below the chooser.
    OpenResult runOpenPanelWithChoice(const OpenPanel &panel, QObject *window) override;
    QString runSavePanel(const SavePanel &panel, QObject *window) override;
};

} // namespace frondel
