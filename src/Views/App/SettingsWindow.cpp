#include "Views/App/SettingsWindow.h"

#include "Views/App/GeneralSettingsView.h"
#include "Support/AppDefaults.h"
#include "Support/WindowOpener.h"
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
    scroll->setObjectName(QStringLiteral("general"));
    m_tabs->addTab(scroll, SymbolIcons::icon(SymbolIcons::Symbol::Gear, palette().color(QPalette::WindowText)),
                   QStringLiteral("General"));

    resize(kDefaultWidth, kDefaultHeight);
    showStoredTab();
}

void SettingsWindow::showStoredTab()
{
    const std::optional<QString> tab = AppDefaults::string(QString::fromLatin1(WindowOpener::kSettingsTabKey));
    if (!tab)
        return;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->widget(i)->objectName() == *tab) {
            m_tabs->setCurrentIndex(i);
            return;
        }
    }
}

} // namespace frondel
