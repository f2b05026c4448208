#include "Media/SkimDecoder.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Harness/TrimFixtures.h"
#include "Media/MediaError.h"

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::test;

namespace {

constexpr double kTolerance = 0.1;
const QSize kSize(64, 48);
// The counting clip: 4 s at 24 fps, B-frames, a keyframe every 2 s.
constexpr int kRate = 24;
constexpr int kLastFrame = 4 * kRate - 1;

// The picture shows the frame its time says (compression may put the
// grey one frame off).
void expectShowsItsTime(const SkimDecoder::Picture &picture)
{
    EXPECT_LE(std::abs(pictureFrame(picture.image) - int(std::lround(picture.seconds * kRate))), 1)
        << pictureFrame(picture.image) << " at " << picture.seconds;
}

class SkimDecoderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_clip = makeTempDir(QStringLiteral("skim")) + QStringLiteral("/counting.mp4");
        ASSERT_TRUE(makeCountingClip(s_clip, 4.0, false));
    }
    static QString s_clip;
};
QString SkimDecoderTest::s_clip;

// One decoder through a forward sweep, a sweep back, jumps and the ends:
// every picture shows the frame its time says, within the tolerance of the
// target (or the nearest frame the clip has).
TEST_F(SkimDecoderTest, EveryPictureLiesWithinTheToleranceOfItsTarget)
{
    const double last = double(kLastFrame) / kRate;
    const struct
    {
        double target;
        double expected; // where the picture must lie, ± the tolerance
    } steps[] = {
        {0.30, 0.30}, {0.55, 0.55}, {0.80, 0.80}, {1.55, 1.55}, {1.80, 1.80}, {2.05, 2.05}, {2.30, 2.30}, // forward, across a keyframe
        {2.20, 2.20}, {2.10, 2.10}, {1.95, 1.95}, {1.70, 1.70}, {1.45, 1.45},                             // back, across it again
        {3.50, 3.50}, {0.20, 0.20}, {2.62, 2.62},                                                         // jumps
        {-1.0, 0.0},  {9.0, last},  {3.99, last},                                                         // before the start, past the end
        {0.0, 0.0},
    };
    SkimDecoder decoder(s_clip);
    for (const auto &step : steps) {
        SCOPED_TRACE(step.target);
        const SkimDecoder::Picture picture = decoder.frameNear(step.target, kTolerance, kSize);
        ASSERT_EQ(picture.image.size(), kSize);
        EXPECT_NEAR(picture.seconds, step.expected, kTolerance + 1e-6);
        expectShowsItsTime(picture);
    }
}

TEST_F(SkimDecoderTest, DecodesOnlyWhatASweepPasses)
{
    // From scratch, a picture late in a group decodes from its keyframe.
    SkimDecoder fresh(s_clip);
    fresh.frameNear(1.5, kTolerance, kSize);
    const qint64 fromKeyframe = fresh.decodedFrames();
    ASSERT_GT(fromKeyframe, 5);

    SkimDecoder sweeping(s_clip);
    sweeping.frameNear(1.0, kTolerance, kSize);
    qint64 before = sweeping.decodedFrames();
    // A step forward inside the group decodes on from where it was.
    expectShowsItsTime(sweeping.frameNear(1.5, kTolerance, kSize));
    EXPECT_GT(sweeping.decodedFrames(), before);
    EXPECT_LT(sweeping.decodedFrames() - before, fromKeyframe);

    // Steps back inside the group come from what was kept.
    before = sweeping.decodedFrames();
    for (const double target : {1.4, 1.25, 1.1, 0.95, 0.8, 0.65, 0.5, 0.35, 0.2, 0.05}) {
        SCOPED_TRACE(target);
        const SkimDecoder::Picture picture = sweeping.frameNear(target, kTolerance, kSize);
        EXPECT_NEAR(picture.seconds, target, kTolerance + 1e-6);
        expectShowsItsTime(picture);
    }
    EXPECT_EQ(sweeping.decodedFrames(), before);

    // Another size is another set of pictures: nothing kept is reused.
    const SkimDecoder::Picture smaller = sweeping.frameNear(0.65, kTolerance, QSize(32, 32));
    EXPECT_EQ(smaller.image.size(), QSize(32, 24));
    EXPECT_GT(sweeping.decodedFrames(), before);

    // Back across a keyframe, the earlier group is decoded again.
    sweeping.frameNear(2.5, kTolerance, kSize);
    before = sweeping.decodedFrames();
    sweeping.frameNear(0.5, kTolerance, kSize);
    EXPECT_GT(sweeping.decodedFrames(), before);
}

TEST(SkimDecoder, MakesPicturesUprightAndReportsWhatItCannotRead)
{
    const QString dir = makeTempDir(QStringLiteral("skim-turned"));
    ASSERT_TRUE(makeRotatedClip(dir + QStringLiteral("/portrait.mov")));
    SkimDecoder decoder(dir + QStringLiteral("/portrait.mov"));
    for (const auto &[limit, expected] : {std::pair{QSize(800, 800), QSize(240, 320)}, {QSize(120, 120), QSize(90, 120)},
                                          {QSize(), QSize(240, 320)}}) {
        const QImage image = decoder.frameNear(0.5, kTolerance, limit).image;
        ASSERT_EQ(image.size(), expected);
        // The stored upper (white) half shows on the right after a clockwise turn.
        EXPECT_GT(QColor(image.pixel(image.width() * 3 / 4, image.height() / 2)).lightness(), 200);
        EXPECT_LT(QColor(image.pixel(image.width() / 4, image.height() / 2)).lightness(), 50);
    }

    ASSERT_TRUE(writeFile(dir + QStringLiteral("/text.mp4"), QByteArrayLiteral("not a movie")));
    ASSERT_TRUE(makeAudioOnly(dir + QStringLiteral("/sound.mp4")));
    for (const auto &[name, kind] : {std::pair{QStringLiteral("text.mp4"), MediaError::Kind::Open},
                                     {QStringLiteral("sound.mp4"), MediaError::Kind::NoVideo}}) {
        try {
            SkimDecoder unreadable(dir + QLatin1Char('/') + name);
            ADD_FAILURE() << name.toStdString() << " opened";
        } catch (const MediaError &error) {
            EXPECT_EQ(error.kind(), kind) << name.toStdString();
            EXPECT_TRUE(error.description().contains(name));
        }
    }
}

} // namespace
