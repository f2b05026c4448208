/*
 * Opens the container, looks up a decoder for its first video stream and tries to open that
 * decoder with the stream's parameters, answering false at the first step that fails.
 */
#include "Media/PlayabilityProbe.h"

#include "Media/FFmpegHandles.h"

namespace frondel::PlayabilityProbe {

bool isPlayable(const QString &path)
{
    ffmpeg::FormatContext format = ffmpeg::openInput(path);
    if (!format)
        return false;
    const AVStream *stream = ffmpeg::firstVideoStream(format.get());
    if (!stream || !stream->codecpar)
        return false;
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return false;
    ffmpeg::CodecContext codec(avcodec_alloc_context3(decoder));
    // The parameters must be copied before the open, since decoders may need the header's size and
    // extradata to start.
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
        return false;
    // Nothing is decoded: a decoder without its worker threads opens sooner.
    codec->thread_count = 1;
    return avcodec_open2(codec.get(), decoder, nullptr) >= 0;
}

} // namespace frondel::PlayabilityProbe
