#include "Views/Browser/BrowserClipArea.h"

#include "Browser/BrowserState.h"
#include "Browser/FileDropReader.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Views/Browser/BrowserGridBinder.h"
#include "Views/Browser/BrowserGridTarget.h"
#include "Views/Browser/BrowserPlaceholder.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace frondel {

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
    m_target = new BrowserGridTarget(m_browser);
    m_grid = new ClipGridView(m_stack);
    m_grid->setModel(m_model);
    m_grid->setTarget(m_target);
    m_placeholder = new BrowserPlaceholder(m_stack);
    m_stack->addWidget(m_grid);
    m_stack->addWidget(m_placeholder);
    m_binder = new BrowserGridBinder(m_store, m_browser, *m_model, this);

    connect(&m_browser, &BrowserState::scrollTargetChanged, this, [this]() {
        if (const std::optional<BrowserState::ScrollTarget> &target = m_browser.scrollTarget())
            m_grid->scrollToItem(target->id);
    });
    connect(m_placeholder, &BrowserPlaceholder::actionTriggered, this, [this](BrowserEmptyState::Action action) {
        switch (action) {
        case BrowserEmptyState::Action::Import: // the placeholder asked for the panel itself
        case BrowserEmptyState::Action::AskAgain: // the Ask flow is not here yet
            break;
        case BrowserEmptyState::Action::ShowInProgress:
            m_browser.choose(SidebarSelection::shelf(Shelf::InProgress));
            break;
        case BrowserEmptyState::Action::ClearFilter:
            m_browser.clearFilters();
            break;
        }
    });

    for (auto signal : {&BrowserState::itemsChanged, &BrowserState::isSearchingChanged,
                        &BrowserState::sidebarSelectionChanged, &BrowserState::filtersChanged,
                        &BrowserState::filterFromAskChanged, &BrowserState::sidebarCountsChanged})
        connect(&m_browser, signal, this, &BrowserClipArea::updateEmptyState);
    for (auto signal : {&LibraryStore::clipCountChanged, &LibraryStore::describedClipCountChanged})
        connect(&m_store, signal, this, &BrowserClipArea::updateEmptyState);
    updateEmptyState();
}

BrowserClipArea::~BrowserClipArea()
{
    // The grid must not call a target that is gone.
    m_grid->setTarget(nullptr);
    delete m_target;
}

bool BrowserClipArea::showsPlaceholder() const { return m_stack->currentWidget() == m_placeholder; }

void BrowserClipArea::updateEmptyState()
{
    // While a meaning query waits for its vector the list is not yet known
    // to be empty: the grid stays.
    const bool empty = m_browser.items().isEmpty() && !m_browser.isSearching();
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
    m_stack->setCurrentWidget(empty ? static_cast<QWidget *>(m_placeholder) : m_grid);
}

void BrowserClipArea::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && FileDropReader::accepts(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BrowserClipArea::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData() && FileDropReader::accepts(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BrowserClipArea::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data) {
        event->ignore();
        return;
    }
    std::optional<QString> root;
    if (const Library *library = m_store.library())
        root = library->rootPath();
    BrowserState *browser = &m_browser;
    const bool taken = FileDropReader::take(*data, root, this, [browser](QStringList files) {
        browser->requestImport(files);
    });
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace frondel
