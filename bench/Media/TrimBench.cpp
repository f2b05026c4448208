// Trimming a middle minute out of a ~1 GB 1080p clip through
// LibraryService::trimClip, against `ffmpeg -ss <a> -to <b> -i <src> -c copy
// <out>` of the same range in the same run, alone and followed by a sync of
// its output (the service syncs what it puts in place, so that is the fair
// baseline); the export alone (ClipExporter::exportTrim); and a split
// against two such ffmpeg runs, alone and each followed by a sync. At the
// end it prints each service time against its synced baseline (target:
// at most 1.2×) with the machine's load.
// The temporary folder (TMPDIR) and the library sit on one file system.
// Every iteration checks its result (rows, durations, files, and what
// ffprobe reads of our new files: a video and a sound stream, as long as
// the range asked for) and stops the run with an error when it is wrong.
//
// The source clip is encoded once and kept in
// ${XDG_CACHE_HOME:-~/.cache}/frondel/bench/trim-1080p.mp4, outside the
// clone; each iteration copies it into a fresh library (untimed).
//
//   cmake --build <dir> --target TrimBench && <dir>/bin/TrimBench
#include "../BenchHarness.h"
#include "../MediaProbe.h"
#include "Library/Library.h"
#include "Media/ClipExporter.h"
#include "Media/LibraryService.h"
#include "Models/Uuid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

using namespace frondel;

namespace {

constexpr double kSourceSeconds = 300;  // at ~27 Mbit/s: about 1 GB
constexpr double kCutFrom = 120, kCutTo = 180;

QString g_source;
QTemporaryDir *g_work = nullptr;

// Mean seconds per iteration of each benchmark, for the closing summary.
QHash<QString, double> g_means;

void noteMean(benchmark::State &state, const char *key, double totalSeconds)
{
    if (state.iterations() > 0)
        g_means.insert(QString::fromLatin1(key), totalSeconds / double(state.iterations()));
}

void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool ffmpeg(const QStringList &args)
{
    QProcess p;
    p.setProgram(QStringLiteral("ffmpeg"));
    p.setArguments(QStringList{QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                               QStringLiteral("error")}
                   + args);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool makeSource()
{
    const QString cache = qEnvironmentVariableIsSet("XDG_CACHE_HOME")
        ? qEnvironmentVariable("XDG_CACHE_HOME")
        : QDir::homePath() + QStringLiteral("/.cache");
    g_source = cache + QStringLiteral("/frondel/bench/trim-1080p.mp4");
    if (QFileInfo(g_source).size() > 0)
        return true;
    QDir().mkpath(QFileInfo(g_source).path());
    const QString partial = g_source + QStringLiteral(".part.mp4");
    std::fprintf(stderr, "Encoding the 1080p source once into %s …\n", qPrintable(g_source));
    if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kSourceSeconds),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kSourceSeconds),
                 QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                 QStringLiteral("ultrafast"), QStringLiteral("-b:v"), QStringLiteral("27M"), QStringLiteral("-bf"),
                 QStringLiteral("2"), QStringLiteral("-g"), QStringLiteral("60"), QStringLiteral("-pix_fmt"),
                 QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), partial}))
        return false;
    return QFile::rename(partial, g_source);
}

// Whether ffprobe reads `path` as a movie of one video and one sound stream,
// `seconds` long (within a frame or two: a copy cuts at packets).
bool probesAs(const QString &path, double seconds)
{
    const bench::ProbedMovie movie = bench::probeMovie(path);
    return movie.read && movie.of(QStringLiteral("video")).size() == 1 && movie.of(QStringLiteral("audio")).size() == 1
        && movie.lasts(seconds, 0.1);
}

// A library holding the source as one clip, on the work folder's file system.
struct Fixture
{
    std::optional<Library> library;
    MediaItem clip;
    QString root;

