// The clip area of the main window: the sidebar and the grid of the
// window's browser state, clicks on cards, the empty state and file drops.
#include "Harness/AppTestFixture.h"
#include "Harness/AppLaunch.h"
#include "Harness/ReloadWait.h"

#include "Browser/BrowserState.h"
#include "Views/Browser/BrowserClipArea.h"
#include "Views/Browser/BrowserPlaceholder.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableView.h"
#include "Views/Browser/FilterBar.h"
#include "Views/Sheets/ImportSheet.h"
#include "Views/App/MainView.h"
#include "Views/Editor/MediaWindowController.h"
#include "Views/App/RootView.h"
#include "Views/Sidebar/SidebarModel.h"
#include "Views/Sidebar/SidebarView.h"

#include <QApplication>
#include <QMimeData>
#include <QToolButton>
#include <QTest>
#include <QTreeView>
#include <QUrl>

namespace frondel::test {
namespace {

// These tests send real mouse, key and drop events to the main window and check that they reach
// the window's browser state and come back to the grid. A click in the sidebar changes the chosen
// row, the browser reads that row's list off the GUI thread, and the grid's model then shows the
// result. For that reason list contents are mostly awaited with a time limit instead of being
// checked at once. Test data is either written through the open store or put into the library
// before the window is launched, and a direct database write needs a reload, or a list read later,
// to become visible.
class BrowserGridWiringTest : public AppFixture
{
protected:
    static MainView *mainView(BrowserWindow *window) { return window->rootView()->mainView(); }

    // Keeps the model's order, so comparing the result checks the sorting as well as the contents.
    static QStringList gridIDs(const ClipGridModel &model)
    {
        QStringList ids;
        for (const LibraryEntry &entry : model.entries())
            ids << entry.clip.id;
        return ids;
    }

    // Writes past the store, so a list already on show keeps the old status until it is read
    // again.
    void setStatus(const QString &id, const QString &status)
    {
        store->library()->database()->write([&](Connection &c) {
            c.execute(QStringLiteral("UPDATE mediaItem SET status = ? WHERE id = ?"), status, id);
        });
    }
};

TEST_F(BrowserGridWiringTest, TheWindowShowsTheSidebarAndTheRowsClipsAndClicksSelectInTheBrowser)
{
    store->open(makeLibrary());
    const QString a = addClip(QStringLiteral("Harbour at dawn"), QStringLiteral("harbour.mov"));
    const QString b = addClip(QStringLiteral("Market"), QStringLiteral("market.mov"));
    const QString c = addClip(QStringLiteral("Night bus"), QStringLiteral("bus.mov"));
    // The clip b gets no status here, which keeps it out of the Library shelf but not out of All.
    // Both updates come before the window opens, so its first list already reflects them.
    setStatus(a, QStringLiteral("ready"));
    setStatus(c, QStringLiteral("ready"));
    BrowserWindow *window = openWindow();
    window->resize(1400, 900);
    window->show();
    settle();
    MainView *view = mainView(window);
    ASSERT_NE(view, nullptr);
    BrowserState &browser = window->browser();

    auto *sidebar = qobject_cast<SidebarView *>(view->sidebar());
    ASSERT_NE(sidebar, nullptr);
    EXPECT_TRUE(sidebar->isVisible());
    BrowserClipArea *area = view->clipArea();
    ASSERT_NE(area, nullptr);
    ClipGridView *grid = area->grid();
    EXPECT_TRUE(grid->isVisible());
    EXPECT_FALSE(area->showsPlaceholder());

    // The Library shelf lists the ready clips, newest import first.
    ASSERT_TRUE(waitUntil([&] { return gridIDs(*area->model()) == QStringList{c, a}; }, 2000))
        << gridIDs(*area->model()).join(u' ').toStdString();

    // A click on a card selects that clip in the window's state, and the
    // card shows it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(area->model()->index(1)).center());
    // The list is c, a at this point, so row 1 is a.
    EXPECT_EQ(browser.selectedItemIDs(), QSet<QString>{a});
    EXPECT_TRUE(area->model()->index(1).data(ClipGridModel::IsSelectedRole).toBool());
    EXPECT_FALSE(area->model()->index(0).data(ClipGridModel::IsSelectedRole).toBool());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      grid->visualRect(area->model()->index(0)).center());
    // With Ctrl held the click adds row 0 to the selection instead of replacing it.
    EXPECT_EQ(browser.selectedItemIDs(), (QSet<QString>{a, c}));

