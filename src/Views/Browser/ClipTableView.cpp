#include "Views/Browser/ClipTableView.h"

#include "Browser/BrowserState.h"
#include "Browser/ClipDrag.h"
#include "Browser/ClipSort.h"
#include "Browser/TableColumnState.h"
#include "Support/AppEvents.h"
#include "Views/Browser/ClipDragOut.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipTableDelegate.h"
#include "Views/Editor/MediaWindowController.h"
#include "Views/Browser/ClipTableModel.h"
#include "Views/Browser/TableHeaderMenu.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <numeric>

namespace frondel {

namespace {

const QList<Field> &fieldsOf(const ClipTableModel &model) { return model.rows().catalog().fields; }

} // namespace

ClipTableView::ClipTableView(BrowserState &browser, ClipTableModel &model, QWidget *parent)
    : QTableView(parent), m_browser(browser), m_model(model)
{
    setObjectName(QStringLiteral("clipTable"));
    setModel(&m_model);
    m_delegate = new ClipTableDelegate(this);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false); // the browser sorts
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);

    QHeaderView *rowsHeader = verticalHeader();
    rowsHeader->hide();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowsHeader->setMinimumSectionSize(ClipTableDelegate::kRowHeight);
    rowsHeader->setDefaultSectionSize(ClipTableDelegate::kRowHeight);

    QHeaderView *header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(40);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows are selected whole and the header highlights nothing, yet on each
    // paint after a selection change it asks whether every column is
    // selected whole, which walks the selected ranges row by row: tens of ms
    // for a thousand rows spread through a hundred thousand. Its own
    // selection stays empty.
    header->setSelectionModel(new QItemSelectionModel(&m_model, header));
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint &pos) {
        QMenu menu;
        fillHeaderMenu(menu, header->logicalIndexAt(pos));
        menu.exec(header->mapToGlobal(pos));
    });
    connect(header, &QHeaderView::sectionClicked, this, &ClipTableView::onHeaderClicked);
    connect(header, &QHeaderView::sectionMoved, this, [this]() { storeColumns(); });
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (m_applying)
            return;
        const ClipTableModel::Column &column = m_model.columns().at(logical);
        // Keep a width within the column's limits; the header knows no
        // maximum of its own.
        if (column.maxWidth > 0 && size > column.maxWidth) {
            horizontalHeader()->resizeSection(logical, column.maxWidth);
            return;
        }
        TableColumnCustomization next = columns().customization();
        next.widths.insert(column.id, size);
        columns().set(next);
        forgetMeasures();
    });

    m_measureTimer.setSingleShot(true);
    m_measureTimer.setInterval(0);
    connect(&m_measureTimer, &QTimer::timeout, this, &ClipTableView::measureVisibleRows);

    connect(&m_model, &ClipTableModel::columnsChanged, this, [this]() {
        applyColumns();
        showSortOrder();
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this]() {
        forgetMeasures();
        mirrorSelection();
    });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_model, signal, this, [this]() { forgetMeasures(); });
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, [this]() {
        forgetMeasures();
        // Amid a republish the rows are known by number only (the list
        // still answers for the old order): the selection moved with them.
        if (!m_model.rows().isChangingRows())
            mirrorSelection();
    });
    // A list changed all through comes as one layout change: the browser's
    // selection is shown again on the new rows.
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, [this]() {
        forgetMeasures();
        mirrorSelection();
    });
    connect(&m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        if (!m_model.anyWraps())
            return;
        for (int row = from.row(); row <= to.row(); ++row)
            m_measuredRows.remove(row);
        scheduleMeasure();
    });

    connect(&m_browser, &BrowserState::selectedItemIDsChanged, this, &ClipTableView::mirrorSelection);
    connect(&m_browser, &BrowserState::leadSelectionIDChanged, this, &ClipTableView::mirrorLead);
    connect(&m_browser, &BrowserState::sortOrderChanged, this, &ClipTableView::showSortOrder);
    connect(&m_browser, &BrowserState::sidebarSelectionChanged, this, [this]() {
        watchColumns();
        adoptColumns();
    });

    watchColumns();
    adoptColumns();
    showSortOrder();
    mirrorSelection();
}

TableColumnState &ClipTableView::columns() const { return m_browser.tableColumns(); }

void ClipTableView::watchColumns()
{
    disconnect(m_columnsConnection);
    m_columnsConnection = connect(&columns(), &TableColumnState::menuRevisionChanged, this, [this]() {
        // A state that went back to not loaded (another library) is loaded
        // again here; loading raises the revision once more.
        if (!columns().isLoaded() && columns().shelf()) {
            adoptColumns();
            return;
        }
        applyColumns();
    });
}

