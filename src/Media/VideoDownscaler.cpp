/*
 * Makes a smaller, silent MP4 copy of a clip or of a time range in it, turned upright and with
 * square pixels. Packets run from demuxer to decoder, filter graph, encoder and muxer, and after
 * each input a stage is emptied into the next before it gets more. The graph, encoder and output
 * file are set up when the first wanted frame arrives, because they depend on its size and format.
 * At the end the stages are flushed in that same order. The output file is created exclusively
 * beforehand and removed again if anything throws.
 */
#include "Media/VideoDownscaler.h"

#include "Media/FFmpegHandles.h"
#include "Media/MediaError.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace frondel {

// Puts one common opening before the specific text. It carries the failures of decoding,
// filtering, encoding and writing; a source that cannot be opened is reported as a MediaError
// instead.
TranscodeFailure TranscodeFailure::exportFailed(const QString &text)
{
    return TranscodeFailure(Kind::ExportFailed, QStringLiteral("Couldn't downscale the clip: ") + text);
}

TranscodeFailure TranscodeFailure::noVideoTrack()
{
    return TranscodeFailure(Kind::NoVideoTrack, QStringLiteral("The clip has no video track."));
}

namespace VideoDownscaler {

namespace {

struct GraphFreer
{
    // avfilter_graph_free wants the address of a pointer and sets it to null; the by-value
    // parameter supplies one. The filter contexts inside the graph go with it.
    void operator()(AVFilterGraph *g) const { avfilter_graph_free(&g); }
};
using FilterGraph = std::unique_ptr<AVFilterGraph, GraphFreer>;
using ffmpeg::OutputContext;

// Adds FFmpeg's own text for the code in brackets after `what`. It never returns, so callers need
// no path after it.
[[noreturn]] void fail(const QString &what, int averror)
{
    throw TranscodeFailure::exportFailed(what + QStringLiteral(" (") + ffmpeg::errorText(averror) + QLatin1Char(')'));
}

// FFmpeg reports errors as negative numbers; zero and positive results pass. Since this throws,
// anything not held by an owning handle has to be freed before the call.
void check(int rc, const char *what)
{
    if (rc < 0)
        fail(QString::fromUtf8(what), rc);
}

// The filters that stand the stored picture the way the display matrix
// shows it. Only quarter turns and mirrors are taken; any other matrix is
// read as its nearest such turn.
QString turnFilters(const std::optional<std::array<double, 4>> &matrix, bool *swapsSides)
{
    *swapsSides = false;
    // The returned strings end in a comma because buildFilters puts them directly in front of the
    // scale filter. An empty string means no turn.
    if (!matrix)
        return {};
    const auto [a, b, c, d] = *matrix;
    // The larger of a and b tells whether a stored row still runs horizontally. For (0, 1, −1, 0),
    // a is 0 and b is 1, so the sides swap, and b > 0 with c < 0 picks the clockwise turn. For
    // (−1, 0, 0, −1) the axes stay and both flips together make the half turn.
    if (std::abs(a) >= std::abs(b)) {
        // The axes stay: identity, mirrors, half turn.
        if (a > 0 && d > 0)
            return {};
        if (a < 0 && d < 0)
            return QStringLiteral("hflip,vflip,");
        return a < 0 ? QStringLiteral("hflip,") : QStringLiteral("vflip,");
    }
    // A stored x shows along y: a quarter turn, perhaps mirrored.
    *swapsSides = true;
    if (b > 0 && c < 0)
        return QStringLiteral("transpose=clock,");
    if (b < 0 && c > 0)
        return QStringLiteral("transpose=cclock,");
    // Here x and y merely change places, a turn combined with a mirror, which is what cclock_flip
    // does. The remaining case mirrors along the other diagonal.
    if (b > 0 && c > 0)
        return QStringLiteral("transpose=cclock_flip,");
    return QStringLiteral("transpose=clock_flip,");
}

// An empty file only this user may read, made where nothing stood (no
// existing file, no link followed).
void createExclusively(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the call fail if anything already has this name. The descriptor is closed at
    // once: openOutput opens the file again by name, and the 0600 mode stays with it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw TranscodeFailure::exportFailed(QStringLiteral("couldn't create the copy (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
    ::close(fd);
}

const AVCodec *pickEncoder()
{
    // H.264 through libx264 is preferred; MPEG-4 Visual is the fallback for FFmpeg builds without
    // it. The result can be null, which openOutput turns into a failure.
    if (const AVCodec *x264 = avcodec_find_encoder_by_name("libx264"))
        return x264;
    return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
}

// Holds one conversion from opening to trailer and is meant for a single run(): the times,
// counters and handles are not reset. Raw pointers among the members borrow from the owning
// handles beside them, so they are valid only as long as those are.
class Transcode
{
public:
    Transcode(const QString &source, const std::optional<Range> &range, const QString &output,
              const std::function<bool()> &stop)
        : m_source(source), m_range(range), m_output(output), m_stop(stop)
    {
    }

