// Sidebar rows and their looks: relevance order coming and going with text,
// the three memories of a row's look, choosing rows, two windows.
#include "Harness/BrowserStateFixture.h"

#include "Browser/TableColumnState.h"

#include <QFile>

using namespace frondel;
using namespace frondel::test;

namespace {

// Drives browser windows over a small library of clips A to F and checks which row, look, filters
// and clips each window ends up with. Every test opens a library before adding a window, because
// windows read their shelf looks from the shared store. A change made in a window is compared in
// two places: what the window now shows, and what the store's preferences hold for the shelf. SQL
// run through execute() goes past the windows, so it shows up only after a reload.
class BrowserStateRowsTest : public BrowserStateFixture
{
protected:
    // Reads the look from the store's preferences, not from a window, so a test can tell what was
    // saved from what is merely on screen.
    ViewState storedLook(Shelf shelf) const { return store->prefs().view(shelf); }
};

// The order of a shelf whose sort was never changed, and the one resetView() returns to. On the
// All shelf it lists F E D C B A.
const ClipSortOrder kNewestFirst = ClipSortOrder::newestImportFirst();

} // namespace

TEST_F(BrowserStateRowsTest, TextTurnsRelevanceOnAndItsRemovalBringsTheSortBack)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    // False means descending. F still comes last in the A B F expected below, just as it follows B
    // and A when the restart test sorts durations ascending, so the one order is not simply the
    // other reversed.
    const ClipSortOrder byDuration = sortBy(ClipSortKey::Kind::Duration, false);
    browser.setSortOrder(byDuration);
    EXPECT_EQ(storedLook(Shelf::Library).sort, byDuration);

    browser.setFilters(textFilter(QStringLiteral("sunset")));
    EXPECT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);
    // The duration sort has to be kept aside while relevance is active: it is what the window goes
    // back to once the text is gone.
    EXPECT_EQ(browser.sortBeforeRelevance(), byDuration);
    EXPECT_EQ(storedLook(Shelf::Library).sort, byDuration) << "relevance is never stored";

    // Another text keeps relevance; blank text counts as none.
    browser.setFilters(textFilter(QStringLiteral("walk")));
    EXPECT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);
    browser.setFilters(textFilter(QStringLiteral("   ")));
    EXPECT_EQ(browser.sortOrder(), byDuration);
    EXPECT_EQ(listed(browser), QStringLiteral("A B F"));

    // A sort picked by hand while the text is there stays when it goes.
    const ClipSortOrder byName = sortBy(ClipSortKey::Kind::Name, true);
    browser.setFilters(textFilter(QStringLiteral("sunset")));
    // Picking a sort by hand ends relevance although the text remains. Clearing the filters
    // afterwards must not bring byDuration back over this newer choice.
    browser.setSortOrder(byName);
    browser.setFilters(ActiveFilters{});
    EXPECT_EQ(browser.sortOrder(), byName);
    EXPECT_EQ(storedLook(Shelf::Library).sort, byName);
}

TEST_F(BrowserStateRowsTest, ARowComesBackWithItsFiltersInRelevanceOrder)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Size, true));
    browser.setFilters(textFilter(QStringLiteral("beach")));

    // Filters belong to the row they were set on, so the All shelf opens without the beach text
    // and in its own default order.
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    EXPECT_FALSE(browser.filters().predicate.has_value());
    EXPECT_EQ(browser.sortOrder(), kNewestFirst);
    EXPECT_EQ(listed(browser), QStringLiteral("F E D C B A"));

    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(browser.filters(), textFilter(QStringLiteral("beach")));
    EXPECT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);
    EXPECT_EQ(listed(browser), QStringLiteral("A"));
    // The window shows relevance again, but the stored sort must still be the size sort. Otherwise
    // removing the text would have nothing to return to.
    EXPECT_EQ(storedLook(Shelf::Library).sort, sortBy(ClipSortKey::Kind::Size, true));

    // Removing the text returns to the shelf's own sort.
    browser.setFilters(ActiveFilters{});
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Size, true));
}