void ClipTableView::adoptColumns()
{
    TableColumnState &state = columns();
    state.loadOnce(m_browser.store().prefs());
    state.setKnownIDs(TableColumnState::knownIDsFor(fieldsOf(m_model)));
    applyColumns();
}

void ClipTableView::applyColumns()
{
    const TableColumnState &state = columns();
    const TableColumnCustomization &custom = state.customization();
    const QList<ClipTableModel::Column> &all = m_model.columns();
    QHeaderView *header = horizontalHeader();
    m_applying = true;

    // Order: the stored ids that exist, then the others in declared order.
    QStringList order;
    for (const QString &id : custom.order) {
        if (m_model.columnOf(id) >= 0 && !order.contains(id))
            order.append(id);
    }
    for (const ClipTableModel::Column &column : all) {
        if (!order.contains(column.id))
            order.append(column.id);
    }
    for (int visual = 0; visual < order.size(); ++visual) {
        const int current = header->visualIndex(m_model.columnOf(order.at(visual)));
        if (current != visual)
            header->moveSection(current, visual);
    }

    QSet<QString> wraps;
    for (int logical = 0; logical < all.size(); ++logical) {
        const ClipTableModel::Column &column = all.at(logical);
        const bool shown = column.id == QStringLiteral("name") || custom.isShown(column.id);
        setColumnHidden(logical, !shown);
        int width = int(custom.widths.value(column.id, column.idealWidth));
        width = std::max(width, column.minWidth);
        if (column.maxWidth > 0)
            width = std::min(width, column.maxWidth);
        if (header->sectionSize(logical) != width)
            header->resizeSection(logical, width);
        if (shown && state.wrapped().contains(column.id))
            wraps.insert(column.id);
    }
    const bool wrapsBefore = m_model.anyWraps();
    m_model.setWrapped(wraps);
    m_applying = false;
    if (wrapsBefore && wraps.isEmpty()) {
        // Back to one height for every row.
        verticalHeader()->reset();
        m_measuredRows.clear();
    }
    forgetMeasures();
}

void ClipTableView::storeColumns()
{
    if (m_applying)
        return;
    QHeaderView *header = horizontalHeader();
    TableColumnCustomization next = columns().customization();
    next.order.clear();
    for (int visual = 0; visual < header->count(); ++visual)
        next.order.append(m_model.columnID(header->logicalIndex(visual)));
    columns().set(next);
}

void ClipTableView::showSortOrder()
{
    const std::optional<ClipSort> sort = ClipSort::fromOrder(m_browser.sortOrder());
    const std::optional<QString> column = sort ? ClipSort::columnFor(sort->key, fieldsOf(m_model)) : std::nullopt;
    const int logical = column ? m_model.columnOf(*column) : -1;
    horizontalHeader()->setSortIndicator(logical, sort && sort->forward ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ClipTableView::onHeaderClicked(int logicalIndex)
{
    const std::optional<ClipSort> clicked = ClipSort::forColumn(m_model.columnID(logicalIndex), fieldsOf(m_model));
    if (clicked) {
        const std::optional<ClipSort> current = ClipSort::fromOrder(m_browser.sortOrder());
        // A click on the sorted column reverses it; any other starts forward.
        const ClipSort next = current && current->key == clicked->key ? ClipSort{clicked->key, !current->forward}
                                                                       : *clicked;
        if (next.toOrder() != m_browser.sortOrder())
            m_browser.setSortOrder(next.toOrder());
    }
    // The header flips its indicator on any click; the browser's order is
    // what it shows.
    showSortOrder();
}

void ClipTableView::fillHeaderMenu(QMenu &menu, int logicalColumn)
{
    const QList<Field> &fields = fieldsOf(m_model);
    std::optional<QString> clicked;
    if (logicalColumn >= 0 && logicalColumn < m_model.columnCount())
        clicked = m_model.columnID(logicalColumn);
    TableHeaderMenu::build(menu, columns(), TableHeaderMenu::entriesFor(fields), TableHeaderMenu::wrappableIDs(fields),
                           clicked);
}

void ClipTableView::mirrorSelection()
{
    // A hidden table (the grid is shown) catches up when it is shown.
    if (!selectionModel() || !isVisible())
        return;
    const QSet<QString> &selected = m_browser.selectedItemIDs();
    const int rowCount = m_model.rowCount();
    // The selected rows in order: looked up clip by clip for a few, read
    // off the rows when most are selected (select all).
    QList<int> rows;
    if (m_browser.selectsEveryListedClip()) {
        rows.resize(rowCount);
        std::iota(rows.begin(), rows.end(), 0);
    } else if (selected.size() >= rowCount / 2) {
        rows.reserve(selected.size());
        const ClipGridModel &clips = m_model.rows();
        for (int row = 0; row < rowCount; ++row) {
            if (selected.contains(clips.entryAt(row).id()))
                rows.append(row);
        }
    } else {
        for (const QString &id : selected) {
            if (const std::optional<int> row = m_model.rowOf(id))
                rows.append(*row);
        }
        std::sort(rows.begin(), rows.end());
    }
    const int lastColumn = m_model.columnCount() - 1;
    QItemSelection selection;
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows.at(j + 1) == rows.at(j) + 1)
            ++j;
        selection.select(m_model.index(rows.at(i), 0), m_model.index(rows.at(j), lastColumn));
        i = j + 1;
    }
    if (selectionModel()->selection() != selection)
        replaceSelection(selection, false);
    mirrorLead();
}