    void run()
    {
        openSource();
        openDecoder();
        // The filters and the encoder are set up from the first decoded
        // frame: only then are its pixel format and size certain.
        pump();
        // Must come after pump() has flushed the encoder, since the trailer writes the index of
        // the packets stored so far. The file is closed only afterwards, as the trailer still
        // writes to it.
        check(av_write_trailer(m_out.get()), "couldn't finish the file");
        avio_closep(&m_out->pb);
    }

private:
    void openSource()
    {
        int error = 0;
        m_in = ffmpeg::openInput(m_source, &error);
        if (!m_in)
            throw MediaError(MediaError::Kind::Open, ffmpeg::openFailureText(m_source, error),
                             ffmpeg::errorText(error));
        m_stream = ffmpeg::firstVideoStream(m_in.get());
        if (!m_stream)
            throw TranscodeFailure::noVideoTrack();
        for (unsigned i = 0; i < m_in->nb_streams; ++i) {
            if (m_in->streams[i] != m_stream)
                m_in->streams[i]->discard = AVDISCARD_ALL;
        }
        const AVRational tb = m_stream->time_base;
        if (m_range) {
            // Seconds become whole microseconds, then stream ticks. With a time base of 1/600, a
            // start of 2.5 s gives 1500 and a duration of 1 s puts the end at 2100. The start
            // belongs to the range, the end does not.
            m_startPts = av_rescale_q(qint64(std::llround(m_range->start * AV_TIME_BASE)), AV_TIME_BASE_Q, tb);
            m_endPts = m_startPts
                + av_rescale_q(qint64(std::llround(m_range->duration * AV_TIME_BASE)), AV_TIME_BASE_Q, tb);
            // Lands on a keyframe at or before the start; drainDecoder drops the frames before
            // m_startPts that have to be decoded on the way. The result is not checked, as those
            // same tests also hold when reading goes on from the beginning.
            if (m_range->start > 0)
                av_seek_frame(m_in.get(), m_stream->index, m_startPts, AVSEEK_FLAG_BACKWARD);
        }
    }

    void openDecoder()
    {
        const AVCodec *codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
        if (!codec)
            throw TranscodeFailure::exportFailed(QStringLiteral("no decoder for the video"));
        m_decoder.reset(avcodec_alloc_context3(codec));
        if (!m_decoder)
            throw TranscodeFailure::exportFailed(QStringLiteral("out of memory"));
        check(avcodec_parameters_to_context(m_decoder.get(), m_stream->codecpar), "couldn't read the video's format");
        // Zero lets FFmpeg choose the number of threads. Frame threads raise throughput but delay
        // the output, which makes the final flush in pump() matter all the more.
        m_decoder->thread_count = 0;
        m_decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        m_decoder->pkt_timebase = m_stream->time_base;
        check(avcodec_open2(m_decoder.get(), codec, nullptr), "couldn't open the video decoder");
    }

