/*
 * Puts two settings pages in tabs and ties the selected tab to a stored value in both directions.
 * A change of the stored key leads to showStoredTab(), which selects the tab; a tab chosen in the
 * window is written back through rawValue(). m_showingStored breaks the circle, so that a
 * selection read from the defaults is not written to them again.
 */
#include "Views/App/SettingsWindow.h"

#include "Views/App/GeneralSettingsView.h"
#include "Support/AppDefaults.h"
#include "Support/WindowOpener.h"
#include "Views/Common/CloseWindowShortcut.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextEditing.h"
#include "Views/Properties/TagManagerView.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace frondel {

QString rawValue(SettingsTab tab)
{
    return tab == SettingsTab::Properties ? QString::fromLatin1(WindowOpener::kPropertiesTab)
                                          : QStringLiteral("general");
}

SettingsTab settingsTabFromRaw(const QString &raw)
{
    return raw == rawValue(SettingsTab::Properties) ? SettingsTab::Properties : SettingsTab::General;
}

SettingsWindow::SettingsWindow(LibraryStore &store, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Settings"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    layout->addWidget(m_tabs);

    // No parent is needed: setWidget() hands the view to the scroll area, and addTab() likewise
    // takes over the manager below.
    m_general = new GeneralSettingsView(store);
    auto *scroll = new QScrollArea(m_tabs);
    scroll->setWidget(m_general);
    // The page follows the viewport's size and scrolls only when it cannot shrink further.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setObjectName(rawValue(SettingsTab::General));
    m_tabs->addTab(scroll, SymbolIcons::icon(SymbolIcons::Symbol::Gear, palette().color(QPalette::WindowText)),
                   QStringLiteral("General"));

    m_properties = new TagManagerView(store);
    m_properties->setObjectName(rawValue(SettingsTab::Properties));
    m_tabs->addTab(m_properties, SymbolIcons::icon(SymbolIcons::Symbol::Tag, palette().color(QPalette::WindowText)),
                   QStringLiteral("Properties"));

    resize(kDefaultWidth, kDefaultHeight);
    CloseWindowShortcut::install(*this);
    showStoredTab();

    const QString key = QString::fromLatin1(WindowOpener::kSettingsTabKey);
    connect(&AppDefaults::changes(), &AppDefaultsChanges::keyChanged, this, [this, key](const QString &changed) {
        if (changed == key)
            showStoredTab();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this, key]() {
        if (!m_showingStored)
            AppDefaults::setValue(key, rawValue(currentTab()));
    });
}

void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc reaches the window when nothing below took it; a text field that
    // has the focus lets it pass too, and its typing must not be lost.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier
        && !TextEditing::isTextWidget(focusWidget())) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

SettingsTab SettingsWindow::currentTab() const
{
    // The comparison is with the manager itself, because the General tab's widget is the scroll
    // area and not m_general.
    return m_tabs->currentWidget() == m_properties ? SettingsTab::Properties : SettingsTab::General;
}

void SettingsWindow::showStoredTab()
{
    const std::optional<QString> stored = AppDefaults::string(QString::fromLatin1(WindowOpener::kSettingsTabKey));
    const SettingsTab tab = settingsTabFromRaw(stored.value_or(QString()));
    m_showingStored = true;
    // The enum value serves as the tab index, so the enum must keep the order of the addTab()
    // calls: General is 0, Properties is 1. currentChanged is emitted inside this call, which is
    // why the flag is raised just around it.
    m_tabs->setCurrentIndex(int(tab));
    m_showingStored = false;
}

} // namespace frondel
