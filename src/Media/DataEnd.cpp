#include "Media/DataEnd.h"

#include "Media/FFmpegHandles.h"

#include <algorithm>
#include <limits>

namespace frondel {

namespace {

// The streams whose samples make up what plays: sound and moving pictures
// (cover art is one still, not part of the timeline).
bool plays(const AVStream *stream)
{
    const AVMediaType type = stream->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
           && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The first sample of `stream` (in decoding order) that ends past `fileSize`
// bytes: its index.
std::optional<int> firstCutSample(AVStream *stream, int64_t fileSize)
{
    const int count = avformat_index_get_entries_count(stream);
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry *entry = avformat_index_get_entry(stream, i);
        if (entry && entry->pos >= 0 && entry->pos + entry->size > fileSize)
            return i;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> ffmpeg::dataEnd(AVFormatContext *format)
{
    // Other containers keep no index of sample places and sizes that says
    // the file was cut before its stated end.
    if (!format || !format->pb || !isQuickTimeFamily(format))
        return std::nullopt;
    const int64_t fileSize = avio_size(format->pb);
    if (fileSize <= 0)
        return std::nullopt;

    // The stream cut earliest in time: reading starts at its keyframe before
    // the cut, and the demuxer puts the other streams at the same time.
    int cutStream = -1;
    int64_t cutTime = 0;          // in that stream's time base
    int64_t cutMicros = std::numeric_limits<int64_t>::max();
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream *stream = format->streams[i];
        if (!plays(stream))
            continue;
        const std::optional<int> cut = firstCutSample(stream, fileSize);
        if (!cut)
            continue;
        const int64_t time = avformat_index_get_entry(stream, *cut)->timestamp;
        const int64_t micros = av_rescale_q(time, stream->time_base, AV_TIME_BASE_Q);
        if (micros < cutMicros) {
            cutMicros = micros;
            cutTime = time;
            cutStream = int(i);
        }
    }
    if (cutStream < 0)
        return std::nullopt;

    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = plays(format->streams[i]) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    // Just before the first cut sample, so that a cut keyframe still starts
    // the read at the keyframe before it, with the whole pictures that show
    // up to the cut.
    if (av_seek_frame(format, cutStream, cutTime - 1, AVSEEK_FLAG_BACKWARD) < 0)
        return std::nullopt;

    Packet packet(av_packet_alloc());
    if (!packet)
        return std::nullopt;
    std::optional<int64_t> end; // microseconds
    // The first packet that cannot be read ends the data, as it ends
    // playback.
    while (av_read_frame(format, packet.get()) >= 0) {
        const AVStream *stream = format->streams[packet->stream_index];
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // A partial sample (the one the cut runs through) shows nothing; a
        // sample an edit list drops was never part of the presentation.
        const bool whole = !(packet->flags & (AV_PKT_FLAG_CORRUPT | AV_PKT_FLAG_DISCARD));
        if (whole && plays(stream) && time != AV_NOPTS_VALUE) {
            const int64_t packetEnd = av_rescale_q(time + std::max<int64_t>(packet->duration, 0), stream->time_base,
                                                   AV_TIME_BASE_Q);
            end = std::max(end.value_or(packetEnd), packetEnd);
        }
        av_packet_unref(packet.get());
    }
    if (!end)
        return std::nullopt;
    const int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    return std::max(0.0, double(*end - start) / AV_TIME_BASE);
}

std::optional<double> dataEnd(const QString &path)
{
    ffmpeg::FormatContext format = ffmpeg::openInput(path);
    return format ? ffmpeg::dataEnd(format.get()) : std::nullopt;
}

} // namespace frondel
