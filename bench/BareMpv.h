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

class BareMpv
{
public:
    BareMpv(const QString &path, QSize size) : m_size(size)
    {
        std::setlocale(LC_NUMERIC, "C");
        m_mpv = mpv_create();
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
                                                                          {"ao", "null"},
                                                                          {"pause", "yes"}})
            mpv_set_option_string(m_mpv, name, value);
        mpv_initialize(m_mpv);
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_create(&m_render, m_mpv, params);
        mpv_render_context_set_update_callback(
            m_render, [](void *flag) { static_cast<std::atomic_bool *>(flag)->store(true); }, &m_updated);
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
    bool draw()
    {
        int size[2] = {m_size.width(), m_size.height()};
        size_t stride = size_t(size[0]) * 4;
        m_pixels.resize(stride * size_t(size[1]));
        char format[] = "bgr0";
        int block = 0;
        mpv_render_param sw[] = {{MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, m_pixels.data()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
        return mpv_render_context_render(m_render, sw) >= 0;
    }

    QSize m_size;
    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    std::atomic_bool m_updated{false};
    bool m_restarted = false; // the load or the last seek has finished
    bool m_drawn = false;     // a picture was drawn since it was asked for
    std::vector<char> m_pixels;
};

} // namespace frondel::bench
