// The views that show a player's pictures: each asks its player for
// pictures the size it shows them at, and follows its own resizing. The
// hover preview's widget also stays hidden until the first picture and is
// never in the way of the pointer.
#include "Views/Editor/HoverPreviewView.h"
#include "Views/Editor/PreviewPlayerView.h"

#include "Harness/FakePlayer.h"
#include "Playback/HoverVideoPreview.h"
#include "Playback/TrimController.h"

#include <QTest>
#include <gtest/gtest.h>

namespace frondel {
namespace {

constexpr int kLongWait = 30000; // ms: generous, for a loaded CI machine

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

} // namespace
} // namespace frondel