TEST_F(BrowserStateRowsTest, TagAndValueRowsShareTheAllShelfLook)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    // A tag row has no look of its own: the sort and layout set here are written to the All shelf,
    // and the Library shelf keeps its defaults.
    browser.setSidebarSelection(SidebarSelection::tag(beach));
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Name, false));
    browser.setLayout(BrowserLayout::Table);
    EXPECT_EQ(storedLook(Shelf::All).sort, sortBy(ClipSortKey::Kind::Name, false));
    EXPECT_EQ(storedLook(Shelf::All).layout, BrowserLayout::Table);
    EXPECT_EQ(storedLook(Shelf::Library), ViewState::defaultState());
    // Compares addresses, not contents: the tag row must use the very same column state object as
    // the All shelf, so that a change made through one is seen through the other.
    EXPECT_EQ(&browser.tableColumns(), &browser.shelfColumns(Shelf::All));

    browser.setSidebarSelection(SidebarSelection::boolValue(drone, true));
    EXPECT_EQ(browser.layout(), BrowserLayout::Table);
    EXPECT_EQ(listed(browser), QStringLiteral("A D"));
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Name, false));
    // Asks for the layout of a row that is not the current one. A rating row answers with the All
    // shelf's table layout without being entered.
    EXPECT_EQ(browser.layout(SidebarSelection::scaleAtLeast(rating, 3)), BrowserLayout::Table);
}

TEST_F(BrowserStateRowsTest, ASavedViewKeepsItsUnsavedLookInItsRowOnly)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    const SidebarSelection view = SidebarSelection::view(beachView);
    // Before the view is ever entered, its layout comes from the saved view itself, which says
    // table.
    EXPECT_EQ(browser.layout(view), BrowserLayout::Table);

    browser.setSidebarSelection(view);
    EXPECT_EQ(browser.layout(), BrowserLayout::Table);
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Name, true));
    EXPECT_EQ(listed(browser), QStringLiteral("C A")); // archived clips stay out of views
    browser.setLayout(BrowserLayout::Grid);
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Name, false));
    EXPECT_EQ(browser.layout(), BrowserLayout::Grid);
    EXPECT_EQ(storedLook(Shelf::All), ViewState::defaultState()) << "a view's look never reaches a shelf";

    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    EXPECT_EQ(browser.layout(), BrowserLayout::Grid);
    // The view's changed layout is remembered by the window after leaving the row, while the saved
    // view in the store, checked next, still says table.
    EXPECT_EQ(browser.layout(view), BrowserLayout::Grid);
    EXPECT_EQ(store->savedViews().first().layout, QStringLiteral("table"));

    browser.setSidebarSelection(view);
    EXPECT_EQ(browser.layout(), BrowserLayout::Grid);
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Name, false));
    // With the name sort turned descending, the C A from the first visit becomes A C, so the list
    // itself follows the remembered look.
    EXPECT_EQ(listed(browser), QStringLiteral("A C"));
}