    // Choosing the All shelf in the sidebar lists every clip in the grid.
    QTreeView &list = sidebar->list();
    const QModelIndex all = sidebar->model().indexOf(SidebarSelection::shelf(Shelf::All));
    ASSERT_TRUE(all.isValid());
    // Item views take mouse events on their viewport, and visualRect gives coordinates in it, so
    // the click is sent there and not to the view itself.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(all).center());
    ASSERT_TRUE(waitUntil([&] { return gridIDs(*area->model()) == (QStringList{c, b, a}); }, 2000))
        << gridIDs(*area->model()).join(u' ').toStdString();

    // A clip edited behind the grid's back shows after the store's reload.
    setStatus(b, QStringLiteral("archive"));
    store->reload();
    const QModelIndex archiveRow = sidebar->model().indexOf(SidebarSelection::shelf(Shelf::Archive));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(archiveRow).center());
    ASSERT_TRUE(waitUntil([&] { return gridIDs(*area->model()) == QStringList{b}; }, 2000));
    // The clips a and c were selected before, and neither is in the archive row. A selection left
    // over from the old row would let Delete act on clips the user can't see.
    EXPECT_TRUE(browser.selectedItemIDs().isEmpty());

    // Double click opens the page; Delete asks to move the selection to the Trash.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(area->model()->index(0)).center());
    // Key events go to the widget named here, but the focus is set as well so that the grid is in
    // the state it would have under a real key press.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete);
    // The key only records a pending deletion naming the clip. Nothing has been removed from the
    // library yet.
    ASSERT_TRUE(browser.pendingDeletion().has_value());
    EXPECT_EQ(browser.pendingDeletion()->ids, QSet<QString>{b});
}

TEST_F(BrowserGridWiringTest, TheLayoutSwitchShowsTheChosenLayoutAtOnceWhenTheLibraryOpensAfterTheWindow)
{
    // As at every launch: the window is built and shown first, and its
    // first showing reopens the last library.
    // A saved view kept from an earlier session, and one saved in this one.
    const QString path = makeLibrary();
    SavedView kept;
    {
        // The library lives in its own block, so this handle is gone before the launch opens the
        // same path.
        const Library library = Library::openOrCreate(path);
        addClipTo(library, QStringLiteral("Harbour at dawn"), QStringLiteral("harbour.mov"));
        addClipTo(library, QStringLiteral("Market"), QStringLiteral("market.mov"));
        kept.name = QStringLiteral("Portrait beach");
        kept.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
        kept.setViewState(ViewState::defaultState());
        library.database()->write([&](Connection &c) { kept.insert(c); });
    }
    // The insert fills in the id, which the sidebar rows below need to find this view.
    ASSERT_TRUE(kept.id);
    BrowserWindow *window = launch(*windows, *store, path);
    ASSERT_TRUE(store->hasLibrary());
    MainView *view = mainView(window);
    ASSERT_NE(view, nullptr);
    BrowserClipArea *area = view->clipArea();
    BrowserState &browser = window->browser();

    auto *sidebar = qobject_cast<SidebarView *>(view->sidebar());
    QTreeView &list = sidebar->list();
    // Clicks a sidebar row and waits until its list is really in the grid: first for the row to be
    // entered, then for the reload, then for the model. An ASSERT that fails in here leaves only
    // the lambda, so the test goes on and reports further failures.
    const auto chooseRow = [&](const SidebarSelection &row) {
        const QModelIndex index = sidebar->model().indexOf(row);
        ASSERT_TRUE(index.isValid());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
        // The row is entered a turn later; its list is read after that.
        ASSERT_TRUE(waitUntil([&] { return browser.sidebarSelection() == row && !browser.pendingSidebarSelection(); },
                              2000));
        ASSERT_TRUE(waitForReload(browser));
        // Two is right for each row used here, since the library holds two clips and neither saved
        // view filters any out.
        ASSERT_TRUE(waitUntil([&] { return area->model()->entries().size() == 2; }, 2000));
    };
    // The table is asked about first, so if both layouts were visible at once the answer would be
    // table and a check for grid would fail.
    const auto shown = [&]() -> QString {
        if (area->table()->isVisible())
            return QStringLiteral("table");
        return area->grid()->isVisible() ? QStringLiteral("grid") : QStringLiteral("neither");
    };
    // Finds the segment by its object name, so the names passed in must match those the filter bar
    // gives its buttons.
    const auto press = [&](const char *button) {
        auto *segment = view->filterBar()->findChild<QToolButton *>(QString::fromLatin1(button));
        ASSERT_NE(segment, nullptr) << button;
        QTest::mouseClick(segment, Qt::LeftButton);
        settle();
    };

    chooseRow(SidebarSelection::shelf(Shelf::All));
    // Created while the window is up, so this view enters the sidebar later than the kept one,
    // which was there from the launch.
    const std::optional<SavedView> saved = store->createView(QStringLiteral("Night market"), ActiveFilters{});
    ASSERT_TRUE(saved && saved->id);
    settle();
    for (const SidebarSelection &row : {SidebarSelection::shelf(Shelf::All), SidebarSelection::view(*kept.id),
                                        SidebarSelection::view(*saved->id)}) {
        SCOPED_TRACE(row.kind() == SidebarSelection::Kind::View ? "saved view " + std::to_string(row.viewId())
                                                                 : std::string("shelf"));
        chooseRow(row);
        // Each row is left in table layout by the end of its pass, yet the next one opens as a
        // grid. The layout is therefore kept for each row and not carried over from the row
        // before.
        EXPECT_EQ(shown(), QStringLiteral("grid"));
        press("table");
        // The state and the visible widget are checked separately, because the state could change
        // while the old layout stays on screen.
        EXPECT_EQ(browser.layout(), BrowserLayout::Table);
        EXPECT_EQ(shown(), QStringLiteral("table"));
        press("grid");
        EXPECT_EQ(shown(), QStringLiteral("grid"));
        // Ends on the table, which is not the layout the rows started with, so the checks after
        // the loop can tell a remembered choice from the default.
        press("table");
        EXPECT_EQ(shown(), QStringLiteral("table"));
    }
    // Back on each row, its own choice shows.
    chooseRow(SidebarSelection::shelf(Shelf::All));
    EXPECT_EQ(shown(), QStringLiteral("table"));
    chooseRow(SidebarSelection::view(*kept.id));
    EXPECT_EQ(shown(), QStringLiteral("table"));
}

