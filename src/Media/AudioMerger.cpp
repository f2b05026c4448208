/*
 * Builds a movie from another one by copying its first video stream and turning the sound into a
 * single AAC track. render() checks the source, makes a temporary folder and then drives one Merge
 * object through setUpDecoding(), startWriting(), run() and finish(), an order that matters
 * because each step uses what the one before created. In run() video packets go straight to the
 * muxer, while audio packets pass through a decoder per track, a shared filter graph, the encoder
 * and then the same muxer. Merge reuses one frame and one packet across these stages, so each
 * stage has to empty them before the next uses them. Errors leave as exceptions, and the owning
 * handles and the folder guard clean up behind them.
 */
#include "Media/AudioMerger.h"

#include "Media/ClipExporter.h"

#include "Media/FFmpegHandles.h"
#include "Support/FolderGuard.h"
#include "Support/FileSystemError.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

namespace frondel {

namespace {

using Failure = AudioMerger::MergeFailure;

using ffmpeg::OutputContext;

struct GraphFreer
{
    // avfilter_graph_free() wants the address of the pointer so that it can null it; here that is
    // the parameter's own copy. Freeing the graph frees every filter in it, which is why
    // Track::source and Merge::m_sink are plain pointers that must not be freed separately.
    void operator()(AVFilterGraph *g) const { avfilter_graph_free(&g); }
};
using FilterGraph = std::unique_ptr<AVFilterGraph, GraphFreer>;

struct InOutFreer
{
    // Frees the whole linked list from this entry on, names included, so one handle to the head
    // owns all entries chained through `next`.
    void operator()(AVFilterInOut *io) const { avfilter_inout_free(&io); }
};
using InOut = std::unique_ptr<AVFilterInOut, InOutFreer>;


// One enabled audio track on its way into the graph.
struct Track
{
    // Belongs to the input context that Merge holds, so it stays valid as long as the Merge does.
    AVStream *stream = nullptr;
    ffmpeg::CodecContext decoder;
    AVFilterContext *source = nullptr;
    // May own memory, which a Track does not free itself; ~Merge() releases it. Moving a Track
    // copies this struct bit for bit, which is harmless while the layout is still empty, as it is
    // when the constructor fills the vector.
    AVChannelLayout layout{}; // the decoder's, with a known order
};

// The layout a decoder reports, or the default order for its channel count
// when the file leaves the order open (the graph needs names).
AVChannelLayout knownLayout(const AVCodecContext *decoder)
{
    AVChannelLayout layout{};
    // The count is raised to at least 1 in the fallback because meanToMono() divides by it and the
    // graph needs at least one channel. The caller owns the result and has to uninit it.
    if (decoder->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && decoder->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&layout, &decoder->ch_layout);
    else
        av_channel_layout_default(&layout, std::max(1, decoder->ch_layout.nb_channels));
    return layout;
}

QString layoutName(const AVChannelLayout &layout)
{
    char text[128] = {};
    av_channel_layout_describe(&layout, text, sizeof text);
    return QString::fromLatin1(text);
}

// The mean of n channels into one: "pan=mono|c0=g*c0+…+g*c(n−1)", with g
// the float nearest 1/n.
QString meanToMono(int channels)
{
    // Nine significant digits are enough to reproduce a float exactly, so three channels give
    // 0.333333343. QString::number() ignores the locale and writes a point; a decimal comma would
    // be read as the separator between two filters.
    const QString gain = QString::number(1.0f / float(channels), 'g', 9);
    QStringList terms;
    for (int c = 0; c < channels; ++c)
        terms.append(QStringLiteral("%1*c%2").arg(gain).arg(c));
    return QStringLiteral("pan=mono|c0=") + terms.join(QLatin1Char('+'));
}

// The graph after the sources "in0"…: each track resampled to 48 kHz and
// reduced (mean to mono, or to stereo), the tracks summed, then for left or
// right one channel taken; out as planar float mono at 48 kHz.
QString graphDescription(const std::vector<Track> &tracks, AudioMerger::ChannelSelection selection)
{
    // For two tracks and Left the text becomes
    // "[in0]aresample=48000,aformat=…stereo[t0];[in1]aresample=48000,aformat=…stereo[t1];[t0][t1]amix=inputs=2:…,pan=mono|c0=c0,aformat=…[out]".
    // The labels in0, in1 and out must match the names setUpDecoding() gives to the sources and
    // the sink, since that is how the parser connects them.
    QStringList chains;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const QString reduce = selection == AudioMerger::ChannelSelection::Mix
            ? meanToMono(tracks[i].layout.nb_channels)
            : QStringLiteral("aformat=sample_fmts=fltp:channel_layouts=stereo");
        // One arg() call replaces both occurrences of %1, so a track's input and output labels
        // carry the same number.
        chains.append(QStringLiteral("[in%1]aresample=%2,%3[t%1]").arg(i).arg(AudioMerger::kSampleRate).arg(reduce));
    }
    QString joined;
    for (size_t i = 0; i < tracks.size(); ++i)
        joined += QStringLiteral("[t%1]").arg(i);
    // normalize=0 keeps amix from scaling the inputs down by their number, and duration=longest
    // lets the sound run on until the last track ends. A single track takes anull instead, which
    // passes it through and keeps the comma-joined chain well formed.
    if (tracks.size() > 1)
        joined += QStringLiteral("amix=inputs=%1:normalize=0:duration=longest,").arg(tracks.size());
    else
        joined += QStringLiteral("anull,");
    switch (selection) {
    case AudioMerger::ChannelSelection::Mix:
        break;
    case AudioMerger::ChannelSelection::Left:
        joined += QStringLiteral("pan=mono|c0=c0,");
        break;
    case AudioMerger::ChannelSelection::Right:
        joined += QStringLiteral("pan=mono|c0=c1,");
        break;
    }
    // This end format has to agree with the sample format, rate and channel count set on the
    // encoder in setUpDecoding(), because frames go from the sink to the encoder unconverted.
    joined += QStringLiteral("aformat=sample_fmts=fltp:sample_rates=%1:channel_layouts=mono[out]")
                  .arg(AudioMerger::kSampleRate);
    chains.append(joined);
    return chains.join(QLatin1Char(';'));
}

void copySideData(AVStream *to, const AVStream *from)
{
    for (int i = 0; i < from->nb_side_data; ++i) {
        const AVPacketSideData &sd = from->side_data[i];
        // The stream owns the new block. When the allocation fails the entry is skipped and the
        // copy goes on. The entries have to be attached before the header is written, as the muxer
        // takes them from there.
        uint8_t *data = av_stream_new_side_data(to, sd.type, sd.size);
        if (data)
            std::memcpy(data, sd.data, sd.size);
    }
}

// Everything one merge holds while it runs.
class Merge
{
public:
    // Takes over the input context; the stream pointers passed along point into it and stay valid
    // because the context itself does not move. m_tracks gets its final size here, so later code
    // may keep pointers to its elements, as run() does.
    Merge(ffmpeg::FormatContext input, AVStream *video, std::vector<AVStream *> audio)
        : m_input(std::move(input)), m_video(video)
    {
        for (AVStream *s : audio) {
            Track track;
            track.stream = s;
            m_tracks.push_back(std::move(track));
        }
    }
    ~Merge()
    {
        for (Track &t : m_tracks)
            av_channel_layout_uninit(&t.layout);
    }

