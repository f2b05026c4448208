// The word-vector embedder on the trained vectors of the resources folder
// (<build>/share/frondel/WordVectors.vec, 61,375 words of 100 dimensions),
// read from the text and from the binary the build writes beside it:
//   - preparation (what a library open runs): its time, the heap it leaves
//     held (glibc's bytes in use, after trimming) and the growth of the
//     resident set;
//   - embedding 1,000 short texts once prepared, and the resident growth
//     that leaves (the pages of the rows looked up, for the binary).
// The text path reads the same .vec through a link in a temporary folder
// that has no binary beside it.
//
//   make bench && build/bin/WordVectorsBench
#include "Search/Embedding/WordVectorEmbedder.h"
#include "Search/Embedding/WordVectorFile.h"
#include "Support/Resources.h"
#include "../BenchMain.h"
#include "../ProcessProbes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace frondel;

namespace {

double heapMB()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

QString vecPath() { return resourcePath(QString::fromLatin1(WordVectorEmbedder::kVectorsFile)); }
QString idPath() { return resourcePath(QString::fromLatin1(WordVectorEmbedder::kModelIdFile)); }

// The .vec and .id as the embedder of `fromBinary` sees them: the resources
// folder itself, or links to its files in a folder without the binary.
struct Files
{
    std::unique_ptr<QTemporaryDir> dir;
    QString vec;
    QString id;
};

Files files(bool fromBinary, benchmark::State &state)
{
    Files f{nullptr, vecPath(), idPath()};
    if (!QFileInfo(f.vec).isFile()) {
        state.SkipWithError("no trained word vectors in the resources folder");
        return f;
    }
    if (fromBinary) {
        if (!QFileInfo(WordVectorFile::binaryPathFor(f.vec)).isFile())
            state.SkipWithError("no WordVectors.bin beside the .vec (make bench writes it)");
        return f;
    }
    f.dir = std::make_unique<QTemporaryDir>();
    const QString vec = f.dir->filePath(QStringLiteral("WordVectors.vec"));
    const QString id = f.dir->filePath(QStringLiteral("WordVectors.id"));
    QFile::link(f.vec, vec);
    QFile::link(f.id, id);
    f.vec = vec;
    f.id = id;
    return f;
}

QStringList texts()
{
    const QStringList phrases = {
        QStringLiteral("sandy beach at sunset with waves"), QStringLiteral("a dog running along the sea shore"),
        QStringLiteral("snow on the mountain above a lake"), QStringLiteral("city street at night in the rain"),
        QStringLiteral("children playing football in a park"), QStringLiteral("close-up of a flower and a bee"),
        QStringLiteral("drone shot over a forest river"), QStringLiteral("birthday cake candles and friends"),
    };
    QStringList all;
    for (int i = 0; i < 1000; ++i)
        all.append(phrases[i % phrases.size()] + QLatin1Char(' ') + QString::number(i));
    return all;
}

void Prepare(benchmark::State &state)
{
    const Files f = files(state.range(0) != 0, state);
    if (state.error_occurred())
        return;
    for (auto _ : state) {
        state.PauseTiming();
        const double heapBefore = heapMB();
        const double residentBefore = bench::residentMB();
        {
            WordVectorEmbedder embedder(f.vec, f.id);
            state.ResumeTiming();
            embedder.prepareNow();
            state.PauseTiming();
            state.counters["heap_MB"] = heapMB() - heapBefore;
            state.counters["rss_MB"] = bench::residentMB() - residentBefore;
        }
        state.ResumeTiming();
    }
}

void Embed(benchmark::State &state)
{
    const Files f = files(state.range(0) != 0, state);
    if (state.error_occurred())
        return;
    const QStringList batch = texts();
    WordVectorEmbedder embedder(f.vec, f.id);
    embedder.prepareNow();
    const double residentBefore = bench::residentMB();
    for (auto _ : state)
        benchmark::DoNotOptimize(embedder.embedNow(batch));
    state.counters["rss_MB"] = bench::residentMB() - residentBefore;
}

} // namespace

// Argument: 0 reads the text, 1 maps the binary.
BENCHMARK(Prepare)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Embed)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    using frondel::bench::Goal;
    using frondel::bench::measure;
    measure("Word vectors: prepare, binary against text", "Prepare/binary:1", "Prepare/binary:0", Goal::within(0.5));
    measure("Word vectors: prepare, heap held", "Prepare/binary:1#heap_MB", "Prepare/binary:0#heap_MB",
            Goal::within(0.5), "MB");
    return frondel::bench::runWithCoreApplication(argc, argv);
}
