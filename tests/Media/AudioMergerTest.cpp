/*
 * Renders merges of generated clips and measures the sound that comes out, so that a merge is
 * judged by its samples as well as by its container fields. ffmpeg makes sources with known tones
 * and levels; a test passes one to AudioMerger::render, turns the result into floats with
 * decodeAudio, and compares level, single-tone amplitude or onset with values worked out
 * beforehand. The picture is checked separately, through its display matrix, its packets or the
 * frame numbers drawn into it. Sources live in a folder shared by the suite, while the merger's
 * output goes to a temporary folder whose entries show what was left behind.
 */
#include "Media/AudioMerger.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Harness/TrimFixtures.h"
#include "Media/ClipExporter.h"
#include "Media/FFmpegHandles.h"
#include "Media/LibraryService.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace frondel;
using namespace frondel::test;

namespace {

using Selection = AudioMerger::ChannelSelection;

// The first audio track decoded as the player hears it (edit lists applied,
// so encoder priming is already hidden), interleaved 32-bit floats.
struct Decoded
{
    // Stays 0 when the file can't be opened or has no audio stream. frames() then answers 0
    // instead of dividing by zero, and the tests assert on this count before they measure
    // anything.
    int channels = 0;
    QList<float> samples;
    qsizetype frames() const { return channels ? samples.size() / channels : 0; }
    // Frame 3 of channel 1 in a stereo track is samples[3 * 2 + 1], the eighth float. The caller
    // keeps frame below frames().
    float at(qsizetype frame, int channel) const { return samples[frame * channels + channel]; }
};

// The channel count comes from the container and the samples from the ffmpeg program, because raw
// f32le output has no header that could carry the count. Resampling to 48000 lets the measuring
// functions turn seconds into frame indexes with one fixed factor, whatever rate the file has.
Decoded decodeAudio(const QString &path)
{
    Decoded out;
    {
        ffmpeg::FormatContext format = ffmpeg::openInput(path);
        if (!format)
            return out;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                // The first audio stream is the one that 0:a:0 selects below, so count and samples
                // describe the same track.
                out.channels = format->streams[i]->codecpar->ch_layout.nb_channels;
                break;
            }
    }
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ar"),
                                            QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("f32le"),
                                            QStringLiteral("-")});
    // A program that didn't start, took over a minute or exited with an error gives an empty
    // result with 0 channels. Partial output is dropped, since it would be measured as if it were
    // the whole track.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return Decoded{};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // The division drops an incomplete float at the end, and the copy length is taken from the
    // rounded count: 10 bytes would give 2 samples and copy 8 bytes.
    out.samples.resize(bytes.size() / 4);
    std::memcpy(out.samples.data(), bytes.constData(), size_t(out.samples.size()) * 4);
    return out;
}

// Root mean square of one channel over [from, to) seconds at 48 kHz.
double rms(const Decoded &d, int channel, double from, double to)
{
    // The end is clamped to the decoded length, so a window that reaches past a short track
    // measures what exists. From 0.2 to 1.8 s this covers frames 9600 up to, but not including,
    // 86400.
    const qsizetype first = qsizetype(from * 48000), last = std::min(d.frames(), qsizetype(to * 48000));
    double sum = 0;
    for (qsizetype i = first; i < last; ++i)
        sum += double(d.at(i, channel)) * d.at(i, channel);
    // An empty window counts as silence; dividing by zero frames would give NaN.
    return last > first ? std::sqrt(sum / double(last - first)) : 0;
}

// The amplitude of one frequency in channel 0 over [from, to) (Goertzel).
double amplitudeAt(const Decoded &d, double frequency, double from, double to)
{
    const qsizetype first = qsizetype(from * 48000), last = std::min(d.frames(), qsizetype(to * 48000));
    // The phase advance per frame, in radians. Correlating with both a cosine and a sine makes the
    // result independent of the tone's phase, which encoding or a shifted start could change.
    const double w = 2 * std::numbers::pi * frequency / 48000;
    double re = 0, im = 0;
    for (qsizetype i = first; i < last; ++i) {
        re += d.at(i, 0) * std::cos(w * double(i));
        im += d.at(i, 0) * std::sin(w * double(i));
    }
    // A matching tone of amplitude A sums to about A * n / 2 over n frames, hence the factor 2 /
    // n. For 0.25 over 76800 frames the sum is 9600, and 2 * 9600 / 76800 gives 0.25 again. Other
    // tones cancel when the window holds whole cycles, as 1.6 s does for 440 Hz (704) and 1000 Hz
    // (1600).
    return last > first ? 2 * std::hypot(re, im) / double(last - first) : 0;
}