    void setUpDecoding(AudioMerger::ChannelSelection selection);
    void startWriting(const QString &output);
    void run();
    void finish();

private:
    // A null packet means the end of this track: it flushes the decoder and then closes the
    // track's graph input.
    void decodeAndFilter(Track &track, const AVPacket *packet);
    void drainSink(bool flush);
    void encode(const AVFrame *frame);

    ffmpeg::FormatContext m_input;
    AVStream *m_video;
    std::vector<Track> m_tracks;
    FilterGraph m_graph;
    AVFilterContext *m_sink = nullptr;
    ffmpeg::CodecContext m_encoder;
    OutputContext m_output;
    AVStream *m_outVideo = nullptr;
    AVStream *m_outAudio = nullptr;
    // Shared by decodeAndFilter(), for decoded frames, and drainSink(), for filtered ones. That
    // works because decodeAndFilter() has unreferenced its last frame before it calls drainSink().
    ffmpeg::Frame m_frame{av_frame_alloc()};
    // Used both for packets read from the source and for packets coming out of the encoder, so
    // run() must not rely on its contents across a call to decodeAndFilter().
    ffmpeg::Packet m_packet{av_packet_alloc()};
    // Counts samples handed to the encoder; run() treats a total of 0 as a failed merge.
    qint64 m_samplesEncoded = 0;
};

void Merge::setUpDecoding(AudioMerger::ChannelSelection selection)
{
    if (!m_frame || !m_packet)
        throw Failure(AudioMerger::cannotReadMessage());
    m_graph.reset(avfilter_graph_alloc());
    if (!m_graph)
        throw Failure(AudioMerger::cannotReadMessage());
    // Set while the graph is still empty, since the limit has to be in place before filters are
    // added.
    m_graph->nb_threads = 1;

    // "Outputs" is meant from the view of the text to be parsed: these are the open output pads of
    // the sources, which feed its [in0], [in1] and so on.
    InOut outputs;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        Track &track = m_tracks[i];
        const AVCodec *codec = avcodec_find_decoder(track.stream->codecpar->codec_id);
        if (!codec)
            throw Failure(AudioMerger::cannotReadMessage(), QStringLiteral("no decoder"));
        track.decoder.reset(avcodec_alloc_context3(codec));
        if (!track.decoder || avcodec_parameters_to_context(track.decoder.get(), track.stream->codecpar) < 0)
            throw Failure(AudioMerger::cannotReadMessage());
        // Gives the decoder the unit of the packet times. The frames' best_effort_timestamp then
        // comes out in the stream's time base, the same one declared to the abuffer source below.
        track.decoder->pkt_timebase = track.stream->time_base;
        int rc = avcodec_open2(track.decoder.get(), codec, nullptr);
        if (rc < 0)
            throw Failure(AudioMerger::cannotReadMessage(), ffmpeg::errorText(rc));
        // Has to follow avcodec_open2(), because opening the decoder can settle the channel
        // layout, and the sample format and rate used below.
        track.layout = knownLayout(track.decoder.get());

        const QString args = QStringLiteral("time_base=%1/%2:sample_rate=%3:sample_fmt=%4:channel_layout=%5")
                                 .arg(track.stream->time_base.num)
                                 .arg(track.stream->time_base.den)
                                 .arg(track.decoder->sample_rate)
                                 .arg(QString::fromLatin1(av_get_sample_fmt_name(track.decoder->sample_fmt)))
                                 .arg(layoutName(track.layout));
        const QByteArray name = QStringLiteral("in%1").arg(i).toLatin1();
        rc = avfilter_graph_create_filter(&track.source, avfilter_get_by_name("abuffer"), name.constData(),
                                          args.toLatin1().constData(), nullptr, m_graph.get());
        if (rc < 0)
            throw Failure(AudioMerger::cannotReadMessage(), ffmpeg::errorText(rc));
        AVFilterInOut *io = avfilter_inout_alloc();
        if (!io)
            throw Failure(AudioMerger::cannotReadMessage());
        // The name must come from FFmpeg's allocator because avfilter_inout_free() releases it.
        io->name = av_strdup(name.constData());
        io->filter_ctx = track.source;
        io->pad_idx = 0;
        // Each entry is put in front of the list, so the tracks end up in reverse order. That does
        // not matter, as entries are matched by name.
        io->next = outputs.release();
        outputs.reset(io);
    }
    int rc = avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                          m_graph.get());
    if (rc < 0)
        throw Failure(AudioMerger::cannotReadMessage(), ffmpeg::errorText(rc));
    InOut inputs(avfilter_inout_alloc());
    if (!inputs)
        throw Failure(AudioMerger::cannotReadMessage());
    inputs->name = av_strdup("out");
    inputs->filter_ctx = m_sink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;

    const QByteArray description = graphDescription(m_tracks, selection).toLatin1();
    // The parser takes the lists by address and changes them, leaving whatever it did not link.
    // The handles therefore give up ownership first, and the remainder is freed on success and
    // failure alike, before rc is examined.
    AVFilterInOut *rawInputs = inputs.release();
    AVFilterInOut *rawOutputs = outputs.release();
    rc = avfilter_graph_parse_ptr(m_graph.get(), description.constData(), &rawInputs, &rawOutputs, nullptr);
    avfilter_inout_free(&rawInputs);
    avfilter_inout_free(&rawOutputs);
    if (rc < 0)
        throw Failure(AudioMerger::cannotReadMessage(), ffmpeg::errorText(rc));
    // Checks the links and negotiates the formats between the filters; no frame may enter the
    // graph before this has succeeded.
    rc = avfilter_graph_config(m_graph.get(), nullptr);
    if (rc < 0)
        throw Failure(AudioMerger::cannotReadMessage(), ffmpeg::errorText(rc));

    const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        throw Failure(AudioMerger::cannotReadMessage(), QStringLiteral("no AAC encoder"));
    m_encoder.reset(avcodec_alloc_context3(aac));
    if (!m_encoder)
        throw Failure(AudioMerger::cannotReadMessage());
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_encoder->sample_rate = AudioMerger::kSampleRate;
    m_encoder->bit_rate = AudioMerger::kBitRate;
    // One tick is one sample. drainSink() passes frames on without rescaling their times, so this
    // has to match the graph's 48 kHz output.
    m_encoder->time_base = AVRational{1, AudioMerger::kSampleRate};
    av_channel_layout_default(&m_encoder->ch_layout, 1);
    m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // QuickTime keeps the decoder config in the header
    rc = avcodec_open2(m_encoder.get(), aac, nullptr);
    if (rc < 0)
        throw Failure(AudioMerger::cannotReadMessage(), ffmpeg::errorText(rc));
    // An encoder with a fixed frame size accepts a shorter frame only at the end, so the sink cuts
    // the sound to that size. With 1024, one second of 48000 samples gives 46 full frames and a
    // last one of 896. A frame_size of 0 means the encoder takes any length. The size is known
    // only after avcodec_open2().
    av_buffersink_set_frame_size(m_sink, m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024);
}

