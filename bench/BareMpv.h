#pragma once
// A bare libmpv handle on one file: the options the player sets (no
// configuration, the software renderer, no hardware decoding, kept open,
// dropped frames while seeking exactly, silent output), paused, each
// picture drawn into memory at a given size. What a program showing the
// file with libmpv alone does: the baseline of the benchmarks that time
// our player.
//
// One thread (the one that made it); waits by polling mpv's events.
#include <QByteArray>
#include <QElapsedTimer>
#include <QSize>
#include <QString>

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <clocale>
#include <initializer_list>
#include <utility>
#include <vector>

namespace frondel::bench {

// A new handle, not yet initialised, with the options the player sets: no
// configuration, no terminal or key bindings, the libmpv output, no
// hardware decoding, kept open at the end, frames dropped while seeking
// exactly, no audio picture, no timing offset, silent output. (libmpv
// refuses to make a handle unless numbers are read the C way.)
inline mpv_handle *handleWithPlayerOptions()
{
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *mpv = mpv_create();
    for (const auto &[name, value] :
         std::initializer_list<std::pair<const char *, const char *>>{{"config", "no"},
                                                                      {"terminal", "no"},
                                                                      {"input-default-bindings", "no"},
                                                                      {"vo", "libmpv"},
                                                                      {"hwdec", "no"},
                                                                      {"keep-open", "yes"},
                                                                      {"hr-seek-framedrop", "yes"},
                                                                      {"audio-display", "no"},
                                                                      {"video-timing-offset", "0"},
                                                                      {"ao", "null"}})
        mpv_set_option_string(mpv, name, value);
    return mpv;
}

// The software render context of an initialised handle; `updated` is set
// from mpv's thread whenever a new picture may be taken. Free it with
// mpv_render_context_free after clearing its callback.
inline mpv_render_context *softwareRenderContext(mpv_handle *mpv, std::atomic_bool *updated)
{
    mpv_render_context *render = nullptr;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_create(&render, mpv, params);
    mpv_render_context_set_update_callback(
        render, [](void *flag) { static_cast<std::atomic_bool *>(flag)->store(true); }, updated);
    return render;
}

// Draws the current picture at `size` into `pixels` (BGR0, resized to
// fit), without waiting for its display time; false when mpv refused.
inline bool drawInto(mpv_render_context *render, QSize size, std::vector<char> &pixels)
{
    int extent[2] = {size.width(), size.height()};
    size_t stride = size_t(extent[0]) * 4;
    pixels.resize(stride * size_t(extent[1]));
    char format[] = "bgr0";
    int block = 0;
    mpv_render_param sw[] = {{MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                             {MPV_RENDER_PARAM_SW_SIZE, extent},
                             {MPV_RENDER_PARAM_SW_FORMAT, format},
                             {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                             {MPV_RENDER_PARAM_SW_POINTER, pixels.data()},
                             {MPV_RENDER_PARAM_INVALID, nullptr}};
    return mpv_render_context_render(render, sw) >= 0;
}

class BareMpv
{
public:
    BareMpv(const QString &path, QSize size) : m_size(size)
    {
        m_mpv = handleWithPlayerOptions();
        mpv_set_option_string(m_mpv, "pause", "yes");
        mpv_initialize(m_mpv);
        m_render = softwareRenderContext(m_mpv, &m_updated);
        const QByteArray file = path.toUtf8();
        const char *load[] = {"loadfile", file.constData(), nullptr};
        mpv_command(m_mpv, load);
    }
    ~BareMpv()
    {
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
        mpv_terminate_destroy(m_mpv);
    }
    BareMpv(const BareMpv &) = delete;
    BareMpv &operator=(const BareMpv &) = delete;

    // Asks for the picture at `seconds`, exactly.
    void seekExact(double seconds)
    {
        const QByteArray at = QByteArray::number(seconds, 'f', 6);
        const char *seek[] = {"seek", at.constData(), "absolute+exact", nullptr};
        m_restarted = false;
        m_drawn = false;
        mpv_command(m_mpv, seek);
    }

    // Waits until mpv has finished loading or seeking and the picture it
    // then shows is drawn; false after `timeoutMs`.
    bool waitForPicture(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            const mpv_event *event = mpv_wait_event(m_mpv, 0.002);
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART)
                m_restarted = true;
            // Every picture mpv hands over is taken (it waits for that
            // before it hands over the next); the wait ends once the load or
            // seek has finished and a picture came after it was asked for,
            // whichever of the two mpv reports first.
            if (m_updated.exchange(false) && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
                m_drawn = draw() || m_drawn;
            if (m_restarted && m_drawn)
                return true;
        }
        return false;
    }

private:
    bool draw() { return drawInto(m_render, m_size, m_pixels); }

    QSize m_size;
    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    std::atomic_bool m_updated{false};
    bool m_restarted = false; // the load or the last seek has finished
    bool m_drawn = false;     // a picture was drawn since it was asked for
    std::vector<char> m_pixels;
};

} // namespace frondel::bench
