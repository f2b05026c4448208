// WordVectorFile: the binary form of the word vectors, and the embedder
// mapping it in place of the text.
#include "Search/Embedding/WordVectorEmbedder.h"
#include "Search/Embedding/WordVectorFile.h"
#include "Support/Resources.h"

#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>
#include <functional>

using namespace frondel;

namespace {

// Words out of byte order, prefixes of each other, one not ASCII, one given
// twice (its first line counts), and floats whose text is not exact.
const QByteArray kText = "7 3\n"
                         "sea 0.1 0.7 -0.3\n"
                         "beach 1 0 0\n"
                         "seal 0.2 2e-1 3.3333333\n"
                         "dog 0 0 2e0\n"
                         "café 0.5 0.5 0.5\n"
                         "sea 9 9 9\n"
                         "seashore 1e-7 -4.2 0.0001\n";
// The text-only folder and the fixture's folder both get this id, so comparisons between them turn
// on the vectors alone.
const QByteArray kId = "nl-words-en/3@2\n";

// Entry 2 is looked up by index in the test of the mapped binary, so new texts belong at the end.
const QStringList kSampleTexts = {
    QStringLiteral("Beach, the sea and a seagull"), // known, stop and unknown words
    QStringLiteral("sea seal seashore"),            // words that are prefixes of each other
    QStringLiteral("dog dog"),                      // a repeated word
    QStringLiteral("Café"),
    QStringLiteral("se seals beaches zebra aardvark"), // nothing known: near misses either side
    QString(),
};

// Compares bytes and not values: 0.0 and -0.0 are equal under == but differ here. The sizes are
// checked first because memcmp takes its length from the first vector.
bool sameBits(const EmbeddingVectors &a, const EmbeddingVectors &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size() || std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(float)) != 0)
            return false;
    }
    return true;
}

// The vectors of kSampleTexts from the text alone: a folder with no binary.
EmbeddingVectors embedFromText(const QByteArray &text)
{
    const QString dir = test::makeTempDir(QStringLiteral("textonly"));
    EXPECT_TRUE(test::writeFile(dir + QStringLiteral("/WordVectors.vec"), text));
    EXPECT_TRUE(test::writeFile(dir + QStringLiteral("/WordVectors.id"), kId));
    WordVectorEmbedder embedder(dir + QStringLiteral("/WordVectors.vec"), dir + QStringLiteral("/WordVectors.id"));
    return embedder.embedNow(kSampleTexts);
}

// Gives each test a folder of its own holding the text and the id file. SetUp writes no binary; a
// test adds one with convert or writeNegatedBinary when it needs it, and embed() then shows which
// of the two files the embedder used.
class WordVectorFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = test::makeTempDir(QStringLiteral("wordfile"));
        ASSERT_TRUE(test::writeFile(vecPath(), kText));
        ASSERT_TRUE(test::writeFile(m_dir + QStringLiteral("/WordVectors.id"), kId));
    }
    QString vecPath() const { return m_dir + QStringLiteral("/WordVectors.vec"); }
    // The embedder is never given this path. It has to equal what binaryPathFor derives from the
    // text's path, which the round-trip test checks.
    QString binPath() const { return m_dir + QStringLiteral("/WordVectors.bin"); }

    EmbeddingVectors embed() const
    {
        // A new embedder on each call, so it loads the files as they are on disk now and keeps
        // nothing from an earlier call.
        WordVectorEmbedder embedder(vecPath(), m_dir + QStringLiteral("/WordVectors.id"));
        return embedder.embedNow(kSampleTexts);
    }

    // A binary of the text's words with every value negated, stamped as
    // written from the text: its vectors show whether the embedder read it.
    void writeNegatedBinary() const
    {
        WordVectorTable table = WordVectorTable::parseText(std::string_view(kText.constData(), kText.size()));
        for (float &v : table.values)
            v = -v;
        // The size comes from kText but the fingerprint from the file on disk, so vecPath() must
        // hold exactly kText at this moment; otherwise the stamp would not describe one text.
        WordVectorFile::write(table, std::uint64_t(kText.size()), *WordVectorFile::textFingerprint(vecPath()),
                              binPath());
    }

    QString m_dir;
};

} // namespace

