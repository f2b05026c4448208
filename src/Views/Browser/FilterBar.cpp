/*
 * Builds the strip of filter, saved-view, column, sort and layout controls and keeps it in step
 * with BrowserState and LibraryStore. Control runs in a loop: a click calls a method on the
 * browser, the browser or the store signals a change, and refresh() reads the state again to set
 * labels, icons, check marks and visibility. The bar keeps a few display flags but no copy of the
 * filters, sort or layout. A refresh ends in arrange(), which picks one row or two from the size
 * hints of the two host widgets. The two menus are filled just before they open.
 */
#include "Views/Browser/FilterBar.h"

#include "Browser/BrowserState.h"
#include "Browser/SortMenuItems.h"
#include "Browser/TableColumnState.h"
#include "Store/LibraryStore.h"
#include "Support/AppEvents.h"
#include "Views/Browser/FilterGlyphs.h"
#include "Views/Browser/SaveViewDialog.h"
#include "Views/Browser/TableHeaderMenu.h"
#include "Views/Common/FlowLayout.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace frondel {

namespace {

// Serves as the layout spacing and as the gap in the width sum in arrange(), so the fit test
// follows a change made here.
constexpr int kSpacing = 8;
constexpr int kRowSpacing = 6;

QPushButton *textButton(const QString &name, const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    return button;
}

QIcon resetIcon(const QWidget *widget)
{
    return SymbolIcons::icon(SymbolIcons::Symbol::ArrowCounterclockwise, widget->palette().color(QPalette::ButtonText));
}

} // namespace

