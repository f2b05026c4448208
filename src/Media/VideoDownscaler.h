#pragma once
// VideoDownscaler: the small, video-only copy of a clip that AI tagging
// uploads. The first video stream is decoded, turned by its display matrix
// so the pixels stand the way the clip shows, fitted inside 640×480 (480×640
// for a portrait picture, never enlarged, even sides) and encoded as H.264
// (libx264; MPEG-4 Visual when that encoder is missing) into an MP4 whose
// index comes first, so the service can read it while it streams in. Audio
// and every other stream are left out.
//
// The copy is "frondel-ai-<UUID>.mp4" in the temporary folder, made anew
// (never an existing file or link) and readable by this user only. After a
// failure no copy is left.
//
// Blocking: call off the GUI thread. Any thread; no shared state.
#include "Support/Error.h"

#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace frondel {

// Why a copy could not be made, beyond the source not opening as a movie
// (that stays the media layer's MediaError).
class TranscodeFailure : public Error
{
public:
    enum class Kind { ExportFailed, NoVideoTrack };

    // "Couldn't downscale the clip: <text>"
    static TranscodeFailure exportFailed(const QString &text);
    // "The clip has no video track."
    static TranscodeFailure noVideoTrack();

    Kind kind() const noexcept { return m_kind; }

private:
    TranscodeFailure(Kind kind, QString description) : Error(std::move(description)), m_kind(kind) {}
    Kind m_kind;
};

namespace VideoDownscaler {

// A part of the source, in seconds from its start.
struct Range
{
    double start = 0;
    double duration = 0;
};

constexpr int kLongSide = 640;
constexpr int kShortSide = 480;

// The copy's size for a picture that shows `displayed` (rotation and pixel
// aspect applied): inside 640×480 when at least as wide as tall, else inside
// 480×640; never larger than `displayed`; both sides even and at least 2.
QSize fittedSize(QSize displayed);

// The path a new copy gets in `folder`: "frondel-ai-<UUID>.mp4".
QString newCopyPath(const QString &folder);

// Makes the copy of `sourcePath` (the whole clip, or `range` of it, cut at
// the clip's end) in `folder` (the temporary folder when empty) and returns
// its path. Throws MediaError when the source is no movie, TranscodeFailure
// otherwise, also when `stop` (asked between two packets of the source)
// answers true: the source is then let go of and no copy is left.
QString downscaledVideoOnly(const QString &sourcePath, const std::optional<Range> &range = std::nullopt,
                            const QString &folder = QString(), const std::function<bool()> &stop = {});

} // namespace VideoDownscaler
} // namespace frondel
