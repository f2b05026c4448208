#pragma once
// TagManagerView: the Properties page of the settings window, where the
// library's properties and their tags are managed as a whole. A title row
// with the "Export / Import" menu (the properties file), then a splitter:
// the list of properties on the left (PropertyListView; choosing one shows
// its tags, dropping tags on one moves them there, dragging rows reorders),
// and on the right the chosen property's PropertyHeader, the tag table and
// the bar that adds, edits, merges and deletes tags.
//
// The page changes nothing itself and keeps no copy of the catalog: every
// action is one LibraryStore call, whose failure is the store's own alert,
// and everything shown is read again from the store on catalogChanged().
// The Items column counts the clips outside the archive that carry each
// tag, read from the library itself (the numbers a browser's sidebar shows),
// so the page counts alike whichever window opened the settings; it reads
// again after every change of the clips or the catalog while it is shown. Its own state is only the chosen
// property (none: every tag), the tag selection, the add note and the open
// sheets. Confirmations run through Alerts; sheets are window-modal and
// opened with open().
//
// A chosen property that vanishes without this page's doing (deleted
// elsewhere, another library opened) stays chosen by id: no row is
// selected, no header shows, the table is empty and new tags go to the
// loose Tags property until the user chooses again.
//
// GUI thread only. `store` must outlive the view.
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Query/SidebarCounts.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;
class QSplitter;
class QToolButton;

namespace frondel {

class FieldEditorSheet;
class LibraryStore;
class PropertyHeader;
class PropertyListModel;
class PropertyListView;
class ReorderPropertiesSheet;
class TagEditorSheet;
class TagSortProxy;
class TagTableModel;
class TagTableView;

class TagManagerView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 760;
    static constexpr int kMinimumHeight = 500;
    static constexpr int kPropertyPaneMinimum = 170;
    static constexpr int kPropertyPaneIdeal = 210;
    static constexpr int kPropertyPaneMaximum = 280;
    static constexpr int kTagPaneMinimum = 480;

    explicit TagManagerView(LibraryStore &store, QWidget *parent = nullptr);
    ~TagManagerView() override;

    // --- The page's state ---------------------------------------------------
    // The chosen property's id (−1 for one without an id); none: every tag.
    const std::optional<qint64> &chosenFieldID() const { return m_category; }
    // Chooses a property (none: all), as a click on its row does; another
    // choice empties the tag selection.
    void chooseField(const std::optional<qint64> &fieldID);
    // The chosen property as the store has it now; none when none is chosen
    // or it is gone.
    std::optional<Field> currentField() const;
    const QSet<qint64> &selection() const { return m_selection; }
    void setSelection(const QSet<qint64> &ids);
    // The red note under the new-tag field; empty when none.
    QString addFeedback() const;

    // --- Actions (what the controls do) ---------------------------------------
    void addTag();
    // The tags of the store, in catalog order, whose ids are selected.
    QList<FieldOption> targetTags() const;
    // The ids a drag starting on the row of `pressedID` carries.
    QList<qint64> dragIDs(qint64 pressedID) const;
    // The drag data of that drag.
    QMimeData *dragData(qint64 pressedID) const;
    // The context menu of the tag table for these ids (built, not shown);
    // the caller owns it.
    QMenu *rowMenu(const QSet<qint64> &ids, QWidget *parent = nullptr);
    // The context menu of a property row.
    QMenu *propertyMenu(const Field &field, QWidget *parent = nullptr);
    // Asks (through Alerts) and deletes, merges or deletes the property.
    void confirmDeleteTags(const QList<FieldOption> &tags);
    void confirmMerge(const QList<FieldOption> &tags);
    void confirmOrDeleteField(const Field &field);

    // The texts of the delete-tags question.
    static QString deleteTitle(const QList<FieldOption> &tags);
    QString deleteMessage(const QList<FieldOption> &tags) const;

    // The sheets.
    void openFieldEditor(const std::optional<Field> &field);
    void openTagEditor(const FieldOption &tag);
    void openReorder();
    FieldEditorSheet *fieldEditor() const;
    TagEditorSheet *tagEditor() const;
    ReorderPropertiesSheet *reorderSheet() const;

    // --- Parts, for tests -------------------------------------------------------
    PropertyListView *propertyList() const { return m_list; }
    PropertyListModel *propertyModel() const { return m_listModel; }
    PropertyHeader *header() const { return m_header; }
    bool isHeaderShown() const;
    TagTableView *tagTable() const { return m_table; }
    TagTableModel *tagModel() const { return m_tagModel; }
    TagSortProxy *tagProxy() const { return m_proxy; }
    QLineEdit *newTagField() const { return m_newTag; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *mergeButton() const { return m_merge; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *newPropertyButton() const { return m_newProperty; }
    QPushButton *reorderButton() const { return m_reorderButton; }
    QToolButton *exportImportButton() const { return m_exportImport; }
    QSplitter *splitter() const { return m_splitter; }
    // The empty state over the table: shown, title and description.
    bool isEmptyStateShown() const;
    QString emptyTitle() const;
    QString emptyDescription() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTitleRow();
    QWidget *buildPropertyPane();
    QWidget *buildTagPane();

    void refresh();
    void refreshTable();
    void refreshEmptyState(const std::optional<Field> &field);
    void refreshBar(const std::optional<Field> &field);
    // Reads the tag counts again (at once while shown, else when next shown).
    void reloadCounts();
    void syncListSelection();
    void syncTableSelection();
    void onListSelectionChanged();
    void onTableSelectionChanged();
    void deleteField(const Field &field);
    void onTableContextMenu(const QPoint &pos);
    void onPropertyContextMenu(const QPoint &pos);

    LibraryStore &m_store;

    // View state.
    std::optional<qint64> m_category;
    QSet<qint64> m_selection;
    bool m_syncing = false;
    // The library's counts as of the last read that answered; the answer of
    // a read older than m_countsRead is dropped.
    SidebarCounts m_counts;
    quint64 m_countsRead = 0;
    bool m_countsStale = true;
    QPointer<FieldEditorSheet> m_fieldEditor;
    QPointer<TagEditorSheet> m_tagEditor;
    QPointer<ReorderPropertiesSheet> m_reorder;

    // Widgets (children).
    QToolButton *m_exportImport = nullptr;
    QSplitter *m_splitter = nullptr;
    PropertyListModel *m_listModel = nullptr;
    PropertyListView *m_list = nullptr;
    QPushButton *m_newProperty = nullptr;
    QPushButton *m_reorderButton = nullptr;
    PropertyHeader *m_header = nullptr;
    QWidget *m_headerDivider = nullptr;
    TagTableModel *m_tagModel = nullptr;
    TagSortProxy *m_proxy = nullptr;
    TagTableView *m_table = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyDescription = nullptr;
    QLineEdit *m_newTag = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_merge = nullptr;
    QPushButton *m_delete = nullptr;
    QLabel *m_feedback = nullptr;
};

} // namespace frondel
