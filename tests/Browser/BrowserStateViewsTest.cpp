// Saved views from a window (saved, updated, reset, shown as modified) and
// the filter builder's entry points.
#include "Harness/BrowserStateFixture.h"

#include "Browser/ConditionSubject.h"
#include "Browser/TableColumnState.h"

using namespace frondel;
using namespace frondel::test;

namespace {

// Covers the ways a window's filters, sort and layout pass into a saved view and back, and the
// filter builder that edits those same filters. A text filter switches the sort to Relevance while
// the sort it replaced is kept aside, and saving, resetting and clearing each depend on which of
// the two is used. Tests open the fixture library first, because the field, tag and view ids they
// use belong to it. Lists are compared as ids joined by spaces, in list order.
class BrowserStateViewsTest : public BrowserStateFixture
{
protected:
    // Looks the view up among the store's current ones and returns a copy, which keeps its values
    // when the stored view is updated afterwards.
    std::optional<SavedView> storedView(qint64 id) const
    {
        for (const SavedView &view : store->savedViews()) {
            if (view.id == id)
                return view;
        }
        return std::nullopt;
    }

    // The same condition as the one stored in beachView, so setting it on a window showing that
    // view counts as no change.
    FilterNode beachTag() const { return FilterNode::tags(places, FilterNode::TagMode::AnyOf, {beach}); }
};

} // namespace

TEST_F(BrowserStateViewsTest, AViewSavedWithATextFilterIsNotModified)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser(BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    const ClipSortOrder byName = sortBy(ClipSortKey::Kind::Name, true);
    // The sort has to be set before the text filter: it is then the one Relevance replaces, and
    // the one the saved record should hold.
    browser.setSortOrder(byName);
    browser.setLayout(BrowserLayout::Table);
    browser.setFilters(textFilter(QStringLiteral("sunset")));
    ASSERT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);

    // The name is trimmed before it is stored, and saving also moves the window from the All shelf
    // to the new view's row.
    browser.saveCurrentFiltersAsView(QStringLiteral("  Sunsets "));
    ASSERT_EQ(browser.sidebarSelection().kind(), SidebarSelection::Kind::View);
    const std::optional<SavedView> saved = browser.selectedView();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->name, QStringLiteral("Sunsets"));
    // The record holds the sort relevance stood in for, not relevance.
    EXPECT_EQ(saved->viewState()->sort, byName);
    EXPECT_EQ(saved->viewState()->layout, BrowserLayout::Table);
    EXPECT_EQ(saved->decodedPredicate().tree, textFilter(QStringLiteral("sunset")).predicate);

    // The window goes on in Relevance order although the record says byName. That difference must
    // not count as a modification, or a view with text would look modified as soon as it was
    // saved.
    EXPECT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);
    EXPECT_EQ(browser.sortBeforeRelevance(), byName);
    EXPECT_FALSE(browser.selectedViewIsModified());
    EXPECT_EQ(listed(browser), QStringLiteral("A")); // views leave archived clips out

    // The All shelf opens without the filters now, with its own look.
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    EXPECT_FALSE(browser.filters().predicate.has_value());
    // With the text filter gone, Relevance has nothing to rank by, so the shelf shows the sort
    // that was set before it.
    EXPECT_EQ(browser.sortOrder(), byName);
    EXPECT_EQ(browser.layout(), BrowserLayout::Table);
}

TEST_F(BrowserStateViewsTest, AStoredRelevanceSortReadsAsTheSortItReplaced)
{
    openFixtureLibrary();
    // The record is built by hand because saving from a window writes the replaced sort, so it
    // would not give a stored Relevance.
    SavedView legacy;
    legacy.name = QStringLiteral("Old search");
    legacy.createdAt = QDateTime::currentDateTimeUtc();
    legacy.predicate = SavedView::encodePredicate(textFilter(QStringLiteral("beach")).predicate);
    ViewState look;
    look.sort = ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Relevance), false};
    legacy.setViewState(look);
    // The view is captured by reference, since the insert has to leave the new row's ID in
    // legacy.id, which is read below to select the view.
    store->library()->database()->write([&](Connection &c) { legacy.insert(c); });
    // The insert bypassed the store, so its list of views is read again before a window can select
    // the new one.
    store->reloadCatalog();

    BrowserState &browser = addBrowser();
    browser.setSidebarSelection(SidebarSelection::view(*legacy.id));
    EXPECT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);
    EXPECT_FALSE(browser.selectedViewIsModified());
    // Removing the text ends Relevance order and uncovers the sort beneath. The record names no
    // earlier sort, so the default of newest import first takes its place.
    browser.setFilters(ActiveFilters{});
    EXPECT_EQ(browser.sortOrder(), ClipSortOrder::newestImportFirst());
}