    // Works out the output size and builds the chain source, turn, scale, pixel format, sink. It
    // has to run before openOutput, which reads m_size and the sink's time base.
    void buildFilters(const AVFrame *first)
    {
        const int width = first->width;
        const int height = first->height;
        if (width <= 0 || height <= 0)
            throw TranscodeFailure::exportFailed(QStringLiteral("the video has no picture size"));
        const double aspect = ffmpeg::pixelAspect(m_in.get(), m_stream);
        bool swaps = false;
        const QString turn = turnFilters(ffmpeg::displayTransform(m_stream), &swaps);
        // Non-square pixels are paid for in width: 720×576 with a pixel aspect of 16/15 is shown
        // as 768×576. The aspect belongs to the stored picture, so it is applied before the sides
        // are swapped.
        const int shownWidth = std::max(1, int(std::lround(width * aspect)));
        // The size is that of the turned picture, because the turn stands before the scale in the
        // chain. A stored 1920×1080 frame with a quarter turn is shown as 1080×1920 and so fitted
        // as a portrait.
        const QSize shown = swaps ? QSize(height, shownWidth) : QSize(shownWidth, height);
        m_size = fittedSize(shown);

        m_graph.reset(avfilter_graph_alloc());
        if (!m_graph)
            throw TranscodeFailure::exportFailed(QStringLiteral("out of memory"));
        m_graph->nb_threads = 1;
        const AVRational tb = m_stream->time_base;
        // An unknown aspect is given as 0/1 by FFmpeg; the source filter is told 1/1 instead.
        const AVRational sar = first->sample_aspect_ratio.num > 0 ? first->sample_aspect_ratio : AVRational{1, 1};
        const QByteArray args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
                                    .arg(width)
                                    .arg(height)
                                    .arg(first->format)
                                    .arg(tb.num)
                                    .arg(tb.den)
                                    .arg(sar.num)
                                    .arg(sar.den)
                                    .toLatin1();
        check(avfilter_graph_create_filter(&m_src, avfilter_get_by_name("buffer"), "in", args.constData(), nullptr,
                                           m_graph.get()),
              "couldn't set up the picture filters");
        check(avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                           m_graph.get()),
              "couldn't set up the picture filters");
        // The scale already stretches the picture to its displayed shape, so setsar=1 declares the
        // pixels square; otherwise a player would apply the aspect a second time. The encoder is
        // set up for yuv420p, hence the format filter.
        const QByteArray chain = (turn + QStringLiteral("scale=%1:%2:flags=bicubic,format=yuv420p,setsar=1")
                                             .arg(m_size.width())
                                             .arg(m_size.height()))
                                     .toLatin1();
        AVFilterInOut *outputs = avfilter_inout_alloc();
        AVFilterInOut *inputs = avfilter_inout_alloc();
        // The names look reversed because they are seen from outside the chain: the source's open
        // output feeds the chain's input, called "in", and the chain's output, "out", feeds the
        // sink's open input.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = m_src;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = m_sink;
        const int rc = avfilter_graph_parse_ptr(m_graph.get(), chain.constData(), &inputs, &outputs, nullptr);
        // The parser may leave entries in either list, also when it fails. Both are freed before
        // check() can throw.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        check(rc, "couldn't set up the picture filters");
        check(avfilter_graph_config(m_graph.get(), nullptr), "couldn't set up the picture filters");
    }

    // Sets up encoder, track and file in an order FFmpeg depends on: the encoder is opened before
    // its parameters are copied to the track, and the header comes last. Needs the finished graph
    // from buildFilters.
    void openOutput()
    {
        AVFormatContext *raw = nullptr;
        const QByteArray path = QFile::encodeName(m_output);
        check(avformat_alloc_output_context2(&raw, nullptr, "mp4", path.constData()), "couldn't start an MP4 file");
        m_out.reset(raw);

        const AVCodec *codec = pickEncoder();
        if (!codec)
            throw TranscodeFailure::exportFailed(QStringLiteral("no H.264 or MPEG-4 encoder"));
        m_encoder.reset(avcodec_alloc_context3(codec));
        if (!m_encoder)
            throw TranscodeFailure::exportFailed(QStringLiteral("out of memory"));
        m_encoder->width = m_size.width();
        m_encoder->height = m_size.height();
        m_encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        m_encoder->sample_aspect_ratio = AVRational{1, 1};
        // Frames leave the sink in this unit, so their times can normally go to the encoder
        // unchanged.
        m_encoder->time_base = av_buffersink_get_time_base(m_sink);
        const AVRational rate = av_guess_frame_rate(m_in.get(), m_stream, nullptr);
        if (rate.num > 0 && rate.den > 0)
            m_encoder->framerate = rate;
        if (codec->id == AV_CODEC_ID_MPEG4) {
            // MPEG-4 Visual has a 16-bit time base denominator.
            if (m_encoder->time_base.den > 65535)
                m_encoder->time_base = rate.num > 0 ? av_inv_q(rate) : AVRational{1, 600};
            // Only the MPEG-4 fallback gets a fixed bit rate; libx264 is left to its own default
            // rate control.
            m_encoder->bit_rate = 1500000;
        } else {
            av_opt_set(m_encoder->priv_data, "preset", "veryfast", 0);
            // x264 reports every encode at the info level; only its errors matter here.
            av_opt_set(m_encoder->priv_data, "x264-params", "log=-1", 0);
        }
        m_encoder->thread_count = 0;
        // MP4 stores the codec's parameter sets in the file header instead of in the stream. The
        // flag takes effect only if set before the encoder is opened.
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
            m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(m_encoder.get(), codec, nullptr), "couldn't open the video encoder");