void Merge::startWriting(const QString &output)
{
    // The context goes into its handle before rc is examined, so that the throw below releases
    // whatever was allocated.
    AVFormatContext *raw = nullptr;
    const QByteArray outputName = QFile::encodeName(output);
    int rc = avformat_alloc_output_context2(&raw, av_guess_format("mov", nullptr, nullptr), nullptr,
                                            outputName.constData());
    m_output.reset(raw);
    if (rc < 0 || !m_output)
        throw Failure(AudioMerger::cannotStartWritingMessage(), ffmpeg::errorText(rc));

    m_outVideo = avformat_new_stream(m_output.get(), nullptr);
    if (!m_outVideo || avcodec_parameters_copy(m_outVideo->codecpar, m_video->codecpar) < 0)
        throw Failure(AudioMerger::cannotStartWritingMessage());
    // Keep the source's tag (hvc1 rather than the muxer's hev1) when the
    // container knows it for this codec.
    const uint32_t tag = m_video->codecpar->codec_tag;
    m_outVideo->codecpar->codec_tag =
        tag && av_codec_get_id(m_output->oformat->codec_tag, tag) == m_video->codecpar->codec_id ? tag : 0;
    // Only a proposal: writing the header may replace it with a time base of the muxer's choice,
    // which is why run() and encode() rescale packet times to the output stream's value.
    m_outVideo->time_base = m_video->time_base;
    m_outVideo->sample_aspect_ratio = m_video->sample_aspect_ratio;
    m_outVideo->avg_frame_rate = m_video->avg_frame_rate;
    m_outVideo->r_frame_rate = m_video->r_frame_rate;
    m_outVideo->disposition = AV_DISPOSITION_DEFAULT;
    copySideData(m_outVideo, m_video);

    m_outAudio = avformat_new_stream(m_output.get(), nullptr);
    // Reads the opened encoder, including the decoder configuration it produced, so
    // setUpDecoding() must have run before.
    if (!m_outAudio || avcodec_parameters_from_context(m_outAudio->codecpar, m_encoder.get()) < 0)
        throw Failure(AudioMerger::cannotStartWritingMessage());
    m_outAudio->time_base = m_encoder->time_base;
    m_outAudio->disposition = AV_DISPOSITION_DEFAULT;

    // The "file:" prefix keeps a colon in the path from being read as the name of an FFmpeg
    // protocol.
    rc = avio_open2(&m_output->pb, (QByteArrayLiteral("file:") + outputName).constData(), AVIO_FLAG_WRITE, nullptr,
                    nullptr);
    if (rc < 0)
        throw Failure(AudioMerger::cannotStartWritingMessage(), ffmpeg::errorText(rc));
    rc = avformat_write_header(m_output.get(), nullptr);
    if (rc < 0)
        throw Failure(AudioMerger::cannotStartWritingMessage(), ffmpeg::errorText(rc));
}