TEST_F(BrowserStateViewsTest, ChangesMakeAViewModifiedAndUndoingThemDoesNot)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    browser.setSidebarSelection(SidebarSelection::view(beachView));
    ASSERT_FALSE(browser.selectedViewIsModified());

    // Each undo puts back what the view has stored: Table layout, name ascending, no wrapped
    // columns and the beach tag. A later step relies on this, as the steps share one window.
    struct Change
    {
        const char *name;
        std::function<void()> apply;
        std::function<void()> undo;
    };
    const Change changes[] = {
        {"layout", [&]() { browser.setLayout(BrowserLayout::Grid); },
         [&]() { browser.setLayout(BrowserLayout::Table); }},
        {"sort", [&]() { browser.setSortOrder(sortBy(ClipSortKey::Kind::Name, false)); },
         [&]() { browser.setSortOrder(sortBy(ClipSortKey::Kind::Name, true)); }},
        {"wrapping",
         [&]() {
             // take() receives a whole ViewState, so the current one is copied and only its
             // wrapped columns are changed. Starting from an empty look would change the sort and
             // layout along with them.
             ViewState look = browser.viewState();
             look.wrapped = {QStringLiteral("name")};
             browser.tableColumns().take(look);
         },
         [&]() {
             ViewState look = browser.viewState();
             look.wrapped.clear();
             browser.tableColumns().take(look);
         }},
        {"filter", [&]() { browser.setFilters(ActiveFilters{FilterNode::tags(places, FilterNode::TagMode::AnyOf, {city})}); },
         // A lone condition and an All group holding only it are the same.
         [&]() { browser.setFilters(ActiveFilters{FilterNode::group(FilterNode::GroupOp::All, {beachTag()})}); }},
    };
    // The steps run one at a time from an unmodified view, so each kind of change has to be
    // noticed by itself.
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        EXPECT_TRUE(browser.selectedViewIsModified());
        change.undo();
        EXPECT_FALSE(browser.selectedViewIsModified());
    }
}

TEST_F(BrowserStateViewsTest, ResetBringsBackTheStoredFiltersAndLook)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    browser.setSidebarSelection(SidebarSelection::view(beachView));
    // Layout, sort and filters are all moved away from the stored view, so that one reset has to
    // bring back all three.
    browser.setLayout(BrowserLayout::Grid);
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Size, true));
    browser.setFilters(textFilter(QStringLiteral("city")));
    ASSERT_TRUE(browser.selectedViewIsModified());
    // Read after the changes above, so that the difference measured later comes from the reset
    // alone.
    const int revision = browser.tableColumns().menuRevision();

    browser.resetSelectedView();
    EXPECT_FALSE(browser.selectedViewIsModified());
    EXPECT_EQ(browser.layout(), BrowserLayout::Table);
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Name, true));
    EXPECT_EQ(browser.filters(), ActiveFilters{beachTag()});
    // Clips C and A carry the beach tag, here by name ascending. On the Library shelf the same tag
    // lists A alone, because C is not on that shelf.
    EXPECT_EQ(listed(browser), QStringLiteral("C A"));
    // The reset counts as a single change to the column menu, however many settings it restored.
    EXPECT_EQ(browser.tableColumns().menuRevision(), revision + 1);
}

TEST_F(BrowserStateViewsTest, ResettingAViewWithTextOpensItInRelevanceOrder)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser(BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    browser.setFilters(textFilter(QStringLiteral("beach")));
    // The view is saved while Relevance is in force over the default sort, so its record holds
    // newest import first.
    browser.saveCurrentFiltersAsView(QStringLiteral("Beaches"));
    // Choosing a sort while the text filter stays replaces Relevance, and this choice does count
    // as a modification.
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Name, true));
    ASSERT_TRUE(browser.selectedViewIsModified());

    browser.resetSelectedView();
    // Resetting follows the same path as opening the view: the stored sort goes beneath and
    // Relevance goes on top because the predicate has text. Restoring the record's sort literally
    // would show newest import first here.
    EXPECT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);
    EXPECT_EQ(browser.sortBeforeRelevance(), ClipSortOrder::newestImportFirst());
    EXPECT_FALSE(browser.selectedViewIsModified());
}

