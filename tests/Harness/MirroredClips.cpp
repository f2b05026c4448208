/*
 * Makes clips whose display matrix mirrors the coded picture: ffmpeg encodes an upright picture
 * with its top-left quarter filled, then the matrix is patched in the track header. The pixels
 * stay unmirrored, so only a reader that applies the matrix shows the mirror.
 */
#include "Harness/MirroredClips.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

namespace frondel::test {

bool setMirror(const QString &path, Mirror mirror, QSize coded)
{
    // A point (x, y) of the coded picture shows at (a·x + c·y + tx, b·x + d·y + ty).
    const int w = coded.width(), h = coded.height();
    switch (mirror) {
    case Mirror::LeftRight:
        // x shows at w - x: at width 320, column 0 lands at 320. The shift brings the negated
        // picture back to positive coordinates.
        return setTrackMatrix(path, 0, -1, 0, 0, 1, w, 0);
    case Mirror::UpsideDown:
        return setTrackMatrix(path, 0, 1, 0, 0, -1, 0, h);
    case Mirror::AcrossDiagonal:
        // x and y swap, so 320×240 shows as 240×320. Nothing turns negative, so no shift is
        // needed.
        return setTrackMatrix(path, 0, 0, 1, 1, 0, 0, 0);
    }
    return false;
}

bool makeMirroredClip(const QString &path, Mirror mirror, QSize coded, double seconds, bool testPicture)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString size = QStringLiteral("%1x%2").arg(coded.width()).arg(coded.height());
    // One filled quarter makes the picture uneven both ways, so left-right moves it to the top
    // right and upside-down to the bottom left.
    const QString corner = QStringLiteral("drawbox=x=0:y=0:w=%1:h=%2:color=%3:t=fill")
                               .arg(coded.width() / 2)
                               .arg(coded.height() / 2)
                               .arg(testPicture ? QStringLiteral("red") : QStringLiteral("white"));
    const QString picture = testPicture ? QStringLiteral("testsrc=s=%1:r=24,%2").arg(size, corner)
                                        : QStringLiteral("color=c=black:s=%1:r=24,%2").arg(size, corner);
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), picture,
                      QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                      QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("24"), path})
        && setMirror(path, mirror, coded);
}

} // namespace frondel::test