TEST_F(WordVectorFileTest, ConversionRoundTripsEveryWordBitForBit)
{
    WordVectorFile::convert(vecPath(), binPath());
    EXPECT_EQ(WordVectorFile::binaryPathFor(vecPath()), binPath());
    const std::unique_ptr<WordVectorFile> file = WordVectorFile::open(binPath(), vecPath(), 3);
    ASSERT_TRUE(file);

    const WordVectorTable table = WordVectorTable::parseText(std::string_view(kText.constData(), kText.size()));
    EXPECT_EQ(file->dimension(), 3);
    // The text has 7 lines, but "sea" appears twice, which leaves 6 distinct words.
    EXPECT_EQ(file->count(), 6u);
    ASSERT_EQ(table.rows.size(), 6u);
    // The row is an offset into the flat array of values, counted in floats and not in rows, so it
    // is added to the pointer without multiplying by the dimension.
    for (const auto &[word, row] : table.rows) {
        SCOPED_TRACE(word);
        const float *mapped = file->find(word);
        ASSERT_TRUE(mapped);
        EXPECT_EQ(std::memcmp(mapped, table.values.data() + row, 3 * sizeof(float)), 0);
    }
    EXPECT_EQ(file->find("sea")[0], 0.1f) << "the first line of a repeated word counts";
    // In byte order the words run from "beach" to "seashore". The misses fall before the first
    // word ("a"), after the last ("zzz"), and right beside real ones: "se" is a prefix of "sea",
    // "seals" extends "seal", and "cafe" lacks the accent.
    for (const char *absent : {"", "a", "se", "seals", "cafe", "zzz", "sea "})
        EXPECT_EQ(file->find(absent), nullptr) << absent;

    // Of another dimension than the model's: not this model's vectors.
    EXPECT_FALSE(WordVectorFile::open(binPath(), vecPath(), 4));
}

TEST_F(WordVectorFileTest, MappedBinaryGivesTheTextsVectors)
{
    const EmbeddingVectors fromText = embedFromText(kText);
    WordVectorFile::convert(vecPath(), binPath());
    ASSERT_TRUE(WordVectorFile::open(binPath(), vecPath(), 3));
    EXPECT_TRUE(sameBits(embed(), fromText));

    // And the embedder does read the binary when it matches.
    writeNegatedBinary();
    const EmbeddingVectors negated = embed();
    ASSERT_EQ(negated.size(), fromText.size());
    // The text gives "dog" as 0 0 2, so the negated binary holds -0 -0 -2, which comes out at
    // length 1 as 0 0 -1. The comparison is by value, so -0 matches 0.
    EXPECT_EQ(negated[2], (EmbeddingVector{0, 0, -1}));
    EXPECT_FALSE(sameBits(negated, fromText));
}

