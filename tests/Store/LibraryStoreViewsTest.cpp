// Saved view operations of the store.
#include "Store/LibraryStoreEditFixture.h"

#include <QTimeZone>

using namespace frondel;
using namespace frondel::test;

namespace {

// Checks creating, updating, renaming and deleting saved views through the store. Each test
// compares three things: the rows in savedView, the title of the presented error, and the ordered
// log of store signals and window calls. The log matters because a change to a view should refresh
// the catalog and the counts, while clips are reloaded just in windows that showed a deleted view.
// Several tests delete rows with plain SQL to make the store act on a view that is gone.
class LibraryStoreViewsTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
    }

    // One line per view as name|predicate|layout, with ∅ for NULL. Ordering by id keeps the oldest
    // view at index 0, which the tests index by.
    QStringList viewRows() const
    {
        return rows(QStringLiteral("SELECT name, predicate, layout FROM savedView ORDER BY id"));
    }

    static ActiveFilters newClips()
    {
        return ActiveFilters{FilterNode::status(FilterNode::MatchOp::Equals, ClipStatus::New)};
    }
};

// A tree nested deeper than any stored filter may be read back.
FilterNode tooDeep()
{
    // Each pass wraps the tree in one more group with a single child, so the status leaf ends up
    // under kMaxDepth + 1 groups. With a limit of 3, that would be four groups around the leaf.
    FilterNode node = FilterNode::status(FilterNode::MatchOp::Equals, ClipStatus::New);
    for (int i = 0; i < FilterNode::kMaxDepth + 1; ++i)
        node = FilterNode::group(FilterNode::GroupOp::All, {node});
    return node;
}

TEST_F(LibraryStoreViewsTest, CreateViewStoresTheFiltersAndLookAndRepublishesTheCatalog)
{
    addBrowser(QStringLiteral("A"));
    ViewState look;
    look.layout = BrowserLayout::Table;
    look.sort = ClipSortOrder::newestImportFirst();

    // The name is trimmed before it is stored: "  Fresh\t" becomes "Fresh".
    const std::optional<SavedView> view = store->createView(QStringLiteral("  Fresh\t"), newClips(), look);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->id);
    EXPECT_EQ(view->createdAt, scheduler.now());
    // The filter is stored as its JSON text. The sort order is not among the columns read here; it
    // is covered by comparing the whole view below.
    EXPECT_EQ(viewRows(), QStringList{QStringLiteral("Fresh|%1|table").arg(
                              QString::fromUtf8(newClips().predicate->toJsonText()))});
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.catalogChanged"), QStringLiteral("A.reloadCounts")}))
        << "no window reloads its clips";
    // The view handed back must equal the one in the republished list, including id, creation time
    // and look.
    EXPECT_EQ(store->savedViews().value(0), *view);

    // Names need not be unique; no filter is stored as NULL.
    EXPECT_TRUE(store->createView(QStringLiteral("Fresh"), ActiveFilters{}));
    // Without a look the layout is NULL as well, so this row has ∅ in both places.
    EXPECT_EQ(viewRows().value(1), QStringLiteral("Fresh|∅|∅"));

    // A name that is empty after trimming creates no view, so the row count stays at two.
    EXPECT_EQ(store->createView(QStringLiteral(" \t "), newClips()), std::nullopt);
    EXPECT_EQ(viewRows().size(), 2);
}

TEST_F(LibraryStoreViewsTest, AFilterThatCannotBeStoredFailsInsteadOfSavingNoFilter)
{
    // Two ways a filter can fail to be stored: too many nested groups, and a date condition whose
    // date is invalid. An empty filter is also stored as NULL, so a failed conversion must not end
    // up looking like one.
    const struct
    {
        const char *label;
        FilterNode tree;
    } cases[] = {
        {"nested too deep", tooDeep()},
        {"invalid date", FilterNode::date(FilterNode::DateField::Created, FilterNode::DateOp::OnOrAfter, QDateTime(),
                                          QDateTime())},
    };
    // This view has a valid filter, which the failing updates below must leave as it is.
    const std::optional<SavedView> kept = store->createView(QStringLiteral("Kept"), newClips());
    ASSERT_TRUE(kept);
    for (const auto &c : cases) {
        // Clearing the error first ties the title checked next to this call and not to the one
        // before.
        store->setPresentedError(std::nullopt);
        EXPECT_EQ(store->createView(QStringLiteral("Broken"), ActiveFilters{c.tree}), std::nullopt) << c.label;
        EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Save View")) << c.label;

        store->setPresentedError(std::nullopt);
        store->updateView(*kept, ActiveFilters{c.tree});
        EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Update View")) << c.label;
        // A single row proves both halves: "Broken" was not inserted, and the update did not touch
        // the predicate of "Kept".
        EXPECT_EQ(viewRows(), QStringList{QStringLiteral("Kept|%1|∅").arg(*kept->predicate)}) << c.label;
    }
}