void ClipTableView::replaceSelection(const QItemSelection &selection, bool handOver)
{
    // Cleared, then selected: in one step the selection model works out
    // what changed by splitting ranges against each other, a cost that grows
    // with the square of the ranges (tens of ms between a thousand scattered
    // rows and all of them). The empty selection between is never the
    // browser's.
    m_applying = true;
    selectionModel()->clearSelection();
    m_applying = !handOver;
    selectionModel()->select(selection, QItemSelectionModel::Select);
    m_applying = false;
}

void ClipTableView::selectAll()
{
    if (selectionMode() != QAbstractItemView::ExtendedSelection || !selectionModel() || m_model.rowCount() == 0) {
        QTableView::selectAll();
        return;
    }
    const int lastRow = m_model.rowCount() - 1;
    replaceSelection(QItemSelection(m_model.index(0, 0), m_model.index(lastRow, m_model.columnCount() - 1)), true);
}

void ClipTableView::mirrorLead()
{
    if (!selectionModel() || !isVisible())
        return;
    if (const std::optional<QString> &lead = m_browser.leadSelectionID()) {
        if (const std::optional<int> row = m_model.rowOf(*lead)) {
            const int column = currentIndex().isValid() ? currentIndex().column() : 0;
            m_applying = true;
            selectionModel()->setCurrentIndex(m_model.index(*row, column), QItemSelectionModel::NoUpdate);
            m_applying = false;
        }
    }
}

void ClipTableView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    // Rows taken away or moved carry the selection with them (a removed
    // current row even selects its neighbour): that is not the user's
    // choice, and the browser carries its own selection across the change.
    if (m_applying || m_model.rows().isChangingRows())
        return;
    // The selected rows in order, each once (ranges may overlap).
    QList<int> rows;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    if (!std::is_sorted(rows.cbegin(), rows.cend())) // one range (select all) comes in order
        std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const auto isSelected = [&rows](int row) { return std::binary_search(rows.cbegin(), rows.cend(), row); };
    const QString lead = currentIndex().isValid() ? m_model.idAt(currentIndex().row()) : QString();
    QString anchor;
    if (m_anchorID && !m_anchorID->isEmpty()) {
        const std::optional<int> anchorRow = m_model.rowOf(*m_anchorID);
        if (anchorRow && isSelected(*anchorRow) && *m_anchorID != lead)
            anchor = *m_anchorID;
    }
    // Every row of the browser's own list (select all): the browser is told
    // so, rather than handed a hundred thousand ids it would check one by one.
    if (!rows.isEmpty() && rows.size() == m_model.rowCount()
        && m_model.rows().entries().isSharedWith(m_browser.items())) {
        selectEveryRow(anchor, lead);
        return;
    }
    // The anchor first, the lead last, the others in row order between.
    QStringList ids;
    ids.reserve(rows.size());
    if (!anchor.isEmpty())
        ids.append(anchor);
    for (const int row : std::as_const(rows)) {
        const QString id = m_model.idAt(row);
        if (id != lead && id != anchor)
            ids.append(id);
    }
    if (!lead.isEmpty() && isSelected(currentIndex().row()))
        ids.append(lead); // the lead last
    const std::optional<QString> newLead = ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.last());
    // The ids are of distinct rows: as many as the browser's, all of them
    // selected there, is the same selection (no set of them is made).
    const QSet<QString> &before = m_browser.selectedItemIDs();
    if (m_browser.leadSelectionID() == newLead && ids.size() == before.size()
        && std::all_of(ids.cbegin(), ids.cend(), [&before](const QString &id) { return before.contains(id); }))
        return;
    m_browser.select(ids);
}

void ClipTableView::selectEveryRow(const QString &anchor, const QString &lead)
{
    // The ends of the ids selectionChanged() would hand over: the anchor or
    // else the first other row, and the lead or else the last other row.
    const int rowCount = m_model.rowCount();
    const auto firstOther = [this, rowCount](const QString &other, bool fromTop) {
        for (int i = 0; i < rowCount; ++i) {
            const QString id = m_model.idAt(fromTop ? i : rowCount - 1 - i);
            if (id != other)
                return id;
        }
        return other;
    };
    const QString first = anchor.isEmpty() ? firstOther(lead, true) : anchor;
    const QString last = lead.isEmpty() ? firstOther(first, false) : lead;
    if (m_browser.selectsEveryListedClip() && m_browser.leadSelectionID() == last)
        return;
    m_browser.selectAll(first, last);
}