        AVStream *stream = avformat_new_stream(m_out.get(), nullptr);
        if (!stream)
            throw TranscodeFailure::exportFailed(QStringLiteral("couldn't create the video track"));
        check(avcodec_parameters_from_context(stream->codecpar, m_encoder.get()), "couldn't create the video track");
        // This is a wish: the muxer may choose another unit when the header is written.
        // drainEncoder therefore reads the track's time base afresh instead of assuming the
        // encoder's.
        stream->time_base = m_encoder->time_base;
        m_outStream = stream;

        // The prefix makes FFmpeg treat the rest as a plain file path, even if it contains a colon
        // that could pass for a protocol name.
        const QByteArray url = QByteArrayLiteral("file:") + path;
        check(avio_open(&m_out->pb, url.constData(), AVIO_FLAG_WRITE), "couldn't write the copy");
        AVDictionary *options = nullptr;
        // Has the muxer move the index to the front of the file while writing the trailer, so
        // playback can begin before the whole file has been read.
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int rc = avformat_write_header(m_out.get(), &options);
        av_dict_free(&options);
        check(rc, "couldn't write the copy");
    }

    // Drives the conversion packet by packet and then flushes the stages from front to back.
    // Flushing a later stage first would lose what the earlier ones still hold.
    void pump()
    {
        ffmpeg::Packet packet(av_packet_alloc());
        ffmpeg::Frame frame(av_frame_alloc());
        if (!packet || !frame)
            throw TranscodeFailure::exportFailed(QStringLiteral("out of memory"));
        bool reachedEnd = false;
        while (!reachedEnd) {
            // Asked once per packet read, so a stop takes effect between packets; it leaves as an
            // exception, and the caller removes the partial file.
            if (m_stop && m_stop())
                throw TranscodeFailure::exportFailed(QStringLiteral("stopped"));
            const int rc = av_read_frame(m_in.get(), packet.get());
            // The end of the file is the normal way out when there is no range; any other read
            // error ends the conversion.
            if (rc == AVERROR_EOF)
                break;
            check(rc, "couldn't read the clip");
            if (packet->stream_index == m_stream->index)
                check(avcodec_send_packet(m_decoder.get(), packet.get()), "couldn't decode the clip");
            av_packet_unref(packet.get());
            reachedEnd = drainDecoder(frame.get());
        }
        // Once the range's end has been passed, whatever the decoder still holds is later still
        // and not wanted, so it is flushed only when the input ran out first.
        if (!reachedEnd) {
            check(avcodec_send_packet(m_decoder.get(), nullptr), "couldn't decode the clip");
            drainDecoder(frame.get());
        }
        // No graph means that no frame got past the range tests. Without this check the lines
        // below would use a null source, sink and encoder.
        if (!m_graph)
            throw TranscodeFailure::exportFailed(QStringLiteral("no picture in the range"));
        // A null frame tells the graph that the input has ended. Its last frames must reach the
        // encoder before the encoder gets its own null frame.
        check(av_buffersrc_add_frame(m_src, nullptr), "couldn't filter the clip");
        drainFilters(frame.get());
        check(avcodec_send_frame(m_encoder.get(), nullptr), "couldn't encode the clip");
        drainEncoder();
        if (m_framesOut == 0)
            throw TranscodeFailure::exportFailed(QStringLiteral("no picture in the range"));
    }

