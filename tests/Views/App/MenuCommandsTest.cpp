// The menu bar: enable rules, opening and closing through the menus, Open
// Recent with Clear Menu, and text editing first.
#include "Harness/AppTestFixture.h"
#include "Harness/FakeAsk.h"
#include "Harness/ReloadWait.h"

#include "Library/RecentLibraries.h"
#include "Support/AppDefaults.h"
#include "Support/WindowOpener.h"
#include "Views/App/AppMenus.h"
#include "Browser/BrowserState.h"
#include "Views/App/MainView.h"
#include "Views/App/PageWindow.h"
#include "Views/App/WelcomeView.h"
#include "Views/App/RootView.h"
#include "Views/App/SettingsWindow.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

namespace frondel::test {
namespace {

using Command = AppMenus::Command;

// Runs the menu bar's commands as a person would, by triggering actions, and checks the store, the
// browser states and the recorded panels and alerts. Which window a command serves depends on
// which browser is active, not on whose menu was used, so many tests activate windows in a set
// order before they trigger. Answers for panels and alerts have to be queued before the command
// that asks; with none queued the question counts as cancelled. A focused text field changes what
// the clip and clipboard commands do.
class MenuCommandsTest : public AppFixture
{
protected:
    // "New Window, Open Library…, Open Recent, Close Library" as on or off.
    static QString enabledStates(AppMenus *menus)
    {
        // Writes a state such as "new+" or "close-", so one string comparison covers four rules
        // and a failure shows all of them together.
        const auto mark = [](const QString &name, bool on) {
            return name + (on ? QStringLiteral("+") : QStringLiteral("-"));
        };
        // Open Recent is a submenu and not a command, so its state is read from the action that
        // stands for the menu in its parent.
        return QStringList{mark(QStringLiteral("new"), menus->action(Command::NewWindow)->isEnabled()),
                           mark(QStringLiteral("open"), menus->action(Command::OpenLibrary)->isEnabled()),
                           mark(QStringLiteral("recent"), menus->openRecentMenu()->menuAction()->isEnabled()),
                           mark(QStringLiteral("close"), menus->action(Command::CloseLibrary)->isEnabled())}
            .join(QLatin1Char(' '));
    }

