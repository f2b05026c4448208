/*
 * Builds the clip area and switches its stack between grid, table and placeholder as the browser
 * state and store change. The binder fills one ClipGridModel, which the grid reads directly and
 * the table through ClipTableModel. Changes to the list, row, filter, layout or counts end in
 * updateEmptyState(), which picks the page. The ghost overlay follows the pending row, and the
 * drop outline follows file drags, whose files are passed to the browser as an import request.
 */
#include "Views/Browser/BrowserClipArea.h"

#include "Browser/BrowserState.h"
#include "Browser/FileDropReader.h"
#include "Library/Library.h"
#include "Media/LibraryService.h"
#include "Store/LibraryStore.h"
#include "Views/Browser/BrowserGridBinder.h"
#include "Views/Browser/BrowserGridTarget.h"
#include "Views/Browser/BrowserPlaceholder.h"
#include "Views/Browser/ClipContextMenu.h"
#include "Views/Browser/ClipDragOut.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableModel.h"
#include "Views/Browser/ClipTableView.h"
#include "Views/Browser/GhostClips.h"
#include "Views/Editor/MediaWindowController.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace frondel {

namespace {

// The accent outline over the area while a file drag it accepts is over
// it: radius 8, 3 px wide, inset 4 px. Takes no input.
class DropOutline final : public QWidget
{
public:
    explicit DropOutline(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::Highlight), 3);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Stroked inside the inset rectangle.
        painter.drawRoundedRect(QRectF(rect()).adjusted(5.5, 5.5, -5.5, -5.5), 8, 8);
    }
};

} // namespace

