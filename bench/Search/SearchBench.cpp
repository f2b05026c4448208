// Speed of text and meaning search:
//   - fuzzy scoring of a one- and a three-word query over 100,000 documents;
//   - vector scoring of 100,000 clips x 4 targets at 384 dimensions: every
//     clip's score, each iteration beside what a program that scores the
//     vectors itself would run (the same floats one clip after another in one
//     array, a dot product per clip written for speed, a score per clip), the
//     two taking turns and checked against each other first; and only the
//     matches the browser keeps;
//   - sentence embedding of a 12-token sentence with a MiniLM-shaped random
//     model (6 layers, 384 wide, made by tests/data/make_tiny_bert.py): ours,
//     each iteration beside the same model run bare through ONNX Runtime's
//     own API (a session with its default options, the sentence's real
//     tokens from the same tokenizer, its pooled output normalised), which
//     is what a program that embeds sentences itself would run; ours must
//     give the bare run's vector.
#include "Search/Embedding/EmbeddingIndex.h"
#include "Search/Embedding/EmbeddingMath.h"
#include "Search/Embedding/SentenceEmbedder.h"
#include "Search/Embedding/WordPieceTokenizer.h"
#include "Search/FuzzyIndex.h"
#include "../BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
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

// The floats of one target laid out clip after clip, with the clips' ids in
// the same order: what a program that scores the vectors itself would hold.
struct Contiguous
{
    std::vector<QString> ids;
    std::vector<float> floats;
};

const std::vector<Contiguous> &contiguous()
{
    static const std::vector<Contiguous> all = [] {
        std::vector<Contiguous> targets;
        for (const Target &target : kTargets) {
            Contiguous &c = targets.emplace_back();
            c.floats.reserve(std::size_t(kClips) * kDimension);
            vectorIndex().forEachVector(target, [&](const QString &id, const float *v, std::size_t n) {
                c.ids.push_back(id);
                c.floats.insert(c.floats.end(), v, v + n);
            });
        }
        return targets;
    }();
    return all;
}

// A dot product written for speed: eight partial sums side by side, which
// the compiler keeps in registers (and vectorises where it can).
float fastDot(const float *a, const float *b, std::size_t n)
{
    float s[8] = {};
    const std::size_t whole = n - n % 8;
    for (std::size_t i = 0; i < whole; i += 8)
        for (std::size_t k = 0; k < 8; ++k)
            s[k] += a[i + k] * b[i + k];
    for (std::size_t i = whole; i < n; ++i)
        s[0] += a[i] * b[i];
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// Every clip's score of every target by the plain loop: the normalised query
// dotted with each clip's floats.
std::vector<std::vector<float>> dotLoop(const std::vector<float> &query)
{
    const std::vector<float> q = EmbeddingMath::normalized(query);
    std::vector<std::vector<float>> scores;
    for (const Contiguous &c : contiguous()) {
        std::vector<float> &out = scores.emplace_back(c.ids.size());
        for (std::size_t clip = 0; clip < c.ids.size(); ++clip)
            out[clip] = fastDot(q.data(), c.floats.data() + clip * kDimension, kDimension);
    }
    return scores;
}

// Ours against the plain loop: a score for every clip of every target, each
// the loop's within rounding (the loop sums in another order).
QString compare(const std::vector<EmbeddingIndex::Scores> &ours, const std::vector<std::vector<float>> &plain)
{
    for (std::size_t t = 0; t < ours.size(); ++t) {
        const Contiguous &c = contiguous()[t];
        if (ours[t].size() != kClips || c.ids.size() != std::size_t(kClips))
            return QStringLiteral("target %1: %2 scores, %3 clips").arg(t).arg(ours[t].size()).arg(c.ids.size());
        for (std::size_t clip = 0; clip < c.ids.size(); ++clip) {
            const double score = ours[t].value(c.ids[clip], -2);
            if (std::abs(score - double(plain[t][clip])) > 1e-5)
                return QStringLiteral("target %1, %2: %3 against %4").arg(t).arg(c.ids[clip]).arg(score).arg(plain[t][clip]);
        }
    }
    return {};
}

std::vector<EmbeddingIndex::Scores> ourScores(const std::vector<float> &query)
{
    std::vector<EmbeddingIndex::Scores> scores;
    for (const Target &target : kTargets)
        scores.push_back(vectorIndex().scores(query, target));
    return scores;
}

// Every clip's score of the four targets, ours and the plain loop's in the
// same iteration (which goes first alternates), each result dropped within
// its own time as a caller would.
void BM_VectorScores4Targets(benchmark::State &state)
{
    const std::vector<float> query = queryVector();
    const QString wrong = compare(ourScores(query), dotLoop(query));
    if (!bench::expect(state, wrong.isEmpty(), wrong))
        return;
    double ours = 0, plain = 0;
    int iteration = 0;
    for (auto _ : state) {
        const auto time = [](auto &&work) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(work());
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        double oursMs = 0, plainMs = 0;
        if (iteration % 2 == 1)
            plainMs = time([&] { return dotLoop(query).size(); });
        oursMs = time([&] { return ourScores(query).size(); });
        if (iteration % 2 == 0)
            plainMs = time([&] { return dotLoop(query).size(); });
        state.SetIterationTime(oursMs / 1000.0);
        ours += oursMs;
        plain += plainMs;
        ++iteration;
    }
    state.counters["scores_ms"] = ours / iteration;
    state.counters["dot_loop_ms"] = plain / iteration;
    state.SetItemsProcessed(state.iterations() * kClips * 4);
}
BENCHMARK(BM_VectorScores4Targets)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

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

// The sentence through ONNX Runtime alone: the session made with its
// default options, the real tokens in, the pooled output normalised.
class BareSentenceModel
{
public:
    BareSentenceModel(const QString &model, const QString &vocabulary)
        : m_session(environment(), model.toStdString().c_str(), Ort::SessionOptions()),
          m_tokenizer(WordPieceTokenizer::fromFile(vocabulary))
    {
    }

    EmbeddingVector embed(const QString &text)
    {
        const WordPieceTokenizer::Encoding encoding = m_tokenizer.encode(text, SentenceEmbedder::kSequenceLength);
        const auto length = std::size_t(std::count(encoding.mask.cbegin(), encoding.mask.cend(), 1));
        std::vector<int32_t> ids(encoding.ids.cbegin(), encoding.ids.cbegin() + std::ptrdiff_t(length));
        std::vector<int32_t> mask(length, 1);
        const std::array<int64_t, 2> shape{1, int64_t(length)};
        const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        std::array<Ort::Value, 2> inputs{
            Ort::Value::CreateTensor<int32_t>(memory, ids.data(), length, shape.data(), shape.size()),
            Ort::Value::CreateTensor<int32_t>(memory, mask.data(), length, shape.data(), shape.size())};
        const std::array<const char *, 2> names{"input_ids", "attention_mask"};
        const char *output = "embedding";
        std::vector<Ort::Value> outputs =
            m_session.Run(Ort::RunOptions{nullptr}, names.data(), inputs.data(), inputs.size(), &output, 1);
        const float *data = outputs[0].GetTensorData<float>();
        EmbeddingVector vector(data, data + outputs[0].GetTensorTypeAndShapeInfo().GetElementCount());
        EmbeddingMath::normalize(vector.data(), vector.size());
        return vector;
    }

private:
    static Ort::Env &environment()
    {
        static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "bench");
        return env;
    }

    Ort::Session m_session;
    WordPieceTokenizer m_tokenizer;
};

