// Pictures of clips that are not stored the way they show, imported from
// files made by ffmpeg, for a person to look at: a front camera's mirrored
// recording (its test picture's digits read backwards, its red quarter on
// the right), one mirrored upside down, one mirrored across its diagonal
// (shown portrait), a phone's portrait recording, and a file of sound
// alone. The grid with their thumbnails and the mirrored clip hovered; the
// quick preview and the clip page of the mirrored clip, of the diagonal
// one, of the portrait one and of the sound. Skipped unless
// FRONDEL_SCREENSHOT_DIR names a folder; run with
//   FRONDEL_SCREENSHOT_DIR=/tmp/shots FRONDEL_TEST_PLATFORM=xcb xvfb-run -a -s '-screen 0 1920x1080x24' build/bin/views_tests --gtest_filter='MirroredClipScreenshot*'
#include "Browser/BrowserState.h"
#include "Harness/AppTestFixture.h"
#include "Harness/FilmstripDone.h"
#include "Harness/MediaFixtures.h"
#include "Harness/MirroredClips.h"
#include "Harness/RealPlayers.h"
#include "Harness/ScreenshotFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Playback/HoverPlaybackCoordinator.h"
#include "Playback/TrimController.h"
#include "Views/App/MainView.h"
#include "Views/App/PageWindow.h"
#include "Views/App/RootView.h"
#include "Views/Browser/BrowserClipArea.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableView.h"
#include "Views/Editor/ClipPageView.h"
#include "Views/Editor/HoverPreviewView.h"
#include "Views/Editor/MediaWindowController.h"
#include "Views/Editor/PageView.h"
#include "Views/Editor/PreviewWindowView.h"

#include <QTest>

