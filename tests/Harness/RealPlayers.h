#pragma once
// For as long as it lives, the player views (page, quick preview) make real
// libmpv players that play into no sound device; their own factory comes
// back when it goes, however the test ends. Widget tests only.
#include "Playback/MpvPlayer.h"
#include "Views/Editor/PreviewPlayerView.h"

namespace frondel::test {

class RealPlayers
{
public:
    explicit RealPlayers(bool startPaused = false)
    {
        PreviewPlayerView::setPlayerFactory([startPaused](const QString &path) -> PlayerBackend * {
            MpvPlayer::Options options;
            options.audioOutput = QStringLiteral("null");
            options.startPaused = startPaused;
            return new MpvPlayer(path, options);
        });
    }
    ~RealPlayers() { PreviewPlayerView::setPlayerFactory(nullptr); }
    RealPlayers(const RealPlayers &) = delete;
    RealPlayers &operator=(const RealPlayers &) = delete;
};

} // namespace frondel::test
