#pragma once
// The application's start as the tests of the window shell replay it: the
// first window is built and shown, and its first showing reopens the
// library last open. Faults that hide when a test opens the library before
// building the window show here; the library's clips are written before the
// store opens it.
#include "Harness/TestEnvironment.h"
#include "Library/Library.h"
#include "Models/Uuid.h"
#include "Store/LibraryStore.h"
#include "Support/AppDefaults.h"
#include "Views/App/AppWindows.h"
#include "Views/App/BrowserWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace frondel::test {

// A clip row written straight into `library` (not necessarily the store's),
// with its original file in place; each clip imported a second after the
// one before.
inline QString addClipTo(const Library &library, const QString &name, const QString &filename)
{
    static int counter = 0;
    MediaItem clip;
    clip.id = makeRecordId();
    clip.filename = filename;
    clip.relativePath = QStringLiteral("2024/01/") + clip.id + QStringLiteral(".mov");
    clip.fileHash = QStringLiteral("hash-") + clip.id;
    clip.fileSize = 1000;
    clip.importedAt = QDateTime::fromSecsSinceEpoch(1700000000 + ++counter, QTimeZone::utc());
    clip.name = name;
    clip.description = QLatin1String("");
    library.database()->write([&](Connection &c) { clip.insert(c); });
    writeFile(library.originalsPath() + QLatin1Char('/') + clip.relativePath, "video");
    return clip.id;
}

// Builds and shows the first browser window with `path` as the last library,
// and waits for the window's first showing to reopen it. The last library
// is written to the running test's own user defaults (settingsFolder()),
// which the test main replaces before the next test starts: a later test
// in the same process never reopens this library at its first window.
inline BrowserWindow *launch(AppWindows &windows, LibraryStore &store, const QString &path)
{
    const QString defaults = AppDefaults::fileName();
    EXPECT_FALSE(settingsFolder().isEmpty());
    EXPECT_TRUE(defaults.startsWith(settingsFolder() + QLatin1Char('/')))
        << "the user defaults are outside this test's own folder: " << defaults.toStdString();
    AppDefaults::setValue(QString::fromLatin1(LibraryStore::kLibraryPathKey), path);
    BrowserWindow *window = windows.openFirstBrowserWindow();
    window->resize(1400, 900);
    window->show();
    EXPECT_TRUE(waitUntil([&store] { return store.hasLibrary(); }, 2000));
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return window;
}

} // namespace frondel::test
