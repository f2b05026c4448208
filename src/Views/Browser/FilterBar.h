#pragma once
// FilterBar: the strip above a browser window's clips. On the left, the
// button that opens, folds and unfolds the filter builder ("Add filter"
// with no filter, else "Filter", tinted, with a chevron that points up while
// the builder is open). On the right: the saved-view actions ("Save View…"
// with no saved view selected; "Update “name”" and "Reset Filters" while the
// selected view is modified), "Reset View" while a shelf's look is not the
// default, a divider, the columns menu ("Show"), the sort menu and the
// grid/table switch. One row when both sides fit, else two wrapping rows
// (leading left-aligned, trailing right-aligned).
//
// Find (AppEvents::focusSearch) acts only in the bar of the store's active
// browser: it adds a text condition and asks for the search field's focus.
//
// GUI thread only. `store` and `browser` must outlive it.
#include "Models/ViewState.h"

#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace frondel {

class BrowserState;
class LibraryStore;
class SaveViewDialog;

class FilterBar final : public QWidget
{
    Q_OBJECT

public:
    FilterBar(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    // Whether "Reset View" shows for this look: a relevance sort counts as
    // newest imported first.
    static bool differsFromDefaultLook(ViewState look);

    QPushButton *filterButton() const { return m_filter; }
    QString filterButtonTitle() const;
    bool chevronPointsUp() const { return m_chevronUp; }
    bool isTinted() const { return m_tinted; }
    QPushButton *saveViewButton() const { return m_saveView; }
    QPushButton *updateViewButton() const { return m_updateView; }
    QPushButton *resetFiltersButton() const { return m_resetFilters; }
    QPushButton *resetViewButton() const { return m_resetView; }
    QToolButton *columnsButton() const { return m_columns; }
    QToolButton *sortButton() const { return m_sort; }
    QToolButton *gridButton() const { return m_grid; }
    QToolButton *tableButton() const { return m_table; }
    // The menus as they would open now.
    QMenu *columnsMenu();
    QMenu *sortMenu();
    // The Save View dialog while open.
    SaveViewDialog *saveViewDialog() const;
    void presentSaveView();
    bool isOneRow() const { return m_oneRow; }

signals:
    // Find added (or found) the text condition: the builder focuses it.
    void searchFieldWanted();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void refreshLeading();
    void refreshTrailing();
    void refreshSortLabel();
    void rebuildSortMenu();
    void rebuildColumnsMenu();
    void arrange();
    void watchColumns();

    LibraryStore &m_store;
    BrowserState &m_browser;
    QBoxLayout *m_box = nullptr;
    QWidget *m_leadingHost = nullptr;
    QWidget *m_trailingHost = nullptr;
    QPushButton *m_filter = nullptr;
    QLabel *m_filterIcon = nullptr;
    QLabel *m_filterText = nullptr;
    QLabel *m_chevron = nullptr;
    QPushButton *m_saveView = nullptr;
    QPushButton *m_updateView = nullptr;
    QPushButton *m_resetFilters = nullptr;
    QPushButton *m_resetView = nullptr;
    QToolButton *m_columns = nullptr;
    QToolButton *m_sort = nullptr;
    QWidget *m_layoutSwitch = nullptr;
    QToolButton *m_grid = nullptr;
    QToolButton *m_table = nullptr;
    QPointer<SaveViewDialog> m_dialog;
    QMetaObject::Connection m_columnsConnection;
    bool m_chevronUp = false;
    bool m_tinted = false;
    bool m_oneRow = true;
};

} // namespace frondel
