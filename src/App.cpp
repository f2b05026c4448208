#include "App.h"

#include "Search/Embedding/Embedder.h"
#include "Store/LibraryStore.h"
#include "Support/Alerts.h"
#include "Support/AskPanelHost.h"
#include "Support/Desktop.h"
#include "Support/InstallLocation.h"
#include "Support/Panels.h"
#include "Support/WindowOpener.h"
#include "Views/App/AppWindows.h"
#include "Views/Ask/AskPanelPresenter.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/App/SystemDesktop.h"
#include "Views/App/WidgetAlerts.h"
#include "Views/App/WidgetPanels.h"

#include <QApplication>
#include <QTimer>

namespace frondel {

FrondelApp::FrondelApp()
    : m_panels(std::make_unique<WidgetPanels>()), m_alerts(std::make_unique<WidgetAlerts>()),
      m_desktop(std::make_unique<SystemDesktop>()), m_askPanel(std::make_unique<AskPanelPresenter>())
{
    Panels::install(m_panels.get());
    Alerts::install(m_alerts.get());
    Desktop::install(m_desktop.get());
    AskPanelHost::install(m_askPanel.get());
    QApplication::setWindowIcon(SymbolIcons::icon(SymbolIcons::Symbol::AppIcon));
    // With no embedder given the store picks its own: the sentence model
    // when its files are installed, else the word vectors.
    m_store = std::make_unique<LibraryStore>();
    m_windows = std::make_unique<AppWindows>(*m_store);
    WindowOpener::install(m_windows.get());
}

FrondelApp::~FrondelApp()
{
    WindowOpener::install(nullptr);
    m_windows.reset();
    m_store.reset();
    AskPanelHost::install(nullptr);
    Desktop::install(nullptr);
    Alerts::install(nullptr);
    Panels::install(nullptr);
}

void FrondelApp::start()
{
    m_windows->saveWindowsOnQuit();
    if (!m_windows->restoreWindows())
        m_windows->openFirstBrowserWindow();
    // Once the event loop runs, so the windows are up behind the question.
    QTimer::singleShot(0, m_windows.get(),
                       []() { InstallLocation::offerMoveToApplications(InstallLocation::System::live()); });
}

} // namespace frondel
