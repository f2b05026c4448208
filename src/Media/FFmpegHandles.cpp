#include "Media/FFmpegHandles.h"

#include "Media/MediaError.h"
#include "Support/FileSystemError.h"
#include "Support/RegularFile.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace frondel::ffmpeg {

QString errorText(int averror)
{
    if (averror == kNotRegularFile)
        return QStringLiteral("not a regular file");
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

FormatContext openInput(const QString &path, int *error, StreamInfo info)
{
    // FFmpeg opens its file by name and would wait in open(2) for a FIFO's
    // writer for ever: it gets the descriptor checked here instead. Its own
    // open of the descriptor's name is a second descriptor of that same
    // file, so this one may close once the header is read.
    std::optional<files::OpenedFile> file;
    try {
        file.emplace(files::OpenedFile::open(path));
    } catch (const FileSystemError &e) {
        if (error)
            *error = e.kind() == FileSystemError::Kind::NotRegularFile ? kNotRegularFile
                                                                      : AVERROR(e.errorNumber() ? e.errorNumber() : EIO);
        return nullptr;
    }
    AVFormatContext *raw = nullptr;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // "file:" keeps a name with a colon from being read as another protocol.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(file->descriptorPath());
    int rc = avformat_open_input(&raw, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        if (error)
            *error = rc;
        return nullptr;
    }
    FormatContext format(raw);
    if (info == StreamInfo::HeaderOnly) {
        if (error)
            *error = 0;
        return format;
    }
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

QString openFailureText(const QString &path, int averror)
{
    const QString name = QFileInfo(path).fileName();
    if (averror == kNotRegularFile)
        return QStringLiteral("“%1” is not a regular file.").arg(name);
    return QStringLiteral("“%1” could not be opened as a movie.").arg(name);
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

PictureShape PictureShape::of(AVFormatContext *format, AVStream *stream)
{
    PictureShape shape;
    shape.aspect = pixelAspect(format, stream);
    if (const auto m = displayTransform(stream)) {
        const auto [a, b, c, d] = *m;
        const double s = std::sqrt(std::abs(a * d - b * c));
        if (s > 0)
            shape.turn = QTransform(a / s, b / s, c / s, d / s, 0, 0);
    }
    return shape;
}

QSize PictureShape::convertedSize(int width, int height, QSize maxSize) const
{
    // Displayed size (pixel aspect applied), then turned to see what the
    // limit applies to.
    const double displayWidth = width * aspect;
    const double displayHeight = height;
    const QRectF shown = turn.mapRect(QRectF(0, 0, displayWidth, displayHeight));
    // No limit (an empty size) keeps the displayed size.
    const double fit = maxSize.isEmpty()
                           ? 1.0
                           : std::min({1.0, maxSize.width() / shown.width(), maxSize.height() / shown.height()});
    return {std::max(1, int(std::lround(displayWidth * fit))), std::max(1, int(std::lround(displayHeight * fit)))};
}

namespace {

// Row alignment of the scaler's output buffer: wide enough for its widest
// vector stores.
constexpr int kScaleAlignment = 64;

MediaError conversionError(const QString &path, const QString &detail)
{
    return MediaError(MediaError::Kind::Decode,
                      QStringLiteral("No picture could be made from “%1”.").arg(QFileInfo(path).fileName()), detail);
}

} // namespace

// The stored frame is converted to RGB at the fitted size, with the
// stream's own colour matrix and range (BT.709 for HD video; swscale
// assumes BT.601), then turned.
//
// swscale's vector code writes whole blocks of pixels per row, past the end
// of a row only a few pixels wide (a 2×2 picture gets 16 pixels a row): it
// must write into a buffer FFmpeg allocated with its row alignment and
// padding, never straight into a QImage sized to the picture, whose heap
// neighbours it would overwrite.
QImage PictureConverter::upright(const AVFrame *frame, const PictureShape &shape, QSize maxSize, const QString &path)
{
    if (frame->width <= 0 || frame->height <= 0)
        throw conversionError(path, QStringLiteral("no frame decoded"));
    const QSize size = shape.convertedSize(frame->width, frame->height, maxSize);

    SwsContext *scale = sws_getCachedContext(m_scale.release(), frame->width, frame->height,
                                             AVPixelFormat(frame->format), size.width(), size.height(),
                                             AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr);
    m_scale.reset(scale);
    if (!scale)
        throw conversionError(path, QStringLiteral("unsupported pixel format"));
    int colorspace = frame->colorspace;
    if (colorspace == AVCOL_SPC_UNSPECIFIED || colorspace == AVCOL_SPC_RGB)
        colorspace = frame->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    // Set on every frame: a context made afresh has swscale's defaults.
    sws_setColorspaceDetails(scale, sws_getCoefficients(colorspace), fullRange, sws_getCoefficients(AVCOL_SPC_BT709),
                             1, 0, 1 << 16, 1 << 16);

    // Each picture gets a buffer of its own, handed to the QImage that
    // returns it: swscale writes it directly, with FFmpeg's row alignment
    // and padding, and nothing is copied. The buffers come from a pool, so
    // a run of pictures reuses memory already mapped instead of touching
    // fresh pages for every one (which costs more than the conversion).
    const int stride = FFALIGN(size.width() * 4, kScaleAlignment);
    const size_t bytes = size_t(stride) * size_t(size.height()) + 2 * kScaleAlignment;
    if (!m_pool || m_poolBytes != bytes) {
        m_pool.reset(av_buffer_pool_init(bytes, nullptr));
        m_poolBytes = bytes;
        if (!m_pool)
            throw conversionError(path, QStringLiteral("out of memory"));
    }
    AVBufferRef *buffer = av_buffer_pool_get(m_pool.get());
    if (!buffer)
        throw conversionError(path, QStringLiteral("out of memory"));
    uint8_t *planes[4] = {buffer->data, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) {
        av_buffer_unref(&buffer);
        throw conversionError(path, QStringLiteral("the picture could not be converted"));
    }
    QImage image(
        buffer->data, size.width(), size.height(), stride, QImage::Format_RGB32,
        [](void *owned) {
            auto *ref = static_cast<AVBufferRef *>(owned);
            av_buffer_unref(&ref);
        },
        buffer);
    if (image.isNull()) {
        av_buffer_unref(&buffer);
        throw conversionError(path, QStringLiteral("out of memory"));
    }
    if (!shape.turn.isIdentity())
        image = image.transformed(shape.turn, Qt::SmoothTransformation);
    return image;
}

QImage uprightPicture(const AVFrame *frame, const PictureShape &shape, QSize maxSize, const QString &path)
{
    PictureConverter converter;
    return converter.upright(frame, shape, maxSize, path);
}

} // namespace frondel::ffmpeg
