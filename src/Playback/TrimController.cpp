/*
 * Keeps the state of a clip being edited (playhead, skim line, kept range, highlights, filmstrip)
 * and turns the user's actions into play and seek calls on the one installed PlayerBackend.
 * Changes go through setters that store the value and emit a signal; the player's own reports come
 * back through the connections install() makes. Results that arrive late, such as a duration or a
 * filmstrip frame, carry the generation they were asked under and are dropped once detach() has
 * raised it. install() starts a filmstrip only if m_currentURL is already set. Filmstrip pictures
 * are decoded on a pool thread; the controller's members are changed on the GUI thread.
 */
#include "Playback/TrimController.h"

#include "Media/DataEnd.h"
#include "Media/SkimDecoder.h"
#include "Playback/PlayerBackend.h"
#include "Support/AppEvents.h"
#include "Support/AppSettings.h"
#include "Support/OffThread.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace frondel {

namespace {

// One decoder for the whole strip: the frames are asked for in time order,
// so each is reached by decoding on from the one before (or by a seek when
// a keyframe lies between them).
TrimController::FilmstripFile openFilmstrip(const QString &path)
{
    // Shared because the returned function holds the decoder too: it lives as long as the last
    // copy of that function.
    auto decoder = std::make_shared<SkimDecoder>(path);
    // A file cut short has pictures only as far as its data goes.
    const std::optional<double> end = dataEnd(path);
    // A file that states 60 s but whose data ends at 20 s gets a strip over 20 s. A missing or
    // zero end falls back to the stated duration.
    const double duration = end && *end > 0 ? std::min(*end, decoder->duration()) : decoder->duration();
    return {duration, [decoder](double seconds, double slack, int maxWidth) {
                // A height no frame reaches: only the width limits the picture.
                return decoder->frameNear(seconds, slack, QSize(maxWidth, 1 << 20)).image;
            }};
}

} // namespace

TrimController::TrimController(QObject *parent)
    : QObject(parent), m_skimmingEnabled(AppSettings::current().skimming), m_frameSource(openFilmstrip),
      m_modifiers([] { return QGuiApplication::queryKeyboardModifiers(); })
{
    // Kept for the controller's life, so a change of the mono preference in
    // the settings window reaches the clip that is playing.
    connect(&AppEvents::shared(), &AppEvents::libraryPrefsChanged, this, &TrimController::applyPlaybackAudio);
}

// The counter is shared with the pool task and so outlives the controller. The largest value
// matches no generation detach() has counted up to, so the task returns at its next check.
TrimController::~TrimController()
{
    // Stops a filmstrip still being made.
    m_sharedGeneration->store(~quint64(0));
}

// --- Published setters ---

void TrimController::setHighlights(const QList<HighlightRange> &highlights)
{
    // An unchanged value emits nothing, so a view that writes back what it was just told starts no
    // loop of signals.
    if (m_highlights == highlights)
        return;
    m_highlights = highlights;
    emit highlightsChanged();
}

void TrimController::setClipRange(const std::optional<TimeRange> &range)
{
    if (m_clipRange == range)
        return;
    m_clipRange = range;
    emit clipRangeChanged();
}

void TrimController::setDuration(double seconds)
{
    if (m_duration == seconds)
        return;
    m_duration = seconds;
    emit durationChanged();
}

void TrimController::setCurrentTime(double seconds)
{
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
}

void TrimController::setSkimTime(const std::optional<double> &time)
{
    if (m_skimTime == time)
        return;
    m_skimTime = time;
    emit skimTimeChanged();
}

void TrimController::setFilmstrip(const QList<QImage> &frames)
{
    // Only empty over empty is skipped: comparing the lists would compare QImages pixel by pixel
    // for each frame that arrives.
    if (m_filmstrip.isEmpty() && frames.isEmpty())
        return;
    m_filmstrip = frames;
    emit filmstripChanged();
}

void TrimController::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void TrimController::setSkimmingEnabled(bool enabled)
{
    AppSettings::update([enabled](LibraryPrefs &prefs) { prefs.skimming = enabled; });
    if (m_skimmingEnabled != enabled) {
        m_skimmingEnabled = enabled;
        emit skimmingEnabledChanged();
    }
    // Switching skimming off in mid-skim must bring the picture back to the playhead. endSkim()
    // does not look at the flag, so it still works after the flag is cleared.
    if (!enabled)
        endSkim();
}

// --- Derived ---