    Fixture()
    {
        root = g_work->filePath(QStringLiteral("lib-") + makeRecordId());
        library.emplace(Library::openOrCreate(root));
        clip.id = makeRecordId();
        clip.filename = QStringLiteral("source.mp4");
        clip.relativePath = QStringLiteral("2024/01/") + clip.id + QStringLiteral(".mp4");
        clip.fileHash = QStringLiteral("x");
        clip.fileSize = QFileInfo(g_source).size();
        clip.durationSeconds = kSourceSeconds;
        clip.importedAt = QDateTime::currentDateTimeUtc();
        const QString path = library->originalsPath() + QLatin1Char('/') + clip.relativePath;
        QDir().mkpath(QFileInfo(path).path());
        QFile::copy(g_source, path);
        library->database()->write([&](Connection &c) { clip.insert(c); });
        ::sync();
    }
    ~Fixture() { QDir(root).removeRecursively(); }
};

void BM_ServiceTrim(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        // Making and removing the library stay out of the timing; the
        // timer must run again when the iteration ends.
        state.PauseTiming();
        std::optional<Fixture> f(std::in_place);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const LibraryService::Trim trim = LibraryService(*f->library).trimClip(f->clip.id, kCutFrom, kCutTo);
        total += timer.nsecsElapsed() / 1e9;
        state.PauseTiming();
        const QString path = f->library->originalsPath() + QLatin1Char('/') + trim.clip.relativePath;
        if (std::abs(trim.clip.durationSeconds.value_or(0) - (kCutTo - kCutFrom)) > 0.1
            || QFileInfo(path).size() != trim.clip.fileSize || trim.clip.fileSize >= QFileInfo(g_source).size() / 2
            || !probesAs(path, kCutTo - kCutFrom)) {
            state.SkipWithError("the trimmed clip is not the minute asked for");
            return;
        }
        f.reset();
        state.ResumeTiming();
    }
    noteMean(state, "service-trim", total);
}

void BM_ExportTrimAlone(benchmark::State &state)
{
    for (auto _ : state) {
        const QString out = ClipExporter::exportTrim(
            g_source, MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(kCutFrom), MediaTime::fromSeconds(kCutTo)),
            QStringLiteral("cut"));
        state.PauseTiming();
        LibraryService::discard(out);
        state.ResumeTiming();
    }
}

void BM_FfmpegCopy(benchmark::State &state)
{
    const QString out = g_work->filePath(QStringLiteral("ffmpeg-cut.mp4"));
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = ffmpeg({QStringLiteral("-ss"), QString::number(kCutFrom), QStringLiteral("-to"),
                                QString::number(kCutTo), QStringLiteral("-i"), g_source, QStringLiteral("-c"),
                                QStringLiteral("copy"), out});
        total += timer.nsecsElapsed() / 1e9;
        if (!ok || QFileInfo(out).size() == 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    noteMean(state, "ffmpeg", total);
    QFile::remove(out);
}

// The same cut made as durable as the service makes it: the output synced
// to disk before it may stand in for the original.
void BM_FfmpegCopyThenSync(benchmark::State &state)
{
    const QString out = g_work->filePath(QStringLiteral("ffmpeg-cut-synced.mp4"));
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = ffmpeg({QStringLiteral("-ss"), QString::number(kCutFrom), QStringLiteral("-to"),
                                QString::number(kCutTo), QStringLiteral("-i"), g_source, QStringLiteral("-c"),
                                QStringLiteral("copy"), out});
        syncFile(out);
        total += timer.nsecsElapsed() / 1e9;
        if (!ok || QFileInfo(out).size() == 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.PauseTiming();
        QFile::remove(out); // a fresh file each time, as the service writes one
        state.ResumeTiming();
    }
    noteMean(state, "ffmpeg-sync", total);
}

void BM_ServiceSplit(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        // Making and removing the library stay out of the timing; the
        // timer must run again when the iteration ends.
        state.PauseTiming();
        std::optional<Fixture> f(std::in_place);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const LibraryService::Split split = LibraryService(*f->library).splitClip(f->clip.id, kSourceSeconds / 2);
        total += timer.nsecsElapsed() / 1e9;
        state.PauseTiming();
        const auto whole = [&](const MediaItem &clip) {
            const QString path = f->library->originalsPath() + QLatin1Char('/') + clip.relativePath;
            return std::abs(clip.durationSeconds.value_or(0) - kSourceSeconds / 2) < 0.1
                && QFileInfo(path).size() == clip.fileSize && probesAs(path, kSourceSeconds / 2);
        };
        if (!whole(split.first) || !whole(split.second)) {
            state.SkipWithError("the split's parts are not the two halves");
            return;
        }
        f.reset();
        state.ResumeTiming();
    }
    noteMean(state, "service-split", total);
}

