// Pictures of the clip page for a person to look at: a real clip playing
// and paused, in edit mode with its handles moved and a highlight, and both
// sheets. See Harness/ScreenshotFixtures.h for how to run it.
#include "Browser/BrowserState.h"
#include "Harness/AppTestFixture.h"
#include "Harness/FilmstripDone.h"
#include "Harness/MediaFixtures.h"
#include "Harness/RealPlayers.h"
#include "Harness/ScreenshotFixtures.h"
#include "Playback/MpvPlayer.h"
#include "Playback/TrimController.h"
#include "Views/App/PageWindow.h"
#include "Views/Editor/ClipHighlightRows.h"
#include "Views/Editor/ClipPageView.h"
#include "Views/Editor/EditSheets.h"
#include "Views/Editor/PageView.h"
#include "Views/Editor/PreviewPlayerView.h"

#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace frondel {
namespace {

using ClipPageScreenshotTest = test::AppFixture;

// Walks one page through its states in a single run, so each picture depends on the steps before
// it. The order of the steps matters as much as the steps.
TEST_F(ClipPageScreenshotTest, ThePagePlayingPausedEditedAndItsSheets)
{
    // Skips the test when no picture folder is given; otherwise the folder is in shots for the
    // rest of the test.
    FRONDEL_SCREENSHOT_FOLDER_OR_SKIP(shots);
    test::RealPlayers players;
    store->open(makeLibrary());
    const QString id = addClip(QStringLiteral("Harbour at dusk"), QStringLiteral("harbour.mov"));
    // This is a copy of the store's clip. The new length is therefore written to the database and
    // the store reloaded, or the page would open with the old row.
    MediaItem clip = store->entry(id)->clip;
    ASSERT_TRUE(test::makePlayerClip(originalPath(clip), 8.0, 2, QStringLiteral("1280x720")));
    clip.durationSeconds = 8.0;
    store->library()->database()->write([&](Connection &c) { clip.update(c); });
    store->reload();

    windows->openPageWindow(PageRequest{id, false});
    settle();
    PageWindow *window = windows->pageWindows().last();
    window->resize(1200, 800);
    window->show();
    ClipPageView *page = window->pageView()->clipPage();
    ASSERT_TRUE(page);
    TrimController &trim = page->controller();
    // Waiting for the playhead to pass 1 second shows that the clip really plays, and a finished
    // filmstrip keeps half-drawn frames out of the first picture.
    ASSERT_TRUE(test::waitUntil([&] { return test::filmstripDone(trim) && trim.currentTime() > 1.0; }, 30000));
    // Settling handles the events already queued; the extra 300 ms lets fades and the player's
    // next frame come through before the window is grabbed.
    const auto snap = [&](const QString &name) {
        settle();
        QTest::qWait(300);
        EXPECT_TRUE(window->grab().save(shots + QLatin1Char('/') + name));
    };
    snap(QStringLiteral("playing.png"));

    trim.togglePlayback();
    trim.jump(3.0);
    trim.togglePlayback();
    snap(QStringLiteral("paused.png"));

    page->editButton()->click();
    // Adding a highlight needs the editing session that the Edit button has just started.
    window->browser().addHighlight();
    // The handles keep 1.5 to 6.5 of the 8 seconds, so both ends of the filmstrip show a part that
    // would be cut.
    trim.moveClipStart(1.5);
    trim.moveClipEnd(6.5);
    trim.setDraggingHandle(false);
    trim.endSkim();
    snap(QStringLiteral("editing.png"));

    // With the handles moved, saving opens the trim sheet instead of writing at once. That is the
    // only reason it is clicked here: the sheet is rejected after its picture.
    page->saveButton()->click();
    ASSERT_TRUE(page->trimSheet());
    QTest::qWait(300);
    EXPECT_TRUE(page->trimSheet()->grab().save(shots + QStringLiteral("/trim-sheet.png")));
    page->trimSheet()->reject();
    // Rejecting the sheet keeps the edits, so the trim is removed by hand before the split sheet
    // is opened.
    trim.setClipRange(std::nullopt);
    settle();
    page->highlightRows()->splitButton()->click();
    ASSERT_TRUE(page->splitSheet());
    QTest::qWait(300);
    EXPECT_TRUE(page->splitSheet()->grab().save(shots + QStringLiteral("/split-sheet.png")));
    page->splitSheet()->reject();
}

TEST_F(ClipPageScreenshotTest, ThePageInBothModesAtTheSmallestAndTheDefaultSize)
{
    FRONDEL_SCREENSHOT_FOLDER_OR_SKIP(shots);
    test::RealPlayers players;
    store->open(makeLibrary());
    // A landscape clip and a phone's portrait one: 1920x1080 coded, with the
    // 90° rotation tag a phone writes.
    const QString harbour = addClip(QStringLiteral("Harbour at dusk"), QStringLiteral("harbour.mov"));
    const QString beach = addClip(QStringLiteral("Portrait beach"), QStringLiteral("beach.mp4"));
    ASSERT_TRUE(test::makePlayerClip(originalPath(store->entry(harbour)->clip), 8.0, 2, QStringLiteral("1280x720")));
    ASSERT_TRUE(test::makePhoneClip(originalPath(store->entry(beach)->clip), 8.0));
    // Both clips and their highlights are written together, and a single reload afterwards shows
    // them all to the store.
    store->library()->database()->write([&](Connection &c) {
        for (const QString &id : {harbour, beach}) {
            MediaItem clip = store->entry(id)->clip;
            clip.durationSeconds = 8.0;
            clip.update(c);
            // Highlights start every 1.5 seconds and last 1.2, which leaves gaps of 0.3. The last
            // runs from 4.5 to 5.7, well inside the 8 seconds.
            for (int i = 0; i < 4; ++i)
                c.execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, createdAt) "
                                         "VALUES (?, ?, ?, ?, ?, '2024-01-01 00:00:00.000')"),
                          id + QStringLiteral("-H%1").arg(i), id, QStringLiteral("Wave %1").arg(i + 1), 1.5 * i,
                          1.5 * i + 1.2);
        }
    });
    store->reload();

    // The sizes come from the window's own constants, so the pictures follow when the limits
    // change.
    const struct
    {
        const char *name;
        QSize size;
    } sizes[] = {{"smallest", QSize(PageWindow::kMinimumWidth, PageWindow::kMinimumHeight)},
                 {"default", QSize(PageWindow::kDefaultWidth, PageWindow::kDefaultHeight)}};
    const struct
    {
        const char *name;
        QString id;
    } clips[] = {{"landscape", harbour}, {"portrait", beach}};
    // Two clips at two sizes with three pictures each make twelve files, named like
    // page-portrait-editing-smallest.png.
    for (const auto &clip : clips) {
        for (const auto &size : sizes) {
            windows->openPageWindow(PageRequest{clip.id, false});
            settle();
            PageWindow *window = windows->pageWindows().last();
            window->resize(size.size);
            window->show();
            ClipPageView *page = window->pageView()->clipPage();
            ASSERT_TRUE(page);
            TrimController &trim = page->controller();
            ASSERT_TRUE(test::waitUntil([&] { return test::filmstripDone(trim); }, 30000));
            // A fixed position makes the pictures of one clip comparable across sizes.
            trim.jump(2.0);
            // The window is captured by reference. When the variable is pointed at the second
            // window further down, the same helper grabs that one.
            const auto snap = [&](const QString &mode) {
                settle();
                QTest::qWait(400);
                EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/page-%1-%2-%3.png")
                                                            .arg(QLatin1String(clip.name), mode,
                                                                 QLatin1String(size.name))));
            };
            snap(QStringLiteral("viewing"));
            page->editButton()->click();
            snap(QStringLiteral("editing"));
            // Leaves edit mode without writing, so the second opening starts from the same stored
            // rows.
            page->cancel();
            window->close();
            settle();

            // Opened straight into edit mode, as "Edit Highlights…" does.
            windows->openPageWindow(PageRequest{clip.id, true});
            settle();
            // From here on page and trim still belong to the window that was closed, so the clip
            // page is reached through the new window instead.
            window = windows->pageWindows().last();
            window->resize(size.size);
            window->show();
            ASSERT_TRUE(window->pageView()->clipPage());
            ASSERT_TRUE(test::waitUntil(
                [&] { return test::filmstripDone(window->pageView()->clipPage()->controller()); }, 30000));
            snap(QStringLiteral("opened-editing"));
            window->pageView()->clipPage()->cancel();
            window->close();
            settle();
        }
    }
}

} // namespace
} // namespace frondel
