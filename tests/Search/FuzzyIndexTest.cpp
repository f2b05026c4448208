#include "Search/FuzzyIndex.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using namespace frondel;
using Target = FilterNode::TextTarget;

namespace {

SemanticDocument named(const QString &name, const QString &description = {})
{
    SemanticDocument d;
    d.name = name;
    d.filename = QStringLiteral("file.mov");
    d.description = description;
    return d;
}

} // namespace

TEST(FuzzyIndexTest, TokensAreDistinctLowercaseWordsOfTwoOrMoreCharacters)
{
    struct Case
    {
        QString text;
        QStringList words;
    };
    const Case cases[] = {
        {QStringLiteral("The Beach at Night, 4K.mov!"), {"beach", "night", "4k"}},
        {QStringLiteral("Ski ski SKI"), {"ski"}},
        {QStringLiteral("b-roll, a 2x zoom"), {"roll", "2x", "zoom"}},
        // Letters and numbers in Unicode's sense; '½' alone is one character.
        {QStringLiteral("Café crème x² ½"), {"café", "crème", "x²"}},
        // A decomposed é is one character: "é" alone is too short, "ét" is not.
        {QStringLiteral("e\u0301 e\u0301t"), {"e\u0301t"}},
        {QStringLiteral("東京 👍🏽ok"), {"東京", "ok"}},
        {QStringLiteral("ΣΟΦΊΑ"), {"σοφία"}},
        {QStringLiteral("of in on MP4 m4v"), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FuzzyIndex::tokens(c.text), c.words) << qPrintable(c.text);
}

TEST(FuzzyIndexTest, EditDistanceIsOptimalStringAlignmentOverScalars)
{
    struct Case
    {
        QString a;
        QString b;
        int distance;
    };
    const Case cases[] = {
        {QStringLiteral("beach"), QStringLiteral("baech"), 1},
        {QStringLiteral("ca"), QStringLiteral("abc"), 3},
        {QString(), QStringLiteral("abc"), 3},
        {QStringLiteral("abc"), QString(), 3},
        {QStringLiteral("kitten"), QStringLiteral("sitting"), 3},
        {QStringLiteral("Sunset"), QStringLiteral("sunset"), 1},
        // Scalars, not code units or characters: an astral scalar counts
        // once, a decomposed é twice.
        {QStringLiteral("a😀"), QStringLiteral("ab"), 1},
        {QStringLiteral("é"), QStringLiteral("e\u0301"), 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FuzzyIndex::editDistance(c.a, c.b), c.distance) << qPrintable(c.a) << " / " << qPrintable(c.b);
        EXPECT_EQ(FuzzyIndex::editDistance(c.b, c.a), c.distance);
    }
}

TEST(FuzzyIndexTest, ScoresQueriesAgainstTheWordsOfOneTarget)
{
    const FuzzyIndex index = FuzzyIndex::build({
        {QStringLiteral("sunset"), named(QStringLiteral("Sunset over the bay"))},
        {QStringLiteral("other"), named(QStringLiteral("Another day"))},
        {QStringLiteral("concat"), named(QStringLiteral("concatenate dog"))},
        {QStringLiteral("cat"), named(QStringLiteral("cat"))},
        {QStringLiteral("landscape"), named(QStringLiteral("landscape sky"))},
        {QStringLiteral("nowords"), named(QStringLiteral("a b c"))},
        {QStringLiteral("gap"), named(QStringLiteral("abcdef"))},
        {QStringLiteral("ab"), named(QStringLiteral("ab"))},
        // Only a description: no score for a name query beyond its file name.
        {QStringLiteral("described"), named(QString(), QStringLiteral("sunset"))},
    });
    struct Case
    {
        QString query;
        QString clip;
        std::optional<double> score; // nothing: not in the result
    };
    const Case cases[] = {
        // The whole query is contained: 1, whatever the other words.
        {QStringLiteral("Sunset "), QStringLiteral("sunset"), 1.0},
        // A stop word still matches by containment, also inside a word...
        {QStringLiteral("the"), QStringLiteral("sunset"), 1.0},
        {QStringLiteral("the"), QStringLiteral("other"), 1.0},
        // ...but has no words to score the rest with.
        {QStringLiteral("the"), QStringLiteral("cat"), std::nullopt},
        {QStringLiteral("sunst"), QStringLiteral("sunset"), 1.0 - 1.0 / 6.0},
        // Word rules, seen through two-word queries that are not contained
        // as a whole: inner part, prefix, and 1 - distance / longer length.
        {QStringLiteral("cat dog"), QStringLiteral("concat"), (0.85 + 1.0) / 2.0},
        {QStringLiteral("ct"), QStringLiteral("cat"), 1.0 - 1.0 / 3.0},
        {QStringLiteral("landscap sky"), QStringLiteral("landscape"), (0.95 + 1.0) / 2.0},
        {QStringLiteral("landscapes"), QStringLiteral("landscape"), 0.9},
        // Two words average: 'sunset' 1, 'baz' vs 'bay' 2/3.
        {QStringLiteral("baz sunset"), QStringLiteral("sunset"), (1.0 + 2.0 / 3.0) / 2.0},
        // No words in the text: scored 0.
        {QStringLiteral("dog"), QStringLiteral("nowords"), 0.0},
        // Past the length gap (4 > 6 / 2) nothing is computed: 0.
        {QStringLiteral("xy"), QStringLiteral("gap"), 0.0},
        // Within the gap of short words (3 - 1 <= 2).
        {QStringLiteral("abd"), QStringLiteral("ab"), 1.0 - 1.0 / 3.0},
        // The name target falls back to the file name.
        {QStringLiteral("file"), QStringLiteral("described"), 1.0},
    };
    for (const Case &c : cases) {
        const QHash<QString, double> scores = index.scores(c.query, Target::name());
        SCOPED_TRACE(qPrintable(c.query + QStringLiteral(" / ") + c.clip));
        if (!c.score) {
            EXPECT_FALSE(scores.contains(c.clip));
        } else {
            ASSERT_TRUE(scores.contains(c.clip));
            EXPECT_NEAR(scores.value(c.clip), *c.score, 1e-12);
        }
    }

    EXPECT_TRUE(index.scores(QStringLiteral("  \n"), Target::name()).isEmpty());
    // Only clips with a text for the target are scored.
    EXPECT_EQ(index.scores(QStringLiteral("sunset"), Target::description()).keys(), QList<QString>{"described"});

    // The browser's threshold keeps 0.75 and above.
    const QHash<QString, double> kept = index.matches(QStringLiteral("sunst"), Target::name(), 0.75);
    EXPECT_TRUE(kept.contains(QStringLiteral("sunset")));
    EXPECT_FALSE(kept.contains(QStringLiteral("nowords")));
    EXPECT_FALSE(index.matches(QStringLiteral("ct"), Target::name(), 0.75).contains(QStringLiteral("cat")));
}

// A large index is scored in parts on several threads: each clip is
// scored once, as a single pass scores it (scores() is one pass).
TEST(FuzzyIndexTest, ALargeIndexMatchesAsOnePassScores)
{
    const QStringList words = {QStringLiteral("walking"), QStringLiteral("shore"), QStringLiteral("dusk"),
                               QStringLiteral("harbour"), QStringLiteral("heron"), QStringLiteral("market"),
                               QStringLiteral("sunrise"), QStringLiteral("walk"), QStringLiteral("shoreline")};
    QList<ClipDocument> documents;
    const qsizetype clips = FuzzyIndex::kSplitScoringAt + 101;
    for (qsizetype i = 0; i < clips; ++i) {
        const QString name = QStringLiteral("%1 %2 take %3")
                                 .arg(words.at(i % words.size()), words.at((i / 3) % words.size()))
                                 .arg(i);
        // Every seventh clip has no description: it is not scored for one.
        const QString description = i % 7 == 0 ? QString()
                                                : QStringLiteral("%1 at %2")
                                                      .arg(words.at((i / 5) % words.size()),
                                                           words.at((i / 11) % words.size()));
        documents.append({QStringLiteral("clip-%1").arg(i), named(name, description)});
    }
    const FuzzyIndex index = FuzzyIndex::build(documents);
    ASSERT_EQ(index.clipCount(), clips);
    struct Case
    {
        const char *query;
        Target target;
    };
    const Case cases[] = {
        {"walkng shor dusk", Target::prose()}, {"shore at dusk", Target::description()},
        {"heron", Target::name()},            {"the", Target::prose()},
        {"qqqqqq", Target::prose()},          {"  ", Target::name()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        const QString query = QString::fromLatin1(c.query);
        QHash<QString, double> expected;
        const QHash<QString, double> all = index.scores(query, c.target);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it.value() >= FuzzyIndex::kBrowserThreshold)
                expected.insert(it.key(), it.value());
        }
        const QHash<QString, double> matched = index.matches(query, c.target, FuzzyIndex::kBrowserThreshold);
        EXPECT_EQ(matched.size(), expected.size());
        EXPECT_TRUE(matched == expected);
    }
    EXPECT_FALSE(index.matches(QStringLiteral("walkng shor dusk"), Target::prose(), FuzzyIndex::kBrowserThreshold)
                     .isEmpty())
        << "the cases match something";
}

