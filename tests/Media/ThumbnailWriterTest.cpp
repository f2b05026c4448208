/*
 * Checks that pictures taken from clips come out upright, fitted into a size limit and from the
 * right moment, and that images reach the disk as complete JPEGs. Each test makes its clips with
 * harness helpers or a direct ffmpeg run, then judges the result by its size and by the brightness
 * or colour of chosen pixels. Unreadable input is expected to raise MediaError, which a small
 * helper turns into a value that can be compared. The tests share nothing but the size limit and
 * the pixel helpers.
 */
#include "Media/ThumbnailWriter.h"

#include "Harness/TestEnvironment.h"
#include "Library/LibraryPaths.h"
#include "Media/MediaError.h"
#include "Harness/MediaFixtures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::test;

namespace {

// Lies between the clip sizes used here, so one limit covers both outcomes: 1920×1080 has to
// shrink, 320×240 has to stay as it is.
const QSize kLimit(800, 800);

// The wide gap between this threshold and the one for dark leaves room for compression noise. A
// mid grey is neither light nor dark, so a blurred or blended pixel fails both checks.
bool isLight(const QImage &image, int x, int y)
{
    return QColor(image.pixel(x, y)).lightness() > 200;
}

bool isDark(const QImage &image, int x, int y)
{
    return QColor(image.pixel(x, y)).lightness() < 50;
}

// Gives nullopt when a picture was made, so comparing the result with a kind fails instead of
// passing unnoticed. The check on the file name is not fatal, so the kind is still returned after
// it fails.
std::optional<MediaError::Kind> failure(const QString &path, const MediaTime &at)
{
    try {
        ThumbnailWriter::picture(path, at, kLimit);
        return std::nullopt;
    } catch (const MediaError &e) {
        EXPECT_TRUE(e.description().contains(QFileInfo(path).fileName())) << e.description().toStdString();
        return e.kind();
    }
}

} // namespace

TEST(ThumbnailWriter, TurnsSidewaysRecordingsUpright)
{
    const QString path = makeTempDir(QStringLiteral("thumb")) + QStringLiteral("/portrait.mov");
    ASSERT_TRUE(makeRotatedClip(path));
    const QImage image = ThumbnailWriter::picture(path, MediaTime::zero(), kLimit);
    // Must stop the test on a mismatch, because the fixed coordinates below lie inside the image
    // only at this size.
    ASSERT_EQ(image.size(), QSize(240, 320));
    // The stored upper (white) half shows on the right after a clockwise turn.
    EXPECT_TRUE(isLight(image, 200, 160));
    EXPECT_TRUE(isDark(image, 40, 160));
    // Taken alone these two points would also suit a picture with its white half on top. Together
    // with the two at mid height they show that the border runs from top to bottom.
    EXPECT_TRUE(isLight(image, 200, 10) && isDark(image, 40, 310));
}

TEST(ThumbnailWriter, FitsLargePicturesInsideTheLimitKeepingTheirShape)
{
    const QString dir = makeTempDir(QStringLiteral("thumb-size"));
    ASSERT_TRUE(makeClip(dir + QStringLiteral("/hd.mp4"), 0.5, 1920, 1080, false));
    ASSERT_TRUE(makeClip(dir + QStringLiteral("/small.mp4"), 0.5, 320, 240, false));
    ASSERT_TRUE(makeHevcMovie(dir + QStringLiteral("/hdr.mov"), true));
    // The width is the tighter side: 800 / 1920 of 1080 gives 450.
    EXPECT_EQ(ThumbnailWriter::picture(dir + QStringLiteral("/hd.mp4"), MediaTime::zero(), kLimit).size(), QSize(800, 450));
    // Never scaled up.
    EXPECT_EQ(ThumbnailWriter::picture(dir + QStringLiteral("/small.mp4"), MediaTime::zero(), kLimit).size(), QSize(320, 240));
    EXPECT_EQ(ThumbnailWriter::picture(dir + QStringLiteral("/hdr.mov"), MediaTime::zero(), kLimit).size(), QSize(320, 240));
}

