#include "Media/MetadataExtractor.h"

#include "Harness/TestEnvironment.h"
#include "Harness/MediaFixtures.h"

#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::test;

namespace {

// The facts as one line, so a failure shows the whole picture. Duration and
// frame rate to two decimals (encoders pad a little).
QString summary(const MetadataExtractor::Extracted &e)
{
    const auto opt = [](const auto &v, auto format) { return v ? format(*v) : QStringLiteral("-"); };
    const auto num = [](auto v) { return QString::number(v); };
    const auto two = [](double v) { return QString::number(v, 'f', 2); };
    const auto text = [](const QString &v) { return v; };
    const auto flag = [](bool v) { return v ? QStringLiteral("yes") : QStringLiteral("no"); };
    return QStringLiteral("%1x%2 dur=%3 codec=%4 fps=%5 hdr=%6 audio=%7 spatial=%8 date=%9 make=%10 model=%11 lens=%12")
        .arg(opt(e.width, num), opt(e.height, num), opt(e.duration, two), opt(e.videoCodec, text),
             opt(e.frameRate, two), opt(e.isHDR, flag), opt(e.audioChannels, num), opt(e.audioSpatial, flag),
             opt(e.capturedAt, [](const QDateTime &d) { return d.toUTC().toString(Qt::ISODate); }))
        .arg(opt(e.cameraMake, text), opt(e.cameraModel, text), opt(e.lensModel, text));
}

} // namespace

TEST(MetadataExtractor, ReadsTheFactsOfEachKindOfMovie)
{
    const QString dir = makeTempDir(QStringLiteral("meta"));
    struct Case
    {
        const char *name;
        std::function<bool(const QString &)> make;
        const char *expected;
    };
    const Case cases[] = {
        {"h264.mp4", [](const QString &p) { return makeClip(p, 2.0, 320, 240, true); },
         "320x240 dur=2.00 codec=H.264 fps=30.00 hdr=no audio=1 spatial=no date=- make=- model=- lens=-"},
        {"silent.mp4", [](const QString &p) { return makeClip(p, 1.0, 320, 240, false); },
         "320x240 dur=1.00 codec=H.264 fps=30.00 hdr=no audio=0 spatial=no date=- make=- model=- lens=-"},
        {"hevc.mov", [](const QString &p) { return makeHevcMovie(p); },
         "320x240 dur=1.00 codec=HEVC fps=30.00 hdr=no audio=0 spatial=no date=- make=- model=- lens=-"},
        {"hdr.mov", [](const QString &p) { return makeHevcMovie(p, true); },
         "320x240 dur=1.00 codec=HEVC fps=30.00 hdr=yes audio=0 spatial=no date=- make=- model=- lens=-"},
        {"portrait.mov", [](const QString &p) { return makeRotatedClip(p); },
         "240x320 dur=1.00 codec=H.264 fps=30.00 hdr=no audio=0 spatial=no date=- make=- model=- lens=-"},
        {"audio.mp4", [](const QString &p) { return makeAudioOnly(p); },
         "-x- dur=2.00 codec=- fps=- hdr=- audio=2 spatial=no date=- make=- model=- lens=-"},
        {"dated.mov",
         [](const QString &p) { return makeClipWithMetadata(p, QStringLiteral("2024-03-03T10:20:30Z"), QStringLiteral("Acme"), QStringLiteral("Cam 1")); },
         "320x240 dur=1.00 codec=H.264 fps=30.00 hdr=no audio=0 spatial=no date=2024-03-03T10:20:30Z make=Acme model=Cam 1 lens=-"},
        {"phone.mov",
         [](const QString &p) {
             return makeClipWithMetadata(p, QStringLiteral("2024-03-03T10:20:30+0100"), QStringLiteral("Apple"),
                                         QStringLiteral("iPhone 15 Pro"), true);
         },
         "320x240 dur=1.00 codec=H.264 fps=30.00 hdr=no audio=0 spatial=no date=2024-03-03T09:20:30Z make=Apple model=iPhone 15 Pro lens=-"},
        // 240 stored columns with a 4:3 pixel aspect show 320 wide.
        {"anamorphic.mov",
         [](const QString &p) {
             return runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=240x240:rate=25:duration=1,setsar=4/3", "-c:v",
                               "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", p});
         },
         "320x240 dur=1.00 codec=H.264 fps=25.00 hdr=no audio=0 spatial=no date=- make=- model=- lens=-"},
    };
    for (const Case &c : cases) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(c.make(path)) << c.name;
        EXPECT_EQ(summary(MetadataExtractor::extract(path)).toStdString(), std::string(c.expected)) << c.name;
    }
}

