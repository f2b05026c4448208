// Pictures of the inspector for a person to look at, on a library of real
// clips: untouched, described, queued, failed, with highlights, a mixed
// selection, in a browser window's content and in a page window.
// Skipped unless FRONDEL_SCREENSHOT_DIR names a folder; run under a real
// display with
//   FRONDEL_SCREENSHOT_DIR=/tmp/shots FRONDEL_TEST_PLATFORM=xcb \
//   xvfb-run -a build/bin/views_tests --gtest_filter='InspectorScreenshot*'
#include "Browser/BrowserState.h"
#include "Browser/PageRequest.h"
#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Search/Embedding/HashEmbedder.h"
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

TEST(InspectorScreenshot, BrowserAndPageWindows)
{
    const QString shots = qEnvironmentVariable("FRONDEL_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "FRONDEL_SCREENSHOT_DIR is not set";
    QDir().mkpath(shots);

    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    LibraryStore store(std::move(options));
    store.open(makeTempDir(QStringLiteral("shot-library")));
    const QString footage = makeTempDir(QStringLiteral("footage"));
    QStringList files;
    for (const char *name : {"a-untouched", "b-described", "c-queued", "d-failed", "e-highlights"}) {
        const QString path = footage + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".mp4");
        ASSERT_TRUE(test::makeClip(path, 2.0, 320, 240, false));
        files << path;
    }
    store.importFiles(files, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return store.clipCount() == 5; }, 60000));
    QStringList ids;
    store.library()->database()->read([&](Connection &c) {
        c.forEach(QStringLiteral("SELECT id FROM mediaItem ORDER BY filename"), [&](const Statement &s) { ids << s.text(0); });
    });
    ASSERT_EQ(ids.size(), 5);
    store.library()->database()->write([&](Connection &c) {
        c.execute(QStringLiteral("UPDATE mediaItem SET name = 'Morning walk on the pier', description = 'Long shadows, "
                                 "gulls and a jogger passing the rail.', status = 'draft' WHERE id = ?"), ids[1]);
        c.execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id = ?"), ids[2]);
        c.execute(QStringLiteral("UPDATE mediaItem SET aiError = 'The AI service answered 503: the model is "
                                 "overloaded, try again in a minute.' WHERE id = ?"), ids[3]);
        c.execute(QStringLiteral("UPDATE mediaItem SET name = 'Jump over the fence' WHERE id = ?"), ids[4]);
        c.execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, createdAt) VALUES "
                                 "('H1', ?, 'Take-off', 0.2, 0.9, '2024-01-01 00:00:00.000'), "
                                 "('H2', ?, '', 1.1, 1.8, '2024-01-01 00:00:00.000')"),
                  ids[4], ids[4]);
    });
    store.reload();

    BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return browser.items().size() == 5; }));
    MainView main(store, browser);
    main.resize(1200, 820);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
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
    shoot(ids, QStringLiteral("inspector-mixed"));

    PageWindow page(store, PageRequest{ids[4], false});
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(600);
    EXPECT_TRUE(page.grab().save(shots + QStringLiteral("/inspector-page.png")));
}

} // namespace
} // namespace frondel
