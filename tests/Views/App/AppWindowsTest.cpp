// The application's windows: the first window and the last library, the
// active browser, page windows on request, and the one error alert.
#include "Harness/AppTestFixture.h"

#include "Library/RecentLibraries.h"
#include "Support/AppDefaults.h"
#include "Browser/PageRequest.h"
#include "Support/AppEvents.h"
#include "Browser/BrowserState.h"
#include "Views/App/ClickAwayFocus.h"
#include "Views/App/MainView.h"
#include "Views/App/PageWindow.h"
#include "Views/App/RootView.h"
#include "Views/App/SettingsWindow.h"
#include "Views/App/WelcomeView.h"
#include "Views/App/GeneralSettingsView.h"
#include "Views/Editor/MediaWindowController.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <QFileInfo>
#include <QSignalSpy>

namespace frondel::test {
namespace {

// These tests drive the application's window manager and library store together and check which
// windows exist, which browser is active and which alerts were run. A test usually opens a
// library, opens windows, triggers a change through the store or a shared event, then calls settle
// before it checks, because much of the reaction comes on a later turn of the event loop. The
// store's active browser is the state the windows share: page requests, error alerts and the
// fallback after a close are all checked against it. Alerts are recorded by the fixture, which
// also supplies the answers a test has queued.
class AppWindowsTest : public AppFixture
{
protected:
    // The entry is dereferenced unchecked, so the id must belong to a clip the store already
    // knows.
    MediaItem clipRecord(const QString &id) { return store->entry(id)->clip; }