TEST_F(LibraryStoreViewsTest, UpdateViewReplacesTheFilterAndKeepsTheLookUnlessGiven)
{
    SavedView view = *store->createView(QStringLiteral("Fresh"), newClips());
    ViewState look;
    look.layout = BrowserLayout::Table;
    // Empty filters replace the stored predicate with NULL, and the look that is passed sets the
    // layout.
    store->updateView(view, ActiveFilters{}, look);
    EXPECT_EQ(viewRows(), QStringList{QStringLiteral("Fresh|∅|table")});

    // The copy from createView predates the update, so the current view is fetched before it is
    // updated again.
    view = store->savedViews().value(0);
    store->updateView(view, newClips());
    // No look was passed this time, so "table" must survive. Section 2 onwards of
    // name|predicate|layout is the layout.
    EXPECT_EQ(viewRows().value(0).section(QLatin1Char('|'), 2), QStringLiteral("table"));
    EXPECT_FALSE(store->presentedError());

    // The row is removed behind the store's back, so the update finds nothing to change. That has
    // to be reported as an error, not pass as a success.
    execute(QStringLiteral("DELETE FROM savedView"));
    takeLog();
    store->updateView(view, newClips());
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Update View"));
    // The error is the sole event: a failed update republishes neither the catalog nor the counts.
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.presentedErrorChanged")}));
}

TEST_F(LibraryStoreViewsTest, RenameView)
{
    const SavedView view = *store->createView(QStringLiteral("Fresh"), newClips());
    takeLog();
    // The same name, the same name with spaces around it, and a blank name are all ignored,
    // without an event or an error.
    for (const QString &name : {QStringLiteral("Fresh"), QStringLiteral(" Fresh "), QStringLiteral("  ")}) {
        store->renameView(view, name);
        EXPECT_TRUE(takeLog().isEmpty()) << name.toStdString();
    }
    store->renameView(view, QStringLiteral(" Sunsets "));
    EXPECT_EQ(store->savedViews().value(0).name, QStringLiteral("Sunsets"));

    // As with an update, renaming a view whose row is gone is an error.
    execute(QStringLiteral("DELETE FROM savedView"));
    store->renameView(view, QStringLiteral("Other"));
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Rename View"));
}

TEST_F(LibraryStoreViewsTest, DeleteViewMovesItsWindowsToTheLibraryShelf)
{
    const SavedView view = *store->createView(QStringLiteral("Fresh"), newClips());
    const SidebarSelection row = SidebarSelection::view(*view.id);
    FakeBrowser &a = addBrowser(QStringLiteral("A"));
    FakeBrowser &b = addBrowser(QStringLiteral("B"));
    FakeBrowser &c = addBrowser(QStringLiteral("C"));
    // A and B show the view that is about to be deleted; C shows another shelf and must stay
    // there.
    a.setSidebarSelection(row);
    b.setSidebarSelection(row);
    c.setSidebarSelection(SidebarSelection::shelf(Shelf::Archive));
    takeLog();

    store->deleteView(view);
    // The windows are handled one after another. Each drops what it remembers for the view's row
    // and columns, but only A and B get a new selection and a reload. The catalog signal and the
    // counts follow once the last window is done.
    EXPECT_EQ(lines(takeLog()), lines({
                                    QStringLiteral("A.removeRowState"),
                                    QStringLiteral("A.removeViewColumns"),
                                    QStringLiteral("A.setSidebarSelection"),
                                    QStringLiteral("A.reload"),
                                    QStringLiteral("B.removeRowState"),
                                    QStringLiteral("B.removeViewColumns"),
                                    QStringLiteral("B.setSidebarSelection"),
                                    QStringLiteral("B.reload"),
                                    QStringLiteral("C.removeRowState"),
                                    QStringLiteral("C.removeViewColumns"),
                                    QStringLiteral("store.catalogChanged"),
                                    QStringLiteral("A.reloadCounts"),
                                    QStringLiteral("B.reloadCounts"),
                                    QStringLiteral("C.reloadCounts"),
                                }));
    EXPECT_EQ(a.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(c.sidebarSelection(), SidebarSelection::shelf(Shelf::Archive));
    EXPECT_TRUE(viewRows().isEmpty());

    // Just DELETE is blocked, so creating the next view still works.
    failWrites(QStringLiteral("savedView"), QStringLiteral("DELETE"));
    const SavedView other = *store->createView(QStringLiteral("Other"), newClips());
    takeLog();
    store->deleteView(other);
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Delete View"));
    // No window is touched when the delete fails; otherwise windows would lose the state of a view
    // that still exists.
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.presentedErrorChanged")}));
}

} // namespace