namespace frondel {
namespace {

using MirroredClipScreenshotTest = test::AppFixture;

TEST_F(MirroredClipScreenshotTest, MirroredPortraitAndSoundOnlyClipsInTheGridTheQuickPreviewAndOnTheirPages)
{
    FRONDEL_SCREENSHOT_FOLDER_OR_SKIP(shots);
    test::RealPlayers players;
    store->open(makeLibrary());
    const QString footage = test::makeTempDir(QStringLiteral("footage"));
    const auto file = [&](const char *name) { return footage + QLatin1Char('/') + QLatin1String(name); };
    const QSize coded(1280, 720);
    ASSERT_TRUE(test::makeMirroredClip(file("a-mirrored.mp4"), test::Mirror::LeftRight, coded, 6, true));
    ASSERT_TRUE(test::makeMirroredClip(file("b-upside-down.mp4"), test::Mirror::UpsideDown, coded, 6, true));
    ASSERT_TRUE(test::makeMirroredClip(file("c-diagonal.mp4"), test::Mirror::AcrossDiagonal, coded, 6, true));
    ASSERT_TRUE(test::makePhoneClip(file("d-portrait.mp4"), 6));
    ASSERT_TRUE(test::makeAudioOnly(file("e-sound.mp4")));
    const QStringList files{file("a-mirrored.mp4"), file("b-upside-down.mp4"), file("c-diagonal.mp4"),
                            file("d-portrait.mp4"), file("e-sound.mp4")};
    store->importFiles(files, std::nullopt, false);
    ASSERT_TRUE(test::waitUntil([&] { return store->clipCount() == 5 && !store->isJobRunning(); }, 120000));
    QStringList ids;
    store->library()->database()->read([&](Connection &c) {
        c.forEach(QStringLiteral("SELECT id FROM mediaItem ORDER BY filename"),
                  [&](const Statement &s) { ids.append(s.text(0)); });
    });
    ASSERT_EQ(ids.size(), 5);
    // On the shelf the browser opens on.
    store->setStatus(ClipStatus::Ready, QSet<QString>(ids.begin(), ids.end()));
    const QString mirrored = ids[0], diagonal = ids[2], portrait = ids[3], sound = ids[4];

    BrowserWindow *window = openWindow();
    window->resize(1800, 1000);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return window->browser().items().size() == 5; }, 30000));
    const auto snap = [&](QWidget *widget, const QString &name) {
        QTest::qWait(800);
        EXPECT_TRUE(widget->grab().save(shots + QLatin1Char('/') + name));
    };
    // The mirrored clips' cards in sight (the newest come first).
    ClipGridView *grid = window->rootView()->mainView()->clipArea()->grid();
    grid->scrollToItem(mirrored);
    snap(window, QStringLiteral("mirrored-grid.png"));

    // The mirrored clip's card hovered.
    HoverPlaybackCoordinator::shared().setActiveID(mirrored);
    ASSERT_TRUE(test::waitUntil([&] { return grid->hoverPreview() && grid->hoverPreview()->hasFrame(); }, 30000));
    snap(window, QStringLiteral("mirrored-hover.png"));
    HoverPlaybackCoordinator::shared().setActiveID(std::nullopt);

    // The table: every clip selected with Ctrl+A (the inspector sums them
    // up), then the portrait clip clicked alone (its thumbnail upright in
    // the inspector).
    window->browser().setLayout(BrowserLayout::Table);
    ClipTableView *table = window->rootView()->mainView()->clipArea()->table();
    ASSERT_TRUE(test::waitUntil([&] { return table->isVisible() && table->model()->rowCount() == 5; }, 30000));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return window->browser().selectedItemIDs().size() == 5; }, 30000));
    snap(window, QStringLiteral("table-every-clip-selected.png"));
    const QModelIndex portraitCell = table->model()->index(*window->browser().index(portrait), 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(portraitCell).center());
    ASSERT_TRUE(test::waitUntil([&] { return window->browser().selectedItemIDs() == QSet<QString>{portrait}; }, 30000));
    snap(window, QStringLiteral("table-portrait-clicked.png"));
    window->browser().setLayout(BrowserLayout::Grid);
    settle();

    // The quick preview of each, playing, once its strip is made.
    const auto quickPreview = [&](const QString &id, const QString &name) {
        window->browser().setPreviewItemID(id);
        MediaWindowController::quickView().open(*store, window->browser());
        PreviewWindowView *content = MediaWindowController::quickView().content();
        ASSERT_TRUE(content);
        TrimController &trim = content->controller();
        if (id != sound) {
            ASSERT_TRUE(test::waitUntil([&] { return trim.currentTime() > 1.0 && test::filmstripDone(trim); }, 30000));
            snap(MediaWindowController::quickView().window(), name);
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return trim.currentTime() > 0.4; }, 30000));
            QTest::qWait(400);
            EXPECT_TRUE(MediaWindowController::quickView().window()->grab().save(shots + QLatin1Char('/') + name));
        }
        MediaWindowController::quickView().close();
        settle();
    };
    quickPreview(mirrored, QStringLiteral("mirrored-quick-preview.png"));
    quickPreview(diagonal, QStringLiteral("diagonal-quick-preview.png"));
    quickPreview(sound, QStringLiteral("sound-quick-preview.png"));

    // The page of each, playing, with the inspector's thumbnail beside it.
    const auto page = [&](const QString &id, const QString &name) {
        windows->openPageWindow(PageRequest{id, false});
        settle();
        PageWindow *pageWindow = windows->pageWindows().last();
        pageWindow->resize(1300, 820);
        pageWindow->show();
        ClipPageView *clipPage = pageWindow->pageView()->clipPage();
        ASSERT_TRUE(clipPage);
        TrimController &trim = clipPage->controller();
        if (id != sound) {
            ASSERT_TRUE(test::waitUntil([&] { return trim.currentTime() > 1.0 && test::filmstripDone(trim); }, 30000));
            snap(pageWindow, name);
        } else {
            // Half way through its 2 s, then at its end.
            ASSERT_TRUE(test::waitUntil([&] { return trim.currentTime() > 0.4; }, 30000));
            QTest::qWait(400);
            EXPECT_TRUE(pageWindow->grab().save(shots + QLatin1Char('/') + name));
            ASSERT_TRUE(test::waitUntil([&] { return !trim.isPlaying(); }, 30000));
            snap(pageWindow, QStringLiteral("sound-page-ended.png"));
        }
        pageWindow->close();
        settle();
    };
    page(mirrored, QStringLiteral("mirrored-page.png"));
    page(diagonal, QStringLiteral("diagonal-page.png"));
    page(portrait, QStringLiteral("portrait-page.png"));
    page(sound, QStringLiteral("sound-page.png"));
}

} // namespace
} // namespace frondel
