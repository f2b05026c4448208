// The welcome screen: recent libraries with their state on disk, opening,
// locating and removing them, Return, and folders dropped on the window.
#include "Harness/AppTestFixture.h"

#include "Library/RecentLibraries.h"
#include "Views/App/MainView.h"
#include "Views/App/RecentLibraryRow.h"
#include "Views/App/RootView.h"
#include "Views/App/WelcomeView.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace frondel::test {
namespace {

// Drives the welcome screen through its rows, buttons, keys and drops, and reads the outcome from
// the store, the recent list and the recorded panels and alerts. Most tests note libraries as
// opened before they open the window, so the view finds them on its first drawing. Opening,
// closing or removing a library can change the rows and the widget shown, so the tests call
// settle() before looking at these and fetch the rows again instead of keeping old pointers.
class WelcomeViewTest : public AppFixture
{
protected:
    WelcomeView *welcome(BrowserWindow *window) const { return window->rootView()->welcomeView(); }

    // Paths come in the order shown, so comparing the list checks the sorting as well as the
    // content.
    static QStringList rowPaths(WelcomeView *view)
    {
        QStringList paths;
        for (RecentLibraryRow *row : view->rows())
            paths << row->folderPath();
        return paths;
    }
};

TEST_F(WelcomeViewTest, WithoutRecentsThereIsNoListAndReturnAsksForANewLibrary)
{
    BrowserWindow *window = openWindow();
    WelcomeView *view = welcome(window);

    EXPECT_FALSE(view->isRecentListShown());
    EXPECT_TRUE(view->rows().isEmpty());
    QTest::keyClick(view, Qt::Key_Return);
    // Return only leaves a request in the store. No library is opened, and the request has no
    // folder because none has been picked yet.
    EXPECT_FALSE(store->hasLibrary());
    ASSERT_TRUE(store->newLibraryRequest());
    EXPECT_FALSE(store->newLibraryRequest()->folder);
}

TEST_F(WelcomeViewTest, AMissingFolderIsMarkedAndCannotBeOpened)
{
    const QString present = makeLibrary(QStringLiteral("present"));
    const QString missing = makeLibrary(QStringLiteral("missing"));
    RecentLibraries::noteOpened(present);
    RecentLibraries::noteOpened(missing); // newest first
    // Deleted after being noted and before the window opens: the entry stays in the list while its
    // folder is gone.
    QDir(missing).removeRecursively();

    BrowserWindow *window = openWindow();
    WelcomeView *view = welcome(window);
    // A missing folder keeps its place by time of opening, so it is still row 0, above the one
    // that is present.
    ASSERT_EQ(rowPaths(view), (QStringList{missing, present}));
    RecentLibraryRow *gone = view->rows().at(0);
    RecentLibraryRow *there = view->rows().at(1);

    EXPECT_TRUE(view->isRecentListShown());
    EXPECT_TRUE(gone->isMissingBadgeShown());
    EXPECT_FALSE(gone->locateButton()->isHidden());
    EXPECT_FALSE(gone->openButton()->isEnabled());
    // Being newest is not enough to be the default button; the row must also be openable.
    EXPECT_FALSE(gone->isDefaultButton());
    EXPECT_FALSE(there->isMissingBadgeShown());
    EXPECT_TRUE(there->locateButton()->isHidden());
    EXPECT_TRUE(there->openButton()->isEnabled());

    // The newest is missing: Return opens nothing, and with recents it
    // does not ask for a new library either.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(store->hasLibrary());
    EXPECT_FALSE(store->newLibraryRequest());

    // A folder that comes back shows as present when the list is redrawn.
    Library::openOrCreate(missing);
    // The row pointers taken above are not used after this call; the rows are read from the view
    // again.
    view->reloadRecents();
    EXPECT_FALSE(view->rows().at(0)->isMissingBadgeShown());
    EXPECT_TRUE(view->rows().at(0)->isDefaultButton());
}

TEST_F(WelcomeViewTest, OpeningARecentLibrarySwitchesEveryWindowAndClosingSwitchesBack)
{
    const QString older = makeLibrary(QStringLiteral("older"));
    const QString newer = makeLibrary(QStringLiteral("newer"));
    RecentLibraries::noteOpened(older);
    RecentLibraries::noteOpened(newer);
    BrowserWindow *window = openWindow();

    // Return opens the newest.
    QTest::keyClick(welcome(window), Qt::Key_Return);
    ASSERT_TRUE(store->hasLibrary());
    // The library noted last is the newest, so it is row 0 and the one Return acts on.
    EXPECT_EQ(store->library()->rootPath(), newer);
    EXPECT_EQ(window->rootView()->currentWidget(), window->rootView()->mainView());

    store->close();
    settle();
    EXPECT_EQ(window->rootView()->currentWidget(), welcome(window));

    // A click on the older row's open button.
    QTest::mouseClick(welcome(window)->rows().at(1)->openButton(), Qt::LeftButton);
    ASSERT_TRUE(store->hasLibrary());
    EXPECT_EQ(store->library()->rootPath(), older);
    store->close();
    settle();
    // Opening a library moves its entry to the front, so the order {newer, older} has become
    // {older, newer}.
    EXPECT_EQ(rowPaths(welcome(window)), (QStringList{older, newer}));
}

TEST_F(WelcomeViewTest, RemovingAnEntryLeavesTheFolderAndTheRowGoesAtOnce)
{
    const QString library = makeLibrary();
    RecentLibraries::noteOpened(library);
    BrowserWindow *window = openWindow();
    ASSERT_EQ(welcome(window)->rows().size(), 1);

    // The button belongs to the row that its own click takes away, so nothing from that row is
    // used afterwards.
    QTest::mouseClick(welcome(window)->rows().first()->removeButton(), Qt::LeftButton);
    settle();

    EXPECT_TRUE(welcome(window)->rows().isEmpty());
    EXPECT_FALSE(welcome(window)->isRecentListShown());
    EXPECT_TRUE(RecentLibraries::all().isEmpty());
    // Only the entry goes; the database on disk is still there.
    EXPECT_TRUE(QFileInfo::exists(library + QStringLiteral("/library.db")));
}

TEST_F(WelcomeViewTest, LocatingAMovedLibrary)
{
    const QString old = makeLibrary(QStringLiteral("Trips"));
    RecentLibraries::noteOpened(old);
    const QString moved = old + QStringLiteral("-moved");
    // A rename keeps library.db, so the same library now exists under the new path while the entry
    // still names the old one.
    QDir().rename(old, moved);
    const QString notALibrary = makeTempDir(QStringLiteral("other"));
    writeFile(notALibrary + QStringLiteral("/clip.mov"), "x");
    BrowserWindow *window = openWindow();
    RecentLibraryRow *row = welcome(window)->rows().first();

    // Cancel: nothing changes.
    row->locate();
    // No answer has been queued at this point, which the fake panel treats as a cancel, but it
    // still records what it was asked.
    ASSERT_EQ(panels.asked.size(), 1u);
    EXPECT_EQ(panels.asked.front().message, QStringLiteral(u"Where is \u201c%1\u201d now?").arg(QFileInfo(old).fileName()));
    EXPECT_EQ(panels.asked.front().prompt, QStringLiteral("Open"));
    EXPECT_TRUE(panels.asked.front().canChooseDirectories);
    EXPECT_FALSE(panels.asked.front().canChooseFiles);
    EXPECT_EQ(RecentLibraries::all(), QStringList{old});

    // A folder without library.db: refused, the entry stays.
    panels.answers.push_back({notALibrary});
    // The same row can be used again because the cancel left the list as it was.
    row->locate();
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("That folder isn't a library"));
    EXPECT_EQ(store->presentedError()->message, QStringLiteral("Pick the folder that holds library.db."));
    EXPECT_EQ(RecentLibraries::all(), QStringList{old});
    EXPECT_FALSE(store->hasLibrary());
    // Cleared so that the refusal does not carry over into the successful attempt.
    store->setPresentedError(std::nullopt);
    settle();

