// Pictures of the inspector for a person to look at, on a library of real
// clips: untouched, described, queued, failed, with highlights, a mixed
// selection, in a browser window's content and in a page window.
// See Harness/ScreenshotFixtures.h for how to run it.
#include "Browser/BrowserState.h"
#include "Browser/PageRequest.h"
#include "Harness/ScreenshotFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Store/LibraryStore.h"
#include "Views/App/MainView.h"
#include "Views/App/PageWindow.h"
#include "Views/Inspector/InspectorView.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using test::makeTempDir;
using test::waitUntil;

// The pictures share one store and one main window: the rows are altered first, then the selection
// moves from state to state between grabs. Setup steps use ASSERT because later ones build on
// them, while a picture that can't be saved uses EXPECT, so the remaining ones are still taken.
TEST(InspectorScreenshot, BrowserAndPageWindows)
{
    FRONDEL_SCREENSHOT_FOLDER_OR_SKIP(shots);
    // Declared before the browser state and both windows, which take the store by reference, so it
    // is destroyed after them.
    const std::unique_ptr<LibraryStore> owner = test::openScreenshotStore();
    LibraryStore &store = *owner;
    // Different sizes, so no duplicates question stops the import.
    const QStringList ids =
        test::importGeneratedClips(store, {"a-untouched", "b-described", "c-queued", "d-failed", "e-highlights"});
    ASSERT_EQ(ids.size(), 5);
    // These statements write to the database directly, bypassing the store's own setters. ids[0]
    // is left alone as the untouched clip.
    store.library()->database()->write([&](Connection &c) {
        c.execute(QStringLiteral("UPDATE mediaItem SET name = 'Morning walk on the pier', description = 'Long shadows, "
                                 "gulls and a jogger passing the rail.', status = 'draft' WHERE id = ?"), ids[1]);
        c.execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id = ?"), ids[2]);
        c.execute(QStringLiteral("UPDATE mediaItem SET aiError = 'The AI service answered 503: the model is "
                                 "overloaded, try again in a minute.' WHERE id = ?"), ids[3]);
        c.execute(QStringLiteral("UPDATE mediaItem SET name = 'Jump over the fence' WHERE id = ?"), ids[4]);
        // One highlight has a name and the other an empty one, so both kinds appear in the
        // picture.
        c.execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, createdAt) VALUES "
                                 "('H1', ?, 'Take-off', 0.2, 0.9, '2024-01-01 00:00:00.000'), "
                                 "('H2', ?, '', 1.1, 1.8, '2024-01-01 00:00:00.000')"),
                  ids[4], ids[4]);
    });
    // Makes the store pick up the rows changed behind its back before the browser state is built
    // on it.
    store.reload();

    BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return browser.items().size() == 5; }));
    MainView main(store, browser);
    main.resize(1200, 820);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The wait runs the event loop, giving the delayed switch of the inspector time to happen and
    // be painted before the grab.
    const auto shoot = [&](const QStringList &selection, const QString &name) {
        browser.select(selection);
        QTest::qWait(400);
        EXPECT_TRUE(main.grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png")));
    };
    shoot({}, QStringLiteral("inspector-none"));
    shoot({ids[0]}, QStringLiteral("inspector-untouched"));
    shoot({ids[1]}, QStringLiteral("inspector-described"));
    shoot({ids[2]}, QStringLiteral("inspector-queued"));
    shoot({ids[3]}, QStringLiteral("inspector-failed"));
    shoot({ids[4]}, QStringLiteral("inspector-highlights"));
    // All five together include one queued and one failed clip.
    shoot(ids, QStringLiteral("inspector-mixed"));

    // The page names its clip in the request, so the five clips still selected in the main window
    // don't matter here.
    PageWindow page(store, PageRequest{ids[4], false});
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(600);
    EXPECT_TRUE(page.grab().save(shots + QStringLiteral("/inspector-page.png")));
}

} // namespace
} // namespace frondel
