#pragma once
// src/Playback: the player seam and the clip editor's models.
// TrimController: the model of one clip player together with the editing
// state of the clip page: the trim range chosen with the handles
// (`clipRange`) and the highlights being edited (`highlights`).
//
// The clip page and the quick preview each own one. The player view makes a
// PlayerBackend for each clip it shows and hands it to install() after a
// detach(); the controller then owns it (QObject child) until the next
// install() or its own end. It follows the player's time and play state,
// takes the media's duration, makes the filmstrip and applies the mono
// preference.
//
// Filmstrip: as soon as a player is installed, kFilmstripFrames frames are
// made on one pool thread, in time order, from one decoder kept open for
// the whole strip (so a clip with few keyframes is decoded once, not once
// per frame), spread over the clip's duration as the file gives it; each
// frame is published as soon as it is made, in its own place. The strip
// does not wait for the player: its first frame (the clip's first) is
// usually in place before the player shows its first picture.
//
// Seeks: skimming, scrubbing and handle drags seek approximately and skip
// any target within kSkimSeekStep of the last approximate one
// (`lastSkimSeek`, shared by all three and never reset); the end of a drag
// or of skimming makes one exact seek.
//
// `generation` separates clips: detach() raises it, and a duration,
// filmstrip or mono result started under an older generation is dropped.
//
// Published state is a getter plus a `<member>Changed()` signal, emitted
// only on change. GUI thread only.
#include "Models/Highlight.h"
#include "Playback/PlayerBackend.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace frondel {


class TrimController : public QObject
{
    Q_OBJECT

public:
    // One highlight as the page edits it; times in seconds of the media.
    struct HighlightRange
    {
        QString id;
        double start = 0;
        double end = 0;
        QString name;
        friend bool operator==(const HighlightRange &, const HighlightRange &) = default;
    };

    // A closed range of seconds.
    struct TimeRange
    {
        double lower = 0;
        double upper = 0;
        friend bool operator==(const TimeRange &, const TimeRange &) = default;
    };

    // One filmstrip's file: its duration in seconds (0 or less when the
    // file does not say: no frame is made), and the maker of one frame: a
    // picture lying within `slack` seconds of `seconds`, at most
    // `maxWidth` pixels wide, which throws when that frame cannot be made.
    struct FilmstripFile
    {
        double duration = 0;
        std::function<QImage(double seconds, double slack, int maxWidth)> frame;
    };
    // Opens `path` for one filmstrip; its maker is then asked for the
    // strip's frames in time order. Both run on one pool thread, never the
    // GUI thread. Throws when the file cannot be opened.
    using FrameSource = std::function<FilmstripFile(const QString &path)>;

    static constexpr double kSkimSeekStep = 1.0 / 120.0;
    static constexpr int kFilmstripFrames = 12;
    static constexpr int kFilmstripWidth = 120;
    static constexpr double kMinimumKept = 0.5;
    static constexpr double kSnapPoints = 6;

    explicit TrimController(QObject *parent = nullptr);
    ~TrimController() override;

    // --- Published ---
    const QList<HighlightRange> &highlights() const { return m_highlights; }
    void setHighlights(const QList<HighlightRange> &highlights);
    const std::optional<TimeRange> &clipRange() const { return m_clipRange; }
    void setClipRange(const std::optional<TimeRange> &range);
    double duration() const { return m_duration; }
    double currentTime() const { return m_currentTime; }
    const std::optional<double> &skimTime() const { return m_skimTime; }
    bool skimmingEnabled() const { return m_skimmingEnabled; }
    // Stores the preference (AppSettings::update) and, when turned off,
    // ends skimming. Every assignment does both, also of the same value.
    void setSkimmingEnabled(bool enabled);
    // The strip's frames in time order. While the strip is being made it
    // holds a place for every frame, null until that frame is made; once
    // done, the frames made (those that failed left out; empty when none
    // could be made).
    const QList<QImage> &filmstrip() const { return m_filmstrip; }
    bool isPlaying() const { return m_isPlaying; }

