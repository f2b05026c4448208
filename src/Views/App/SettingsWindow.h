#pragma once
// The settings window, one per process: the preferences of the open library
// in a "General" tab. It follows the store: opening, closing or switching
// the library updates what the tab shows.
//
// GUI thread only. `store` must outlive the window; the window registry
// owns it (hidden, not deleted, when closed).
#include <QWidget>

class QTabWidget;

namespace frondel {

class GeneralSettingsView;
class LibraryStore;

class SettingsWindow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 900;
    static constexpr int kDefaultHeight = 600;

    explicit SettingsWindow(LibraryStore &store, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    // Shows the tab whose page is named as the stored settings tab
    // (WindowOpener::kSettingsTabKey); the current tab stays when no page
    // has that name.
    void showStoredTab();
    GeneralSettingsView *generalTab() const { return m_general; }

private:
    QTabWidget *m_tabs = nullptr;
    GeneralSettingsView *m_general = nullptr;
};

} // namespace frondel
