/*
 * Checks the sentence embedder against vectors that a numpy script computes from the same random
 * weights, then its error kinds and its asynchronous delivery. The parameterized test makes one
 * model per graph form, embeds the same texts with padding trimmed and with padding kept, and
 * compares both results with the reference and with each other. The reference works on token ids,
 * which come from the same tokenizer and vocabulary file that the embedders are given. Each test
 * makes its model by running a Python script and stops at once when that fails.
 */
#include "Search/Embedding/EmbedderError.h"
#include "Search/Embedding/EmbeddingMath.h"
#include "Search/Embedding/SentenceEmbedder.h"
#include "Search/Embedding/WordPieceTokenizer.h"

#include "Harness/TestEnvironment.h"
#include "Search/Embedding/TinyBert.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

using namespace frondel;

namespace {

// The order matters: the reference test ends by comparing entries 0 and 2, which have to be
// different sentences.
const QStringList kTexts{
    QStringLiteral("Sunset over the bay. Highlights: Start"),
    QString(), // [CLS] [SEP] and 126 padding positions
    QStringLiteral("Café, naïve! Drone shot of waves"),
    // Far more than 128 pieces: the tokenizer cuts it.
    QStringLiteral("slow aerial view of the old city street at night ").repeated(20),
};

float maxDifference(const EmbeddingVector &a, const EmbeddingVector &b)
{
    // Infinity fails every EXPECT_LT on the result, so vectors of different sizes count as a
    // mismatch and the loop never reads past the shorter one.
    if (a.size() != b.size())
        return INFINITY;
    float worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

std::vector<std::vector<qint32>> realTokenIds(const test::TinyBert &model, const QStringList &texts)
{
    const WordPieceTokenizer tokenizer = WordPieceTokenizer::fromFile(model.vocabularyPath);
    std::vector<std::vector<qint32>> lists;
    for (const QString &text : texts) {
        const auto encoding = tokenizer.encode(text, SentenceEmbedder::kSequenceLength);
        std::vector<qint32> ids;
        // Picks by the mask and not by the id, so the empty text gives just 2 of its 128
        // positions. The long text is already cut by encode, at the length the embedder uses.
        for (std::size_t i = 0; i < encoding.ids.size(); ++i)
            if (encoding.mask[i])
                ids.push_back(encoding.ids[i]);
        lists.push_back(ids);
    }
    return lists;
}

struct GraphForm
{
    // Passed on as the script's --form argument, so it has to be a name the script accepts.
    const char *form;
    bool fixedLength;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of GraphForm;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const GraphForm &f, std::ostream *os) { *os << f.form << (f.fixedLength ? " fixed" : " dynamic"); }

class SentenceEmbedderFormTest : public ::testing::TestWithParam<GraphForm>
{
};

} // namespace

// Every graph form gives the vectors that numpy computes from the same
// weights, and running only the real tokens gives the padded result.
TEST_P(SentenceEmbedderFormTest, MatchesTheNumpyReferenceWithAndWithoutPadding)
{
    const GraphForm form = GetParam();
    const auto model = test::makeTinyBert({QString::fromLatin1(form.form), form.fixedLength, {}});
    ASSERT_TRUE(model);
    const auto reference = test::referenceVectors(*model, realTokenIds(*model, kTexts));
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->size(), std::size_t(kTexts.size()));

    SentenceEmbedder unpadded(model->modelPath, model->vocabularyPath, SentenceEmbedder::Padding::TrimWhenAllowed);
    SentenceEmbedder padded(model->modelPath, model->vocabularyPath, SentenceEmbedder::Padding::Always);
    const EmbeddingVectors trimmedVectors = unpadded.embedNow(kTexts);
    const EmbeddingVectors paddedVectors = padded.embedNow(kTexts);
    // A graph with fixed inputs cannot take a shorter sequence, so even TrimWhenAllowed has to pad
    // there; only the dynamic forms run unpadded.
    EXPECT_EQ(unpadded.runsUnpadded(), !form.fixedLength);
    EXPECT_FALSE(padded.runsUnpadded());

    ASSERT_EQ(trimmedVectors.size(), reference->size());
    ASSERT_EQ(paddedVectors.size(), reference->size());
    for (std::size_t i = 0; i < reference->size(); ++i) {
        SCOPED_TRACE(qPrintable(kTexts[qsizetype(i)].left(40)));
        ASSERT_EQ(trimmedVectors[i].size(), 32u); // the hidden size
        // The dot product of a vector with itself is its squared length, so this checks that the
        // result is normalized.
        EXPECT_NEAR(EmbeddingMath::dot(trimmedVectors[i], trimmedVectors[i]), 1.0f, 1e-5f);
        // The reference comes from another implementation of the arithmetic and gets a tolerance
        // of 1e-4; the two embedder runs further down must agree ten times more closely.
        EXPECT_LT(maxDifference(trimmedVectors[i], (*reference)[i]), 1e-4f);
        EXPECT_LT(maxDifference(paddedVectors[i], (*reference)[i]), 1e-4f);
        // Padding changes nothing beyond float rounding.
        EXPECT_LT(maxDifference(trimmedVectors[i], paddedVectors[i]), 1e-5f);
    }
    // The texts are told apart.
    EXPECT_LT(EmbeddingMath::dot(trimmedVectors[0], trimmedVectors[2]), 0.999f);
}

