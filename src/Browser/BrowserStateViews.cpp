// BrowserState: saved views (saved, updated, reset, compared with their
// record) and the filter builder's entry points.
#include "Browser/BrowserState.h"

#include "Browser/BrowserStateRules.h"
#include "Browser/FilterBuilderDefaults.h"
#include "Browser/TableColumnState.h"

namespace frondel {

using namespace browser;

namespace {

// A lone condition and an All group holding only it are the same filter.
std::optional<FilterNode> normalised(const std::optional<FilterNode> &tree)
{
    return tree ? FilterNode::conjunction({*tree}) : std::nullopt;
}

} // namespace

// --- Saved views ------------------------------------------------------------------------------

ViewState BrowserState::lookToStore() const
{
    // Relevance is the window's reaction to text in the filters, not a
    // choice of the user: the view stores the sort it stands for, so the
    // view reads as unmodified right after it was saved.
    ViewState look = viewState();
    if (isRelevance(look.sort))
        look.sort = m_sortBeforeRelevance.value_or(ClipSortOrder::newestImportFirst());
    return look;
}

bool BrowserState::selectedViewIsModified() const
{
    const std::optional<SavedView> view = selectedView();
    if (!view)
        return false;
    if (!lookToStore().isEqualIgnoringColumnOrder(storedViewLook(*view)))
        return true;
    return normalised(view->decodedPredicate().tree) != normalised(m_filters.predicate);
}

void BrowserState::resetSelectedView()
{
    assertGuiThread();
    const std::optional<SavedView> view = selectedView();
    if (!view || !view->id)
        return;
    const ViewState look = storedViewLook(*view);

    m_isSwitchingRows = true;
    m_sortBeforeRelevance.reset();
    setViewLayout(look.layout);
    if (TableColumnState *columns = m_viewColumns.value(*view->id)) {
        columns->setLoaded(true);
        columns->take(look);
        columns->raiseMenuRevision();
    }
    if (m_sortOrder != look.sort)
        assignSortOrder(look.sort);
    const std::optional<FilterNode> filters = view->decodedPredicate().tree;
    if (m_filters.predicate != filters)
        assignFilters(ActiveFilters{filters});
    if (holdsText(m_filters) && !isRelevance(m_sortOrder))
        turnRelevanceOn();
    m_isSwitchingRows = false;
    reload();
}

void BrowserState::saveCurrentFiltersAsView(const QString &name)
{
    assertGuiThread();
    const std::optional<SavedView> stored = m_store.createView(name, m_filters, lookToStore());
    if (!stored || !stored->id)
        return;
    const SidebarSelection left = m_sidebarSelection;
    setSidebarSelection(SidebarSelection::view(*stored->id));
    // The filters now belong to the view; the row left opens without them,
    // with its sort and layout.
    const auto entry = m_rowStates.find(left);
    if (entry != m_rowStates.end())
        entry->filters = ActiveFilters{};
}

void BrowserState::updateViewWithCurrentFilters(const SavedView &view)
{
    assertGuiThread();
    // A failed write is shown by the store; this window forgets its memory
    // of the view either way, so the view is read again from its record.
    m_store.updateView(view, m_filters, lookToStore());
    if (!view.id)
        return;
    const SidebarSelection row = SidebarSelection::view(*view.id);
    if (m_sidebarSelection == row)
        return;
    m_rowStates.remove(row);
    removeViewColumns(*view.id);
}

// --- The filter builder --------------------------------------------------------------------------

std::optional<FilterNode> BrowserState::startingFilter() const
{
    return FilterNode::conjunction({FilterBuilderDefaults::condition(m_store)});
}

void BrowserState::setShowFilterBuilder(bool show)
{
    if (m_showFilterBuilder == show)
        return;
    m_showFilterBuilder = show;
    emit showFilterBuilderChanged();
}

void BrowserState::openFilterBuilder()
{
    assertGuiThread();
    if (!m_filters.predicate)
        assignFilters(ActiveFilters{startingFilter()});
    setShowFilterBuilder(true);
}

void BrowserState::closeFilterBuilder()
{
    assertGuiThread();
    setShowFilterBuilder(false);
    // The untouched starting condition goes with the builder; a filter the
    // user changed stays in force.
    if (m_filters.predicate == startingFilter())
        assignFilters(ActiveFilters{});
}

void BrowserState::addTextCondition()
{
    assertGuiThread();
    if (!m_showFilterBuilder)
        openFilterBuilder();
    QList<FilterNode> conditions = m_filters.predicate ? m_filters.predicate->topLevelConditions() : QList<FilterNode>();
    for (const FilterNode &condition : std::as_const(conditions)) {
        if (condition.kind() == FilterNode::Case::Text)
            return;
    }
    conditions.append(FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Fuzzy, QString()));
    assignFilters(ActiveFilters{FilterNode::conjunction(conditions)});
}

void BrowserState::clearFilters()
{
    assertGuiThread();
    setShowFilterBuilder(false);
    assignFilters(ActiveFilters{});
}

} // namespace frondel
