#include "Playback/MpvPlayer.h"
#include "Playback/PlayerLog.h"

#include "Media/DataEnd.h"
#include "Media/FFmpegLog.h"
#include "Media/PictureGeometry.h"
#include "Media/SkimDecoder.h"
#include "Playback/FileFacts.h"
#include "Media/FFmpegHandles.h"
#include "Playback/MonoAudioTap.h"
#include "Support/FileSystemError.h"
#include "Support/OffThread.h"

#include <QDebug>
#include <QFuture>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <mpv/client.h>
#include <mpv/render.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace frondel {

namespace {

enum Observed : uint64_t { TimePos = 1, Duration, Pause, Width, Height, Channels, Layout, EofReached };
// Replies to the questions asked once the file is loaded, in this order.
enum Asked : uint64_t { TrackVideo = 100, TrackChannels, TrackLayout };

// What a view shows for a file that cannot be shown; the cause goes to the
// log.
const QString kFailureText = QStringLiteral("This clip can't be played.");

// The largest picture the software renderer is asked for, per side: larger
// videos (or a pixel aspect far from square) are drawn smaller, their
// shape kept, so a picture never needs more memory than a frame of 8K.
constexpr int kLargestSide = 8192;

void check(int status, const char *what)
{
    if (status < 0)
        throw PlayerError(QStringLiteral("The player couldn't start."),
                          QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(mpv_error_string(status))));
}

void setOption(mpv_handle *mpv, const QString &name, const QString &value)
{
    check(mpv_set_option_string(mpv, name.toUtf8().constData(), value.toUtf8().constData()),
          name.toUtf8().constData());
}

// Takes the picture the video output is holding without drawing it: the
// output waits for its picture to be taken before it goes on.
void releasePicture(mpv_render_context *render)
{
    int skip = 1;
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(render, params);
}

// The file's picture geometry, kept per file for the process (a clip
// played again is not read again); none when it cannot be read.
std::optional<PictureGeometry> geometryOf(const QString &path)
{
    static FileFacts<std::optional<PictureGeometry>> known;
    return known.get(path, &PictureGeometry::of);
}

// `turn` as an exact quarter turn, perhaps after a mirror left to right
// (whose entries are 0 and ±1); none for any other turn.
std::optional<QTransform> exactTurn(const QTransform &turn)
{
    const auto unit = [](double v) -> std::optional<int> {
        for (const int u : {-1, 0, 1})
            if (std::abs(v - u) < 1e-3)
                return u;
        return std::nullopt;
    };
    const auto m11 = unit(turn.m11()), m12 = unit(turn.m12()), m21 = unit(turn.m21()), m22 = unit(turn.m22());
    if (!m11 || !m12 || !m21 || !m22 || std::abs(*m11 * *m22 - *m12 * *m21) != 1)
        return std::nullopt;
    return QTransform(*m11, *m12, *m21, *m22, 0, 0);
}

// Whether `turn` shows the stored x along y.
bool swapsSides(const QTransform &turn)
{
    return turn.m11() == 0;
}

// `image` (stored orientation) as shown: a mirror first where the turn has
// one, then the quarter turn, both of which QImage does without
// resampling.
QImage shown(QImage image, const QTransform &turn)
{
    QTransform rest = turn;
    if (turn.determinant() < 0) {
        image = image.mirrored(true, false);
        // turn = mirror then rest, and the mirror is its own inverse.
        rest = QTransform::fromScale(-1, 1) * turn;
    }
    if (!rest.isIdentity())
        image = image.transformed(rest);
    return image;
}

} // namespace

// One thread answering skims with a SkimDecoder opened on it. The player
// posts requests; a request still waiting when a newer one comes is
// dropped. Pictures go back to the player as queued calls, posted under
// the lock that stop() takes, so none is posted once the player is gone.
class MpvPlayer::SkimWorker
{
public:
    struct Request
    {
        double seconds = 0;
        QSize size;
        quint64 generation = 0;
    };

    SkimWorker(QString path, MpvPlayer *receiver) : m_path(std::move(path)), m_receiver(receiver)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~SkimWorker() { join(); }