    // --- Plain state ---
    PlayerBackend *player() const { return m_player; }
    const QString &currentURL() const { return m_currentURL; }
    void setCurrentURL(const QString &path) { m_currentURL = path; }
    quint64 generation() const { return m_generation; }
    bool monoApplied() const { return m_monoApplied; }
    bool draggingHandle() const { return m_draggingHandle; }
    void setDraggingHandle(bool dragging) { m_draggingHandle = dragging; }
    bool pausesOnScrub() const { return m_pausesOnScrub; }
    void setPausesOnScrub(bool pauses) { m_pausesOnScrub = pauses; }
    bool hidesControls() const { return m_hidesControls; }
    void setHidesControls(bool hides) { m_hidesControls = hides; }
    double lastSkimSeek() const { return m_lastSkimSeek; }

    // --- Derived ---
    // clipRange, else 0 … max(duration, 0).
    TimeRange keptRange() const;
    // A clipRange that stays more than 0.01 s away from one end.
    bool trimsClip() const;
    // (The highlights as the store saves them are made by the clip page:
    // the store sits above this folder.)

    // --- Player ---
    // Takes `player` (made this controller's child; the previous one is
    // deleted later) and starts following it; the caller ran detach() and
    // set currentURL first. A newly installed clip plays at once.
    void install(PlayerBackend *player);
    // Forgets the clip's timing state and stops following the player.
    void detach();
    // Plays or pauses. A paused playhead at the end (within 0.05 s of the
    // duration, or of where the player stopped at the end of the file)
    // starts again from 0.
    void togglePlayback();
    void jump(double to);
    void scrubPlayhead(double to);
    void skim(double to);
    void endSkim();
    // The exact seek at the end of a scrub: to currentTime, with a player.
    void seekToPlayhead();

    // --- Trim ---
    void moveClipStart(double to);
    void moveClipEnd(double to);
    void handleDragged(std::optional<double> seekTo);

    // --- Highlights ---
    void addHighlight(const QString &name);
    void removeHighlight(const QString &id);
    // Publishes only when the rows differ from the present ones.
    void setRows(const QList<Highlight> &rows);
    // The time after snapping to the playhead, the other highlights' edges,
    // the trim range's ends (clipEdges) and `extra`, within kSnapPoints of a
    // bar `width` points wide; Alt held turns snapping off.
    double snapped(double t, const std::optional<QString> &excluding, const QList<double> &extra, bool clipEdges,
                   double width) const;

    // Seams for tests: how the filmstrip's frames are made, and which
    // keyboard modifiers are held.
    void setFrameSource(FrameSource source) { m_frameSource = std::move(source); }
    void setModifierSource(std::function<Qt::KeyboardModifiers()> source) { m_modifiers = std::move(source); }

signals:
    void highlightsChanged();
    void clipRangeChanged();
    void durationChanged();
    void currentTimeChanged();
    void skimTimeChanged();
    void skimmingEnabledChanged();
    void filmstripChanged();
    void isPlayingChanged();
    // The installed player changed (install, or its end).
    void playerChanged();

private:
    void generateFilmstrip(int count);
    // Frame `index` of `count` (null when it failed), made under
    // `generation`.
    void takeFilmstripFrame(quint64 generation, int index, int count, const QImage &frame);
    void applyPlaybackAudio();
    void approximateSeek(double to);
    void setDuration(double seconds);
    void setCurrentTime(double seconds);
    void setSkimTime(const std::optional<double> &time);
    void setFilmstrip(const QList<QImage> &frames);
    void setIsPlaying(bool playing);

    // GUI thread only: published.
    QList<HighlightRange> m_highlights;
    std::optional<TimeRange> m_clipRange;
    double m_duration = 0;
    double m_currentTime = 0;
    std::optional<double> m_skimTime;
    bool m_skimmingEnabled = true;
    QList<QImage> m_filmstrip;
    bool m_isPlaying = false;

    // GUI thread only: plain.
    QPointer<PlayerBackend> m_player; // child
    QList<QMetaObject::Connection> m_observers;
    QString m_currentURL;
    quint64 m_generation = 0;
    // A copy of m_generation that filmstrip tasks read between frames.
    std::shared_ptr<std::atomic<quint64>> m_sharedGeneration = std::make_shared<std::atomic<quint64>>(0);
    bool m_monoApplied = false;
    // Where the player stopped at the end of the file (seconds), once it
    // did: a file whose data ends before its stated duration ends there.
    std::optional<double> m_reachedEnd;
    bool m_draggingHandle = false;
    bool m_pausesOnScrub = true;
    bool m_hidesControls = false;
    double m_lastSkimSeek = -1.0;
    FrameSource m_frameSource;
    std::function<Qt::KeyboardModifiers()> m_modifiers;
};

} // namespace frondel