TEST(FuzzyIndexTest, ContainingMatchesTrimmedLowercasedSubstrings)
{
    const FuzzyIndex index = FuzzyIndex::build({
        {QStringLiteral("a"), named(QStringLiteral("Golden Hour"), QStringLiteral("Drone over the BAY"))},
        {QStringLiteral("b"), named(QStringLiteral("Bay"))},
    });
    EXPECT_EQ(index.containing(QStringLiteral(" the bay\n"), Target::description()), QSet<QString>{"a"});
    EXPECT_EQ(index.containing(QStringLiteral("bay"), Target::prose()), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(index.containing(QStringLiteral("n h"), Target::name()), QSet<QString>{"a"});
    EXPECT_TRUE(index.containing(QStringLiteral("   "), Target::name()).isEmpty());
}

// Texts are matched code unit for code unit, whatever they hold: accents,
// characters outside the basic plane, and a text or query with half a
// surrogate pair (which no UTF-8 can spell) all find what a plain string
// search finds, and an entry gives its text back unchanged.
TEST(FuzzyIndexTest, ContainingMatchesTextsBeyondASCIIUnitForUnit)
{
    const QString emoji = QString::fromUcs4(U"\U0001F305");
    const QString loneHigh(QChar(0xD83C));
    const QString brokenName = QStringLiteral("dusk ") + loneHigh + QStringLiteral(" sky");
    const FuzzyIndex index = FuzzyIndex::build({
        {QStringLiteral("accents"), named(QStringLiteral("\u00c9t\u00e9 \u00e0 Gen\u00e8ve"))},
        {QStringLiteral("emoji"), named(QStringLiteral("Sunrise ") + emoji)},
        {QStringLiteral("broken"), named(brokenName)},
    });
    struct Case
    {
        QString query;
        QSet<QString> found;
    };
    const Case cases[] = {
        {QStringLiteral("\u00e9t\u00e9 \u00e0"), {QStringLiteral("accents")}},
        {QStringLiteral("\u00c9T\u00c9"), {QStringLiteral("accents")}},
        {emoji, {QStringLiteral("emoji")}},
        {QStringLiteral("e ") + emoji, {QStringLiteral("emoji")}},
        // Half of the emoji's pair is in its text as a code unit; the
        // broken name holds the same unit alone.
        {loneHigh, {QStringLiteral("emoji"), QStringLiteral("broken")}},
        {QStringLiteral("k ") + loneHigh, {QStringLiteral("broken")}},
        {QString(QChar(0xFFFD)), {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(index.containing(c.query, Target::name()), c.found) << c.query.toStdString();
        QSet<QString> whole;
        const QHash<QString, double> scores = index.scores(c.query, Target::name());
        for (auto it = scores.cbegin(); it != scores.cend(); ++it) {
            if (it.value() == FuzzyIndex::kWholeQueryScore)
                whole.insert(it.key());
        }
        EXPECT_EQ(whole, c.found) << c.query.toStdString();
    }
    EXPECT_EQ(index.entries(QStringLiteral("broken"))->value(Target::name()).text, brokenName.toLower());
    EXPECT_EQ(index.entries(QStringLiteral("emoji"))->value(Target::name()).text,
              QStringLiteral("sunrise ") + emoji);
}

TEST(FuzzyIndexTest, UpdateReplacesAClipsEntriesAndRemoveForgetsThem)
{
    FuzzyIndex index;
    SemanticDocument doc = named(QStringLiteral("Ski"), QStringLiteral("Fresh snow"));
    SemanticDocument::Property mood{QStringLiteral("Mood"), {}, {QStringLiteral("Calm"), QStringLiteral("cold")}, 7,
                                    true};
    doc.properties.append(mood);
    index.update(QStringLiteral("a"), doc);

    const auto entries = index.entries(QStringLiteral("a"));
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->value(Target::field(7)), (FuzzyIndex::Entry{{"calm", "cold"}, QStringLiteral("calm cold")}));
    EXPECT_EQ(entries->value(Target::description()),
              (FuzzyIndex::Entry{{"fresh", "snow"}, QStringLiteral("fresh snow")}));
    EXPECT_EQ(index.scores(QStringLiteral("calm"), Target::field(7)).value(QStringLiteral("a")), 1.0);

    // The description went: its entry goes with it.
    doc.description.clear();
    index.update(QStringLiteral("a"), doc);
    EXPECT_FALSE(index.entries(QStringLiteral("a"))->contains(Target::description()));
    EXPECT_TRUE(index.scores(QStringLiteral("snow"), Target::description()).isEmpty());

    // A clip whose texts are all blank is indexed with no entries.
    SemanticDocument blank;
    index.update(QStringLiteral("blank"), blank);
    EXPECT_EQ(index.entries(QStringLiteral("blank")), (QHash<Target, FuzzyIndex::Entry>{}));

    index.remove({QStringLiteral("a"), QStringLiteral("unknown")});
    EXPECT_FALSE(index.entries(QStringLiteral("a")));
    EXPECT_EQ(index.clipCount(), 1);
    EXPECT_EQ(index, FuzzyIndex::build({{QStringLiteral("blank"), blank}}));
}

namespace {

// What the index must answer, worked out the plain way from each document's
// texts, with no index in between: a target's entry is its text lowercased
// and tokens() of it; a score is 1 for a text holding the whole query, else
// the mean over the query's words of their best similarity with the text's
// words. A character is taken for a scalar: the texts below have no
// combining marks.
struct Reference
{
    QMap<QString, QMap<Target, QString>> texts; // clip -> target -> text, lowercased

    explicit Reference(const QList<ClipDocument> &documents)
    {
        for (const ClipDocument &d : documents) {
            QMap<Target, QString> &clip = texts[d.id];
            const QMap<Target, QString> byTarget = d.document.textsByTarget();
            for (auto it = byTarget.cbegin(); it != byTarget.cend(); ++it)
                clip.insert(it.key(), it.value().toLower());
        }
    }

    static double similarity(const QString &query, const QString &word)
    {
        if (query == word)
            return FuzzyIndex::kEqualWordScore;
        if (word.startsWith(query))
            return FuzzyIndex::kPrefixScore;
        const int queryLength = int(query.toUcs4().size());
        const int wordLength = int(word.toUcs4().size());
        if (queryLength >= FuzzyIndex::kInnerPartMinLength && word.contains(query))
            return FuzzyIndex::kInnerPartScore;
        const int longer = std::max(queryLength, wordLength);
        const int gap = std::abs(queryLength - wordLength);
        if (longer < FuzzyIndex::kLongWordLength ? gap > FuzzyIndex::kShortWordLengthGap : gap > longer / 2)
            return 0;
        return 1.0 - double(FuzzyIndex::editDistance(query, word)) / double(longer);
    }

    QHash<QString, double> scores(const QString &query, const Target &target) const
    {
        QHash<QString, double> result;
        const QString whole = query.trimmed().toLower();
        if (whole.isEmpty())
            return result;
        const QStringList queryWords = FuzzyIndex::tokens(whole);
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            if (!it->contains(target))
                continue;
            const QString text = it->value(target);
            if (text.contains(whole)) {
                result.insert(it.key(), FuzzyIndex::kWholeQueryScore);
                continue;
            }
            if (queryWords.isEmpty())
                continue;
            const QStringList words = FuzzyIndex::tokens(text);
            double sum = 0;
            for (const QString &q : queryWords) {
                double best = 0;
                for (const QString &w : words)
                    best = std::max(best, similarity(q, w));
                sum += best;
            }
            result.insert(it.key(), sum / double(queryWords.size()));
        }
        return result;
    }

    QSet<QString> containing(const QString &query, const Target &target) const
    {
        QSet<QString> result;
        const QString whole = query.trimmed().toLower();
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            if (!whole.isEmpty() && it->contains(target) && it->value(target).contains(whole))
                result.insert(it.key());
        }
        return result;
    }
};

SemanticDocument::Property textProperty(qint64 fieldId, const QStringList &values)
{
    return SemanticDocument::Property{QStringLiteral("Notes"), {}, values, fieldId, true};
}

// Every entry, score, match and containment of `index` against the
// reference for `documents`, for each query and target.
void expectAsReference(const FuzzyIndex &index, const QList<ClipDocument> &documents)
{
    const Reference reference(documents);
    ASSERT_EQ(index.clipCount(), reference.texts.size());
    for (auto it = reference.texts.cbegin(); it != reference.texts.cend(); ++it) {
        QHash<Target, FuzzyIndex::Entry> expected;
        for (auto t = it->cbegin(); t != it->cend(); ++t)
            expected.insert(t.key(), FuzzyIndex::Entry{FuzzyIndex::tokens(t.value()), t.value()});
        EXPECT_EQ(index.entries(it.key()), expected) << qPrintable(it.key());
    }
    const QString loneHigh(QChar(0xD83C));
    const QString queries[] = {
        QStringLiteral("beach"),  QStringLiteral("sunny beach walk"), QStringLiteral("bech walkng"),
        QStringLiteral("walk"),   QStringLiteral(". sunny"),          QStringLiteral("hike"),
        QStringLiteral("the"),    QStringLiteral("Été"),              QStringLiteral("genève lake"),
        QStringLiteral("東京"),    QStringLiteral("dusk ") + loneHigh, loneHigh,
        QStringLiteral("ab"),     QStringLiteral("notes seven"),      QStringLiteral("img_0001.mov"),
        QStringLiteral("zzzz"),   QStringLiteral(" "),
    };
    const Target targets[] = {
        Target::prose(),          Target::name(),   Target::description(),           Target::field(7),
        Target::field(8),         Target::field(-3), Target::field((qint64(1) << 40) | 7), Target::field(1),
    };
    for (const QString &query : queries) {
        for (const Target &target : targets) {
            SCOPED_TRACE(query.toStdString() + " / " + std::to_string(int(target.kind())) + ":" +
                         std::to_string(target.fieldId()));
            const QHash<QString, double> expected = reference.scores(query, target);
            const QHash<QString, double> scores = index.scores(query, target);
            EXPECT_EQ(QSet<QString>(scores.keyBegin(), scores.keyEnd()),
                      QSet<QString>(expected.keyBegin(), expected.keyEnd()));
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                EXPECT_NEAR(scores.value(it.key(), -1), it.value(), 1e-12) << qPrintable(it.key());
            QHash<QString, double> kept;
            for (auto it = scores.cbegin(); it != scores.cend(); ++it) {
                if (it.value() >= FuzzyIndex::kBrowserThreshold)
                    kept.insert(it.key(), it.value());
            }
            EXPECT_EQ(index.matches(query, target, FuzzyIndex::kBrowserThreshold), kept);
            EXPECT_EQ(index.containing(query, target), reference.containing(query, target));
        }
    }
}

} // namespace

