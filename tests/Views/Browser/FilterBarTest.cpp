// The filter bar against a real browser state: the filter button, the
// trailing slot by state, Find in the active window only, the Save View
// dialog, the columns and sort menus; and the relevance footer and summary
// strip as they follow the filters.
#include "Harness/BrowserStateFixture.h"

#include "Browser/TableColumnState.h"
#include "Support/AppEvents.h"
#include "Views/App/MainView.h"
#include "Views/Browser/ConditionRow.h"
#include "Views/Browser/FilterBar.h"
#include "Views/Browser/FilterBuilderView.h"
#include "Views/Browser/FilterPanel.h"
#include "Views/Browser/FilterSummaryView.h"
#include "Views/Browser/RelevanceFooter.h"
#include "Views/Browser/SaveViewDialog.h"

#include <QCoreApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace frondel::test {
namespace {

using N = FilterNode;

// Each test runs on a library opened by openFixtureLibrary() and drives widgets built directly on
// a BrowserState. Tests change the state through the browser or through clicks, then read the
// other side: a click is checked in the browser, a browser change in the widget's texts and
// buttons.
class FilterBarTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
    }
    // Order matters: the widgets were built on *store and a browser, so they go before the base
    // class tears down. Left to the destructor of the member, they would outlive
    // BrowserStateFixture::TearDown(), because the fixture object is destroyed only after
    // TearDown() has returned.
    void TearDown() override
    {
        widgets.clear();
        BrowserStateFixture::TearDown();
    }

    // A fresh random id per call keeps two browsers in one test apart, which the Find test needs
    // when it makes one of them active by id.
    BrowserState &newBrowser(Shelf shelf = Shelf::All)
    {
        return addBrowser(BrowserRequest{QUuid::createUuid(), shelf, std::nullopt, std::nullopt});
    }

    // W must derive from QWidget and be constructible from the store and a browser. The reference
    // stays valid when the vector grows, since only the owning pointers move, not the widgets. The
    // width of 1100 is enough for the filter bar to fit on one row, which the wrapping test
    // checks.
    template <typename W>
    W &make(BrowserState &browser)
    {
        auto widget = std::make_unique<W>(*store, browser);
        W &ref = *widget;
        ref.resize(1100, 60);
        ref.show();
        widgets.push_back(std::move(widget));
        return ref;
    }

    // Joins the texts of the trailing buttons in a fixed order, so one string comparison covers
    // both which buttons show and which don't; with none showing the result is empty. isHidden()
    // asks for the button's own hidden state, so the answer doesn't depend on whether the bar is
    // on screen.
    static QString visibleTrailing(const FilterBar &bar)
    {
        QStringList shown;
        for (QPushButton *b : {bar.saveViewButton(), bar.updateViewButton(), bar.resetFiltersButton(),
                               bar.resetViewButton()}) {
            if (!b->isHidden())
                shown.append(b->text());
        }
        return shown.join(QStringLiteral(" | "));
    }

    // Flattens a menu into comparable strings: a plain separator becomes "---", a separator with
    // text gets "# " in front, and a checked entry gets "* ". A checked Imported entry therefore
    // reads "* Imported", and a search for plain "Imported" would miss it.
    static QStringList titles(QMenu *menu)
    {
        QStringList list;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                list.append(a->text().isEmpty() ? QStringLiteral("---") : QStringLiteral("# ") + a->text());
            else
                list.append((a->isChecked() ? QStringLiteral("* ") : QString()) + a->text());
        }
        return list;
    }

    // Looks up an entry by its bare text, without the "* " that titles() adds, and skips section
    // headings with the same text. The first match wins and submenus aren't searched. A missing
    // entry gives nullptr, which the callers dereference straight away, so a renamed entry crashes
    // the test instead of failing an expectation.
    static QAction *item(QMenu *menu, const QString &title)
    {
        for (QAction *a : menu->actions()) {
            if (a->text() == title && !a->isSeparator())
                return a;
        }
        return nullptr;
    }

    // Owns what make() built; the widgets are created without a parent, so nothing else deletes
    // them.
    std::vector<std::unique_ptr<QWidget>> widgets;
};

