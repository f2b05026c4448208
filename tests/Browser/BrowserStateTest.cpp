// A window's state from its request, through library changes, as a page
// window, and as the receiver of page-window requests and imports.
#include "Harness/BrowserStateFixture.h"

#include "Browser/TableColumnState.h"
#include "Support/WindowOpener.h"

#include <QJsonDocument>

using namespace frondel;
using namespace frondel::test;

namespace {

// Checks what a BrowserState holds after it is built from a request and after the library beneath
// it changes. Browser windows come from the fixture's addBrowser and page windows from
// addPageWindow, and both kinds share one store, so an opened library, a reload or a new active
// browser ID reaches them through it. Tests that edit rows with raw SQL follow the edit with a
// reload before they look at a window again. The recording opener takes the place of real windows
// and notes which clip pages were asked for.
class RecordingOpener final : public WindowOpener
{
public:
    void openBrowserWindow(const BrowserRequest &) override {}
    // Ids are appended in call order with repeats kept, so a test can tell how many windows were
    // asked for as well as which.
    void openPageWindow(const PageRequest &request) override { pages.append(request.id); }
    void openSettings() override {}
    QStringList pages;
};

class BrowserStateTest : public BrowserStateFixture
{
protected:
    // Every call makes a new window ID, so two requests for the same shelf still describe
    // different windows. A missing select or page argument means the request asks for none.
    static BrowserRequest request(Shelf shelf, std::optional<QString> select = std::nullopt,
                                  std::optional<QString> page = std::nullopt)
    {
        return BrowserRequest{QUuid::createUuid(), shelf, std::move(select), std::move(page)};
    }

    // The fixture's browsers list owns the window. The returned reference outlives later
    // additions, because the list holds pointers and not the states themselves.
    BrowserState &addPageWindow(const QString &clipId)
    {
        browsers.push_back(std::make_unique<BrowserState>(*store, PageRequest{clipId, false}));
        return *browsers.back();
    }
};

} // namespace

TEST_F(BrowserStateTest, AWindowWithoutALibraryStartsEmptyOnTheLibraryShelf)
{
    // The store is made without opening a library, which is what sets this test apart from those
    // that start with openFixtureLibrary.
    makeStore();
    BrowserState &browser = addBrowser();
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(browser.sortOrder(), ClipSortOrder::newestImportFirst());
    EXPECT_EQ(browser.layout(), BrowserLayout::Grid);
    EXPECT_FALSE(browser.filters().predicate.has_value());
    EXPECT_TRUE(browser.items().isEmpty());
    EXPECT_EQ(browser.sidebarCounts(), SidebarCounts{});
    EXPECT_TRUE(browser.selectedItemIDs().isEmpty());
    // Nothing here calls setActiveBrowserID: the first window to register becomes the active one
    // by itself.
    EXPECT_EQ(store->activeBrowserID(), browser.id());
    for (const Shelf shelf : allCases<Shelf>())
        EXPECT_EQ(browser.shelfColumns(shelf).shelf(), shelf);
    // The starting columns depend on the shelf: the status column is hidden on Library and shown
    // on All.
    EXPECT_FALSE(browser.shelfColumns(Shelf::Library).customization().isShown(QStringLiteral("status")));
    EXPECT_TRUE(browser.shelfColumns(Shelf::All).customization().isShown(QStringLiteral("status")));
}

