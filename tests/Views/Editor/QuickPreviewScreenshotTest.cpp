// Pictures of the quick preview window and a hover preview over a grid of
// a few dozen real clips, for a person to look at. Skipped unless
// FRONDEL_SCREENSHOT_DIR names a folder; run with
//   FRONDEL_SCREENSHOT_DIR=/tmp/shots FRONDEL_TEST_PLATFORM=xcb xvfb-run -a build/bin/views_tests --gtest_filter='QuickPreviewScreenshot*'
#include "Browser/BrowserState.h"
#include "Harness/AppTestFixture.h"
#include "Harness/FilmstripDone.h"
#include "Harness/MediaFixtures.h"
#include "Harness/RealPlayers.h"
#include "Playback/HoverPlaybackCoordinator.h"
#include "Playback/MpvPlayer.h"
#include "Playback/TrimController.h"
#include "Views/App/MainView.h"
#include "Views/App/RootView.h"
#include "Views/Browser/BrowserClipArea.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Editor/HoverPreviewView.h"
#include "Views/Editor/MediaWindowController.h"
#include "Views/Editor/PreviewPlayerView.h"
#include "Views/Editor/PreviewWindowView.h"
#include "Views/Editor/TransportPanel.h"

#include <QTest>

namespace frondel {
namespace {

using QuickPreviewScreenshotTest = test::AppFixture;

TEST_F(QuickPreviewScreenshotTest, TheQuickPreviewAndAHoverPreviewOverAGridOfRealClips)
{
    const QString shots = qEnvironmentVariable("FRONDEL_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "FRONDEL_SCREENSHOT_DIR is not set";
    test::RealPlayers players;
    store->open(makeLibrary());
    const QStringList sizes{QStringLiteral("1280x720"), QStringLiteral("720x1280"), QStringLiteral("640x480")};
    QStringList ids;
    for (int i = 0; i < 30; ++i) {
        const QString id = addClip(i % 4 == 0 ? QString() : QStringLiteral("Take %1").arg(i + 1),
                                   QStringLiteral("clip-%1.mov").arg(i + 1));
        MediaItem clip = store->entry(id)->clip;
        ASSERT_TRUE(test::makePlayerClip(originalPath(clip), 3.0 + i % 4, 2, sizes[i % 3]));
        clip.durationSeconds = 3.0 + i % 4;
        clip.status = QStringLiteral("ready");
        store->library()->database()->write([&](Connection &c) { clip.update(c); });
        if (i % 3 == 0) {
            store->saveHighlights(clip, {{std::nullopt,
                                          MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(0.5),
                                                                       MediaTime::fromSeconds(1.8)),
                                          QStringLiteral("Wave")},
                                         {std::nullopt,
                                          MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(2.0),
                                                                       MediaTime::fromSeconds(2.05)),
                                          QString()}});
        }
        ids << id;
    }
    store->reload();
    BrowserWindow *window = openWindow();
    window->resize(1400, 900);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return window->browser().items().size() == 30; }, 30000));
    ClipGridView *grid = window->rootView()->mainView()->clipArea()->grid();
    const auto snap = [&](QWidget *widget, const QString &name) {
        QTest::qWait(600);
        EXPECT_TRUE(widget->grab().save(shots + QLatin1Char('/') + name));
    };

    // A hover preview over the second card.
    const QModelIndex second = grid->model()->index(1, 0);
    HoverPlaybackCoordinator::shared().setActiveID(second.data(ClipGridModel::IdRole).toString());
    ASSERT_TRUE(test::waitUntil([&] { return grid->hoverPreview() && grid->hoverPreview()->hasFrame(); }, 30000));
    snap(window, QStringLiteral("hover.png"));
    HoverPlaybackCoordinator::shared().setActiveID(std::nullopt);

    // The quick preview of the first clip with highlights.
    window->browser().setPreviewItemID(ids[27]);
    MediaWindowController::quickView().open(*store, window->browser());
    PreviewWindowView *content = MediaWindowController::quickView().content();
    ASSERT_TRUE(content);
    ASSERT_TRUE(test::waitUntil([&] { return test::filmstripDone(content->controller()); }, 30000));
    snap(MediaWindowController::quickView().window(), QStringLiteral("quick-preview.png"));
    content->transportPanel()->setPointerInside(false);
    snap(MediaWindowController::quickView().window(), QStringLiteral("quick-preview-faded.png"));
    window->browser().setPreviewItemID(QStringLiteral("NONE"));
    snap(MediaWindowController::quickView().window(), QStringLiteral("nothing-to-preview.png"));
    MediaWindowController::quickView().close();
    settle();
}

} // namespace
} // namespace frondel
