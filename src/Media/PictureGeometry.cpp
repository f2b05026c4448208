/*
 * Opens the movie, finds its first video stream and has the shape code turn the coded size into a
 * shown size and a turn.
 */
#include "Media/PictureGeometry.h"

#include "Media/FFmpegHandles.h"

namespace frondel {

std::optional<PictureGeometry> PictureGeometry::of(const QString &path)
{
    const ffmpeg::FormatContext format = ffmpeg::openInput(path);
    if (!format)
        return std::nullopt;
    AVStream *video = ffmpeg::firstVideoStream(format.get());
    // Without a positive coded size there is nothing to scale, so the answer is none.
    if (!video || video->codecpar->width <= 0 || video->codecpar->height <= 0)
        return std::nullopt;
    // The thumbnails' own reading of aspect and matrix.
    const ffmpeg::PictureShape shape = ffmpeg::PictureShape::of(format.get(), video);
    return PictureGeometry{shape.convertedSize(video->codecpar->width, video->codecpar->height, QSize()), shape.turn};
}

} // namespace frondel