TEST_F(BrowserStateTest, ARequestChoosesTheRowTheSelectionAndThePage)
{
    openFixtureLibrary();
    // An empty selected string means that nothing may be selected; the two optionals use nullopt
    // for no scroll and no page.
    struct Case
    {
        BrowserRequest request;
        SidebarSelection row;
        QString selected;
        std::optional<QString> scrolledTo;
        std::optional<QString> page;
    };
    // Clip Q is not in the library, while C exists but is not on the Library shelf. A select of Q
    // still moves the window to All, with nothing selected there; a page for Q does not open at
    // all, whereas one for C does.
    const Case cases[] = {
        {request(Shelf::InProgress), SidebarSelection::shelf(Shelf::InProgress), "", std::nullopt, std::nullopt},
        // A clip to select moves the window to the All shelf.
        {request(Shelf::Archive, QStringLiteral("A")), SidebarSelection::shelf(Shelf::All), "A", QStringLiteral("A"),
         std::nullopt},
        {request(Shelf::Library, QStringLiteral("Q")), SidebarSelection::shelf(Shelf::All), "", std::nullopt,
         std::nullopt},
        {request(Shelf::Library, std::nullopt, QStringLiteral("B")), SidebarSelection::shelf(Shelf::Library), "B",
         std::nullopt, QStringLiteral("B")},
        // A page the row does not list opens without selecting anything.
        {request(Shelf::Library, std::nullopt, QStringLiteral("C")), SidebarSelection::shelf(Shelf::Library), "",
         std::nullopt, QStringLiteral("C")},
        {request(Shelf::Library, std::nullopt, QStringLiteral("Q")), SidebarSelection::shelf(Shelf::Library), "",
         std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // The trace prints the request as JSON, so a failing check inside the loop shows which
        // case it belongs to.
        SCOPED_TRACE(QJsonDocument(c.request.toJson()).toJson(QJsonDocument::Compact).toStdString());
        BrowserState &browser = addBrowser(c.request);
        EXPECT_EQ(browser.sidebarSelection(), c.row);
        EXPECT_EQ(sorted(browser.selectedItemIDs()), c.selected);
        // Lead and anchor must both sit on the selected clip, so that a following shift-click or
        // arrow key has a place to start from.
        if (!c.selected.isEmpty()) {
            EXPECT_EQ(browser.leadSelectionID(), c.selected);
            EXPECT_EQ(browser.selectionAnchorID(), c.selected);
        }
        // Only a select request scrolls. Opening page B selects B in the row but leaves the scroll
        // target empty.
        EXPECT_EQ(browser.scrollTarget() ? std::optional<QString>(browser.scrollTarget()->id) : std::nullopt,
                  c.scrolledTo);
        EXPECT_EQ(browser.page() ? std::optional<QString>(browser.page()->id) : std::nullopt, c.page);
        if (c.page) {
            ASSERT_TRUE(browser.pageEntry().has_value());
            EXPECT_EQ(browser.pageEntry()->id(), *c.page);
            EXPECT_FALSE(browser.page()->edit);
        }
    }
}

// Each piece of window state is first given a value that differs from a fresh window's, then
// another library is opened and each piece is read again.
TEST_F(BrowserStateTest, ALibraryChangeStartsTheWindowAfresh)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    BrowserState &withPage = addBrowser(request(Shelf::Library, std::nullopt, QStringLiteral("A")));
    BrowserState &page = addPageWindow(QStringLiteral("B"));
    ASSERT_TRUE(withPage.page().has_value());
    browser.setSidebarSelection(SidebarSelection::view(beachView));
    browser.setLayout(BrowserLayout::Grid);
    browser.click(QStringLiteral("C"), {});
    browser.requestImport({QStringLiteral("/tmp/a.mov")});
    browser.setPendingDeletion(BrowserState::PendingDeletion{{QStringLiteral("C")}});
    browser.setPreviewItemID(QStringLiteral("C"));
    browser.openFilterBuilder();
    page.setSortOrder(ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Name), true});
    // The address is kept to show later that the shelf's column object itself survives, not merely
    // an equal one.
    const TableColumnState *libraryColumns = &browser.shelfColumns(Shelf::Library);
    // Without these two asserts the isEmpty checks after the library change could pass with
    // nothing ever having been stored.
    ASSERT_FALSE(browser.rowStates().isEmpty());
    ASSERT_FALSE(browser.viewColumns().isEmpty());

    // The new directory holds no clips, so the empty list and the zero count below come from the
    // other library.
    const QString other = makeTempDir(QStringLiteral("other-library"));
    store->open(other);
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    EXPECT_TRUE(browser.selectedItemIDs().isEmpty());
    EXPECT_FALSE(withPage.page().has_value());
    EXPECT_TRUE(withPage.selectedItemIDs().isEmpty());
    EXPECT_FALSE(browser.pendingImport().has_value());
    EXPECT_FALSE(browser.pendingDeletion().has_value());
    EXPECT_FALSE(browser.previewItemID().has_value());
    EXPECT_FALSE(browser.showFilterBuilder());
    EXPECT_FALSE(browser.filters().predicate.has_value());
    EXPECT_TRUE(browser.rowStates().isEmpty());
    EXPECT_TRUE(browser.viewColumns().isEmpty());
    // Column state for a shelf lives as long as the window, so references to it stay valid. Column
    // state for a view is dropped, as views belong to the library that was left.
    EXPECT_EQ(&browser.shelfColumns(Shelf::Library), libraryColumns);
    EXPECT_TRUE(browser.items().isEmpty());
    EXPECT_EQ(browser.sidebarCounts().all, 0);

    // A page window only loses its page.
    EXPECT_FALSE(page.page().has_value());
    EXPECT_EQ(page.sortOrder(), (ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Name), true}));
}