TEST(ThumbnailWriter, TakesTheFrameAtTheRequestedTimeNeverAnEarlierOne)
{
    // Red for the first second, blue after; one keyframe only, so a picture
    // at 1 s must decode past the red frames instead of taking one.
    const QString path = makeTempDir(QStringLiteral("thumb-time")) + QStringLiteral("/two-colours.mp4");
    // Two seconds at 30 fps make 60 frames, fewer than the keyframe interval of 90. The ultrafast
    // preset also turns off x264's scene-cut detection, which could otherwise put a second
    // keyframe at the change of colour.
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("color=c=red:s=160x120:r=30:d=1[a];color=c=blue:s=160x120:r=30:d=1[b];[a][b]concat=n=2:v=1"),
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("90"), path}));
    const QColor start = ThumbnailWriter::picture(path, MediaTime::zero(), kLimit).pixelColor(80, 60);
    // Frame 30 is the first blue one and starts at exactly 1 s, while frame 29, at about 0.967 s,
    // is still red. A picture even one frame early therefore fails.
    const QColor later = ThumbnailWriter::picture(path, MediaTime::fromSeconds(1.0), kLimit).pixelColor(80, 60);
    EXPECT_GT(start.red(), 200);
    EXPECT_LT(start.blue(), 60);
    EXPECT_GT(later.blue(), 200);
    EXPECT_LT(later.red(), 60);

    // Past the end nothing lies in the window.
    EXPECT_EQ(failure(path, MediaTime::fromSeconds(5.0)), MediaError::Kind::Decode);
}

TEST(ThumbnailWriter, ReportsFilesWithoutPictures)
{
    const QString dir = makeTempDir(QStringLiteral("thumb-bad"));
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/text.mp4"), QByteArrayLiteral("not a movie")));
    ASSERT_TRUE(makeAudioOnly(dir + QStringLiteral("/sound.mp4")));
    // Text cannot be opened as media at all, while the sound file opens and then turns out to have
    // no video stream.
    EXPECT_EQ(failure(dir + QStringLiteral("/text.mp4"), MediaTime::zero()), MediaError::Kind::Open);
    EXPECT_EQ(failure(dir + QStringLiteral("/sound.mp4"), MediaTime::zero()), MediaError::Kind::NoVideo);
}

TEST(ThumbnailWriter, WritesJpegsAtomicallyReplacingTheOldOne)
{
    const QString dir = makeTempDir(QStringLiteral("thumb-write"));
    const QString path = dir + QStringLiteral("/thumb.jpg");
    // The old content is no JPEG, so the format check below passes only if the file was really
    // replaced.
    ASSERT_TRUE(writeFile(path, QByteArrayLiteral("stale")));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    ThumbnailWriter::writeJPEG(image, path, 0.85, LibraryPaths(dir));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArrayLiteral("jpeg"));
    EXPECT_EQ(reader.read().size(), QSize(64, 48));
    // Hidden files are listed too, so a temporary file left beside the result would show up even
    // with a leading dot.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("thumb.jpg")});

    try {
        ThumbnailWriter::writeJPEG(image, dir + QStringLiteral("/missing/thumb.jpg"), 0.85, LibraryPaths(dir));
        FAIL() << "wrote into a missing folder";
    } catch (const MediaError &e) {
        EXPECT_EQ(e.kind(), MediaError::Kind::Write);
    }
}

TEST(ThumbnailWriter, PicturesOnlyAFewPixelsWideComeOutWholeWithoutHarmingTheHeap)
{
    // The scaler writes whole blocks of pixels per row; into a buffer sized
    // to a 2-pixel row that overwrote the heap, and freeing the decoder then
    // aborted the process.
    const QString dir = makeTempDir(QStringLiteral("thumb-tiny"));
    // All sides are even because yuv420p stores colour for 2×2 blocks and libx264 refuses odd
    // sizes for it.
    for (const int side : {2, 4, 6, 16}) {
        SCOPED_TRACE(side);
        const QString path = dir + QStringLiteral("/tiny%1.mp4").arg(side);
        ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("color=c=white:s=%1x%1:r=25:d=0.4").arg(side), QStringLiteral("-c:v"),
                               QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path}));
        // Damage to the heap often shows only at a later allocation or release, so one pass could
        // succeed by luck.
        for (int round = 0; round < 20; ++round) {
            const QImage image = ThumbnailWriter::picture(path, MediaTime::zero(), kLimit);
            ASSERT_EQ(image.size(), QSize(side, side));
            // The last pixel of the last row is the first to go missing if a row is cut short.
            EXPECT_TRUE(isLight(image, side - 1, side - 1));
            ThumbnailWriter::writeJPEG(image, dir + QStringLiteral("/tiny.jpg"), 0.85, LibraryPaths(dir));
        }
    }
}