// A two-second H.264 QuickTime clip with a stereo track: 440 Hz at 0.5 on
// the left, 1000 Hz at 0.125 on the right, and a display matrix turned 90°.
bool makeTwoMicClip(const QString &path)
{
    // The bar in the aevalsrc expression separates the two channels. The matrix is set only after
    // the encode succeeded; its 0, 1, -1, 0 is what the selection test reads back from the merged
    // file, and 120 equals the height of the picture.
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=160x120:rate=30:duration=2"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0.125*sin(2*PI*1000*t):s=48000:d=2"),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                      QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                      QStringLiteral("-b:a"), QStringLiteral("256k"), path})
        && setTrackMatrix(path, 0, 0, 1, -1, 0, 120, 0);
}

// Silence, then a 1 kHz beep from exactly 1.0 s, on both channels.
bool makeBeepClip(const QString &path)
{
    // The commas inside the expression are escaped because the filter parser would otherwise read
    // them as separators between filters.
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=160x120:rate=30:duration=2"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("aevalsrc=if(gte(t\\,1)\\,0.5*sin(2*PI*1000*t)\\,0)|if(gte(t\\,1)\\,0.5*sin(2*PI*1000*t)\\,0):s=48000:d=2"),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                      QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("256k"), path});
}

// The first video stream's packets as "pts/dts/size/checksum" lines.
QStringList videoPackets(const QString &path)
{
    // Times are rescaled to 1/90000 s so that two files with different time bases can be compared;
    // a pts of 1 at 1/30 s becomes 3000. The hash stands in for the payload. A file that can't be
    // opened gives an empty list, so a caller has to check for that before comparing two lists.
    QStringList lines;
    ffmpeg::FormatContext format = ffmpeg::openInput(path);
    if (!format)
        return lines;
    const AVStream *video = ffmpeg::firstVideoStream(format.get());
    ffmpeg::Packet packet(av_packet_alloc());
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == video->index) {
            const QByteArray data(reinterpret_cast<const char *>(packet->data), packet->size);
            lines.append(QStringLiteral("%1/%2/%3/%4")
                             .arg(av_rescale_q(packet->pts, video->time_base, AVRational{1, 90000}))
                             .arg(av_rescale_q(packet->dts, video->time_base, AVRational{1, 90000}))
                             .arg(packet->size)
                             .arg(qHash(data)));
        }
        // av_read_frame hands over a new reference each time, so packets of other streams have to
        // be released as well.
        av_packet_unref(packet.get());
    }
    return lines;
}

// Encodes the two common clips once for the whole suite, since each needs a run of ffmpeg. Tests
// that need another source write it into the same folder under a name of its own.
class AudioMergerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_fixtures = new QString(makeTempDir(QStringLiteral("merger")));
        ASSERT_TRUE(makeTwoMicClip(twoMics()));
        ASSERT_TRUE(makeBeepClip(beep()));
    }
    static void TearDownTestSuite() { delete s_fixtures; }
    // Valid only between SetUpTestSuite and TearDownTestSuite, because it dereferences the shared
    // folder name.
    static QString fixture(const QString &name) { return *s_fixtures + QLatin1Char('/') + name; }
    static QString twoMics() { return fixture(QStringLiteral("two-mics.mov")); }
    static QString beep() { return fixture(QStringLiteral("beep.mov")); }

    // A merged file must lie alone in its own "Frondel-audio-" folder.
    void expectSoleFile(const QString &file, const QString &name)
    {
        const QFileInfo info(file);
        EXPECT_EQ(info.fileName(), name);
        EXPECT_EQ(QFileInfo(info.absolutePath()).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(info.absolutePath()).fileName().startsWith(QLatin1String("Frondel-audio-")));
        // Hidden entries are listed too, so a leftover dot file fails the check as well.
        EXPECT_EQ(QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{name});
    }

    // gtest builds a new fixture object for each test, so the entries seen here come from the
    // running test alone.
    ScopedTempFolder temp;
    static QString *s_fixtures;
};
QString *AudioMergerTest::s_fixtures = nullptr;