TEST_F(BrowserStateRowsTest, AShelfLookSurvivesARestartThroughItsSettingsFile)
{
    openFixtureLibrary();
    {
        // The inner scope ends this reference before browsers.clear() destroys the window it
        // refers to.
        BrowserState &browser = addBrowser();
        browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
        browser.setLayout(BrowserLayout::Table);
        browser.setSortOrder(sortBy(ClipSortKey::Kind::Duration, true));
        browser.setFilters(textFilter(QStringLiteral("sunset"))); // relevance stays out of the file
    }
    QFile settings(libraryPath + QStringLiteral("/settings.jsonc"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    EXPECT_TRUE(text.contains("\"allView\"")) << text.toStdString();
    EXPECT_FALSE(text.contains("relevance")) << text.toStdString();

    // A new process: no store, no window, the preferences read afresh.
    browsers.clear();
    store.reset();
    AppSettings::load(std::nullopt);
    makeStore();
    store->open(libraryPath);
    // Asks for the All shelf explicitly. A window added without a request starts on the Library
    // shelf, whose look was not changed here.
    BrowserState &browser = addBrowser(BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    EXPECT_EQ(browser.layout(), BrowserLayout::Table);
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Duration, true));
    EXPECT_EQ(listed(browser), QStringLiteral("B C A D E F"));
    EXPECT_FALSE(browser.filters().predicate.has_value()) << "filters live in the window only";
}

TEST_F(BrowserStateRowsTest, TwoWindowsKeepTheirOwnRowsAndFiltersAndShareShelfLooks)
{
    openFixtureLibrary();
    BrowserState &first = addBrowser();
    BrowserState &second = addBrowser();
    first.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    first.setFilters(textFilter(QStringLiteral("sunset")));
    second.setFilters(ActiveFilters{FilterNode::tags(places, FilterNode::TagMode::AnyOf, {mountain})});
    // Selects a clip in the first window only; the second window's selection is expected to stay
    // empty.
    first.click(QStringLiteral("E"), {});

    EXPECT_EQ(first.sidebarSelection(), SidebarSelection::shelf(Shelf::All));
    EXPECT_EQ(second.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(listed(first), QStringLiteral("E A"));
    EXPECT_EQ(listed(second), QStringLiteral("B"));
    EXPECT_TRUE(second.selectedItemIDs().isEmpty());

    // A write reloads both, each with its own row and filters.
    store->reload();
    EXPECT_EQ(listed(first), QStringLiteral("E A"));
    EXPECT_EQ(listed(second), QStringLiteral("B"));

    // The All shelf's look is shared: the second window shows it there.
    first.setLayout(BrowserLayout::Table);
    second.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    EXPECT_EQ(second.layout(), BrowserLayout::Table);
    // The second window's mountain filter stays behind on its Library row, and the first window's
    // text on the All shelf does not come along with the shared look.
    EXPECT_FALSE(second.filters().predicate.has_value());
    EXPECT_EQ(first.filters(), textFilter(QStringLiteral("sunset")));
}

TEST_F(BrowserStateRowsTest, RowsChosenQuicklyEnterOnlyTheLast)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    QList<SidebarSelection> entered;
    // Records the row at each change signal, so a brief visit to the All shelf would be caught
    // even though the final row is Archive.
    QObject::connect(&browser, &BrowserState::sidebarSelectionChanged, &browser,
                     [&]() { entered.append(browser.sidebarSelection()); });

    // Unlike setSidebarSelection(), choose() only marks the row as pending here. The current row
    // stays Library until the event loop has run, and a second choice replaces the first.
    browser.choose(SidebarSelection::shelf(Shelf::All));
    browser.choose(SidebarSelection::shelf(Shelf::Archive));
    EXPECT_EQ(browser.pendingSidebarSelection(), SidebarSelection::shelf(Shelf::Archive));
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));

    ASSERT_TRUE(waitUntil([&]() { return !browser.pendingSidebarSelection(); }));
    EXPECT_EQ(entered, QList<SidebarSelection>{SidebarSelection::shelf(Shelf::Archive)});
    EXPECT_EQ(listed(browser), QStringLiteral("E"));

    // The current row with nothing pending: not even a reload, so a change
    // behind the window's back stays unseen.
    execute(QStringLiteral("UPDATE mediaItem SET status = 'archive' WHERE id = 'A'"));
    browser.choose(SidebarSelection::shelf(Shelf::Archive));
    EXPECT_FALSE(browser.pendingSidebarSelection().has_value());
    // Gives a reload that was wrongly queued the chance to run. Without this, the old list would
    // prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(browser), QStringLiteral("E"));

    // Choosing the current row while another is pending cancels the other
    // and reloads.
    browser.choose(SidebarSelection::shelf(Shelf::All));
    browser.choose(SidebarSelection::shelf(Shelf::Archive));
    ASSERT_TRUE(waitUntil([&]() { return !browser.pendingSidebarSelection(); }));
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::shelf(Shelf::Archive));
    // A was moved to the archive by the SQL above, so its appearance proves that the reload took
    // place. E comes first as the newer import.
    EXPECT_EQ(listed(browser), QStringLiteral("E A"));
}

