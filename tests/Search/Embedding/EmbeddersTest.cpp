// EmbeddingMath, HashEmbedder and WordVectorEmbedder.
#include "Search/Embedding/EmbedderError.h"
#include "Search/Embedding/EmbeddingMath.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Search/Embedding/WordVectorEmbedder.h"
#include "Support/Resources.h"

#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>

using namespace frondel;

namespace {

// Euclidean length, taken as the root of the vector's dot product with itself. An empty vector
// gives 0, because a dot product over no elements is 0.
float length(const EmbeddingVector &v) { return std::sqrt(EmbeddingMath::dot(v, v)); }

// Compares exactly, with no tolerance. An empty vector passes as well, so a true result says
// nothing about the dimension.
bool allZero(const EmbeddingVector &v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
}

} // namespace

TEST(EmbeddingMathTest, NormalizesAndDotsOverTheShorterLength)
{
    // A vector without length must come back as it is: dividing by a length of 0 would fill it
    // with NaN.
    EXPECT_TRUE(EmbeddingMath::normalized({}).empty());
    EXPECT_EQ(EmbeddingMath::normalized({0, 0, 0}), (std::vector<float>{0, 0, 0}));
    // The length is 5, so the elements become 3/5 and 4/5.
    EXPECT_EQ(EmbeddingMath::normalized({3, 4}), (std::vector<float>{0.6f, 0.8f}));
    // 1*4 + 2*5 + 3*6 = 32; the two trailing 100s have no partner and must not count.
    EXPECT_EQ(EmbeddingMath::dot({1, 2, 3}, {4, 5, 6, 100, 100}), 32.0f);
    EXPECT_EQ(EmbeddingMath::dot({}, {1, 2}), 0.0f);
}

TEST(HashEmbedderTest, HashesDistinctWordsIntoUnitVectors)
{
    // Published FNV-1a test vectors.
    EXPECT_EQ(HashEmbedder::fnv1a(QByteArray()), 0x811C9DC5u);
    EXPECT_EQ(HashEmbedder::fnv1a("a"), 0xE40C292Cu);
    EXPECT_EQ(HashEmbedder::fnv1a("foobar"), 0xBF9CF968u);

    const EmbeddingVector beach = HashEmbedder::vector(QStringLiteral("beach"));
    ASSERT_EQ(beach.size(), 4096u);
    // The low 12 bits of the hash pick the element, 0 to 4095, which matches the 4096 elements. A
    // single word leaves exactly one element set, and normalising makes it 1.
    EXPECT_EQ(beach[HashEmbedder::fnv1a("beach") & 0xFFF], 1.0f);
    EXPECT_EQ(std::count(beach.begin(), beach.end(), 0.0f), 4095);

    EXPECT_TRUE(allZero(HashEmbedder::vector(QStringLiteral("the a of I x"))));
    EXPECT_TRUE(allZero(HashEmbedder::vector(QString())));
    // Case must not matter. Repeats fall on the same element, which normalises to 1 again.
    EXPECT_EQ(HashEmbedder::vector(QStringLiteral("Beach beach BEACH")), beach);
    EXPECT_EQ(HashEmbedder::vector(QStringLiteral("drone over bay")), HashEmbedder::vector(QStringLiteral("bay, over the drone")));
    const EmbeddingVector two = HashEmbedder::vector(QStringLiteral("sunset beach"));
    EXPECT_NEAR(length(two), 1.0f, 1e-6f);
    // Two words on different elements get 1/√2 (about 0.707) each, and the dot product with
    // "beach" picks out one of them. Words that hashed to the same element would give 1 instead.
    EXPECT_NEAR(EmbeddingMath::dot(two, beach), 1.0f / std::sqrt(2.0f), 1e-6f);

    const HashEmbedder embedder;
    EXPECT_EQ(embedder.modelID(), QStringLiteral("hash-words/1"));
    EXPECT_DOUBLE_EQ(embedder.threshold(), 0.5);
    EXPECT_FALSE(embedder.centers());
}

class WordVectorEmbedderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = test::makeTempDir(QStringLiteral("vectors"));
        // The header gives the word count and the dimension; each line after it is a word and that
        // many numbers. The entries vary the number format, the vector length and the alphabet.
        ASSERT_TRUE(test::writeFile(vectorsPath(), "4 3\n"
                                                   "beach 1 0 0\n"
                                                   "sea 0 1.0 0\n"
                                                   "dog 0 0 2e0\n"
                                                   "café 0.5 0.5 0.5\n"));
        // The newline must not become part of the model ID, which is compared without it.
        ASSERT_TRUE(test::writeFile(idPath(), "nl-words-en/3@2\n"));
    }
    QString vectorsPath() const { return m_dir + QStringLiteral("/WordVectors.vec"); }
    QString idPath() const { return m_dir + QStringLiteral("/WordVectors.id"); }

    // Preparing and embedding must both throw the same error. The second call runs on the same
    // embedder, so a failed load must not leave it looking usable.
    static void expectUnavailable(WordVectorEmbedder &embedder)
    {
        for (int call = 0; call < 2; ++call) {
            try {
                if (call == 0)
                    embedder.prepareNow();
                else
                    embedder.embedNow({QStringLiteral("beach")});
                // Reached only when nothing was thrown. The failure is non-fatal, so the other
                // call is still checked.
                ADD_FAILURE() << "call " << call << " succeeded";
            } catch (const EmbedderError &e) {
                EXPECT_EQ(e.kind(), EmbedderError::Kind::ModelUnavailable);
                EXPECT_EQ(e.description(),
                          QStringLiteral("The on-device language model isn't available on this computer."));
            }
        }
    }

    QString m_dir;
};

TEST_F(WordVectorEmbedderTest, AveragesKnownWordsAndNormalises)
{
    WordVectorEmbedder embedder(vectorsPath(), idPath());
    EXPECT_EQ(embedder.modelID(), QStringLiteral("nl-words-en/3@2"));
    EXPECT_DOUBLE_EQ(embedder.threshold(), 0.4);
    EXPECT_TRUE(embedder.centers());

    const EmbeddingVectors vectors = embedder.embedNow({
        QStringLiteral("Beach, the sea and a seagull"), // seagull unknown, stop words dropped
        QStringLiteral("dog dog"),                      // counted once
        QStringLiteral("Café"),
        QStringLiteral("nothing known here"),
        QString(),
    });
    ASSERT_EQ(vectors.size(), 5u);
    // "beach" (1, 0, 0) and "sea" (0, 1, 0) average to (0.5, 0.5, 0), which normalises to 1/√2 in
    // the first two elements.
    const float h = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(vectors[0][0], h, 1e-6f);
    EXPECT_NEAR(vectors[0][1], h, 1e-6f);
    EXPECT_EQ(vectors[0][2], 0.0f);
    // The stored (0, 0, 2) is scaled to unit length.
    EXPECT_EQ(vectors[1], (EmbeddingVector{0, 0, 1}));
    // Length 1 shows that the capitalised, accented word was found; a missed lookup would give 0.
    EXPECT_NEAR(length(vectors[2]), 1.0f, 1e-6f);
    // A text without known words still gets a vector of the full dimension, so results stay
    // aligned with the inputs.
    EXPECT_EQ(vectors[3], (EmbeddingVector{0, 0, 0}));
    EXPECT_EQ(vectors[4], (EmbeddingVector{0, 0, 0}));
}