TEST_F(BrowserStateTest, APageWindowFollowsItsClipAndListsNothing)
{
    openFixtureLibrary();
    BrowserState &page = addPageWindow(QStringLiteral("B"));
    EXPECT_TRUE(page.isPageWindow());
    ASSERT_TRUE(page.pageEntry().has_value());
    EXPECT_EQ(page.pageEntry()->clip.name, QStringLiteral("Mountain sunrise"));
    EXPECT_TRUE(page.items().isEmpty());
    EXPECT_EQ(page.sidebarCounts(), SidebarCounts{});

    // The SQL goes straight to the database, so the window learns of the new name through the
    // reload that follows.
    execute(QStringLiteral("UPDATE mediaItem SET name = 'Alpine sunrise' WHERE id = 'B'"));
    store->reload();
    EXPECT_EQ(page.pageEntry()->clip.name, QStringLiteral("Alpine sunrise"));
    EXPECT_TRUE(page.items().isEmpty());

    // A sort change saves nothing into the shelf's look.
    page.setSortOrder(ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Name), true});
    EXPECT_EQ(store->prefs().view(Shelf::Library), ViewState::defaultState());

    execute(QStringLiteral("DELETE FROM mediaItem WHERE id = 'B'"));
    store->reload();
    EXPECT_FALSE(page.page().has_value());
    EXPECT_FALSE(page.pageEntry().has_value());

    // An unknown clip leaves the page empty from construction on, the same end state as a clip
    // deleted later.
    BrowserState &missing = addPageWindow(QStringLiteral("Q"));
    EXPECT_FALSE(missing.page().has_value());
}

TEST_F(BrowserStateTest, ABrowsersPageClosesWhenItsClipGoes)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser(request(Shelf::Library, std::nullopt, QStringLiteral("A")));
    ASSERT_TRUE(browser.pageEntry().has_value());
    execute(QStringLiteral("DELETE FROM mediaItem WHERE id = 'A'"));
    // The store is not reloaded here, so it is this window's own re-read that finds the row gone
    // and closes the page.
    browser.reloadPageEntry();
    EXPECT_FALSE(browser.page().has_value());
    EXPECT_FALSE(browser.pageEntry().has_value());
}

TEST_F(BrowserStateTest, OnlyTheActiveBrowserOpensARequestedPage)
{
    RecordingOpener opener;
    // The installed opener is a local variable, so it has to be uninstalled before the test
    // returns. The checks in between are EXPECTs, which let a failing test still reach that last
    // line.
    WindowOpener::install(&opener);
    openFixtureLibrary();
    BrowserState &first = addBrowser();
    BrowserState &second = addBrowser();
    BrowserState &page = addPageWindow(QStringLiteral("A"));
    const PageRequest request{QStringLiteral("C"), false};

    // The first state registered became the active browser.
    EXPECT_TRUE(first.actOnOpenPageWindow(request));
    EXPECT_FALSE(second.actOnOpenPageWindow(request));

    store->setActiveBrowserID(second.id());
    EXPECT_FALSE(first.actOnOpenPageWindow(request));
    EXPECT_TRUE(second.actOnOpenPageWindow(request));

    // While a page window is key, no window acts.
    store->setActiveBrowserID(page.id());
    EXPECT_FALSE(first.actOnOpenPageWindow(request));
    EXPECT_FALSE(second.actOnOpenPageWindow(request));
    EXPECT_FALSE(page.actOnOpenPageWindow(request));

    // Seven calls were made and two returned true, once for each browser while it was active. Two
    // entries show that the five refusals opened nothing.
    EXPECT_EQ(opener.pages, (QStringList{QStringLiteral("C"), QStringLiteral("C")}));
    WindowOpener::install(nullptr);
}

TEST_F(BrowserStateTest, AnImportRequestReplacesTheOnePending)
{
    makeStore();
    BrowserState &browser = addBrowser();
    // An empty list of paths is no request, so nothing becomes pending.
    browser.requestImport({});
    EXPECT_FALSE(browser.pendingImport().has_value());

    browser.requestImport({QStringLiteral("/media/one.mov")});
    // The ID is copied out because the next request replaces the pending object. A new ID for each
    // request lets two of them be told apart even when their paths match.
    const QUuid first = browser.pendingImport()->id;
    browser.requestImport({QStringLiteral("/media/two.mov"), QStringLiteral("/media/folder")});
    ASSERT_TRUE(browser.pendingImport().has_value());
    EXPECT_NE(browser.pendingImport()->id, first);
    // The second request replaces the first and is not merged with it: one.mov is gone from the
    // paths.
    EXPECT_EQ(browser.pendingImport()->paths,
              (QStringList{QStringLiteral("/media/two.mov"), QStringLiteral("/media/folder")}));
}
