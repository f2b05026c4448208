#include "Search/Embedding/EmbedderError.h"
#include "Search/Embedding/WordPieceTokenizer.h"

#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace frondel;

namespace {

// A vocabulary laid out like BERT's: [PAD] 0, [UNK] 1, [CLS] 2, [SEP] 3.
QStringList smallVocabulary()
{
    return {QStringLiteral("[PAD]"), QStringLiteral("[UNK]"), QStringLiteral("[CLS]"), QStringLiteral("[SEP]"),
            QStringLiteral("play"),  QStringLiteral("##ing"), QStringLiteral("cafe"),  QStringLiteral(","),
            QStringLiteral("naive"), QStringLiteral("!"),     QStringLiteral("a"),     QStringLiteral("##a"),
            QStringLiteral("w"),     QStringLiteral("p"),     QStringLiteral("##l"),
            // Korean given composed: decomposed text must find it.
            QStringLiteral("한국"), QStringLiteral("東京")};
}

std::vector<qint32> realIds(const WordPieceTokenizer::Encoding &e)
{
    std::vector<qint32> ids;
    for (std::size_t i = 0; i < e.ids.size(); ++i)
        if (e.mask[i] == 1)
            ids.push_back(e.ids[i]);
    return ids;
}

} // namespace

TEST(WordPieceTokenizerTest, BasicTokensSplitAndStripAsBertDoes)
{
    struct Case
    {
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {QStringLiteral("Café, naïve!"), {"cafe", ",", "naive", "!"}},
        // Tab, line feed, NEL and LINE SEPARATOR split like a space.
        {QStringLiteral("a\tb\nc\u0085d\u2028e"), {"a", "b", "c", "d", "e"}},
        // A control character inside a word disappears without splitting it.
        {QStringLiteral("a\u0007b"), {"ab"}},
        // Spacing accents have the Diacritic property and are removed.
        {QStringLiteral("x^y`z"), {"xyz"}},
        // Symbols and punctuation stand alone.
        {QStringLiteral("$100 & ¿qué?"), {"$", "100", "&", "¿", "que", "?"}},
        // Ideographs get no special treatment: one run is one word.
        {QStringLiteral("東京タワー 大阪"), {"東京タワ", "大阪"}},
        // NFD splits voiced kana; the voicing mark is a nonspacing mark.
        {QStringLiteral("デ"), {"テ"}},
        // Upper-case dotted I lowercases to i + combining dot, which goes.
        {QStringLiteral("İSTANBUL"), {"istanbul"}},
        {QStringLiteral("  \n "), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WordPieceTokenizer::basicTokens(c.text), c.expected) << qPrintable(c.text);
}

TEST(WordPieceTokenizerTest, EncodesWithGreedyLongestMatchAndSpecials)
{
    const WordPieceTokenizer tokenizer(smallVocabulary());
    EXPECT_EQ(tokenizer.paddingID(), 0);
    EXPECT_EQ(tokenizer.unknownID(), 1);
    EXPECT_EQ(tokenizer.classID(), 2);
    EXPECT_EQ(tokenizer.separatorID(), 3);

    struct Case
    {
        QString text;
        std::vector<qint32> ids; // without padding
    };
    const Case cases[] = {
        {QString(), {2, 3}},
        {QStringLiteral("   "), {2, 3}},
        {QStringLiteral("Café, naïve!"), {2, 6, 7, 8, 9, 3}},
        // play + ##ing; no "playing" entry needed.
        {QStringLiteral("playing"), {2, 4, 5, 3}},
        // "pl" splits into p ##l, then "x" has no piece: the whole word is unknown.
        {QStringLiteral("plx play"), {2, 1, 4, 3}},
        // Decomposed Hangul (NFD of the text) finds the composed entry.
        {QStringLiteral("한국"), {2, 15, 3}},
        {QStringLiteral("東京"), {2, 16, 3}},
        {QStringLiteral("東京タワー"), {2, 1, 3}},
    };
    for (const Case &c : cases) {
        const auto encoding = tokenizer.encode(c.text, 128);
        ASSERT_EQ(encoding.ids.size(), 128u);
        ASSERT_EQ(encoding.mask.size(), 128u);
        EXPECT_EQ(realIds(encoding), c.ids) << qPrintable(c.text);
        // Real tokens first, then padding id 0 with mask 0.
        for (std::size_t i = c.ids.size(); i < 128; ++i) {
            EXPECT_EQ(encoding.mask[i], 0);
            EXPECT_EQ(encoding.ids[i], 0);
        }
    }
}

TEST(WordPieceTokenizerTest, LongWordsAndLongTextsAreCut)
{
    const WordPieceTokenizer tokenizer(smallVocabulary());

    // 100 scalars split normally (a ##a ##a ...); 101 become one unknown.
    const auto hundred = realIds(tokenizer.encode(QString(100, QLatin1Char('a')), 128));
    ASSERT_EQ(hundred.size(), 102u);
    EXPECT_EQ(hundred[1], 10);
    EXPECT_EQ(hundred[2], 11);
    EXPECT_EQ(realIds(tokenizer.encode(QString(101, QLatin1Char('a')), 128)), (std::vector<qint32>{2, 1, 3}));

    // 200 one-piece words keep the first 126; the separator ends the ids.
    QStringList words;
    for (int i = 0; i < 200; ++i)
        words.append(QStringLiteral("w"));
    const auto encoding = tokenizer.encode(words.join(QLatin1Char(' ')), 128);
    EXPECT_EQ(encoding.ids.front(), 2);
    EXPECT_EQ(encoding.ids.back(), 3);
    EXPECT_EQ(std::count(encoding.ids.begin(), encoding.ids.end(), 12), 126);
    EXPECT_EQ(std::count(encoding.mask.begin(), encoding.mask.end(), 1), 128);

    // Pieces are cut inside a word too.
    EXPECT_EQ(tokenizer.encode(QStringLiteral("playing playing"), 5).ids, (std::vector<qint32>{2, 4, 5, 4, 3}));
    EXPECT_EQ(tokenizer.encode(QStringLiteral("play"), 2).ids, (std::vector<qint32>{2, 3}));
    EXPECT_EQ(tokenizer.encode(QStringLiteral("play"), 1).ids, (std::vector<qint32>{2}));
    EXPECT_TRUE(tokenizer.encode(QStringLiteral("play"), 0).ids.empty());
}

TEST(WordPieceTokenizerTest, SpecialIdsFollowTheVocabularyOrFallBack)
{
    // No [PAD], [CLS] or [SEP]; [UNK] on line 3.
    const WordPieceTokenizer tokenizer(
        {QStringLiteral("x"), QStringLiteral("y"), QString(), QStringLiteral("[UNK]"), QStringLiteral("x")});
    EXPECT_EQ(tokenizer.unknownID(), 3);
    EXPECT_EQ(tokenizer.classID(), 101);
    EXPECT_EQ(tokenizer.separatorID(), 102);
    EXPECT_EQ(tokenizer.paddingID(), 0);
    // The later of two equal lines wins; an empty line defines nothing.
    EXPECT_EQ(tokenizer.id(QStringLiteral("x")), 4);
    EXPECT_EQ(tokenizer.id(QString()), std::nullopt);
    const auto encoding = tokenizer.encode(QStringLiteral("x z"), 6);
    EXPECT_EQ(encoding.ids, (std::vector<qint32>{101, 4, 3, 102, 0, 0}));
    EXPECT_EQ(encoding.mask, (std::vector<qint32>{1, 1, 1, 1, 0, 0}));
}

TEST(WordPieceTokenizerTest, ReadsVocabularyFilesAndRefusesUnreadableOnes)
{
    const QString dir = test::makeTempDir();
    const QString path = dir + QStringLiteral("/vocab.txt");
    // CR LF lines, a blank line that keeps its number, a final line feed.
    ASSERT_TRUE(test::writeFile(path, "[PAD]\r\n[UNK]\r\n\r\n  play  \r\n##ing\r\n"));
    const WordPieceTokenizer tokenizer = WordPieceTokenizer::fromFile(path);
    EXPECT_EQ(tokenizer.id(QStringLiteral("play")), 3);
    EXPECT_EQ(tokenizer.id(QStringLiteral("##ing")), 4);
    EXPECT_EQ(tokenizer.unknownID(), 1);

    const QString latin1 = dir + QStringLiteral("/latin1.txt");
    ASSERT_TRUE(test::writeFile(latin1, "caf\xe9\n"));
    for (const QString &bad : {latin1, dir + QStringLiteral("/missing.txt")}) {
        try {
            WordPieceTokenizer::fromFile(bad);
            ADD_FAILURE() << "read " << qPrintable(bad);
        } catch (const EmbedderError &e) {
            EXPECT_EQ(e.kind(), EmbedderError::Kind::FileUnreadable);
            EXPECT_TRUE(e.description().contains(QFileInfo(bad).fileName())) << qPrintable(e.description());
        }
    }
}
