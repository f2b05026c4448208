#include "Media/FFmpegHandles.h"

#include <QFile>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cstring>

namespace frondel::ffmpeg {

QString errorText(int averror)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

namespace {

// Whether every audio and video stream has what readers and decoders need.
bool isDescribed(const AVFormatContext *format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters *par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width <= 0 || par->height <= 0))
            return false;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && (par->ch_layout.nb_channels <= 0 || par->sample_rate <= 0))
            return false;
    }
    return true;
}

// The end of the longest stream, in AV_TIME_BASE units.
int64_t longestStream(const AVFormatContext *format)
{
    int64_t longest = AV_NOPTS_VALUE;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *s = format->streams[i];
        if (s->duration == AV_NOPTS_VALUE)
            continue;
        const int64_t end = av_rescale_q(s->duration, s->time_base, AV_TIME_BASE_Q);
        longest = std::max(longest, end);
    }
    return longest;
}

} // namespace

FormatContext openInput(const QString &path, int *error)
{
    AVFormatContext *raw = nullptr;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // "file:" keeps a name with a colon from being read as another protocol.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    int rc = avformat_open_input(&raw, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        if (error)
            *error = rc;
        return nullptr;
    }
    FormatContext format(raw);
    // The QuickTime family describes every track completely in its header;
    // probing would decode frames only to learn what is already known.
    if (isQuickTimeFamily(format.get()) && isDescribed(format.get())) {
        if (format->duration == AV_NOPTS_VALUE)
            format->duration = longestStream(format.get());
        if (error)
            *error = 0;
        return format;
    }
    rc = avformat_find_stream_info(format.get(), nullptr);
    if (rc < 0) {
        if (error)
            *error = rc;
        return nullptr;
    }
    if (error)
        *error = 0;
    return format;
}

AVStream *firstVideoStream(const AVFormatContext *format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream *s = format->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return s;
    }
    return nullptr;
}

std::optional<std::array<double, 4>> displayTransform(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return std::nullopt;
    int32_t m[9];
    std::memcpy(m, data, sizeof m);
    // 16.16 fixed point; the layout is {a, b, u, c, d, v, x, y, w}.
    constexpr double kOne = 65536.0;
    const std::array<double, 4> linear{m[0] / kOne, m[1] / kOne, m[3] / kOne, m[4] / kOne};
    // A matrix that maps the picture onto a line or a point (all zeros, as
    // some writers leave it) shows nothing: players take the coded picture
    // as it is, and so do we.
    if (linear[0] * linear[3] - linear[1] * linear[2] == 0)
        return std::nullopt;
    return linear;
}

double pixelAspect(AVFormatContext *format, AVStream *stream)
{
    const AVRational sar = av_guess_sample_aspect_ratio(format, stream, nullptr);
    if (sar.num <= 0 || sar.den <= 0)
        return 1.0;
    return av_q2d(sar);
}

bool isQuickTimeFamily(const AVFormatContext *format)
{
    return format->iformat && std::strstr(format->iformat->name, "mov") != nullptr;
}

} // namespace frondel::ffmpeg