    // True once the range's end has been passed.
    bool drainDecoder(AVFrame *frame)
    {
        for (;;) {
            const int rc = avcodec_receive_frame(m_decoder.get(), frame);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return false;
            check(rc, "couldn't decode the clip");
            // The decoder's best estimate comes first, since some files lack times on single
            // frames; a frame with no time at all is placed one tick after the previous one, or at
            // 0 if it is the first.
            qint64 pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            if (pts == AV_NOPTS_VALUE)
                pts = m_lastPts == AV_NOPTS_VALUE ? 0 : m_lastPts + 1;
            if (m_range) {
                if (pts < m_startPts) {
                    av_frame_unref(frame);
                    continue;
                }
                if (pts >= m_endPts) {
                    av_frame_unref(frame);
                    return true;
                }
                // Makes the copy's times count from the range's start: with a start of 1500, a
                // frame at 1520 gets 20.
                pts -= m_startPts;
            } else if (m_firstPts == AV_NOPTS_VALUE) {
                // Without a range, only a negative beginning is shifted. A first frame at −40
                // moves to 0 and the rest by the same 40 ticks, while a first frame at 90 keeps
                // its 90 and with it the delay before the picture.
                m_firstPts = std::min<qint64>(pts, 0);
            }
            if (!m_range)
                pts -= m_firstPts;
            // The encoder needs rising times; a repeated one moves on by a tick.
            if (m_lastPts != AV_NOPTS_VALUE && pts <= m_lastPts)
                pts = m_lastPts + 1;
            // Remembers the adjusted time, not the stream's: after a frame at 20, a second one at
            // 20 becomes 21, and a third at 20 becomes 22.
            m_lastPts = pts;
            frame->pts = pts;
            // The first frame to be kept triggers the set-up, filters before output. Frames
            // dropped above never get here, so a range without pictures writes nothing into the
            // file.
            if (!m_graph) {
                buildFilters(frame);
                openOutput();
            }
            // KEEP_REF lets the graph take its own reference, so this one still has to be
            // released. The empty frame is then reused by drainFilters for the filtered pictures.
            check(av_buffersrc_add_frame_flags(m_src, frame, AV_BUFFERSRC_FLAG_KEEP_REF), "couldn't filter the clip");
            av_frame_unref(frame);
            drainFilters(frame);
        }
    }

    void drainFilters(AVFrame *frame)
    {
        for (;;) {
            const int rc = av_buffersink_get_frame(m_sink, frame);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            check(rc, "couldn't filter the clip");
            // Clears the picture type carried over from the source; otherwise the encoder would
            // take it as an order and repeat the source's pattern of I, P and B frames.
            frame->pict_type = AV_PICTURE_TYPE_NONE;
            // The units differ when openOutput had to replace the time base for MPEG-4. A coarser
            // unit can merge times: from 1/90000 to 1/600, 3000 becomes 20 and 3060 also rounds to
            // 20, so the second is moved on to 21.
            if (m_encoder->time_base.num != av_buffersink_get_time_base(m_sink).num
                || m_encoder->time_base.den != av_buffersink_get_time_base(m_sink).den) {
                frame->pts = av_rescale_q(frame->pts, av_buffersink_get_time_base(m_sink), m_encoder->time_base);
                if (m_lastEncodedPts != AV_NOPTS_VALUE && frame->pts <= m_lastEncodedPts)
                    frame->pts = m_lastEncodedPts + 1;
                m_lastEncodedPts = frame->pts;
            }
            const int sent = avcodec_send_frame(m_encoder.get(), frame);
            // Released before the result is checked; the encoder keeps its own reference to
            // whatever it still needs.
            av_frame_unref(frame);
            check(sent, "couldn't encode the clip");
            ++m_framesOut;
            drainEncoder();
        }
    }

