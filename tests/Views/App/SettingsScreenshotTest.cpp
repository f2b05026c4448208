// Pictures for a person to look at: the settings window's General tab with
// no library and with one, and a tip set by hand in a browser window: near
// the right edge, and above an anchor at the bottom. Skipped unless
// FRONDEL_SCREENSHOT_DIR names a folder; run under a real display, with
// FRONDEL_SCREENSHOT_DIR=/tmp/shots FRONDEL_TEST_PLATFORM=xcb set:
//   xvfb-run -a build/bin/views_tests --gtest_filter='SettingsScreenshot*'
#include "Harness/AppTestFixture.h"

#include "Views/App/GeneralSettingsView.h"
#include "Views/App/SettingsWindow.h"
#include "Views/Common/TooltipLayer.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

namespace frondel::test {
namespace {

class SettingsScreenshot : public AppFixture
{
protected:
    static void waitForFades() { QTest::qWait(TooltipLayer::kFadeMs * 3); }
};

TEST_F(SettingsScreenshot, GeneralTabAndATip)
{
    const QString shots = qEnvironmentVariable("FRONDEL_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "FRONDEL_SCREENSHOT_DIR is not set";
    QDir().mkpath(shots);

    windows->openSettings();
    SettingsWindow *settings = windows->settingsWindow();
    settle();
    EXPECT_TRUE(settings->grab().save(shots + QStringLiteral("/settings-no-library.png")));

    const QString library = makeLibrary();
    store->open(library);
    store->setLibraryDescription(QStringLiteral("Yoga classes filmed at the studio, for short reels."));
    settings->generalTab()->reloadAbout();
    settings->resize(SettingsWindow::kDefaultWidth, 900);
    settle();
    EXPECT_TRUE(settings->grab().save(shots + QStringLiteral("/settings-library.png")));
    settings->close();

    BrowserWindow *window = openWindow();
    window->resize(1200, 800);
    settle();
    TooltipState &tips = window->tooltipLayer()->state();
    tips.setTip(TooltipState::Tip{QStringLiteral("Drop clips here to import them into the library"),
                                  QRectF(1150, 60, 40, 24)});
    waitForFades();
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/tip-right-edge.png")));
    tips.setTip(TooltipState::Tip{QStringLiteral("A longer tip that wraps over more than one line, since it is "
                                                 "wider than the panel's greatest width of 320 points."),
                                  QRectF(560, 760, 80, 30)});
    waitForFades();
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/tip-above-bottom.png")));
}

} // namespace
} // namespace frondel::test
