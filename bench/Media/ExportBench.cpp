// Exporting ten 30-second 1080p stereo clips to a folder through the store,
// as the export panel starts it (LibraryStore::exportItems: one clip at a
// time off the GUI thread, each under a free name, the whole export under one
// journal, until the job's last clip is done), against what a person would
// otherwise run on the same originals in the same run:
//
// - "Both mics merged (mono)" against the ffmpeg command doing the same
//   merge for each clip (video copied, AAC mono 48 kHz 128k, .mov);
// - "Original tracks" against one `cp` of the ten files into the folder.
//
// Before a round reports, ffprobe reads every file our export wrote: ten
// movies, each with the clip's one H.264 1920×1080 video stream and one AAC
// stream (mono at 48 kHz when merged, the original's two channels
// otherwise), 30 s long; the copies are as long as their originals too.
//
// The clips are one encode remuxed ten times with a title each, imported
// into one library before timing (duplicates allowed); the folder is
// emptied between rounds.
//
//   cmake --build <dir> --target ExportBench && <dir>/bin/ExportBench
#include "Library/Library.h"
#include "Media/MediaImporter.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "../BenchHarness.h"
#include "../MediaProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

using namespace frondel;

namespace {

constexpr int kClips = 10;
constexpr double kSeconds = 30;

QTemporaryDir *g_work = nullptr;
ManualScheduler *g_scheduler = nullptr;
LibraryStore *g_store = nullptr;
QSet<QString> g_ids;
QStringList g_originals; // the library's copies, which every contender reads

bool run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool ffmpeg(const QStringList &args)
{
    return run(QStringLiteral("ffmpeg"), QStringList{"-y", "-nostdin", "-loglevel", "error"} + args);
}

// Ten clips of their own content in a new library.
bool makeLibrary(const QString &root)
{
    const QString master = g_work->filePath("master.mov");
    if (!ffmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kSeconds),
                 "-f", "lavfi", "-i",
                 QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0.2*sin(2*PI*1000*t):s=48000:d=%1").arg(kSeconds),
                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "30", "-c:a", "aac", "-b:a",
                 "256k", "-shortest", master}))
        return false;
    const Library library = Library::openOrCreate(root);
    const MediaImporter importer(library, [] { return PreferredAudioTrack::Stereo; });
    for (int i = 0; i < kClips; ++i) {
        const QString clip = g_work->filePath(QStringLiteral("clip %1.mov").arg(i));
        if (!ffmpeg({"-i", master, "-map", "0", "-c", "copy", "-metadata", QStringLiteral("title=clip %1").arg(i),
                     clip}))
            return false;
        // The remuxes hold the same pictures and sound: kept as clips of
        // their own all the same.
        const auto outcome = importer.importFile(clip, true);
        if (outcome.kind != MediaImporter::ImportOutcome::Kind::Imported) {
            std::fprintf(stderr, "%s was not imported: %s\n", qPrintable(clip), qPrintable(outcome.message()));
            return false;
        }
        g_ids.insert(outcome.item->id);
        g_originals << library.originalsPath() + QLatin1Char('/') + outcome.item->relativePath;
        QFile::remove(clip);
    }
    QFile::remove(master);
    ::sync();
    return true;
}

QString freshFolder(const char *name)
{
    const QString folder = g_work->filePath(QString::fromLatin1(name));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ::sync();
    return folder;
}

QStringList filesIn(const QString &folder)
{
    QStringList files;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        files << info.filePath();
    return files;
}