FilterBar::FilterBar(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    setObjectName(QStringLiteral("filterBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // A plain QBoxLayout, because arrange() switches its direction. It stays empty until the first
    // arrange() puts the two hosts in.
    m_box = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_box->setContentsMargins(12, 6, 12, 6);
    m_box->setSpacing(kSpacing);

    // --- Leading: the filter button ---
    m_leadingHost = new QWidget(this);
    auto *leading = new FlowLayout(m_leadingHost, kSpacing, FlowLayout::Alignment::Leading);
    leading->setContentsMargins(0, 0, 0, 0);
    m_filter = new QPushButton(m_leadingHost);
    m_filter->setObjectName(QStringLiteral("filterButton"));
    // QPushButton takes its size hint from its own text and icon, not from a layout inside it, so
    // refreshLeading() sets the button's size from this layout.
    auto *inside = new QHBoxLayout(m_filter);
    inside->setContentsMargins(8, 2, 8, 2);
    inside->setSpacing(4);
    m_filterIcon = new QLabel(m_filter);
    m_filterText = new QLabel(m_filter);
    m_chevron = new QLabel(m_filter);
    for (QLabel *label : {m_filterIcon, m_filterText, m_chevron}) {
        // Mouse events pass through the labels to the button beneath, so the whole face acts as
        // one button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(label);
    }
    leading->addWidget(m_filter);
    connect(m_filter, &QPushButton::clicked, this, [this]() {
        if (m_browser.showFilterBuilder())
            m_browser.closeFilterBuilder();
        else
            m_browser.openFilterBuilder();
    });

    // --- Trailing ---
    m_trailingHost = new QWidget(this);
    auto *trailing = new FlowLayout(m_trailingHost, kSpacing, FlowLayout::Alignment::Trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    m_saveView = textButton(QStringLiteral("saveView"), QStringLiteral(u"Save View\u2026"), m_trailingHost);
    m_updateView = textButton(QStringLiteral("updateView"), QString(), m_trailingHost);
    m_updateView->setToolTip(QStringLiteral("Save these filters and this look as the view"));
    m_resetFilters = textButton(QStringLiteral("resetFilters"), QStringLiteral("Reset Filters"), m_trailingHost);
    m_resetFilters->setIcon(resetIcon(this));
    m_resetView = textButton(QStringLiteral("resetView"), QStringLiteral("Reset View"), m_trailingHost);
    m_resetView->setIcon(resetIcon(this));
    m_resetView->setToolTip(QStringLiteral("Back to the default look: grid, newest first, every property"));
    auto *divider = new QFrame(m_trailingHost);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedSize(1, 14);
    QPalette dividerPalette = divider->palette();
    // A plain QFrame line is drawn in the WindowText color; replacing it with Mid gives a softer
    // line.
    dividerPalette.setColor(QPalette::WindowText, dividerPalette.color(QPalette::Mid));
    divider->setPalette(dividerPalette);

    const QColor text = palette().color(QPalette::ButtonText);
    m_columns = new QToolButton(m_trailingHost);
    m_columns->setObjectName(QStringLiteral("columnsMenu"));
    m_columns->setText(QStringLiteral("Show"));
    m_columns->setIcon(FilterGlyphs::icon(FilterGlyphs::Glyph::Eye, text));
    m_columns->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_columns->setPopupMode(QToolButton::InstantPopup);
    m_columns->setToolTip(QStringLiteral(u"Which properties show \u2014 the table's columns, the cards' tags"));
    // Left empty here: aboutToShow fills it, so the entries match the state at the moment of
    // opening. The sort menu works the same way.
    m_columns->setMenu(new QMenu(m_columns));
    connect(m_columns->menu(), &QMenu::aboutToShow, this, &FilterBar::rebuildColumnsMenu);

    m_sort = new QToolButton(m_trailingHost);
    m_sort->setObjectName(QStringLiteral("sortMenu"));
    m_sort->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sort->setPopupMode(QToolButton::InstantPopup);
    m_sort->setToolTip(QStringLiteral("Sort order"));
    m_sort->setMenu(new QMenu(m_sort));
    connect(m_sort->menu(), &QMenu::aboutToShow, this, &FilterBar::rebuildSortMenu);

    m_layoutSwitch = new QWidget(m_trailingHost);
    m_layoutSwitch->setObjectName(QStringLiteral("layoutSwitch"));
    m_layoutSwitch->setToolTip(QStringLiteral("Grid or table"));
    m_layoutSwitch->setAccessibleName(QStringLiteral("Layout"));
    auto *switchRow = new QHBoxLayout(m_layoutSwitch);
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->setSpacing(0);
    // Exclusive, so a click on the segment that is already checked leaves it checked.
    auto *group = new QButtonGroup(m_layoutSwitch);
    group->setExclusive(true);
    // The by-reference captures are fine because the lambda is called during construction and not
    // stored.
    const auto segment = [&](const QString &name, FilterGlyphs::Glyph glyph, const QString &tip) {
        auto *button = new QToolButton(m_layoutSwitch);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setIcon(FilterGlyphs::icon(glyph, text));
        button->setToolTip(tip);
        group->addButton(button);
        switchRow->addWidget(button);
        return button;
    };
    m_grid = segment(QStringLiteral("grid"), FilterGlyphs::Glyph::Grid, QStringLiteral("Grid"));
    m_table = segment(QStringLiteral("table"), FilterGlyphs::Glyph::List, QStringLiteral("Table"));
    connect(m_grid, &QToolButton::clicked, this, [this]() { m_browser.setLayout(BrowserLayout::Grid); });
    connect(m_table, &QToolButton::clicked, this, [this]() { m_browser.setLayout(BrowserLayout::Table); });

    for (QWidget *w : std::initializer_list<QWidget *>{m_saveView, m_updateView, m_resetFilters, m_resetView, divider,
                                                       m_columns, m_sort, m_layoutSwitch})
        trailing->addWidget(w);

    connect(m_saveView, &QPushButton::clicked, this, &FilterBar::presentSaveView);
    connect(m_updateView, &QPushButton::clicked, this, [this]() {
        // The view is asked for again at the click rather than captured, so the update goes to the
        // selection of that moment, and nothing happens if there is none.
        if (const std::optional<SavedView> view = m_browser.selectedView())
            m_browser.updateViewWithCurrentFilters(*view);
    });
    connect(m_resetFilters, &QPushButton::clicked, this, [this]() { m_browser.resetSelectedView(); });
    connect(m_resetView, &QPushButton::clicked, this, [this]() { m_browser.resetView(); });

    // --- Observation ---
    for (auto signal : {&BrowserState::filtersChanged, &BrowserState::showFilterBuilderChanged,
                        &BrowserState::sidebarSelectionChanged, &BrowserState::sortOrderChanged,
                        &BrowserState::layoutChanged, &BrowserState::viewLayoutChanged})
        connect(&m_browser, signal, this, &FilterBar::refresh);
    // The store matters here too: the sort label comes from it, and a catalog change can alter the
    // selected view's name without any signal from the browser.
    connect(&m_store, &LibraryStore::catalogChanged, this, &FilterBar::refresh);
    connect(&m_store, &LibraryStore::prefsChanged, this, &FilterBar::refresh);
    connect(&m_browser, &BrowserState::sidebarSelectionChanged, this, &FilterBar::watchColumns);
    connect(&AppEvents::shared(), &AppEvents::focusSearch, this, [this]() {
        BrowserClient *active = m_store.activeBrowser();
        if (!active || active->id() != m_browser.id())
            return;
        // The condition goes in before the signal, so a receiver that looks for a text condition
        // can find it in the filters.
        m_browser.addTextCondition();
        emit searchFieldWanted();
    });
    // Signals report later changes only, so the starting state is read once by hand. The bar is
    // still hidden here, so watchColumns() just connects and leaves the loading to showEvent().
    watchColumns();
    refresh();
}

bool FilterBar::differsFromDefaultLook(ViewState look)
{
    // Works on the by-value copy, so the browser's own sort is untouched. For example, the default
    // look sorted by relevance becomes equal to the default here, and the result is false.
    if (look.sort.key.kind() == ClipSortKey::Kind::Relevance)
        look.sort = ClipSortOrder::newestImportFirst();
    return !look.isEqualIgnoringColumnOrder(ViewState::defaultState());
}

// Reads the inner label, since the button's own text is left empty.
QString FilterBar::filterButtonTitle() const { return m_filterText->text(); }

void FilterBar::watchColumns()
{
    // The column state is looked up again after each sidebar selection change. Dropping the old
    // connection first keeps refresh() from running twice for one change, or for a column state no
    // longer in use. On the first call the connection is empty and this does nothing.
    disconnect(m_columnsConnection);
    m_columnsConnection = connect(&m_browser.tableColumns(), &TableColumnState::menuRevisionChanged, this,
                                  &FilterBar::refresh);
    // A hidden bar puts the loading off until showEvent().
    if (isVisible())
        m_browser.tableColumns().loadOnce(m_store.prefs());
}

void FilterBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The load-once step of the columns menu: each time it comes on screen.
    m_browser.tableColumns().loadOnce(m_store.prefs());
    // Style and font may settle only when the widget is shown, so the size hints are measured
    // again.
    arrange();
}

void FilterBar::refresh()
{
    // arrange() has to come last: the steps before it change texts and hide or show buttons, and
    // so change the widths it measures.
    refreshLeading();
    refreshTrailing();
    refreshSortLabel();
    arrange();
}

void FilterBar::refreshLeading()
{
    const bool open = m_browser.showFilterBuilder();
    // An open builder counts as editing even with no predicate. No predicate and closed gives "Add
    // filter" without a chevron; no predicate and open gives "Filter" with the chevron up; a
    // predicate and closed gives "Filter" with the chevron down.
    const bool editing = m_browser.filters().predicate.has_value() || open;
    m_tinted = editing;
    m_chevronUp = editing && open;
    const QColor tint = editing ? palette().color(QPalette::Highlight) : palette().color(QPalette::ButtonText);
    m_filterText->setText(editing ? QStringLiteral("Filter") : QStringLiteral("Add filter"));
    TextStyle::setColor(m_filterText, tint);
    m_filterIcon->setPixmap(FilterGlyphs::icon(FilterGlyphs::Glyph::FilterCircle, tint).pixmap(14, 14));
    m_chevron->setVisible(editing);
    m_chevron->setPixmap(
        FilterGlyphs::icon(open ? FilterGlyphs::Glyph::ChevronUp : FilterGlyphs::Glyph::ChevronDown, tint).pixmap(8, 8));
    m_filter->setToolTip(open      ? QStringLiteral("Fold the rows to one line")
                         : editing ? QStringLiteral("Show the rows")
                                   : QStringLiteral("Build a filter with nested all/any conditions"));
    // Measured after the text, the pixmaps and the chevron's visibility are set, because a hidden
    // chevron takes no room in the hint.
    const QSize inner = m_filter->layout()->sizeHint();
    // The height is at least that of Save View, so the two sides line up: an inner height of 20
    // beside a Save View height of 26 gives 26.
    m_filter->setFixedSize(inner.width(), std::max(inner.height(), m_saveView->sizeHint().height()));
}

void FilterBar::refreshTrailing()
{
    const std::optional<SavedView> view = m_browser.selectedView();
    // Evaluates to false with no view selected, which hides both Update and Reset Filters.
    const bool modified = view && m_browser.selectedViewIsModified();
    m_saveView->setVisible(!view);
    m_updateView->setVisible(modified);
    m_resetFilters->setVisible(modified);
    // The texts need the view's name. With no view both buttons are hidden, so their old texts do
    // not show.
    if (view) {
        m_updateView->setText(QStringLiteral(u"Update \u201C%1\u201D").arg(view->name));
        m_resetFilters->setToolTip(
            QStringLiteral(u"Back to \u201C%1\u201D as saved: its filters and its look").arg(view->name));
    }
    m_resetView->setVisible(!view && differsFromDefaultLook(m_browser.viewState()));
    const bool grid = m_browser.layout() == BrowserLayout::Grid;
    // An exclusive group refuses to uncheck its checked button directly. Going from grid to table,
    // the first call is ignored and the second checks the table and so unchecks the grid.
    // setChecked() does not emit clicked, so this does not call setLayout() again.
    m_grid->setChecked(grid);
    m_table->setChecked(!grid);
}

void FilterBar::refreshSortLabel()
{
    const ClipSortOrder &order = m_browser.sortOrder();
    m_sort->setText(m_store.sortLabel(order));
    m_sort->setIcon(FilterGlyphs::icon(order.ascending ? FilterGlyphs::Glyph::ArrowUp : FilterGlyphs::Glyph::ArrowDown,
                                       palette().color(QPalette::ButtonText)));
}

QMenu *FilterBar::sortMenu()
{
    // Filled by hand, because a caller who takes the menu without opening it gets no aboutToShow.
    // columnsMenu() does the same.
    rebuildSortMenu();
    return m_sort->menu();
}

QMenu *FilterBar::columnsMenu()
{
    rebuildColumnsMenu();
    return m_columns->menu();
}

void FilterBar::rebuildSortMenu()
{
    QMenu *menu = m_sort->menu();
    // Deletes the actions of the last build along with their connections, so entries do not pile
    // up.
    menu->clear();
    const ClipSortOrder current = m_browser.sortOrder();
    menu->addSection(QStringLiteral("Sort by"));
    auto *keys = new QActionGroup(menu);
    keys->setExclusive(true);
    for (const SortMenuItems::Item &item : SortMenuItems::keys(m_store.fields(), m_browser.filters(), current)) {
        if (item.dividerBefore)
            menu->addSeparator();
        QAction *action = menu->addAction(item.title);
        action->setCheckable(true);
        action->setChecked(item.key == current.key);
        keys->addAction(action);
        // The action fires long after the loop has ended, so the lambda holds its own copy of the
        // key.
        const ClipSortKey key = item.key;
        connect(action, &QAction::triggered, this, [this, key]() { m_browser.setSortOrder(SortMenuItems::choosing(key)); });
    }
    // Nothing checked when the current key has no item (primary scale, a
    // property that is gone).
    if (!keys->checkedAction())
        keys->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    menu->addSection(QStringLiteral("Direction"));
    auto *directions = new QActionGroup(menu);
    directions->setExclusive(true);
    const auto [descending, ascending] = LibraryStore::directionLabels(current.key);
    // Descending comes first. With current.ascending false, the first entry is the checked one.
    for (const auto &[title, up] : {std::pair{descending, false}, std::pair{ascending, true}}) {
        QAction *action = menu->addAction(title);
        action->setCheckable(true);
        action->setChecked(current.ascending == up);
        directions->addAction(action);
        // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
        const bool chosen = up;
        // Keeps the key in force at the click and changes the direction alone.
        connect(action, &QAction::triggered, this, [this, chosen]() {
            m_browser.setSortOrder(ClipSortOrder{m_browser.sortOrder().key, chosen});
        });
    }
    menu->addSeparator();
    QAction *reset = menu->addAction(QStringLiteral("Reset"));
    connect(reset, &QAction::triggered, this,
            [this]() { m_browser.setSortOrder(ClipSortOrder::newestImportFirst()); });
}

void FilterBar::rebuildColumnsMenu()
{
    TableColumnState &columns = m_browser.tableColumns();
    // The column state must be loaded before the menu is built from it.
    columns.loadOnce(m_store.prefs());
    TableHeaderMenu::buildColumnsMenu(*m_columns->menu(), columns, m_store.fields());
}

// Null once the dialog is gone, since the QPointer clears itself.
SaveViewDialog *FilterBar::saveViewDialog() const { return m_dialog.data(); }

void FilterBar::presentSaveView()
{
    // One dialog at a time: a second request while it exists is ignored.
    if (m_dialog)
        return;
    m_dialog = new SaveViewDialog(m_browser, this);
    // Closing deletes the dialog, which clears m_dialog and lets the next request create a new
    // one. open() returns at once, so the result is not awaited here.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->open();
}

void FilterBar::arrange()
{
    // 24 is the left and right margins of the box, 12 each; it has to change together with them.
    const int available = width() - 24;
    const int needed = m_leadingHost->sizeHint().width() + kSpacing + m_trailingHost->sizeHint().width();
    // At width 600 there are 576 available, so sides of 90 and 470 need 568 with the gap and share
    // a row. At 590 only 566 remain and they go into two rows. A width of zero counts as one row,
    // as there is nothing to measure against yet.
    const bool oneRow = width() <= 0 || needed <= available;
    // One row only when both sides fit whole, so neither wraps there; no
    // minimum width is set, so the bar can always narrow into two rows.
    if (oneRow == m_oneRow && m_box->count() > 0)
        return;
    m_oneRow = oneRow;
    // takeAt() hands over the layout item, and deleting it frees the item or the stretch but not
    // the host widget, which is added again below.
    while (m_box->count() > 0)
        delete m_box->takeAt(0);
    if (oneRow) {
        m_box->setDirection(QBoxLayout::LeftToRight);
        m_box->setSpacing(kSpacing);
        m_box->addWidget(m_leadingHost, 0, Qt::AlignVCenter);
        m_box->addStretch(1);
        m_box->addWidget(m_trailingHost, 0, Qt::AlignVCenter);
    } else {
        m_box->setDirection(QBoxLayout::TopToBottom);
        m_box->setSpacing(kRowSpacing);
        m_box->addWidget(m_leadingHost);
        m_box->addWidget(m_trailingHost);
    }
}

void FilterBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width decides between one row and two, so each resize tests it again; arrange() returns
    // early when the answer is the same.
    arrange();
}

} // namespace frondel
