// The small copy AI tagging uploads, read back with ffprobe: its size and
// orientation, no audio, the index before the media data, the file's mode,
// and nothing left behind by a failure.
#include "Media/MediaError.h"
#include "Media/VideoDownscaler.h"
#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Harness/TrimFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace frondel {
namespace {

using namespace VideoDownscaler;

// The top-level box types of an MP4, in file order.
QStringList topBoxes(const QString &path)
{
    const QByteArray bytes = test::readAll(path);
    QStringList boxes;
    qint64 at = 0;
    // Each box starts with a four-byte big-endian size, which counts the header itself, and a
    // four-byte type. Adding the size leads to the next box: one of 32 bytes at 0 is followed by
    // one at 32. Fewer than 8 bytes left cannot hold a header.
    while (at + 8 <= bytes.size()) {
        quint64 size = (quint8(bytes[at]) << 24) | (quint8(bytes[at + 1]) << 16) | (quint8(bytes[at + 2]) << 8)
            | quint8(bytes[at + 3]);
        boxes << QString::fromLatin1(bytes.mid(at + 4, 4));
        // Size 0 means the box runs to the end of the file and 1 means a 64-bit size follows the
        // type. Neither is followed here: the type is already recorded and the walk ends, which
        // also keeps a size of 0 from looping forever.
        if (size < 8)
            break;
        at += qint64(size);
    }
    return boxes;
}

// The middle pixel's brightness of the first frame's left and right halves.
std::pair<int, int> leftRightLuma(const QString &path)
{
    const QString png = test::makeTempDir("frame") + "/f.png";
    // With -1 for both halves, a check that the right half is bright fails, so a failed ffmpeg run
    // cannot pass as a good picture.
    if (!test::runFfmpeg({"-i", path, "-frames:v", "1", png}))
        return {-1, -1};
    const QImage image(png);
    const int y = image.height() / 2;
    // Sampling at a quarter and three quarters of the width keeps clear of the blurred border
    // between the halves.
    return {qGray(image.pixel(image.width() / 4, y)), qGray(image.pixel(image.width() * 3 / 4, y))};
}

TEST(VideoDownscalerTest, FitsInsideTheBoxWithEvenSides)
{
    struct Case
    {
        QSize shown;
        QSize expected;
    };
    // The box is 640×480 and turns with the clip: 1080×1920 shrinks by a third to 360×640, where
    // an unturned box would give 270×480. Smaller clips are not enlarged, except that an odd side
    // goes up to the next even number, as 321×241 becomes 322×242.
    const Case cases[] = {
        {{1920, 1080}, {640, 360}}, {{1080, 1920}, {360, 640}}, {{4000, 3000}, {640, 480}},
        {{320, 240}, {320, 240}},   {{321, 241}, {322, 242}},   {{1000, 1000}, {480, 480}},
        {{101, 3}, {102, 4}},       {{1, 1}, {2, 2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fittedSize(c.shown), c.expected) << c.shown.width() << "x" << c.shown.height();
}

TEST(VideoDownscalerTest, LandscapeClipBecomesASmallVideoOnlyFastStartMP4)
{
    const test::ScopedTempFolder tmp;
    const QString source = test::makeTempDir("src") + "/wide.mov";
    ASSERT_TRUE(test::makeClip(source, 2.0, 1280, 720, true));
    const QString copy = downscaledVideoOnly(source);

    const QFileInfo info(copy);
    EXPECT_EQ(info.absolutePath(), QDir(tmp.path()).absolutePath());
    EXPECT_TRUE(info.fileName().startsWith("frondel-ai-"));
    EXPECT_TRUE(info.fileName().endsWith(".mp4"));
    // The prefix is 11 characters long and a UUID without braces 36. Text that is no UUID would
    // parse to the null one and come back as zeros, so equality proves both a valid UUID and upper
    // case.
    EXPECT_EQ(QUuid::fromString(info.fileName().mid(11, 36)).toString(QUuid::WithoutBraces).toUpper(),
              info.fileName().mid(11, 36));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    // The mask drops the file type bits; what remains must be reading and writing for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The list must match exactly, so a second stream would break it with lines of its own.
    // 1280×720 is halved to fit.
    EXPECT_EQ(test::probe(copy, "stream=codec_type,codec_name,width,height"),
              (QStringList{"codec_name=h264", "codec_type=video", "width=640", "height=360"}));
    const QStringList boxes = topBoxes(copy);
    // Both boxes must exist before their order is compared, since indexOf gives -1 for a missing
    // one and -1 would count as earlier.
    ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << boxes.join(' ').toStdString();
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << boxes.join(' ').toStdString();
    const QStringList duration = test::probe(copy, "format=duration");
    ASSERT_EQ(duration.size(), 1);
    // Skips the nine characters of "duration=".
    EXPECT_NEAR(duration.first().mid(9).toDouble(), 2.0, 0.1);
}

TEST(VideoDownscalerTest, RotatedClipStandsUpright)
{
    const test::ScopedTempFolder tmp;
    const QString source = test::makeTempDir("src") + "/turned.mp4";
    ASSERT_TRUE(test::makeRotatedClip(source)); // 320×240 stored, shown 240×320, white half on the right
    const QString copy = downscaledVideoOnly(source);
    EXPECT_EQ(test::probe(copy, "stream=width,height", "v:0"), (QStringList{"width=240", "height=320"}));
    // The pixels themselves are turned: no display matrix is left to apply.
    EXPECT_TRUE(test::probe(copy, "stream_side_data=rotation", "v:0").isEmpty());
    // ffmpeg applies a display matrix itself when it extracts the frame, so brightness alone could
    // not tell turned pixels from a leftover matrix. That is why the side data is checked first.
    const auto [left, right] = leftRightLuma(copy);
    EXPECT_LT(left, 60);
    EXPECT_GT(right, 200);
}

TEST(VideoDownscalerTest, ARangeIsCutAtTheClipsEnd)
{
    const test::ScopedTempFolder tmp;
    const QString source = test::makeTempDir("src") + "/four.mp4";
    ASSERT_TRUE(test::makeClip(source, 4.0, 320, 240, false));
    // The range reaches past the end of the 4 s clip, so only the second from 3 to 4 remains.
    const QString copy = downscaledVideoOnly(source, Range{3.0, 5.0});
    const QStringList duration = test::probe(copy, "format=duration");
    ASSERT_EQ(duration.size(), 1);
    EXPECT_NEAR(duration.first().mid(9).toDouble(), 1.0, 0.1);
}

TEST(VideoDownscalerTest, FailuresLeaveNoFile)
{
    const test::ScopedTempFolder tmp;
    const QString audio = test::makeTempDir("src") + "/sound.m4a";
    ASSERT_TRUE(test::makeAudioOnly(audio));
    try {
        downscaledVideoOnly(audio);
        ADD_FAILURE() << "an audio file was downscaled";
    } catch (const TranscodeFailure &failure) {
        EXPECT_EQ(failure.kind(), TranscodeFailure::Kind::NoVideoTrack);
        EXPECT_EQ(failure.description(), "The clip has no video track.");
    }
    const QString junk = test::makeTempDir("src") + "/junk.mp4";
    ASSERT_TRUE(test::writeFile(junk, "not a movie"));
    // A file that cannot be read as media raises MediaError, unlike the readable one without video
    // above, which raises TranscodeFailure.
    EXPECT_THROW(downscaledVideoOnly(junk), MediaError);
    // Looks at the folder that receives the copies after both failures, so a partial output from
    // either would show here.
    EXPECT_TRUE(tmp.entries().isEmpty()) << tmp.entries().join(' ').toStdString();
}

} // namespace
} // namespace frondel
