// How long a preview takes to show its first picture of a 1080p H.264 clip,
// beside a bare libmpv handle with the same options opening the same file
// to its first picture, in the same run (goal: at most 1.2× the bare one).
//
// - HoverFirstFrame/<ranged>/<new file>: from the moment the 350 ms arm
//   fires (the grid makes the card's HoverPreviewView over a 200 × 200
//   square) to its first frame: the playability check off the GUI thread,
//   the player, the first picture (rendered at the square's size); ranged
//   0 a clip without a hover range (from its start), 1 one with a range
//   from 0.5 s (an exact start there); new file 1: each time a file never
//   hovered before (a new link to one of the clips), so the playability
//   check runs, 0: the three clips in turn, whose check is kept.
// - QuickStepFirstFrame: a quick-preview step to the next clip: the player
//   view loads the next file into its controller (detach, new player,
//   install) until the new player's first picture.
// - BareFirstFrame/<silent>/<from 0.5 s>: mpv_create with the same
//   options, loadfile, and the software renderer's first picture at the
//   quick preview's size; silent: without audio (as the hover preview),
//   else with the null audio output (as the quick preview); from 0.5 s: an
//   exact start there (as the ranged hover preview).
//
// Clips are made once with the ffmpeg command line (3 s, 1920 × 1080,
// x264, a keyframe a second, AAC sound). Offscreen platform, real libmpv.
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
#include <atomic>
#include <clocale>
#include <mpv/client.h>
#include <mpv/render.h>

namespace frondel {
namespace {

QTemporaryDir *g_dir = nullptr;

QString clipPath(int i) { return g_dir->filePath(QStringLiteral("clip%1.mp4").arg(i)); }

bool makeClip(const QString &path, int hue)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=1920x1080:rate=30,hue=h=%1").arg(hue), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000"),
                  QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                  QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-c:a"),
                  QStringLiteral("aac"), path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// Runs the event loop until `done` holds; false after 20 s.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
    return done();
}

void HoverFirstFrame(benchmark::State &state)
{
    QWidget host;
    host.resize(300, 300);
    host.show();
    const bool newFile = state.range(1) != 0;
    int i = 0;
    for (auto _ : state) {
        const std::optional<ClosedRange> range =
            state.range(0) != 0 ? std::optional<ClosedRange>(ClosedRange{0.5, 2.5}) : std::nullopt;
        QString path = clipPath(i % 3);
        if (newFile) {
            state.PauseTiming();
            // Numbered across runs: the library runs this function again
            // for each batch it times.
            static int links = 0;
            const QString link = g_dir->filePath(QStringLiteral("link%1.mp4").arg(links++));
            if (!QFile::link(path, link)) {
                state.ResumeTiming();
                state.SkipWithError("no link could be made");
                break;
            }
            path = link;
            state.ResumeTiming();
        }
        ++i;
        auto *view = new HoverPreviewView(path, range, QStringLiteral("A"), &host);
        // Placed over a card's square at once, as the grid does.
        view->setGeometry(0, 0, 200, 200);
        if (!spinUntil([view] { return view->hasFrame(); })) {
            state.SkipWithError("the hover preview showed no picture");
            delete view;
            break;
        }
        state.PauseTiming();
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void QuickStepFirstFrame(benchmark::State &state)
{
    TrimController controller;
    controller.setPausesOnScrub(false);
    PreviewPlayerView view(controller);
    view.resize(760, 600);
    view.show();
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    PreviewPlayerView::setPlayerFactory([&](const QString &path) -> PlayerBackend * { return new MpvPlayer(path, options); });
    int i = 0;
    for (auto _ : state) {
        const QString path = clipPath(i % 3);
        view.load(path, QString::number(i));
        ++i;
        // The previous clip's player stays until the load's turn comes.
        if (!spinUntil([&] {
                return controller.player() && controller.player()->path() == path
                    && !controller.player()->frame().isNull();
            })) {
            state.SkipWithError("the quick preview showed no picture of the next clip");
            break;
        }
    }
    PreviewPlayerView::setPlayerFactory(nullptr);
}

// A bare handle: the options MpvPlayer sets, loadfile, first rendered frame.
void BareFirstFrame(benchmark::State &state)
{
    const bool silent = state.range(0) != 0;
    const bool fromHalf = state.range(1) != 0;
    int i = 0;
    for (auto _ : state) {
        mpv_handle *mpv = bench::handleWithPlayerOptions();
        mpv_set_option_string(mpv, "cache-pause", "no");
        if (silent)
            mpv_set_option_string(mpv, "aid", "no");
        if (fromHalf) {
            // As a hover range starting at 0.5 s: an exact start.
            mpv_set_option_string(mpv, "start", "0.5");
            mpv_set_option_string(mpv, "hr-seek", "absolute");
        }
        mpv_initialize(mpv);
        std::atomic_bool updated{false};
        mpv_render_context *render = bench::softwareRenderContext(mpv, &updated);
        const QByteArray path = clipPath(i++ % 3).toUtf8();
        const char *cmd[] = {"loadfile", path.constData(), nullptr};
        mpv_command(mpv, cmd);
        std::vector<char> pixels;
        bool shown = false;
        QElapsedTimer timer;
        timer.start();
        while (!shown && timer.elapsed() < 20000) {
            mpv_wait_event(mpv, 0.002);
            if (!updated.exchange(false))
                continue;
            if (!(mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME))
                continue;
            // Drawn at the quick preview's size, as a client drawing into a
            // window of known size does: asking the player for the video's
            // size would wait until this very picture is taken.
            shown = bench::drawInto(render, QSize(760, 600), pixels);
        }
        state.PauseTiming();
        mpv_render_context_set_update_callback(render, nullptr, nullptr);
        mpv_render_context_free(render);
        mpv_terminate_destroy(mpv);
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the bare handle showed no picture");
            break;
        }
    }
}

BENCHMARK(HoverFirstFrame)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BareFirstFrame)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(QuickStepFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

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
        if (!frondel::makeClip(frondel::clipPath(i), i * 60))
            return 1;
    }
    using frondel::bench::Goal;
    using frondel::bench::measure;
    measure("Hover preview: first picture, no range", "HoverFirstFrame/0/0", "BareFirstFrame/1/0", Goal::within(1.2));
    measure("Hover preview: first picture of a file never hovered", "HoverFirstFrame/0/1", "BareFirstFrame/1/0",
            Goal::within(1.2));
    measure("Hover preview: first picture of a range from 0.5 s", "HoverFirstFrame/1/0", "BareFirstFrame/1/1",
            Goal::within(1.2));
    measure("Quick preview: step to the next clip", "QuickStepFirstFrame", "BareFirstFrame/0/0", Goal::within(1.2));
    return frondel::bench::run(argc, argv);
}
