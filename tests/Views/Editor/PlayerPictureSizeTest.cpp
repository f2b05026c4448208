// The views that show a player's pictures: each asks its player for
// pictures the size it shows them at, and follows its own resizing. The
// hover preview's widget also stays hidden until the first picture and is
// never in the way of the pointer.
#include "Views/Editor/HoverPreviewView.h"
#include "Views/Editor/PreviewPlayerView.h"

#include "Harness/FakePlayer.h"
#include "Harness/RealPlayers.h"
#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Playback/HoverVideoPreview.h"
#include "Playback/MpvPlayer.h"
#include "Playback/TrimController.h"

#include <QTest>
#include <array>
#include <gtest/gtest.h>

namespace frondel {
namespace {

constexpr int kLongWait = 30000; // ms: generous, for a loaded CI machine

// How many pixels of `view` (every second one each way) are lit: the
// failure's text on the black, or a picture.
int litPixels(QWidget &view)
{
    const QImage shot = view.grab().toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            count += qGray(shot.pixel(x, y)) > 60;
    return count;
}

class HoverPreviewViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HoverVideoPreview::setProbe([](const QString &) { return true; });
        HoverVideoPreview::setPlayerFactory([this](const QString &path) -> PlayerBackend * {
            player = new test::FakePlayer(path);
            return player;
        });
    }
    void TearDown() override
    {
        HoverVideoPreview::setPlayerFactory(nullptr);
        HoverVideoPreview::setProbe(nullptr);
    }

    QPointer<test::FakePlayer> player;
};

TEST_F(HoverPreviewViewTest, ShowsFromTheFirstPictureAndAsksForPicturesOfItsSize)
{
    QWidget card;
    card.resize(300, 300);
    card.show();
    auto *view = new HoverPreviewView(QStringLiteral("/clip.mov"), std::nullopt, QStringLiteral("A"), &card);
    view->setGeometry(10, 10, 120, 90);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player != nullptr; }, kLongWait));
    const qreal ratio = view->devicePixelRatioF();
    EXPECT_EQ(player->frameCover, (QSizeF(120, 90) * ratio).toSize());
    EXPECT_TRUE(view->isHidden()) << "the thumbnail shows until the first picture";
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));

    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(Qt::red);
    player->showFrame(picture);
    EXPECT_FALSE(view->isHidden());
    view->resize(200, 200);
    EXPECT_EQ(player->frameCover, (QSizeF(200, 200) * ratio).toSize());
    delete view;
}

TEST(PreviewPlayerViewTest, AsksEachPlayerForPicturesOfItsSize)
{
    TrimController controller;
    PreviewPlayerView view(controller);
    view.resize(760, 600);
    view.show();
    const qreal ratio = view.devicePixelRatioF();
    auto *first = new test::FakePlayer(QStringLiteral("/a.mov"));
    controller.install(first);
    EXPECT_EQ(first->frameCover, (QSizeF(760, 600) * ratio).toSize());
    view.resize(480, 360);
    EXPECT_EQ(first->frameCover, (QSizeF(480, 360) * ratio).toSize());
    controller.detach();
    auto *second = new test::FakePlayer(QStringLiteral("/b.mov"));
    controller.install(second);
    EXPECT_EQ(second->frameCover, (QSizeF(480, 360) * ratio).toSize());
}

TEST_F(HoverPreviewViewTest, APlayerThatFailsLeavesTheThumbnailShowing)
{
    QWidget card;
    card.resize(300, 300);
    card.show();
    HoverPreviewView view(QStringLiteral("/clip.mov"), std::nullopt, QStringLiteral("A"), &card);
    view.setGeometry(10, 10, 120, 90);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player != nullptr; }, kLongWait));
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(Qt::red);
    player->showFrame(picture);
    ASSERT_FALSE(view.isHidden());
    player->fail(QStringLiteral("This clip can't be played."));
    EXPECT_TRUE(view.isHidden());
    player->showFrame(picture);
    EXPECT_TRUE(view.isHidden()) << "no picture shows after a failure";
}

TEST(PreviewPlayerViewTest, APlayerThatCannotShowItsFileLeavesItsTextOnTheBlack)
{
    TrimController controller;
    PreviewPlayerView view(controller);
    view.resize(400, 300);
    view.show();
    auto *player = new test::FakePlayer(QStringLiteral("/a.mov"));
    controller.install(player);
    EXPECT_EQ(litPixels(view), 0);
    player->fail(QStringLiteral("This clip can't be played."));
    EXPECT_GT(litPixels(view), 0);
}

