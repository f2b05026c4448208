#pragma once
// ThumbnailWriter: one picture of a movie, upright and small, as a JPEG.
//
// The picture is the first frame shown at or after the requested time and
// no later than kTolerance after it (nothing earlier is accepted). It is
// scaled down to fit the size limit keeping the displayed aspect ratio
// (pixel aspect applied; never scaled up) and turned by the video track's
// display matrix, so a portrait recording stored sideways comes out
// upright. One frame is decoded at the size the limit asks for.
//
// Stateless; any thread; each call opens the movie afresh.
#include "Models/MediaTime.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace frondel {

class LibraryPaths;

class ThumbnailWriter
{
public:
    ThumbnailWriter() = delete;

    // How much later than the requested time the picture may be: 0.5 s.
    static MediaTime tolerance() { return MediaTime{300, 600}; }

    // The picture of `moviePath` at `at` (media time from the start of the
    // movie), fitted inside `maxSize`. Throws MediaError: Open for a file
    // FFmpeg cannot read, NoVideo without a video track, Decode when no
    // frame lies in [at, at + tolerance()].
    static QImage picture(const QString &moviePath, const MediaTime &at, QSize maxSize);

    // Writes `image` as a JPEG of `quality` (0 … 1) to `path`, a file of
    // the library `library`, whole (LibraryFileWriter: a temporary file
    // renamed over the old one, so a reader never sees half a picture, and
    // a link at `path` to a file elsewhere is replaced, never written
    // through). Throws MediaError(Write) when the image cannot be encoded,
    // or the file is not the library's to write or cannot be written.
    static void writeJPEG(const QImage &image, const QString &path, double quality, const LibraryPaths &library);
};

} // namespace frondel
