/*
 * Cuts generated clips with ClipExporter::exportTrim and checks what a viewer of the result would
 * get. The main source has its frame number drawn into each picture, so the numbers read back from
 * an export show whether the cut is right to the frame. Other sources carry what a trim must not
 * lose: codec tags, track flags, rotation, HDR colour and camera metadata. Failed exports are
 * checked for their message and for leaving the temporary folder empty.
 */
#include "Media/ClipExporter.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Harness/TrimFixtures.h"
#include "Media/FFmpegHandles.h"
#include "Media/LibraryService.h"
#include "Media/QuickTimeBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

using namespace frondel;
using namespace frondel::test;

namespace {

// The end is exclusive in the results: a cut from 0 to 1 s at 24 frames per second ends with frame
// 23, not 24.
MediaTimeRange seconds(double from, double to)
{
    return MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(from), MediaTime::fromSeconds(to));
}

// The counting clip is encoded once and shared, so tests read it or copy it but don't change it.
// The temporary folder is new for each test, because gtest creates a fixture object per test.
class ClipExporterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_fixtures = new QString(makeTempDir(QStringLiteral("exporter")));
        ASSERT_TRUE(makeCountingClip(counting()));
    }
    static void TearDownTestSuite() { delete s_fixtures; }
    // Usable only while the suite is set up, since it dereferences the folder name that
    // TearDownTestSuite deletes.
    static QString fixture(const QString &name) { return *s_fixtures + QLatin1Char('/') + name; }
    static QString counting() { return fixture(QStringLiteral("counting.mp4")); }

    // The export's folder must hold exactly the one file.
    void expectSoleFile(const QString &file)
    {
        const QFileInfo info(file);
        EXPECT_TRUE(info.absolutePath().startsWith(temp.path())) << file.toStdString();
        EXPECT_TRUE(QFileInfo(info.absolutePath()).fileName().startsWith(QLatin1String("Frondel-trim-")));
        // Listing hidden entries as well catches working files left beside the export under a dot
        // name.
        EXPECT_EQ(QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{info.fileName()});
    }

    ScopedTempFolder temp;
    static QString *s_fixtures;
};
QString *ClipExporterTest::s_fixtures = nullptr;

// Frame n of the fixture shows at n/24 s; a keyframe every 48 frames.
TEST_F(ClipExporterTest, CutsShowTheAskedFramesWithSoundFromTheStart)
{
    struct Case
    {
        const char *what;
        double from, to;
        int firstFrame, lastFrame;
    };
    // The first frame is the one on screen at the start: 1.96 * 24 = 47.04, so frame 47, although
    // the keyframe 48 is close. An end that falls inside a frame keeps it: 2.3 * 24 = 55.2 gives
    // 55. An end on a boundary doesn't: 2.75 * 24 = 66 gives 65. A start at 36 lies between the
    // keyframes 0 and 48, and the frames before it must not show.
    const Case cases[] = {
        {"from the top", 0, 1, 0, 23},
        {"on a keyframe", 2, 3, 48, 71},
        {"between keyframes", 1.5, 2.75, 36, 65},
        {"just before a keyframe", 1.96, 2.5, 47, 59},
        {"ending between B-frames", 0.5, 2.3, 12, 55},
        {"past the end", 3.5, 9, 84, 95},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = ClipExporter::exportTrim(counting(), seconds(c.from, c.to), QStringLiteral("cut"));
        expectSoleFile(out);
        EXPECT_EQ(QFileInfo(out).fileName(), QStringLiteral("cut.mp4"));
        const QList<int> frames = shownFrames(out);
        ASSERT_FALSE(frames.isEmpty());
        EXPECT_EQ(frames.first(), c.firstFrame);
        EXPECT_EQ(frames.last(), c.lastFrame);
        // No frame twice, none missing: shown frames run without gaps.
        for (qsizetype i = 1; i < frames.size(); ++i)
            ASSERT_EQ(frames[i], frames[i - 1] + 1) << "at " << i;
        // The clip is 4 s long, so the range from 3.5 to 9 keeps 0.5 s and not 5.5 s. The sound
        // may differ from that by one frame's duration.
        const double kept = std::min(c.to, 4.0) - c.from;
        EXPECT_NEAR(playedAudioSeconds(out), kept, 1.0 / 24);
        // Each stream has to start near zero. Sound or picture that kept its time from the source
        // would begin late, by 1.5 s for the third case.
        const QStringList starts = probe(out, QStringLiteral("stream=start_time"));
        for (const QString &line : starts)
            EXPECT_NEAR(line.section(QLatin1Char('='), 1).toDouble(), 0.0, 0.03) << line.toStdString();
        LibraryService::discard(out);
    }
    // Holds only if discard removes the folder along with the file, for all six exports.
    EXPECT_TRUE(temp.entries().isEmpty());
}