TEST_F(AudioMergerTest, EachSelectionGivesOneMonoAacTrackAtTheLevelsOfItsChannels)
{
    // Left 0.5, right 0.125 (sine peaks): RMS 0.354 and 0.088; the mix is
    // their mean, RMS sqrt((0.25² + 0.0625²) / 2) = 0.182.
    const struct
    {
        // The level is an RMS value and the tones are peak amplitudes. A mix averages left and
        // right, and each tone sits in one channel only, so both are halved: 0.5 becomes 0.25 and
        // 0.125 becomes 0.0625. A single side keeps its own tone at full height and has none of
        // the other.
        Selection selection;
        double level;
        double tone440;
        double tone1000;
    } cases[] = {
        {Selection::Mix, 0.1822, 0.25, 0.0625},
        {Selection::Left, 0.3536, 0.5, 0.0},
        {Selection::Right, 0.0884, 0.0, 0.125},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.selection));
        const QString merged = AudioMerger::render(twoMics(), c.selection, QStringLiteral("Beach"));
        expectSoleFile(merged, QStringLiteral("Beach.mov"));

        ffmpeg::FormatContext format = ffmpeg::openInput(merged);
        ASSERT_TRUE(format);
        // This demuxer name covers the whole QuickTime and MP4 family; the .mov ending is checked
        // through the file name above.
        EXPECT_STREQ(format->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2");
        // Exactly the picture and one audio track: the source's stereo track must not be carried
        // along beside the mono one.
        ASSERT_EQ(format->nb_streams, 2u);
        const AVStream *audio = nullptr;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                audio = format->streams[i];
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->codecpar->codec_id, AV_CODEC_ID_AAC);
        EXPECT_EQ(audio->codecpar->ch_layout.nb_channels, 1);
        EXPECT_EQ(audio->codecpar->sample_rate, 48000);
        EXPECT_NEAR(double(audio->codecpar->bit_rate), 128000, 16000);
        // The picture's turn is kept.
        const auto matrix = ffmpeg::displayTransform(ffmpeg::firstVideoStream(format.get()));
        ASSERT_TRUE(matrix.has_value());
        EXPECT_EQ(*matrix, (std::array<double, 4>{0, 1, -1, 0}));

        const Decoded sound = decodeAudio(merged);
        ASSERT_EQ(sound.channels, 1);
        EXPECT_NEAR(sound.frames() / 48000.0, 2.0, 0.05);
        // The window leaves out 0.2 s at either end, where the encoder's start and stop could
        // disturb the level. Six percent of 0.3536 is about 0.021, far less than the distance to
        // the mix at 0.1822.
        EXPECT_NEAR(rms(sound, 0, 0.2, 1.8), c.level, c.level * 0.06);
        EXPECT_NEAR(amplitudeAt(sound, 440, 0.2, 1.8), c.tone440, 0.02);
        EXPECT_NEAR(amplitudeAt(sound, 1000, 0.2, 1.8), c.tone1000, 0.02);
        LibraryService::discard(merged);
    }
    // Discarding a merged file has to remove its folder too, or three folders would be left here.
    EXPECT_EQ(temp.entries(), QStringList{});
}

TEST_F(AudioMergerTest, OnlyTheEnabledTracksAreMixedAndTheVideoIsCopiedPacketForPacket)
{
    // 220 Hz mono (on), 440 Hz mono (off), 660 Hz stereo (on); each at 1/8,
    // the stereo one spread over both channels at 1/8 × √½ each.
    const QString source = fixture(QStringLiteral("three.mov"));
    ASSERT_TRUE(makeMultiTrackMovie(source, {AudioTrackSpec(1, true), AudioTrackSpec(1, false),
                                             AudioTrackSpec(2, true)}));
    const QString merged = AudioMerger::render(source, Selection::Mix, QStringLiteral("three"));
    const Decoded sound = decodeAudio(merged);
    ASSERT_EQ(sound.channels, 1);
    // Tracks are added, not averaged: halving for two enabled tracks would give 0.0625, well
    // outside the tolerance. Within the stereo track the channels are averaged, so 660 Hz comes
    // out at (0.0884 + 0.0884) / 2 = 0.0884.
    EXPECT_NEAR(amplitudeAt(sound, 220, 0.1, 0.9), 0.125, 0.02);
    EXPECT_NEAR(amplitudeAt(sound, 660, 0.1, 0.9), 0.125 * std::numbers::sqrt2 / 2, 0.02);
    EXPECT_LT(amplitudeAt(sound, 440, 0.1, 0.9), 0.005);

    const QStringList original = videoPackets(source);
    // Two unreadable files would both give empty lists and compare as equal.
    ASSERT_FALSE(original.isEmpty());
    EXPECT_EQ(videoPackets(merged), original);
    LibraryService::discard(merged);
}