TEST(MetadataExtractor, ReadsOddRealWorldFilesAsPlayersShowThem)
{
    const QString dir = makeTempDir(QStringLiteral("meta-odd"));
    const auto encode = [](const QString &path, const QString &source, const QStringList &more) {
        return runFfmpeg(QStringList{"-f", "lavfi", "-i", source} + more + QStringList{path});
    };
    const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    struct Case
    {
        const char *name;
        std::function<bool(const QString &)> make;
        const char *expected;
    };
    const Case cases[] = {
        // A track header whose display matrix is all zeros: the coded size.
        {"zero-matrix.mov",
         [&](const QString &p) {
             return encode(p, "testsrc=size=320x240:rate=25:duration=0.4", h264) && setTrackMatrix(p, 0, 0, 0, 0, 0, 0, 0);
         },
         "320x240 codec=H.264 hdr=no"},
        // Pixel aspects and matrices that scale beyond any real picture give
        // no size rather than a wrapped or astronomic one.
        {"huge-aspect.mov",
         [&](const QString &p) { return encode(p, "testsrc=size=1280x240:rate=25:duration=0.4,setsar=100/1", h264); },
         "-x- codec=H.264 hdr=no"},
        {"huge-matrix.mov",
         [&](const QString &p) {
             return encode(p, "testsrc=size=320x240:rate=25:duration=0.4", h264) && setTrackMatrix(p, 0, 30000, 0, 0, 1, 0, 0);
         },
         "-x- codec=H.264 hdr=no"},
        // An AVCHD camera file (MPEG-TS with the HDMV registration) and an
        // AVI of MJPEG: the codec, not the container's tag.
        {"00001.MTS",
         [&](const QString &p) {
             return encode(p, "testsrc=size=320x240:rate=25:duration=0.4",
                           h264 + QStringList{"-f", "mpegts", "-mpegts_m2ts_mode", "1"});
         },
         "320x240 codec=H.264 hdr=no"},
        {"camera.avi",
         [&](const QString &p) {
             return encode(p, "testsrc=size=320x240:rate=25:duration=0.4", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"});
         },
         "320x240 codec=MJPEG hdr=no"},
        {"screen.mkv",
         [&](const QString &p) { return encode(p, "testsrc=size=320x240:rate=25:duration=0.4", h264); },
         "320x240 codec=H.264 hdr=no"},
        // The bitstream and the first colour box say HLG, a later box SDR.
        {"two-colours.mov",
         [&](const QString &p) {
             return encode(p, "testsrc=size=320x240:rate=25:duration=0.4",
                           h264 + QStringList{"-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc"})
                 && addColourBox(p, 0, 1, 1, 1);
         },
         "320x240 codec=H.264 hdr=yes"},
        // And the other way round: an SDR bitstream under a late HLG box.
        {"sdr-under-hlg-box.mov",
         [&](const QString &p) {
             return encode(p, "testsrc=size=320x240:rate=25:duration=0.4",
                           h264 + QStringList{"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"})
                 && addColourBox(p, 0, 9, 18, 9);
         },
         "320x240 codec=H.264 hdr=no"},
    };
    for (const Case &c : cases) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(c.make(path)) << c.name;
        const MetadataExtractor::Extracted e = MetadataExtractor::extract(path);
        const QString shown = QStringLiteral("%1x%2 codec=%3 hdr=%4")
                                  .arg(e.width ? QString::number(*e.width) : QStringLiteral("-"),
                                       e.height ? QString::number(*e.height) : QStringLiteral("-"),
                                       e.videoCodec.value_or(QStringLiteral("-")),
                                       e.isHDR ? (*e.isHDR ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("-"));
        EXPECT_EQ(shown.toStdString(), std::string(c.expected)) << c.name;
        EXPECT_NEAR(e.duration.value_or(0), 0.4, 0.1) << c.name;
    }
}

TEST(MetadataExtractor, CountsOnlyEnabledAudioTracksAndFlagsSpatialOnes)
{
    const QString dir = makeTempDir(QStringLiteral("meta-audio"));
    struct Case
    {
        QList<AudioTrackSpec> tracks;
        int channels;
        bool spatial;
    };
    const Case cases[] = {
        {{{2, true}, {2, true}}, 4, false},
        {{{2, true}, {4, false}}, 2, true},
        {{{2, false}, {4, true}}, 4, false},
        {{{1, false}, {2, false}}, 0, false}, // a disabled stereo track is not spatial
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString path = dir + QStringLiteral("/tracks%1.mov").arg(n++);
        ASSERT_TRUE(makeMultiTrackMovie(path, c.tracks));
        const auto facts = MetadataExtractor::extract(path);
        EXPECT_EQ(facts.audioChannels, c.channels) << n;
        EXPECT_EQ(facts.audioSpatial, c.spatial) << n;
    }
}

TEST(MetadataExtractor, FilesItCannotReadGiveNoFacts)
{
    const QString dir = makeTempDir(QStringLiteral("meta-bad"));
    ASSERT_TRUE(makeClip(dir + QStringLiteral("/whole.mp4"), 2.0));
    const QByteArray whole = readAll(dir + QStringLiteral("/whole.mp4"));
    QByteArray random(200000, Qt::Uninitialized);
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + i / 13) & 0xff);

    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("empty.mp4"), QByteArray()},
        {QStringLiteral("text.mp4"), QByteArrayLiteral("not a movie at all\n")},
        {QStringLiteral("random.mp4"), random},
        // The movie header is written last: cut it off.
        {QStringLiteral("truncated.mp4"), whole.left(whole.size() / 2)},
    };
    for (const auto &[name, bytes] : files) {
        ASSERT_TRUE(writeFile(dir + QLatin1Char('/') + name, bytes));
        EXPECT_EQ(MetadataExtractor::extract(dir + QLatin1Char('/') + name), MetadataExtractor::Extracted{})
            << name.toStdString();
    }
    EXPECT_EQ(MetadataExtractor::extract(dir + QStringLiteral("/missing.mp4")), MetadataExtractor::Extracted{});
}

