#include "Views/App/SettingsWindow.h"

#include "Views/App/GeneralSettingsView.h"
#include "Views/Common/SymbolIcons.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace frondel {

SettingsWindow::SettingsWindow(LibraryStore &store, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Settings"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    layout->addWidget(m_tabs);

    m_general = new GeneralSettingsView(store);
    auto *scroll = new QScrollArea(m_tabs);
    scroll->setWidget(m_general);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_tabs->addTab(scroll, SymbolIcons::icon(SymbolIcons::Symbol::Gear, palette().color(QPalette::WindowText)),
                   QStringLiteral("General"));

    resize(kDefaultWidth, kDefaultHeight);
}

} // namespace frondel
