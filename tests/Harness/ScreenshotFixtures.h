#pragma once
// Set-up shared by the opt-in picture tests: screens rendered on a library
// of real clips for a person to look at. They run only when
// FRONDEL_SCREENSHOT_DIR names a folder, under a real display, e.g.
//   FRONDEL_SCREENSHOT_DIR=/tmp/shots FRONDEL_TEST_PLATFORM=xcb xvfb-run -a build/bin/views_tests --gtest_filter='*Screenshot*'
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace frondel {
class LibraryStore;
}

namespace frondel::test {

// The folder FRONDEL_SCREENSHOT_DIR names, created if missing; empty when
// the variable is unset.
QString screenshotFolder();

// A store that embeds with the hash embedder (no model files needed),
// opened on a new library in a temporary folder.
std::unique_ptr<LibraryStore> openScreenshotStore();

// Makes a one-second silent clip per name (320 px wide, 16 px wider for
// each next one, so the thumbnails differ), imports them into `store`'s
// open library and waits for the import to finish. Returns the clip ids
// ordered by file name, or an empty list when a clip could not be made or
// imported.
QStringList importGeneratedClips(LibraryStore &store, const QStringList &names);

// Pictures over a store holding four clips of outdoor and gym footage;
// skipped unless pictures were asked for.
class FourClipScreenshot : public ::testing::Test
{
protected:
    void SetUp() override;

    QString shots; // the folder to write pictures into
    std::unique_ptr<LibraryStore> library;
    QStringList ids; // the clips, ordered by file name
};

} // namespace frondel::test

// Skips the running test unless pictures were asked for; else declares
// `name` as the folder to write them into.
#define FRONDEL_SCREENSHOT_FOLDER_OR_SKIP(name)                                                                        \
    const QString name = ::frondel::test::screenshotFolder();                                                          \
    if (name.isEmpty())                                                                                                \
    GTEST_SKIP() << "FRONDEL_SCREENSHOT_DIR is not set"
