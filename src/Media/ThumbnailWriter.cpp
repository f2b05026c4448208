/*
 * Decodes one frame of a movie into an upright, size-limited image, and separately encodes an
 * image as JPEG and stores it in a library. Reading opens the file, turns the requested time into
 * a window of stream ticks, seeks to a keyframe before it and feeds packets to the decoder until a
 * frame falls inside the window. Writing encodes in memory first and hands over finished bytes.
 * The two halves share no state, and their failures surface as MediaError, with FFmpeg or
 * file-system details attached where there are any.
 */
#include "Media/ThumbnailWriter.h"

#include "Library/LibraryFileWriter.h"
#include "Media/FFmpegHandles.h"
#include "Media/MediaError.h"
#include "Support/FileSystemError.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace frondel {

namespace {

// Bounds the work on a broken stream that never yields a frame.
constexpr int kMaxPackets = 5000;

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Returns the error instead of throwing it, so a call site reads `throw decodeError(...)` and
// plainly ends its path there.
MediaError decodeError(const QString &path, const QString &detail = {})
{
    return MediaError(MediaError::Kind::Decode,
                      QStringLiteral("No picture could be made from “%1”.").arg(nameOf(path)), detail);
}

} // namespace

QImage ThumbnailWriter::picture(const QString &moviePath, const MediaTime &at, QSize maxSize)
{
    int rc = 0;
    ffmpeg::FormatContext format = ffmpeg::openInput(moviePath, &rc);
    if (!format)
        throw MediaError(MediaError::Kind::Open, ffmpeg::openFailureText(moviePath, rc), ffmpeg::errorText(rc));
    AVStream *video = ffmpeg::firstVideoStream(format.get());
    if (!video)
        throw MediaError(MediaError::Kind::NoVideo, QStringLiteral("“%1” has no video.").arg(nameOf(moviePath)));
    // Packets of the other streams would be thrown away anyway; discarding them here lets the
    // demuxer skip them.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = format->streams[i] == video ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodec *codec = avcodec_find_decoder(video->codecpar->codec_id);
    if (!codec)
        throw decodeError(moviePath, QStringLiteral("no decoder"));
    ffmpeg::CodecContext decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), video->codecpar) < 0)
        throw decodeError(moviePath, QStringLiteral("decoder set-up failed"));
    // The decoder needs the unit of the packet times to work out frame times; it has to be set
    // before avcodec_open2.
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
    // A time that is not a number becomes zero, so the first frames of the movie are used.
    const MediaTime start = at.isNumeric() ? at : MediaTime::zero();
    // The window is counted in stream ticks. With a time base of 1/90000, a container starting at
    // 1.4 s and a request for 2 s, origin is 126000, first is 126000 + 180000 = 306000, and last,
    // half a second later, is 351000. Both ends are accepted.
    const int64_t first = origin + av_rescale_q(start.value, AVRational{1, start.timescale}, tb);
    const int64_t last = origin
        + av_rescale_q((start + tolerance()).convertedTo(MediaTime::kPreferredTimescale).value,
                       AVRational{1, MediaTime::kPreferredTimescale}, tb);
    // The seek lands on a keyframe at or before the wanted time, since decoding cannot begin in
    // the middle of a group. The frames in between are decoded and dropped by receive(). At time
    // zero the demuxer already stands at the start.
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
            // EAGAIN means the decoder wants another packet, EOF that it has been drained; neither
            // is an error here.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return false;
            if (r < 0)
                throw decodeError(moviePath, ffmpeg::errorText(r));
            const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            // A frame without any time cannot be compared with the window, so it is taken as it
            // comes rather than skipped.
            if (ts == AV_NOPTS_VALUE || (ts >= first && ts <= last))
                return true;
            // Frames come out in presentation order, so once one lies past the window no later one
            // can fall inside it. Stopping here avoids decoding the rest of the movie.
            if (ts > last)
                throw decodeError(moviePath, QStringLiteral("no frame within the tolerance"));
            av_frame_unref(frame.get());
        }
    };

    bool found = false;
    // Just the packets of the video stream count towards the limit. Running out of them leaves
    // found false, which ends in the Decode error below.
    for (int packets = 0; !found && packets < kMaxPackets;) {
        rc = av_read_frame(format.get(), packet.get());
        if (rc < 0) {
            // A decoder that reorders frames holds some back until it is told that no more packets
            // follow. Without this null packet, a time close to the end of the movie could miss
            // its frame.
            avcodec_send_packet(decoder.get(), nullptr); // drain what is buffered
            found = receive();
            break;
        }
        if (packet->stream_index == video->index) {
            ++packets;
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            // One damaged packet does not end the search: the decoder may recover with the packets
            // after it. Other failures, such as running out of memory, are final.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                throw decodeError(moviePath, ffmpeg::errorText(sent));
            found = receive();
        } else {
            av_packet_unref(packet.get());
        }
    }
    if (!found || frame->width <= 0 || frame->height <= 0)
        throw decodeError(moviePath, QStringLiteral("no frame decoded"));

    return ffmpeg::uprightPicture(frame.get(), ffmpeg::PictureShape::of(format.get(), video), maxSize, moviePath);
}

void ThumbnailWriter::writeJPEG(const QImage &image, const QString &path, double quality, const LibraryPaths &library)
{
    // Builds the Write error for both ways of failing, encoding and storing, so callers handle one
    // kind.
    const auto fail = [&](const QString &detail) {
        return MediaError(MediaError::Kind::Write,
                          QStringLiteral("The picture “%1” couldn't be written.").arg(path), detail);
    };
    // The whole JPEG is built in memory, so an image that cannot be encoded fails before anything
    // at `path` is touched.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
    // Scales 0 … 1 to the writer's 0 … 100 and holds it there: 0.8 gives 80, 1.5 gives 100, −0.2
    // gives 0.
    writer.setQuality(std::clamp(int(std::lround(quality * 100)), 0, 100));
    if (!writer.write(image))
        throw fail(writer.errorString());
    try {
        LibraryFileWriter::write(library, path, jpeg);
    } catch (const FileSystemError &e) {
        throw fail(e.description());
    }
}

} // namespace frondel