BrowserClipArea::BrowserClipArea(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    setObjectName(QStringLiteral("clipArea"));
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_model = new ClipGridModel(this);
    // Created without a parent, so the destructor has to delete it.
    m_target = new BrowserGridTarget(m_browser);
    m_grid = new ClipGridView(m_stack);
    m_grid->setModel(m_model);
    m_grid->setTarget(m_target);
    // The library is looked up on each call and not captured, so the resolver follows a switch to
    // another library. Without a library there is no path.
    m_grid->setMediaPathResolver([this](const LibraryEntry &entry) -> std::optional<QString> {
        const Library *library = m_store.library();
        if (!library)
            return std::nullopt;
        try {
            return LibraryService(*library).originalPath(entry.clip.relativePath);
        } catch (const Error &) {
            return std::nullopt; // a stored path outside the library plays nothing
        }
    });
    m_placeholder = new BrowserPlaceholder(m_stack);
    // The binder pushes the current values into m_model while it is being constructed, so the
    // model has to exist before it.
    m_binder = new BrowserGridBinder(m_store, m_browser, *m_model, this);
    m_tableModel = new ClipTableModel(*m_model, this);
    m_table = new ClipTableView(m_browser, *m_tableModel, m_stack);
    m_stack->addWidget(m_grid);
    m_stack->addWidget(m_table);
    m_stack->addWidget(m_placeholder);

    m_ghosts = new GhostClips(this);
    m_ghosts->setCellSize(ClipGridView::kThumbnailSize);
    m_ghosts->hide();
    m_dropOutline = new DropOutline(this);
    m_dropOutline->hide();
    // File drags over the table reach the area (the table takes none).
    m_table->viewport()->setAcceptDrops(false);

    connect(&m_browser, &BrowserState::scrollTargetChanged, this, [this]() {
        // Both views scroll, the hidden one too, so the clip is also brought into view in the
        // layout not showing now.
        if (const std::optional<BrowserState::ScrollTarget> &target = m_browser.scrollTarget()) {
            m_grid->scrollToItem(target->id);
            m_table->scrollToItem(target->id);
        }
    });
    // The layout matters to updateEmptyState() because the same method chooses between table and
    // grid.
    connect(&m_browser, &BrowserState::layoutChanged, this, &BrowserClipArea::updateEmptyState);
    // While the quick preview shows, it follows the lead clip.
    connect(&m_browser, &BrowserState::leadSelectionIDChanged, this, [this]() {
        // When the lead is cleared the preview keeps its last clip; only a new lead replaces it.
        if (const std::optional<QString> &lead = m_browser.leadSelectionID();
            lead && MediaWindowController::quickView().isVisible())
            m_browser.setPreviewItemID(*lead);
    });
    connect(&m_browser, &BrowserState::pendingSidebarSelectionChanged, this, &BrowserClipArea::updateGhosts);
    // The last argument differs between the views: a right click in the grid concerns the clicked
    // clip alone, one in the table starts from the clicked row and the selection.
    connect(m_grid, &ClipGridView::contextMenuRequested, this,
            [this](const QString &id, const QPoint &pos) { showClipMenu(id, pos, false); });
    connect(m_table, &ClipTableView::contextMenuRequested, this,
            [this](const QString &id, const QPoint &pos) { showClipMenu(id, pos, true); });
    connect(m_grid, &ClipGridView::dragRequested, this,
            [this](const QString &id) { ClipDragOut::start(m_grid, m_browser, *m_model, id); });
    connect(m_placeholder, &BrowserPlaceholder::actionTriggered, this, [this](BrowserEmptyState::Action action) {
        switch (action) {
        case BrowserEmptyState::Action::Import: // the placeholder asked for the panel itself
            break;
        case BrowserEmptyState::Action::AskAgain:
            m_browser.setShowAskBar(true);
            break;
        case BrowserEmptyState::Action::ShowInProgress:
            m_browser.choose(SidebarSelection::shelf(Shelf::InProgress));
            break;
        case BrowserEmptyState::Action::ClearFilter:
            m_browser.clearFilters();
            // A saved view without its filter is no longer that view.
            if (m_browser.selectedView())
                m_browser.setSidebarSelection(SidebarSelection::shelf(Shelf::Library));
            break;
        }
    });

    // These and the store signals below announce changes to what updateEmptyState() reads. A new
    // input there needs its signal here as well, or the page and its message go stale.
    for (auto signal : {&BrowserState::itemsChanged, &BrowserState::isSearchingChanged,
                        &BrowserState::isReloadingChanged, &BrowserState::sidebarSelectionChanged,
                        &BrowserState::filtersChanged, &BrowserState::filterFromAskChanged,
                        // declared by BrowserClient, so named as a BrowserState member here
                        static_cast<void (BrowserState::*)()>(&BrowserState::sidebarCountsChanged)})
        connect(&m_browser, signal, this, &BrowserClipArea::updateEmptyState);
    for (auto signal : {&LibraryStore::clipCountChanged, &LibraryStore::describedClipCountChanged})
        connect(&m_store, signal, this, &BrowserClipArea::updateEmptyState);
    // Chooses the first page; the connections above react only to later changes.
    updateEmptyState();
}

// The grid is a child widget, destroyed by the QWidget base after this body has run. It therefore
// still exists here and would be left holding a dangling target.
BrowserClipArea::~BrowserClipArea()
{
    // The grid must not call a target that is gone.
    m_grid->setTarget(nullptr);
    delete m_target;
}

bool BrowserClipArea::showsPlaceholder() const { return m_stack->currentWidget() == m_placeholder; }

