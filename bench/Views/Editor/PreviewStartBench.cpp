// How long a preview takes to show its first picture of a 1080p H.264 clip,
// beside a bare libmpv handle opening the same file to its first picture
// (goal: at most 1.2× the bare one). The machine these run on is shared and
// its load moves, so each pair is timed back to back, in alternating order,
// and a measure compares the medians of the pairs of one run.
//
// The bare handle is what a program using libmpv alone would do to show
// the same picture: mpv_create with the options our player sets, loadfile,
// and the software renderer's first picture drawn at the size ours draws
// it (the renderer's work grows with that size), its wait woken by the
// render update as our event loop is.
//
// - HoverFirstFrame/<ranged>/<new file>: from the moment the 350 ms arm
//   fires (the grid makes the card's HoverPreviewView over a 200 × 200
//   square) to its first frame: the playability check off the GUI thread,
//   the player, the first picture (rendered at the square's size); ranged
//   0 a clip without a hover range (from its start), 1 one with a range
//   from 0.5 s (an exact start there); new file 1: each time a file never
//   hovered before (a new link to one of the clips), so the playability
//   check runs, 0: the three clips in turn, whose check is kept. Its pair:
//   a silent bare handle (from 0.5 s with an exact start when ranged).
// - QuickStepFirstFrame: a quick-preview step to the next clip: the player
//   view loads the next file into its controller (detach, new player,
//   install; the filmstrip starts once the duration is known) until the
//   new player's first picture. Its pair: a bare handle with sound going
//   to the null output, as the quick preview's.
// - QuickFilmstrip: the quick preview opening a 10 s clip with a keyframe
//   every 10 s (the encoder's default), from the load to the first frame of
//   its filmstrip in place (first_ms) and to the whole strip (whole_ms);
//   its pair: the hover preview's first picture of the same clip (hover_ms).
//
// Counters: ours_ms and bare_ms (or first_ms, whole_ms, hover_ms), the
// medians of the pairs; load, the machine's load average over the last
// minute when the run ended.
//
// Clips are made once with the ffmpeg command line (1920 × 1080, x264, AAC
// sound; 3 s with a keyframe a second, and the 10 s one). Offscreen
// platform, real libmpv.
#include "../../BareMpv.h"
#include "../../BenchHarness.h"
#include "Playback/HoverVideoPreview.h"
#include "Playback/MpvPlayer.h"
#include "Playback/TrimController.h"
#include "Views/Editor/HoverPreviewView.h"
#include "Views/Editor/PreviewPlayerView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <mpv/client.h>
#include <mpv/render.h>
#include <vector>

namespace frondel {
namespace {

QTemporaryDir *g_dir = nullptr;

const QSize kVideo(1920, 1080);
// The hover's square and the quick preview's window, in pixels (the
// offscreen platform draws at one pixel a point).
const QSize kSquare(200, 200);
const QSize kQuickWindow(760, 600);

QString clipPath(int i) { return g_dir->filePath(QStringLiteral("clip%1.mp4").arg(i)); }
QString longClipPath() { return g_dir->filePath(QStringLiteral("long.mp4")); }

// `seconds` of test picture at 1080p with a 440 Hz tone; a keyframe every
// `gop` frames.
bool makeClip(const QString &path, int hue, int seconds, int gop)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=1920x1080:rate=30,hue=h=%1").arg(hue), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000"),
                  QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                  QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-g"), QString::number(gop), QStringLiteral("-c:a"),
                  QStringLiteral("aac"), path});
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

