// The menu bar: enable rules, opening and closing through the menus, Open
// Recent with Clear Menu, and text editing first.
#include "AppTestFixture.h"

#include "Library/RecentLibraries.h"
#include "Views/AppMenus.h"
#include "Views/BrowserStateStandIn.h"
#include "Views/MainView.h"
#include "Views/WelcomeView.h"
#include "Views/RootView.h"
#include "Views/SettingsWindow.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

namespace frondel::test {
namespace {

using Command = AppMenus::Command;

// The helpers turn the menu bar's state into plain text, so one comparison covers several commands
// at once and a failure prints the whole state instead of a single false flag.
class MenuCommandsTest : public AppFixture
{
protected:
    // "New Window, Open Library…, Open Recent, Close Library" as on or off.
    static QString enabledStates(AppMenus *menus)
    {
        const auto mark = [](const QString &name, bool on) {
            return name + (on ? QStringLiteral("+") : QStringLiteral("-"));
        };
        // Open Recent is a submenu, so its switch is the menu's own menuAction(), while the other
        // three are plain commands looked up by their Command value.
        return QStringList{mark(QStringLiteral("new"), menus->action(Command::NewWindow)->isEnabled()),
                           mark(QStringLiteral("open"), menus->action(Command::OpenLibrary)->isEnabled()),
                           mark(QStringLiteral("recent"), menus->openRecentMenu()->menuAction()->isEnabled()),
                           mark(QStringLiteral("close"), menus->action(Command::CloseLibrary)->isEnabled())}
            .join(QLatin1Char(' '));
    }