TEST_F(AudioMergerTest, TheSoundStaysInSyncFromTimeZero)
{
    for (const Selection selection : {Selection::Mix, Selection::Left}) {
        SCOPED_TRACE(int(selection));
        const QString merged = AudioMerger::render(beep(), selection, QStringLiteral("beep"));
        const Decoded sound = decodeAudio(merged);
        ASSERT_EQ(sound.channels, 1);
        // Stays -1 when no sample is loud enough, which the assertion below reports as a missing
        // beep. The sine starts at zero and passes 0.1 on its second sample after 1.0 s, so the
        // threshold adds almost no delay.
        qsizetype onset = -1;
        for (qsizetype i = 0; i < sound.frames(); ++i)
            if (std::abs(sound.at(i, 0)) > 0.1f) {
                onset = i;
                break;
            }
        ASSERT_GE(onset, 0);
        // AAC smears a step over a few samples; the beep starts at 1.0 s.
        EXPECT_NEAR(onset / 48000.0, 1.0, 0.003);
        LibraryService::discard(merged);
    }
}

TEST_F(AudioMergerTest, SourcesWithoutVideoOrEnabledSoundFailBeforeAnyFolderExists)
{
    const QString audioOnly = fixture(QStringLiteral("audio-only.m4a"));
    ASSERT_TRUE(makeAudioOnly(audioOnly));
    const QString silent = fixture(QStringLiteral("silent.mov"));
    ASSERT_TRUE(makeClip(silent, 1.0, 160, 120, false));
    const QString disabled = fixture(QStringLiteral("disabled.mov"));
    // A track that exists but is switched off counts as no audio, with the same message as a clip
    // that has no audio track.
    ASSERT_TRUE(makeMultiTrackMovie(disabled, {AudioTrackSpec(2, false)}));
    const QString notAMovie = fixture(QStringLiteral("notes.mov"));
    ASSERT_TRUE(writeFile(notAMovie, "not a movie"));

    const struct
    {
        QString source;
        QString message;
    } cases[] = {
        {audioOnly, QStringLiteral("No video track found.")},
        {silent, QStringLiteral("This clip has no audio to merge.")},
        {disabled, QStringLiteral("This clip has no audio to merge.")},
        {notAMovie, QStringLiteral("Couldn't read the clip.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        try {
            AudioMerger::render(c.source, Selection::Left, QStringLiteral("out"));
            // Unlike FAIL, this doesn't return from the test, so the folder check and the
            // remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const AudioMerger::MergeFailure &failure) {
            EXPECT_EQ(failure.message(), c.message);
        }
        EXPECT_EQ(temp.entries(), QStringList{});
    }
}

} // namespace

TEST_F(AudioMergerTest, AMergedTrimShowsTheTrimsFramesAndNoMore)
{
    // A B-frame clip whose frames show their number, trimmed as a highlight
    // render trims it; its merge must stop on the same last frame although
    // it copies packets decoded before the end and shown after it.
    const QString counting = fixture(QStringLiteral("counting.mov"));
    ASSERT_TRUE(makeCountingClip(counting, 4.0));
    const struct
    {
        // At 24 frames per second these ranges should show frames 24 to 59, 0 to 35 and 54 to 71;
        // the end is exclusive.
        double from, to;
    } ranges[] = {{1.0, 2.5}, {0.0, 1.5}, {2.25, 3.0}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(std::to_string(r.from) + "-" + std::to_string(r.to));
        const QString trimmed = ClipExporter::exportTrim(
            counting, MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(r.from), MediaTime::fromSeconds(r.to)),
            QStringLiteral("counting"));
        // The trim is the reference for the merge, so its own ends are checked first. A wrong cut
        // then stops the test here instead of passing because the merge repeats it.
        const QList<int> expected = shownFrames(trimmed);
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_EQ(expected.front(), int(std::lround(r.from * 24)));
        ASSERT_EQ(expected.back(), int(std::lround(r.to * 24)) - 1);
        const QString merged = AudioMerger::render(trimmed, Selection::Mix, QStringLiteral("counting"));
        EXPECT_EQ(shownFrames(merged), expected);
        EXPECT_NEAR(playedAudioSeconds(merged), r.to - r.from, 0.03);
        // The trim and the merge are separate outputs, and both must be discarded for the folder
        // to end up empty.
        LibraryService::discard(merged);
        LibraryService::discard(trimmed);
    }
    EXPECT_EQ(temp.entries(), QStringList{});
}
