// Restoring windows: what is open at quit comes back at the next launch, in
// its order, with its requests and sizes.
#include "Harness/AppTestFixture.h"

#include "Browser/BrowserState.h"
#include "Support/AppDefaults.h"
#include "Views/App/PageWindow.h"
#include "Views/App/RootView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace frondel::test {
namespace {

// Takes the open windows through a save and a simulated relaunch, then compares what comes back.
// The registry writes them as a JSON array under one key in AppDefaults; relaunch() destroys
// registry and store, builds new ones and has the new registry read that key. Its result is that
// of restoreWindows(), false when no window could be restored. Some tests write the array
// themselves to stand for damaged data. Window pointers from before a relaunch are dead
// afterwards, so each test fetches its windows again.
class WindowRestorationTest : public AppFixture
{
protected:
    // A new store and window registry on the same user defaults, as the
    // next launch makes them; the old windows go with the old registry.
    bool relaunch()
    {
        // Taken out first so that nothing can reach the registry through WindowOpener while it is
        // being destroyed.
        WindowOpener::install(nullptr);
        // The registry was built on the store, so it has to go before it.
        windows.reset();
        store.reset();
        // Lets deletions and events still queued from the old windows run before their successors
        // exist.
        settle();
        LibraryStore::Options options;
        options.embedder = std::make_unique<HashEmbedder>();
        store = std::make_unique<LibraryStore>(std::move(options));
        windows = std::make_unique<AppWindows>(*store);
        // Installed before restoring, in case a window being rebuilt asks for the opener.
        WindowOpener::install(windows.get());
        const bool restored = windows->restoreWindows();
        settle();
        return restored;
    }

    // The library is opened first because the clip is added to the open one. The clip's id is kept
    // in m_clip for the requests and checks, and the path is returned.
    QString openLibraryWithClip(const QString &name)
    {
        const QString path = makeLibrary();
        store->open(path);
        m_clip = addClip(name, QStringLiteral("clip.mov"));
        return path;
    }

