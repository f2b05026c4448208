/*
 * Gives every channel of a sound the average of all its channels, keeping the channel count.
 * downmix() does this in place on sample buffers, while filterGraph() describes the same average
 * as text for FFmpeg's pan filter. probe() reads a file's channel count and layout name, the two
 * values filterGraph() takes.
 */
#include "Playback/MonoAudioTap.h"

#include "Media/FFmpegHandles.h"

#include <QStringList>

#include <algorithm>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace frondel {

void MonoAudioTap::downmix(QList<Buffer> &buffers, std::int64_t frames, const Format &format)
{
    // The samples are read as 32-bit floats below, so buffers in any other format are left as they
    // are.
    if (!format.linearPCM || !format.isFloat || format.bitsPerChannel != 32 || frames <= 0)
        return;
    if (format.nonInterleaved) {
        // Here each buffer holds one channel, so the number of buffers is the divisor and
        // channelsPerFrame is not consulted.
        const qsizetype n = buffers.size();
        if (n <= 1)
            return;
        QList<float *> channels;
        channels.reserve(n);
        for (const Buffer &b : std::as_const(buffers))
            if (b.data)
                channels.append(static_cast<float *>(b.data));
        // One buffer without data leaves all of them untouched, since the scale counts every
        // channel.
        if (channels.size() != n)
            return;
        const float scale = 1.0f / float(n);
        // Each frame is summed in full before it is written, because the result overwrites its own
        // input. Two channels at 0.5 and 0.25 both become 0.75 * 0.5 = 0.375.
        for (std::int64_t i = 0; i < frames; ++i) {
            float sum = 0;
            for (qsizetype c = 0; c < n; ++c)
                sum += channels[c][i];
            const float value = sum * scale;
            for (qsizetype c = 0; c < n; ++c)
                channels[c][i] = value;
        }
        return;
    }
    const int n = format.channelsPerFrame;
    if (n < 2 || buffers.isEmpty() || !buffers.first().data)
        return;
    auto *samples = static_cast<float *>(buffers.first().data);
    const float scale = 1.0f / float(n);
    for (std::int64_t i = 0; i < frames; ++i) {
        // Channels lie side by side in one buffer: in stereo, frame 3 is samples 6 and 7.
        float *frame = samples + i * n;
        float sum = 0;
        for (int c = 0; c < n; ++c)
            sum += frame[c];
        const float value = sum * scale;
        for (int c = 0; c < n; ++c)
            frame[c] = value;
    }
}

QString MonoAudioTap::filterGraph(int channels, const QString &layout)
{
    // A single channel is already its own average, so the graph is empty.
    if (channels < 2)
        return {};
    // The gain is the float nearest 1/n, as downmix() multiplies by it.
    const QString gain = QString::number(1.0f / float(channels), 'g', 9);
    // Every output channel gets the same sum. Two channels without a layout name give
    // "pan=2c|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1".
    QStringList sum;
    for (int c = 0; c < channels; ++c)
        sum.append(QStringLiteral("%1*c%2").arg(gain).arg(c));
    const QString joined = sum.join(QLatin1Char('+'));
    QStringList outputs;
    for (int c = 0; c < channels; ++c)
        outputs.append(QStringLiteral("c%1=%2").arg(c).arg(joined));
    const QString outLayout = layout.isEmpty() ? QStringLiteral("%1c").arg(channels) : layout;
    return QStringLiteral("pan=%1|%2").arg(outLayout, outputs.join(QLatin1Char('|')));
}

MonoAudioTap::Probe MonoAudioTap::probe(const QString &path)
{
    Probe result;
    // Only a regular file is read (a FIFO at the name is refused, never
    // waited on).
    const ffmpeg::FormatContext format = ffmpeg::openInput(path, nullptr, ffmpeg::StreamInfo::HeaderOnly);
    if (!format)
        return result;
    const AVFormatContext *context = format.get();
    // The track header describes the channels; no frame needs decoding.
    const AVStream *chosen = nullptr;
    // The first audio stream is the fallback; the first one flagged as default replaces it and
    // ends the search. With no audio stream the result stays as constructed.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *s = context->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (!chosen)
            chosen = s;
        if (s->disposition & AV_DISPOSITION_DEFAULT) {
            chosen = s;
            break;
        }
    }
    if (chosen) {
        const AVChannelLayout &layout = chosen->codecpar->ch_layout;
        result.channels = std::max(0, layout.nb_channels);
        // Without probing frames the container may leave the order open:
        // the usual layout of that many channels is what a player reports.
        AVChannelLayout named{};
        if (layout.order != AV_CHANNEL_ORDER_UNSPEC && layout.nb_channels > 0)
            av_channel_layout_copy(&named, &layout);
        else if (layout.nb_channels > 0)
            av_channel_layout_default(&named, layout.nb_channels);
        char text[128] = {};
        // The description call returns a negative value on failure, and the layout name is then
        // left unset.
        if (named.nb_channels > 0 && av_channel_layout_describe(&named, text, sizeof text) > 0)
            result.layout = QString::fromLatin1(text);
        // Copying a layout can allocate a channel map, so the copy is released here; a layout
        // still all zero may be passed too.
        av_channel_layout_uninit(&named);
    }
    return result;
}

} // namespace frondel