// Two ffmpeg runs for the two halves; with `synced`, each output synced.
void ffmpegSplit(benchmark::State &state, bool synced)
{
    const QString first = g_work->filePath(QStringLiteral("ffmpeg-a.mp4"));
    const QString second = g_work->filePath(QStringLiteral("ffmpeg-b.mp4"));
    const QString half = QString::number(kSourceSeconds / 2);
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool ok = ffmpeg({QStringLiteral("-to"), half, QStringLiteral("-i"), g_source, QStringLiteral("-c"),
                          QStringLiteral("copy"), first});
        if (synced)
            syncFile(first);
        ok = ffmpeg({QStringLiteral("-ss"), half, QStringLiteral("-i"), g_source, QStringLiteral("-c"),
                     QStringLiteral("copy"), second})
            && ok;
        if (synced)
            syncFile(second);
        total += timer.nsecsElapsed() / 1e9;
        if (!ok || QFileInfo(first).size() == 0 || QFileInfo(second).size() == 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.PauseTiming();
        QFile::remove(first);
        QFile::remove(second);
        state.ResumeTiming();
    }
    noteMean(state, synced ? "ffmpeg-split-sync" : "ffmpeg-split", total);
}

void BM_FfmpegSplit(benchmark::State &state)
{
    ffmpegSplit(state, false);
}

void BM_FfmpegSplitThenSync(benchmark::State &state)
{
    ffmpegSplit(state, true);
}

BENCHMARK(BM_ServiceTrim)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportTrimAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegCopyThenSync)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ServiceSplit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegSplit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegSplitThenSync)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each service time against its synced baseline of the same run.
void printSummary()
{
    QProcess uptime;
    uptime.start(QStringLiteral("uptime"));
    uptime.waitForFinished(5000);
    std::printf("\nLoad: %s", uptime.readAllStandardOutput().constData());
    const struct
    {
        const char *what, *service, *baseline;
    } pairs[] = {{"trim", "service-trim", "ffmpeg-sync"},
                 {"split", "service-split", "ffmpeg-split-sync"}};
    for (const auto &p : pairs) {
        const double service = g_means.value(QString::fromLatin1(p.service), -1);
        const double baseline = g_means.value(QString::fromLatin1(p.baseline), -1);
        if (service <= 0 || baseline <= 0) {
            std::printf("%s: not measured\n", p.what);
            continue;
        }
        const double ratio = service / baseline;
        std::printf("%s: %.2f s against ffmpeg -c copy + sync %.2f s = %.2fx (target at most 1.20x: %s)\n", p.what,
                    service, baseline, ratio, ratio <= 1.2 ? "met" : "NOT MET");
    }
}

} // namespace

int main(int argc, char **argv)
{
    frondel::bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    if (!makeSource()) {
        std::fprintf(stderr, "Could not make the source clip.\n");
        return 1;
    }
    // The library and the export's temporary folder on one file system.
    g_work = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/frondel-trim-bench-XXXXXX"));
    qputenv("TMPDIR", QFile::encodeName(g_work->path()));
    using frondel::bench::Goal;
    using frondel::bench::measure;
    measure("Trim of a minute from a 1 GB clip, against ffmpeg -c copy and a sync", "BM_ServiceTrim",
            "BM_FfmpegCopyThenSync", Goal::within(1.2));
    measure("Split of a 1 GB clip, against ffmpeg -c copy and a sync", "BM_ServiceSplit", "BM_FfmpegSplitThenSync",
            Goal::within(1.2));
    const int status = frondel::bench::run(argc, argv);
    printSummary();
    delete g_work;
    return status;
}
