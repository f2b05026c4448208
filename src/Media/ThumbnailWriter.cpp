#include "Media/ThumbnailWriter.h"

#include "Media/FFmpegHandles.h"
#include "Media/MediaError.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace frondel {

namespace {

// Bounds the work on a broken stream that never yields a frame.
constexpr int kMaxPackets = 5000;
// Row alignment of the scaler's output buffer: wide enough for its widest
// vector stores.
constexpr int kScaleAlignment = 64;

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

MediaError decodeError(const QString &path, const QString &detail = {})
{
    return MediaError(MediaError::Kind::Decode,
                      QStringLiteral("No picture could be made from “%1”.").arg(nameOf(path)), detail);
}

// The stored frame converted to RGB at `size`, with the stream's own
// colour matrix and range (BT.709 for HD video; swscale assumes BT.601).
//
// swscale's vector code writes whole blocks of pixels per row, past the end
// of a row only a few pixels wide (a 2×2 picture gets 16 pixels a row): it
// must write into a buffer FFmpeg allocated with its row alignment and
// padding, never straight into a QImage sized to the picture, whose heap
// neighbours it would overwrite. The rows are copied out afterwards.
QImage convert(const AVFrame *frame, QSize size, const QString &path)
{
    ffmpeg::ScaleContext scale(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                              size.width(), size.height(), AV_PIX_FMT_RGB32, SWS_AREA,
                                              nullptr, nullptr, nullptr));
    if (!scale)
        throw decodeError(path, QStringLiteral("unsupported pixel format"));
    int colorspace = frame->colorspace;
    if (colorspace == AVCOL_SPC_UNSPECIFIED || colorspace == AVCOL_SPC_RGB)
        colorspace = frame->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const int *coefficients = sws_getCoefficients(colorspace);
    sws_setColorspaceDetails(scale.get(), coefficients, fullRange, sws_getCoefficients(AVCOL_SPC_BT709), 1,
                             0, 1 << 16, 1 << 16);

    ffmpeg::Frame rgb(av_frame_alloc());
    if (!rgb)
        throw decodeError(path, QStringLiteral("out of memory"));
    rgb->format = AV_PIX_FMT_RGB32;
    rgb->width = size.width();
    rgb->height = size.height();
    if (av_frame_get_buffer(rgb.get(), kScaleAlignment) < 0)
        throw decodeError(path, QStringLiteral("out of memory"));
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, rgb->data, rgb->linesize) <= 0)
        throw decodeError(path, QStringLiteral("the picture could not be converted"));

    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        throw decodeError(path, QStringLiteral("out of memory"));
    const size_t rowBytes = size_t(size.width()) * 4;
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image.scanLine(y), rgb->data[0] + qsizetype(y) * rgb->linesize[0], rowBytes);
    return image;
}

} // namespace