    // GUI thread.
    void request(const Request &request)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_pending = request;
        }
        m_wake.notify_one();
    }
    void cancel()
    {
        const std::lock_guard lock(m_mutex);
        m_pending.reset();
    }
    // No picture is posted after this returns; the thread ends after the
    // picture it may be making.
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_receiver = nullptr;
            m_pending.reset();
        }
        m_wake.notify_one();
    }

    // Any thread but the worker's, after stop().
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        std::unique_ptr<SkimDecoder> decoder;
        bool failed = false;
        while (true) {
            Request request;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_pending || !m_receiver; });
                if (!m_receiver)
                    return;
                request = *std::exchange(m_pending, std::nullopt);
            }
            QImage picture;
            if (!failed) {
                try {
                    if (!decoder)
                        decoder = std::make_unique<SkimDecoder>(m_path);
                    picture = decoder->frameNear(request.seconds, kApproximateTolerance, request.size).image;
                } catch (const std::exception &error) {
                    qCWarning(lcPlayer, "Skimming falls back to the player: %s", error.what());
                    failed = true;
                    decoder.reset();
                }
            }
            const std::lock_guard lock(m_mutex);
            if (!m_receiver)
                return;
            MpvPlayer *receiver = m_receiver;
            QMetaObject::invokeMethod(
                receiver,
                [receiver, request, picture] { receiver->onSkimPicture(request.generation, request.seconds, picture); },
                Qt::QueuedConnection);
        }
    }

    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    MpvPlayer *m_receiver;
    std::optional<Request> m_pending;
    std::thread m_thread;
};

MpvPlayer::MpvPlayer(const QString &path, QObject *parent) : MpvPlayer(path, Options{}, parent) {}