void ClipTableView::scrollToItem(const QString &itemID)
{
    if (const std::optional<int> row = m_model.rowOf(itemID))
        scrollTo(m_model.index(*row, std::max(0, m_model.columnOf(QStringLiteral("name")))));
}

void ClipTableView::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    adoptColumns();
    showSortOrder();
    mirrorSelection();
}

void ClipTableView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        // Nothing selected: passed on.
        event->setAccepted(MediaWindowController::quickView().previewSelection(m_browser.store(), m_browser));
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (m_browser.selectedItemIDs().isEmpty()) {
            event->ignore();
            return;
        }
        m_browser.setPendingDeletion(BrowserState::PendingDeletion{m_browser.selectedItemIDs()});
        event->accept();
        return;
    default:
        break;
    }
    const bool extends = event->modifiers() & Qt::ShiftModifier;
    const QString before = currentIndex().isValid() ? m_model.idAt(currentIndex().row()) : QString();
    if (!extends && !before.isEmpty())
        m_anchorID = before;
    QTableView::keyPressEvent(event);
    // A plain move starts a new range at the row it reached.
    if (!extends && currentIndex().isValid())
        m_anchorID = m_model.idAt(currentIndex().row());
}

void ClipTableView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept(); // a right press never selects; the context menu follows
        return;
    }
    const int row = rowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton && row >= 0) {
        m_pressPos = event->position().toPoint();
        m_pressedID = m_model.idAt(row);
        if (!(event->modifiers() & Qt::ShiftModifier))
            m_anchorID = m_pressedID;
    } else {
        m_pressPos.reset();
        m_pressedID.clear();
    }
    QTableView::mousePressEvent(event);
}

void ClipTableView::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_pressPos && !m_pressedID.isEmpty()) {
        const QPoint delta = event->position().toPoint() - *m_pressPos;
        if (ClipDrag::passesThreshold(delta.x(), delta.y())) {
            const QString pressed = m_pressedID;
            m_pressPos.reset();
            m_pressedID.clear();
            startDrag(pressed);
        }
        return; // a press on a row drags; it never sweeps a selection
    }
    QTableView::mouseMoveEvent(event);
}

void ClipTableView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressPos.reset();
    m_pressedID.clear();
    QTableView::mouseReleaseEvent(event);
}

void ClipTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint().y());
    if (event->button() != Qt::LeftButton || row < 0) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    emit AppEvents::shared().openPageWindow(PageRequest{m_model.idAt(row), false});
    event->accept();
}

void ClipTableView::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = rowAt(event->pos().y());
    if (row < 0) {
        event->ignore();
        return;
    }
    emit contextMenuRequested(m_model.idAt(row), event->globalPos());
    event->accept();
}

void ClipTableView::startDrag(const QString &itemID)
{
    ClipDragOut::start(this, m_browser, m_model.rows(), itemID);
}

void ClipTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0)
        scheduleMeasure();
}

void ClipTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    scheduleMeasure();
}

void ClipTableView::scheduleMeasure()
{
    if (m_model.anyWraps())
        m_measureTimer.start();
}

void ClipTableView::forgetMeasures()
{
    m_measuredRows.clear();
    scheduleMeasure();
}

void ClipTableView::measureVisibleRows()
{
    if (!m_model.anyWraps() || m_model.rowCount() == 0)
        return;
    QList<int> wrapping;
    for (int column = 0; column < m_model.columnCount(); ++column) {
        if (!isColumnHidden(column) && m_model.wrapped().contains(m_model.columnID(column)))
            wrapping.append(column);
    }
    // Rows grow as they are measured, so the visible range is read again
    // until every row in it is measured.
    for (int pass = 0; pass < 4; ++pass) {
        const int first = std::max(0, rowAt(0));
        int last = rowAt(viewport()->height() - 1);
        if (last < 0)
            last = m_model.rowCount() - 1;
        bool changed = false;
        for (int row = first; row <= last; ++row) {
            if (m_measuredRows.contains(row))
                continue;
            m_measuredRows.insert(row);
            int height = ClipTableDelegate::kRowHeight;
            for (const int column : std::as_const(wrapping))
                height = std::max(height, m_delegate->heightFor(m_model.index(row, column), columnWidth(column)));
            if (rowHeight(row) != height) {
                setRowHeight(row, height);
                changed = true;
            }
        }
        if (!changed)
            break;
    }
}

} // namespace frondel
