#pragma once
// SidebarView: the left column of a browser window: the Library card, then
// one list with the shelves, the saved views and the properties with their
// counts. It keeps no library data; the rows come from SidebarModel and every
// choice goes to BrowserState::choose().
//
// The list shows the browser's pending row when there is one, else its
// current row; with the Library shelf current no list row is selected (the
// card shows it). Selecting a row by click or key chooses it; rows without a
// value (sections, property headings, hints) cannot be selected. Property
// groups start open; which are closed is remembered for this sidebar only.
//
// At its foot, the AI queue status (AIQueueStatus).
//
// The rows' context menus (SidebarMenus) open the naming dialogs
// (SidebarDialogs); tag and saved view rows take dropped clips
// (SidebarDropTarget). The hint of a tags property without tags opens "New
// Tag" for that property.
//
// Not here: the Ask field.
//
// GUI thread only.
#include <QSet>
#include <QWidget>

class QMenu;
class QTreeView;

namespace frondel {

class AIQueueStatus;
class BrowserState;
class SidebarDialogs;
class LibraryCard;
class LibraryStore;
class SidebarModel;

class SidebarView final : public QWidget
{
    Q_OBJECT

public:
    // The key under which the Settings window finds the tab to show.
    static constexpr const char *kSettingsTabKey = "Frondel.settings.tab";

    SidebarView(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    SidebarModel &model() const { return *m_model; }
    QTreeView &list() const { return *m_list; }
    LibraryCard &libraryCard() const { return *m_card; }
    AIQueueStatus &aiQueueStatus() const { return *m_aiStatus; }
    const QSet<qint64> &collapsedFields() const { return m_collapsedFields; }
    SidebarDialogs &dialogs() const { return *m_dialogs; }
    // Fills `menu` for the row at `index`; false for a row without a menu.
    bool buildContextMenu(QMenu &menu, const QModelIndex &index);

protected:
    // A right press on the list opens the row's menu without choosing the
    // row.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Selects the browser's pending or current row in the list.
    void showBrowserRow();
    // Opens every section and every group not collapsed by the user.
    void restoreExpansion();
    void activateHint(const QModelIndex &index);

    LibraryStore &m_store;
    BrowserState &m_browser;
    SidebarModel *m_model = nullptr;
    QTreeView *m_list = nullptr;
    LibraryCard *m_card = nullptr;
    AIQueueStatus *m_aiStatus = nullptr;
    SidebarDialogs *m_dialogs = nullptr;
    QSet<qint64> m_collapsedFields;
    bool m_syncing = false;
};

} // namespace frondel