MpvPlayer::MpvPlayer(const QString &path, const Options &options, QObject *parent)
    : PlayerBackend(parent), m_path(path), m_paused(options.startPaused), m_mono(options.mono)
{
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv)
        throw PlayerError(QStringLiteral("The player couldn't start."), QStringLiteral("mpv_create failed"));
    try {
        setOption(m_mpv, QStringLiteral("config"), QStringLiteral("no"));
        setOption(m_mpv, QStringLiteral("terminal"), QStringLiteral("no"));
        setOption(m_mpv, QStringLiteral("input-default-bindings"), QStringLiteral("no"));
        setOption(m_mpv, QStringLiteral("vo"), QStringLiteral("libmpv"));
        setOption(m_mpv, QStringLiteral("hwdec"), QStringLiteral("no"));
        setOption(m_mpv, QStringLiteral("keep-open"), QStringLiteral("yes"));
        setOption(m_mpv, QStringLiteral("hr-seek-framedrop"), QStringLiteral("yes"));
        setOption(m_mpv, QStringLiteral("audio-display"), QStringLiteral("no"));
        // The software renderer cannot turn pictures, yet mpv would size and
        // crop its pictures for the turned shape (and abort on the crop):
        // mpv keeps the coded orientation and the picture is turned here.
        setOption(m_mpv, QStringLiteral("video-rotate"), QStringLiteral("no"));
        // Pictures are handed over when they are due and drawn on the GUI
        // thread without waiting there (see renderFrame()).
        setOption(m_mpv, QStringLiteral("video-timing-offset"), QStringLiteral("0"));
        setOption(m_mpv, QStringLiteral("ao"), options.audioOutput);
        if (options.silent)
            setOption(m_mpv, QStringLiteral("aid"), QStringLiteral("no"));
        // Held until the file is loaded, so the mono fold is in place before
        // the first sound (see start()).
        setOption(m_mpv, QStringLiteral("pause"), QStringLiteral("yes"));
        for (const QString &option : options.extra) {
            const qsizetype eq = option.indexOf(QLatin1Char('='));
            setOption(m_mpv, option.left(eq), eq < 0 ? QStringLiteral("yes") : option.mid(eq + 1));
        }
        check(mpv_initialize(m_mpv), "initialize");
        // mpv took FFmpeg's log for its own: the application's log keeps it.
        FFmpegLog::install();

        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        check(mpv_render_context_create(&m_render, m_mpv, params), "render context");
    } catch (...) {
        if (m_render)
            mpv_render_context_free(m_render);
        mpv_terminate_destroy(m_mpv);
        FFmpegLog::install();
        throw;
    }

    mpv_observe_property(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, Width, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, Height, "dheight", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, Channels, "audio-params/channel-count", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, Layout, "audio-params/channels", MPV_FORMAT_STRING);
    mpv_observe_property(m_mpv, EofReached, "eof-reached", MPV_FORMAT_FLAG);

    // Both callbacks run on mpv's threads: they only post to the GUI thread.
    mpv_set_wakeup_callback(
        m_mpv,
        [](void *context) {
            auto *self = static_cast<MpvPlayer *>(context);
            if (!self->m_eventsPosted.exchange(true))
                QMetaObject::invokeMethod(self, [self] { self->drainEvents(); }, Qt::QueuedConnection);
        },
        this);
    mpv_render_context_set_update_callback(
        m_render,
        [](void *context) {
            auto *self = static_cast<MpvPlayer *>(context);
            if (!self->m_renderPosted.exchange(true))
                QMetaObject::invokeMethod(self, [self] { self->renderFrame(); }, Qt::QueuedConnection);
        },
        this);

    // When the mono fold is on from the start, the channels of the track to
    // play let it go into the audio chain before the file is loaded, so no
    // sound ever goes out unfolded: the file loads once they are probed
    // (off the GUI thread). Otherwise nothing has to precede the load, which
    // is queued at once (on the next turn, so a seek asked for right after
    // construction still becomes the start). The keyframe spacing is
    // measured only when the first approximate seek asks for it, so the
    // first picture never waits behind that read of the file.
    if (options.keyframeSeeks) {
        m_keyframeSeeks = *options.keyframeSeeks;
        m_gapMeasured = true;
    }
    // How the pictures are shown, read while mpv opens the file: a header
    // read, done long before the first picture is decoded.
    thenOnGuiThread(QtConcurrent::run(&workPool(), [path] { return geometryOf(path); }), this,
                    [this](const std::optional<PictureGeometry> &geometry) {
                        if (geometry)
                            onGeometryRead(geometry->size, geometry->turn);
                        else
                            onGeometryRead(QSize(), QTransform());
                    });
    // Where a file cut short ends, read alongside: the duration waits for it.
    thenOnGuiThread(QtConcurrent::run(&workPool(), [path] { return dataEndOf(path); }), this,
                    [this](const std::optional<double> &end) {
                        m_dataEndRead = true;
                        m_dataEnd = end;
                        announceDuration();
                    });
    if (m_mono && !options.silent) {
        thenOnGuiThread(QtConcurrent::run(&workPool(), [path] { return MonoAudioTap::probe(path); }), this,
                        [this](const MonoAudioTap::Probe &audio) {
                            if (m_channels == 0) {
                                m_channels = audio.channels;
                                m_layout = audio.layout;
                            }
                            // Set before the load is queued: nothing is
                            // playing yet, so the wait is short.
                            applyMonoFilter(true);
                            load();
                        });
    } else {
        QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
    }
}

void MpvPlayer::load()
{
    // A seek asked for before now becomes the file's start, so the first
    // frame and position shown are already the asked-for ones. Given as
    // the file's own options in the one asynchronous command: setting them
    // as properties would wait for mpv's core, still busy starting.
    // Opening without blocking is cheap enough for this thread; a name that
    // is not a regular file fails the player instead of reaching mpv.
    try {
        m_file.emplace(files::OpenedFile::open(m_path));
    } catch (const FileSystemError &error) {
        fail(error.description());
        return;
    }
    QStringList args{QStringLiteral("loadfile"), m_file->descriptorPath()};
    if (const auto pending = std::exchange(m_pendingSeek, std::nullopt)) {
        // A start is an absolute seek; "absolute" keeps it exact unless
        // keyframe seeks were asked for (and are known to be cheap).
        const bool keyframes = pending->second == SeekMode::Approximate && m_keyframeSeeks;
        const QString hrSeek = keyframes ? QStringLiteral("no") : QStringLiteral("absolute");
        args << QStringLiteral("replace")
             << QStringLiteral("start=%1,hr-seek=%2").arg(QString::number(pending->first, 'f', 6), hrSeek);
    }
    command(args);
}

