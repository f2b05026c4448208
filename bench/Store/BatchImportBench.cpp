// 200 small clips imported through the store as one batch (hashing, the
// duplicate look-up, three files at a time, then one refresh of the text
// index and the counts), against the one-file importer called 200 times one
// after another on the same files in the same run. Each round starts with a
// fresh, empty library; the clips' bytes are read once before timing so
// both contenders find them in the page cache.
//
// The clips come from one ffmpeg run: a 100-second 320×240 test picture
// with sound, cut into half-second mp4 segments (a keyframe every 15
// frames), so every file has its own content.
//
//   cmake --build <dir> --target BatchImportBench && <dir>/bin/BatchImportBench
#include "Search/Embedding/HashEmbedder.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Media/MediaImporter.h"
#include "Support/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace frondel;

namespace {

constexpr int kClips = 200;

QTemporaryDir *g_work = nullptr; // sources, libraries and the settings home
QString g_sourceFolder;
QStringList g_clips;
ManualScheduler *g_scheduler = nullptr;

bool makeClips()
{
    g_sourceFolder = g_work->filePath(QStringLiteral("clips"));
    QDir().mkpath(g_sourceFolder);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=320x240:rate=30:duration=%1").arg(kClips / 2), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kClips / 2),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("15"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("segment"),
                  QStringLiteral("-segment_time"), QStringLiteral("0.5"), QStringLiteral("-reset_timestamps"),
                  QStringLiteral("1"), QStringLiteral("-segment_format"), QStringLiteral("mp4"),
                  g_sourceFolder + QStringLiteral("/clip-%03d.mp4")});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return false;
    QDirIterator it(g_sourceFolder, {QStringLiteral("*.mp4")}, QDir::Files);
    while (it.hasNext())
        g_clips << it.next();
    g_clips.sort();
    // Exactly kClips: the segmenter may add a short last piece.
    while (g_clips.size() > kClips)
        QFile::remove(g_clips.takeLast());
    if (g_clips.size() != kClips)
        return false;
    // Into the page cache, and written back, before either contender runs.
    for (const QString &clip : g_clips) {
        QFile f(clip);
        if (f.open(QIODevice::ReadOnly))
            f.readAll();
    }
    ::sync();
    return true;
}

QString freshLibraryFolder()
{
    static int n = 0;
    return g_work->filePath(QStringLiteral("library-%1").arg(n++));
}

void BM_OneFileImporter200Times(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshLibraryFolder();
        {
            const Library library = Library::openOrCreate(folder);
            const MediaImporter importer(library, [] { return PreferredAudioTrack::Stereo; });
            state.ResumeTiming();
            for (const QString &clip : g_clips) {
                const auto outcome = importer.importFile(clip, false);
                if (outcome.kind != MediaImporter::ImportOutcome::Kind::Imported) {
                    state.SkipWithError(qPrintable(QStringLiteral("not imported: ") + outcome.message()));
                    return;
                }
            }
            state.PauseTiming();
        }
        QDir(folder).removeRecursively();
        ::sync();
        state.ResumeTiming();
    }
    state.counters["per_clip"] = benchmark::Counter(double(kClips) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StoreBatchOf200(benchmark::State &state)
{
    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    LibraryStore store(std::move(options));
    QString previous;
    double beforeFiles = 0; // ms, summed over the rounds
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshLibraryFolder();
        store.open(folder);
        if (!previous.isEmpty())
            QDir(previous).removeRecursively();
        previous = folder;
        ::sync();
        QEventLoop loop;
        QElapsedTimer clock;
        const auto connection = QObject::connect(&store, &LibraryStore::importProgressChanged, &loop, [&]() {
            if (!store.importProgress())
                return;
            // The first record comes once every file is hashed and the
            // library's hashes are read: the part before any file starts.
            if (store.importProgress()->done == 0)
                beforeFiles += clock.nsecsElapsed() / 1e6;
            if (store.importProgress()->done == store.importProgress()->total)
                loop.quit();
        });
        state.ResumeTiming();
        clock.start();

        // The batch ends in the turn of its last file: defaults, the fuzzy
        // index, the catalog and the counts are done by the time it quits.
        store.importFiles({g_sourceFolder});
        loop.exec();

        state.PauseTiming();
        QObject::disconnect(connection);
        if (store.clipCount() != kClips) {
            state.SkipWithError(qPrintable(QStringLiteral("%1 clips imported").arg(store.clipCount())));
            return;
        }
        // The finished record's linger, without waiting for it.
        g_scheduler->advance(LibraryStore::kJobLinger);
        state.ResumeTiming();
    }
    store.close();
    if (!previous.isEmpty())
        QDir(previous).removeRecursively();
    state.counters["before_files_ms"] = beforeFiles / double(state.iterations());
    state.counters["per_clip"] = benchmark::Counter(double(kClips) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_OneFileImporter200Times)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StoreBatchOf200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    g_work = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/frondel-batch-import-bench-XXXXXX"));
    // The store remembers libraries in the user's settings: keep those in
    // the work folder, not in the real home.
    const QByteArray home = QFile::encodeName(g_work->filePath(QStringLiteral("home")));
    QDir().mkpath(QString::fromLocal8Bit(home));
    ::setenv("HOME", home.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").constData(), 1);

    QCoreApplication app(argc, argv);
    ManualScheduler scheduler;
    g_scheduler = &scheduler;
    Scheduler::install(&scheduler);
    benchmark::Initialize(&argc, argv);
    int status = 0;
    if (!makeClips()) {
        std::fprintf(stderr, "could not make the clips with ffmpeg\n");
        status = 1;
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    Scheduler::install(nullptr);
    delete g_work;
    return status;
}
