#include "Media/SkimDecoder.h"

#include "Media/FFmpegHandles.h"
#include "Media/MediaError.h"

#include <QFileInfo>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

namespace frondel {

namespace {

// Bounds the work on a broken stream that never yields the frame sought.
constexpr int kMaxPackets = 5000;
// The cache of one group of pictures: a dozen full-HD pictures.
constexpr qsizetype kCacheBytes = 96 * 1024 * 1024;
// An empty size asks for the displayed size: a limit nothing reaches.
constexpr int kUnlimited = 1 << 20;

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

MediaError decodeError(const QString &path, const QString &detail)
{
    return MediaError(MediaError::Kind::Decode,
                      QStringLiteral("No picture could be made from “%1”.").arg(nameOf(path)), detail);
}

} // namespace

struct SkimDecoder::State
{
    QString path;
    ffmpeg::FormatContext format;
    AVStream *video = nullptr;
    ffmpeg::CodecContext decoder;
    ffmpeg::PictureShape shape;
    ffmpeg::PictureConverter converter;
    ffmpeg::Packet packet;
    ffmpeg::Frame frame;
    // The last frame put out, kept for a target past the end.
    ffmpeg::Frame last;
    // Stream time of the movie's start (see ThumbnailWriter).
    int64_t origin = 0;
    double timeBase = 0;

    // Stream time of the last frame put out; none after a seek until the
    // first frame comes.
    std::optional<int64_t> lastTime;
    // The decoder was drained at the end of the file: going on needs a seek.
    bool drained = false;
    qint64 decoded = 0;

    // Pictures of the group starting at the keyframe `group`, by stream
    // time, all made at `cacheSize`.
    std::optional<int64_t> group;
    std::map<int64_t, QImage> cache;
    qsizetype cacheBytes = 0;
    QSize cacheSize;

    int64_t streamTime(double seconds) const { return origin + int64_t(std::llround(seconds / timeBase)); }
    double seconds(int64_t time) const { return double(time - origin) * timeBase; }

    void clearCache()
    {
        cache.clear();
        cacheBytes = 0;
    }

    QImage picture(const AVFrame *decodedFrame) { return converter.upright(decodedFrame, shape, cacheSize, path); }

    void keep(int64_t time, const QImage &image)
    {
        const auto [it, added] = cache.emplace(time, image);
        if (!added)
            return;
        cacheBytes += image.sizeInBytes();
        // The earliest go first: a sweep back through the group needs the
        // latest pictures first, and a seek to the group's keyframe costs
        // least when re-decoding its start.
        while (cacheBytes > kCacheBytes && cache.size() > 1) {
            const auto first = cache.begin();
            cacheBytes -= first->second.sizeInBytes();
            cache.erase(first);
        }
    }

    // The cached picture nearest `target` within `tolerance`, if any.
    std::optional<Picture> cached(int64_t target, int64_t tolerance) const
    {
        std::optional<Picture> best;
        int64_t bestDistance = 0;
        const auto consider = [&](std::map<int64_t, QImage>::const_iterator it) {
            if (it == cache.end())
                return;
            const int64_t distance = std::llabs(it->first - target);
            if (distance <= tolerance && (!best || distance < bestDistance)) {
                best = Picture{it->second, seconds(it->first)};
                bestDistance = distance;
            }
        };
        const auto after = cache.lower_bound(target);
        consider(after);
        if (after != cache.begin())
            consider(std::prev(after));
        return best;
    }

    // The keyframe a seek to `target` lands on, from the container's index;
    // none when the index does not say.
    std::optional<int64_t> keyframeBefore(int64_t target) const
    {
        const int index = av_index_search_timestamp(video, target, AVSEEK_FLAG_BACKWARD);
        if (index < 0)
            return std::nullopt;
        const AVIndexEntry *entry = avformat_index_get_entry(video, index);
        if (!entry)
            return std::nullopt;
        return entry->timestamp;
    }

    void seek(int64_t target)
    {
        const int rc = av_seek_frame(format.get(), video->index, target, AVSEEK_FLAG_BACKWARD);
        if (rc < 0)
            throw decodeError(path, ffmpeg::errorText(rc));
        avcodec_flush_buffers(decoder.get());
        lastTime.reset();
        drained = false;
    }