TEST_F(WordVectorEmbedderTest, WithoutUsableFilesTheModelIsMissing)
{
    struct Case
    {
        const char *name;
        QByteArray vectors; // empty: no file
        QByteArray id;      // empty: no file
        const char *modelID;
    };
    // The model ID depends on both files being there and on the form of the ID, not on whether the
    // vectors parse. That is why the last four rows keep their ID although loading fails, for
    // instance with a header dimension of 4 against the ID's 3.
    const Case cases[] = {
        {"no vectors file", {}, "nl-words-en/3@2", "nl-words-en/none"},
        {"no id file", "1 3\nbeach 1 0 0\n", {}, "nl-words-en/none"},
        {"id of another form", "1 3\nbeach 1 0 0\n", "words/3", "nl-words-en/none"},
        // These have an id; reading the vectors fails.
        {"header dimension differs", "1 4\nbeach 1 0 0 0\n", "nl-words-en/3@2", "nl-words-en/3@2"},
        {"short line", "2 3\nbeach 1 0 0\nsea 1 0\n", "nl-words-en/3@2", "nl-words-en/3@2"},
        {"not a number", "1 3\nbeach 1 x 0\n", "nl-words-en/3@2", "nl-words-en/3@2"},
        {"no words", "0 3\n", "nl-words-en/3@2", "nl-words-en/3@2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so a file written for one row cannot stand in for one
        // that another row leaves out.
        const QString dir = test::makeTempDir();
        if (!c.vectors.isEmpty()) {
            ASSERT_TRUE(test::writeFile(dir + QStringLiteral("/v.vec"), c.vectors));
        }
        if (!c.id.isEmpty()) {
            ASSERT_TRUE(test::writeFile(dir + QStringLiteral("/v.id"), c.id));
        }
        WordVectorEmbedder embedder(dir + QStringLiteral("/v.vec"), dir + QStringLiteral("/v.id"));
        EXPECT_EQ(embedder.modelID(), QString::fromLatin1(c.modelID));
        expectUnavailable(embedder);
    }
}

TEST_F(WordVectorEmbedderTest, AsyncCallsReportTheFailure)
{
    WordVectorEmbedder embedder(m_dir + QStringLiteral("/none.vec"), idPath());
    QObject context;
    // Empty until the callback runs, which keeps "not called yet" apart from "called with an
    // error".
    std::optional<Result<void>> prepared;
    embedder.prepare(&context, [&](Result<void> r) { prepared = std::move(r); });
    ASSERT_TRUE(test::waitUntil([&] { return prepared.has_value(); }));
    EXPECT_FALSE(prepared->hasValue());
    EXPECT_EQ(describe(prepared->error()),
              QStringLiteral("The on-device language model isn't available on this computer."));
}

// The vectors the build trains from WordNet, when this build has them.
TEST(WordVectorResourcesTest, TrainedVectorsLoadUnderTheirModelId)
{
    const QString vectors = resourcePath(QString::fromLatin1(WordVectorEmbedder::kVectorsFile));
    // Checked before the embedder is made, so a build without trained vectors skips the test
    // instead of failing at hasModel().
    if (!QFileInfo(vectors).isFile())
        GTEST_SKIP() << "no trained word vectors in " << qPrintable(resourcesFolder());
    WordVectorEmbedder embedder;
    ASSERT_TRUE(embedder.hasModel());
    EXPECT_TRUE(embedder.modelID().startsWith(QStringLiteral("nl-words-en/"))) << qPrintable(embedder.modelID());
    const EmbeddingVectors v =
        embedder.embedNow({QStringLiteral("sandy beach"), QStringLiteral("sea shore"), QStringLiteral("zzqx")});
    // Takes the part between "/" and "@": "nl-words-en/3@2" gives "3@2", then 3. Text that is not
    // a number would become 0 and fail the size check below.
    const int dimension = embedder.modelID().section(QLatin1Char('/'), 1).section(QLatin1Char('@'), 0, 0).toInt();
    ASSERT_EQ(v[0].size(), std::size_t(dimension));
    EXPECT_NEAR(length(v[0]), 1.0f, 1e-5f);
    // Relies on "zzqx" not being among the trained words.
    EXPECT_TRUE(allZero(v[2]));
}
