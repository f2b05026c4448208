#pragma once
// PictureGeometry: how a movie's stored pictures are shown, read from the
// movie's header as the thumbnails read it: the size of a stored frame
// with its pixel aspect applied, and the turn of the video track's display
// matrix (quarter turns and mirrors, its scale left out). A player that
// draws the stored picture itself turns it by this, so the movie plays the
// way its thumbnail shows it (a mirrored front-camera recording mirrored,
// not turned upside down).
//
// Any thread; blocking (reads the file's header, decodes nothing): call it
// off the GUI thread.
#include <QSize>
#include <QString>
#include <QTransform>
#include <optional>

namespace frondel {

struct PictureGeometry
{
    // A stored frame's size with the pixel aspect applied, before the turn.
    QSize size;
    // Maps the stored picture's axes onto the shown ones: a point (x, y)
    // of the stored picture shows at turn.map(x, y), up to a shift.
    QTransform turn;

    // None for a file that does not open as a movie or has no video.
    static std::optional<PictureGeometry> of(const QString &path);
};

} // namespace frondel
