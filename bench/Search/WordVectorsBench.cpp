// The word-vector embedder on the trained vectors of the resources folder
// (<build>/share/frondel/WordVectors.vec, 61,375 words of 100 dimensions),
// read from the text and from the binary the build writes beside it:
//   - preparation (what a library open runs): its time, the heap it leaves
//     held (glibc's bytes in use, after trimming) and the growth of the
//     resident set;
//   - embedding 1,000 short texts once prepared, and the resident growth
//     that leaves (the pages of the rows looked up, for the binary);
//   - the measure: embedding the same 1,000 texts as the application does
//     (the binary mapped, words found in it), beside what a program that
//     embeds them itself would run: every word's floats parsed from the
//     .vec into a hash table beforehand, then per text its words looked up
//     there, summed and normalised. Both must give the same vectors, within
//     rounding.
// The text path reads the same .vec through a link in a temporary folder
// that has no binary beside it.
//
//   make bench && build/bin/WordVectorsBench
#include "Search/Embedding/WordVectorEmbedder.h"
#include "Search/Embedding/WordVectorFile.h"
#include "Search/FuzzyIndex.h"
#include "Support/Resources.h"
#include "../BenchMain.h"
#include "../ProcessProbes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <functional>
#include <malloc.h>
#include <numeric>
#include <string>
#include <string_view>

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

// A text's vector as a program of its own would make it from a parsed
// table: the sum of its known words' floats, scaled to unit length (the
// mean has the same direction).
EmbeddingVectors bareEmbed(const WordVectorTable &table, const QStringList &batch)
{
    EmbeddingVectors result;
    result.reserve(std::size_t(batch.size()));
    for (const QString &text : batch) {
        EmbeddingVector sum(std::size_t(table.dimension), 0.0f);
        for (const QString &token : FuzzyIndex::tokens(text)) {
            if (const float *word = table.find(token.toStdString()))
                std::transform(sum.cbegin(), sum.cend(), word, sum.begin(), std::plus<>());
        }
        const float length = std::sqrt(std::inner_product(sum.cbegin(), sum.cend(), sum.cbegin(), 0.0f));
        if (length > 0)
            std::transform(sum.cbegin(), sum.cend(), sum.begin(), [length](float x) { return x / length; });
        result.push_back(std::move(sum));
    }
    return result;
}

// The .vec parsed onto the heap, once.
const WordVectorTable &parsedTable()
{
    static const WordVectorTable table = [] {
        QFile file(vecPath());
        if (!file.open(QIODevice::ReadOnly))
            return WordVectorTable{};
        const QByteArray bytes = file.readAll();
        return WordVectorTable::parseText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }();
    return table;
}

// What both forms must embed a batch to: the bare embedding of the parsed
// table (within rounding: it sums in another precision), and some of the
// texts must have known words.
bool embedsAsTheTable(benchmark::State &state, const EmbeddingVectors &vectors, const QStringList &batch)
{
    const EmbeddingVectors expected = bareEmbed(parsedTable(), batch);
    const bool someKnown = std::any_of(expected.cbegin(), expected.cend(), [](const EmbeddingVector &v) {
        return std::any_of(v.cbegin(), v.cend(), [](float x) { return x != 0; });
    });
    const auto close = [](const EmbeddingVector &a, const EmbeddingVector &b) {
        return a.size() == b.size()
               && std::equal(a.cbegin(), a.cend(), b.cbegin(), [](float x, float y) { return std::abs(x - y) <= 1e-5f; });
    };
    const bool same = vectors.size() == expected.size()
                      && std::equal(vectors.cbegin(), vectors.cend(), expected.cbegin(), close);
    return bench::expect(state, someKnown, QStringLiteral("no text has a known word"))
           && bench::expect(state, same, QStringLiteral("the embedder's vectors differ from the table's"));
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
            const QStringList sample = texts().mid(0, 8);
            if (!embedsAsTheTable(state, embedder.embedNow(sample), sample))
                return;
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
    if (!embedsAsTheTable(state, embedder.embedNow(batch), batch))
        return;
    const double residentBefore = bench::residentMB();
    for (auto _ : state)
        benchmark::DoNotOptimize(embedder.embedNow(batch));
    state.counters["rss_MB"] = bench::residentMB() - residentBefore;
}

// The baseline of the measure: the same texts through the parsed table.
void EmbedBare(benchmark::State &state)
{
    if (!QFileInfo(vecPath()).isFile()) {
        state.SkipWithError("no trained word vectors in the resources folder");
        return;
    }
    const QStringList batch = texts();
    const WordVectorTable &table = parsedTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareEmbed(table, batch));
}

} // namespace

// Argument: 0 reads the text, 1 maps the binary.
BENCHMARK(Prepare)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Embed)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EmbedBare)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    using frondel::bench::Goal;
    using frondel::bench::measure;
    measure("Word vectors: 1,000 texts embedded, against a hash table of the parsed words", "Embed/binary:1",
            "EmbedBare", Goal::within(1.5));
    return frondel::bench::runWithCoreApplication(argc, argv);
}