    static QStringList titles(const QList<QAction *> &actions)
    {
        QStringList list;
        // A separator is spelled out as "---", so the comparison also fixes where it stands in the
        // menu.
        for (QAction *action : actions)
            list << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return list;
    }
};

TEST_F(MenuCommandsTest, EnableRulesFollowTheLibraryTheJobSlotAndTheRecentList)
{
    BrowserWindow *window = openWindow();
    AppMenus *menus = window->menus();

    // With no library and an empty recent list, opening a library is the one thing left to do.
    EXPECT_EQ(enabledStates(menus), QStringLiteral("new- open+ recent- close-"));

    const QString library = makeLibrary();
    store->open(library);
    // Opening through the store also fills the recent list, which is why "recent" turns on
    // together with "new" and "close".
    EXPECT_EQ(enabledStates(menus), QStringLiteral("new+ open+ recent+ close+"));

    // A job takes the slot and shows its progress.
    std::shared_ptr<void> job = LibraryStoreTestAccess::takeJobSlot(*store);
    LibraryStoreTestAccess::setImportProgress(*store, LibraryStore::ImportProgress{});
    settle();
    // New Window depends on the open library alone and stays on during the job, while the three
    // commands that would change the library are held back.
    EXPECT_EQ(enabledStates(menus), QStringLiteral("new+ open- recent- close-"));
    // A disabled command does nothing, also by its shortcut.
    menus->action(Command::CloseLibrary)->trigger();
    // QAction::trigger() emits nothing while the action is disabled, so the library must still be
    // open after the call above.
    EXPECT_TRUE(store->hasLibrary());
    LibraryStoreTestAccess::endJob(*store, job);
    settle();
    EXPECT_EQ(enabledStates(menus), QStringLiteral("new+ open+ recent+ close+"));

    store->close();
    // Closing takes away what needs an open library but keeps the recent entry, so the state
    // differs from the one at the start by "recent+".
    EXPECT_EQ(enabledStates(menus), QStringLiteral("new- open+ recent+ close-"));
}

TEST_F(MenuCommandsTest, OpeningAndClosingThroughTheMenus)
{
    const QString library = makeLibrary(QStringLiteral("Shoots"));
    BrowserWindow *window = openWindow();
    AppMenus *menus = window->menus();

    // The folder choice is queued first, because triggering Open Library asks for it at once.
    panels.answers.push_back({library});
    menus->action(Command::OpenLibrary)->trigger();
    settle();
    ASSERT_TRUE(store->hasLibrary());
    // Comparing the whole list proves two things: the panel was asked for exactly once, and it
    // belonged to this window.
    EXPECT_EQ(panels.windows, std::vector<QObject *>{window});
    EXPECT_EQ(window->rootView()->currentWidget(), window->rootView()->mainView());
    // The title is the last part of the library's path, not the full path.
    EXPECT_EQ(window->windowTitle(), QFileInfo(library).fileName());

    menus->action(Command::CloseLibrary)->trigger();
    settle();
    EXPECT_FALSE(store->hasLibrary());
    EXPECT_EQ(window->rootView()->currentWidget(), window->rootView()->welcomeView());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Frondel"));
    // The next launch starts at the welcome screen; the library stays recent.
    EXPECT_EQ(RecentLibraries::all(), QStringList{library});
}

TEST_F(MenuCommandsTest, OpenRecentListsEachFolderAndClearMenuEmptiesIt)
{
    // Two libraries in folders of the same name.
    const QString first = makeTempDir(QStringLiteral("a")) + QStringLiteral("/Clips");
    const QString second = makeTempDir(QStringLiteral("b")) + QStringLiteral("/Clips");
    Library::openOrCreate(first);
    Library::openOrCreate(second);
    // The newest entry comes first in the menu, so after these two calls the second library is at
    // index 0 and the first at index 1.
    RecentLibraries::noteOpened(first);
    RecentLibraries::noteOpened(second);
    BrowserWindow *window = openWindow();
    AppMenus *menus = window->menus();

    QList<QAction *> items = menus->openRecentItems();
    // Both entries read "Clips", so the titles can't show which is which; the root paths checked
    // after each trigger do that.
    EXPECT_EQ(titles(items), (QStringList{QStringLiteral("Clips"), QStringLiteral("Clips"), QStringLiteral("---"),
                                          QStringLiteral("Clear Menu")}));
    items.at(1)->trigger();
    ASSERT_TRUE(store->hasLibrary());
    EXPECT_EQ(store->library()->rootPath(), first);

    // Opening the first library moved it to the top, so the list is now first, second. It has to
    // be read again: index 1 now means the second library, and the items from the earlier call
    // describe the old order.
    items = menus->openRecentItems();
    items.at(1)->trigger();
    EXPECT_EQ(store->library()->rootPath(), second);

    items = menus->openRecentItems();
    items.last()->trigger(); // Clear Menu
    EXPECT_TRUE(RecentLibraries::all().isEmpty());
    EXPECT_FALSE(menus->openRecentMenu()->menuAction()->isEnabled());
    // An empty list has no separator and no Clear Menu either, not just no folders.
    EXPECT_TRUE(menus->openRecentItems().isEmpty());
}

TEST_F(MenuCommandsTest, ARecentLibraryThatIsGoneIsReportedOnce)
{
    const QString library = makeLibrary(QStringLiteral("Gone"));
    RecentLibraries::noteOpened(library);
    // The folder is removed after it was noted, which leaves a recent entry that points to
    // nothing.
    QDir(library).removeRecursively();
    openWindow();
    // A second window is open so that a report made once per window would show up as two alerts.
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();

    windows->browserWindows().first()->menus()->openRecentItems().first()->trigger();
    settle();

    // The list must hold a single summary, made of title, message and button joined by " | ", so a
    // repeated alert fails here as surely as a wrong text.
    EXPECT_EQ(alerts.summaries(),
              QStringList{QStringLiteral("Library Not Found | ") + library
                          + QStringLiteral(" no longer exists. It may have been moved or deleted. | OK")});
}

TEST_F(MenuCommandsTest, NewWindowAndSettings)
{
    // The library is opened first because New Window is disabled without one, and triggering it
    // would then do nothing.
    store->open(makeLibrary());
    BrowserWindow *window = openWindow();

    window->menus()->action(Command::NewWindow)->trigger();
    window->menus()->action(Command::NewWindow)->trigger();
    settle();
    ASSERT_EQ(windows->browserWindows().size(), 3);
    // The loop includes the window opened at the start: one plus two triggers gives the three
    // asserted above.
    for (BrowserWindow *opened : windows->browserWindows()) {
        EXPECT_EQ(opened->browser().sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
        EXPECT_NE(opened->rootView()->mainView(), nullptr);
    }

    window->menus()->action(Command::Settings)->trigger();
    ASSERT_NE(windows->settingsWindow(), nullptr);
    EXPECT_TRUE(windows->settingsWindow()->isVisible());
}

TEST_F(MenuCommandsTest, ClipboardCommandsServeTheTextBeingEdited)
{
    BrowserWindow *window = openWindow();
    activate(window);
    // The welcome view becomes the field's parent and deletes it, so the test doesn't.
    auto *field = new QLineEdit(window->rootView()->welcomeView());
    field->setText(QStringLiteral("beach at dusk"));
    field->show();
    field->setFocus();
    field->deselect();
    // Focus can arrive after setFocus() returns, and the edit commands below act on the text field
    // that has it, so triggering them earlier could miss the field.
    ASSERT_TRUE(waitUntil([field]() { return field->hasFocus(); }, 2000));

    window->menus()->action(Command::SelectAll)->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("beach at dusk"));
    // Cut has to come before Paste: it empties the field and leaves on the clipboard the text that
    // Paste then brings back.
    window->menus()->action(Command::Cut)->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    window->menus()->action(Command::Paste)->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("beach at dusk"));

    // The shortcut reaches the field before the window's command.
    field->deselect();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), QStringLiteral("beach at dusk"));
}

} // namespace
} // namespace frondel::test
