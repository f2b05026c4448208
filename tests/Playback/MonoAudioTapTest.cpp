/*
 * Checks the folding of sound to mono, where every channel receives the average of all channels
 * and the channel count stays the same. The in-place downmix is first tested on small hand-made
 * buffers, then serves as the reference for the filter graph text, which libavfilter runs on the
 * same decoded sound. The probe test covers the channel count and layout name, the same two values
 * that the graph text is built from. Decoding runs the ffmpeg program, so it must be installed.
 */
#include "Playback/MonoAudioTap.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <QProcess>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace frondel {
namespace {

using Buffer = MonoAudioTap::Buffer;
using Format = MonoAudioTap::Format;

// Planar sound has one buffer per channel, so its channels per frame is 1 however many channels
// there are, and the real count is the number of buffers. Interleaved sound has a single buffer
// and carries the count here.
Format floatFormat(bool planar, int channels)
{
    return Format{true, true, planar, 32, planar ? 1 : channels};
}

TEST(MonoAudioTap, DownmixWritesTheScaledSumIntoEveryChannelOfFloatSoundOnly)
{
    // Results are compared exactly, so the expected value is built the same way, as the sum times
    // 1/6. Dividing 21 by 6 could differ in the last bit.
    const float sixth = 1.0f / 6.0f;
    // withoutData is the index of the plane handed over with a null pointer, or -1 for none. In
    // the first row (0 + 0.8) / 2 gives 0.4 on both sides. Rows with integer samples, another
    // encoding, a missing buffer or an unset format expect their input back unchanged.
    const struct
    {
        const char *name;
        std::vector<std::vector<float>> in;
        Format format;
        qsizetype withoutData;
        std::vector<std::vector<float>> out;
    } cases[] = {
        {"planar stereo, left silent", {{0, 0}, {0.8f, -0.4f}}, floatFormat(true, 2), -1, {{0.4f, -0.2f}, {0.4f, -0.2f}}},
        {"six planar channels",
         {{1}, {2}, {3}, {4}, {5}, {6}},
         floatFormat(true, 6),
         -1,
         {{21 * sixth}, {21 * sixth}, {21 * sixth}, {21 * sixth}, {21 * sixth}, {21 * sixth}}},
        {"one channel", {{0.5f, 0.25f}}, floatFormat(true, 1), -1, {{0.5f, 0.25f}}},
        {"16-bit integers", {{0, 0}, {1, 1}}, Format{true, false, true, 16, 1}, -1, {{0, 0}, {1, 1}}},
        {"not linear PCM", {{0, 0}, {1, 1}}, Format{false, true, true, 32, 1}, -1, {{0, 0}, {1, 1}}},
        {"a buffer without data", {{0, 0}, {1, 1}}, floatFormat(true, 2), 0, {{0, 0}, {1, 1}}},
        {"interleaved stereo", {{0, 0.8f, 0.2f, 0.2f}}, floatFormat(false, 2), -1, {{0.4f, 0.4f, 0.2f, 0.2f}}},
        {"interleaved mono", {{0.3f, 0.6f}}, floatFormat(false, 1), -1, {{0.3f, 0.6f}}},
        {"before prepare (all zero)", {{0, 0}, {1, 1}}, Format{}, -1, {{0, 0}, {1, 1}}},
        // No clipping: the sum times 1/n, even past 1.
        {"loud", {{3, 3}, {1, 1}}, floatFormat(true, 2), -1, {{2, 2}, {2, 2}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The downmix writes into the buffers it is given, so it works on a copy.
        auto planes = c.in;
        const bool interleaved = !c.format.nonInterleaved;
        QList<Buffer> buffers;
        // The size is in bytes, 4 for each float. The buffers point into the planes, which must
        // not be resized until the results have been read.
        for (size_t i = 0; i < planes.size(); ++i)
            buffers.append(Buffer{qsizetype(i) == c.withoutData ? nullptr : planes[i].data(), planes[i].size() * 4});
        // A frame is one sample from each channel: four interleaved stereo values make two frames,
        // while a plane of two values is already two. The lower bound of 1 avoids dividing by the
        // zero channel count of an unset format.
        const std::int64_t frames = interleaved ? std::int64_t(planes[0].size()) / std::max(1, c.format.channelsPerFrame)
                                                : std::int64_t(planes[0].size());
        MonoAudioTap::downmix(buffers, frames, c.format);
        for (size_t i = 0; i < planes.size(); ++i)
            for (size_t k = 0; k < planes[i].size(); ++k)
                EXPECT_EQ(planes[i][k], c.out[i][k]) << "channel " << i << " sample " << k; // exact
    }
    // Zero frames touch nothing.
    std::vector<std::vector<float>> planes{{1}, {3}};
    QList<Buffer> buffers{{planes[0].data(), 4}, {planes[1].data(), 4}};
    MonoAudioTap::downmix(buffers, 0, floatFormat(true, 2));
    // A fold would have made this (1 + 3) / 2 = 2.
    EXPECT_EQ(planes[0][0], 1.0f);
}

TEST(MonoAudioTap, TheFilterGraphFoldsLikeDownmix)
{
    // One channel has nothing to fold, so the graph is empty. With two, each output takes half of
    // both inputs.
    EXPECT_EQ(MonoAudioTap::filterGraph(1), QString());
    EXPECT_EQ(MonoAudioTap::filterGraph(2, QStringLiteral("stereo")),
              QStringLiteral("pan=stereo|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1"));

    // A decoded one-sided tone: 440 Hz on the left, silence on the right.
    const QString clip = test::makeTempDir(QStringLiteral("tap")) + QStringLiteral("/tone.mp4");
    ASSERT_TRUE(test::makePlayerClip(clip, 1.0, 2, QStringLiteral("64x48")));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), clip,
                                            QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-f"),
                                            QStringLiteral("f32le"), QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // Raw 32-bit floats in stereo take 2 times 4 = 8 bytes per frame.
    const int frames = int(bytes.size() / 8);
    ASSERT_GT(frames, 40000);

    // Through the graph, as the player's lavfi filter runs it.
    AVFilterGraph *graph = avfilter_graph_alloc();
    AVFilterContext *source = nullptr, *sink = nullptr;
    // The rate, sample format and layout named here must match those set on the frame further
    // down, or the source would not take it as declared.
    ASSERT_GE(avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "in",
                                           "time_base=1/48000:sample_rate=48000:sample_fmt=flt:channel_layout=stereo",
                                           nullptr, graph),
              0);
    ASSERT_GE(avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph), 0);
    const enum AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
    // Holds the sink to interleaved floats. Without this the graph could settle on a planar
    // format, and reading both channels from the first data pointer below would be wrong.
    ASSERT_GE(av_opt_set_int_list(sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN), 0);
    // The names are seen from the graph text: the source is an open output that feeds its "in",
    // and the sink is an open input fed by its "out".
    AVFilterInOut *outputs = avfilter_inout_alloc(), *inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    const QByteArray description = MonoAudioTap::filterGraph(2, QStringLiteral("stereo")).toLatin1();
    ASSERT_GE(avfilter_graph_parse_ptr(graph, description.constData(), &inputs, &outputs, nullptr), 0);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    ASSERT_GE(avfilter_graph_config(graph, nullptr), 0);