TEST_F(BrowserStateViewsTest, UpdatingAnotherRowsViewDropsThisWindowsMemoryOfIt)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    const SidebarSelection viewRow = SidebarSelection::view(beachView);
    browser.setSidebarSelection(viewRow);
    browser.setLayout(BrowserLayout::Grid); // unsaved, remembered in the row
    TableColumnState *oldColumns = browser.viewColumns().value(beachView);
    ASSERT_NE(oldColumns, nullptr);

    // From the sidebar, while the Library shelf is current.
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::Library));
    // These become the view's new contents: duration descending, the mountain tag, and the Library
    // shelf's own Grid layout.
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Duration, false));
    browser.setFilters(ActiveFilters{FilterNode::tags(places, FilterNode::TagMode::AnyOf, {mountain})});
    // The view passed in is not the current row. The update takes the Library shelf's filters and
    // look, while the window stays where it is.
    browser.updateViewWithCurrentFilters(*storedView(beachView));
    // What the row remembered is now older than the record. If it were kept, opening the row would
    // bring back the old look instead of the updated view.
    EXPECT_FALSE(browser.rowStates().contains(viewRow));
    EXPECT_FALSE(browser.viewColumns().contains(beachView));

    browser.setSidebarSelection(viewRow);
    EXPECT_EQ(browser.filters().predicate,
              std::optional<FilterNode>(FilterNode::tags(places, FilterNode::TagMode::AnyOf, {mountain})));
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Duration, false));
    EXPECT_EQ(browser.layout(), BrowserLayout::Grid); // the Library shelf's look, now the view's
    EXPECT_EQ(listed(browser), QStringLiteral("B"));
    EXPECT_NE(browser.viewColumns().value(beachView), oldColumns);
    // The remembered state and the record now agree, so the reopened view starts unmodified.
    EXPECT_FALSE(browser.selectedViewIsModified());
}

TEST_F(BrowserStateViewsTest, ABlankNameSavesNothing)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    browser.setFilters(ActiveFilters{beachTag()});
    // Three spaces trim down to an empty name, so the call ends without saving, and the row and
    // filters stay as they were.
    browser.saveCurrentFiltersAsView(QStringLiteral("   "));
    // The one view counted is the fixture's beachView.
    EXPECT_EQ(store->savedViews().size(), 1);
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(browser.filters(), ActiveFilters{beachTag()});
}

TEST_F(BrowserStateViewsTest, TheBuilderStartsWithADefaultConditionAndDropsItUntouched)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    // The builder begins with an All group around one tag condition that has no tags chosen yet.
    const FilterNode starting =
        FilterNode::group(FilterNode::GroupOp::All, {FilterNode::tags(places, FilterNode::TagMode::AnyOf, {})});

    browser.openFilterBuilder();
    EXPECT_TRUE(browser.showFilterBuilder());
    EXPECT_EQ(browser.filters().predicate, std::optional<FilterNode>(starting));
    // The filter still equals the starting one, so closing removes it altogether and leaves no
    // empty condition behind.
    browser.closeFilterBuilder();
    EXPECT_FALSE(browser.showFilterBuilder());
    EXPECT_FALSE(browser.filters().predicate.has_value());

    // A changed condition stays after closing.
    browser.openFilterBuilder();
    browser.setFilters(ActiveFilters{FilterNode::group(FilterNode::GroupOp::All, {beachTag()})});
    browser.closeFilterBuilder();
    EXPECT_TRUE(browser.filters().predicate.has_value());
    EXPECT_EQ(listed(browser), QStringLiteral("A"));
}

