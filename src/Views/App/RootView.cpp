#include "Views/App/RootView.h"

#include "Store/LibraryStore.h"
#include "Views/App/MainView.h"
#include "Views/App/WelcomeView.h"

namespace frondel {

RootView::RootView(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QStackedWidget(parent), m_store(store), m_browser(browser)
{
    m_welcome = new WelcomeView(m_store, this);
    addWidget(m_welcome);
    connect(&m_store, &LibraryStore::libraryChanged, this, &RootView::follow);
    follow();
}

void RootView::follow()
{
    if (m_store.hasLibrary() == (m_main != nullptr))
        return;
    if (m_store.hasLibrary()) {
        m_main = new MainView(m_store, m_browser, this);
        addWidget(m_main);
        setCurrentWidget(m_main);
    } else {
        setCurrentWidget(m_welcome);
        // A fresh layout for the next library; the old one may be on the
        // call stack (its window's command closed the library).
        MainView *old = m_main;
        m_main = nullptr;
        removeWidget(old);
        old->deleteLater();
    }
    emit contentChanged();
}

} // namespace frondel