    // Replaces whatever was saved before, using the same key and a JSON array as text, so a test
    // can feed in entries that no real window would produce.
    void storeWindows(const QJsonArray &entries)
    {
        AppDefaults::setValue(QString::fromLatin1(AppWindows::kOpenWindowsKey),
                              QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
    }

    // Looks for the key itself, so a stored empty array would still count as stored.
    bool hasStoredWindows() { return AppDefaults::contains(QString::fromLatin1(AppWindows::kOpenWindowsKey)); }

    QString m_clip;
};

TEST_F(WindowRestorationTest, BrowserAndPageWindowsComeBackWithTheirRequestsAndSizes)
{
    const QString library = openLibraryWithClip(QStringLiteral("Harbour"));
    BrowserWindow *first = openWindow();
    windows->openPageWindow(PageRequest{m_clip, false});
    BrowserRequest request = BrowserRequest::newWindow();
    request.shelf = Shelf::All;
    request.select = m_clip;
    windows->openBrowserWindow(request);
    settle();
    ASSERT_EQ(windows->browserWindows().size(), 2);
    ASSERT_EQ(windows->pageWindows().size(), 1);
    // Three different sizes, so a size given to the wrong window would show.
    first->resize(1100, 700);
    windows->browserWindows().at(1)->resize(1200, 800);
    windows->pageWindows().at(0)->resize(1000, 650);
    settle();

    windows->saveOpenWindows();
    ASSERT_TRUE(relaunch());

    ASSERT_TRUE(store->hasLibrary()) << "the first browser window reopens the last library";
    EXPECT_EQ(store->library()->rootPath(), library);
    const QList<BrowserWindow *> browsers = windows->browserWindows();
    ASSERT_EQ(browsers.size(), 2);
    // The first window was opened without a request, and that absence has to survive as well; it
    // must not come back as a default request.
    EXPECT_FALSE(browsers[0]->request().has_value());
    EXPECT_EQ(browsers[1]->request(), request);
    EXPECT_EQ(browsers[0]->size(), QSize(1100, 700));
    EXPECT_EQ(browsers[1]->size(), QSize(1200, 800));
    ASSERT_EQ(windows->pageWindows().size(), 1);
    PageWindow *page = windows->pageWindows().at(0);
    EXPECT_EQ(page->request().id, m_clip);
    EXPECT_EQ(page->size(), QSize(1000, 650));
    // The title is the clip's name, which shows that the page found its clip in the reopened
    // library.
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Harbour"));
    EXPECT_FALSE(page->isShowingNothingOpen());
}

TEST_F(WindowRestorationTest, AnEntryThatDoesNotReadBackIsSkipped)
{
    store->open(makeLibrary());
    BrowserRequest good = BrowserRequest::newWindow();
    // A copy of the valid request with a single field changed, so the shelf value alone makes it
    // unreadable.
    QJsonObject badShelf = good.toJson();
    badShelf.insert(QStringLiteral("shelf"), QStringLiteral("library"));
    // Five entries fail in different ways: an unknown shelf, a number as id, no request, an
    // unknown kind and a string in place of an object. The good one comes last, so reading has to
    // go on past all of them.
    storeWindows(QJsonArray{
        QJsonObject{{QStringLiteral("kind"), QStringLiteral("browser")}, {QStringLiteral("request"), badShelf}},
        QJsonObject{{QStringLiteral("kind"), QStringLiteral("page")},
                    {QStringLiteral("request"), QJsonObject{{QStringLiteral("id"), 5}}}},
        QJsonObject{{QStringLiteral("kind"), QStringLiteral("page")}},
        QJsonObject{{QStringLiteral("kind"), QStringLiteral("sheet")}},
        QStringLiteral("browser"),
        QJsonObject{{QStringLiteral("kind"), QStringLiteral("browser")}, {QStringLiteral("request"), good.toJson()}},
    });

    ASSERT_TRUE(relaunch());
    ASSERT_EQ(windows->browserWindows().size(), 1);
    EXPECT_EQ(windows->browserWindows().at(0)->request(), good);
    EXPECT_TRUE(windows->pageWindows().isEmpty());

    // Nothing readable at all: the caller opens its first window as usual.
    AppDefaults::setValue(QString::fromLatin1(AppWindows::kOpenWindowsKey), QStringLiteral("{not json"));
    // False tells the caller that it still has to open a window itself.
    EXPECT_FALSE(relaunch());
    EXPECT_TRUE(windows->browserWindows().isEmpty());
}

TEST_F(WindowRestorationTest, PageWindowsAloneComeBackOnTheLastLibrary)
{
    openLibraryWithClip(QStringLiteral("Harbour"));
    BrowserWindow *browser = openWindow();
    windows->openPageWindow(PageRequest{m_clip, true});
    settle();
    // Closed before the save, so the page window's entry is the only one stored, and it alone must
    // bring the library back.
    browser->close();
    settle();

    windows->saveOpenWindows();
    ASSERT_TRUE(relaunch());

    EXPECT_TRUE(windows->browserWindows().isEmpty());
    ASSERT_TRUE(store->hasLibrary());
    ASSERT_EQ(windows->pageWindows().size(), 1);
    EXPECT_EQ(windows->pageWindows().at(0)->windowTitle(), QStringLiteral("Harbour"));
    // The edit flag was set to true when the page was opened; losing it on the way would give a
    // plain page.
    EXPECT_TRUE(windows->pageWindows().at(0)->request().edit);
}

TEST_F(WindowRestorationTest, AClipDeletedInBetweenGivesAnOpenWindow)
{
    openLibraryWithClip(QStringLiteral("Harbour"));
    openWindow();
    windows->openPageWindow(PageRequest{m_clip, false});
    settle();
    windows->saveOpenWindows();
    // Deleted after the save, straight in the database: the stored request still names the clip,
    // but the next launch will not find it.
    store->library()->database()->write(
        [&](Connection &c) { c.execute(QStringLiteral("DELETE FROM mediaItem WHERE id = ?"), m_clip); });

    ASSERT_TRUE(relaunch());
    ASSERT_EQ(windows->pageWindows().size(), 1);
    PageWindow *page = windows->pageWindows().at(0);
    // The window is kept and offers to open something; it is not dropped from the restored set.
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Open"));
    EXPECT_TRUE(page->isShowingNothingOpen());
}

TEST_F(WindowRestorationTest, WindowsClosedBeforeTheQuitAreNotStored)
{
    store->open(makeLibrary());
    BrowserWindow *first = openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    // Copied while the window is alive, because it is compared after every window has been closed.
    const BrowserRequest kept = *windows->browserWindows().at(1)->request();
    // This only arranges for saving at quit. The first window closes after the call and is still
    // left out, so the list is taken when the Quit event arrives.
    windows->saveWindowsOnQuit();

    first->close();
    settle();
    // The Quit event reaches the registry before the windows close for it.
    QEvent quit(QEvent::Quit);
    // sendEvent delivers at once, so the registry has handled the event before the stored value is
    // read.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    settle();
    const QJsonArray stored =
        QJsonDocument::fromJson(AppDefaults::string(QString::fromLatin1(AppWindows::kOpenWindowsKey))->toUtf8())
            .array();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(BrowserRequest::fromJson(stored.at(0).toObject().value(QStringLiteral("request"))), kept);

    // Closing the last window leaves nothing to restore.
    for (BrowserWindow *window : windows->browserWindows())
        window->close();
    settle();
    // Saving with no window open removes the key left by the quit above. If the old value stayed,
    // the next launch would bring back a window the user had closed.
    windows->saveOpenWindows();
    EXPECT_FALSE(hasStoredWindows());
    EXPECT_FALSE(relaunch());
}

} // namespace
} // namespace frondel::test