void BrowserClipArea::updateEmptyState()
{
    // While a meaning query waits for its vector, or a library's first list
    // is being read, the list is not yet known to be empty: the grid stays,
    // and no empty-library or empty-row message shows meanwhile.
    const bool empty = m_browser.items().isEmpty() && !m_browser.isSearching() && m_browser.hasReadList();
    // The inputs are gathered only when the placeholder is about to show; otherwise it keeps its
    // last state unseen.
    if (empty) {
        BrowserEmptyState::Inputs inputs;
        inputs.clipCount = m_store.clipCount();
        inputs.describedClipCount = m_store.describedClipCount();
        inputs.selection = m_browser.sidebarSelection();
        inputs.filters = m_browser.filters();
        inputs.filterFromAsk = m_browser.filterFromAsk();
        inputs.byStatus = m_browser.sidebarCounts().byStatus;
        m_placeholder->setState(BrowserEmptyState::of(inputs));
    }
    QWidget *shown = m_placeholder;
    if (!empty)
        shown = m_browser.layout() == BrowserLayout::Table ? static_cast<QWidget *>(m_table) : m_grid;
    m_stack->setCurrentWidget(shown);
}

void BrowserClipArea::updateGhosts()
{
    const std::optional<SidebarSelection> &pending = m_browser.pendingSidebarSelection();
    if (!pending) {
        m_ghosts->hide();
        return;
    }
    // The skeleton takes the layout of the row being entered, which can differ from that of the
    // row still shown.
    m_ghosts->setBrowserLayout(m_browser.layout(*pending));
    m_ghosts->setGeometry(rect());
    m_ghosts->show();
    m_ghosts->raise();
    // Raised after the ghosts, so a file drag in progress keeps its outline on top of the
    // skeleton.
    m_dropOutline->raise();
}

void BrowserClipArea::setDropHighlight(bool shown)
{
    if (m_dropHighlight == shown)
        return;
    m_dropHighlight = shown;
    m_dropOutline->setGeometry(rect());
    m_dropOutline->setVisible(shown);
    if (shown)
        m_dropOutline->raise();
}

void BrowserClipArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Neither overlay is in the layout, so both must be resized by hand to keep covering the area.
    m_ghosts->setGeometry(rect());
    m_dropOutline->setGeometry(rect());
}

void BrowserClipArea::showClipMenu(const QString &itemID, const QPoint &globalPos, bool firstOfTargets)
{
    QSet<QString> ids{itemID};
    // The ids form an unordered set, so which clip counts as first is decided by the order in
    // which entries() returns them.
    if (firstOfTargets)
        ids = ClipMenu::targetIDs(itemID, m_browser.selectedItemIDs());
    const EntryList listed = m_browser.entries(ids);
    if (listed.isEmpty())
        return; // a clip the browser no longer lists has no menu
    // A copy, so the entry stays valid whatever happens to the browser's list.
    const LibraryEntry clicked = listed.first();
    QMenu menu(this);
    ClipContextMenu::build(menu, m_browser, clicked, window());
    // exec() runs its own event loop until the menu closes, so browser and store may have changed
    // by the time it returns.
    menu.exec(globalPos);
}

void BrowserClipArea::dragEnterEvent(QDragEnterEvent *event)
{
    const bool accepted = event->mimeData() && FileDropReader::accepts(*event->mimeData());
    // Also called for a refused drag, which clears any highlight left on.
    setDropHighlight(accepted);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void BrowserClipArea::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropHighlight(false);
    QWidget::dragLeaveEvent(event);
}

void BrowserClipArea::dragMoveEvent(QDragMoveEvent *event)
{
    // Each move event carries its own acceptance, so the check from dragEnterEvent() is repeated
    // here.
    if (event->mimeData() && FileDropReader::accepts(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BrowserClipArea::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the outline has to be cleared here, before the
    // early return.
    setDropHighlight(false);
    const QMimeData *data = event->mimeData();
    if (!data) {
        event->ignore();
        return;
    }
    // Stays empty when no library is open.
    std::optional<QString> root;
    if (const Library *library = m_store.library())
        root = library->rootPath();
    // The callback uses this raw pointer, which relies on the browser state outliving the area.
    BrowserState *browser = &m_browser;
    const bool taken = FileDropReader::take(*data, root, this, [browser](QStringList files) {
        browser->requestImport(files);
    });
    // The result of take() is the answer to the drag source: files not taken leave the drop
    // ignored.
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace frondel