    // Deletes the row straight in the database, past the store's own methods. A test has to call
    // store->reload() afterwards for the windows to learn of it.
    void deleteClip(const QString &id)
    {
        store->library()->database()->write(
            [&](Connection &c) { c.execute(QStringLiteral("DELETE FROM mediaItem WHERE id = ?"), id); });
    }
};

TEST_F(AppWindowsTest, FirstLaunchOpensOneWelcomeWindowAtItsDefaultSize)
{
    BrowserWindow *window = openWindow();

    ASSERT_EQ(windows->browserWindows(), QList<BrowserWindow *>{window});
    EXPECT_EQ(window->size(), QSize(1500, 940));
    EXPECT_EQ(window->minimumSize(), QSize(1000, 640));
    EXPECT_FALSE(store->hasLibrary());
    EXPECT_EQ(window->rootView()->currentWidget(), window->rootView()->welcomeView());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Frondel"));
    EXPECT_EQ(store->activeBrowserID(), window->browser().id());
    EXPECT_TRUE(ClickAwayFocus::isInstalled());
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(AppWindowsTest, FirstWindowReopensTheLastLibraryAndASecondWindowChangesNothing)
{
    const QString path = makeLibrary(QStringLiteral("Footage"));
    // The path has to be stored before the window opens, since opening the first window is what
    // reads it. No test code opens this library directly.
    AppDefaults::setValue(QString::fromLatin1(LibraryStore::kLibraryPathKey), path);

    BrowserWindow *first = openWindow();
    ASSERT_TRUE(store->hasLibrary());
    EXPECT_EQ(store->library()->rootPath(), path);
    EXPECT_NE(first->rootView()->mainView(), nullptr);
    EXPECT_EQ(first->windowTitle(), QFileInfo(path).fileName());
    // The address is kept so that the check below can tell the same open library from one reopened
    // at the same path.
    const Library *opened = store->library();

    // The spy starts after the first window has opened the library, so its count covers the second
    // window alone.
    QSignalSpy libraryChanges(store.get(), &LibraryStore::libraryChanged);
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    EXPECT_EQ(libraryChanges.count(), 0);
    EXPECT_EQ(store->library(), opened);
    ASSERT_EQ(windows->browserWindows().size(), 2);
    EXPECT_NE(windows->browserWindows().last()->rootView()->mainView(), nullptr);
}

TEST_F(AppWindowsTest, AStoredLibraryThatIsGoneLeavesTheWelcomeScreenWithoutAnAlert)
{
    const QString path = makeLibrary();
    AppDefaults::setValue(QString::fromLatin1(LibraryStore::kLibraryPathKey), path);
    // The folder goes but the stored path stays, so the window finds a setting that points at
    // nothing.
    QDir(path).removeRecursively();

    BrowserWindow *window = openWindow();

    EXPECT_FALSE(store->hasLibrary());
    EXPECT_EQ(window->rootView()->currentWidget(), window->rootView()->welcomeView());
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(AppWindowsTest, TheActiveBrowserFollowsTheWindowActivatedLastAndFallsBackWhenItCloses)
{
    store->open(makeLibrary());
    BrowserWindow *first = openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    BrowserWindow *second = windows->browserWindows().last();
    ASSERT_NE(first, second);

    // Activation runs second, first, second, so the check in between shows that the active browser
    // follows focus and not the order of opening. It also leaves the second window active for the
    // close below.
    activate(second);
    EXPECT_EQ(store->activeBrowserID(), second->browser().id());
    EXPECT_EQ(store->activeBrowser(), &second->browser());
    activate(first);
    EXPECT_EQ(store->activeBrowser(), &first->browser());
    activate(second);

    second->close();
    settle();
    EXPECT_EQ(windows->browserWindows(), QList<BrowserWindow *>{first});
    // The fallback must name the remaining window's browser, because a pointer to the closed
    // window's state would dangle.
    EXPECT_EQ(store->activeBrowser(), &first->browser());
}

TEST_F(AppWindowsTest, AnOpenPageRequestIsHandledByTheActiveBrowserWindowOnly)
{
    store->open(makeLibrary());
    const QString clip = addClip(QStringLiteral(""), QStringLiteral("beach.mov"));
    BrowserWindow *first = openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    // With two browser windows open, both could hear the shared event. One page window afterwards
    // means only one of them acted on it.
    activate(first);

    emit AppEvents::shared().openPageWindow(PageRequest{clip, false});
    settle();
    ASSERT_EQ(windows->pageWindows().size(), 1);
    PageWindow *page = windows->pageWindows().first();
    // A clip without a name is titled by its file name.
    EXPECT_EQ(page->windowTitle(), QStringLiteral("beach.mov"));
    EXPECT_EQ(page->size(), QSize(1360, 900));
    EXPECT_EQ(page->minimumSize(), QSize(900, 600));

    // The same clip again brings that window forward.
    activate(first);
    // The flag differs from the first request, true instead of false, yet the clip is the same, so
    // the count stays at 1. The browser window had to be made active first: with the page window
    // in front the request would be ignored and the count would prove nothing.
    emit AppEvents::shared().openPageWindow(PageRequest{clip, true});
    settle();
    EXPECT_EQ(windows->pageWindows().size(), 1);

    // With the page window active, no browser window acts.
    const QString other = addClip(QStringLiteral("Sunset"), QStringLiteral("b.mov"));
    activate(page);
    // A page window carries a browser state of its own, which becomes the active one. That matches
    // neither browser window, so the request below finds no taker and the count stays at 1.
    ASSERT_EQ(store->activeBrowser(), &page->browser());
    emit AppEvents::shared().openPageWindow(PageRequest{other, false});
    settle();
    EXPECT_EQ(windows->pageWindows().size(), 1);
}

TEST_F(AppWindowsTest, APageWindowClosesWhenItsClipGoesButOneThatNeverHadItStaysOpen)
{
    store->open(makeLibrary());
    const QString clip = addClip(QStringLiteral("Waves"), QStringLiteral("waves.mov"));
    openWindow();

    windows->openPageWindow(PageRequest{clip, false});
    // This id has no clip in the library, so the window opens with nothing to show instead of
    // being refused.
    windows->openPageWindow(PageRequest{QStringLiteral("NO-SUCH-CLIP"), false});
    settle();
    ASSERT_EQ(windows->pageWindows().size(), 2);
    // Reads the windows by position, which relies on the list keeping the order of opening.
    PageWindow *shown = windows->pageWindows().at(0);
    PageWindow *missing = windows->pageWindows().at(1);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Waves"));
    EXPECT_FALSE(shown->isShowingNothingOpen());
    EXPECT_EQ(missing->windowTitle(), QStringLiteral("Open"));
    EXPECT_TRUE(missing->isShowingNothingOpen());

    deleteClip(clip);
    // The reload is what tells the windows about the deleted row. The page that had shown the clip
    // closes, while the one that never had a clip has lost nothing and stays.
    store->reload();
    settle();
    EXPECT_EQ(windows->pageWindows(), QList<PageWindow *>{missing});

    // Closing the library closes no window that had no page to lose.
    store->close();
    settle();
    EXPECT_EQ(windows->pageWindows(), QList<PageWindow *>{missing});
}

TEST_F(AppWindowsTest, ClosingTheLibraryClosesItsPageWindows)
{
    store->open(makeLibrary());
    const QString clip = addClip(QStringLiteral("Waves"), QStringLiteral("waves.mov"));
    BrowserWindow *browser = openWindow();
    windows->openPageWindow(PageRequest{clip, false});
    settle();
    ASSERT_EQ(windows->pageWindows().size(), 1);

    // Here the page window does have a clip to lose, and closing the library takes it away just as
    // a deletion would. The browser window survives and goes back to the welcome screen.
    store->close();
    settle();
    EXPECT_TRUE(windows->pageWindows().isEmpty());
    EXPECT_EQ(browser->rootView()->currentWidget(), browser->rootView()->welcomeView());
}

TEST_F(AppWindowsTest, AnErrorIsShownOnceOverTheActiveWindowAndClosingItClearsIt)
{
    store->open(makeLibrary());
    BrowserWindow *first = openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    BrowserWindow *second = windows->browserWindows().last();
    activate(second);

    store->setPresentedError(AppError::make(QStringLiteral("Couldn't Rename Tag"), QStringLiteral("Disk full.")));
    // Not inside the failing call: one turn later.
    EXPECT_TRUE(alerts.shown.empty());
    settle();

    EXPECT_EQ(alerts.summaries(), QStringList{QStringLiteral("Couldn't Rename Tag | Disk full. | OK")});
    // Exactly one entry, although two browser windows watch the same store, and it is the window
    // activated last.
    EXPECT_EQ(alerts.windows, std::vector<QObject *>{second});
    EXPECT_FALSE(store->presentedError().has_value());
    Q_UNUSED(first);
}

TEST_F(AppWindowsTest, AnErrorPublishedWhileAnAlertIsUpIsShownNextAndNotCleared)
{
    openWindow();
    const AppError newer = AppError::make(QStringLiteral("Busy"), QStringLiteral("Wait."));
    // Runs while an alert is up, which is how the newer error arrives before the first one is
    // closed. The title check matters: the Busy alert runs this hook too, and without the check it
    // would publish itself again each time.
    alerts.onRun = [&](const Alerts::Alert &alert) {
        if (alert.title == QStringLiteral("First"))
            store->setPresentedError(newer);
    };

    store->setPresentedError(AppError::make(QStringLiteral("First"), QStringLiteral("One.")));
    settle();

    EXPECT_EQ(alerts.summaries(),
              (QStringList{QStringLiteral("First | One. | OK"), QStringLiteral("Busy | Wait. | OK")}));
    // Closing First must not wipe the error that replaced it, but closing Busy does clear the
    // store, so nothing is left at the end.
    EXPECT_FALSE(store->presentedError().has_value());
}

TEST_F(AppWindowsTest, CtrlWClosesTheActiveWindowWhateverItIs)
{
    store->open(makeLibrary());
    const QString a = addClip(QStringLiteral("Harbour"), QStringLiteral("harbour.mov"));
    BrowserWindow *browserWindow = openWindow();
    browserWindow->show();
    windows->openPageWindow(PageRequest{a, false});
    settle();
    ASSERT_EQ(windows->pageWindows().size(), 1);
    // Guarded pointers are used because closing may delete a window, and they turn null when that
    // happens.
    QPointer<QWidget> page = windows->pageWindows().first();
    page->show();
    windows->openSettings();
    QPointer<QWidget> settings = windows->settingsWindow();
    MediaWindowController &preview = MediaWindowController::quickView();
    // The selection is set first so that the preview has this clip to show.
    browserWindow->browser().select({a});
    preview.togglePreview(*store, browserWindow->browser());
    QPointer<QWidget> previewWindow = preview.window();
    ASSERT_TRUE(previewWindow && settings && page);

    // Sends the key to the focused widget when there is one, as a real key press would go, so a
    // child that swallows the shortcut makes the test fail. The window itself is only the
    // fallback.
    const auto pressCtrlW = [](QWidget *window) {
        activate(window);
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key_W, Qt::ControlModifier);
        settle();
    };
    // Counts a deleted window and a hidden one alike as closed, since the windows tested here need
    // not end the same way.
    const auto shown = [](const QPointer<QWidget> &window) { return window && window->isVisible(); };
    // The browser window goes last, so each earlier step can also check that the windows behind it
    // stayed open.
    pressCtrlW(settings);
    EXPECT_FALSE(shown(settings)) << "settings";
    EXPECT_TRUE(shown(previewWindow) && shown(page));
    pressCtrlW(previewWindow);
    EXPECT_FALSE(shown(previewWindow)) << "quick preview";
    EXPECT_TRUE(shown(page));
    pressCtrlW(page);
    EXPECT_FALSE(shown(page)) << "page";
    EXPECT_TRUE(browserWindow->isVisible());
    // Taken before the key press, since the raw pointer could be left dangling by the close.
    QPointer<QWidget> browser = browserWindow;
    pressCtrlW(browserWindow);
    EXPECT_FALSE(shown(browser)) << "browser";
}

TEST_F(AppWindowsTest, EscClosesTheSettingsWindowUnlessATextFieldHasTheFocus)
{
    store->open(makeLibrary());
    windows->openSettings();
    SettingsWindow *settings = windows->settingsWindow();
    // The window must be active before the editor can hold the keyboard focus that the assertion
    // below requires.
    activate(settings);
    QPlainTextEdit *about = settings->generalTab()->aboutEditor();
    about->setFocus();
    ASSERT_TRUE(about->hasFocus());
    QTest::keyClick(about, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(settings->isVisible()) << "Esc while typing the description";

    // Moves the focus out of the text editor, so the same key now reaches the window's own
    // handling and closes it.
    settings->tabs()->setFocus();
    QTest::keyClick(settings->tabs(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(settings->isVisible());
}

TEST_F(AppWindowsTest, FilesTheTrashRefusedAreAskedAboutOnceAndEitherAnswerEmptiesTheList)
{
    store->open(makeLibrary());
    openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    QList<MediaItem> refused;
    for (const char *name : {"a", "b", "c"}) {
        const QString id = addClip(QString::fromLatin1(name), QString::fromLatin1(name) + QStringLiteral(".mov"));
        refused << clipRecord(id);
    }

    // Keep in Library: the list empties, files and clips stay.
    LibraryStoreTestAccess::setTrashFailures(*store, refused);
    settle();
    // No answer was queued, and the outcome is that of Keep in Library. Each summary joins title,
    // message and button names, and the single entry shows that two open browser windows do not
    // ask twice.
    EXPECT_EQ(alerts.summaries(),
              QStringList{QStringLiteral("3 file(s) couldn't be moved to the Trash. | This can happen on volumes "
                                         "without a Trash. Deleting permanently cannot be undone. | Delete "
                                         "Permanently, Keep in Library")});
    // Button 0 is the destructive one, which is why the answer queued further down is 0.
    EXPECT_EQ(alerts.shown.front().buttons.at(0).role, Alerts::Role::Destructive);
    EXPECT_TRUE(store->trashFailures().isEmpty());
    for (const MediaItem &clip : refused)
        EXPECT_TRUE(store->entry(clip.id).has_value());

    // Delete Permanently: the files and their clips go.
    alerts.answers.push_back(0);
    // Only the first two of the three clips are passed, so the third serves as a control that must
    // still be in the library afterwards.
    LibraryStoreTestAccess::setTrashFailures(*store, refused.mid(0, 2));
    settle();
    // The count is a running total: one alert for the first list and one for the second.
    EXPECT_EQ(alerts.shown.size(), 2u);
    EXPECT_TRUE(store->trashFailures().isEmpty());
    EXPECT_FALSE(store->entry(refused[0].id).has_value());
    EXPECT_FALSE(store->entry(refused[1].id).has_value());
    EXPECT_FALSE(QFileInfo::exists(originalPath(refused[0])));
    EXPECT_TRUE(store->entry(refused[2].id).has_value());
}

TEST_F(AppWindowsTest, NewWindowRequestsEachOpenAWindowAndThereIsOneSettingsWindow)
{
    store->open(makeLibrary());
    openWindow();
    const BrowserRequest request = BrowserRequest::newWindow();
    windows->openBrowserWindow(request);
    windows->openBrowserWindow(request); // the same request: brought forward
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    // Four calls give three windows: one from openWindow, one for the request used twice, and one
    // for the fresh request. Requests are told apart by identity, so two calls to newWindow never
    // match each other.
    EXPECT_EQ(windows->browserWindows().size(), 3);

    windows->openSettings();
    SettingsWindow *settings = windows->settingsWindow();
    ASSERT_NE(settings, nullptr);
    settings->close();
    windows->openSettings();
    // The same pointer after a close shows that the settings window is hidden and reused, not
    // destroyed.
    EXPECT_EQ(windows->settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());
}

} // namespace
} // namespace frondel::test