    // A separator is written as "---" so that its place in the menu is compared along with the
    // titles.
    static QStringList titles(const QList<QAction *> &actions)
    {
        QStringList list;
        for (QAction *action : actions)
            list << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return list;
    }
};

TEST_F(MenuCommandsTest, EnableRulesFollowTheLibraryTheJobSlotAndTheRecentList)
{
    BrowserWindow *window = openWindow();
    AppMenus *menus = window->menus();

    EXPECT_EQ(enabledStates(menus), QStringLiteral("new- open+ recent- close-"));

    const QString library = makeLibrary();
    store->open(library);
    // Opening the library also puts it on the recent list, which is why Open Recent comes on
    // together with the other commands.
    EXPECT_EQ(enabledStates(menus), QStringLiteral("new+ open+ recent+ close+"));

    // A job takes the slot and shows its progress.
    std::shared_ptr<void> job = LibraryStoreTestAccess::takeJobSlot(*store);
    // Progress with default values is enough: the commands go by there being a job, not by how far
    // it has come. New Window stays on, since it does not change the library.
    LibraryStoreTestAccess::setImportProgress(*store, LibraryStore::ImportProgress{});
    settle();
    EXPECT_EQ(enabledStates(menus), QStringLiteral("new+ open- recent- close-"));
    // A disabled command does nothing, also by its shortcut.
    menus->action(Command::CloseLibrary)->trigger();
    // Triggering a disabled QAction does nothing, so the library must still be open here.
    EXPECT_TRUE(store->hasLibrary());
    LibraryStoreTestAccess::endJob(*store, job);
    settle();
    EXPECT_EQ(enabledStates(menus), QStringLiteral("new+ open+ recent+ close+"));

    store->close();
    // Closing leaves the library on the recent list, so Open Recent stays on, unlike at the start
    // of the test.
    EXPECT_EQ(enabledStates(menus), QStringLiteral("new- open+ recent+ close-"));
}

TEST_F(MenuCommandsTest, OpeningAndClosingThroughTheMenus)
{
    const QString library = makeLibrary(QStringLiteral("Shoots"));
    BrowserWindow *window = openWindow();
    AppMenus *menus = window->menus();

    // The panel takes this answer when the command below opens it, so it has to be in the queue
    // first.
    panels.answers.push_back({library});
    menus->action(Command::OpenLibrary)->trigger();
    settle();
    ASSERT_TRUE(store->hasLibrary());
    // Comparing the whole list shows both that the panel opened once and that it belonged to this
    // window.
    EXPECT_EQ(panels.windows, std::vector<QObject *>{window});
    EXPECT_EQ(window->rootView()->currentWidget(), window->rootView()->mainView());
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
    // The most recently opened library comes first, so noting the first and then the second puts
    // the second at index 0 and the first at index 1. As both are titled "Clips", the position is
    // all that tells them apart.
    RecentLibraries::noteOpened(first);
    RecentLibraries::noteOpened(second);
    BrowserWindow *window = openWindow();
    AppMenus *menus = window->menus();

    QList<QAction *> items = menus->openRecentItems();
    EXPECT_EQ(titles(items), (QStringList{QStringLiteral("Clips"), QStringLiteral("Clips"), QStringLiteral("---"),
                                          QStringLiteral("Clear Menu")}));
    items.at(1)->trigger();
    ASSERT_TRUE(store->hasLibrary());
    EXPECT_EQ(store->library()->rootPath(), first);

    // The items are fetched again because opening moved the first library to the top, so index 1
    // now stands for the second. The old list would still have the old order.
    items = menus->openRecentItems();
    items.at(1)->trigger();
    EXPECT_EQ(store->library()->rootPath(), second);

    items = menus->openRecentItems();
    items.last()->trigger(); // Clear Menu
    EXPECT_TRUE(RecentLibraries::all().isEmpty());
    EXPECT_FALSE(menus->openRecentMenu()->menuAction()->isEnabled());
    // With no libraries left the separator and Clear Menu go too, so the list is empty and not two
    // items long.
    EXPECT_TRUE(menus->openRecentItems().isEmpty());
}

TEST_F(MenuCommandsTest, ARecentLibraryThatIsGoneIsReportedOnce)
{
    const QString library = makeLibrary(QStringLiteral("Gone"));
    RecentLibraries::noteOpened(library);
    // Removed after it was noted as opened, so the entry is still listed when the menu is read. A
    // second window is opened below to show that the alert does not come once per window.
    QDir(library).removeRecursively();
    openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();

    // The item is still offered although its folder is gone; the loss is found when it is chosen.
    windows->browserWindows().first()->menus()->openRecentItems().first()->trigger();
    settle();

    EXPECT_EQ(alerts.summaries(),
              QStringList{QStringLiteral("Library Not Found | ") + library
                          + QStringLiteral(" no longer exists. It may have been moved or deleted. | OK")});
}

TEST_F(MenuCommandsTest, NewWindowAndSettings)
{
    store->open(makeLibrary());
    BrowserWindow *window = openWindow();

    window->menus()->action(Command::NewWindow)->trigger();
    window->menus()->action(Command::NewWindow)->trigger();
    settle();
    // The window opened at the start and one for each of the two triggers. Every one of them
    // starts on the whole-library shelf.
    ASSERT_EQ(windows->browserWindows().size(), 3);
    for (BrowserWindow *opened : windows->browserWindows()) {
        EXPECT_EQ(opened->browser().sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
        EXPECT_NE(opened->rootView()->mainView(), nullptr);
    }

    window->menus()->action(Command::Settings)->trigger();
    ASSERT_NE(windows->settingsWindow(), nullptr);
    EXPECT_TRUE(windows->settingsWindow()->isVisible());
}

TEST_F(MenuCommandsTest, ClipCommandsFollowTheActiveBrowsersSelectionAndPage)
{
    store->open(makeLibrary());
    const QString a = addClip(QStringLiteral("A"), QStringLiteral("a.mov"));
    const QString b = addClip(QStringLiteral("B"), QStringLiteral("b.mov"));
    BrowserWindow *window = openWindow();
    AppMenus *menus = window->menus();
    QAction *ready = menus->action(Command::MarkAsReady);
    QAction *trash = menus->action(Command::MoveToTrash);

    EXPECT_FALSE(ready->isEnabled());
    EXPECT_FALSE(trash->isEnabled());

    // Selecting a clip is all it takes to turn both commands on; the actions are read straight
    // afterwards, without waiting.
    window->browser().select({a});
    EXPECT_TRUE(ready->isEnabled());
    EXPECT_TRUE(trash->isEnabled());
    ready->trigger();
    EXPECT_EQ(store->entry(a)->clip.status, rawValue(ClipStatus::Ready));
    // The clip that was not selected must keep its status.
    EXPECT_EQ(store->entry(b)->clip.status, rawValue(ClipStatus::New));

    // A page window: its clip alone, whatever the browser window selects.
    windows->openPageWindow(PageRequest{b, false});
    settle();
    PageWindow *page = windows->pageWindows().first();
    activate(page);
    // The page window's browser has to be the active one before its menu is tried, as the commands
    // follow the active browser.
    ASSERT_EQ(store->activeBrowser(), &page->browser());
    EXPECT_TRUE(page->menus()->action(Command::MarkAsReady)->isEnabled());
    // A page offers Mark as Ready for its own clip but not Move to Trash.
    EXPECT_FALSE(page->menus()->action(Command::MoveToTrash)->isEnabled());
    page->menus()->action(Command::MarkAsReady)->trigger();
    EXPECT_EQ(store->entry(b)->clip.status, rawValue(ClipStatus::Ready));

    // The browser window is made active again first; otherwise clearing its selection would say
    // nothing about the commands, which would still follow the page.
    activate(window);
    window->browser().clearSelection();
    EXPECT_FALSE(ready->isEnabled());
    EXPECT_FALSE(trash->isEnabled());
}

TEST_F(MenuCommandsTest, AskForClipsOpensTheBarOfTheActiveBrowserWindowOnly)
{
    // Stands in for the real ask panel and remembers which browser it was presented for. Both
    // objects live until the end of the test, so the host outlasts every use of the command.
    test::FakeAskPanelHost host;
    test::InstalledAskPanelHost installed(host);
    BrowserWindow *window = openWindow();
    QAction *ask = window->menus()->action(Command::AskForClips);
    EXPECT_EQ(ask->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_FALSE(ask->isEnabled()) << "no library";

    store->open(makeLibrary());
    const QString a = addClip(QStringLiteral("A"), QStringLiteral("a.mov"));
    settle();
    ASSERT_TRUE(ask->isEnabled());
    ask->trigger();
    EXPECT_TRUE(window->browser().showAskBar());
    EXPECT_EQ(host.presented, &window->browser());
    // Closed before the page window opens, so the bar seen in the first part cannot be confused
    // with what the page's command does.
    window->browser().closeAskBar();

    // A page window is active: the command is off, and does nothing.
    windows->openPageWindow(PageRequest{a, false});
    settle();
    PageWindow *page = windows->pageWindows().first();
    activate(page);
    ASSERT_EQ(store->activeBrowser(), &page->browser());
    QAction *pageAsk = page->menus()->action(Command::AskForClips);
    // The page has a clip and the library is open, so the kind of active window is what turns the
    // command off here.
    EXPECT_FALSE(pageAsk->isEnabled());
    pageAsk->trigger();
    EXPECT_FALSE(page->browser().showAskBar());
    EXPECT_TRUE(page->browser().page());
}

TEST_F(MenuCommandsTest, MoveToTrashAsksTheActiveWindowFirst)
{
    store->open(makeLibrary());
    const QString clip = addClip(QStringLiteral("A"), QStringLiteral("a.mov"));
    BrowserWindow *window = openWindow();
    window->browser().select({clip});

    window->menus()->action(Command::MoveToTrash)->trigger();
    // Checked before events run: the command only records the request, and the question appears
    // once the window handles it. After settle() the request is already answered and gone.
    ASSERT_TRUE(window->browser().pendingDeletion().has_value());
    EXPECT_EQ(window->browser().pendingDeletion()->ids, QSet<QString>{clip});
    settle();

    // Cancelled: the clip stays and the request is gone.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.windows.front(), window);
    EXPECT_TRUE(store->entry(clip).has_value());
    EXPECT_FALSE(window->browser().pendingDeletion().has_value());
}

TEST_F(MenuCommandsTest, ClipCommandsDoNothingWhileTextIsBeingEdited)
{
    store->open(makeLibrary());
    const QString clip = addClip(QStringLiteral("A"), QStringLiteral("a.mov"));
    BrowserWindow *window = openWindow();
    activate(window);
    window->browser().select({clip});
    auto *field = new QLineEdit(window->rootView()->mainView());
    field->show();
    field->setFocus();
    // The commands look at whether text has the focus. Without waiting for it the clip would be
    // changed and the test would fail for the wrong reason.
    ASSERT_TRUE(waitUntil([field]() { return field->hasFocus(); }, 2000));

    window->menus()->action(Command::MarkAsReady)->trigger();
    window->menus()->action(Command::MoveToTrash)->trigger();

    // The clip is selected and both actions are triggered, so an unchanged status and no deletion
    // request can only come from the focused field.
    EXPECT_EQ(store->entry(clip)->clip.status, rawValue(ClipStatus::New));
    EXPECT_FALSE(window->browser().pendingDeletion().has_value());
}

TEST_F(MenuCommandsTest, SelectAllWithoutTextSelectsEveryListedClip)
{
    store->open(makeLibrary());
    const QString a = addClip(QStringLiteral("A"), QStringLiteral("a.mov"));
    const QString b = addClip(QStringLiteral("B"), QStringLiteral("b.mov"));
    BrowserWindow *window = openWindow();
    activate(window);
    window->browser().setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    // The list is loaded after the shelf is chosen, and Select All works on what is listed.
    // Triggered too early it would find fewer than the two clips.
    ASSERT_TRUE(waitForReload(window->browser()));
    ASSERT_EQ(window->browser().items().size(), 2);

    window->menus()->action(Command::SelectAll)->trigger();

    EXPECT_EQ(window->browser().selectedItemIDs(), (QSet<QString>{a, b}));
}

TEST_F(MenuCommandsTest, ImportFilesOpensThePanelOnTheActiveBrowserWindowOnly)
{
    store->open(makeLibrary());
    const QString clipFile = makeTempDir(QStringLiteral("in")) + QStringLiteral("/one.mov");
    // The content does not matter, since the test stops at the import request and no file is read
    // as a video.
    writeFile(clipFile, "x");
    const QString folder = makeTempDir(QStringLiteral("folder"));
    BrowserWindow *first = openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    BrowserWindow *second = windows->browserWindows().last();
    // The second window is active while the command is triggered from the first window's menu, so
    // the two possible targets can be told apart.
    activate(second);

    EXPECT_TRUE(first->menus()->action(Command::ImportFiles)->isEnabled());
    panels.answers.push_back({clipFile, folder});
    first->menus()->action(Command::ImportFiles)->trigger();
    settle();

    ASSERT_EQ(panels.asked.size(), 1u);
    EXPECT_EQ(panels.windows.front(), second);
    const Panels::OpenPanel &asked = panels.asked.front();
    EXPECT_TRUE(asked.canChooseFiles);
    EXPECT_TRUE(asked.canChooseDirectories);
    EXPECT_TRUE(asked.allowsMultipleSelection);
    EXPECT_EQ(asked.message, QStringLiteral("Choose video files or folders to import."));
    ASSERT_TRUE(second->browser().pendingImport().has_value());
    // The paths arrive in the order they were chosen, with the folder kept as a folder and not
    // replaced by its files.
    EXPECT_EQ(second->browser().pendingImport()->paths, (QStringList{clipFile, folder}));
    EXPECT_FALSE(first->browser().pendingImport().has_value());
    EXPECT_NE(second->rootView()->mainView()->importSheet(), nullptr);

    // Cancelling the panel asks for nothing.
    second->browser().setPendingImport(std::nullopt);
    settle();
    EXPECT_EQ(second->rootView()->mainView()->importSheet(), nullptr);
    // The one queued answer is used up, so this time the panel is cancelled. The pending import
    // was cleared above, so any request seen below would be a new one.
    first->menus()->action(Command::ImportFiles)->trigger();
    settle();
    EXPECT_FALSE(second->browser().pendingImport().has_value());
}

TEST_F(MenuCommandsTest, ImportAndPasteFromAPageWindowGoToTheBrowserWindowActiveLast)
{
    store->open(makeLibrary());
    const QString clip = addClip(QStringLiteral("A"), QStringLiteral("a.mov"));
    const QString file = makeTempDir(QStringLiteral("in")) + QStringLiteral("/one.mov");
    writeFile(file, "x");
    BrowserWindow *first = openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    BrowserWindow *second = windows->browserWindows().last();
    // The order matters: the second window is the newest, but the first is activated last. An
    // import that went to the newest window instead would be caught.
    activate(second);
    activate(first);
    windows->openPageWindow(PageRequest{clip, false});
    settle();
    PageWindow *page = windows->pageWindows().first();
    activate(page);
    ASSERT_EQ(store->activeBrowser(), &page->browser());

    panels.answers.push_back({file});
    page->menus()->action(Command::ImportFiles)->trigger();
    settle();
    ASSERT_EQ(panels.windows.size(), 1u);
    EXPECT_EQ(panels.windows.front(), first);
    ASSERT_TRUE(first->browser().pendingImport().has_value());
    EXPECT_FALSE(page->browser().pendingImport().has_value());
    // Cleared so that the request checked after the paste can only have come from the paste.
    first->browser().setPendingImport(std::nullopt);

    // The clipboard takes ownership of the mime data, so it is not deleted here. The file is
    // offered as a local URL, as a file manager would do.
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file)});
    QGuiApplication::clipboard()->setMimeData(mime);
    // The page must be the active window when Paste runs, so that the request has to be passed on
    // to a browser window.
    activate(page);
    page->menus()->action(Command::Paste)->trigger();
    settle();
    EXPECT_FALSE(page->browser().pendingImport().has_value());
    ASSERT_TRUE(first->browser().pendingImport().has_value());
    EXPECT_EQ(first->browser().pendingImport()->paths, QStringList{file});
    EXPECT_FALSE(second->browser().pendingImport().has_value());
}

TEST_F(MenuCommandsTest, ClipboardCommandsServeTheTextBeingEdited)
{
    // No library is open in this test: text editing has to work on the welcome screen too, where
    // the clip commands have nothing to act on.
    BrowserWindow *window = openWindow();
    activate(window);
    auto *field = new QLineEdit(window->rootView()->welcomeView());
    field->setText(QStringLiteral("beach at dusk"));
    field->show();
    field->setFocus();
    // Nothing is selected at the start, so the selection checked below must come from the Select
    // All command.
    field->deselect();
    ASSERT_TRUE(waitUntil([field]() { return field->hasFocus(); }, 2000));

    window->menus()->action(Command::SelectAll)->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("beach at dusk"));
    // The steps build on each other: Select All marks the text, Cut empties the field into the
    // clipboard, and Paste brings the same text back.
    window->menus()->action(Command::Cut)->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    window->menus()->action(Command::Paste)->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("beach at dusk"));

    // The shortcut reaches the field before the window's command.
    field->deselect();
    // The key is sent to the field itself, with the selection cleared just before, so the text
    // ends up selected only if the field handled the shortcut.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), QStringLiteral("beach at dusk"));
}

} // namespace
} // namespace frondel::test