QImage ThumbnailWriter::picture(const QString &moviePath, const MediaTime &at, QSize maxSize)
{
    int rc = 0;
    ffmpeg::FormatContext format = ffmpeg::openInput(moviePath, &rc);
    if (!format)
        throw MediaError(MediaError::Kind::Open,
                         QStringLiteral("“%1” could not be opened as a movie.").arg(nameOf(moviePath)),
                         ffmpeg::errorText(rc));
    AVStream *video = ffmpeg::firstVideoStream(format.get());
    if (!video)
        throw MediaError(MediaError::Kind::NoVideo, QStringLiteral("“%1” has no video.").arg(nameOf(moviePath)));
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = format->streams[i] == video ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodec *codec = avcodec_find_decoder(video->codecpar->codec_id);
    if (!codec)
        throw decodeError(moviePath, QStringLiteral("no decoder"));
    ffmpeg::CodecContext decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), video->codecpar) < 0)
        throw decodeError(moviePath, QStringLiteral("decoder set-up failed"));
    decoder->pkt_timebase = video->time_base;
    // One picture: frame threads would only add latency, slices help.
    decoder->thread_count = 1;
    decoder->thread_type = FF_THREAD_SLICE;
    if ((rc = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        throw decodeError(moviePath, ffmpeg::errorText(rc));

    // Media time zero is the start of the movie. QuickTime-family demuxers
    // already give presentation times on the movie's timeline (edit lists
    // applied); other containers start at an arbitrary time stamp.
    const AVRational tb = video->time_base;
    int64_t origin = 0;
    if (!ffmpeg::isQuickTimeFamily(format.get()) && format->start_time != AV_NOPTS_VALUE)
        origin = av_rescale_q(format->start_time, AV_TIME_BASE_Q, tb);
    const MediaTime start = at.isNumeric() ? at : MediaTime::zero();
    const int64_t first = origin + av_rescale_q(start.value, AVRational{1, start.timescale}, tb);
    const int64_t last = origin
        + av_rescale_q((start + tolerance()).convertedTo(MediaTime::kPreferredTimescale).value,
                       AVRational{1, MediaTime::kPreferredTimescale}, tb);
    if (start > MediaTime::zero())
        av_seek_frame(format.get(), video->index, first, AVSEEK_FLAG_BACKWARD); // a failed seek decodes from the start

    ffmpeg::Packet packet(av_packet_alloc());
    ffmpeg::Frame frame(av_frame_alloc());
    if (!packet || !frame)
        throw decodeError(moviePath, QStringLiteral("out of memory"));

    // Receives frames until one lies in [first, last]; true when found,
    // false to go on, throws when the window has passed.
    const auto receive = [&]() -> bool {
        while (true) {
            const int r = avcodec_receive_frame(decoder.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return false;
            if (r < 0)
                throw decodeError(moviePath, ffmpeg::errorText(r));
            const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            if (ts == AV_NOPTS_VALUE || (ts >= first && ts <= last))
                return true;
            if (ts > last)
                throw decodeError(moviePath, QStringLiteral("no frame within the tolerance"));
            av_frame_unref(frame.get());
        }
    };

    bool found = false;
    for (int packets = 0; !found && packets < kMaxPackets;) {
        rc = av_read_frame(format.get(), packet.get());
        if (rc < 0) {
            avcodec_send_packet(decoder.get(), nullptr); // drain what is buffered
            found = receive();
            break;
        }
        if (packet->stream_index == video->index) {
            ++packets;
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                throw decodeError(moviePath, ffmpeg::errorText(sent));
            found = receive();
        } else {
            av_packet_unref(packet.get());
        }
    }
    if (!found || frame->width <= 0 || frame->height <= 0)
        throw decodeError(moviePath, QStringLiteral("no frame decoded"));

    // Displayed size (pixel aspect applied), then the display matrix's
    // rotation or mirroring without its scale.
    const double aspect = ffmpeg::pixelAspect(format.get(), video);
    const double displayWidth = frame->width * aspect;
    const double displayHeight = frame->height;
    QTransform turn;
    if (const auto m = ffmpeg::displayTransform(video)) {
        const auto [a, b, c, d] = *m;
        const double s = std::sqrt(std::abs(a * d - b * c));
        if (s > 0)
            turn = QTransform(a / s, b / s, c / s, d / s, 0, 0);
    }
    const QRectF shown = turn.mapRect(QRectF(0, 0, displayWidth, displayHeight));
    const double fit = std::min({1.0, maxSize.width() / shown.width(), maxSize.height() / shown.height()});
    const QSize scaled(std::max(1, int(std::lround(displayWidth * fit))), std::max(1, int(std::lround(displayHeight * fit))));

    QImage image = convert(frame.get(), scaled, moviePath);
    if (!turn.isIdentity())
        image = image.transformed(turn, Qt::SmoothTransformation);
    return image;
}

void ThumbnailWriter::writeJPEG(const QImage &image, const QString &path, double quality)
{
    QSaveFile file(path);
    const auto fail = [&](const QString &detail) {
        return MediaError(MediaError::Kind::Write,
                          QStringLiteral("The picture “%1” couldn't be written.").arg(path), detail);
    };
    if (!file.open(QIODevice::WriteOnly))
        throw fail(file.errorString());
    QImageWriter writer(&file, QByteArrayLiteral("jpeg"));
    writer.setQuality(std::clamp(int(std::lround(quality * 100)), 0, 100));
    if (!writer.write(image))
        throw fail(writer.errorString());
    if (!file.commit())
        throw fail(file.errorString());
}

} // namespace frondel
