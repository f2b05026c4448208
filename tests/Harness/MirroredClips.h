#pragma once
// Clips whose track's display matrix mirrors the picture, as front cameras
// and some editors write them. The ffmpeg command line of Debian 12 (5.1)
// has no option for a mirror (only the "rotate" tag), so the matrix is
// written into the finished movie's track header.
#include <QSize>
#include <QString>

namespace frondel::test {

enum class Mirror {
    LeftRight,     // shown mirrored left to right
    UpsideDown,    // shown mirrored top to bottom
    AcrossDiagonal // a quarter turn and a mirror: the coded x shows along y
};

// Writes `mirror`'s display matrix for a picture coded at `coded` into the
// first track's header of the movie at `path`.
bool setMirror(const QString &path, Mirror mirror, QSize coded);

// A `seconds`-long H.264 clip coded at `coded` (24 fps, a keyframe a
// second, no sound) whose top-left quarter stands out: white on black, or
// with `testPicture` red over ffmpeg's moving test picture (whose digits
// read backwards when shown mirrored); then mirrored by `mirror`.
bool makeMirroredClip(const QString &path, Mirror mirror, QSize coded = QSize(320, 240), double seconds = 1.0,
                      bool testPicture = false);

} // namespace frondel::test