MpvPlayer::~MpvPlayer()
{
    // The skim thread may be decoding: it is joined on the shared pool.
    if (m_skim) {
        m_skim->stop();
        workPool().start([skim = std::move(m_skim)] { skim->join(); });
    }
    // No callback runs after these return; posted calls die with the object.
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    const char *stop[] = {"stop", nullptr};
    mpv_command_async(m_mpv, 0, stop);
    // Freeing the renderer waits until the video output lets go of the
    // picture it last handed over, which it holds until that picture is
    // rendered or 0.2 s pass; the handle then joins its threads. Skipping
    // the held picture makes the wait short, and the shared pool takes it,
    // so closing a player never holds up the window (the application waits
    // for that pool when it quits).
    workPool().start([mpv = m_mpv, render = m_render] {
        releasePicture(render);
        mpv_render_context_free(render);
        mpv_terminate_destroy(mpv);
        // The end of mpv's first player gives FFmpeg its terminal log back.
        FFmpegLog::install();
    });
}

void MpvPlayer::command(const QStringList &args)
{
    QList<QByteArray> utf8;
    for (const QString &arg : args)
        utf8.append(arg.toUtf8());
    std::vector<const char *> argv;
    for (const QByteArray &arg : utf8)
        argv.push_back(arg.constData());
    argv.push_back(nullptr);
    mpv_command_async(m_mpv, 0, argv.data());
}

void MpvPlayer::onFileLoaded()
{
    // Whether there is a picture, then the audio track's channels, which
    // the demuxer already knows: the fold goes in before playback starts
    // (see start()). Asked without waiting: the player may be holding its
    // first picture until it is taken, and a question waited for here would
    // wait for that.
    mpv_get_property_async(m_mpv, TrackVideo, "current-tracks/video/id", MPV_FORMAT_INT64);
    mpv_get_property_async(m_mpv, TrackChannels, "current-tracks/audio/demux-channel-count", MPV_FORMAT_INT64);
    mpv_get_property_async(m_mpv, TrackLayout, "current-tracks/audio/demux-channels", MPV_FORMAT_STRING);
}

void MpvPlayer::onTrackReply(const mpv_event &event)
{
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const bool present = event.error >= 0 && property && property->format != MPV_FORMAT_NONE && property->data;
    if (event.reply_userdata == TrackVideo) {
        m_hasVideo = present;
        return;
    }
    if (event.reply_userdata == TrackChannels) {
        m_hasAudio = present;
        if (present)
            m_channels = int(*static_cast<int64_t *>(property->data));
        return;
    }
    if (present)
        m_layout = QString::fromUtf8(*static_cast<char **>(property->data));
    // Replies come in the order asked: this one is the last. A file of sound
    // alone plays; one with neither picture nor sound has nothing to play.
    if (!m_hasVideo && !m_hasAudio)
        fail(QStringLiteral("the file has neither video nor sound"));
    start();
}