// Runs the store's export into `folder` until its last clip is done; false
// when it did not finish within ten minutes.
bool exportThroughStore(const QString &folder, LibraryStore::ExportAudio audio)
{
    LibraryStore &store = *g_store;
    QEventLoop loop;
    bool done = false;
    const auto finished = [&] {
        const std::optional<LibraryStore::ImportProgress> &progress = store.importProgress();
        return progress && progress->kind == LibraryStore::ImportProgress::Kind::Exporting && progress->done == progress->total;
    };
    const auto connection = QObject::connect(&store, &LibraryStore::importProgressChanged, &loop, [&] {
        if (finished()) {
            done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    store.exportItems(g_ids, folder, audio);
    if (!done)
        loop.exec();
    QObject::disconnect(connection);
    return done;
}

// Lets the finished job give its slot back (its record lingers on the
// scheduler, which only the benchmark moves on).
void waitForTheJobToEnd()
{
    QElapsedTimer clock;
    clock.start();
    while (g_store->importProgress() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        g_scheduler->advance(LibraryStore::kJobLinger);
    }
}

// Every file the export wrote, read by ffprobe: an empty text when all ten
// are what the export promises, else what is wrong.
QString checkExport(const QString &folder, bool merged)
{
    const QStringList files = filesIn(folder);
    if (files.size() != kClips)
        return QStringLiteral("%1 files in the folder, %2 expected").arg(files.size()).arg(kClips);
    for (const QString &file : files) {
        const bench::ProbedMovie movie = bench::probeMovie(file);
        const QList<bench::ProbedStream> video = movie.of(QStringLiteral("video"));
        const QList<bench::ProbedStream> audio = movie.of(QStringLiteral("audio"));
        const bool right = movie.read && movie.streams.size() == 2 && video.size() == 1 && audio.size() == 1
            && video[0].codec == QLatin1String("h264") && video[0].width == 1920 && video[0].height == 1080
            && audio[0].codec == QLatin1String("aac") && audio[0].channels == (merged ? 1 : 2)
            && (!merged || audio[0].sampleRate == 48000) && movie.lasts(kSeconds, 0.1);
        if (!right)
            return QStringLiteral("%1 is %2").arg(QFileInfo(file).fileName(), movie.describe());
    }
    return {};
}

void exportRounds(benchmark::State &state, LibraryStore::ExportAudio audio, const char *folderName)
{
    const bool merged = audio != LibraryStore::ExportAudio::Original;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshFolder(folderName);
        state.ResumeTiming();
        const bool done = exportThroughStore(folder, audio);
        state.PauseTiming();
        waitForTheJobToEnd();
        if (!bench::expect(state, done, QStringLiteral("the export did not finish")))
            return;
        const auto &failures = g_store->importFailures();
        if (!bench::expect(state, failures.isEmpty(),
                           failures.isEmpty() ? QString()
                                              : QStringLiteral("the export failed for %1 clips, first %2: %3")
                                                    .arg(failures.size())
                                                    .arg(failures.first().filename, failures.first().message)))
            return;
        const QString wrong = checkExport(folder, merged);
        if (!bench::expect(state, wrong.isEmpty(), wrong))
            return;
        state.ResumeTiming();
    }
}

void BM_StoreExportMerged(benchmark::State &state)
{
    exportRounds(state, LibraryStore::ExportAudio::Mix, "merged");
}

void BM_StoreExportOriginal(benchmark::State &state)
{
    exportRounds(state, LibraryStore::ExportAudio::Original, "original");
}

void BM_MergeFfmpegCommand(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshFolder("command");
        state.ResumeTiming();
        for (int i = 0; i < kClips; ++i) {
            if (!ffmpeg({"-i", g_originals[i], "-map", "0:v:0", "-map", "0:a", "-c:v", "copy", "-af",
                         "pan=mono|c0=0.5*c0+0.5*c1", "-c:a", "aac", "-ac", "1", "-ar", "48000", "-b:a", "128k",
                         QStringLiteral("%1/clip %2.mov").arg(folder).arg(i)})) {
                state.SkipWithError("ffmpeg failed");
                return;
            }
        }
        state.PauseTiming();
        if (!bench::expect(state, filesIn(folder).size() == kClips, QStringLiteral("ffmpeg wrote too few files")))
            return;
        state.ResumeTiming();
    }
}

void BM_OriginalCp(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshFolder("cp");
        state.ResumeTiming();
        if (!run(QStringLiteral("cp"), g_originals + QStringList{folder})) {
            state.SkipWithError("cp failed");
            return;
        }
        state.PauseTiming();
        if (!bench::expect(state, filesIn(folder).size() == kClips, QStringLiteral("cp wrote too few files")))
            return;
        state.ResumeTiming();
    }
}

BENCHMARK(BM_MergeFfmpegCommand)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_StoreExportMerged)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_OriginalCp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StoreExportOriginal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    QCoreApplication app(argc, argv);
    g_work = new QTemporaryDir(QDir::tempPath() + "/frondel-export-bench-XXXXXX");
    // The merged movies are made in a temporary folder of the run's own:
    // the leftover sweep of another process opening a library removes such
    // work folders from the system's temporary folder.
    qputenv("TMPDIR", QFile::encodeName(g_work->path()));
    ManualScheduler scheduler;
    g_scheduler = &scheduler;
    Scheduler::install(&scheduler);
    bench::measure("Export of ten clips, mics merged, against the ffmpeg command", "BM_StoreExportMerged",
                   "BM_MergeFfmpegCommand", bench::Goal::within(1.0));
    bench::measure("Export of ten clips, original tracks, against cp", "BM_StoreExportOriginal", "BM_OriginalCp",
                   bench::Goal::within(1.1));
    int status = 1;
    const QString root = g_work->filePath("library");
    if (!makeLibrary(root)) {
        std::fprintf(stderr, "could not make the library's clips with ffmpeg\n");
    } else {
        LibraryStore::Options options;
        options.embedder = std::make_unique<HashEmbedder>();
        LibraryStore store(std::move(options));
        store.open(root);
        g_store = &store;
        status = bench::run(argc, argv);
        g_store = nullptr;
        store.close();
    }
    Scheduler::install(nullptr);
    delete g_work;
    return status;
}
