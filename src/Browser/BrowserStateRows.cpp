// BrowserState: sidebar rows and the look of each row: choosing, the row
// switch (leave, then enter), the sort and filter follow-ups with relevance
// order, the layout, the current look and the table columns.
#include "Browser/BrowserState.h"

#include "Browser/BrowserStateRules.h"
#include "Browser/TableColumnState.h"
#include "Support/AppSettings.h"
#include "Support/Timing.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace frondel {

using namespace browser;

// --- Choosing and switching rows ----------------------------------------------------------

void BrowserState::choose(const SidebarSelection &row)
{
    assertGuiThread();
    if (row == m_sidebarSelection && !m_pendingSidebarSelection)
        return;
    // Nothing to list, so nothing to wait for.
    if (m_store.clipCount() == 0) {
        setPendingSidebarSelection(std::nullopt);
        setSidebarSelection(row);
        return;
    }

    const double start = Timing::now();
    setPendingSidebarSelection(row);
    Timing::logWhenMainIsFree([label = QStringLiteral("row chosen ") + rowText(row)]() { return label; }, start);
    // One main-queue turn later, and only if no other row was chosen since:
    // a burst of clicks enters the last row alone. `this` as the context
    // drops the call when the window is gone.
    QTimer::singleShot(0, this, [this, row]() {
        if (m_pendingSidebarSelection != row)
            return;
        setSidebarSelection(row);
        setPendingSidebarSelection(std::nullopt);
    });
}

void BrowserState::setPendingSidebarSelection(const std::optional<SidebarSelection> &row)
{
    if (m_pendingSidebarSelection == row)
        return;
    m_pendingSidebarSelection = row;
    emit pendingSidebarSelectionChanged();
}

void BrowserState::setSidebarSelection(const SidebarSelection &selection)
{
    assertGuiThread();
    const SidebarSelection previous = m_sidebarSelection;
    m_sidebarSelection = selection;
    if (selection != previous)
        emit sidebarSelectionChanged();
    switchRows(previous);
}

void BrowserState::switchRows(const SidebarSelection &previous)
{
    if (m_sidebarSelection == previous) {
        reload();
        return;
    }
    leave(previous);
    closePage();
    enter(m_sidebarSelection);
}

void BrowserState::leave(const SidebarSelection &row)
{
    RowState entry = m_rowStates.value(row);
    entry.filters = m_filters;
    // Only a saved view remembers its sort and layout here; other rows take
    // theirs from their shelf's stored look.
    if (row.kind() == SidebarSelection::Kind::View) {
        entry.sort = isRelevance(m_sortOrder) ? m_sortBeforeRelevance.value_or(ClipSortOrder::newestImportFirst())
                                               : m_sortOrder;
        entry.layout = m_viewLayout;
    }
    m_rowStates.insert(row, entry);
}

void BrowserState::enter(const SidebarSelection &row)
{
    const bool isRemembered = m_rowStates.contains(row);
    const RowState entry = m_rowStates.value(row);
    std::optional<FilterNode> filters = entry.filters.predicate;
    ClipSortOrder sort = entry.sort;
    BrowserLayout layout = entry.layout;

    if (row.kind() == SidebarSelection::Kind::View) {
        if (!isRemembered) {
            const QList<SavedView> &views = m_store.savedViews();
            const auto view = std::find_if(views.cbegin(), views.cend(),
                                           [&](const SavedView &v) { return v.id == row.viewId(); });
            if (view != views.cend()) {
                const ViewState look = storedViewLook(*view);
                filters = view->decodedPredicate().tree;
                sort = look.sort;
                layout = look.layout;
                auto *columns = new TableColumnState(std::nullopt, this);
                columns->take(look);
                columns->setLoaded(true);
                columns->raiseMenuRevision();
                if (TableColumnState *replaced = m_viewColumns.value(row.viewId()))
                    replaced->deleteLater();
                m_viewColumns.insert(row.viewId(), columns);
            }
        }
        setViewLayout(layout);
    } else {
        sort = storedLook(shelfOf(row)).sort;
    }

    // The sort and the filters each run their follow-up; the reload of each
    // is held back, so the switch runs one query.
    m_isSwitchingRows = true;
    m_sortBeforeRelevance.reset();
    if (m_sortOrder != sort)
        assignSortOrder(sort);
    if (m_filters.predicate != filters)
        assignFilters(ActiveFilters{filters});
    // Between two rows with the same text filter the filters did not change,
    // yet a row with text always opens in relevance order.
    if (holdsText(m_filters) && !isRelevance(m_sortOrder))
        turnRelevanceOn();
    m_isSwitchingRows = false;
    reload();
}

// --- Sort and filters ---------------------------------------------------------------------------

void BrowserState::setSortOrder(const ClipSortOrder &order)
{
    assertGuiThread();
    assignSortOrder(order);
}

void BrowserState::assignSortOrder(const ClipSortOrder &order)
{
    const ClipSortOrder previous = m_sortOrder;
    m_sortOrder = order;
    if (order != previous)
        emit sortOrderChanged();
    afterSortChange(previous);
}

void BrowserState::afterSortChange(const ClipSortOrder &previous)
{
    // A page window and a saved view keep their sort in memory (a view's
    // reaches its record only when the view is updated). While a row is
    // being entered, its sort comes from where it is stored, so there is
    // nothing to store back; in particular a saved view that no longer
    // exists must not write its default sort over the All shelf's.
    const bool storesShelfLook = !m_isPageWindow && !selectedView() && !m_isSwitchingRows;
    if (storesShelfLook && !isRelevance(m_sortOrder) && m_sortOrder != previous) {
        const ClipSortOrder sort = m_sortOrder;
        storeShelfLook(shelfOf(m_sidebarSelection), [&](ViewState &look) { look.sort = sort; });
    }
    reload();
}

