#pragma once
// MpvPlayer: the PlayerBackend on libmpv.
//
// Approach: mpv decodes and times the file on its own threads; the picture
// comes from its software renderer into a QImage on the GUI thread, so the
// same code shows video on a desktop, under Xvfb and offscreen. mpv's two
// callbacks (wakeup and render update) only post a queued call to the GUI
// thread, which then drains mpv's events and renders; no mpv call is ever
// made from inside a callback.
//
// Options: vo=libmpv, hwdec=no, keep-open (the end pauses on the last
// frame instead of unloading), no configuration files or key bindings. The
// audio output is a list ending in "null", so a machine without a sound
// device still plays the video.
//
// Seeks: exact ones are "absolute+exact". Approximate ones use
// "absolute+keyframes" when every keyframe of the video lies within the
// approximate tolerance of the next (measured off the GUI thread on the
// first approximate seek, and kept per file for the process, so the first
// picture never waits behind it). Otherwise, and until that is known, an approximate seek
// made while paused goes to a SkimDecoder on a thread of the player's own,
// which keeps its decoder where the last one left it and so decodes only
// the frames a sweep passes; its picture becomes frame() (with the target
// as the position, as mpv reports while seeking) unless an exact seek, a
// play or a seek handed to mpv came since. Only the newest request waits
// for that thread; older waiting ones are dropped. While skim pictures
// show, mpv's own are taken unseen; play first puts mpv at the last skim
// target. Should the skim decoder fail on the file, approximate seeks go
// to mpv as exact seeks with frame dropping from then on.
//
// Mono fold: MonoAudioTap's filter graph in mpv's audio chain, giving every
// output channel the mean of the input channels; nothing for a mono track.
// When the fold is on from the start it is in place before the file is
// loaded (from the channels probed off the GUI thread first; the load
// waits for that probe); otherwise the file loads at once and a fold
// turned on later takes the demuxer's channels. It is rebuilt when the
// decoded track's channel count or layout turns out different or changes.
//
// Pictures: the software renderer draws at the video's size, or smaller
// (its shape kept) when the viewer says it shows them smaller
// (setFrameCover), and never larger than 8192 pixels a side. mpv's
// software renderer cannot turn pictures, yet sizes and crops them for the
// turned shape when a track carries a rotation (and aborts the process on
// the crop); nor does mpv know of mirrors (it reads a mirrored display
// matrix as a half turn, or as none). So mpv keeps the coded orientation
// ("video-rotate=no"), draws a picture of the coded shape, and the player
// turns it by the track's display matrix as the thumbnails read it
// (PictureGeometry: quarter turns and mirrors), read off the GUI thread
// while mpv opens the file and kept per file for the process. That read
// also gives the picture's size, so the first picture is drawn as soon as
// it comes, without waiting for mpv to report its size; should mpv's size
// differ, the picture is drawn again at mpv's. frame() is always shown the
// way the thumbnail shows it, and no picture is drawn before size and turn
// are both known.
//
// A file of sound alone plays: its clock runs and frame() stays null.
//
// Duration: mpv's is the one the file states. A file cut short plays only
// as far as its data goes, and there playback ends (eof-reached, paused on
// the last picture, as at the end of any file); the duration sent is then
// where the data ends (DataEnd.h), read off the GUI thread while mpv opens
// the file and kept per file for the process. durationLoaded waits for
// both.
//
// Failures: a file that does not open, has neither video nor sound, or
// whose picture cannot be made sends failed() once; failure() then holds
// the text a view shows, the cause goes to the log. The player then pauses
// and play() does nothing, so nothing runs behind that text. Before each
// picture the player checks what mpv's renderer would assert on (a picture
// to draw into, whole rows) and fails instead.
//
// Trap: libmpv refuses to start unless LC_NUMERIC is "C"; QApplication
// changes it. The constructor sets it again before creating the player.
//
// GUI thread only. Delete it to stop playback.
#include "Playback/PlayerBackend.h"
#include "Support/Error.h"
#include "Support/RegularFile.h"

#include <QSize>
#include <QStringList>
#include <QTransform>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace frondel {

class PlayerError : public Error
{
public:
    using Error::Error;
};

class MpvPlayer final : public PlayerBackend
{
    Q_OBJECT

public:
    struct Options
    {
        // mpv's audio output list; the default tries the desktop's sound
        // servers first.
        QString audioOutput = QStringLiteral("pulse,pipewire,alsa,null");
        // Further "name=value" options, for tests (e.g. ao-pcm-file).
        QStringList extra;
        bool startPaused = false;
        bool mono = false;
        // No audio track is selected: nothing is decoded and no audio
        // output is opened (the hover previews).
        bool silent = false;
        // Forces how approximate seeks are made (true: keyframes, false:
        // exact with frame dropping), for benchmarks that weigh the two;
        // none decides from the file's keyframe spacing.
        std::optional<bool> keyframeSeeks;
    };

    // Starts loading `path`. Throws PlayerError when libmpv cannot start.
    MpvPlayer(const QString &path, const Options &options, QObject *parent = nullptr);
    explicit MpvPlayer(const QString &path, QObject *parent = nullptr);
    ~MpvPlayer() override;

    MpvPlayer(const MpvPlayer &) = delete;
    MpvPlayer &operator=(const MpvPlayer &) = delete;

