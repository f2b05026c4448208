#pragma once
// The settings window, one per process: the preferences of the open library
// in a "General" tab and the properties and tags manager in a "Properties"
// tab. It follows the store: opening, closing or switching the library
// updates what the tabs show.
//
// The chosen tab is kept under WindowOpener::kSettingsTabKey as the tab's
// raw value ("general", "properties"); a stored text that is no raw value
// reads as General. The window follows the key while it is open, so a write
// from elsewhere ("Manage Properties…", the links to the manager) switches
// it, and choosing a tab writes the key.
//
// Ctrl+W closes it, and so does Esc while no text field has the focus.
//
// GUI thread only. `store` must outlive the window; the window registry
// owns it (hidden, not deleted, when closed).
#include <QWidget>

class QTabWidget;

namespace frondel {

class GeneralSettingsView;
class LibraryStore;
class TagManagerView;

// The tabs, in order.
enum class SettingsTab { General, Properties };
QString rawValue(SettingsTab tab);
// General for any text that is no raw value.
SettingsTab settingsTabFromRaw(const QString &raw);

class SettingsWindow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 900;
    static constexpr int kDefaultHeight = 600;

    explicit SettingsWindow(LibraryStore &store, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    // Shows the stored tab (WindowOpener::kSettingsTabKey); General when
    // the key holds no raw value.
    void showStoredTab();
    SettingsTab currentTab() const;
    GeneralSettingsView *generalTab() const { return m_general; }
    TagManagerView *propertiesTab() const { return m_properties; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTabWidget *m_tabs = nullptr;
    GeneralSettingsView *m_general = nullptr;
    TagManagerView *m_properties = nullptr;
    bool m_showingStored = false;
};

} // namespace frondel