TEST_F(FilterBarTest, TheFilterButtonFollowsTheFilterAndTheBuilder)
{
    BrowserState &browser = newBrowser();
    FilterBar &bar = make<FilterBar>(browser);
    EXPECT_EQ(bar.filterButtonTitle(), QStringLiteral("Add filter"));
    EXPECT_FALSE(bar.isTinted());
    EXPECT_EQ(bar.filterButton()->toolTip(), QStringLiteral("Build a filter with nested all/any conditions"));

    bar.filterButton()->click();
    EXPECT_TRUE(browser.showFilterBuilder());
    EXPECT_EQ(bar.filterButtonTitle(), QStringLiteral("Filter"));
    EXPECT_TRUE(bar.isTinted());
    EXPECT_TRUE(bar.chevronPointsUp());
    EXPECT_EQ(bar.filterButton()->toolTip(), QStringLiteral("Fold the rows to one line"));

    // Folding the untouched default condition removes it again.
    bar.filterButton()->click();
    EXPECT_FALSE(browser.showFilterBuilder());
    EXPECT_FALSE(browser.filters().predicate.has_value());
    EXPECT_EQ(bar.filterButtonTitle(), QStringLiteral("Add filter"));

    // A filter set while the builder is closed is enough for the "Filter" title; the chevron and
    // the tooltip still follow the builder alone.
    browser.setFilters(ActiveFilters{N::orientation(MediaItem::Orientation::Portrait)});
    EXPECT_EQ(bar.filterButtonTitle(), QStringLiteral("Filter"));
    EXPECT_FALSE(bar.chevronPointsUp());
    EXPECT_EQ(bar.filterButton()->toolTip(), QStringLiteral("Show the rows"));
}

TEST_F(FilterBarTest, ANarrowBarWrapsOntoTwoRows)
{
    BrowserState &browser = newBrowser();
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Name, true)); // "Reset View" widens the trailing side
    FilterBar &bar = make<FilterBar>(browser);
    EXPECT_TRUE(bar.isOneRow());
    // Taken before the bar shrinks, as the baseline for the wrapped height below.
    const int oneRowHeight = bar.sizeHint().height();
    bar.resize(320, 120);
    // Lets pending resize and layout events run, then activate() makes the layout settle, so that
    // the positions read below are those of the narrow bar.
    QCoreApplication::processEvents();
    bar.layout()->activate();
    EXPECT_FALSE(bar.isOneRow());
    EXPECT_GT(bar.layout()->totalHeightForWidth(320), oneRowHeight);
    // The leading side stays at the left, the trailing side below it.
    EXPECT_GT(bar.sortButton()->mapTo(&bar, QPoint()).y(), bar.filterButton()->mapTo(&bar, QPoint()).y());
    bar.resize(1100, 60);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.isOneRow());
}

TEST_F(FilterBarTest, TheTrailingSlotFollowsTheSavedViewAndTheLook)
{
    BrowserState &browser = newBrowser(Shelf::Library);
    FilterBar &bar = make<FilterBar>(browser);
    EXPECT_EQ(visibleTrailing(bar), QStringLiteral(u"Save View\u2026"));

    browser.setSortOrder(sortBy(ClipSortKey::Kind::Name, true));
    EXPECT_EQ(visibleTrailing(bar), QStringLiteral(u"Save View\u2026 | Reset View"));
    bar.resetViewButton()->click();
    EXPECT_EQ(visibleTrailing(bar), QStringLiteral(u"Save View\u2026"));

    // A relevance sort counts as newest first.
    browser.setFilters(textFilter(QStringLiteral("sunset")));
    // Guards the next check: had the text filter not switched the sort to relevance, the missing
    // "Reset View" would prove nothing about relevance.
    ASSERT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);
    EXPECT_EQ(visibleTrailing(bar), QStringLiteral(u"Save View\u2026"));

    browser.setSidebarSelection(SidebarSelection::view(beachView));
    EXPECT_EQ(visibleTrailing(bar), QString());
    // Changing only the sort is enough to make the selected view count as modified, and "Reset
    // View" stays away while a saved view is selected.
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Duration, false));
    EXPECT_EQ(visibleTrailing(bar),
              QStringLiteral(u"Update \u201CBeach clips\u201D | Reset Filters"));
    EXPECT_EQ(bar.resetFiltersButton()->toolTip(),
              QStringLiteral(u"Back to \u201CBeach clips\u201D as saved: its filters and its look"));
    bar.resetFiltersButton()->click();
    EXPECT_EQ(visibleTrailing(bar), QString());
}

TEST_F(FilterBarTest, FindActsOnlyInTheActiveWindow)
{
    BrowserState &first = newBrowser();
    BrowserState &second = newBrowser();
    // The first bar is never read; it exists so that a second listener hears Find and must leave
    // its own browser alone.
    make<FilterBar>(first);
    FilterBar &secondBar = make<FilterBar>(second);
    QSignalSpy wanted(&secondBar, &FilterBar::searchFieldWanted);
    store->setActiveBrowserID(second.id());

    emit AppEvents::shared().focusSearch();
    EXPECT_FALSE(first.filters().predicate.has_value());
    EXPECT_FALSE(first.showFilterBuilder());
    // With no filter to start from, Find leaves an All group holding an empty tag condition at
    // index 0 and an empty text condition at index 1.
    EXPECT_EQ(second.filters().predicate,
              N::group(N::GroupOp::All, {N::tags(places, N::TagMode::AnyOf, {}),
                                         N::text(N::TextTarget::prose(), N::TextMode::Fuzzy, QString())}));
    EXPECT_TRUE(second.showFilterBuilder());
    EXPECT_EQ(wanted.count(), 1);

    // A second Find finds the text condition already there.
    emit AppEvents::shared().focusSearch();
    EXPECT_EQ(second.filters().predicate->as<N::Group>()->children.size(), 2);
}