    // The library where it is now: opened, listed first, the old entry gone.
    panels.answers.push_back({moved});
    welcome(window)->rows().first()->locate();
    settle();
    ASSERT_TRUE(store->hasLibrary());
    EXPECT_EQ(store->library()->rootPath(), moved);
    // Exactly one entry: the new path takes the place of the old one and is not added beside it.
    EXPECT_EQ(RecentLibraries::all(), QStringList{moved});
}

TEST_F(WelcomeViewTest, LocatingToALibraryThatFailsToOpenKeepsTheOldEntry)
{
    const QString old = makeLibrary(QStringLiteral("Trips"));
    RecentLibraries::noteOpened(old);
    QDir(old).removeRecursively();
    const QString broken = makeTempDir(QStringLiteral("broken"));
    // The file has the right name, so the folder passes the library.db check that refused the one
    // in the test above, and the failure comes only when the database is opened.
    writeFile(broken + QStringLiteral("/library.db"), "this is not a database, only text that fills a page");
    BrowserWindow *window = openWindow();

    panels.answers.push_back({broken});
    welcome(window)->rows().first()->locate();
    settle();

    EXPECT_FALSE(store->hasLibrary());
    // This failure reaches the user as an alert, whereas a folder that is not a library sets the
    // store's presented error.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().title, QStringLiteral("Couldn't Open Library"));
    // The old entry may be dropped only after the new place has opened. Otherwise a failed attempt
    // would lose the user's way back to the library.
    EXPECT_TRUE(RecentLibraries::all().contains(old));
}

TEST_F(WelcomeViewTest, ADroppedFolderGoesThroughTheOpenPanelRules)
{
    const QString library = makeLibrary();
    const QString other = makeTempDir(QStringLiteral("other"));
    writeFile(other + QStringLiteral("/clip.mov"), "x");
    BrowserWindow *window = openWindow();
    WelcomeView *view = welcome(window);

    // An empty drop is not taken, hence false. The refused file below still returns true: the
    // result says that the drop was handled, not that a library was opened.
    EXPECT_FALSE(view->dropPaths({}));

    // A file: refused.
    EXPECT_TRUE(view->dropPaths({other + QStringLiteral("/clip.mov")}));
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("That folder isn't a library"));
    // Without this the last check could not tell an error from the second drop from the one left
    // by the first.
    store->setPresentedError(std::nullopt);
    settle();

    // Two folders dropped at once: the first is used.
    EXPECT_TRUE(view->dropPaths({library, other}));
    ASSERT_TRUE(store->hasLibrary());
    EXPECT_EQ(store->library()->rootPath(), library);
    // The second folder holds no library.db, so trying it as well would have left an error here.
    EXPECT_FALSE(store->presentedError().has_value());
}

} // namespace
} // namespace frondel::test