TEST_F(BrowserGridWiringTest, SpaceWithNothingSelectedPreviewsTheFirstClipAlone)
{
    // A new user's first key: the window as launched, nothing selected.
    const QString path = makeLibrary();
    QString first;
    {
        const Library library = Library::openOrCreate(path);
        addClipTo(library, QStringLiteral("Harbour at dawn"), QStringLiteral("harbour.mov"));
        // Market is added last, and the list puts the newest import first, so this is the clip
        // expected in row 0.
        first = addClipTo(library, QStringLiteral("Market"), QStringLiteral("market.mov"));
        // There is no WHERE clause, so both clips become ready and appear in the shelf the window
        // starts on.
        library.database()->write(
            [](Connection &c) { c.execute(QStringLiteral("UPDATE mediaItem SET status = 'ready'")); });
    }
    BrowserWindow *window = launch(*windows, *store, path);
    BrowserClipArea *area = mainView(window)->clipArea();
    ASSERT_TRUE(waitUntil([&] { return area->model()->entries().size() == 2; }, 2000));
    activate(window);
    BrowserState &browser = window->browser();
    ASSERT_TRUE(browser.selectedItemIDs().isEmpty());

    // The test never sets the focus itself. The launch and activation have to put it on the grid,
    // or a new user's first key would go elsewhere.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, area->grid()) << focused->metaObject()->className();
    QTest::keyClick(focused, Qt::Key_Space);
    settle();
    // The key both selects the clip and previews it, and the set of one shows that the second clip
    // was not taken along.
    EXPECT_EQ(browser.selectedItemIDs(), QSet<QString>{first});
    EXPECT_EQ(browser.previewItemID(), first);
    EXPECT_TRUE(MediaWindowController::quickView().isVisible());
    // The quick view is one shared window that outlives this test, so it is closed here to keep it
    // from showing in the next.
    MediaWindowController::quickView().close();
}

TEST_F(BrowserGridWiringTest, AnEmptyListShowsThePlaceholderUntilClipsArrive)
{
    store->open(makeLibrary());
    BrowserWindow *window = openWindow();
    window->show();
    settle();
    BrowserClipArea *area = mainView(window)->clipArea();
    ASSERT_NE(area, nullptr);
    // The message shows once the first list has been read (off the GUI
    // thread, so perhaps after the settle under load).
    ASSERT_TRUE(waitUntil([&] { return area->showsPlaceholder(); }, 2000));
    EXPECT_TRUE(area->placeholder()->isVisible());
    // Default inputs describe the plain empty case, so the expected title comes from the same
    // function as the real one and no wording is repeated here.
    const BrowserEmptyState expected = BrowserEmptyState::of(BrowserEmptyState::Inputs{});
    EXPECT_EQ(area->placeholder()->state().title, expected.title);

    const QString id = addClip(QStringLiteral("Harbour"), QStringLiteral("harbour.mov"));
    setStatus(id, QStringLiteral("ready"));
    // Both writes above are unknown to the list on show, and this reload is what replaces the
    // placeholder with the grid.
    store->reload();
    ASSERT_TRUE(waitUntil([&] { return !area->showsPlaceholder(); }, 2000));
    EXPECT_EQ(gridIDs(*area->model()), QStringList{id});
    EXPECT_TRUE(area->grid()->isVisible());
}