TEST_F(FilterBarTest, SaveViewNeedsANameThatIsNotBlank)
{
    BrowserState &browser = newBrowser();
    browser.setFilters(ActiveFilters{N::orientation(MediaItem::Orientation::Landscape)});
    FilterBar &bar = make<FilterBar>(browser);
    const qsizetype viewsBefore = store->savedViews().size();

    bar.saveViewButton()->click();
    SaveViewDialog *dialog = bar.saveViewDialog();
    // The dialog is read right after click() returns, so opening it must not block until it
    // closes.
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->nameField()->text().isEmpty());
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    dialog->nameField()->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    // Clicking a disabled button does nothing in Qt, so the number of views must stay the same.
    dialog->saveButton()->click();
    EXPECT_EQ(store->savedViews().size(), viewsBefore);

    // The surrounding blanks are trimmed on saving: " Wide " is stored as "Wide". The new view
    // also becomes the selected one, which empties the trailing slot.
    dialog->nameField()->setText(QStringLiteral(" Wide "));
    ASSERT_TRUE(dialog->saveButton()->isEnabled());
    dialog->saveButton()->click();
    ASSERT_EQ(store->savedViews().size(), viewsBefore + 1);
    ASSERT_TRUE(browser.selectedView().has_value());
    EXPECT_EQ(browser.selectedView()->name, QStringLiteral("Wide"));
    EXPECT_EQ(visibleTrailing(bar), QString());
}

TEST_F(FilterBarTest, TheColumnsMenuWithoutPropertiesChangesNothing)
{
    execute(QStringLiteral("DELETE FROM field"));
    // The rows were deleted directly in the database, so the store has to read its catalog again
    // before the browser and the menu are built from it.
    store->reloadCatalog();
    BrowserState &browser = newBrowser();
    FilterBar &bar = make<FilterBar>(browser);
    QMenu *menu = bar.columnsMenu();
    // With no properties left, "No Properties" is the checked choice and the two separators after
    // it stand next to each other, with nothing between them.
    EXPECT_EQ(titles(menu), (QStringList{QStringLiteral("* Thumbnail"), QStringLiteral("* Status"),
                                         QStringLiteral("* AI status"), QStringLiteral("* Description"),
                                         QStringLiteral("* Duration"), QStringLiteral("* Dimensions"),
                                         QStringLiteral("* Created"), QStringLiteral("* Imported"),
                                         QStringLiteral("* Size"), QStringLiteral("---"),
                                         QStringLiteral("All Properties"), QStringLiteral("* No Properties"),
                                         QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("Reset")}));
    // A copy, not a reference, so the comparison below is with the state before both entries were
    // triggered.
    const TableColumnCustomization before = browser.tableColumns().customization();
    item(menu, QStringLiteral("All Properties"))->trigger();
    item(bar.columnsMenu(), QStringLiteral("No Properties"))->trigger();
    EXPECT_EQ(browser.tableColumns().customization(), before);

    // Duration starts out checked, so one trigger hides the column.
    item(bar.columnsMenu(), QStringLiteral("Duration"))->trigger();
    EXPECT_FALSE(browser.tableColumns().customization().isShown(QStringLiteral("duration")));
}

TEST_F(FilterBarTest, TheSortMenuOffersRelevanceOnlyWithText)
{
    BrowserState &browser = newBrowser();
    FilterBar &bar = make<FilterBar>(browser);
    QStringList offered = titles(bar.sortMenu());
    EXPECT_FALSE(offered.contains(QStringLiteral("Relevance")));
    EXPECT_TRUE(offered.contains(QStringLiteral("* Imported")));
    EXPECT_TRUE(offered.contains(QStringLiteral("* Newest first")));

    // The starting direction depends on the kind of key: a tag property sorts ascending, a scale
    // descending.
    item(bar.sortMenu(), QStringLiteral("Places"))->trigger();
    EXPECT_EQ(browser.sortOrder(), (ClipSortOrder{ClipSortKey::tags(places), true}));
    item(bar.sortMenu(), QStringLiteral("Rating"))->trigger();
    EXPECT_EQ(browser.sortOrder(), (ClipSortOrder{ClipSortKey::scale(rating), false}));
    EXPECT_EQ(bar.sortButton()->text(), QStringLiteral("Rating"));
    item(bar.sortMenu(), QStringLiteral("Lowest first"))->trigger();
    EXPECT_TRUE(browser.sortOrder().ascending);

    // The text filter replaces the Rating sort picked above, so Relevance appears already checked.
    browser.setFilters(textFilter(QStringLiteral("sunset")));
    offered = titles(bar.sortMenu());
    // If both entries were missing, indexOf() would give -1 on the left and -1 + 1 = 0 on the
    // right, so the check still fails.
    EXPECT_EQ(offered.indexOf(QStringLiteral("* Relevance")), offered.indexOf(QStringLiteral("Notes")) + 1);
    browser.setFilters(ActiveFilters{});
    item(bar.sortMenu(), QStringLiteral("Reset"))->trigger();
    EXPECT_EQ(browser.sortOrder(), ClipSortOrder::newestImportFirst());
}