// A clip's texts share what they can of one block: the name and the
// description inside the prose, a field value equal to some other text, word
// runs found again; UTF-16 texts (half a surrogate pair) sit beside UTF-8
// ones at any offset; a clip may have no texts, no words, or many fields.
// Whatever the sharing, the index answers as the plain reference does, in
// copies too, across updates that replace a clip's texts and removals.
TEST(FuzzyIndexTest, AnswersAsAPlainReferenceWhateverItsTextsShare)
{
    const QString loneHigh(QChar(0xD83C));
    QList<ClipDocument> documents;
    auto add = [&](const QString &id, SemanticDocument document) { documents.append({id, std::move(document)}); };

    SemanticDocument plain = named(QStringLiteral("Sunny Beach"), QStringLiteral("Walk at dusk"));
    plain.highlightNames = {QStringLiteral("  the jump "), QString(), QStringLiteral("landing")};
    plain.properties.append(textProperty(7, {QStringLiteral("walk")}));
    add(QStringLiteral("plain"), plain);

    // The description repeats a word of the name: its words are no run of
    // the prose's words.
    add(QStringLiteral("overlap"), named(QStringLiteral("Beach day"), QStringLiteral("sunny beach walk")));

    // Only a file name; a description of spaces stays in the prose alone.
    SemanticDocument fileOnly = named(QString(), QStringLiteral("   "));
    fileOnly.filename = QStringLiteral("IMG_0001.MOV");
    add(QStringLiteral("fileOnly"), fileOnly);

    // Half a surrogate pair in the name: the prose and the name are UTF-16,
    // the description UTF-8.
    add(QStringLiteral("wideName"), named(QStringLiteral("Dusk ") + loneHigh, QStringLiteral("Été à Genève")));

    // UTF-8 texts of odd length before UTF-16 ones, and the same texts
    // under several fields.
    SemanticDocument wideField = named(QStringLiteral("abc"));
    wideField.properties = {textProperty(-3, {QStringLiteral("x")}), textProperty(7, {QStringLiteral("a b c d")}),
                            textProperty(8, {QStringLiteral("dusk"), loneHigh}),
                            textProperty((qint64(1) << 40) | 7, {QStringLiteral("dusk"), loneHigh}),
                            textProperty(1, {QStringLiteral("abc")})};
    add(QStringLiteral("wideField"), wideField);

    // No texts at all; only words too short or too common to count.
    add(QStringLiteral("blank"), SemanticDocument{});
    add(QStringLiteral("noWords"), named(QStringLiteral("a b the"), QStringLiteral("of in 東")));

    // Many targets: text fields by the dozen, blank ones left out.
    SemanticDocument many = named(QStringLiteral("東京 hike"), QStringLiteral("Notes seven, 𝒜 walk"));
    for (qint64 id = 1; id <= 40; ++id)
        many.properties.append(textProperty(id, {id % 5 == 0 ? QStringLiteral(" ")
                                                             : QStringLiteral("notes %1 hike").arg(id % 9)}));
    add(QStringLiteral("many"), many);

    const FuzzyIndex index = FuzzyIndex::build(documents);
    {
        SCOPED_TRACE("built");
        expectAsReference(index, documents);
    }

    // A copy shares the tables until it changes; then each side answers for
    // its own documents, also once the other is gone.
    auto copy = std::make_unique<FuzzyIndex>(index);
    EXPECT_TRUE(index.isShared());
    QList<ClipDocument> changed = documents;
    changed[0].document = named(QStringLiteral("Lake Genève"), QStringLiteral("été"));
    changed[1].document = wideField;
    changed.removeAt(4);
    copy->update(changed[0].id, changed[0].document);
    copy->update(changed[1].id, changed[1].document);
    copy->remove({documents[4].id});
    EXPECT_FALSE(index.isShared());
    {
        SCOPED_TRACE("the copy, changed");
        expectAsReference(*copy, changed);
    }
    {
        SCOPED_TRACE("the original, after the copy changed");
        expectAsReference(index, documents);
    }
    FuzzyIndex last = *copy;
    copy.reset();
    {
        SCOPED_TRACE("a copy of the copy, once the copy is gone");
        expectAsReference(last, changed);
    }
}