    // Moves the finished packets to the file. EAGAIN means that the encoder wants more frames
    // first, which is usual at the start because it looks ahead; EOF comes after the flush.
    void drainEncoder()
    {
        ffmpeg::Packet packet(av_packet_alloc());
        for (;;) {
            const int rc = avcodec_receive_packet(m_encoder.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            check(rc, "couldn't encode the clip");
            av_packet_rescale_ts(packet.get(), m_encoder->time_base, m_outStream->time_base);
            packet->stream_index = m_outStream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the loop can
            // use it again without releasing it.
            check(av_interleaved_write_frame(m_out.get(), packet.get()), "couldn't write the copy");
        }
    }

    const QString m_source;
    const std::optional<Range> m_range;
    const QString m_output;
    const std::function<bool()> m_stop;
    ffmpeg::FormatContext m_in;
    // Belongs to m_in.
    AVStream *m_stream = nullptr;
    ffmpeg::CodecContext m_decoder;
    FilterGraph m_graph;
    // Source and sink belong to m_graph and stay null until buildFilters has run.
    AVFilterContext *m_src = nullptr;
    AVFilterContext *m_sink = nullptr;
    QSize m_size;
    OutputContext m_out;
    ffmpeg::CodecContext m_encoder;
    AVStream *m_outStream = nullptr;
    // Bounds of the range in ticks of the source stream, the end excluded; used only when m_range
    // is set.
    qint64 m_startPts = 0;
    qint64 m_endPts = 0;
    // The shift taken off the times when there is no range: zero or negative once set,
    // AV_NOPTS_VALUE before the first frame.
    qint64 m_firstPts = AV_NOPTS_VALUE;
    qint64 m_lastPts = AV_NOPTS_VALUE;
    // Kept only while filter and encoder units differ; m_lastPts already ensures rising times
    // before the filters.
    qint64 m_lastEncodedPts = AV_NOPTS_VALUE;
    qint64 m_framesOut = 0;
};

// Rounds to the nearest even number, because 4:2:0 video stores colour for blocks of two by two
// pixels. 607.5 gives 608, 5 gives 6, and 0.4 gives 2 instead of an empty side.
int evenAtLeastTwo(double value)
{
    const int even = int(std::lround(value / 2.0)) * 2;
    return std::max(2, even);
}

} // namespace

// Fits the displayed size into a box that is turned to match the picture; a square counts as
// landscape. Sides below 1 are read as 1, which keeps the divisions defined.
QSize fittedSize(QSize displayed)
{
    const int w = std::max(1, displayed.width());
    const int h = std::max(1, displayed.height());
    const bool portrait = h > w;
    const double boxW = portrait ? kShortSide : kLongSide;
    const double boxH = portrait ? kLongSide : kShortSide;
    // The 1.0 keeps small clips from being enlarged. Even then the size may change by a pixel:
    // 853×480 at a factor of 1 becomes 854×480.
    const double fit = std::min({1.0, boxW / w, boxH / h});
    QSize size(evenAtLeastTwo(w * fit), evenAtLeastTwo(h * fit));
    // Rounding up to even may step one past the box.
    if (size.width() > boxW)
        size.setWidth(int(boxW));
    // The result stays even here only as long as both box limits are even numbers.
    if (size.height() > boxH)
        size.setHeight(int(boxH));
    return size;
}

// Only composes a name; nothing is created. The random UUID keeps simultaneous copies in one
// folder apart, and createExclusively catches a name that is taken all the same.
QString newCopyPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("frondel-ai-")
                                 + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                 + QStringLiteral(".mp4"));
}

// Returns the path of a finished copy, which is then the caller's to delete. An empty `folder`
// means the system's temporary one, and an empty `stop` is never asked.
QString downscaledVideoOnly(const QString &sourcePath, const std::optional<Range> &range, const QString &folder,
                            const std::function<bool()> &stop)
{
    const QString output = newCopyPath(folder.isEmpty() ? QDir::tempPath() : folder);
    // Stands outside the try on purpose: if the name is already taken, the handler must not delete
    // a file that was not made here.
    createExclusively(output);
    try {
        // The temporary object is destroyed during unwinding, before the handler below removes the
        // file.
        Transcode(sourcePath, range, output, stop).run();
    } catch (...) {
        QFile::remove(output);
        throw;
    }
    return output;
}

} // namespace VideoDownscaler
} // namespace frondel
