#pragma once
// Whether a controller's filmstrip is wholly made: every frame of it in
// place (while it is being made, places wait as null pictures).
#include "Playback/TrimController.h"

#include <algorithm>

namespace frondel::test {

inline bool filmstripDone(const TrimController &controller)
{
    const QList<QImage> &frames = controller.filmstrip();
    return frames.size() == TrimController::kFilmstripFrames
        && std::none_of(frames.begin(), frames.end(), [](const QImage &frame) { return frame.isNull(); });
}

} // namespace frondel::test