    // Takes one frame out of the decoder into `frame`: true when one came.
    bool receive()
    {
        const int rc = avcodec_receive_frame(decoder.get(), frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return false;
        if (rc < 0)
            throw decodeError(path, ffmpeg::errorText(rc));
        ++decoded;
        return true;
    }

    // Handles the frame just received: the answer when it lies at or after
    // `low`; otherwise kept in the cache when it is `spacing` past the
    // last picture kept.
    std::optional<Picture> take(int64_t low, int64_t spacing)
    {
        const int64_t time = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                                                                            : frame->pts;
        const bool timed = time != AV_NOPTS_VALUE;
        const int64_t at = timed ? time : lastTime.value_or(origin);
        if (frame->key_frame && group != at) {
            group = at;
            clearCache();
        }
        lastTime = at;
        av_frame_unref(last.get());
        av_frame_ref(last.get(), frame.get());
        if (!timed || at >= low) {
            const QImage image = picture(frame.get());
            keep(at, image);
            return Picture{image, seconds(at)};
        }
        const auto previous = cache.upper_bound(at);
        const bool spaced = previous == cache.begin() || at - std::prev(previous)->first >= spacing;
        if (spaced)
            keep(at, picture(frame.get()));
        return std::nullopt;
    }

    Picture decodeUntil(int64_t low, int64_t spacing)
    {
        for (int packets = 0; packets < kMaxPackets;) {
            while (receive()) {
                if (auto answer = take(low, spacing)) {
                    av_frame_unref(frame.get());
                    return *answer;
                }
                av_frame_unref(frame.get());
            }
            const int rc = av_read_frame(format.get(), packet.get());
            if (rc < 0) {
                // The end: what the decoder still holds, then the last frame.
                avcodec_send_packet(decoder.get(), nullptr);
                drained = true;
                while (receive()) {
                    if (auto answer = take(low, spacing)) {
                        av_frame_unref(frame.get());
                        return *answer;
                    }
                    av_frame_unref(frame.get());
                }
                break;
            }
            if (packet->stream_index != video->index) {
                av_packet_unref(packet.get());
                continue;
            }
            ++packets;
            // A frame shown before `low` can only be passed over: when no
            // other frame refers to it, it is not decoded at all.
            const bool early = packet->pts != AV_NOPTS_VALUE && packet->pts < low;
            decoder->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                throw decodeError(path, ffmpeg::errorText(sent));
        }
        if (last->width > 0 && lastTime) {
            const QImage image = picture(last.get());
            keep(*lastTime, image);
            return Picture{image, seconds(*lastTime)};
        }
        throw decodeError(path, QStringLiteral("no frame decoded"));
    }
};

SkimDecoder::SkimDecoder(const QString &path) : d(std::make_unique<State>())
{
    d->path = path;
    int rc = 0;
    d->format = ffmpeg::openInput(path, &rc);
    if (!d->format)
        throw MediaError(MediaError::Kind::Open, ffmpeg::openFailureText(path, rc), ffmpeg::errorText(rc));
    d->video = ffmpeg::firstVideoStream(d->format.get());
    if (!d->video)
        throw MediaError(MediaError::Kind::NoVideo, QStringLiteral("“%1” has no video.").arg(nameOf(path)));
    for (unsigned i = 0; i < d->format->nb_streams; ++i)
        d->format->streams[i]->discard = d->format->streams[i] == d->video ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodec *codec = avcodec_find_decoder(d->video->codecpar->codec_id);
    if (!codec)
        throw decodeError(path, QStringLiteral("no decoder"));
    d->decoder.reset(avcodec_alloc_context3(codec));
    if (!d->decoder || avcodec_parameters_to_context(d->decoder.get(), d->video->codecpar) < 0)
        throw decodeError(path, QStringLiteral("decoder set-up failed"));
    d->decoder->pkt_timebase = d->video->time_base;
    // Sweeps decode runs of frames, so a second frame thread pays off
    // (unlike for a single thumbnail); more add latency after every seek
    // and, on a busy machine, only contend for the cores.
    d->decoder->thread_count = 2;
    d->decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if ((rc = avcodec_open2(d->decoder.get(), codec, nullptr)) < 0)
        throw decodeError(path, ffmpeg::errorText(rc));

    d->packet.reset(av_packet_alloc());
    d->frame.reset(av_frame_alloc());
    d->last.reset(av_frame_alloc());
    if (!d->packet || !d->frame || !d->last)
        throw decodeError(path, QStringLiteral("out of memory"));

    d->timeBase = av_q2d(d->video->time_base);
    if (!ffmpeg::isQuickTimeFamily(d->format.get()) && d->format->start_time != AV_NOPTS_VALUE)
        d->origin = av_rescale_q(d->format->start_time, AV_TIME_BASE_Q, d->video->time_base);
    d->shape = ffmpeg::PictureShape::of(d->format.get(), d->video);
}

SkimDecoder::~SkimDecoder() = default;

qint64 SkimDecoder::decodedFrames() const
{
    return d->decoded;
}

double SkimDecoder::duration() const
{
    const int64_t length = d->format->duration;
    return length != AV_NOPTS_VALUE && length > 0 ? double(length) / AV_TIME_BASE : 0.0;
}

SkimDecoder::Picture SkimDecoder::frameNear(double seconds, double tolerance, QSize maxSize)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    tolerance = std::isfinite(tolerance) ? std::max(0.0, tolerance) : 0;
    const QSize size = maxSize.isEmpty() ? QSize(kUnlimited, kUnlimited) : maxSize;
    if (size != d->cacheSize) {
        d->clearCache();
        d->cacheSize = size;
    }
    const int64_t target = d->streamTime(seconds);
    const int64_t slack = int64_t(std::llround(tolerance / d->timeBase));
    if (auto hit = d->cached(target, slack))
        return *hit;

    const int64_t low = target - slack;
    const std::optional<int64_t> keyframe = d->keyframeBefore(target);
    // Decoding on is cheaper than seeking while the next keyframe is not
    // reached; without an index to tell, a seek is the safe choice.
    const bool onward = d->lastTime && !d->drained && *d->lastTime < low && keyframe && *keyframe <= *d->lastTime;
    if (!onward)
        d->seek(target);
    return d->decodeUntil(low, slack);
}

} // namespace frondel
