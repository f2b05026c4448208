// Pictures of a portrait phone clip (1080 × 1920 stored as 1920 × 1080 with
// a quarter turn on its track) on the clip page, in the quick preview and
// as a hover preview in the grid, for a person to look at. Skipped unless
// FRONDEL_SCREENSHOT_DIR names a folder; run with
//   FRONDEL_SCREENSHOT_DIR=/tmp/shots FRONDEL_TEST_PLATFORM=xcb xvfb-run -a -s '-screen 0 1600x1000x24' build/bin/views_tests --gtest_filter='PortraitClipScreenshot*'
#include "Browser/BrowserState.h"
#include "Harness/AppTestFixture.h"
#include "Harness/FilmstripDone.h"
#include "Harness/MediaFixtures.h"
#include "Harness/RealPlayers.h"
#include "Harness/ScreenshotFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Playback/HoverPlaybackCoordinator.h"
#include "Playback/MpvPlayer.h"
#include "Playback/TrimController.h"
#include "Views/App/MainView.h"
#include "Views/App/PageWindow.h"
#include "Views/App/RootView.h"
#include "Views/Browser/BrowserClipArea.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Editor/ClipPageView.h"
#include "Views/Editor/HoverPreviewView.h"
#include "Views/Editor/MediaWindowController.h"
#include "Views/Editor/PageView.h"
#include "Views/Editor/PreviewPlayerView.h"
#include "Views/Editor/PreviewWindowView.h"

#include <QTest>

namespace frondel {
namespace {

using PortraitClipScreenshotTest = test::AppFixture;

TEST_F(PortraitClipScreenshotTest, APortraitPhoneClipOnThePageInTheQuickPreviewAndHoveredInTheGrid)
{
    FRONDEL_SCREENSHOT_FOLDER_OR_SKIP(shots);
    test::RealPlayers players;
    store->open(makeLibrary());
    QStringList ids;
    for (int i = 0; i < 4; ++i) {
        const QString id = addClip(QStringLiteral("Phone %1").arg(i + 1), QStringLiteral("phone-%1.mp4").arg(i + 1));
        MediaItem clip = store->entry(id)->clip;
        ASSERT_TRUE(test::makePhoneClip(originalPath(clip)));
        clip.durationSeconds = 4.0;
        clip.width = 1080;
        clip.height = 1920;
        clip.status = QStringLiteral("ready");
        store->library()->database()->write([&](Connection &c) { clip.update(c); });
        ids << id;
    }
    store->reload();

    // The grid first, as the app shows it, then a card hovered.
    BrowserWindow *window = openWindow();
    window->resize(1400, 900);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return window->browser().items().size() == 4; }, 30000));
    ClipGridView *grid = window->rootView()->mainView()->clipArea()->grid();
    const auto snap = [&](QWidget *widget, const QString &name) {
        QTest::qWait(600);
        EXPECT_TRUE(widget->grab().save(shots + QLatin1Char('/') + name));
    };
    HoverPlaybackCoordinator::shared().setActiveID(grid->model()->index(1, 0).data(ClipGridModel::IdRole).toString());
    ASSERT_TRUE(test::waitUntil([&] { return grid->hoverPreview() && grid->hoverPreview()->hasFrame(); }, 30000));
    snap(window, QStringLiteral("portrait-hover.png"));
    HoverPlaybackCoordinator::shared().setActiveID(std::nullopt);

    window->browser().setPreviewItemID(ids[0]);
    MediaWindowController::quickView().open(*store, window->browser());
    PreviewWindowView *content = MediaWindowController::quickView().content();
    ASSERT_TRUE(content);
    ASSERT_TRUE(test::waitUntil([&] { return test::filmstripDone(content->controller()); }, 30000));
    snap(MediaWindowController::quickView().window(), QStringLiteral("portrait-quick-preview.png"));
    MediaWindowController::quickView().close();
    settle();

    windows->openPageWindow(PageRequest{ids[2], false});
    settle();
    PageWindow *page = windows->pageWindows().last();
    page->resize(1200, 800);
    page->show();
    ClipPageView *clipPage = page->pageView()->clipPage();
    ASSERT_TRUE(clipPage);
    TrimController &trim = clipPage->controller();
    ASSERT_TRUE(test::waitUntil([&] { return test::filmstripDone(trim) && trim.currentTime() > 1.0; }, 30000));
    snap(page, QStringLiteral("portrait-page-playing.png"));
    trim.togglePlayback();
    trim.jump(2.0);
    snap(page, QStringLiteral("portrait-page-paused.png"));
}

} // namespace
} // namespace frondel