INSTANTIATE_TEST_SUITE_P(Forms, SentenceEmbedderFormTest,
                         ::testing::Values(GraphForm{"ours", false}, GraphForm{"ours", true},
                                           GraphForm{"export", false}, GraphForm{"export", true}),
                         [](const ::testing::TestParamInfo<GraphForm> &info) {
                             // gtest allows no spaces in test names, so the parts are joined as in
                             // "oursFixed" or "exportDynamic", and each parameter needs a name of
                             // its own.
                             return std::string(info.param.form) + (info.param.fixedLength ? "Fixed" : "Dynamic");
                         });

TEST(SentenceEmbedderTest, MissingOrBrokenFilesFailAndALaterCallTriesAgain)
{
    const auto model = test::makeTinyBert();
    ASSERT_TRUE(model);
    const QString dir = test::makeTempDir();

    auto expectFailure = [](SentenceEmbedder &embedder, EmbedderError::Kind kind) {
        try {
            embedder.prepareNow();
            ADD_FAILURE() << "prepared";
        } catch (const EmbedderError &e) {
            EXPECT_EQ(e.kind(), kind) << qPrintable(e.description());
            if (kind == EmbedderError::Kind::ModelUnavailable) {
                EXPECT_EQ(e.description(),
                          QStringLiteral("The on-device language model isn't available on this computer."));
            }
        }
    };

    // The other file is real in both of these cases, so the failure can only come from the missing
    // one.
    SentenceEmbedder noVocabulary(model->modelPath, dir + QStringLiteral("/none.txt"));
    expectFailure(noVocabulary, EmbedderError::Kind::ModelUnavailable);
    SentenceEmbedder noModel(dir + QStringLiteral("/none.onnx"), model->vocabularyPath);
    expectFailure(noModel, EmbedderError::Kind::ModelUnavailable);

    // A file that exists but does not parse as a model is told apart from a missing one:
    // ModelFailed, not ModelUnavailable.
    const QString garbage = dir + QStringLiteral("/garbage.onnx");
    ASSERT_TRUE(test::writeFile(garbage, "not a model"));
    SentenceEmbedder broken(garbage, model->vocabularyPath);
    expectFailure(broken, EmbedderError::Kind::ModelFailed);

    // A vocabulary that is not UTF-8 fails; once repaired, the next call
    // loads it.
    const QString vocabulary = dir + QStringLiteral("/vocab.txt");
    // In UTF-8 the byte E9 must be followed by two continuation bytes; here a line feed follows,
    // so decoding fails.
    ASSERT_TRUE(test::writeFile(vocabulary, "caf\xe9\n"));
    SentenceEmbedder embedder(model->modelPath, vocabulary);
    expectFailure(embedder, EmbedderError::Kind::FileUnreadable);
    // QFile::copy refuses to overwrite an existing file, so the bad vocabulary has to go first.
    QFile::remove(vocabulary);
    ASSERT_TRUE(QFile::copy(model->vocabularyPath, vocabulary));
    // The same object that failed above is used again, which shows that a failed load is not
    // remembered.
    EXPECT_EQ(embedder.embedNow({QStringLiteral("beach")}).front().size(), 32u);
}

TEST(SentenceEmbedderTest, IsBundledOnlyWithBothResourcesAndEmbedsOffTheCallingThread)
{
    const QString resources = test::makeTempDir(QStringLiteral("resources"));
    qputenv("FRONDEL_RESOURCES", resources.toUtf8());
    const auto model = test::makeTinyBert();
    ASSERT_TRUE(model);
    EXPECT_FALSE(SentenceEmbedder::isBundled());
    // The files arrive one at a time, so the check in between shows that the model without its
    // vocabulary is not enough.
    ASSERT_TRUE(QFile::copy(model->modelPath, resources + QStringLiteral("/MiniLM.onnx")));
    EXPECT_FALSE(SentenceEmbedder::isBundled());
    ASSERT_TRUE(QFile::copy(model->vocabularyPath, resources + QStringLiteral("/MiniLMVocab.txt")));
    EXPECT_TRUE(SentenceEmbedder::isBundled());

    SentenceEmbedder embedder; // from the resources folder
    EXPECT_EQ(embedder.modelID(), QStringLiteral("minilm-l6-v2/1"));
    EXPECT_DOUBLE_EQ(embedder.threshold(), 0.33);
    EXPECT_FALSE(embedder.centers());

    QObject context;
    // The callback writes here by reference, so the variable has to outlive the call; the wait
    // below keeps it in scope until the result has arrived.
    std::optional<Result<EmbeddingVectors>> result;
    embedder.embed({QStringLiteral("sunset"), QStringLiteral("beach")}, &context,
                   [&](Result<EmbeddingVectors> r) { result = std::move(r); });
    EXPECT_FALSE(result); // delivered later, on this thread's event loop
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    const EmbeddingVectors vectors = result->get();
    ASSERT_EQ(vectors.size(), 2u);
    EXPECT_EQ(vectors[0].size(), 32u);
    // Exact equality and no tolerance: the synchronous call must give the very vectors that the
    // asynchronous one delivered.
    EXPECT_EQ(vectors, embedder.embedNow({QStringLiteral("sunset"), QStringLiteral("beach")}));
}