void Merge::encode(const AVFrame *frame)
{
    // A null frame starts the flush, after which the encoder gives out the packets it still holds.
    // AVERROR_EOF means it was flushed before and is not an error here.
    int rc = avcodec_send_frame(m_encoder.get(), frame);
    if (rc < 0 && rc != AVERROR_EOF)
        throw Failure(AudioMerger::writingFailedMessage(), ffmpeg::errorText(rc));
    // One frame may yield no packet or several, since the encoder buffers sound. Receiving until
    // EAGAIN also makes room for the next frame.
    while (true) {
        rc = avcodec_receive_packet(m_encoder.get(), m_packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw Failure(AudioMerger::writingFailedMessage(), ffmpeg::errorText(rc));
        av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_outAudio->time_base);
        m_packet->stream_index = m_outAudio->index;
        // The muxer takes over the packet's data and leaves m_packet blank, so it can be filled
        // again at once. Interleaving is done inside the muxer, which lets video and audio be
        // delivered in the order they turn up.
        rc = av_interleaved_write_frame(m_output.get(), m_packet.get());
        if (rc < 0)
            throw Failure(AudioMerger::writingFailedMessage(), ffmpeg::errorText(rc));
    }
}

void Merge::drainSink(bool flush)
{
    // Takes every frame the graph can give now. EAGAIN means it wants more input and EOF that all
    // sources have ended.
    while (true) {
        const int rc = av_buffersink_get_frame(m_sink, m_frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0)
            throw Failure(AudioMerger::readingFailedMessage(), ffmpeg::errorText(rc));
        m_samplesEncoded += m_frame->nb_samples;
        encode(m_frame.get());
        av_frame_unref(m_frame.get());
    }
    if (flush)
        encode(nullptr);
}