TrimController::TimeRange TrimController::keptRange() const
{
    if (m_clipRange)
        return *m_clipRange;
    // Without a range the whole clip is kept, which is 0 to 0 while the duration is unknown.
    return {0, std::max(m_duration, 0.0)};
}

bool TrimController::trimsClip() const
{
    // A hundredth of a second of slack at each end: on a 10 s clip, 0.005 to 9.995 counts as
    // untrimmed, 0 to 9.98 as trimmed.
    return m_clipRange && m_duration > 0
           && (m_clipRange->lower > 0.01 || m_clipRange->upper < m_duration - 0.01);
}

// --- Player ---

void TrimController::install(PlayerBackend *player)
{
    // Installing the same player again must not delete it. The old one is deleted from the event
    // loop, not in the middle of this call.
    if (m_player && m_player != player)
        m_player->deleteLater();
    m_player = player;
    if (!player) {
        emit playerChanged();
        return;
    }
    player->setParent(this);
    // What the new player already does, so the preference is applied to it.
    m_monoApplied = player->monoFold();
    applyPlaybackAudio();

    m_observers.append(connect(player, &PlayerBackend::positionChanged, this, [this](double seconds) {
        // During a paused skim the player reports the skimmed position. Taking it would move the
        // playhead and lose the place endSkim() returns to.
        if (m_skimTime && !m_isPlaying)
            return;
        setCurrentTime(seconds);
    }));
    m_observers.append(
        connect(player, &PlayerBackend::playingChanged, this, [this](bool playing) { setIsPlaying(playing); }));
    // Where playback stopped at the end is the end, also when the file
    // stated more than its data holds.
    m_observers.append(connect(player, &PlayerBackend::reachedEnd, this,
                               [this, player] { m_reachedEnd = std::max(player->position(), 0.0); }));
    setIsPlaying(!player->isPaused());

    const quint64 generation = m_generation;
    auto takeDuration = [this, generation, player = QPointer<PlayerBackend>(player)](double seconds) {
        // Only the first usable duration of this clip counts, so the signal and the queued call
        // below cannot both set it. detach() puts m_duration back to 0 for the next clip.
        if (!std::isfinite(seconds) || seconds <= 0 || generation != m_generation || m_duration != 0)
            return;
        if (player != m_player)
            return;
        setDuration(seconds);
    };
    // Not kept in m_observers, so detach() leaves it connected; the generation check in
    // takeDuration is what turns a late signal away.
    connect(player, &PlayerBackend::durationLoaded, this, takeDuration);
    // A player that already knows its duration may have sent the signal before the connection was
    // made, so the value is delivered from the event loop instead.
    if (player->duration() > 0)
        QTimer::singleShot(0, this, [takeDuration, d = player->duration()] { takeDuration(d); });

    // The strip is made from the file alone, alongside the player's own
    // loading.
    if (m_filmstrip.isEmpty())
        generateFilmstrip(kFilmstripFrames);
    player->play();
    emit playerChanged();
}

void TrimController::detach()
{
    // Raised before anything is reset, so work still under way is already stale. m_generation is
    // read on the GUI thread, the atomic copy by the pool task. The player itself stays installed
    // until install() replaces it.
    ++m_generation;
    m_sharedGeneration->store(m_generation);
    m_monoApplied = false;
    m_reachedEnd.reset();
    setFilmstrip({});
    setDuration(0);
    setCurrentTime(0);
    setSkimTime(std::nullopt);
    setClipRange(std::nullopt);
    for (const QMetaObject::Connection &c : std::as_const(m_observers))
        disconnect(c);
    m_observers.clear();
}

void TrimController::togglePlayback()
{
    if (!m_player)
        return;
    if (!m_player->isPaused()) {
        m_player->pause();
        setIsPlaying(false);
        return;
    }
    const double whole = std::max(m_duration, 0.0);
    // If the file states 60 s but playback stopped at 20 s, the end is 20 s. Measured against 60,
    // a playhead at 20 would look resumable and play() would have nothing left to show.
    const double end = std::min(whole, m_reachedEnd.value_or(whole));
    if (m_skimTime) {
        // Playback starts from the skimmed place, which becomes the playhead.
        setCurrentTime(std::min(end, std::max(*m_skimTime, 0.0)));
        setSkimTime(std::nullopt);
    } else if (m_currentTime >= 0 && m_currentTime < end - 0.05) {
        // The player already stands at the playhead, so no seek is needed. With the end at 20 s,
        // 19.9 resumes here while 19.96 starts again from 0.
        m_player->play();
        return;
    } else {
        setCurrentTime(0);
    }
    m_player->seek(m_currentTime, PlayerBackend::SeekMode::Exact);
    m_player->play();
}

