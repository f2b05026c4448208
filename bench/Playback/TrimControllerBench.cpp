// The clip page's two costs on a 10 s 1080p H.264 clip (30 fps, a keyframe
// every second, AAC sound), on the real libmpv player:
//
// - Skim/<mode>: 100 positions swept across the clip, each until the
//   player's next picture arrives. /approximate goes through
//   TrimController::skim (what the pointer over the filmstrip does);
//   /exact makes an exact seek to each position through the same player;
//   /keyframes is skim with approximate seeks
//   forced onto keyframes whatever the GOP, to weigh that choice (here it
//   lands up to a second from its target, where 0.1 s is allowed). The
//   time is from each seek to its picture only; the counter gives it per
//   position. With keyframes a second apart, /approximate is answered by
//   the player's skim decoder (decoding on from the last picture, or from
//   the pictures it kept of the current group) rather than by mpv; its
//   pictures are full size here, as no viewer sets a smaller cover. (The
//   position reported is the target in both ways, so the landing error
//   cannot be read back from the player here; the skim decoder's own tests
//   check it.)
// - SkimBare: the same sweep as exact seeks on a bare libmpv handle
//   (BareMpv.h), each until its picture is drawn at full size: what a
//   program on libmpv alone does. Goal: approximate ≤ 0.5× of the exact
//   seeks, the player's and the bare handle's alike.
// - Filmstrip/controller: the controller's 12 filmstrip frames, from the
//   duration arriving to the strip being published, each checked to be
//   120 px wide; Filmstrip/ffmpeg-cli: the one ffmpeg command a person
//   runs for 12 evenly spaced pictures of the clip, scaled to 120 px wide
//   (`-vf fps=12/10,scale=120:-2 -frames:v 12`; goal: the controller not
//   slower). Twelve separate `ffmpeg -ss t -frames:v 1` runs, each paying
//   for its start, are several times slower.
//
// The clip is encoded once and kept in
// ${XDG_CACHE_HOME:-~/.cache}/frondel/bench/skim-1080p.mp4, outside the
// clone.
//
//   cmake --build <dir> --target TrimControllerBench && <dir>/bin/TrimControllerBench
#include "Playback/MpvPlayer.h"
#include "Playback/TrimController.h"
#include "../BareMpv.h"
#include "../BenchHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace frondel;

namespace {

constexpr double kClipSeconds = 10;
constexpr int kSkimPositions = 100;

QString g_clip;

bool ffmpeg(const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.setProgram(QStringLiteral("ffmpeg"));
    p.setArguments(QStringList{QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                               QStringLiteral("error")}
                   + args);
    if (!out)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = p.readAllStandardOutput();
    return ok;
}

bool makeClip()
{
    const QString cache = qEnvironmentVariableIsSet("XDG_CACHE_HOME")
        ? qEnvironmentVariable("XDG_CACHE_HOME")
        : QDir::homePath() + QStringLiteral("/.cache");
    g_clip = cache + QStringLiteral("/frondel/bench/skim-1080p.mp4");
    if (QFileInfo(g_clip).size() > 0)
        return true;
    QDir().mkpath(QFileInfo(g_clip).path());
    const QString partial = g_clip + QStringLiteral(".part.mp4");
    std::fprintf(stderr, "Encoding the 1080p clip once into %s …\n", qPrintable(g_clip));
    if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kClipSeconds),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kClipSeconds),
                 QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                 QStringLiteral("veryfast"), QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-pix_fmt"),
                 QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), partial}))
        return false;
    return QFile::rename(partial, g_clip);
}

// Runs the event loop until `done` holds; false after 30 s.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
    }
    return true;
}

// Sweeps of kSkimPositions positions over `duration`, one per iteration,
// alternating direction as a pointer going back and forth (the way back lies
// between the way out's positions, so no target repeats the one before it).
// Each position is timed from `seek(target)` until `shown()` says its
// picture is there; false when one never came.
bool sweep(benchmark::State &state, double duration, const std::function<void(double)> &seek,
           const std::function<bool()> &shown)
{
    double perPosition = 0;
    bool forward = true;
    QElapsedTimer clock;
    for (auto _ : state) {
        qint64 timed = 0;
        for (int i = 0; i < kSkimPositions; ++i) {
            const double step = forward ? i + 0.25 : kSkimPositions - 1 - i + 0.75;
            clock.start();
            seek(step * duration / kSkimPositions);
            if (!bench::expect(state, shown(), QStringLiteral("no picture after a seek")))
                return false;
            timed += clock.nsecsElapsed();
        }
        forward = !forward;
        state.SetIterationTime(double(timed) / 1e9);
        perPosition += double(timed) / 1e6 / kSkimPositions;
    }
    state.counters["ms_per_position"] = state.iterations() ? perPosition / double(state.iterations()) : 0;
    return true;
}

enum class SkimMode { Approximate, Exact, Keyframes };