void Merge::decodeAndFilter(Track &track, const AVPacket *packet)
{
    int rc = avcodec_send_packet(track.decoder.get(), packet);
    // A damaged packet costs its own sound only, as in any player.
    if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR_EOF)
        throw Failure(AudioMerger::readingFailedMessage(), ffmpeg::errorText(rc));
    // Emptying the decoder after each packet is what allows the next avcodec_send_packet() to
    // succeed.
    while (true) {
        rc = avcodec_receive_frame(track.decoder.get(), m_frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc == AVERROR_INVALIDDATA)
            continue;
        if (rc < 0)
            throw Failure(AudioMerger::readingFailedMessage(), ffmpeg::errorText(rc));
        m_frame->pts = m_frame->best_effort_timestamp;
        rc = av_buffersrc_add_frame_flags(track.source, m_frame.get(), 0);
        // On success the source has taken the frame's data and this does nothing more; on failure
        // the data is still here and must be dropped before the throw.
        av_frame_unref(m_frame.get());
        if (rc < 0)
            throw Failure(AudioMerger::readingFailedMessage(), ffmpeg::errorText(rc));
    }
    if (!packet) {
        // Closes the source, which must wait until the decoder's last frames have gone in, as
        // nothing can be added afterwards.
        rc = av_buffersrc_add_frame_flags(track.source, nullptr, 0);
        if (rc < 0)
            throw Failure(AudioMerger::readingFailedMessage(), ffmpeg::errorText(rc));
    }
    drainSink(false);
}