    // Format, layout and sample count have to be set before the buffer is requested, because its
    // size is worked out from them.
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = 48000;
    av_channel_layout_default(&frame->ch_layout, 2);
    frame->nb_samples = frames;
    frame->pts = 0;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    std::memcpy(frame->data[0], bytes.constData(), size_t(frames) * 8);
    ASSERT_GE(av_buffersrc_add_frame(source, frame), 0);
    // A null frame marks the end of the stream, so the graph hands out what it still holds and the
    // read loop comes to an end.
    ASSERT_GE(av_buffersrc_add_frame(source, nullptr), 0);
    std::vector<float> filtered;
    AVFrame *out = av_frame_alloc();
    // The sink may return the sound in several pieces, so they are joined in order. Each piece is
    // unreferenced before the frame is used again.
    while (av_buffersink_get_frame(sink, out) >= 0) {
        ASSERT_EQ(out->ch_layout.nb_channels, 2);
        const auto *data = reinterpret_cast<const float *>(out->data[0]);
        filtered.insert(filtered.end(), data, data + out->nb_samples * 2);
        av_frame_unref(out);
    }
    av_frame_free(&out);
    av_frame_free(&frame);
    avfilter_graph_free(&graph);

    // A second copy of the same decoded bytes, folded in place, gives the values the graph has to
    // match.
    std::vector<float> folded(frames * 2);
    std::memcpy(folded.data(), bytes.constData(), folded.size() * 4);
    QList<Buffer> buffers{{folded.data(), folded.size() * 4}};
    MonoAudioTap::downmix(buffers, frames, floatFormat(false, 2));

    ASSERT_EQ(filtered.size(), folded.size());
    float loudest = 0;
    for (size_t i = 0; i < folded.size(); ++i) {
        // The two paths do their arithmetic separately, so a tiny rounding difference is allowed
        // between them.
        EXPECT_NEAR(filtered[i], folded[i], 1e-6f) << "sample " << i;
        loudest = std::max(loudest, std::abs(folded[i]));
        // Odd positions are right samples, each compared with the left sample just before it. Both
        // come from the same downmix, so they must be exactly equal.
        if (i % 2) {
            EXPECT_EQ(folded[i], folded[i - 1]);
        }
    }
    EXPECT_GT(loudest, 0.01f); // the tone came through, at half its level on both sides
}

TEST(MonoAudioTap, ProbeReadsTheChannelsOfTheTrackAPlayerPlays)
{
    const QString dir = test::makeTempDir(QStringLiteral("probe"));
    ASSERT_TRUE(test::makePlayerClip(dir + QStringLiteral("/stereo.mp4"), 1.0, 2, QStringLiteral("64x48")));
    ASSERT_TRUE(test::makePlayerClip(dir + QStringLiteral("/mono.mov"), 1.0, 1, QStringLiteral("64x48")));
    // The first track is mono and the second, with its flag set, is stereo. The expected count of
    // 2 shows that the probe does not simply take the first track.
    ASSERT_TRUE(test::makeMultiTrackMovie(dir + QStringLiteral("/tracks.mov"),
                                          {test::AudioTrackSpec(1, false), test::AudioTrackSpec(2, true)}));
    const MonoAudioTap::Probe stereo = MonoAudioTap::probe(dir + QStringLiteral("/stereo.mp4"));
    EXPECT_EQ(stereo.channels, 2);
    EXPECT_EQ(stereo.layout, QStringLiteral("stereo"));
    EXPECT_EQ(MonoAudioTap::probe(dir + QStringLiteral("/mono.mov")).channels, 1);
    EXPECT_EQ(MonoAudioTap::probe(dir + QStringLiteral("/tracks.mov")).channels, 2);
    // A file that does not exist gives zero channels, which differs from every real sound.
    EXPECT_EQ(MonoAudioTap::probe(dir + QStringLiteral("/none.mov")).channels, 0);
}

} // namespace
} // namespace frondel