TEST_F(FilterBarTest, TheStripAndTheFooterFollowTheFilters)
{
    BrowserState &browser = newBrowser();
    FilterSummaryView &strip = make<FilterSummaryView>(browser);
    RelevanceFooter &footer = make<RelevanceFooter>(browser);
    browser.setFilters(ActiveFilters{N::group(
        N::GroupOp::All, {N::status(N::MatchOp::Equals, ClipStatus::Ready), N::scale(rating, N::ScaleOp::AtLeast, 4)})});
    EXPECT_EQ(strip.summaryText(), QStringLiteral(u"Status is Ready \u00B7 Rating \u2265 4"));
    EXPECT_EQ(strip.editButton()->accessibleName(), QStringLiteral(u"Filter: Status is Ready \u00B7 Rating \u2265 4"));

    browser.setFilters(textFilter(QStringLiteral("sunset")));
    // The count comes from the browser's current items, so the sentence doesn't depend on how many
    // clips the fixture library holds.
    EXPECT_EQ(footer.sentence(),
              QStringLiteral(u"%1 clips with text roughly matching \u201Csunset\u201D").arg(browser.items().size()));
    EXPECT_FALSE(footer.isSpinning());

    strip.editButton()->click();
    EXPECT_TRUE(browser.showFilterBuilder());
    // Clearing from the strip both drops the predicate and closes the builder that the edit button
    // has just opened.
    strip.clearButton()->click();
    EXPECT_FALSE(browser.filters().predicate.has_value());
    EXPECT_FALSE(browser.showFilterBuilder());
}

TEST_F(FilterBarTest, TheWindowShowsThePanelAndTheFooterWithTheFilters)
{
    BrowserState &browser = newBrowser();
    // Needed for Find at the end of the test, which acts only on the active browser.
    store->setActiveBrowserID(browser.id());
    MainView view(*store, browser);
    view.resize(1400, 900);
    view.show();
    // isVisibleTo() takes hidden parents up to the view into account, but not whether the window
    // itself is on screen.
    const auto shown = [&](QWidget *w) { return w->isVisibleTo(&view); };
    EXPECT_FALSE(shown(view.filterPanel()));
    EXPECT_FALSE(shown(view.relevanceFooter()));

    // The open builder without a filter: the panel, no footer.
    browser.openFilterBuilder();
    // Removes any condition that opening the builder put in, while the builder stays open.
    browser.setFilters(ActiveFilters{});
    ASSERT_TRUE(browser.showFilterBuilder());
    EXPECT_TRUE(shown(view.filterPanel()));
    EXPECT_TRUE(view.filterPanel()->showsBuilder());
    EXPECT_FALSE(shown(view.relevanceFooter()));

    // Only blanks: no footer; a word: the footer.
    browser.setFilters(textFilter(QStringLiteral("  ")));
    EXPECT_FALSE(shown(view.relevanceFooter()));
    browser.setFilters(textFilter(QStringLiteral("sunset")));
    EXPECT_TRUE(shown(view.relevanceFooter()));

    // Folded: the strip; cleared: neither.
    browser.closeFilterBuilder();
    EXPECT_TRUE(shown(view.filterPanel()));
    EXPECT_FALSE(view.filterPanel()->showsBuilder());
    browser.clearFilters();
    EXPECT_FALSE(shown(view.filterPanel()));
    EXPECT_FALSE(shown(view.relevanceFooter()));

    // Find puts the focus into the new text condition's field.
    emit AppEvents::shared().focusSearch();
    // The path {1} is the second child of the root group: Find puts the text condition after the
    // tag condition at index 0.
    ConditionRow *row = view.filterPanel()->builder()->conditionRow({1});
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->textField(), nullptr);
    // focusWidget() names the child that last got setFocus() within the window, so the check also
    // holds when the window system hasn't activated the window.
    EXPECT_EQ(view.focusWidget(), row->textField());
}

} // namespace
} // namespace frondel::test