// Runs the event loop until `done` holds; false after 20 s. The loop
// sleeps while no event comes, as the application's does: a loop that
// polls would take a core from the player it waits for.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    // Wakes the wait now and then, so the time limit holds.
    QTimer wake;
    wake.start(100);
    while (!done() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    return done();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

// Milliseconds from mpv_create to the first picture of `path` drawn at
// `size`, or -1 when none came: the options MpvPlayer sets (and the
// hover's "cache-pause=no"), loadfile, the first picture rendered.
double bareFirstPicture(const QString &path, bool silent, bool fromHalf, QSize size)
{
    QElapsedTimer timer;
    timer.start();
    mpv_handle *mpv = bench::handleWithPlayerOptions();
    // What the player sets besides: its own turning of the picture, and the
    // hover's playing on while the cache fills.
    mpv_set_option_string(mpv, "video-rotate", "no");
    mpv_set_option_string(mpv, "cache-pause", "no");
    if (silent)
        mpv_set_option_string(mpv, "aid", "no");
    if (fromHalf) {
        // As a hover range starting at 0.5 s: an exact start.
        mpv_set_option_string(mpv, "start", "0.5");
        mpv_set_option_string(mpv, "hr-seek", "absolute");
    }
    mpv_initialize(mpv);
    mpv_render_context *render = nullptr;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_create(&render, mpv, params);
    struct Wake
    {
        mpv_handle *mpv;
        std::atomic_bool updated{false};
    } wake{mpv};
    // The update wakes the wait below at once, as it posts to our event
    // loop at once.
    mpv_render_context_set_update_callback(
        render,
        [](void *context) {
            auto *w = static_cast<Wake *>(context);
            w->updated = true;
            mpv_wakeup(w->mpv);
        },
        &wake);
    const QByteArray file = path.toUtf8();
    const char *cmd[] = {"loadfile", file.constData(), nullptr};
    mpv_command(mpv, cmd);
    std::vector<char> pixels;
    bool shown = false;
    while (!shown && timer.elapsed() < 20000) {
        mpv_wait_event(mpv, 0.05);
        if (!wake.updated.exchange(false))
            continue;
        if (!(mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME))
            continue;
        // Drawn at the size the viewer shows, known beforehand: asking the
        // player for the video's size would wait until this very picture
        // is taken.
        shown = bench::drawInto(render, size, pixels);
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    mpv_render_context_set_update_callback(render, nullptr, nullptr);
    mpv_render_context_free(render);
    mpv_terminate_destroy(mpv);
    return shown ? elapsed : -1;
}

// Milliseconds from making the hover preview of `path` over a card's square
// to its first frame, or -1 when none came.
double hoverFirstPicture(QWidget &host, const QString &path, std::optional<ClosedRange> range)
{
    QElapsedTimer timer;
    timer.start();
    auto *view = new HoverPreviewView(path, range, QStringLiteral("A"), &host);
    // Placed over a card's square at once, as the grid does.
    view->setGeometry(QRect(QPoint(0, 0), kSquare));
    const bool shown = spinUntil([view] { return view->hasFrame(); });
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    delete view;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shown ? elapsed : -1;
}

// Times `ours` and `bare` back to back, each pair in the other order than
// the one before; false (and the benchmark stopped) when either failed.
bool timePair(benchmark::State &state, int pair, const std::function<double()> &ours,
              const std::function<double()> &bare, std::vector<double> &oursTimes, std::vector<double> &bareTimes)
{
    double o = 0, b = 0;
    if (pair % 2 == 0) {
        o = ours();
        b = bare();
    } else {
        b = bare();
        o = ours();
    }
    if (!bench::expect(state, o >= 0, QStringLiteral("our preview showed no picture"))
        || !bench::expect(state, b >= 0, QStringLiteral("the bare handle showed no picture")))
        return false;
    oursTimes.push_back(o);
    bareTimes.push_back(b);
    state.SetIterationTime((o + b) / 1e3);
    return true;
}

void report(benchmark::State &state, const std::vector<double> &ours, const std::vector<double> &bare)
{
    state.counters["ours_ms"] = median(ours);
    state.counters["bare_ms"] = median(bare);
    state.counters["load"] = loadAverage();
}

void HoverFirstFrame(benchmark::State &state)
{
    QWidget host;
    host.resize(300, 300);
    host.show();
    const bool ranged = state.range(0) != 0;
    const bool newFile = state.range(1) != 0;
    const std::optional<ClosedRange> range = ranged ? std::optional<ClosedRange>(ClosedRange{0.5, 2.5}) : std::nullopt;
    const QSize drawn = MpvPlayer::renderSize(kVideo, kSquare);
    std::vector<double> ours, bare;
    int i = 0;
    for (auto _ : state) {
        QString path = clipPath(i % 3);
        if (newFile) {
            // Numbered across runs: the library runs this function again
            // for each batch it times.
            static int links = 0;
            const QString link = g_dir->filePath(QStringLiteral("link%1.mp4").arg(links++));
            if (!bench::expect(state, QFile::link(path, link), QStringLiteral("no link could be made")))
                break;
            path = link;
        }
        if (!timePair(
                state, i++, [&] { return hoverFirstPicture(host, path, range); },
                [&] { return bareFirstPicture(path, true, ranged, drawn); }, ours, bare))
            break;
    }
    report(state, ours, bare);
}

void QuickStepFirstFrame(benchmark::State &state)
{
    TrimController controller;
    controller.setPausesOnScrub(false);
    PreviewPlayerView view(controller);
    view.resize(kQuickWindow);
    view.show();
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    PreviewPlayerView::setPlayerFactory(
        [&](const QString &path) -> PlayerBackend * { return new MpvPlayer(path, options); });
    const QSize drawn = MpvPlayer::renderSize(kVideo, kQuickWindow);
    std::vector<double> ours, bare;
    int i = 0;
    for (auto _ : state) {
        const QString path = clipPath(i % 3);
        const auto step = [&] {
            QElapsedTimer timer;
            timer.start();
            view.load(path, QString::number(i));
            // The previous clip's player stays until the load's turn comes.
            const bool shown = spinUntil([&] {
                return controller.player() && controller.player()->path() == path
                    && !controller.player()->frame().isNull();
            });
            return shown ? double(timer.nsecsElapsed()) / 1e6 : -1.0;
        };
        if (!timePair(state, i++, step, [&] { return bareFirstPicture(path, false, false, drawn); }, ours, bare))
            break;
    }
    PreviewPlayerView::setPlayerFactory(nullptr);
    report(state, ours, bare);
}

void QuickFilmstrip(benchmark::State &state)
{
    QWidget host;
    host.resize(300, 300);
    host.show();
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    PreviewPlayerView::setPlayerFactory(
        [&](const QString &path) -> PlayerBackend * { return new MpvPlayer(path, options); });
    const QString path = longClipPath();
    std::vector<double> first, whole, hover;
    int i = 0;
    for (auto _ : state) {
        const auto strip = [&] {
            // A new window's controller and view, as opening the quick
            // preview makes them.
            TrimController controller;
            PreviewPlayerView view(controller);
            view.resize(kQuickWindow);
            view.show();
            QElapsedTimer timer;
            timer.start();
            view.load(path, QStringLiteral("long"));
            const auto made = [&] {
                return std::count_if(controller.filmstrip().begin(), controller.filmstrip().end(),
                                     [](const QImage &frame) { return !frame.isNull(); });
            };
            const bool started = spinUntil([&] { return made() > 0; });
            const double firstMs = double(timer.nsecsElapsed()) / 1e6;
            const bool done = spinUntil([&] { return made() == TrimController::kFilmstripFrames; });
            const double wholeMs = double(timer.nsecsElapsed()) / 1e6;
            if (!started || !done)
                return -1.0;
            first.push_back(firstMs);
            whole.push_back(wholeMs);
            return firstMs;
        };
        std::vector<double> ours, bare;
        if (!timePair(state, i++, strip, [&] { return hoverFirstPicture(host, path, std::nullopt); }, ours, bare))
            break;
        hover.push_back(bare.front());
    }
    PreviewPlayerView::setPlayerFactory(nullptr);
    state.counters["first_ms"] = median(first);
    state.counters["whole_ms"] = median(whole);
    state.counters["hover_ms"] = median(hover);
    state.counters["load"] = loadAverage();
}

BENCHMARK(HoverFirstFrame)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(6);
BENCHMARK(QuickStepFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6);
BENCHMARK(QuickFilmstrip)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(10);

} // namespace
} // namespace frondel

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    frondel::bench::usePrivateSettings();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    frondel::g_dir = &dir;
    for (int i = 0; i < 3; ++i) {
        if (!frondel::makeClip(frondel::clipPath(i), i * 60, 3, 30))
            return 1;
    }
    // x264's default keyframe spacing (250 frames) leaves one keyframe in
    // 10 s: a strip made frame by frame from the start decodes it all over.
    if (!frondel::makeClip(frondel::longClipPath(), 200, 10, 250))
        return 1;
    using frondel::bench::Goal;
    using frondel::bench::measure;
    measure("Hover preview: first picture, no range", "HoverFirstFrame/0/0#ours_ms", "HoverFirstFrame/0/0#bare_ms",
            Goal::within(1.2), "ms");
    measure("Hover preview: first picture of a file never hovered", "HoverFirstFrame/0/1#ours_ms",
            "HoverFirstFrame/0/1#bare_ms", Goal::within(1.2), "ms");
    measure("Hover preview: first picture of a range from 0.5 s", "HoverFirstFrame/1/0#ours_ms",
            "HoverFirstFrame/1/0#bare_ms", Goal::within(1.2), "ms");
    measure("Quick preview: step to the next clip", "QuickStepFirstFrame#ours_ms", "QuickStepFirstFrame#bare_ms",
            Goal::within(1.2), "ms");
    measure("Quick preview: first filmstrip frame of a 10 s clip, beside the hover's first picture",
            "QuickFilmstrip#first_ms", "QuickFilmstrip#hover_ms", Goal::within(1.0), "ms");
    return frondel::bench::run(argc, argv);
}
