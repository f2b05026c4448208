#pragma once
// Where a movie's data ends. A copy cut short (a transfer or a download
// that stopped halfway) still states its whole duration in its header, yet
// plays, decodes and shows pictures only as far as its bytes go. What shows
// a clip's length (the stored duration, the clip page's transport, the
// filmstrip) takes the earlier of the two.
//
// Only a file whose index lists the place and size of every sample can
// tell (the QuickTime family): a sample that ends past the file's last byte
// means the file was cut. Then the packets from the keyframe before the
// first cut sample up to the cut are read, without decoding, and the end is
// the latest presentation end among the whole ones (with B-frames that is
// not the last packet read). A whole file costs one walk over its index, in
// memory; nothing is read from it.
#include <QString>
#include <optional>

struct AVFormatContext;

namespace frondel {

namespace ffmpeg {

// Seconds from the start of the presentation to where the data of the
// opened `format` ends; none when the file holds every sample its index
// lists, when the container keeps no such index, or when no whole packet
// lies before the cut. Reads packets of every audio and video stream and
// leaves the read position near the cut: call it after every other read
// of `format`. Any thread.
std::optional<double> dataEnd(AVFormatContext *format);

} // namespace ffmpeg

// The same for the file at `path`, opened for the question; none also when
// it does not open. Any thread.
std::optional<double> dataEnd(const QString &path);

} // namespace frondel
