#pragma once
// HoverVideoPreview: plays one clip silently and in a loop for a grid card,
// either whole or only a range of it.
//
// start() checks off the GUI thread that the file opens and has a
// decodable video stream (PlayabilityProbe, made once per file and kept
// for the process); back on the GUI thread a
// player is made only when the preview's generation is still the one the
// check started under, so a preview torn down meanwhile costs no player. A
// missing or unplayable file makes nothing and reports nothing.
//
// The player is muted and silent (no audio track decoded), starts at once,
// and loops: with a range it starts at the range's start with an exact
// seek, ends at the range's end (the player's end time) and seeks back
// exactly to the start each time it gets there; without one the whole clip
// plays from 0 and starts again at 0.
//
// tearDown() (also on destruction) bumps the generation, pauses and
// releases the player. GUI thread only.
#include "Models/LibraryEntry.h"
#include "Playback/MpvPlayer.h"
#include "Playback/PlayerBackend.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace frondel {

class HoverVideoPreview final : public QObject
{
    Q_OBJECT

public:
    // Makes the player of a file; nullptr when none can be made.
    using PlayerFactory = std::function<PlayerBackend *(const QString &path)>;
    // Whether a file is worth a player; runs off the GUI thread.
    using Probe = std::function<bool(const QString &path)>;

    HoverVideoPreview(QString path, std::optional<ClosedRange> range, QObject *parent = nullptr);
    ~HoverVideoPreview() override;

    // Starts the check and, when it passes, playback. Once.
    void start();
    void tearDown();

    const QString &path() const { return m_path; }
    const std::optional<ClosedRange> &range() const { return m_range; }
    // Where each loop starts, in seconds.
    double loopStart() const;
    PlayerBackend *player() const { return m_player; }
    quint64 generation() const { return m_generation; }

    // Seams shared by every preview: tests install their own (an empty
    // function restores the default). The default player is libmpv with
    // the hover options below; the default probe is PlayabilityProbe.
    static void setPlayerFactory(PlayerFactory factory);
    static void setProbe(Probe probe);
    static PlayerBackend *makePlayer(const QString &path);
    // The default player's options: silent (no audio track), null audio
    // output, never pausing to buffer.
    static MpvPlayer::Options playerOptions();

signals:
    // A player was made (player() is set).
    void playerStarted();

private:
    void onProbed(quint64 generation, bool playable);

    const QString m_path;
    const std::optional<ClosedRange> m_range;
    // GUI thread only.
    QPointer<PlayerBackend> m_player; // child
    quint64 m_generation = 0;
    bool m_started = false;
};

} // namespace frondel
