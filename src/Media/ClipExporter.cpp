/*
 * Cuts a time range out of a movie without encoding anything, and shortens the durations in a
 * finished movie's header. The main exportTrim() validates the range, picks the streams and
 * container, asks the caller's chooser for a path and writes the header; it then seeks to a
 * keyframe, buffers packets until the frame showing at the start is known, and passes packets
 * through judge() to the muxer. One Lane per copied stream holds its bounds and progress, and the
 * first video stream, or else the first copied one, steers the seek. Once the output is closed,
 * limitPresentation() hides what lies after the end and restoreEnabledFlags() corrects the track
 * flags, both by patching the file in place.
 */
#include "Media/ClipExporter.h"

#include "Media/FFmpegHandles.h"
#include "Support/FolderGuard.h"
#include "Media/QuickTimeBoxes.h"
#include "Support/FileSystemError.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace frondel {

namespace {

using Failure = ClipExporter::ExportFailure;

using ffmpeg::OutputContext;


bool isCopied(const AVStream *stream)
{
    const AVMediaType type = stream->codecpar->codec_type;
    // Cover art is reported as a video stream, so it has to be ruled out before the type is looked
    // at.
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return false;
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

bool takesEveryStream(const AVOutputFormat *format, const std::vector<AVStream *> &streams)
{
    for (const AVStream *s : streams) {
        // Spatial audio ("apac") has no FFmpeg codec to carry it over.
        if (s->codecpar->codec_id == AV_CODEC_ID_NONE || s->codecpar->codec_tag == MKTAG('a', 'p', 'a', 'c'))
            return false;
        // The query answers 1 for yes, 0 for no and a negative value when the muxer cannot tell;
        // anything but a clear yes counts as no.
        if (avformat_query_codec(format, s->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            return false;
    }
    return true;
}

// The keys of the ISO brand box: the muxer writes its own.
bool isBrandKey(const char *key)
{
    return !qstrcmp(key, "major_brand") || !qstrcmp(key, "minor_version") || !qstrcmp(key, "compatible_brands")
        || !qstrcmp(key, "encoder");
}

// Reverse-DNS keys (com.apple.quicktime.make …) live in the `mdta` key
// list, which the muxer writes only when asked to.
bool hasReverseDnsKeys(const AVDictionary *metadata)
{
    const AVDictionaryEntry *e = nullptr;
    while ((e = av_dict_get(metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
        if (std::strchr(e->key, '.'))
            return true;
    return false;
}

void copyMetadata(AVDictionary **to, const AVDictionary *from)
{
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last entry back
    // in continues from there, which makes this a walk over the whole dictionary.
    const AVDictionaryEntry *e = nullptr;
    while ((e = av_dict_get(from, "", e, AV_DICT_IGNORE_SUFFIX)))
        if (!isBrandKey(e->key))
            av_dict_set(to, e->key, e->value, 0);
}

void copySideData(AVStream *to, const AVStream *from)
{
    for (int i = 0; i < from->nb_side_data; ++i) {
        const AVPacketSideData &sd = from->side_data[i];
        // The output stream owns the new block. If it cannot be allocated, that entry is left out
        // and the export goes on.
        uint8_t *data = av_stream_new_side_data(to, sd.type, sd.size);
        if (data)
            std::memcpy(data, sd.data, sd.size);
    }
}

// --- Movie header durations ---------------------------------------------------
// Layout (ISO/IEC 14496-12 §8.2.2 mvhd, §8.3.2 tkhd, §8.6.6 elst): full
// boxes (version byte, 24 flag bits). mvhd: dates of 4 (v0) or 8 (v1)
// bytes ×2, timescale 4, duration 4/8. tkhd: dates 4/8 ×2, track ID 4,
// reserved 4, duration 4/8. elst: entry count 4, then per entry segment
// duration 4/8, media time 4/8, rate 4. Durations are in the movie
// timescale.

quint64 readBe(const QByteArray &b, qint64 at, int bytes)
{
    // Big-endian, most significant byte first: 00 00 02 58 gives 600. The cast to uchar keeps
    // bytes from 0x80 up from being sign-extended. The caller makes sure that `bytes` bytes exist
    // at `at`.
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | uchar(b[at + i]);
    return v;
}

// Fills the field from its last byte backwards and drops bits that do not fit. limitPresentation()
// writes only values smaller than the one it read from the same field, so nothing is lost there.
void writeBe(QByteArray &b, qint64 at, int bytes, quint64 v)
{
    for (int i = bytes - 1; i >= 0; --i) {
        b[at + i] = char(v & 0xff);
        v >>= 8;
    }
}

// Offsets count from the start of the buffer, not of the parent, and `end` is the first byte after
// the box. A box of size 24 at offset 100 has its payload at 108 and its end at 124.
struct Box
{
    quint32 type = 0;
    qint64 payload = 0; // offset of the payload in the buffer
    qint64 end = 0;
};

// Lists the boxes directly inside [begin, end) without descending into them. A box that does not
// add up ends the walk, and the ones found before it are still returned.
QList<Box> children(const QByteArray &b, qint64 begin, qint64 end)
{
    QList<Box> boxes;
    qint64 at = begin;
    while (at + 8 <= end) {
        quint64 size = readBe(b, at, 4);
        const quint32 type = quint32(readBe(b, at + 4, 4));
        qint64 header = 8;
        // Size 1 announces a 64-bit size after the type, making the header 16 bytes long; size 0
        // means the box reaches to the end of its surroundings.
        if (size == 1) {
            if (at + 16 > end)
                break;
            size = readBe(b, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        // A size below the header's length would leave the next step inside this same header.
        if (size < quint64(header) || qint64(size) > end - at)
            break;
        boxes.append(Box{type, at + header, at + qint64(size)});
        at += qint64(size);
    }
    return boxes;
}

// Whole ticks, rounded down: a presentation a fraction of a tick too long
// would show the first frame after the end.
quint64 ticks(double seconds, quint64 timescale)
{
    // The small addend makes up for binary rounding: 0.29 s at 100 ticks per second multiplies to
    // 28.999999999999996, which would round down to 28 instead of 29.
    return quint64(std::floor(seconds * double(timescale) + 1e-6));
}

} // namespace

// Lowers the movie, track and edit durations to `seconds` where they are longer and leaves shorter
// ones alone. The media stays in the file, so frames after the limit are hidden and not removed.
// The file must be complete and closed by its writer. When no usable movie header is found, it
// returns without a change or an error.
void ClipExporter::limitPresentation(const QString &path, double seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw FileSystemError(FileSystemError::Kind::Open, QStringLiteral("Couldn't open %1").arg(path));
    // Find the movie header among the top-level boxes.
    qint64 at = 0;
    const qint64 fileSize = file.size();
    qint64 moovAt = -1, moovSize = 0;
    while (at + 8 <= fileSize) {
        // Reads 16 bytes per top-level box, enough for either header form, and jumps over the
        // payload, so the media data is not loaded.
        file.seek(at);
        QByteArray head = file.read(16);
        if (head.size() < 8)
            break;
        quint64 size = readBe(head, 0, 4);
        const quint32 type = quint32(readBe(head, 4, 4));
        if (size == 1 && head.size() >= 16)
            size = readBe(head, 8, 8);
        else if (size == 0)
            size = quint64(fileSize - at);
        if (size < 8)
            break;
        if (type == quicktime::kMovie) {
            moovAt = at;
            moovSize = qint64(size);
            break;
        }
        at += qint64(size);
    }
    if (moovAt < 0 || moovSize > quicktime::kMaxMovieHeader)
        return;
    file.seek(moovAt);
    QByteArray moov = file.read(moovSize);
    if (moov.size() != moovSize)
        return;
    // Shares its bytes with `moov` until the first write to that one, and then keeps the old ones
    // for the comparison at the end.
    const QByteArray original = moov;
    const QList<Box> top = children(moov, 0, moov.size());
    if (top.isEmpty())
        return;
    // The buffer starts with the movie box itself, so top[0] is that box and its children are what
    // matters.
    const QList<Box> inMovie = children(moov, top[0].payload, top[0].end);

    quint64 timescale = 0;
    for (const Box &box : inMovie) {
        if (box.type != quicktime::fourCC("mvhd"))
            continue;
        const bool v1 = moov[box.payload] == 1;
        // Skips version and flags (4 bytes) and two dates. In version 0 the timescale is at
        // payload + 12 and the duration at payload + 16; in version 1 they are at 20 and 24.
        const qint64 scaleAt = box.payload + 4 + (v1 ? 16 : 8);
        timescale = readBe(moov, scaleAt, 4);
        // Without a timescale the limit cannot be turned into ticks, so the file is left as it is.
        if (timescale == 0)
            return;
        const quint64 limit = ticks(seconds, timescale);
        const int width = v1 ? 8 : 4;
        if (readBe(moov, scaleAt + 4, width) > limit)
            writeBe(moov, scaleAt + 4, width, limit);
    }
    if (timescale == 0)
        return;
    const quint64 limit = ticks(seconds, timescale);

    for (const Box &trak : inMovie) {
        if (trak.type != quicktime::kTrack)
            continue;
        for (const Box &box : children(moov, trak.payload, trak.end)) {
            if (box.type == quicktime::kTrackHeader) {
                const bool v1 = moov[box.payload] == 1;
                const int width = v1 ? 8 : 4;
                // Here the track ID and a reserved field, 4 bytes each, stand between the dates
                // and the duration, which puts it at payload + 20 in version 0 and + 28 in version
                // 1. It counts in the movie's timescale, not the track's own, so the same limit
                // applies.
                const qint64 durationAt = box.payload + 4 + (v1 ? 16 : 8) + 8;
                if (readBe(moov, durationAt, width) > limit)
                    writeBe(moov, durationAt, width, limit);
            } else if (box.type == quicktime::fourCC("edts")) {
                for (const Box &elst : children(moov, box.payload, box.end)) {
                    if (elst.type != quicktime::fourCC("elst"))
                        continue;
                    const bool v1 = moov[elst.payload] == 1;
                    const int width = v1 ? 8 : 4;
                    const quint64 count = readBe(moov, elst.payload + 4, 4);
                    qint64 entry = elst.payload + 8;
                    // The edits play one after another, so the limit applies to their sum. With a
                    // limit of 900, three edits of 600 become 600, 300 and 0. Emptied entries stay
                    // in the list, as removing them would change the size of the box.
                    quint64 total = 0;
                    // An entry takes 12 bytes in version 0 and 20 in version 1. The second
                    // condition stops at the end of the box even if the count promises more
                    // entries.
                    for (quint64 i = 0; i < count && entry + 2 * width + 4 <= elst.end; ++i) {
                        const quint64 duration = readBe(moov, entry, width);
                        const quint64 allowed = total >= limit ? 0 : limit - total;
                        if (duration > allowed)
                            writeBe(moov, entry, width, allowed);
                        total += std::min(duration, allowed);
                        entry += 2 * width + 4;
                    }
                }
            }
        }
    }
    if (moov == original)
        return;
    // Only numbers inside fixed-width fields were changed, so the header has its old length and
    // goes back to its old place, and the offsets it holds to the media data remain right.
    file.seek(moovAt);
    if (file.write(moov) != moov.size() || !file.flush())
        throw FileSystemError(FileSystemError::Kind::Write, QStringLiteral("Couldn't write %1").arg(path));
}

namespace {

// Sets each track's enabled flag to the source's: the muxer enables the
// first track of a kind when none is marked enabled.
void restoreEnabledFlags(const QString &path, const std::vector<AVStream *> &copied)
{
    const QList<quicktime::TrackHeader> tracks = quicktime::readTracks(path);
    // Tracks and streams are paired by position, which holds because the output streams were
    // created in the order of `copied`. With differing counts the pairing means nothing, and the
    // flags stay as written.
    if (tracks.size() != qsizetype(copied.size()))
        return;
    QHash<quint32, QList<qint32>> wanted; // handler → enabled track IDs
    QHash<quint32, QList<qint32>> actual;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const quint32 handler = tracks[i].handler;
        // Looks pointless but creates the entry. A kind of track with none enabled in the source
        // then still appears in the loop below, with an empty list.
        wanted[handler];
        if (copied[size_t(i)]->disposition & AV_DISPOSITION_DEFAULT)
            wanted[handler].append(tracks[i].trackId);
        if (tracks[i].isEnabled())
            actual[handler].append(tracks[i].trackId);
    }
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        if (it.value() == actual.value(it.key()) || it.value().size() > 1)
            continue; // several enabled ones are written as marked
        // An empty list passes 0, which is no valid track ID, so that no track of the kind
        // matches. For example, two audio tracks that are both off in the source come out with the
        // first one on, and this switches it off again.
        quicktime::setEnabledTracks(path, it.key(), it.value().isEmpty() ? 0 : it.value().first());
    }
}

// Goes through microseconds because the origin is in that unit. The time 300/600 is 500000 µs;
// with an origin of 100000 µs it becomes 600000, which is 54000 in a 1/90000 time base.
int64_t toStreamTime(const MediaTime &t, AVRational timeBase, int64_t originUs)
{
    const int64_t us = av_rescale_q(t.value, AVRational{1, t.timescale}, AV_TIME_BASE_Q) + originUs;
    return av_rescale_q(us, AV_TIME_BASE_Q, timeBase);
}

// What is known of one copied stream while packets pass.
struct Lane
{
    AVStream *in = nullptr;
    AVStream *out = nullptr;
    int64_t start = 0; // the asked start and end in the stream's time base
    int64_t end = 0;
    bool started = false; // video: the first keyframe was kept
    // For video, the presentation time of the first kept keyframe; frames shown before it are
    // dropped, as they may depend on pictures that were not copied.
    int64_t keyPts = AV_NOPTS_VALUE;
    // Set once a packet lies past the end; pass() ignores the lane from then on, and reading stops
    // when all lanes are done.
    bool done = false;
    // For the reference lane, 0 at the end means that nothing of the range was copied and the
    // export fails.
    qint64 written = 0;
};

int64_t presentation(const AVPacket *p)
{
    return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
}
int64_t decoding(const AVPacket *p)
{
    return p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
}

// Drop skips this one packet, while Past closes the lane for all that follow.
enum class Verdict { Drop, Keep, Past };

// Decides on one packet and records in the lane that it has started. Packets of a lane must arrive
// in decoding order, since Past is final. It compares source times, so it has to run before pass()
// shifts them.
Verdict judge(Lane &lane, const AVPacket *p)
{
    const int64_t pts = presentation(p);
    if (pts == AV_NOPTS_VALUE)
        return lane.started ? Verdict::Keep : Verdict::Drop;
    if (lane.in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // The end is tested on the decoding time because of B-frames. In the decoding order I0 P3
        // B1 B2 with the end at 2, P3 is shown too late but B1 needs it, so stopping at its
        // presentation time would lose B1.
        if (decoding(p) >= lane.end)
            return Verdict::Past;
        if (!lane.started) {
            if (!(p->flags & AV_PKT_FLAG_KEY))
                return Verdict::Drop;
            lane.started = true;
            lane.keyPts = pts;
            return Verdict::Keep;
        }
        // Leading pictures of an open GOP refer to the GOP before.
        return pts < lane.keyPts ? Verdict::Drop : Verdict::Keep;
    }
    if (pts >= lane.end)
        return Verdict::Past;
    const int64_t duration = std::max<int64_t>(p->duration, 0);
    // A sound packet that overlaps the start is kept whole: with a start of 1000, one at 500
    // lasting 1024 ends at 1524 and stays. The second condition keeps a packet of unknown length
    // that begins exactly at the start.
    if (pts + duration <= lane.start && !(duration == 0 && pts == lane.start))
        return Verdict::Drop;
    lane.started = true;
    return Verdict::Keep;
}

} // namespace

QString ClipExporter::exportTrim(const QString &source, const MediaTimeRange &range, const QString &baseFilename)
{
    // Empty until the chooser below has made the folder, which happens after the range, streams
    // and container have been accepted, so a refused export leaves no folder behind. It lives
    // outside the lambda to cover the rest of the export.
    std::optional<FolderGuard> guard;
    const QString output = exportTrim(source, range, [&](const QString &extension) {
        const QString folder = QDir::tempPath() + QLatin1Char('/') + QLatin1String(kFolderPrefix)
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!QDir().mkpath(folder))
            throw FileSystemError::fromErrno(FileSystemError::Kind::CreateFolder, QStringLiteral("Couldn't create"),
                                             folder, errno);
        guard.emplace(folder);
        return folder + QLatin1Char('/') + baseFilename + QLatin1Char('.') + extension;
    });
    // The export returns a path only after calling the chooser, so the guard is engaged here.
    guard->release();
    return output;
}

QString ClipExporter::exportTrim(const QString &source, const MediaTimeRange &range, const OutputChooser &outputFor)
{
    // A duration of +infinity copies to the end of the movie.
    const bool toTheEnd = range.duration.state == MediaTime::State::PositiveInfinity;
    // Refused before the source is opened: an invalid or empty range, a start that is not a plain
    // number, and a duration that is neither a number nor positive infinity.
    if (!range.isValid() || !range.start.isNumeric() || !(range.duration.isNumeric() || toTheEnd) || range.isEmpty())
        throw Failure(incompleteMessage());

    int openError = 0;
    ffmpeg::FormatContext input = ffmpeg::openInput(source, &openError);
    if (!input)
        throw Failure(openError == ffmpeg::kNotRegularFile ? ffmpeg::openFailureText(source, openError)
                                                           : cannotPassThroughMessage(),
                      ffmpeg::errorText(openError));

    // The order of this list becomes the order of the lanes and of the output tracks, and
    // restoreEnabledFlags() relies on it.
    std::vector<AVStream *> copied;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (isCopied(input->streams[i]))
            copied.push_back(input->streams[i]);
    if (copied.empty())
        throw Failure(cannotPassThroughMessage());

    // The container: MP4 only for an .mp4 source the MP4 muxer fully takes.
    const AVOutputFormat *mov = av_guess_format("mov", nullptr, nullptr);
    const AVOutputFormat *mp4 = av_guess_format("mp4", nullptr, nullptr);
    const AVOutputFormat *format = mov;
    if (QFileInfo(source).suffix().toLower() == QLatin1String("mp4") && mp4 && takesEveryStream(mp4, copied))
        format = mp4;
    if (!format || !takesEveryStream(format, copied))
        throw Failure(unsupportedFormatMessage());

    // Called once everything that can be judged without writing has been accepted, because the
    // chooser may create folders.
    const QString output = outputFor(QLatin1String(format == mp4 ? "mp4" : "mov"));
    // The chooser made the name; a failure from here on takes the file away.
    struct OutputGuard
    {
        // An empty path means the file is to be kept. As the guard is declared before `out`, it is
        // destroyed after it, so the output context is gone by the time the file is removed.
        QString path;
        ~OutputGuard()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
        void release() { path.clear(); }
    } guard{output};

    AVFormatContext *rawOut = nullptr;
    const QByteArray outputName = QFile::encodeName(output);
    int rc = avformat_alloc_output_context2(&rawOut, format, nullptr, outputName.constData());
    OutputContext out(rawOut);
    if (rc < 0 || !out)
        throw Failure(incompleteMessage(), ffmpeg::errorText(rc));

    copyMetadata(&out->metadata, input->metadata);
    std::vector<Lane> lanes;
    QHash<int, size_t> laneOfStream;
    for (AVStream *in : copied) {
        AVStream *o = avformat_new_stream(out.get(), nullptr);
        if (!o || avcodec_parameters_copy(o->codecpar, in->codecpar) < 0)
            throw Failure(incompleteMessage());
        // Keep the source's tag (hvc1 rather than the muxer's hev1) when
        // the container knows it for this codec.
        const uint32_t tag = in->codecpar->codec_tag;
        o->codecpar->codec_tag = tag && av_codec_get_id(format->codec_tag, tag) == in->codecpar->codec_id ? tag : 0;
        o->time_base = in->time_base;
        o->sample_aspect_ratio = in->sample_aspect_ratio;
        o->avg_frame_rate = in->avg_frame_rate;
        o->r_frame_rate = in->r_frame_rate;
        o->disposition = in->disposition;
        copyMetadata(&o->metadata, in->metadata);
        copySideData(o, in);
        // The lane's index is taken just before it is appended, when the size equals the coming
        // position. Streams that are not in this map are ignored wherever packets are sorted.
        laneOfStream.insert(in->index, lanes.size());
        lanes.push_back(Lane{in, o});
    }

    AVDictionary *options = nullptr;
    if (hasReverseDnsKeys(input->metadata))
        av_dict_set(&options, "movflags", "use_metadata_tags", 0);
    // With the "file:" prefix a colon in the path is not taken for the name of a protocol.
    rc = avio_open2(&out->pb, (QByteArrayLiteral("file:") + outputName).constData(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (rc < 0) {
        av_dict_free(&options);
        throw Failure(incompleteMessage(), ffmpeg::errorText(rc));
    }
    rc = avformat_write_header(out.get(), &options);
    // The muxer removes the options it used and hands back the rest, so the dictionary is freed
    // whether or not the header was written.
    av_dict_free(&options);
    if (rc < 0)
        throw Failure(unsupportedFormatMessage(), ffmpeg::errorText(rc));

    // Seeking and its check happen on the first video stream.
    Lane *reference = &lanes.front();
    for (Lane &lane : lanes)
        if (lane.in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            reference = &lane;
            break;
        }
    // Clip time 0 is where the picture starts (sound may start earlier by
    // its encoder delay in containers without edit lists).
    int64_t originUs = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    // The reference stream's own start takes precedence over the container's, which may be that of
    // an earlier sound track. A start of 1500 in a 1/15000 time base gives an origin of 100000 µs.
    if (reference->in->start_time != AV_NOPTS_VALUE)
        originUs = av_rescale_q(reference->in->start_time, reference->in->time_base, AV_TIME_BASE_Q);
    const MediaTime end = range.end();
    for (Lane &lane : lanes) {
        lane.start = toStreamTime(range.start, lane.in->time_base, originUs);
        // With no end given, the largest value keeps judge() from closing a lane, and copying runs
        // to the end of the file.
        lane.end = toTheEnd ? INT64_MAX : toStreamTime(end, lane.in->time_base, originUs);
    }
    ffmpeg::Packet packet(av_packet_alloc());
    if (!packet)
        throw Failure(incompleteMessage());

    // Seek to the keyframe at or before the start. The index may hold decode
    // times, and a keyframe decoded before the start can still be shown
    // after it: then step back past it and look again.
    std::vector<AVPacket *> pending; // read before the reference's first packet
    // The vector owns its packets as raw pointers, so emptying it has to go through this function.
    const auto clearPending = [&]() {
        for (AVPacket *p : pending)
            av_packet_free(&p);
        pending.clear();
    };
    struct PendingFree
    {
        // Frees the buffered packets when an exception leaves the function. The object is declared
        // after `pending` and the lambda, so both still exist when it runs.
        std::function<void()> fn;
        ~PendingFree() { fn(); }
    } freePending{clearPending};

    int64_t target = reference->start;
    // A freshly opened movie reads from its start.
    bool fromTheTop = range.start <= MediaTime::zero();
    bool hasSought = false;
    // Each round seeks, reads up to the first packet of the reference stream and accepts it if it
    // is a keyframe shown at or before the start. With a start of 1000 and a keyframe decoded at
    // 990 but shown at 1010, the target becomes 989 and the next round lands before it. After
    // eight rounds without success it reads from the top.
    for (int attempt = 0;; ++attempt) {
        // Packets from an abandoned position must go, or they would be written a second time.
        clearPending();
        if (!fromTheTop) {
            hasSought = true;
            if (av_seek_frame(input.get(), reference->in->index, target, AVSEEK_FLAG_BACKWARD) < 0)
                fromTheTop = true;
        }
        // Rewinding is needed only if an earlier seek, including one that has just failed, may
        // have moved the reading position.
        if (fromTheTop && hasSought
            && av_seek_frame(input.get(), -1, input->start_time != AV_NOPTS_VALUE ? input->start_time : 0,
                             AVSEEK_FLAG_BACKWARD)
                < 0)
            throw Failure(incompleteMessage());
        bool settled = false;
        while ((rc = av_read_frame(input.get(), packet.get())) >= 0) {
            // Packets of other copied streams that come first in the file are kept, as they may
            // belong to the range; they are sorted out later by judge().
            if (packet->stream_index != reference->in->index) {
                if (laneOfStream.contains(packet->stream_index))
                    pending.push_back(av_packet_clone(packet.get()));
                av_packet_unref(packet.get());
                continue;
            }
            const bool isKey = packet->flags & AV_PKT_FLAG_KEY;
            const int64_t pts = presentation(packet.get());
            if (fromTheTop || (isKey && pts != AV_NOPTS_VALUE && pts <= reference->start) || attempt >= 8) {
                pending.push_back(av_packet_clone(packet.get()));
                settled = true;
            } else {
                target = std::min(target, decoding(packet.get())) - 1;
            }
            av_packet_unref(packet.get());
            break;
        }
        if (settled || rc < 0)
            break;
        if (attempt >= 7)
            fromTheTop = true;
    }
    // Running into the end of the file is no error here. If the reference stream gave nothing, the
    // check of its packet count further down reports it.
    if (rc < 0 && rc != AVERROR_EOF)
        throw Failure(incompleteMessage(), ffmpeg::errorText(rc));

    // The start moves back to the frame showing at it: players drop a frame
    // that begins before the edit, so an edit starting inside a frame would
    // open on the next one. Every frame shown at or before the start is
    // decoded before any packet whose decode time is past it.
    int64_t shownAtStart = AV_NOPTS_VALUE;
    // Remembers the latest presentation time of the reference stream that is not after the start,
    // which is the frame on screen at that moment.
    const auto noteShown = [&](const AVPacket *p) {
        const int64_t pts = presentation(p);
        if (p->stream_index == reference->in->index && pts != AV_NOPTS_VALUE && pts <= reference->start
            && (shownAtStart == AV_NOPTS_VALUE || pts > shownAtStart))
            shownAtStart = pts;
    };
    if (reference->in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && rc >= 0) {
        for (const AVPacket *p : pending)
            noteShown(p);
        while ((rc = av_read_frame(input.get(), packet.get())) >= 0) {
            if (laneOfStream.contains(packet->stream_index)) {
                noteShown(packet.get());
                // Packets read ahead cannot be read again without another seek, so they join the
                // buffer in file order.
                pending.push_back(av_packet_clone(packet.get()));
            }
            const bool past =
                packet->stream_index == reference->in->index && decoding(packet.get()) > reference->start;
            av_packet_unref(packet.get());
            if (past)
                break;
        }
        if (rc < 0 && rc != AVERROR_EOF)
            throw Failure(incompleteMessage(), ffmpeg::errorText(rc));
    }
    double keptSeconds = range.duration.seconds();
    // With a start of 1000 in a 1/1000 time base and frames at 960 and 1001, the start becomes 960
    // and the kept length grows by 0.04 s, so the end stays at the same moment of the source. The
    // other lanes move to the same moment to stay in sync; their ends are unchanged.
    if (shownAtStart != AV_NOPTS_VALUE && shownAtStart < reference->start) {
        const AVRational from = reference->in->time_base;
        keptSeconds += double(reference->start - shownAtStart) * av_q2d(from);
        for (Lane &lane : lanes)
            lane.start = &lane == reference ? shownAtStart : av_rescale_q(shownAtStart, from, lane.in->time_base);
    }

    // Takes one packet, lets its lane judge it, shifts it to the new zero and writes it. Video
    // from the keyframe up to the shown frame is kept for decoding and gets negative times here.
    const auto pass = [&](AVPacket *p) {
        const auto found = laneOfStream.constFind(p->stream_index);
        if (found == laneOfStream.constEnd())
            return;
        Lane &lane = lanes[*found];
        if (lane.done)
            return;
        switch (judge(lane, p)) {
        case Verdict::Drop:
            return;
        case Verdict::Past:
            lane.done = true;
            return;
        case Verdict::Keep:
            break;
        }
        if (p->pts != AV_NOPTS_VALUE)
            p->pts -= lane.start;
        if (p->dts != AV_NOPTS_VALUE)
            p->dts -= lane.start;
        av_packet_rescale_ts(p, lane.in->time_base, lane.out->time_base);
        p->stream_index = lane.out->index;
        p->pos = -1;
        // The muxer takes the packet's data and leaves the packet blank, so the callers' later
        // unref or free has just the empty shell to deal with.
        const int written = av_interleaved_write_frame(out.get(), p);
        if (written < 0)
            throw Failure(incompleteMessage(), ffmpeg::errorText(written));
        ++lane.written;
    };
    const auto allDone = [&]() {
        return std::all_of(lanes.begin(), lanes.end(), [](const Lane &l) { return l.done; });
    };

    // The buffered packets come first, in the order they were read, as the muxer expects rising
    // decoding times within each stream.
    for (AVPacket *p : pending)
        pass(p);
    clearPending();
    // Ends early once every lane has passed its end; a stream that finishes sooner never gets
    // there, and then the end of the file ends the loop.
    while (!allDone()) {
        rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            throw Failure(incompleteMessage(), ffmpeg::errorText(rc));
        pass(packet.get());
        av_packet_unref(packet.get());
    }
    if (reference->written == 0)
        throw Failure(incompleteMessage());
    rc = av_write_trailer(out.get());
    if (rc < 0)
        throw Failure(incompleteMessage(), ffmpeg::errorText(rc));
    // Both functions below open the file by its path, so everything has to be written out and
    // closed first. Errors of the last buffered writes show up here.
    rc = avio_closep(&out->pb);
    if (rc < 0)
        throw Failure(incompleteMessage(), ffmpeg::errorText(rc));

    // Needed because video is cut by decoding time, so frames shown after the end may have been
    // copied. An endless range has nothing to cut.
    if (!toTheEnd)
        limitPresentation(output, keptSeconds);
    if (ffmpeg::isQuickTimeFamily(input.get()))
        restoreEnabledFlags(output, copied);
    guard.release();
    return output;
}

} // namespace frondel