// Until a library's first list is read, the list is not known to be empty:
// no empty-library or empty-row message shows meanwhile. Once read, an
// empty list's message stays up while it is read again.
TEST_F(BrowserGridWiringTest, NoEmptyMessageShowsWhileALibrarysFirstListIsRead)
{
    const QString withClip = makeLibrary();
    store->open(withClip);
    const QString id = addClip(QStringLiteral("Harbour"), QStringLiteral("harbour.mov"));
    setStatus(id, QStringLiteral("ready"));
    // Opening the empty library replaces the one with the clip, so the window starts on a list
    // that is truly empty.
    store->open(makeLibrary());
    BrowserWindow *window = openWindow();
    window->show();
    settle();
    ASSERT_NE(mainView(window), nullptr);
    BrowserClipArea *area = mainView(window)->clipArea();
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->showsPlaceholder()) << "an empty library, read";
    window->browser().reload();
    // Checked with no settle in between, so it sees the area while the second read may still be
    // under way.
    EXPECT_TRUE(area->showsPlaceholder()) << "read again: the message stays";

    store->open(withClip);
    ASSERT_NE(mainView(window), nullptr);
    // The area is fetched again because the switch of library may have given the window a new main
    // view, which would leave the old pointer dangling.
    area = mainView(window)->clipArea();
    ASSERT_NE(area, nullptr);
    // Makes sure the read is still going. If it had already finished, the check on the next line
    // would pass without testing the waiting state, so nothing before this may run the event loop.
    ASSERT_TRUE(window->browser().isReloading());
    EXPECT_FALSE(area->showsPlaceholder()) << "the list is being read";
    ASSERT_TRUE(waitForReload(window->browser()));
    EXPECT_FALSE(area->showsPlaceholder());
    EXPECT_EQ(gridIDs(*area->model()), QStringList{id});
}

TEST_F(BrowserGridWiringTest, FilesDroppedOnTheClipAreaGoToTheImportSheetAndOurOwnFilesDoNot)
{
    store->open(makeLibrary());
    const QString inside = addClip(QStringLiteral("Harbour"), QStringLiteral("harbour.mov"));
    BrowserWindow *window = openWindow();
    window->show();
    settle();
    MainView *view = mainView(window);
    BrowserClipArea *area = view->clipArea();
    BrowserState &browser = window->browser();

    const QString outsideDir = makeTempDir(QStringLiteral("drops"));
    const QString outside = outsideDir + QStringLiteral("/boat.mov");
    writeFile(outside, "video");
    QString insidePath;
    // The stored path is read from the library's own record, so the drop below carries the file's
    // real place inside the library.
    store->library()->database()->read([&](Connection &c) {
        insidePath = originalPath(*MediaItem::fetchOne(c, inside));
    });

    // Plays a drag in the order Qt delivers it, enter and then drop. A refused enter ends it with
    // false, since Qt sends no drop to a widget that did not accept the drag. The mime data lives
    // on the stack, so both events are sent synchronously while it exists.
    const auto drop = [&](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = area->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(area, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(area, &dropped);
        return dropped.isAccepted();
    };

    // A file from the library itself is refused; the sheet does not open.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(insidePath)}));
    // Gives a sheet that was wrongly requested the time to appear before its absence is checked.
    settle();
    EXPECT_FALSE(browser.pendingImport().has_value());

    // An outside file (with the library's own one left out) opens the sheet.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(insidePath), QUrl::fromLocalFile(outside)}));
    ASSERT_TRUE(waitUntil([&] { return browser.pendingImport().has_value(); }, 2000));
    // Two files were dropped and one path arrives, so the library's own file is filtered out
    // without the whole drop being refused.
    EXPECT_EQ(browser.pendingImport()->paths, QStringList{outside});
    // The pending import is only state in the browser. This second wait checks that the main view
    // answers it by creating the sheet.
    ASSERT_TRUE(waitUntil([&] { return view->importSheet() != nullptr; }, 2000));
}

} // namespace
} // namespace frondel::test