void Merge::run()
{
    // Maps a stream index to its track, with null for streams that are not merged.
    std::vector<Track *> trackOfStream(m_input->nb_streams, nullptr);
    for (Track &t : m_tracks)
        trackOfStream[t.stream->index] = &t;
    // Everything but the copied video and the merged tracks is skipped
    // unread by the demuxer.
    for (unsigned i = 0; i < m_input->nb_streams; ++i)
        if (int(i) != m_video->index && !trackOfStream[i])
            m_input->streams[i]->discard = AVDISCARD_ALL;

    while (true) {
        int rc = av_read_frame(m_input.get(), m_packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            throw Failure(AudioMerger::readingFailedMessage(), ffmpeg::errorText(rc));
        const int index = m_packet->stream_index;
        if (index == m_video->index) {
            av_packet_rescale_ts(m_packet.get(), m_video->time_base, m_outVideo->time_base);
            m_packet->stream_index = m_outVideo->index;
            // The byte position refers to the source file and means nothing in the output.
            m_packet->pos = -1;
            rc = av_interleaved_write_frame(m_output.get(), m_packet.get());
            if (rc < 0)
                throw Failure(AudioMerger::writingFailedMessage(), ffmpeg::errorText(rc));
        } else if (index >= 0 && size_t(index) < trackOfStream.size() && trackOfStream[index]) {
            Track *track = trackOfStream[index];
            // Copied out first: decoding may reuse the packet.
            ffmpeg::Packet held(av_packet_clone(m_packet.get()));
            av_packet_unref(m_packet.get());
            if (!held)
                throw Failure(AudioMerger::readingFailedMessage());
            decodeAndFilter(*track, held.get());
        }
        av_packet_unref(m_packet.get());
    }
    // The sum lasts as long as its longest input, so the graph reaches its end only once every
    // source is closed. The encoder is therefore flushed after this loop and not per track.
    for (Track &t : m_tracks)
        decodeAndFilter(t, nullptr);
    drainSink(true);
    if (m_samplesEncoded == 0)
        throw Failure(AudioMerger::readingFailedMessage(), QStringLiteral("no sound reached the encoder"));
}

void Merge::finish()
{
    int rc = av_write_trailer(m_output.get());
    if (rc < 0)
        throw Failure(AudioMerger::writingFailedMessage(), ffmpeg::errorText(rc));
    // The result is checked because buffered bytes may reach the disk only on closing. The file
    // must also be closed before ClipExporter::limitPresentation() opens it again.
    rc = avio_closep(&m_output->pb);
    if (rc < 0)
        throw Failure(AudioMerger::writingFailedMessage(), ffmpeg::errorText(rc));
}

} // namespace

QString AudioMerger::render(const QString &source, ChannelSelection channels, const QString &baseFilename)
{
    int error = 0;
    ffmpeg::FormatContext input = ffmpeg::openInput(source, &error);
    if (!input)
        throw Failure(error == ffmpeg::kNotRegularFile ? ffmpeg::openFailureText(source, error) : cannotReadMessage(),
                      ffmpeg::errorText(error));
    AVStream *video = ffmpeg::firstVideoStream(input.get());
    if (!video)
        throw Failure(noVideoMessage());
    // Enabled tracks as MetadataExtractor counts them.
    const bool hasEnabledFlags = ffmpeg::isQuickTimeFamily(input.get());
    std::vector<AVStream *> audio;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream *s = input->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // In QuickTime files a track that is switched off is left out. If all of them are off the
        // list stays empty and the merge ends with noAudioMessage().
        if (!hasEnabledFlags || (s->disposition & AV_DISPOSITION_DEFAULT))
            audio.push_back(s);
    }
    if (audio.empty())
        throw Failure(noAudioMessage());

    // A new UUID per call keeps merges that run at the same time, even of the same clip, out of
    // each other's folder.
    const QString folder = QDir::tempPath() + QLatin1Char('/') + QLatin1String(kFolderPrefix)
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(folder))
        throw FileSystemError::fromErrno(FileSystemError::Kind::CreateFolder, QStringLiteral("Couldn't create"), folder,
                                         errno);
    // Declared before `merge`, so when an exception passes through, the Merge with its output
    // context is destroyed first and the folder is removed afterwards.
    FolderGuard guard(folder);
    const QString output = folder + QLatin1Char('/') + baseFilename + QStringLiteral(".mov");

    // Where the source's presentation ends (its movie header's duration,
    // which a trimmed file's edit lists cut to the kept range). The video is
    // copied packet for packet, B-frames decoded before that end but shown
    // after it included, so the copy's presentation is cut there as well.
    const double shownSeconds = input->duration > 0 ? double(input->duration) / AV_TIME_BASE : 0.0;

    // `input` is empty from here on, so anything needed from it, such as the duration, has to be
    // read above.
    Merge merge(std::move(input), video, std::move(audio));
    merge.setUpDecoding(channels);
    merge.startWriting(output);
    merge.run();
    merge.finish();
    if (shownSeconds > 0)
        ClipExporter::limitPresentation(output, shownSeconds);
    // Reached only when every step has succeeded; from here the folder belongs to the caller.
    guard.release();
    return output;
}

} // namespace frondel