namespace frondel::test {
namespace {

TEST_F(MenuCommandsTest, TheLibraryMenuFollowsEditAndRebuildsMetadata)
{
    BrowserWindow *window = openWindow();
    AppMenus *menus = window->menus();
    QStringList bar;
    for (QAction *menu : window->menuBar()->actions())
        bar << menu->text();
    // indexOf() gives -1 for a title that is not there, so a missing Library menu cannot match:
    // the right side is at least 0. The titles carry their "&" because text() returns the mnemonic
    // mark as well.
    EXPECT_EQ(bar.indexOf(QStringLiteral("&Library")), bar.indexOf(QStringLiteral("&Edit")) + 1) << bar.join(',').toStdString();
    EXPECT_EQ(titles(menus->libraryMenu()->actions()),
              (QStringList{QStringLiteral(u"Ask for Clips\u2026"), QStringLiteral(u"Find\u2026"), QStringLiteral("---"),
                           QStringLiteral(u"Manage Properties\u2026"), QStringLiteral("---"),
                           QStringLiteral("Rebuild Metadata")}));

    // Manage Properties… needs a library; it asks for the properties tab,
    // then opens the settings window.
    QAction *manage = menus->action(Command::ManageProperties);
    EXPECT_EQ(manage->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));

    QAction *rebuild = menus->action(Command::RebuildMetadata);
    store->close();
    settle();
    EXPECT_FALSE(rebuild->isEnabled());
    EXPECT_FALSE(manage->isEnabled());
    const QString library = makeLibrary();
    store->open(library);
    settle();
    EXPECT_TRUE(rebuild->isEnabled());
    ASSERT_TRUE(manage->isEnabled());
    manage->trigger();
    // The tab is passed on through this stored value, the same one a settings window reads for its
    // starting tab.
    EXPECT_EQ(AppDefaults::string(QString::fromLatin1(WindowOpener::kSettingsTabKey)), QStringLiteral("properties"));

