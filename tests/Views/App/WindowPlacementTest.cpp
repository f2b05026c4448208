// Where windows open: inside their screen's available area, new ones
// cascading from the active window, remembered ones moved back in.
#include "Harness/AppTestFixture.h"
#include "Harness/RestartedProcess.h"

#include "Support/AppDefaults.h"
#include "Views/App/PageWindow.h"
#include "Views/App/SettingsWindow.h"
#include "Views/App/WindowPlacement.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

namespace frondel::test {
namespace {

// Checks window rectangles at two levels: the placement functions alone, on tables of numbers, and
// real windows in a second process with a small screen. Every rectangle is turned into the same
// "x,y widthxheight" text, so a failure shows readable values and the second process can send its
// results back as plain lines. That process opens its windows in a fixed order, which matters
// because a new window is placed relative to the active one.
QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TEST(WindowPlacementTest, FramesAreFittedIntoTheAvailableArea)
{
    // A 1280 x 720 screen with a 30-point panel along its top.
    const QRect area(0, 30, 1280, 690);
    const QSize none(0, 0);
    // The area spans x 0 to 1280 and y 30 to 720. A 600 x 400 frame can thus start no further
    // right than 1280 - 600 = 680 and no lower than 720 - 400 = 320, and a frame off both edges
    // gets both limits. Size is settled before position: 1400 x 900 shrinks to 1280 x 690 and then
    // fits only at 0,30. A minimum of 1300 x 700 wins over the area, and the overhang goes right
    // and down.
    const struct
    {
        const char *name;
        QRect frame;
        QSize minimum;
        const char *fitted;
    } cases[] = {
        {"inside: stays", {100, 100, 600, 400}, none, "100,100 600x400"},
        {"below the bottom edge: moved up", {100, 500, 600, 400}, none, "100,320 600x400"},
        {"past the right edge: moved left", {1000, 100, 600, 400}, none, "680,100 600x400"},
        {"above the panel and left of the screen", {-50, 0, 600, 400}, none, "0,30 600x400"},
        {"on a screen no longer there", {3000, 1500, 600, 400}, none, "680,320 600x400"},
        {"larger than the area: shrunk to it", {200, 100, 1400, 900}, none, "0,30 1280x690"},
        {"its minimum larger than the area: kept, title bar on the area", {200, 100, 1400, 900}, {1300, 700},
         "0,30 1300x700"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(WindowPlacement::fitted(c.frame, area, c.minimum)), QString::fromLatin1(c.fitted)) << c.name;
}

TEST(WindowPlacementTest, ANewWindowCascadesFromTheActiveOneOrIsCentred)
{
    const QRect area(0, 30, 1280, 690);
    // Centring gives x = (1280 - 900) / 2 = 190 and y = 30 + (690 - 600) / 2 = 75. The cascade
    // adds 28 to both coordinates of the active window: 100,40 becomes 128,68. From 300,100 it
    // gives 328,128, whose bottom at 728 passes 720, so y moves up to 120.
    const struct
    {
        const char *name;
        QSize size;
        std::optional<QRect> opener;
        const char *placed;
    } cases[] = {
        {"no window active: centred", {900, 600}, std::nullopt, "190,75 900x600"},
        {"below and right of the active window", {900, 600}, QRect(100, 40, 1000, 700), "128,68 900x600"},
        {"the cascade would leave the area: moved in", {900, 600}, QRect(300, 100, 1000, 700), "328,120 900x600"},
        {"larger than the area", {1360, 900}, QRect(0, 30, 1000, 700), "0,30 1280x690"},
    };
    // The minimum of 900 x 600 fits the area, so it does not keep the last case from shrinking.
    for (const auto &c : cases)
        EXPECT_EQ(text(WindowPlacement::placedNew(c.size, area, c.opener, QSize(900, 600))), QString::fromLatin1(c.placed))
            << c.name;
}

// The application on a screen smaller than its windows: run in a process of
// its own, whose offscreen screen is 1280 x 720.
class WindowPlacementOnASmallScreen : public AppFixture
{
};

// The DISABLED_ prefix keeps googletest from running this in a normal pass; the test at the end of
// the file asks for it by name.
TEST_F(WindowPlacementOnASmallScreen, DISABLED_OpensEveryWindowInside)
{
    if (!enterRestartedProcess())
        GTEST_SKIP() << "run by WindowPlacementTest.WindowsOpenInsideASmallScreen";
    QStringList lines{QStringLiteral("area ") + text(QGuiApplication::primaryScreen()->availableGeometry())};
    BrowserWindow *browser = openWindow();
    lines << QStringLiteral("browser ") + text(browser->frameGeometry());
    windows->openPageWindow(PageRequest{QStringLiteral("NEW"), false});
    settle();
    lines << QStringLiteral("page ") + text(windows->pageWindows().last()->frameGeometry());
    windows->openSettings();
    settle();
    lines << QStringLiteral("settings ") + text(windows->settingsWindow()->frameGeometry());
    // A page window remembered from a larger screen, reaching to 1304, 1354.
    const QJsonObject entry{{"kind", "page"},
                            {"request", PageRequest{QStringLiteral("OLD"), false}.toJson()},
                            {"x", 300},
                            {"y", 650},
                            {"width", 1000},
                            {"height", 700}};
    // Stored under the key that restoreWindows reads, as if an earlier launch had saved it.
    AppDefaults::setValue(QString::fromLatin1(AppWindows::kOpenWindowsKey),
                          QString::fromUtf8(QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(windows->restoreWindows());
    settle();
    // The page window opened above is still in the list, so the restored one is the last.
    lines << QStringLiteral("remembered ") + text(windows->pageWindows().last()->frameGeometry());
    // Written only at the end: an ASSERT that fails earlier leaves the parent without these lines,
    // and its comparison fails too.
    writeRestartOutput(lines.join(QLatin1Char('\n')).toUtf8());
}

// The settings content of 900 x 600 gives a frame of 904 x 604, placed 28 points from the page
// window at 0,0. The remembered 1000 x 700 gives 1004 x 704, which is moved back to x = 1280 -
// 1004 = 276 and y = 720 - 704 = 16.
TEST(WindowPlacementTest, WindowsOpenInsideASmallScreen)
{
    const QString screens = makeTempDir(QStringLiteral("placement")) + QStringLiteral("/small.json");
    ASSERT_TRUE(writeFile(screens, R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280, "height": 720}]})"));
    QProcessEnvironment small;
    // The offscreen platform takes its screens from this JSON file, so the size does not depend on
    // the machine running the test.
    small.insert(QStringLiteral("FRONDEL_TEST_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
    const QByteArray frames =
        runRestarted(QStringLiteral("WindowPlacementOnASmallScreen.DISABLED_OpensEveryWindowInside"), small);
    // Frames are 2 points larger than their content on each side here.
    EXPECT_EQ(frames.toStdString(),
              "area 0,0 1280x720\n"
              "browser 0,0 1280x720\n"   // 1500 x 940 does not fit: the whole area
              "page 0,0 1280x720\n"      // 1360 x 900 neither
              "settings 28,28 904x604\n" // cascaded from the page window
              "remembered 276,16 1004x704");
}

} // namespace
} // namespace frondel::test
