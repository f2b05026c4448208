// Speed of text and meaning search:
//   - fuzzy scoring of a one- and a three-word query over 100,000 documents;
//   - vector scoring of 100,000 clips x 4 targets at 384 dimensions (the full
//     score map, and only the matches the browser keeps), against a plain
//     sequential read of the same floats (copied into one array) in the same
//     run;
//   - sentence embedding of a 12-token sentence with a MiniLM-shaped random
//     model (6 layers, 384 wide, made by tests/data/make_tiny_bert.py),
//     padded to 128 positions against the real tokens only.
#include "Search/Embedding/EmbeddingIndex.h"
#include "Search/Embedding/EmbeddingMath.h"
#include "Search/Embedding/SentenceEmbedder.h"
#include "Search/FuzzyIndex.h"
#include "../BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <random>

using namespace frondel;
using Target = FilterNode::TextTarget;

namespace {

constexpr int kClips = 100000;
constexpr int kDimension = 384;

QStringList syntheticWords(std::mt19937 &rng, int count)
{
    static const char *const syllables[] = {"ba", "ro", "ki", "sun", "set", "dra", "mo", "lin", "ta", "ve",
                                            "shor", "el", "pa", "ne", "gol", "den", "ri", "ver", "ca", "sto"};
    std::uniform_int_distribution<int> parts(2, 4);
    std::uniform_int_distribution<int> pick(0, int(std::size(syllables)) - 1);
    QStringList words;
    for (int i = 0; i < count; ++i) {
        QString w;
        for (int p = parts(rng); p > 0; --p)
            w += QLatin1String(syllables[pick(rng)]);
        words.append(w);
    }
    return words;
}

const FuzzyIndex &fuzzyIndex()
{
    static const FuzzyIndex index = [] {
        std::mt19937 rng(42);
        const QStringList words = syntheticWords(rng, 20000);
        std::uniform_int_distribution<int> word(0, int(words.size()) - 1);
        auto phrase = [&](int n) {
            QStringList parts;
            for (int i = 0; i < n; ++i)
                parts.append(words[word(rng)]);
            return parts.join(QLatin1Char(' '));
        };
        QList<ClipDocument> documents;
        documents.reserve(kClips);
        for (int i = 0; i < kClips; ++i) {
            SemanticDocument d;
            d.name = phrase(3);
            d.filename = QStringLiteral("IMG_%1.mov").arg(i);
            d.description = phrase(12);
            d.highlightNames = {phrase(2)};
            documents.append(ClipDocument{QStringLiteral("CLIP-%1").arg(i), d});
        }
        return FuzzyIndex::build(documents);
    }();
    return index;
}

void BM_FuzzyOneWord(benchmark::State &state)
{
    const FuzzyIndex &index = fuzzyIndex();
    for (auto _ : state)
        benchmark::DoNotOptimize(index.matches(QStringLiteral("sunsetx"), Target::prose(), 0.75));
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_FuzzyOneWord)->Unit(benchmark::kMillisecond);

void BM_FuzzyThreeWords(benchmark::State &state)
{
    const FuzzyIndex &index = fuzzyIndex();
    for (auto _ : state)
        benchmark::DoNotOptimize(index.matches(QStringLiteral("golden rivr shorel"), Target::prose(), 0.75));
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_FuzzyThreeWords)->Unit(benchmark::kMillisecond);

const Target kTargets[] = {Target::prose(), Target::name(), Target::description(), Target::field(1)};

const EmbeddingIndex &vectorIndex()
{
    static const EmbeddingIndex index = [] {
        std::mt19937 rng(7);
        std::normal_distribution<float> normal;
        EmbeddingIndex built(QStringLiteral("minilm-l6-v2/1"), false);
        for (const Target &target : kTargets) {
            for (int i = 0; i < kClips; ++i) {
                std::vector<float> v(kDimension);
                for (float &x : v)
                    x = normal(rng);
                built.set(EmbeddingMath::normalized(std::move(v)), QStringLiteral("CLIP-%1").arg(i), target);
            }
        }
        return built;
    }();
    return index;
}

std::vector<float> queryVector()
{
    std::mt19937 rng(99);
    std::normal_distribution<float> normal;
    std::vector<float> q(kDimension);
    for (float &x : q)
        x = normal(rng);
    return q;
}

void BM_VectorScores4Targets(benchmark::State &state)
{
    const EmbeddingIndex &index = vectorIndex();
    const std::vector<float> query = queryVector();
    for (auto _ : state) {
        for (const Target &target : kTargets)
            benchmark::DoNotOptimize(index.scores(query, target));
    }
    state.SetItemsProcessed(state.iterations() * kClips * 4);
    state.SetBytesProcessed(state.iterations() * int64_t(kClips) * 4 * kDimension * 4);
}
BENCHMARK(BM_VectorScores4Targets)->Unit(benchmark::kMillisecond);

// What the browser asks: the clips at or above the sentence model's
// threshold (few, for random vectors), without a map entry for every clip.
void BM_VectorMatches4Targets(benchmark::State &state)
{
    const EmbeddingIndex &index = vectorIndex();
    const std::vector<float> query = queryVector();
    for (auto _ : state) {
        for (const Target &target : kTargets)
            benchmark::DoNotOptimize(index.matches(query, target, 0.33));
    }
    state.SetItemsProcessed(state.iterations() * kClips * 4);
    state.SetBytesProcessed(state.iterations() * int64_t(kClips) * 4 * kDimension * 4);
}
BENCHMARK(BM_VectorMatches4Targets)->Unit(benchmark::kMillisecond);

// Sums the floats with independent accumulators, so the loop runs as fast as
// memory delivers them.
float readAll(const float *v, std::size_t n)
{
    float s[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            s[k] += v[i + std::size_t(k)];
    for (; i < n; ++i)
        s[0] += v[i];
    return s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + s[7];
}

void BM_SequentialReadContiguous(benchmark::State &state)
{
    const EmbeddingIndex &index = vectorIndex();
    std::vector<float> all;
    all.reserve(std::size_t(kClips) * 4 * kDimension);
    for (const Target &target : kTargets)
        index.forEachVector(target, [&](const QString &, const float *v, std::size_t n) { all.insert(all.end(), v, v + n); });
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(all.data(), all.size()));
    state.SetBytesProcessed(state.iterations() * int64_t(all.size()) * 4);
}
BENCHMARK(BM_SequentialReadContiguous)->Unit(benchmark::kMillisecond);

// The MiniLM-shaped model, made once per run.
struct MiniLM
{
    QTemporaryDir dir;
    bool ok = false;
    MiniLM()
    {
        // From the source tree the build names, so the program runs from
        // any folder.
        const QString script = QStringLiteral(FRONDEL_SOURCE_DIR "/tests/data/make_tiny_bert.py");
        const QString command = QStringLiteral("/usr/bin/python3 '%1' model --out '%2' --hidden 384 --layers 6 "
                                               "--heads 12 --intermediate 1536 --vocab-size 30522")
                                    .arg(script, dir.path());
        ok = dir.isValid() && std::system(command.toLocal8Bit().constData()) == 0;
    }
    QString model() const { return dir.path() + QStringLiteral("/model.onnx"); }
    QString vocabulary() const { return dir.path() + QStringLiteral("/vocab.txt"); }
};

MiniLM &miniLM()
{
    static MiniLM model;
    return model;
}

// Ten words in the vocabulary: with [CLS] and [SEP], 12 tokens.
const QString kSentence = QStringLiteral("golden hour drone shot over the bay at sunset waves");

void embedSentence(benchmark::State &state, SentenceEmbedder::Padding padding)
{
    MiniLM &model = miniLM();
    if (!model.ok) {
        state.SkipWithError("make_tiny_bert.py could not make the model");
        return;
    }
    SentenceEmbedder embedder(model.model(), model.vocabulary(), padding);
    embedder.prepareNow();
    embedder.embedNow({kSentence}); // warm up
    for (auto _ : state)
        benchmark::DoNotOptimize(embedder.embedNow({kSentence}));
}

void BM_SentencePadded128(benchmark::State &state) { embedSentence(state, SentenceEmbedder::Padding::Always); }
BENCHMARK(BM_SentencePadded128)->Unit(benchmark::kMillisecond);

void BM_SentenceRealTokensOnly(benchmark::State &state)
{
    embedSentence(state, SentenceEmbedder::Padding::TrimWhenAllowed);
}
BENCHMARK(BM_SentenceRealTokensOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    using frondel::bench::Goal;
    using frondel::bench::measure;
    measure("Meaning scores, 100,000 clips × 4 targets", "BM_VectorScores4Targets", "BM_SequentialReadContiguous",
            Goal::within(2.0));
    measure("Sentence embedding, real tokens only", "BM_SentenceRealTokensOnly", "BM_SentencePadded128",
            Goal::within(1.0));
    return frondel::bench::run(argc, argv);
}
