/*
 * Joins the list, the Library card and the AI status to one BrowserState. A user's selection runs
 * from the list through SidebarModel::selection() to BrowserState::choose(); the browser's change
 * signals come back through showBrowserRow(), which selects the matching row. m_syncing parts the
 * two directions, so that showing a row is not taken for choosing it. A model reset makes the list
 * forget its open rows and its selection, so restoreExpansion() and showBrowserRow() run after
 * each one, the first from m_collapsedFields.
 */
#include "Views/Sidebar/SidebarView.h"

#include "Views/Ask/AskField.h"

#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"
#include "Support/AppDefaults.h"
#include "Support/WindowOpener.h"
#include "Views/Sidebar/AIQueueStatus.h"
#include "Views/Sidebar/SidebarDelegate.h"
#include "Views/Sidebar/SidebarDialogs.h"
#include "Views/Sidebar/SidebarDropTarget.h"
#include "Views/Sidebar/SidebarLibraryCard.h"
#include "Views/Sidebar/SidebarMenus.h"
#include "Views/Sidebar/SidebarModel.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeView>
#include <QVBoxLayout>

namespace frondel {

SidebarView::SidebarView(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    m_model = new SidebarModel(store, browser, this);
    m_card = new LibraryCard(browser, this);

    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SidebarDelegate(m_list));
    m_list->setHeaderHidden(true);
    // Hints can wrap over several lines, so rows differ in height; uniform heights would measure
    // one row and use it for the rest.
    m_list->setUniformRowHeights(false);
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIndentation(10);
    m_list->setMouseTracking(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area gets its mouse events on the viewport, so a filter on the list itself would
    // miss the presses.
    m_list->viewport()->installEventFilter(this);
    m_dialogs = new SidebarDialogs(store, this);
    new SidebarDropTarget(store, browser, *m_list, *m_model);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(0);
    // The Ask field comes first, above everything else.
    auto *askBox = new QVBoxLayout;
    askBox->setContentsMargins(10, 2, 10, 8);
    askBox->addWidget(new AskField(store, browser, this));
    layout->addLayout(askBox);
    auto *cardBox = new QVBoxLayout;
    cardBox->setContentsMargins(10, 0, 10, 4);
    cardBox->addWidget(m_card);
    layout->addLayout(cardBox);
    layout->addWidget(m_list, 1);
    m_aiStatus = new AIQueueStatus(store, browser, this);
    layout->addWidget(m_aiStatus);

    // The list connected its own reset handling in setModel() above, and slots run in the order of
    // connection. So this runs once the list has dropped its old state; connected earlier, its
    // work would be wiped out.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        restoreExpansion();
        showBrowserRow();
    });
    // The kind is checked as well because a hint row can also carry a field id. Sections are not
    // remembered: one the user closed opens again at the next reset.
    connect(m_list, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (const auto id = m_model->fieldId(index); id && m_model->kind(index) == SidebarModel::RowKind::Group)
            m_collapsedFields.insert(*id);
    });
    connect(m_list, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (const auto id = m_model->fieldId(index); id && m_model->kind(index) == SidebarModel::RowKind::Group)
            m_collapsedFields.remove(*id);
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncing)
            return;
        const QModelIndexList rows = m_list->selectionModel()->selectedIndexes();
        // No selection reported: the current row stays.
        if (rows.isEmpty())
            return;
        // Rows without a value give nothing here, so the browser keeps its current choice.
        if (const auto row = m_model->selection(rows.first()))
            m_browser.choose(*row);
    });
    connect(m_list, &QTreeView::clicked, this, [this](const QModelIndex &index) { activateHint(index); });
    connect(m_list, &QTreeView::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu menu(this);
        if (buildContextMenu(menu, m_list->indexAt(position)))
            menu.exec(m_list->viewport()->mapToGlobal(position));
    });
    connect(&m_browser, &BrowserState::pendingSidebarSelectionChanged, this, &SidebarView::showBrowserRow);
    connect(&m_browser, &BrowserState::sidebarSelectionChanged, this, &SidebarView::showBrowserRow);

    // The model was filled before the connections above existed, so the first state is set by
    // hand.
    restoreExpansion();
    showBrowserRow();
}

// Works from property ids rather than indexes, which do not outlive a reset. With 7 in
// m_collapsedFields, the group of property 7 stays closed while that of property 9 opens. Rows
// under "Views" are no groups and are passed over.
void SidebarView::restoreExpansion()
{
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QModelIndex top = m_model->index(r, 0);
        if (m_model->kind(top) != SidebarModel::RowKind::Section)
            continue;
        m_list->expand(top);
        for (int g = 0; g < m_model->rowCount(top); ++g) {
            const QModelIndex group = m_model->index(g, 0, top);
            const auto id = m_model->fieldId(group);
            if (m_model->kind(group) != SidebarModel::RowKind::Group || !id)
                continue;
            m_list->setExpanded(group, !m_collapsedFields.contains(*id));
        }
    }
}

// A pending row wins over the current one: with "Archive" pending and "All Clips" current,
// "Archive" is selected.
void SidebarView::showBrowserRow()
{
    const auto &pending = m_browser.pendingSidebarSelection();
    const SidebarSelection row = pending ? *pending : m_browser.sidebarSelection();
    // The Library shelf has no row in the list, and a selection the model no longer holds gives an
    // invalid index too; both clear the list's selection.
    const QModelIndex index = row == SidebarSelection::shelf(Shelf::Library) ? QModelIndex() : m_model->indexOf(row);
    // Without the flag, selecting a pending row here would pass it to choose() as if the user had
    // clicked it.
    m_syncing = true;
    if (index.isValid())
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        m_list->selectionModel()->clearSelection();
    m_syncing = false;
    m_card->update();
}

bool SidebarView::eventFilter(QObject *watched, QEvent *event)
{
    // The list would select a row on a press of any button. Swallowing the right button keeps "All
    // Clips" selected while the menu for "Archive" opens.
    if (watched == m_list->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick)
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
        return true; // the context menu event follows on its own
    return QWidget::eventFilter(watched, event);
}

bool SidebarView::buildContextMenu(QMenu &menu, const QModelIndex &index)
{
    return SidebarMenus::build(menu, *m_model, index, m_store, m_browser, *m_dialogs);
}

// Runs for a click on any row, so it first drops all but hints with a link. A hint with a field id
// opens the new tag dialog for that property; one without leads to Settings.
void SidebarView::activateHint(const QModelIndex &index)
{
    if (m_model->kind(index) != SidebarModel::RowKind::Hint || !index.data(SidebarModel::LinkRole).isValid())
        return;
    // "No tags yet · New Tag…" names its property.
    if (const std::optional<qint64> fieldId = m_model->fieldId(index)) {
        m_dialogs->newTag(fieldId);
        return;
    }
    // Stored before the window opens, so that the tab is already there when Settings looks for it.
    AppDefaults::setValue(QString::fromLatin1(kSettingsTabKey), QStringLiteral("properties"));
    WindowOpener::shared().openSettings();
}

} // namespace frondel