TEST_F(ClipExporterTest, KeepsTagsTrackFlagsAndMetadata)
{
    const QString source = fixture(QStringLiteral("hevc.mov"));
    // The maps fix the order: picture first, then 220 Hz as track 2 and 440 Hz as track 3. Without
    // use_metadata_tags the muxer would not write the com.apple.quicktime keys that are looked for
    // later.
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=160x120:rate=30:duration=3"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=220:d=3"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=440:d=3"), QStringLiteral("-map"), QStringLiteral("0:v"),
                           QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("2:a"),
                           QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-x265-params"),
                           QStringLiteral("log-level=error"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                           QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-tag:v"), QStringLiteral("hvc1"),
                           QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-metadata"),
                           QStringLiteral("creation_time=2024-05-01T10:00:00Z"), QStringLiteral("-metadata"),
                           QStringLiteral("com.apple.quicktime.make=Apple"), QStringLiteral("-metadata"),
                           QStringLiteral("com.apple.quicktime.model=iPhone 15 Pro"), QStringLiteral("-movflags"),
                           QStringLiteral("use_metadata_tags"), source}));
    // Only the second audio track enabled: the muxer would enable the first.
    quicktime::setEnabledTracks(source, quicktime::kSoundHandler, 3);
    // Confirms the source before the export; with the first track enabled, the later check
    // couldn't tell kept flags from the muxer's default.
    ASSERT_EQ(audioEnabledFlags(source), QStringLiteral("2:off 3:on"));

    const QString out = ClipExporter::exportTrim(source, seconds(0.5, 2.2), QStringLiteral("hevc"));
    expectSoleFile(out);
    EXPECT_EQ(QFileInfo(out).suffix(), QStringLiteral("mov"));
    EXPECT_EQ(probe(out, QStringLiteral("stream=codec_tag_string"), QStringLiteral("v")),
              QStringList{QStringLiteral("codec_tag_string=hvc1")});
    EXPECT_EQ(audioEnabledFlags(out), QStringLiteral("2:off 3:on"));
    const QStringList tags = probe(out, QStringLiteral("format_tags"));
    // Matches the beginning of the value only, so fractions of a second may follow, and requires
    // the tag to appear exactly once.
    EXPECT_TRUE(tags.filter(QStringLiteral("TAG:creation_time=2024-05-01T10:00:00")).size() == 1) << test::lines(tags);
    EXPECT_TRUE(tags.contains(QStringLiteral("TAG:com.apple.quicktime.make=Apple"))) << test::lines(tags);
    EXPECT_TRUE(tags.contains(QStringLiteral("TAG:com.apple.quicktime.model=iPhone 15 Pro"))) << test::lines(tags);
    // From 0.5 to 2.2 s is 1.7 s, give or take one frame at 30 frames per second.
    EXPECT_NEAR(probe(out, QStringLiteral("format=duration")).value(0).section(QLatin1Char('='), 1).toDouble(), 1.7,
                1.0 / 30);
}

TEST_F(ClipExporterTest, KeepsRotationHdrAndCameraFacts)
{
    const QString rotated = fixture(QStringLiteral("rotated.mp4"));
    ASSERT_TRUE(makeRotatedClip(rotated));
    const QString hdr = fixture(QStringLiteral("hdr.mov"));
    ASSERT_TRUE(makeHevcMovie(hdr, true));
    const QString camera = fixture(QStringLiteral("camera.mov"));
    ASSERT_TRUE(makeClipWithMetadata(camera, QStringLiteral("2023-07-04T12:30:00Z"), QStringLiteral("Canon"),
                                     QStringLiteral("EOS R5")));

    {
        const QString out = ClipExporter::exportTrim(rotated, seconds(0.2, 0.8), QStringLiteral("r"));
        ffmpeg::FormatContext in = ffmpeg::openInput(rotated), cut = ffmpeg::openInput(out);
        ASSERT_TRUE(in && cut);
        const auto before = ffmpeg::displayTransform(ffmpeg::firstVideoStream(in.get()));
        const auto after = ffmpeg::displayTransform(ffmpeg::firstVideoStream(cut.get()));
        // Both matrices must exist before they are dereferenced; an export that lost its rotation
        // stops here.
        ASSERT_TRUE(before && after);
        EXPECT_EQ(*before, *after);
    }
    {
        // The tag and both colour fields have to survive together, since a player needs the
        // transfer and the primaries to show the picture as HDR.
        const QString out = ClipExporter::exportTrim(hdr, seconds(0.2, 0.8), QStringLiteral("h"));
        EXPECT_EQ(probe(out, QStringLiteral("stream=codec_tag_string,color_transfer,color_primaries"),
                        QStringLiteral("v")),
                  (QStringList{QStringLiteral("codec_tag_string=hvc1"), QStringLiteral("color_transfer=smpte2084"),
                               QStringLiteral("color_primaries=bt2020")}));
    }
    {
        const QString out = ClipExporter::exportTrim(camera, seconds(0.2, 0.8), QStringLiteral("c"));
        QStringList tags = probe(out, QStringLiteral("format_tags=creation_time,make,model"));
        // Sorting makes the comparison independent of the order in which the tags are printed.
        tags.sort();
        EXPECT_EQ(tags, (QStringList{QStringLiteral("TAG:creation_time=2023-07-04T12:30:00.000000Z"),
                                     QStringLiteral("TAG:make=Canon"), QStringLiteral("TAG:model=EOS R5")}))
            << test::lines(tags);
    }
}

