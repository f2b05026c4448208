#pragma once
// Owning handles for the FFmpeg objects the media code uses, and the few
// questions every reader asks of an opened movie. FFmpeg types stay inside
// the media code (metadata, thumbnails, audio tracks) and the player's own
// header reads (src/Playback): nothing else includes this header, and no
// public header of ours exposes an AV type.
//
// Every handle is a unique_ptr with a deleter, so every early return frees
// it. All functions are safe to call from any thread; the objects they
// return belong to the caller's thread.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QImage>
#include <QSize>
#include <QString>
#include <QTransform>
#include <array>
#include <memory>
#include <optional>

namespace frondel::ffmpeg {

struct FormatCloser
{
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecFreer
{
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFreer
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFreer
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct ScaleFreer
{
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
// Buffers still out keep the pool's memory until they come back.
struct BufferPoolCloser
{
    void operator()(AVBufferPool *p) const { av_buffer_pool_uninit(&p); }
};

// A muxer's context: its file (when it has one) is closed, then the
// context freed.
struct OutputCloser
{
    void operator()(AVFormatContext *c) const
    {
        if (!c)
            return;
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

using FormatContext = std::unique_ptr<AVFormatContext, FormatCloser>;
using OutputContext = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using ScaleContext = std::unique_ptr<SwsContext, ScaleFreer>;
using BufferPool = std::unique_ptr<AVBufferPool, BufferPoolCloser>;

// FFmpeg's text for an AVERROR code.
QString errorText(int averror);

// The AVERROR code openInput() reports for a name that is not a regular
// file (a folder, FIFO, device or socket, or a link to one).
inline constexpr int kNotRegularFile = FFERRTAG('N', 'R', 'E', 'G');

// Whether openInput() reads the stream information after the header.
enum class StreamInfo { Read, HeaderOnly };

// Opens a local file for demuxing and reads its stream information (unless
// `info` says HeaderOnly). The name is opened first without blocking and
// only a regular file is handed to FFmpeg, as the descriptor just checked
// (files::OpenedFile::descriptorPath()): a FIFO, device or folder at the
// name (or at the end of a link there) never reaches a demuxer, so nothing
// waits on it. Only the "file" protocol is allowed, so a playlist disguised
// as a movie cannot make FFmpeg reach the network. Returns null (and the
// AVERROR code through `error`) when the file is no movie FFmpeg can read,
// with kNotRegularFile for a name that is not a regular file and
// AVERROR(errno) when it cannot be opened at all.
FormatContext openInput(const QString &path, int *error = nullptr, StreamInfo info = StreamInfo::Read);

// The description of a failed openInput() of `path`, naming the file:
// "“<name>” is not a regular file." for kNotRegularFile, else
// "“<name>” could not be opened as a movie.".
QString openFailureText(const QString &path, int averror);

// The first video stream that carries moving pictures: cover art and other
// attached pictures do not count. Null when there is none.
AVStream *firstVideoStream(const AVFormatContext *format);

// The 2×2 linear part {a, b, c, d} of the stream's display matrix (where a
// point (x, y) of the stored picture shows at (a·x + c·y, b·x + d·y)), or
// nothing when the stream has none or a degenerate one (determinant zero,
// such as all zeros), which counts as none.
std::optional<std::array<double, 4>> displayTransform(const AVStream *stream);

// The picture's pixel aspect ratio as a number (1 when unknown).
double pixelAspect(AVFormatContext *format, AVStream *stream);

// True for the ISO/QuickTime family (mov, mp4, m4v, 3gp …), whose track
// headers carry the enabled flag that FFmpeg reports as the default
// disposition.
bool isQuickTimeFamily(const AVFormatContext *format);

// How the frames of a video stream are shown: the pixel aspect and the
// display matrix's turn or mirror (its scale left out).
struct PictureShape
{
    double aspect = 1;
    QTransform turn;

    static PictureShape of(AVFormatContext *format, AVStream *stream);
    // The size a stored `width`×`height` frame is converted at, before its
    // turn: the displayed shape fitted inside `maxSize` once turned, never
    // scaled up; an empty `maxSize` sets no limit.
    QSize convertedSize(int width, int height, QSize maxSize) const;
};

// Decoded frames as upright RGB pictures of their displayed shape, fitting
// inside `maxSize` (never scaled up), in the stream's own colour matrix and
// range. The scaler and a pool of picture buffers are kept from one frame
// to the next of the same size, so a run of frames sets them up once and
// reuses the memory of pictures already let go.
// Thumbnails and skimming make their pictures alike with it. One thread at
// a time.
class PictureConverter
{
public:
    // Throws MediaError(Decode) naming `path` when the frame cannot be
    // converted.
    QImage upright(const AVFrame *frame, const PictureShape &shape, QSize maxSize, const QString &path);

private:
    ScaleContext m_scale;
    BufferPool m_pool;
    size_t m_poolBytes = 0;
};

// One frame through a converter of its own.
QImage uprightPicture(const AVFrame *frame, const PictureShape &shape, QSize maxSize, const QString &path);

} // namespace frondel::ffmpeg