// Hidden clips are gone for every reader at once, entries, scores, matches
// and containment alike, while a copy taken before keeps them; a clip
// updated after it was hidden is back with its new texts; compacting (a
// few clips or most of them) changes nothing any reader sees.
TEST(FuzzyIndexTest, HiddenClipsAreGoneForEveryReaderBeforeAndAfterCompacting)
{
    const QStringList words = {QStringLiteral("beach"), QStringLiteral("walk"), QStringLiteral("dusk"),
                               QStringLiteral("hike"), QStringLiteral("sunny")};
    QList<ClipDocument> documents;
    for (int i = 0; i < 40; ++i) {
        documents.append({QStringLiteral("clip-%1").arg(i),
                          named(QStringLiteral("%1 %2").arg(words.at(i % 5), words.at((i / 5) % 5)),
                                QStringLiteral("%1 at dusk").arg(words.at((i / 3) % 5)))});
    }
    struct Case
    {
        const char *name;
        bool (*hidden)(int);
        QList<int> back; // hidden clips updated afterwards, with other texts
    };
    const Case cases[] = {
        {"most clips", [](int i) { return i % 10 != 0; }, {}},
        {"a few clips", [](int i) { return i % 10 == 3; }, {}},
        {"most clips, two back", [](int i) { return i >= 2; }, {5, 39}},
        {"a few clips, one back", [](int i) { return i % 8 == 1; }, {9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FuzzyIndex index = FuzzyIndex::build(documents);
        const FuzzyIndex before = index;
        QSet<QString> hidden{QStringLiteral("not-indexed")};
        QList<ClipDocument> expected;
        for (int i = 0; i < documents.size(); ++i) {
            if (c.hidden(i))
                hidden.insert(documents[i].id);
            else
                expected.append(documents[i]);
        }
        index.hide(hidden);
        for (const int i : c.back) {
            const ClipDocument again{documents[i].id, named(QStringLiteral("Genève lake"), QStringLiteral("été"))};
            index.update(again.id, again.document);
            expected.append(again);
        }
        EXPECT_TRUE(index.hasHidden());
        {
            SCOPED_TRACE("hidden");
            expectAsReference(index, expected);
        }
        FuzzyIndex compacted = index;
        compacted.compact();
        EXPECT_FALSE(compacted.hasHidden());
        EXPECT_EQ(compacted, index);
        {
            SCOPED_TRACE("compacted");
            expectAsReference(compacted, expected);
        }
        {
            SCOPED_TRACE("the copy taken before");
            expectAsReference(before, documents);
        }
    }

    // An index large enough to be scored in parts skips hidden clips in
    // every part.
    QList<ClipDocument> large;
    QSet<QString> odd, even;
    for (qsizetype i = 0; i < FuzzyIndex::kSplitScoringAt + 101; ++i) {
        const QString id = QStringLiteral("take-%1").arg(i);
        large.append({id, named(QStringLiteral("walk take %1").arg(i))});
        (i % 2 ? odd : even).insert(id);
    }
    FuzzyIndex index = FuzzyIndex::build(large);
    index.hide(even);
    const QHash<QString, double> found = index.matches(QStringLiteral("walk"), Target::name(), 0.5);
    EXPECT_EQ(QSet<QString>(found.keyBegin(), found.keyEnd()), odd);
    EXPECT_EQ(index.containing(QStringLiteral("walk"), Target::name()), odd);
    EXPECT_EQ(index.clipCount(), odd.size());
}