    // While a job's progress shows, the command is off and does nothing.
    std::shared_ptr<void> job = LibraryStoreTestAccess::takeJobSlot(*store);
    // Taking the slot is followed by setting progress, as a real job would show it; the command is
    // on again once the job has ended.
    LibraryStoreTestAccess::setImportProgress(*store, LibraryStore::ImportProgress{});
    settle();
    EXPECT_FALSE(rebuild->isEnabled());
    LibraryStoreTestAccess::endJob(*store, job);
    settle();
    EXPECT_TRUE(rebuild->isEnabled());

    // A clip whose original is gone: the rebuild runs and sums up.
    store->library()->database()->write([](Connection &c) {
        MediaItem clip;
        clip.id = makeRecordId();
        clip.filename = QStringLiteral("gone.mov");
        clip.relativePath = QStringLiteral("gone.mov");
        clip.fileHash = QStringLiteral("h");
        clip.importedAt = QDateTime::currentDateTimeUtc();
        clip.insert(c);
    });
    rebuild->trigger();
    ASSERT_TRUE(waitUntil([&] { return !store->isJobRunning(); }));
    settle();
    EXPECT_TRUE(rebuild->isEnabled());
    // Looks through all alerts shown and not just the last. One clip without its file gives 0
    // updated and 1 missing, with "file" in the singular.
    EXPECT_TRUE(std::any_of(alerts.shown.begin(), alerts.shown.end(), [](const Alerts::Alert &alert) {
        return alert.title == QStringLiteral("Metadata Rebuild Complete")
               && alert.message == QStringLiteral("Updated 0 items. 1 original file missing.");
    })) << alerts.summaries().join('\n').toStdString();
}

} // namespace
} // namespace frondel::test