void MpvPlayer::start()
{
    m_loaded = true;
    applyMonoFilter();
    if (const auto pending = std::exchange(m_pendingSeek, std::nullopt))
        seek(pending->first, pending->second);
    int flag = m_paused ? 1 : 0;
    mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::play()
{
    // Nothing runs behind the failure's text.
    if (!m_failure.isEmpty())
        return;
    // mpv stayed where it was while skim pictures showed.
    const std::optional<double> target = m_skimTarget;
    endSkimming();
    if (target)
        command({QStringLiteral("seek"), QString::number(*target, 'f', 6), QStringLiteral("absolute+exact")});
    if (m_atEnd) {
        // keep-open leaves the end paused; playing from there restarts.
        m_atEnd = false;
        command({QStringLiteral("seek"), QStringLiteral("0"), QStringLiteral("absolute+exact")});
    }
    int flag = 0;
    if (m_loaded)
        mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
    if (m_paused) {
        m_paused = false;
        emit playingChanged(true);
    }
}

void MpvPlayer::pause()
{
    int flag = 1;
    if (m_loaded)
        mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
    if (!m_paused) {
        m_paused = true;
        emit playingChanged(false);
    }
}

void MpvPlayer::seek(double seconds, SeekMode mode)
{
    if (!std::isfinite(seconds))
        return;
    m_atEnd = false;
    if (!m_loaded) {
        m_pendingSeek = std::make_pair(seconds, mode);
        return;
    }
    if (mode == SeekMode::Approximate)
        measureKeyframeGap();
    if (mode == SeekMode::Approximate && !m_keyframeSeeks && m_paused && !m_skimFailed) {
        skim(seconds);
        return;
    }
    endSkimming();
    const bool keyframes = mode == SeekMode::Approximate && m_keyframeSeeks;
    command({QStringLiteral("seek"), QString::number(seconds, 'f', 6),
             keyframes ? QStringLiteral("absolute+keyframes") : QStringLiteral("absolute+exact")});
}

void MpvPlayer::measureKeyframeGap()
{
    if (std::exchange(m_gapMeasured, true))
        return;
    thenOnGuiThread(QtConcurrent::run(&workPool(), [path = m_path] { return keyframeGapOf(path); }), this,
                    [this](double gap) { m_keyframeSeeks = gap > 0 && gap <= kApproximateTolerance; });
}

void MpvPlayer::skim(double seconds)
{
    m_skimTarget = seconds;
    if (!m_skim)
        m_skim = std::make_shared<SkimWorker>(m_path, this);
    // The skim decoder's pictures come upright.
    m_skim->request({seconds, renderSize(uprightSize(), m_cover), m_skimGeneration});
}

void MpvPlayer::endSkimming()
{
    ++m_skimGeneration;
    m_skimTarget.reset();
    if (m_skim)
        m_skim->cancel();
}

void MpvPlayer::onSkimPicture(quint64 generation, double seconds, const QImage &picture)
{
    if (generation != m_skimGeneration)
        return;
    if (picture.isNull()) {
        // The decoder cannot read the file: mpv seeks from now on.
        m_skimFailed = true;
        if (m_skimTarget)
            seek(*m_skimTarget, SeekMode::Approximate);
        return;
    }
    m_frame = picture;
    m_position = seconds;
    emit positionChanged(seconds);
    emit frameChanged();
}

void MpvPlayer::setEndTime(std::optional<double> seconds)
{
    // "end" is read on every turn of mpv's play loop, so a change applies
    // to the file already loading.
    const QByteArray value = seconds && std::isfinite(*seconds) ? QByteArray::number(*seconds, 'f', 6)
                                                                : QByteArrayLiteral("none");
    const char *text = value.constData();
    mpv_set_property_async(m_mpv, 0, "end", MPV_FORMAT_STRING, &text);
}

void MpvPlayer::setFrameCover(const QSize &size)
{
    if (size == m_cover)
        return;
    m_cover = size;
    if (m_skimTarget) {
        skim(*m_skimTarget);
        return;
    }
    // The next picture comes at the new size; a paused one is drawn again.
    if (!m_frame.isNull())
        QMetaObject::invokeMethod(this, [this] { renderFrame(true); }, Qt::QueuedConnection);
}

QSize MpvPlayer::renderSize(const QSize &video, const QSize &cover)
{
    if (video.isEmpty())
        return video;
    // Never larger than the largest picture drawn, whatever the shape.
    const QSize largest(kLargestSide, kLargestSide);
    const QSize whole = video.boundedTo(largest) == video
        ? video
        : video.scaled(largest, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (cover.isEmpty())
        return whole;
    const QSize scaled = whole.scaled(cover, Qt::KeepAspectRatioByExpanding);
    if (scaled.width() >= whole.width() || scaled.height() >= whole.height())
        return whole;
    return scaled.expandedTo(QSize(1, 1));
}

void MpvPlayer::setMuted(bool muted)
{
    int flag = muted ? 1 : 0;
    mpv_set_property_async(m_mpv, 0, "mute", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::setMonoFold(bool on)
{
    if (m_mono == on)
        return;
    m_mono = on;
    applyMonoFilter();
}

QString MpvPlayer::monoFilter(int channels, const QString &layout)
{
    const QString graph = MonoAudioTap::filterGraph(channels, layout);
    return graph.isEmpty() ? QString() : QStringLiteral("@mono:lavfi=[%1]").arg(graph);
}

void MpvPlayer::applyMonoFilter(bool wait)
{
    const QString filter = m_mono ? monoFilter(m_channels, m_layout) : QString();
    if (filter == m_appliedFilter)
        return;
    m_appliedFilter = filter;
    const QByteArray utf8 = filter.toUtf8();
    const char *value = utf8.constData();
    if (wait)
        mpv_set_property(m_mpv, "af", MPV_FORMAT_STRING, &value);
    else
        mpv_set_property_async(m_mpv, 0, "af", MPV_FORMAT_STRING, &value);
}

void MpvPlayer::drainEvents()
{
    m_eventsPosted = false;
    while (true) {
        mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_FILE_LOADED)
            onFileLoaded();
        if (event->event_id == MPV_EVENT_GET_PROPERTY_REPLY && event->reply_userdata >= TrackVideo
            && event->reply_userdata <= TrackLayout)
            onTrackReply(*event);
        if (event->event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            if (end && end->reason == MPV_END_FILE_REASON_ERROR)
                fail(QString::fromUtf8(mpv_error_string(end->error)));
        }
        if (event->event_id != MPV_EVENT_PROPERTY_CHANGE)
            continue;
        const auto *property = static_cast<mpv_event_property *>(event->data);
        const bool present = property->format != MPV_FORMAT_NONE && property->data;
        switch (event->reply_userdata) {
        case TimePos:
            // While skim pictures show, the position is the skim target.
            if (present && !m_skimTarget) {
                m_position = *static_cast<double *>(property->data);
                emit positionChanged(m_position);
            }
            break;
        case Duration:
            if (present) {
                const double seconds = *static_cast<double *>(property->data);
                if (std::isfinite(seconds) && seconds > 0 && m_statedDuration == 0) {
                    m_statedDuration = seconds;
                    announceDuration();
                }
            }
            break;
        case Pause:
            // Before the file is loaded the held start is no pause of ours.
            if (present && m_loaded) {
                const bool paused = *static_cast<int *>(property->data) != 0;
                if (paused != m_paused) {
                    m_paused = paused;
                    emit playingChanged(!paused);
                }
            }
            break;
        case Width:
            if (present)
                m_videoSize.setWidth(int(*static_cast<int64_t *>(property->data)));
            break;
        case Height:
            if (present)
                m_videoSize.setHeight(int(*static_cast<int64_t *>(property->data)));
            break;
        // While no audio is decoded the parameters are unavailable: the
        // fold set from the probe stays until real ones arrive.
        case Channels:
            if (present) {
                m_channels = int(*static_cast<int64_t *>(property->data));
                applyMonoFilter();
            }
            break;
        case Layout:
            if (present) {
                m_layout = QString::fromUtf8(*static_cast<char **>(property->data));
                applyMonoFilter();
            }
            break;
        case EofReached:
            if (present && *static_cast<int *>(property->data) != 0 && !m_atEnd) {
                m_atEnd = true;
                emit reachedEnd();
            }
            break;
        default:
            break;
        }
    }
    redrawWhenReady();
}

void MpvPlayer::announceDuration()
{
    if (m_duration != 0 || m_statedDuration <= 0 || !m_dataEndRead)
        return;
    const double seconds = m_dataEnd && *m_dataEnd > 0 ? std::min(*m_dataEnd, m_statedDuration) : m_statedDuration;
    m_duration = seconds;
    emit durationLoaded(seconds);
}

void MpvPlayer::onGeometryRead(const QSize &size, const QTransform &turn)
{
    m_readSize = size;
    const std::optional<QTransform> exact = exactTurn(turn);
    if (!exact)
        qCWarning(lcPlayer) << m_path << "a display matrix other than quarter turns and mirrors is shown unturned";
    m_turn = exact.value_or(QTransform());
    redrawWhenReady();
}

void MpvPlayer::redrawWhenReady()
{
    if (videoSize().isEmpty() || !m_turn)
        return;
    // A picture held back for its size and turn, or one drawn at a size
    // mpv has since corrected.
    const bool resized = !m_frame.isNull() && !m_skimTarget && m_drawnSize != renderSize(uprightSize(), m_cover);
    if (m_pictureWaiting || resized)
        renderFrame(true);
}

void MpvPlayer::renderFrame(bool redraw)
{
    if (!redraw)
        m_renderPosted = false;
    const bool fresh = mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME;
    if (!fresh && !redraw)
        return;
    // After a failure pictures are still taken, unseen, so mpv goes on.
    if (!m_failure.isEmpty()) {
        if (fresh)
            releasePicture(m_render);
        return;
    }
    // The first picture comes before the events telling its size, and the
    // player holds those back until the picture is taken (or 0.2 s pass);
    // the size read from the file is usually known by then. Should neither
    // size nor turn be known yet, the picture is taken unseen at once and
    // drawn again as soon as both are (see redrawWhenReady()).
    if (videoSize().isEmpty() || !m_turn) {
        if (fresh) {
            releasePicture(m_render);
            m_pictureWaiting = true;
        }
        return;
    }
    m_pictureWaiting = false;
    // A picture of mpv's from before the skim: taken unseen.
    if (m_skimTarget) {
        if (fresh)
            releasePicture(m_render);
        return;
    }
    // Converting the whole picture costs most of a frame's time on the GUI
    // thread: a small viewer gets a small picture. mpv draws it in the
    // file's coded orientation (see the constructor), turned upright here.
    const QSize upright = renderSize(uprightSize(), m_cover);
    QImage image(swapsSides(*m_turn) ? upright.transposed() : upright, QImage::Format_RGB32);
    // What mpv's software renderer asserts on rather than refuses: the
    // picture must exist and each row must hold a whole row of pixels.
    if (image.isNull() || image.width() < 1 || image.height() < 1
        || size_t(image.bytesPerLine()) < size_t(image.width()) * 4 || image.bytesPerLine() % 4 != 0) {
        releasePicture(m_render);
        fail(QStringLiteral("no picture of %1x%2 can be made").arg(image.width()).arg(image.height()));
        return;
    }
    int size[2] = {image.width(), image.height()};
    size_t stride = size_t(image.bytesPerLine());
    // Format_RGB32 is 0xffRRGGBB per pixel: "bgr0" in memory order on the
    // little-endian machines we build for.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "bgr0 is Format_RGB32 only on little-endian machines");
    char format[] = "bgr0";
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // A picture refused is refused again next time (the video's format
    // cannot be converted, or the size was wrong): the view says so.
    if (const int status = mpv_render_context_render(m_render, params); status < 0) {
        fail(QStringLiteral("a picture of %1x%2 was not drawn: %3")
                 .arg(size[0])
                 .arg(size[1])
                 .arg(QString::fromUtf8(mpv_error_string(status))));
        return;
    }
    m_drawnSize = upright;
    m_frame = shown(std::move(image), *m_turn);
    emit frameChanged();
}

QSize MpvPlayer::uprightSize() const
{
    return m_turn && swapsSides(*m_turn) ? videoSize().transposed() : videoSize();
}

void MpvPlayer::fail(const QString &cause)
{
    if (!m_failure.isEmpty())
        return;
    qCWarning(lcPlayer) << m_path << cause;
    m_failure = kFailureText;
    // Nothing runs behind the failure's text: mpv stops where it is.
    int flag = 1;
    mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
    const bool wasPlaying = !m_paused;
    m_paused = true;
    emit failed();
    if (wasPlaying)
        emit playingChanged(false);
}

double MpvPlayer::keyframeGapOf(const QString &path)
{
    // Kept per file, so a clip skimmed again, or stepped back to in the
    // quick preview, is not read again.
    static FileFacts<double> known;
    return known.get(path, &MpvPlayer::largestKeyframeGap);
}

std::optional<double> MpvPlayer::dataEndOf(const QString &path)
{
    static FileFacts<std::optional<double>> known;
    return known.get(path, [](const QString &file) { return dataEnd(file); });
}

double MpvPlayer::largestKeyframeGap(const QString &path)
{
    const ffmpeg::FormatContext format = ffmpeg::openInput(path);
    if (!format)
        return 0;
    AVFormatContext *context = format.get();
    double gap = 0;
    {
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) {
            AVStream *stream = context->streams[index];
            const int count = avformat_index_get_entries_count(stream);
            std::optional<int64_t> previous;
            int keyframes = 0;
            for (int i = 0; i < count; ++i) {
                const AVIndexEntry *entry = avformat_index_get_entry(stream, i);
                if (!entry || !(entry->flags & AVINDEX_KEYFRAME))
                    continue;
                ++keyframes;
                if (previous)
                    gap = std::max(gap, double(entry->timestamp - *previous) * av_q2d(stream->time_base));
                previous = entry->timestamp;
            }
            if (keyframes < 2 || count < 2)
                gap = 0;
        }
    }
    return gap;
}

} // namespace frondel