TEST_F(ClipExporterTest, ContainerFollowsTheSourceExtension)
{
    // Only the .mp4 ending, in upper or lower case, gives an .mp4 export. The others become .mov,
    // including .m4v, whose content here is written by the mp4 muxer.
    const struct
    {
        const char *name;
        const char *expected;
    } cases[] = {{"upper.MP4", "mp4"}, {"lower.mp4", "mp4"}, {"movie.mov", "mov"}, {"video.m4v", "mov"},
                 {"matroska.mkv", "mov"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = fixture(QString::fromLatin1(c.name));
        // The copy serves as input for the remux, under a name that differs from the output
        // because ffmpeg can't read and write the same file.
        ASSERT_TRUE(QFile::copy(counting(), source + QStringLiteral(".tmp.mp4")));
        // Remux so each file really is of the container its name says.
        ASSERT_TRUE(runFfmpeg({QStringLiteral("-i"), source + QStringLiteral(".tmp.mp4"), QStringLiteral("-c"),
                               QStringLiteral("copy"), QStringLiteral("-f"),
                               QString::fromLatin1(QByteArray(c.name).endsWith(".mkv") ? "matroska"
                                                       : QByteArray(c.name).endsWith(".mov") ? "mov"
                                                                                              : "mp4"),
                               source}));
        const QString out = ClipExporter::exportTrim(source, seconds(1, 2), QStringLiteral("x"));
        EXPECT_EQ(QFileInfo(out).suffix(), QString::fromLatin1(c.expected));
        const QList<int> frames = shownFrames(out);
        ASSERT_FALSE(frames.isEmpty());
        // One second at 24 frames per second is frame 24, and the exclusive end at 2 s leaves 47
        // as the last, whatever container the source had.
        EXPECT_EQ(frames.first(), 24);
        EXPECT_EQ(frames.last(), 47);
        LibraryService::discard(out);
    }
}

TEST_F(ClipExporterTest, FailuresLeaveNoFolder)
{
    const QString spatial = fixture(QStringLiteral("spatial.mov"));
    // The spatial track is switched off, yet its presence alone is enough for the export to be
    // refused.
    ASSERT_TRUE(makeMultiTrackMovie(spatial, {AudioTrackSpec(2, true), AudioTrackSpec(4, false, "apac")}));
    const QString truncated = fixture(QStringLiteral("truncated.mp4"));
    {
        // Half of a real movie, so the file starts like a valid one but its content breaks off.
        QByteArray bytes = readAll(counting());
        bytes.truncate(bytes.size() / 2);
        ASSERT_TRUE(writeFile(truncated, bytes));
    }
    const QString garbage = fixture(QStringLiteral("garbage.mov"));
    ASSERT_TRUE(writeFile(garbage, QByteArray(4096, 'x')));

    const struct
    {
        // Spatial audio has a message of its own. The truncated, unreadable and missing files
        // share one, so a caller can't tell these three apart by the text.
        const char *what;
        QString source;
        QString message;
    } cases[] = {
        {"spatial audio", spatial, ClipExporter::unsupportedFormatMessage()},
        {"truncated", truncated, ClipExporter::cannotPassThroughMessage()},
        {"not a movie", garbage, ClipExporter::cannotPassThroughMessage()},
        {"missing", fixture(QStringLiteral("missing.mov")), ClipExporter::cannotPassThroughMessage()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ClipExporter::exportTrim(c.source, seconds(0.2, 0.8), QStringLiteral("f"));
            // Records the failure and goes on, so one unexpected export doesn't hide the results
            // of the other cases.
            ADD_FAILURE() << "exported";
        } catch (const ClipExporter::ExportFailure &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // The exception returns no path that a caller could discard, so the exporter has to clear
        // away its own folder before it throws.
        EXPECT_TRUE(temp.entries().isEmpty()) << test::lines(temp.entries());
    }
}

} // namespace