TEST_F(BrowserStateRowsTest, ChoosingInALibraryWithoutClipsSwitchesAtOnce)
{
    makeStore();
    store->open(makeTempDir(QStringLiteral("empty-library")));
    BrowserState &browser = addBrowser();
    // No waiting here: the row must have changed, with nothing pending, by the time choose()
    // returns.
    browser.choose(SidebarSelection::shelf(Shelf::Archive));
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::shelf(Shelf::Archive));
    EXPECT_FALSE(browser.pendingSidebarSelection().has_value());
}

TEST_F(BrowserStateRowsTest, ResetViewStoresTheDefaultLookAndKeepsTheFilters)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    const ActiveFilters mountains{FilterNode::tags(places, FilterNode::TagMode::AnyOf, {mountain, beach})};
    browser.setLayout(BrowserLayout::Table);
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Name, true));
    browser.setFilters(mountains);
    ViewState wrappedLook;
    wrappedLook.wrapped = {QStringLiteral("description")};
    wrappedLook.columns = QStringLiteral("{\"visibility\":{\"status\":\"visible\"}}");
    // Puts wrapped and customized columns in place, and the assertion after it confirms they took.
    // Otherwise the empty column state after the reset could pass without the reset doing
    // anything.
    browser.tableColumns().take(wrappedLook);
    ASSERT_TRUE(browser.tableColumns().json().has_value());

    browser.resetView();
    EXPECT_EQ(storedLook(Shelf::Library), ViewState::defaultState());
    EXPECT_EQ(browser.layout(), BrowserLayout::Grid);
    EXPECT_EQ(browser.sortOrder(), kNewestFirst);
    // Filters are not part of a look, so the reset leaves them. Both tags still count: B and A are
    // listed, while mountain alone gives just B in the two-window test.
    EXPECT_EQ(browser.filters(), mountains);
    EXPECT_EQ(listed(browser), QStringLiteral("B A"));
    const TableColumnState &columns = browser.tableColumns();
    EXPECT_FALSE(columns.json().has_value());
    EXPECT_TRUE(columns.wrapped().isEmpty());
    // The customization taken above made this column visible, so finding it hidden shows that the
    // default visibility is back.
    EXPECT_FALSE(columns.customization().isShown(QStringLiteral("status")));
    EXPECT_FALSE(columns.customization().isShown(QStringLiteral("aiStatus")));
}

TEST_F(BrowserStateRowsTest, TagNamesAreDisplayNamesInPlainOrder)
{
    openFixtureLibrary();
    // The lowercase name tells plain order from one that ignores case: "b" sorts after "P", so
    // "beach day" follows "People" instead of standing next to "Beach".
    execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (%1, 'beach day')").arg(places));
    execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) "
                           "SELECT 'C', id FROM fieldOption WHERE name = 'beach day'"));
    // The new tag was written by SQL, so the store's catalog is read again before the window looks
    // up names in it.
    store->reloadCatalog();
    BrowserState &browser = addBrowser(BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    // index() gives an optional that is dereferenced unchecked, so the clip must be listed. C is
    // not on the Library shelf, which is why the window opens on All.
    const LibraryEntry c = browser.items()[*browser.index(QStringLiteral("C"))];
    EXPECT_EQ(browser.tagNames(c), (QStringList{QStringLiteral("Places: Beach"), QStringLiteral("Places: People"),
                                                QStringLiteral("Places: beach day")}));
    const LibraryEntry f = browser.items()[*browser.index(QStringLiteral("F"))];
    EXPECT_TRUE(browser.tagNames(f).isEmpty());
}