// Ours, once it has given the bare run's vector (within rounding) on the
// real tokens only. Only one model is alive while either is timed: each
// keeps a pool of threads that spin between runs.
void BM_SentenceEmbedding(benchmark::State &state)
{
    MiniLM &model = miniLM();
    if (!bench::expect(state, model.ok, QStringLiteral("make_tiny_bert.py could not make the model")))
        return;
    const EmbeddingVector expected = BareSentenceModel(model.model(), model.vocabulary()).embed(kSentence);
    SentenceEmbedder embedder(model.model(), model.vocabulary());
    embedder.prepareNow();
    const EmbeddingVector ours = embedder.embedNow({kSentence}).front();
    const bool same = ours.size() == expected.size() && ours.size() == 384
                      && std::equal(ours.cbegin(), ours.cend(), expected.cbegin(),
                                    [](float a, float b) { return std::abs(a - b) <= 1e-6f; });
    if (!bench::expect(state, same, QStringLiteral("ours and the bare run give different vectors"))
        || !bench::expect(state, embedder.runsUnpadded(), QStringLiteral("the model runs padded")))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(embedder.embedNow({kSentence}));
}
BENCHMARK(BM_SentenceEmbedding)->Unit(benchmark::kMillisecond);

void BM_SentenceBare(benchmark::State &state)
{
    MiniLM &model = miniLM();
    if (!bench::expect(state, model.ok, QStringLiteral("make_tiny_bert.py could not make the model")))
        return;
    BareSentenceModel bare(model.model(), model.vocabulary());
    bare.embed(kSentence); // warm up, as ours is
    for (auto _ : state)
        benchmark::DoNotOptimize(bare.embed(kSentence));
}
BENCHMARK(BM_SentenceBare)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    using frondel::bench::Goal;
    using frondel::bench::measure;
    measure("Meaning scores, 100,000 clips × 4 targets", "BM_VectorScores4Targets#scores_ms",
            "BM_VectorScores4Targets#dot_loop_ms", Goal::within(2.0), "ms");
    measure("Sentence embedding, against ONNX Runtime run bare", "BM_SentenceEmbedding", "BM_SentenceBare",
            Goal::within(1.1));
    return frondel::bench::run(argc, argv);
}
