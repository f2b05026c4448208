/*
 * Gates the picture tests on an environment variable and prepares the library they draw. The
 * fixture asks for the folder first and skips when there is none, so no clips are encoded for
 * nothing; then it opens a store on a new library and imports four generated clips.
 */
#include "Harness/ScreenshotFixtures.h"

#include "Database/Connection.h"
#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Library/Library.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"

#include <QDir>

namespace frondel::test {

QString screenshotFolder()
{
    const QString folder = qEnvironmentVariable("FRONDEL_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

std::unique_ptr<LibraryStore> openScreenshotStore()
{
    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    auto store = std::make_unique<LibraryStore>(std::move(options));
    store->open(makeTempDir(QStringLiteral("shot-library")));
    return store;
}

QStringList importGeneratedClips(LibraryStore &store, const QStringList &names)
{
    const QString footage = makeTempDir(QStringLiteral("footage"));
    QStringList files;
    int width = 320;
    for (const QString &name : names) {
        const QString path = footage + QLatin1Char('/') + name + QStringLiteral(".mp4");
        if (!makeClip(path, 1.0, width, 240, false))
            return {};
        // Four names give widths 320, 336, 352 and 368, all even as yuv420p needs.
        width += 16;
        files << path;
    }
    const qsizetype before = store.clipCount();
    store.importFiles(files, std::nullopt, false);
    // The count may be reached while the import job still runs, so both are awaited.
    if (!waitUntil([&] { return store.clipCount() == before + names.size() && !store.isJobRunning(); }, 60000))
        return {};
    QStringList ids;
    // Reads every item, not just the new ones, so the ids match the names only if the store was
    // empty before.
    store.library()->database()->read([&](Connection &c) {
        c.forEach(QStringLiteral("SELECT id FROM mediaItem ORDER BY filename"),
                  [&](const Statement &s) { ids.append(s.text(0)); });
    });
    return ids;
}

void FourClipScreenshot::SetUp()
{
    shots = screenshotFolder();
    if (shots.isEmpty())
        GTEST_SKIP() << "FRONDEL_SCREENSHOT_DIR is not set";
    library = openScreenshotStore();
    // The ids come sorted: ids[1] is city-night, not gym-squats.
    ids = importGeneratedClips(*library, {"beach-run", "gym-squats", "city-night", "forest-walk"});
    ASSERT_EQ(ids.size(), 4);
}

} // namespace frondel::test