void TrimController::jump(double to)
{
    if (!m_player)
        return;
    setSkimTime(std::nullopt);
    // Clamped to the clip, so while the duration is unknown every jump lands on 0.
    setCurrentTime(std::min(std::max(m_duration, 0.0), std::max(to, 0.0)));
    m_player->seek(m_currentTime, PlayerBackend::SeekMode::Exact);
    if (m_player->isPaused())
        m_player->play();
}

void TrimController::approximateSeek(double to)
{
    // The step is measured from the last target sent, not the last one asked for, so small
    // movements add up until one passes and a slow drag does not send a seek per event.
    if (!m_player || std::abs(to - m_lastSkimSeek) <= kSkimSeekStep)
        return;
    m_lastSkimSeek = to;
    m_player->seek(to, PlayerBackend::SeekMode::Approximate);
}

void TrimController::scrubPlayhead(double to)
{
    if (!m_player)
        return;
    // A player left running would keep reporting positions and pull the playhead away from the
    // pointer.
    if (m_pausesOnScrub) {
        m_player->pause();
        setIsPlaying(false);
    }
    setSkimTime(std::nullopt);
    setCurrentTime(std::min(std::max(m_duration, 0.0), std::max(to, 0.0)));
    approximateSeek(m_currentTime);
}

void TrimController::seekToPlayhead()
{
    // scrubPlayhead() may leave the picture up to kApproximateTolerance (0.1 s) off the playhead;
    // this exact seek closes the gap.
    if (m_player)
        m_player->seek(m_currentTime, PlayerBackend::SeekMode::Exact);
}

void TrimController::skim(double to)
{
    // While a trim handle is dragged, the skim time shows the handle's place and the pointer must
    // not overwrite it.
    if (!m_skimmingEnabled || m_draggingHandle)
        return;
    setSkimTime(to);
    // During playback only the skim line moves; the picture stays with the playhead.
    if (m_isPlaying || !m_player)
        return;
    approximateSeek(to);
}

void TrimController::endSkim()
{
    if (!m_skimTime || m_draggingHandle)
        return;
    setSkimTime(std::nullopt);
    if (m_isPlaying || !m_player)
        return;
    m_player->seek(m_currentTime, PlayerBackend::SeekMode::Exact);
}

// --- Trim ---

void TrimController::handleDragged(std::optional<double> seekTo)
{
    if (!seekTo)
        return;
    m_draggingHandle = true;
    if (m_player)
        m_player->pause();
    // Must be false for the position filter in install() to hold the playhead still while the
    // handle's place is shown as the skim time.
    setIsPlaying(false);
    setSkimTime(*seekTo);
    // Called directly because skim() refuses during a drag, and the handle's picture is wanted
    // even with skimming switched off.
    approximateSeek(*seekTo);
}

void TrimController::moveClipStart(double to)
{
    if (m_duration <= 0)
        return;
    const double end = keptRange().upper;
    // The start stays at least kMinimumKept before the end. If the end itself lies nearer to 0
    // than that, the start is 0.
    const double start = std::min(std::max(end - kMinimumKept, 0.0), std::max(to, 0.0));
    setClipRange(TimeRange{start, end});
    handleDragged(start);
}

void TrimController::moveClipEnd(double to)
{
    if (m_duration <= 0)
        return;
    const double start = keptRange().lower;
    // Capped at the duration, so a start close to the clip's end cannot push the kept range past
    // it.
    const double floor = std::min(start + kMinimumKept, m_duration);
    const double end = std::min(m_duration, std::max(floor, to));
    setClipRange(TimeRange{start, end});
    handleDragged(end);
}

// --- Highlights ---

void TrimController::addHighlight(const QString &name)
{
    if (m_duration <= 0)
        return;
    // On a 20 s clip the length is 5 s: a playhead at 18 gives 18 to 20, while one at 19.7 is too
    // near the end and gives 0 to 5. Clips under 4 s use the 1 s minimum.
    const double start = m_currentTime < m_duration - 0.5 ? m_currentTime : 0.0;
    const double length = std::max(0.25 * m_duration, 1.0);
    const double end = std::min(start + length, m_duration);
    QList<HighlightRange> rows = m_highlights;
    rows.append({QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), start, end, name});
    setHighlights(rows);
}

void TrimController::removeHighlight(const QString &id)
{
    QList<HighlightRange> rows = m_highlights;
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const HighlightRange &h) { return h.id == id; });
    if (it == rows.end())
        return;
    rows.erase(it);
    setHighlights(rows);
}