    QString path() const override { return m_path; }
    void play() override;
    void pause() override;
    bool isPaused() const override { return m_paused; }
    void seek(double seconds, SeekMode mode) override;
    double position() const override { return m_position; }
    double duration() const override { return m_duration; }
    void setMonoFold(bool on) override;
    bool monoFold() const override { return m_mono; }
    void setMuted(bool muted) override;
    QImage frame() const override { return m_frame; }
    void setEndTime(std::optional<double> seconds) override;
    void setFrameCover(const QSize &size) override;
    QString failure() const override { return m_failure; }
    // The size pictures are rendered at for a video of `video` pixels
    // shown over `cover` (empty: the video's own): the video's shape
    // scaled to cover it, never larger than the video nor than 8192 pixels
    // a side.
    static QSize renderSize(const QSize &video, const QSize &cover);

    // True once the end of the file was reached (and the player paused).
    bool isAtEnd() const { return m_atEnd; }
    // The "af" chain the mono fold would use for `channels` channels of
    // layout `layout` (empty: no filter).
    static QString monoFilter(int channels, const QString &layout);
    // Whether approximate seeks use keyframes: known and short GOPs only.
    bool seeksToKeyframes() const { return m_keyframeSeeks; }
    // The largest distance between two keyframes of the first video
    // stream, from the container's index; 0 when unknown. Any thread.
    static double largestKeyframeGap(const QString &path);
    // largestKeyframeGap(), kept per file (path, size and time of change)
    // for the process. Any thread.
    static double keyframeGapOf(const QString &path);
    // Where the data of a file cut short ends (seconds), kept per file like
    // keyframeGapOf(); none for a whole file or one that cannot tell. Any
    // thread.
    static std::optional<double> dataEndOf(const QString &path);

private:
    class SkimWorker;

    void drainEvents();
    void onFileLoaded();
    void onTrackReply(const mpv_event &event);
    // Once the file is loaded and its audio track known: the mono fold,
    // a seek asked for meanwhile, then play or pause as asked.
    void start();
    // `redraw`: draws the current picture again even when mpv has no new
    // one (after a size change).
    void renderFrame(bool redraw = false);
    // The displayed size in the coded orientation: mpv's, else the read one.
    QSize videoSize() const { return m_videoSize.isEmpty() ? m_readSize : m_videoSize; }
    // videoSize() as shown, turned.
    QSize uprightSize() const;
    // Sends durationLoaded once both mpv's duration and where the data
    // ends are known.
    void announceDuration();
    // Takes the file's picture geometry read off the GUI thread.
    void onGeometryRead(const QSize &size, const QTransform &turn);
    // Draws the held picture again once it can be drawn, or at a new size.
    void redrawWhenReady();
    // Sends failed() with the view's text, once; `cause` goes to the log.
    void fail(const QString &cause);
    // Starts measuring the keyframe spacing, once.
    void measureKeyframeGap();
    // `wait`: set synchronously (only while no file plays).
    void applyMonoFilter(bool wait = false);
    // Queues the file's load, the asked-for start first.
    void load();
    void command(const QStringList &args);
    // An approximate seek answered by the skim decoder.
    void skim(double seconds);
    // A skim picture (null when the decoder failed) asked for at
    // `generation`, for `seconds`.
    void onSkimPicture(quint64 generation, double seconds, const QImage &picture);
    // Hands seeking back to mpv: skim pictures still to come are dropped.
    void endSkimming();

    const QString m_path;
    // The file as load() opened and checked it: mpv reads it through its
    // descriptor's name, so what it plays is the regular file checked,
    // never a FIFO or device put at the name (which would hold mpv's
    // threads, and the close, for ever). Kept while the player lives.
    std::optional<files::OpenedFile> m_file;
    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;

    // GUI thread only.
    // What the owner asked for; mpv itself stays paused until loaded.
    bool m_paused = false;
    bool m_loaded = false;
    bool m_atEnd = false;
    bool m_mono = false;
    bool m_keyframeSeeks = false;
    bool m_gapMeasured = false; // measuring started (or seeks were forced)
    // A seek asked for before the file was loaded, made once it is (mpv
    // drops seeks while no file plays).
    std::optional<std::pair<double, SeekMode>> m_pendingSeek;
    double m_position = 0;
    double m_duration = 0; // 0 until announced
    double m_statedDuration = 0; // mpv's, 0 until it reports one
    bool m_dataEndRead = false;
    std::optional<double> m_dataEnd; // a file cut short: where its data ends
    int m_channels = 0;
    QString m_layout;
    QString m_appliedFilter;
    // Displayed size in the coded orientation (pixel aspect applied), as
    // mpv reports it; and as read from the file (empty when unread).
    QSize m_videoSize;
    QSize m_readSize;
    // Stored picture to shown one: an exact quarter turn, perhaps after a
    // mirror left to right; none until the file's geometry was read.
    std::optional<QTransform> m_turn;
    // The size of the last picture drawn (coded orientation), to draw it
    // again when the size changes.
    QSize m_drawnSize;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    QString m_failure;
    bool m_pictureWaiting = false; // a picture came before its size
    QSize m_cover;
    QImage m_frame;
    // Bumped by everything that makes skim pictures still to come stale.
    quint64 m_skimGeneration = 0;
    // The target of the last skim while skim pictures stand in for mpv's.
    std::optional<double> m_skimTarget;
    bool m_skimFailed = false;
    // Made on the first skim; released on the shared pool (see the
    // destructor).
    std::shared_ptr<SkimWorker> m_skim;
    // Set by the callbacks (mpv's threads), cleared by the posted call, so
    // a burst of wakeups posts one call.
    std::atomic_bool m_eventsPosted{false};
    std::atomic_bool m_renderPosted{false};
};

} // namespace frondel