// A fast-start file whose bytes stop partway still opens and states its
// whole length; it lasts as far as ffmpeg decodes it. Whole files keep the
// length they state.
TEST(MetadataExtractor, AFileCutShortLastsAsFarAsItsDataGoes)
{
    const QString dir = makeTempDir(QStringLiteral("meta-cut"));
    const struct
    {
        const char *name;
        double keep; // of the file's bytes
        bool audio;
    } cases[] = {
        {"half.mp4", 0.5, false},
        {"half-with-sound.mp4", 0.5, true},
        {"nine-tenths.mov", 0.9, true},
        {"a-quarter.mp4", 0.25, false},
        {"whole.mp4", 1.0, false},
        {"whole-with-sound.mov", 1.0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(makeCutClip(path, c.keep, c.audio));
        const double decoded = decodedEnd(path);
        ASSERT_GT(decoded, 0);
        const MetadataExtractor::Extracted facts = MetadataExtractor::extract(path);
        ASSERT_TRUE(facts.duration);
        if (c.keep == 1.0)
            EXPECT_NEAR(*facts.duration, 10.0, 0.05);
        else
            ASSERT_LT(decoded, 9.5) << "the fixture lost no picture";
        // Within a frame (1/25 s) of the end of what decodes.
        EXPECT_NEAR(*facts.duration, decoded, 0.03);
        EXPECT_EQ(facts.width, 320);
    }
}

TEST(MetadataExtractor, NamesCodecsFromTheirFourCharacterCodes)
{
    const auto tag = [](const char (&s)[5]) {
        return quint32(uchar(s[0])) | quint32(uchar(s[1])) << 8 | quint32(uchar(s[2])) << 16 | quint32(uchar(s[3])) << 24;
    };
    const QList<QPair<quint32, QString>> cases{
        {tag("hvc1"), QStringLiteral("HEVC")},          {tag("hev1"), QStringLiteral("HEVC")},
        {tag("avc1"), QStringLiteral("H.264")},         {tag("ap4h"), QStringLiteral("ProRes 4444")},
        {tag("apch"), QStringLiteral("ProRes 422 HQ")}, {tag("apcn"), QStringLiteral("ProRes 422")},
        {tag("apcs"), QStringLiteral("ProRes 422 LT")}, {tag("apco"), QStringLiteral("ProRes 422 Proxy")},
        {tag("av01"), QStringLiteral("AV1")},           {tag("jpeg"), QStringLiteral("MJPEG")},
        {tag("raw "), QStringLiteral("RAW")},           {tag("mp4v"), QStringLiteral("MP4V")},
        // Not ASCII: the code's value, first character most significant.
        {0x000000ffu | 0x00000000u, QStringLiteral("4278190080")},
    };
    for (const auto &[code, name] : cases)
        EXPECT_EQ(MetadataExtractor::codecDisplayName(code), name) << code;
}

TEST(MetadataExtractor, ParsesTheDateTextsMoviesCarry)
{
    const QDateTime expected(QDate(2024, 3, 3), QTime(10, 20, 30), QTimeZone::utc());
    const QList<QPair<QString, QDateTime>> cases{
        {QStringLiteral("2024-03-03T10:20:30.000000Z"), expected},
        {QStringLiteral("2024-03-03T11:20:30+0100"), expected},
        {QStringLiteral("2024-03-03T11:20:30+01:00"), expected},
        {QStringLiteral("2024-03-03 10:20:30"), expected},
        {QStringLiteral("2024-03-03T10:20:30.250Z"), expected.addMSecs(250)},
        {QStringLiteral("2024-03-03"), QDateTime(QDate(2024, 3, 3), QTime(0, 0), QTimeZone::utc())},
        {QStringLiteral("yesterday"), QDateTime()},
        {QString(), QDateTime()},
    };
    for (const auto &[text, date] : cases)
        EXPECT_EQ(MetadataExtractor::parseMetadataDate(text), date) << text.toStdString();
}