// The builder's edits as a person makes them: opening it, picking another
// property or a text subject before any value leaves the list as it is (no
// reload starts); choosing a tag narrows it, and a new row beside it that
// narrows nothing yet does not read it again.
TEST_F(BrowserStateViewsTest, BuilderEditsThatNarrowNothingDoNotReload)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    // The unfiltered list is kept as the baseline for the last checks, which expect a blank
    // condition to bring it back in full.
    const QString everything = listed(browser);
    int reloads = 0;
    // The signal reports the start and the end of a reload, so only the change to true is counted.
    QObject::connect(&browser, &BrowserState::isReloadingChanged, &browser, [&]() {
        if (browser.isReloading())
            ++reloads;
    });
    // The first row's condition after choosing `subject` in the picker.
    const auto pick = [&](const ConditionSubject &subject) {
        const QList<FilterNode> rows = browser.filters().predicate->topLevelConditions();
        const std::optional<FilterNode> picked =
            ConditionSubject::conditionFor(subject, rows.first(), store->fields(), QDateTime::currentDateTime());
        ASSERT_TRUE(picked.has_value());
        browser.setFilters(ActiveFilters{FilterNode::group(FilterNode::GroupOp::All, {*picked})});
    };
    const auto rows = [&](QList<FilterNode> children) {
        browser.setFilters(ActiveFilters{FilterNode::group(FilterNode::GroupOp::All, std::move(children))});
    };
    const FilterNode blankName = FilterNode::text(FilterNode::TextTarget::name(), FilterNode::TextMode::Fuzzy, {});
    struct Step
    {
        const char *what;
        std::function<void()> edit;
        bool reloads;
    };
    // The order matters, as each step edits the filter the previous one left. Removing the tag's
    // row reloads because the list widens again, though the blank name left behind narrows
    // nothing. The yes/no property reloads at once, as picking it already narrows the list.
    const Step steps[] = {
        {"Add filter", [&]() { browser.openFilterBuilder(); }, false},
        {"a text property picked", [&]() { pick(ConditionSubject::field(notes)); }, false},
        {"Name picked", [&]() { pick(ConditionSubject::of(ConditionSubject::Kind::Name)); }, false},
        {"a tag chosen", [&]() { rows({beachTag()}); }, true},
        {"a second row", [&]() { rows({beachTag(), blankName}); }, false},
        {"the tag's row removed", [&]() { rows({blankName}); }, true},
        {"a yes/no property picked", [&]() { pick(ConditionSubject::field(drone)); }, true},
    };
    for (const Step &step : steps) {
        reloads = 0;
        step.edit();
        // The count is read straight after the edit, without waiting, so a reload has to be
        // started within the edit itself.
        EXPECT_EQ(reloads > 0, step.reloads) << step.what;
        // A reload still running would already have announced its start, and the next step's own
        // could then go uncounted.
        waitForReload(browser);
    }
    rows({blankName});
    EXPECT_EQ(listed(browser), everything);
    rows({beachTag(), blankName});
    EXPECT_EQ(listed(browser), QStringLiteral("A"));
}

TEST_F(BrowserStateViewsTest, AddingATextConditionJoinsTheTopLevelOnce)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    const FilterNode blankText =
        FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Fuzzy, QString());
    // An Any group cannot simply take the text as a third child, since that would widen the
    // result. The expected filter wraps the whole group and the text together in an All group.
    const FilterNode anyOfTwo = FilterNode::group(
        FilterNode::GroupOp::Any, {beachTag(), FilterNode::tags(places, FilterNode::TagMode::AnyOf, {city})});

    browser.setFilters(ActiveFilters{anyOfTwo});
    browser.addTextCondition();
    EXPECT_TRUE(browser.showFilterBuilder());
    EXPECT_EQ(browser.filters().predicate,
              std::optional<FilterNode>(FilterNode::group(FilterNode::GroupOp::All, {anyOfTwo, blankText})));

    // The second call finds the blank text condition already at the top level, so the filter must
    // come out equal to this copy.
    const ActiveFilters before = browser.filters();
    browser.addTextCondition();
    EXPECT_EQ(browser.filters(), before);

    // With no filter: the starting condition, then the text.
    browser.clearFilters();
    EXPECT_FALSE(browser.showFilterBuilder());
    browser.addTextCondition();
    EXPECT_EQ(browser.filters().predicate,
              std::optional<FilterNode>(FilterNode::group(
                  FilterNode::GroupOp::All, {FilterNode::tags(places, FilterNode::TagMode::AnyOf, {}), blankText})));
}

TEST_F(BrowserStateViewsTest, ClearingFiltersEndsRelevanceOrder)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    // Set before any text is added, so this is the sort that must return when the filters are
    // cleared.
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Size, false));
    browser.addTextCondition();
    browser.setFilters(textFilter(QStringLiteral("forest")));
    ASSERT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);
    browser.clearFilters();
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Size, false));
    // The whole Library shelf by size, largest first, which shows that the list itself was sorted
    // again and not only the setting.
    EXPECT_EQ(listed(browser), QStringLiteral("F A B"));
}