void TrimController::setRows(const QList<Highlight> &records)
{
    QList<HighlightRange> rows;
    rows.reserve(records.size());
    for (const Highlight &h : records)
        rows.append({h.id, h.inSeconds, h.outSeconds, h.name});
    setHighlights(rows);
}

// Moves a time to the nearest playhead, highlight edge, clip edge or extra time if that is close
// enough on screen. `excluding` keeps a highlight from snapping to its own edges, and holding Alt
// switches snapping off.
double TrimController::snapped(double t, const std::optional<QString> &excluding, const QList<double> &extra,
                               bool clipEdges, double width) const
{
    if (m_duration <= 0 || width <= 0)
        return t;
    if (m_modifiers && (m_modifiers() & Qt::AltModifier))
        return t;
    // The playhead is there from the start, so first() below has an element even without
    // highlights.
    QList<double> candidates{m_currentTime};
    for (const HighlightRange &h : m_highlights) {
        if (excluding && h.id == *excluding)
            continue;
        candidates << h.start << h.end;
    }
    if (clipEdges && m_clipRange)
        candidates << m_clipRange->lower << m_clipRange->upper;
    candidates << extra;
    // The first of equally near candidates wins.
    double nearest = candidates.first();
    for (double c : std::as_const(candidates))
        if (std::abs(c - t) < std::abs(nearest - t))
            nearest = c;
    // Turns a distance on screen into seconds: 60 s drawn 600 wide is 10 per second, so the reach
    // is kSnapPoints / 10 seconds.
    const double threshold = kSnapPoints / (width / m_duration);
    return std::abs(nearest - t) <= threshold ? nearest : t;
}

// --- Background work ---

void TrimController::generateFilmstrip(int count)
{
    if (m_currentURL.isEmpty() || count <= 0)
        return;
    const quint64 generation = m_generation;
    const QString path = m_currentURL;
    const FrameSource source = m_frameSource;
    // The pool task checks the shared generation between frames, so a newer
    // clip stops it; each frame comes back on its own, checked against the
    // generation again on the GUI thread.
    const std::shared_ptr<std::atomic<quint64>> current = m_sharedGeneration;
    // The controller may be deleted while the task runs, so the pointer is tested only inside the
    // posted call, on the GUI thread.
    const QPointer<TrimController> guard(this);
    workPool().start([=] {
        FilmstripFile file;
        try {
            file = source(path);
        } catch (...) {
            // No frame can be made: every one fails.
        }
        // Each frame stands for an equal stretch: 20 s in 10 frames gives 2 s each, and frame 0 is
        // asked for at 1 s with 1 s of slack either way.
        const double cell = file.duration > 0 ? file.duration / count : 0;
        for (int i = 0; i < count; ++i) {
            if (current->load() != generation)
                return;
            QImage frame;
            if (file.frame && cell > 0) {
                try {
                    // Any picture of the frame's own stretch of the clip.
                    frame = file.frame((i + 0.5) * cell, cell / 2, kFilmstripWidth);
                } catch (...) {
                    // A frame that fails is left out.
                }
            }
            // Failed frames are posted too, as null images: the call for the last index is what
            // makes takeFilmstripFrame() clear out the gaps.
            postToGuiThread([guard, generation, i, count, frame = std::move(frame)] {
                if (guard)
                    guard->takeFilmstripFrame(generation, i, count, frame);
            });
        }
    });
}

void TrimController::takeFilmstripFrame(quint64 generation, int index, int count, const QImage &frame)
{
    if (generation != m_generation)
        return;
    QList<QImage> frames = m_filmstrip;
    // The first picture kept creates all the places, so each later one lands at its own index
    // whatever failed before it.
    if (frames.size() != count)
        frames = QList<QImage>(count);
    frames[index] = frame;
    // The last frame ends the strip: those that failed are left out.
    if (index == count - 1)
        frames.removeIf([](const QImage &made) { return made.isNull(); });
    // Places held for frames still to come show nothing until one is made.
    if (m_filmstrip.isEmpty() && frame.isNull() && index < count - 1)
        return;
    setFilmstrip(frames);
}

void TrimController::applyPlaybackAudio()
{
    if (!m_player)
        return;
    const bool mono = AppSettings::current().playbackMono;
    // This runs on any change of the library preferences, so the player is told only when the mono
    // setting differs from what it was last given.
    if (mono == m_monoApplied)
        return;
    m_monoApplied = mono;
    m_player->setMonoFold(mono);
}

} // namespace frondel