void Skim(benchmark::State &state)
{
    const auto mode = SkimMode(state.range(0));
    TrimController trim;
    trim.setModifierSource([] { return Qt::KeyboardModifiers(); });
    trim.setSkimmingEnabled(true);
    trim.setCurrentURL(g_clip);
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    options.startPaused = true;
    if (mode == SkimMode::Keyframes)
        options.keyframeSeeks = true;
    auto *player = new MpvPlayer(g_clip, options);
    trim.install(player);
    player->pause();
    if (!spinUntil([&] { return trim.duration() > 0 && !player->frame().isNull(); })) {
        state.SkipWithError("the player never showed the clip");
        return;
    }
    int frames = 0;
    QObject::connect(player, &PlayerBackend::frameChanged, [&frames] { ++frames; });
    int before = 0;
    sweep(
        state, trim.duration(),
        [&](double target) {
            before = frames;
            if (mode == SkimMode::Exact)
                player->seek(target, PlayerBackend::SeekMode::Exact);
            else
                trim.skim(target);
        },
        [&] { return spinUntil([&] { return frames > before; }); });
    trim.endSkim();
}

void SkimBare(benchmark::State &state)
{
    bench::BareMpv mpv(g_clip, QSize(1920, 1080));
    if (!bench::expect(state, mpv.waitForPicture(30000), QStringLiteral("the bare handle never showed the clip")))
        return;
    sweep(
        state, kClipSeconds, [&](double target) { mpv.seekExact(target); },
        [&] { return mpv.waitForPicture(30000); });
}

// A player that only knows the clip's duration: enough for the controller
// to make its filmstrip.
class DurationOnlyPlayer final : public PlayerBackend
{
public:
    explicit DurationOnlyPlayer(QString path) : m_path(std::move(path)) {}
    QString path() const override { return m_path; }
    void play() override {}
    void pause() override {}
    bool isPaused() const override { return true; }
    void seek(double, SeekMode) override {}
    double position() const override { return 0; }
    double duration() const override { return kClipSeconds; }
    void setMonoFold(bool on) override { m_mono = on; }
    bool monoFold() const override { return m_mono; }
    void setMuted(bool) override {}
    QImage frame() const override { return {}; }
    void setEndTime(std::optional<double>) override {}

private:
    QString m_path;
    bool m_mono = false;
};

void FilmstripController(benchmark::State &state)
{
    int width = 0;
    for (auto _ : state) {
        TrimController trim;
        trim.setCurrentURL(g_clip);
        trim.install(new DurationOnlyPlayer(g_clip));
        // Every frame in place (frames show one by one as they are made).
        if (!spinUntil([&] {
                const QList<QImage> &frames = trim.filmstrip();
                return frames.size() == TrimController::kFilmstripFrames
                    && std::none_of(frames.begin(), frames.end(), [](const QImage &f) { return f.isNull(); });
            })) {
            state.SkipWithError("the filmstrip never came");
            return;
        }
        width = trim.filmstrip().first().width();
        for (const auto &frame : trim.filmstrip()) {
            if (!bench::expect(state, frame.width() == TrimController::kFilmstripWidth,
                               QStringLiteral("a filmstrip frame is %1 px wide").arg(frame.width())))
                return;
        }
    }
    state.counters["frame_width"] = width;
}

void FilmstripFfmpegCli(benchmark::State &state)
{
    const int count = TrimController::kFilmstripFrames;
    QTemporaryDir folder;
    const QString pattern = folder.filePath(QStringLiteral("frame-%02d.bmp"));
    for (auto _ : state) {
        if (!ffmpeg({QStringLiteral("-i"), g_clip, QStringLiteral("-vf"),
                     QStringLiteral("fps=%1/%2,scale=%3:-2")
                         .arg(count)
                         .arg(kClipSeconds)
                         .arg(TrimController::kFilmstripWidth),
                     QStringLiteral("-frames:v"), QString::number(count), pattern})) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.PauseTiming();
        for (int i = 1; i <= count; ++i) {
            const QString output = folder.filePath(QStringLiteral("frame-%1.bmp").arg(i, 2, 10, QLatin1Char('0')));
            const QImage frame(output);
            if (!bench::expect(state, frame.width() == TrimController::kFilmstripWidth,
                               QStringLiteral("ffmpeg's picture %1 is %2 px wide").arg(i).arg(frame.width())))
                return;
            QFile::remove(output);
        }
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(Skim)->ArgName("mode")->Arg(int(SkimMode::Approximate))->Arg(int(SkimMode::Exact))
    ->Arg(int(SkimMode::Keyframes))->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(SkimBare)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(FilmstripController)->Name("Filmstrip/controller")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(FilmstripFfmpegCli)->Name("Filmstrip/ffmpeg-cli")->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char **argv)
{
    // The clip stays in the real cache; settings the controller writes
    // (skimming on) go to a folder of this run.
    frondel::bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    if (!makeClip()) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    using frondel::bench::Goal;
    using frondel::bench::measure;
    measure("Skim: 100 approximate positions, against the player's exact seeks", "Skim/mode:0", "Skim/mode:1",
            Goal::within(0.5));
    measure("Skim: 100 approximate positions, against exact seeks of bare libmpv", "Skim/mode:0", "SkimBare",
            Goal::within(0.5));
    measure("Filmstrip: 12 frames, against one ffmpeg command", "Filmstrip/controller", "Filmstrip/ffmpeg-cli",
            Goal::within(1.0));
    return frondel::bench::run(argc, argv);
}