// Each case damages the binary or the text and then embeds. The binary holds negated values, so
// reading it by mistake would change the vectors; a result equal to the text's shows that it was
// passed over.
TEST_F(WordVectorFileTest, UnusableBinaryIsIgnoredForTheText)
{
    using Damage = std::function<void(QByteArray &bin, QByteArray &vec)>;
    // The cases write to fixed byte offsets, in little-endian order on any host: version at 8,
    // dimension at 12, word count at 16, text size at 24, fingerprint at 32, blob size at 40. The
    // word table starts at 64 + 72 = 136 and has 8 bytes per word, the offset first and the length
    // 4 bytes later. A change of the file's layout must be carried over to these numbers.
    auto put32 = [](QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    auto put64 = [](QByteArray &b, qsizetype at, quint64 v) { qToLittleEndian(v, b.data() + at); };
    auto get64 = [](const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint64>(b.constData() + at); };
    // Where the word table starts: after the header and 6 rows of 3 floats.
    const qsizetype table = 64 + 6 * 3 * 4;
    struct Case
    {
        const char *name;
        Damage damage;
        // What open must answer; the comparison with the text's vectors must come out the opposite
        // way.
        bool binaryUsed;
    };
    // Some cases get past the simpler checks on purpose. Changing 0.7 to 0.8 keeps the text's
    // size, so only the fingerprint can tell. A count of 2^62 makes the rows 2^62 * 12 bytes, a
    // multiple of 2^64 that wraps to 0 in 64-bit arithmetic, so a plain size sum would not notice
    // it.
    const Case cases[] = {
        {"intact", [](QByteArray &, QByteArray &) {}, true},
        {"text grew since", [](QByteArray &, QByteArray &vec) { vec.append("zebra 1 1 1\n"); }, false},
        {"text edited, same size", [](QByteArray &, QByteArray &vec) { vec.replace("0.7", "0.8"); }, false},
        {"empty", [](QByteArray &bin, QByteArray &) { bin.clear(); }, false},
        {"header cut", [](QByteArray &bin, QByteArray &) { bin.truncate(40); }, false},
        {"header alone", [](QByteArray &bin, QByteArray &) { bin.truncate(64); }, false},
        {"last byte cut", [](QByteArray &bin, QByteArray &) { bin.chop(1); }, false},
        {"a byte too many", [](QByteArray &bin, QByteArray &) { bin.append('x'); }, false},
        {"another magic", [](QByteArray &bin, QByteArray &) { bin[0] = 'X'; }, false},
        {"another version", [&](QByteArray &bin, QByteArray &) { put32(bin, 8, 2); }, false},
        {"another dimension", [&](QByteArray &bin, QByteArray &) { put32(bin, 12, 2); }, false},
        {"no words", [&](QByteArray &bin, QByteArray &) { put64(bin, 16, 0); }, false},
        {"a word too many", [&](QByteArray &bin, QByteArray &) { put64(bin, 16, 7); }, false},
        {"count overflowing",
         [&](QByteArray &bin, QByteArray &) { put64(bin, 16, quint64(1) << 62); }, false},
        {"text size differs", [&](QByteArray &bin, QByteArray &) { put64(bin, 24, get64(bin, 24) + 1); }, false},
        {"fingerprint differs", [&](QByteArray &bin, QByteArray &) { put64(bin, 32, get64(bin, 32) ^ 1); }, false},
        {"blob size differs", [&](QByteArray &bin, QByteArray &) { put64(bin, 40, get64(bin, 40) - 1); }, false},
        {"word past the blob", [&](QByteArray &bin, QByteArray &) { put32(bin, table + 5 * 8, 0xFFFFFFF0u); }, false},
        {"empty word", [&](QByteArray &bin, QByteArray &) { put32(bin, table + 4, 0); }, false},
        {"words out of order",
         [&](QByteArray &bin, QByteArray &) {
             // Swaps the first two table entries whole. Each still points at a valid word, so the
             // sort order is all that is wrong.
             const QByteArray first = bin.mid(table, 8);
             bin.replace(table, 8, bin.mid(table + 8, 8));
             bin.replace(table + 8, 8, first);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have changed the text, and writeNegatedBinary takes the fingerprint
        // from this file, so the text is restored first.
        ASSERT_TRUE(test::writeFile(vecPath(), kText));
        writeNegatedBinary();
        QByteArray bin = test::readAll(binPath());
        QByteArray vec = kText;
        // Damage comes after the stamping, so a case that edits the text leaves a binary that
        // still describes the old one.
        c.damage(bin, vec);
        ASSERT_TRUE(test::writeFile(binPath(), bin));
        ASSERT_TRUE(test::writeFile(vecPath(), vec));

        EXPECT_EQ(bool(WordVectorFile::open(binPath(), vecPath(), 3)), c.binaryUsed);
        const EmbeddingVectors vectors = embed();
        // Computed from the text as the case left it and not from kText, because the embedder has
        // to follow the edited file.
        const EmbeddingVectors fromText = embedFromText(vec);
        EXPECT_EQ(sameBits(vectors, fromText), !c.binaryUsed);
    }
}

TEST_F(WordVectorFileTest, ConvertNamesTheFileAtFaultAndWritesNothing)
{
    struct Case
    {
        const char *name;
        QByteArray text; // empty: no file
        const char *cause;
    };
    // The malformed line has a letter where a float belongs, and the long line gives 4 values for
    // a dimension of 3.
    const Case cases[] = {
        {"no text file", {}, ""},
        {"malformed line", "1 3\nbeach 1 x 0\n", "a malformed line for “beach”"},
        {"line too long", "1 3\nbeach 1 0 0 0\n", "a line longer than the dimension"},
        {"no dimension", "1 0\n", "a header without a dimension"},
        {"no words", "0 3\n", "no word vectors"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = test::makeTempDir();
        const QString vec = dir + QStringLiteral("/v.vec");
        if (!c.text.isEmpty()) {
            ASSERT_TRUE(test::writeFile(vec, c.text));
        }
        try {
            WordVectorFile::convert(vec, dir + QStringLiteral("/v.bin"));
            ADD_FAILURE() << "converted";
        } catch (const WordVectorFileError &e) {
            // The message has the form "path: cause", and the path must be that of the text being
            // read, not of the binary to be written.
            EXPECT_TRUE(e.description().startsWith(vec + QStringLiteral(": "))) << qPrintable(e.description());
            EXPECT_TRUE(e.description().endsWith(QString::fromUtf8(c.cause))) << qPrintable(e.description());
        }
        // Checked for each case after the exception: a failed conversion must not leave even a
        // partial file where a binary is expected.
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/v.bin")));
    }
}

// The binary the build writes beside the trained vectors, when this build
// has them: mapped, and every word's floats those of the text.
TEST(WordVectorResourcesTest, BuildsBinaryMatchesTheTrainedText)
{
    const QString vec = resourcePath(QString::fromLatin1(WordVectorEmbedder::kVectorsFile));
    // Builds without trained vectors skip the test. Once the text is there, a missing or rejected
    // binary is a failure.
    if (!QFileInfo(vec).isFile())
        GTEST_SKIP() << "no trained word vectors in " << qPrintable(resourcesFolder());
    const QByteArray text = test::readAll(vec);
    const WordVectorTable table = WordVectorTable::parseText(std::string_view(text.constData(), text.size()));
    const std::unique_ptr<WordVectorFile> file =
        WordVectorFile::open(WordVectorFile::binaryPathFor(vec), vec, table.dimension);
    ASSERT_TRUE(file) << "no usable " << qPrintable(WordVectorFile::binaryPathFor(vec));
    ASSERT_EQ(file->count(), table.rows.size());
    const std::size_t rowBytes = std::size_t(table.dimension) * sizeof(float);
    // Mismatches are counted and reported once at the end, so a bad binary does not print a
    // failure for every word.
    std::size_t differing = 0;
    for (const auto &[word, row] : table.rows) {
        const float *mapped = file->find(word);
        if (!mapped || std::memcmp(mapped, table.values.data() + row, rowBytes) != 0)
            ++differing;
    }
    EXPECT_EQ(differing, 0u);
}