// What the clip page and the quick preview show for a clip without a
// picture: a file of sound alone plays on black, with its clock running
// and the pause glyph; a file that cannot be played says so, and nothing
// runs behind its text, not even when asked to play. The hover preview
// shows neither: the card keeps its thumbnail.
TEST(PlayerViewsOnRealClips, SoundAlonePlaysOnBlackAndAFileThatCannotPlayStandsStillUnderItsText)
{
    const QString dir = test::makeTempDir(QStringLiteral("no-picture"));
    ASSERT_TRUE(test::makeAudioOnly(dir + QStringLiteral("/sound.mp4")));
    ASSERT_TRUE(test::writeFile(dir + QStringLiteral("/list.mp4"), QByteArray("Eggs, milk, bread.\n").repeated(60)));
    const struct
    {
        const char *file;
        bool plays;
    } rows[] = {{"sound.mp4", true}, {"list.mp4", false}};
    test::RealPlayers players;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        const QString clip = dir + QLatin1Char('/') + QLatin1String(row.file);
        TrimController controller;
        PreviewPlayerView view(controller);
        view.resize(400, 300);
        view.show();
        view.load(clip, QStringLiteral("hash"));
        const auto failed = [&] { return controller.player() && !controller.player()->failure().isEmpty(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.currentTime() > 0.3 || failed(); }, kLongWait));
        if (row.plays) {
            EXPECT_FALSE(failed()) << qPrintable(controller.player()->failure());
            EXPECT_EQ(litPixels(view), 0) << "sound alone plays on black, with no text";
            EXPECT_TRUE(controller.isPlaying());
            EXPECT_NEAR(controller.duration(), 2.0, 0.1);
            const double at = controller.currentTime();
            EXPECT_TRUE(QTest::qWaitFor([&] { return controller.currentTime() > at + 0.2; }, kLongWait))
                << "the clock runs";
        } else {
            EXPECT_GT(litPixels(view), 0) << "the failure's text shows";
            EXPECT_FALSE(controller.isPlaying());
            controller.togglePlayback();
            QTest::qWait(300);
            EXPECT_FALSE(controller.isPlaying()) << "asked to play, nothing runs";
            EXPECT_EQ(controller.currentTime(), 0);
        }

        QWidget card;
        card.resize(300, 300);
        card.show();
        HoverPreviewView hover(clip, std::nullopt, QStringLiteral("A"), &card);
        hover.setGeometry(0, 0, 200, 200);
        QTest::qWait(500);
        EXPECT_TRUE(hover.isHidden()) << "the card keeps its thumbnail";
        EXPECT_EQ(hover.preview().player(), nullptr);
    }
}

// The brightness of the widget's pixels in the middle of each quarter of
// `area`: left, right, top, bottom.
std::array<int, 4> quarters(const QImage &shot, const QRect &area)
{
    const auto at = [&](double fx, double fy) {
        return qGray(shot.pixel(area.x() + int(area.width() * fx), area.y() + int(area.height() * fy)));
    };
    return {at(0.25, 0.5), at(0.75, 0.5), at(0.5, 0.25), at(0.5, 0.75)};
}

// A phone's portrait clip: coded 320×240 (white above) with a quarter turn
// clockwise, so it shows 240×320 with the white half on the right. Played
// by the real player, the page's view shows it upright, letterboxed as any
// 3:4 video, and the hover preview fills its square with it, upright too.
TEST(PlayerViewsOnRealClips, APortraitPhoneClipShowsUprightInThePlayerViewAndTheHoverPreview)
{
    const QString clip = test::makeTempDir(QStringLiteral("portrait")) + QStringLiteral("/portrait.mp4");
    ASSERT_TRUE(test::makeRotatedClip(clip));
    {
        test::RealPlayers players(/*startPaused=*/true);
        // The window first, then the clip, as the page does.
        TrimController controller;
        PreviewPlayerView view(controller);
        view.resize(400, 300);
        view.show();
        view.load(clip, QStringLiteral("hash"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.player() && !controller.player()->frame().isNull(); },
                                    kLongWait));
        const QImage frame = controller.player()->frame();
        const qreal ratio = view.devicePixelRatioF();
        EXPECT_EQ(frame.size(), MpvPlayer::renderSize(QSize(240, 320), (QSizeF(400, 300) * ratio).toSize()));
        // Aspect-fit: 225 × 300 in the middle, black bars on both sides.
        const QImage shot = view.grab().toImage().scaled(view.size());
        const auto [left, right, top, bottom] = quarters(shot, QRect(88, 0, 225, 300));
        EXPECT_LT(left, 60);
        EXPECT_GT(right, 200);
        EXPECT_NEAR(top, bottom, 30);
        EXPECT_LT(qGray(shot.pixel(40, 150)), 20) << "the bars beside a portrait picture are black";
        EXPECT_LT(qGray(shot.pixel(360, 150)), 20);
    }

    QWidget card;
    card.resize(300, 300);
    card.show();
    HoverPreviewView hover(clip, std::nullopt, QStringLiteral("A"), &card);
    hover.setGeometry(0, 0, 200, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hover.hasFrame() && !hover.isHidden(); }, kLongWait));
    // Aspect-fill: the 200-wide picture is cropped above and below.
    const QImage shot = hover.grab().toImage().scaled(hover.size());
    const auto [left, right, top, bottom] = quarters(shot, QRect(0, 0, 200, 200));
    EXPECT_LT(left, 60);
    EXPECT_GT(right, 200);
    EXPECT_NEAR(top, bottom, 30);
}

} // namespace
} // namespace frondel