void BrowserState::setFilters(const ActiveFilters &filters)
{
    assertGuiThread();
    assignFilters(filters);
}

void BrowserState::assignFilters(const ActiveFilters &filters)
{
    const ActiveFilters previous = m_filters;
    m_filters = filters;
    if (filters != previous)
        emit filtersChanged();
    afterFiltersChange(previous);
}

void BrowserState::afterFiltersChange(const ActiveFilters &previous)
{
    if (!m_applyingAsk && m_filterFromAsk)
        setFilterFromAsk(std::nullopt);
    if (m_filters == previous)
        return;
    const bool hasText = holdsText(m_filters);
    const bool hadText = holdsText(previous);
    if (hasText && !hadText) {
        turnRelevanceOn(); // its follow-up reloads
        return;
    }
    if (hadText && !hasText && isRelevance(m_sortOrder)) {
        // sortBeforeRelevance keeps its value.
        assignSortOrder(m_sortBeforeRelevance.value_or(ClipSortOrder::newestImportFirst()));
        return;
    }
    // A condition that narrows nothing yet (the builder's new row, a field
    // just picked with no value chosen) lists the same clips: the list
    // shown, or the one a reload in flight brings, stands.
    if (narrowingPart(m_filters) == narrowingPart(previous))
        return;
    reload();
}

void BrowserState::turnRelevanceOn()
{
    m_sortBeforeRelevance = m_sortOrder;
    assignSortOrder(relevanceOrder());
}

void BrowserState::setFilterFromAsk(const std::optional<QString> &sentence)
{
    if (m_filterFromAsk == sentence)
        return;
    m_filterFromAsk = sentence;
    emit filterFromAskChanged();
}

// --- Looks -----------------------------------------------------------------------------------------

ViewState BrowserState::storedLook(Shelf shelf) const
{
    return m_store.prefs().view(shelf);
}

void BrowserState::storeShelfLook(Shelf shelf, const std::function<void(ViewState &)> &change)
{
    // An equal result writes nothing and tells no one.
    AppSettings::update([&](LibraryPrefs &prefs) { prefs.updateView(shelf, change); });
}

void BrowserState::setViewLayout(BrowserLayout layout)
{
    if (m_viewLayout == layout)
        return;
    m_viewLayout = layout;
    emit viewLayoutChanged();
}

BrowserLayout BrowserState::layout() const
{
    if (selectedView())
        return m_viewLayout;
    return storedLook(shelfOf(m_sidebarSelection)).layout;
}

void BrowserState::setLayout(BrowserLayout layout)
{
    assertGuiThread();
    // A saved view's record keeps its layout until the view is updated.
    if (selectedView()) {
        setViewLayout(layout);
        return;
    }
    storeShelfLook(shelfOf(m_sidebarSelection), [&](ViewState &look) { look.layout = layout; });
}

BrowserLayout BrowserState::layout(const SidebarSelection &row) const
{
    if (row.kind() == SidebarSelection::Kind::View) {
        const auto remembered = m_rowStates.constFind(row);
        if (remembered != m_rowStates.cend())
            return remembered->layout;
        for (const SavedView &view : m_store.savedViews()) {
            if (view.id == row.viewId())
                return storedViewLook(view).layout;
        }
        return BrowserLayout::Grid;
    }
    return storedLook(shelfOf(row)).layout;
}

ViewState BrowserState::viewState() const
{
    const TableColumnState &columns = tableColumns();
    ViewState look;
    look.layout = layout();
    look.sort = m_sortOrder;
    look.columns = columns.json();
    look.wrapped = columns.wrapped();
    return look;
}

TableColumnState &BrowserState::tableColumns() const
{
    if (m_sidebarSelection.kind() == SidebarSelection::Kind::View) {
        if (TableColumnState *columns = m_viewColumns.value(m_sidebarSelection.viewId()))
            return *columns;
    }
    return shelfColumns(shelfOf(m_sidebarSelection));
}

TableColumnState &BrowserState::shelfColumns(Shelf shelf) const
{
    const auto it = m_shelfColumns.find(shelf);
    Q_ASSERT_X(it != m_shelfColumns.end(), "BrowserState", "every shelf has a column state from creation on");
    return *it->second;
}

std::optional<SavedView> BrowserState::selectedView() const
{
    if (m_sidebarSelection.kind() != SidebarSelection::Kind::View)
        return std::nullopt;
    for (const SavedView &view : m_store.savedViews()) {
        if (view.id == m_sidebarSelection.viewId())
            return view;
    }
    return std::nullopt;
}

void BrowserState::resetView()
{
    assertGuiThread();
    storeShelfLook(shelfOf(m_sidebarSelection), [](ViewState &look) { look = ViewState::defaultState(); });
    tableColumns().reset();
    assignSortOrder(ClipSortOrder::newestImportFirst());
}

QStringList BrowserState::tagNames(const LibraryEntry &entry) const
{
    const QHash<qint64, QString> &names = m_store.tagDisplayNamesByID();
    QStringList result;
    for (const qint64 id : m_tagIDsByItem.value(entry.id())) {
        const auto name = names.constFind(id);
        if (name != names.cend())
            result.append(*name);
    }
    // Plain comparison of UTF-16 code units: case-sensitive, not by locale.
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace frondel
