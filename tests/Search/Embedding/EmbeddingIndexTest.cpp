#include "Search/Embedding/EmbeddingIndex.h"
#include "Search/Embedding/EmbeddingMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <thread>

using namespace frondel;
using Target = FilterNode::TextTarget;

TEST(EmbeddingIndexTest, StorageKeysRoundTripAndRejectEverythingElse)
{
    struct Case
    {
        QString key;
        std::optional<Target> target;
    };
    const Case cases[] = {
        {QStringLiteral("prose"), Target::prose()},
        {QStringLiteral("name"), Target::name()},
        {QStringLiteral("description"), Target::description()},
        {QStringLiteral("field:12"), Target::field(12)},
        {QStringLiteral("field:+7"), Target::field(7)},
        {QStringLiteral("field:-3"), Target::field(-3)},
        {QStringLiteral("field:9223372036854775807"), Target::field(std::numeric_limits<qint64>::max())},
        {QStringLiteral("field:-9223372036854775808"), Target::field(std::numeric_limits<qint64>::min())},
        {QStringLiteral("field:9223372036854775808"), std::nullopt},
        {QStringLiteral("Prose"), std::nullopt},
        {QStringLiteral("field:"), std::nullopt},
        {QStringLiteral("field:+"), std::nullopt},
        {QStringLiteral("field:1x"), std::nullopt},
        {QStringLiteral("field: 1"), std::nullopt},
        {QStringLiteral("field:١"), std::nullopt}, // a non-ASCII digit
        {QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(textTargetFromStorageKey(c.key), c.target) << qPrintable(c.key);
        if (c.target && !c.key.contains(QLatin1Char('+'))) {
            EXPECT_EQ(storageKey(*c.target), c.key);
        }
    }
}

TEST(EmbeddingIndexTest, BlobsAreLittleEndianFloats)
{
    const QByteArray blob = embeddingData({1.0f, -2.0f});
    EXPECT_EQ(blob, QByteArray::fromHex("0000803f000000c0"));
    EXPECT_EQ(vectorFromEmbeddingData(blob), (std::vector<float>{1.0f, -2.0f}));
    EXPECT_EQ(vectorFromEmbeddingData(QByteArray::fromHex("0000803f0000")), std::vector<float>{1.0f});
    EXPECT_TRUE(embeddingData({}).isEmpty());
    EXPECT_TRUE(vectorFromEmbeddingData({}).empty());
}

TEST(EmbeddingIndexTest, ScoresByCosineWithoutCentring)
{
    EmbeddingIndex index(QStringLiteral("m"), false);
    EXPECT_TRUE(index.scores({1, 0}, Target::prose()).isEmpty()); // no targets at all
    // More than eight vectors of one length, plus one stray length and an
    // empty vector, so every scoring path runs.
    for (int i = 0; i < 19; ++i) {
        const float angle = float(i) * 0.1f;
        index.set({std::cos(angle), std::sin(angle)}, QStringLiteral("c%1").arg(i), Target::prose());
    }
    index.set({1.0f, 0.0f, 5.0f}, QStringLiteral("long"), Target::prose());
    index.set({}, QStringLiteral("empty"), Target::prose());
    index.set({0.0f, 1.0f}, QStringLiteral("named"), Target::name());

    // The query's length does not matter: it is normalised first.
    const EmbeddingIndex::Scores scores = index.scores({10.0f, 0.0f}, Target::prose());
    EXPECT_EQ(scores.size(), 21);
    for (int i = 0; i < 19; ++i)
        EXPECT_NEAR(scores.value(QStringLiteral("c%1").arg(i)), std::cos(i * 0.1), 1e-6) << i;
    EXPECT_NEAR(scores.value(QStringLiteral("long")), 1.0, 1e-9); // over the shorter length
    EXPECT_EQ(scores.value(QStringLiteral("empty"), -1), 0.0);
    EXPECT_EQ(index.scores({10.0f, 0.0f}, Target::name()).value(QStringLiteral("named")), 0.0);

    EXPECT_TRUE(index.scores({}, Target::prose()).isEmpty());
    EXPECT_TRUE(index.scores({1, 0}, Target::description()).isEmpty());
    EXPECT_FALSE(index.centroid(Target::prose()));
}

// Scoring works on several clips at once; each score must still be exactly
// the element-order dot product of the normalised query and the vector.
TEST(EmbeddingIndexTest, ScoresEqualTheElementOrderDotProductExactly)
{
    std::mt19937 rng(5);
    std::normal_distribution<float> normal;
    for (const std::size_t dimension : {std::size_t(3), std::size_t(37), std::size_t(384)}) {
        EmbeddingIndex index(QStringLiteral("m"), false);
        std::vector<std::vector<float>> stored;
        for (int i = 0; i < 21; ++i) {
            std::vector<float> v(dimension);
            for (float &x : v)
                x = normal(rng);
            stored.push_back(EmbeddingMath::normalized(v));
            index.set(stored.back(), QStringLiteral("c%1").arg(i), Target::prose());
        }
        std::vector<float> query(dimension);
        for (float &x : query)
            x = normal(rng);
        const std::vector<float> q = EmbeddingMath::normalized(query);
        const EmbeddingIndex::Scores scores = index.scores(query, Target::prose());
        for (int i = 0; i < 21; ++i)
            EXPECT_EQ(scores.value(QStringLiteral("c%1").arg(i)), double(EmbeddingMath::dot(q, stored[std::size_t(i)])))
                << dimension << " " << i;

        // matches() keeps exactly the scores at or above the threshold.
        const QHash<QString, double> kept = index.matches(query, Target::prose(), 0.1);
        scores.forEach([&](const QString &id, double score) { EXPECT_EQ(kept.contains(id), score >= 0.1); });
    }
}

// Every clip's score, and the matches over a threshold, are exactly what a
// plain computation gives: the query and each clip's own vector (centred on
// the target's centroid when that applies), normalised and dotted in element
// order, whatever the index shares, keeps apart or scores several at once.
TEST(EmbeddingIndexTest, ScoresEqualAPlainComputationOverEachClipsVector)
{
    using Vectors = std::vector<std::pair<QString, std::vector<float>>>;
    std::mt19937 rng(23);
    std::normal_distribution<float> normal;
    const auto random = [&](std::size_t n) {
        std::vector<float> v(n);
        for (float &x : v)
            x = normal(rng);
        return v;
    };
    // `count` clips over `distinct` vectors of `n` floats (one all zero).
    const auto shared = [&](int count, int distinct, std::size_t n) {
        std::vector<std::vector<float>> pool{std::vector<float>(n, 0.0f)};
        while (int(pool.size()) < distinct)
            pool.push_back(random(n));
        Vectors vectors;
        for (int i = 0; i < count; ++i)
            vectors.push_back({QStringLiteral("c%1").arg(i), pool[std::size_t(i) % pool.size()]});
        return vectors;
    };
    const auto withStrays = [&](Vectors vectors) {
        vectors.push_back({QStringLiteral("short"), random(2)});
        vectors.push_back({QStringLiteral("long"), random(9)});
        vectors.push_back({QStringLiteral("empty"), {}});
        return vectors;
    };
    struct Case
    {
        const char *name;
        bool centers;
        Vectors vectors; // of the prose target, in the order they are set
        std::vector<float> query;
    };
    const std::vector<Case> cases = {
        {"empty index", false, {}, random(4)},
        {"empty query", false, shared(20, 20, 4), {}},
        {"shared vectors", false, shared(40, 3, 4), random(4)},
        {"distinct vectors over several blocks", false, shared(70, 70, 37), random(37)},
        {"vectors over more than one chunk", false,
         shared(int(EmbeddingIndex::kChunkSlots) + 40, int(EmbeddingIndex::kChunkSlots) + 10, 5), random(5)},
        {"a query shorter than the vectors", false, shared(30, 30, 5), random(3)},
        {"a query longer than the vectors", false, shared(30, 30, 3), random(5)},
        {"vectors of other lengths kept apart", false, withStrays(shared(30, 10, 4)), random(4)},
        {"centred, twelve vectors", true, shared(12, 12, 4), random(4)},
        {"centred, shared vectors and strays", true, withStrays(shared(40, 5, 4)), random(4)},
        {"centred, a query of another length", true, shared(30, 30, 4), random(6)},
        {"eleven vectors are not centred", true, shared(11, 11, 4), random(4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmbeddingIndex index(QStringLiteral("m"), c.centers);
        QHash<QString, std::vector<float>> stored;
        for (const auto &[id, vector] : c.vectors) {
            index.set(vector, id, Target::prose());
            stored.insert(id, vector);
        }
        // A clip replaced and one removed: slots freed and taken again.
        if (c.vectors.size() > 2) {
            const QString replaced = c.vectors[1].first, removed = c.vectors[2].first;
            const std::vector<float> again = random(c.vectors[1].second.size());
            index.set(again, replaced, Target::prose());
            stored.insert(replaced, again);
            index.remove(removed, Target::prose());
            stored.remove(removed);
        }

        const std::optional<std::vector<float>> centroid = index.centroid(Target::prose());
        EXPECT_EQ(centroid.has_value(), c.centers && stored.size() >= EmbeddingIndex::kMinimumVectorsForCentroid);
        // Minus the centroid, over the shorter length.
        const auto centred = [&](const std::vector<float> &v) {
            if (!centroid)
                return v;
            std::vector<float> out(std::min(v.size(), centroid->size()));
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] = v[i] - (*centroid)[i];
            return out;
        };
        QHash<QString, double> expected;
        if (!c.query.empty()) {
            // Stored vectors are dotted as they are unless centred.
            const std::vector<float> q = EmbeddingMath::normalized(centred(c.query));
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                const std::vector<float> v = centroid ? EmbeddingMath::normalized(centred(it.value())) : it.value();
                expected.insert(it.key(), double(EmbeddingMath::dot(q, v)));
            }
        }

        const EmbeddingIndex::Scores scores = index.scores(c.query, Target::prose());
        EXPECT_EQ(scores.size(), expected.size());
        QHash<QString, double> seen;
        scores.forEach([&](const QString &id, double score) { seen.insert(id, score); });
        EXPECT_EQ(seen, expected);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            EXPECT_TRUE(scores.contains(it.key())) << qPrintable(it.key());
            EXPECT_EQ(scores.value(it.key(), -2), it.value()) << qPrintable(it.key());
        }
        EXPECT_FALSE(scores.contains(QStringLiteral("nobody")));
        EXPECT_EQ(scores.value(QStringLiteral("nobody"), -2), -2);
        for (const double threshold : {-1.0, 0.0, 0.4}) {
            QHash<QString, double> kept;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                if (it.value() >= threshold)
                    kept.insert(it.key(), it.value());
            }
            EXPECT_EQ(index.matches(c.query, Target::prose(), threshold), kept) << threshold;
        }
        EXPECT_TRUE(index.scores(c.query, Target::description()).isEmpty());
    }
}

TEST(EmbeddingIndexTest, CentresTargetsOfTwelveOrMoreVectors)
{
    // "East" and "west" vectors that share the direction (0, 0, 1); values
    // chosen so that sums and means are exact in binary floating point.
    EmbeddingIndex index(QStringLiteral("m"), true);
    auto add = [&](int east, int west) {
        for (int i = 0; i < east; ++i)
            index.set({0.5f, 0.0f, 2.0f}, QStringLiteral("east%1").arg(i), Target::prose());
        for (int i = 0; i < west; ++i)
            index.set({-0.5f, 0.0f, 2.0f}, QStringLiteral("west%1").arg(i), Target::prose());
    };
    const std::vector<float> query{0.5f, 0.0f, 2.0f};

    add(6, 5); // eleven: plain cosine, everything looks alike
    EXPECT_FALSE(index.centroid(Target::prose()));
    EXPECT_GT(index.scores(query, Target::prose()).value(QStringLiteral("west0")), 0.8);

    add(6, 6); // twelve: scored around the mean (0, 0, 2)
    EXPECT_EQ(index.centroid(Target::prose()), (std::vector<float>{0.0f, 0.0f, 2.0f}));
    const auto centred = index.scores(query, Target::prose());
    EXPECT_DOUBLE_EQ(centred.value(QStringLiteral("east0")), 1.0);
    EXPECT_DOUBLE_EQ(centred.value(QStringLiteral("west5")), -1.0);

    // A clip whose vector is the centroid scores 0.
    index.set({0.0f, 0.0f, 2.0f}, QStringLiteral("mean"), Target::prose());
    EXPECT_EQ(index.scores(query, Target::prose()).value(QStringLiteral("mean"), -1), 0.0);

    // Without `centers` the same target is never centred.
    EmbeddingIndex plain(QStringLiteral("m"), false);
    index.forEachVector(Target::prose(), [&](const QString &id, const float *v, std::size_t n) {
        plain.set(std::vector<float>(v, v + n), id, Target::prose());
    });
    EXPECT_FALSE(plain.centroid(Target::prose()));
}

TEST(EmbeddingIndexTest, RemovesClipsFromEveryTarget)
{
    EmbeddingIndex index(QStringLiteral("m"), false);
    index.set({1, 0}, QStringLiteral("a"), Target::prose());
    index.set({1, 0}, QStringLiteral("a"), Target::field(4));
    index.set({0, 1}, QStringLiteral("b"), Target::prose());
    const EmbeddingIndex before = index;
    index.remove(QSet<QString>{QStringLiteral("zzz")});
    EXPECT_EQ(index, before);

    index.remove(QSet<QString>{QStringLiteral("a")});
    EXPECT_FALSE(index.contains(QStringLiteral("a"), Target::prose()));
    EXPECT_TRUE(index.contains(QStringLiteral("b"), Target::prose()));
    // The emptied target stays, empty.
    EXPECT_TRUE(index.targets().contains(Target::field(4)));
    EXPECT_EQ(index.count(Target::field(4)), 0);

    // A freed place is reused without disturbing the others; equality does
    // not depend on where vectors lie.
    index.set({0.6f, 0.8f}, QStringLiteral("c"), Target::prose());
    index.set({1, 0, 0}, QStringLiteral("odd"), Target::prose()); // another length, kept apart
    EXPECT_EQ(index.vector(QStringLiteral("c"), Target::prose()), (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(index.vector(QStringLiteral("b"), Target::prose()), (std::vector<float>{0, 1}));
    EXPECT_EQ(index.vector(QStringLiteral("odd"), Target::prose()), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(index.count(Target::prose()), 3);
    EmbeddingIndex rebuilt(QStringLiteral("m"), false);
    rebuilt.set({}, QStringLiteral("x"), Target::field(4));
    rebuilt.remove(QStringLiteral("x"), Target::field(4));
    rebuilt.set({1, 0, 0}, QStringLiteral("odd"), Target::prose());
    rebuilt.set({0.6f, 0.8f}, QStringLiteral("c"), Target::prose());
    rebuilt.set({0, 1}, QStringLiteral("b"), Target::prose());
    EXPECT_EQ(rebuilt, index);
    rebuilt.set({0, 1}, QStringLiteral("c"), Target::prose());
    EXPECT_NE(rebuilt, index);
    EXPECT_TRUE(index.scores({1, 0}, Target::field(4)).isEmpty());
}

// The clips of the prose and name targets with their scores against (1, 0),
// as "prose: a=1 b=0 | name: a=0", ids sorted: which clip each target holds
// and which vector it has, in one line.
QString describe(const EmbeddingIndex &index)
{
    QStringList targets;
    for (const Target &target : {Target::prose(), Target::name()}) {
        QStringList clips;
        const EmbeddingIndex::Scores scores = index.scores({1, 0}, target);
        scores.forEach([&](const QString &id, double score) { clips.append(QStringLiteral("%1=%2").arg(id).arg(score)); });
        clips.sort();
        targets.append((storageKey(target) + QStringLiteral(": ") + clips.join(QLatin1Char(' '))).trimmed());
    }
    return targets.join(QStringLiteral(" | "));
}

// A clip's id is kept once for all targets and given up with its last
// vector in a slot; the next new clip takes its place. Each step must leave
// every target naming the clips it holds, no more and no other.
TEST(EmbeddingIndexTest, TargetsNameTheirClipsThroughSharingAndReuse)
{
    const auto id = [](const char *text) { return QString::fromLatin1(text); };
    struct Step
    {
        const char *what;
        std::function<void(EmbeddingIndex &)> change;
        const char *expected;
    };
    const Step steps[] = {
        {"two targets share a clip",
         [&](EmbeddingIndex &index) {
             index.set({1, 0}, id("a"), Target::prose());
             index.set({0, 1}, id("a"), Target::name());
             index.set({0, 1}, id("b"), Target::prose());
         },
         "prose: a=1 b=0 | name: a=0"},
        {"one target gives the clip up, the other keeps it",
         [&](EmbeddingIndex &index) { index.remove(id("a"), Target::prose()); }, "prose: b=0 | name: a=0"},
        {"a new clip while the first still holds a vector",
         [&](EmbeddingIndex &index) { index.set({-1, 0}, id("c"), Target::prose()); },
         "prose: b=0 c=-1 | name: a=0"},
        {"the clip's last vector goes", [&](EmbeddingIndex &index) { index.remove(QSet<QString>{id("a")}); },
         "prose: b=0 c=-1 | name:"},
        {"a new clip takes the freed place in one target only",
         [&](EmbeddingIndex &index) { index.set({0.6f, 0.8f}, id("d"), Target::name()); },
         "prose: b=0 c=-1 | name: d=0.6"},
        {"the removed clip comes back",
         [&](EmbeddingIndex &index) { index.set({0.8f, 0.6f}, id("a"), Target::prose()); },
         "prose: a=0.8 b=0 c=-1 | name: d=0.6"},
        {"a vector of another length beside one in a slot",
         [&](EmbeddingIndex &index) { index.set({1, 2, 3}, id("d"), Target::prose()); },
         "prose: a=0.8 b=0 c=-1 d=1 | name: d=0.6"},
        {"the clip's last vector in a slot goes, the one kept apart stays",
         [&](EmbeddingIndex &index) {
             index.remove(id("d"), Target::name());
             index.set({1, 0}, id("e"), Target::name());
         },
         "prose: a=0.8 b=0 c=-1 d=1 | name: e=1"},
        {"removing what is not there frees nothing",
         [&](EmbeddingIndex &index) {
             index.remove(QSet<QString>{id("zzz"), QString()});
             index.remove(id("b"), Target::name());
             index.remove(id("e"), Target::prose());
             index.remove(id("a"), Target::description());
             index.set({0, 1}, id("f"), Target::name());
         },
         "prose: a=0.8 b=0 c=-1 d=1 | name: e=1 f=0"},
        {"a slot's vector replaced by one kept apart, and back",
         [&](EmbeddingIndex &index) {
             index.set({}, id("e"), Target::name());
             index.set({0.6f, 0.8f}, id("g"), Target::name());
             index.set({-1, 0}, id("e"), Target::name());
         },
         "prose: a=0.8 b=0 c=-1 d=1 | name: e=-1 f=0 g=0.6"},
    };
    EmbeddingIndex index(QStringLiteral("m"), false);
    for (const Step &step : steps) {
        step.change(index);
        EXPECT_EQ(describe(index), QString::fromLatin1(step.expected)) << step.what;
    }
    EXPECT_EQ(index.targets().size(), 2);
    EXPECT_EQ(index.count(Target::name()), 3);
    EXPECT_EQ(index.vector(id("a"), Target::prose()), (std::vector<float>{0.8f, 0.6f}));
    EXPECT_FALSE(index.contains(id("a"), Target::name()));
    EXPECT_FALSE(index.contains(id("d"), Target::name()));
}

// Clips with equal vectors share one copy of it. Changing, removing or
// reusing one clip's vector must never change what the others hold, in
// the index or in a snapshot; only floats equal to the bit are shared.
TEST(EmbeddingIndexTest, ClipsThatShareAVectorKeepTheirOwnThroughChanges)
{
    EmbeddingIndex index(QStringLiteral("m"), false);
    for (const char *clip : {"a", "b", "c", "d"})
        index.set({1, 0}, QString::fromLatin1(clip), Target::prose());
    index.setEmbeddingData(embeddingData({0, 1}), QStringLiteral("e"), Target::prose());
    index.set({0, 1}, QStringLiteral("a"), Target::name());
    ASSERT_EQ(describe(index), QStringLiteral("prose: a=1 b=1 c=1 d=1 e=0 | name: a=0"));

    const EmbeddingIndex snapshot = index;
    index.set({0, 1}, QStringLiteral("b"), Target::prose());
    index.set({0.6f, 0.8f}, QStringLiteral("f"), Target::prose());
    EXPECT_EQ(describe(index), QStringLiteral("prose: a=1 b=0 c=1 d=1 e=0 f=0.6 | name: a=0"));
    // The last holders of (1, 0) let go; the vector that comes next takes
    // its room, and the clips sharing (0, 1) keep theirs.
    index.remove(QSet<QString>{QStringLiteral("a"), QStringLiteral("c")});
    index.remove(QStringLiteral("d"), Target::prose());
    index.set({0.8f, 0.6f}, QStringLiteral("i"), Target::prose());
    index.set({0.6f, 0.8f}, QStringLiteral("e"), Target::name());
    EXPECT_EQ(describe(index), QStringLiteral("prose: b=0 e=0 f=0.6 i=0.8 | name: e=0.6"));
    EXPECT_EQ(index.vector(QStringLiteral("b"), Target::prose()), (std::vector<float>{0, 1}));
    EXPECT_EQ(describe(snapshot), QStringLiteral("prose: a=1 b=1 c=1 d=1 e=0 | name: a=0"));

    // Zero and negative zero score alike but are not the same floats.
    index.set({-0.0f, 1}, QStringLiteral("g"), Target::prose());
    index.set({0.0f, 1}, QStringLiteral("h"), Target::prose());
    EXPECT_TRUE(std::signbit(index.vector(QStringLiteral("g"), Target::prose())->front()));
    EXPECT_FALSE(std::signbit(index.vector(QStringLiteral("h"), Target::prose())->front()));

    // Equality and scores see each clip's vector, however it is shared.
    EmbeddingIndex apart(QStringLiteral("m"), false);
    index.forEachVector(Target::prose(), [&](const QString &id, const float *v, std::size_t n) {
        apart.set(std::vector<float>(v, v + n), id, Target::prose());
    });
    apart.set({0.6f, 0.8f}, QStringLiteral("e"), Target::name());
    EXPECT_EQ(apart, index);
    EXPECT_EQ(apart.scores({3, 4}, Target::prose()), index.scores({3, 4}, Target::prose()));
}

// A snapshot keeps naming the clips it held after the original has given
// their ids up and handed their places to other clips, in every target.
TEST(EmbeddingIndexTest, ASnapshotKeepsItsClipsWhenTheOriginalReusesTheirPlaces)
{
    EmbeddingIndex index(QStringLiteral("m"), false);
    for (const char *clip : {"a", "b", "c"}) {
        index.set({1, 0}, QString::fromLatin1(clip), Target::prose());
        index.set({0, 1}, QString::fromLatin1(clip), Target::name());
    }
    const EmbeddingIndex snapshot = index;
    const QString taken = describe(snapshot);
    ASSERT_EQ(taken, QStringLiteral("prose: a=1 b=1 c=1 | name: a=0 b=0 c=0"));

    index.remove(QSet<QString>{QStringLiteral("a"), QStringLiteral("b")});
    index.set({-1, 0}, QStringLiteral("x"), Target::prose());
    index.set({0.6f, 0.8f}, QStringLiteral("y"), Target::name());
    index.set({0.8f, 0.6f}, QStringLiteral("c"), Target::name());
    EXPECT_EQ(describe(index), QStringLiteral("prose: c=1 x=-1 | name: c=0.8 y=0.6"));
    index.clear();
    index.set({0.6f, 0.8f}, QStringLiteral("z"), Target::prose());

    EXPECT_EQ(describe(snapshot), taken);
    EXPECT_TRUE(snapshot.contains(QStringLiteral("a"), Target::name()));
    EXPECT_EQ(snapshot.vector(QStringLiteral("c"), Target::name()), (std::vector<float>{0, 1}));
    EXPECT_EQ(describe(index), QStringLiteral("prose: z=0.6 | name:"));
}

// Filling from blobs gives the same index as setting decoded vectors,
// whatever the order of lengths: an odd first blob, an empty one, one
// replaced by another length, one freed and reused.
TEST(EmbeddingIndexTest, BlobsFillTheSameIndexAsDecodedVectors)
{
    struct Step
    {
        const char *id;
        std::vector<float> vector;
    };
    const std::vector<Step> steps = {
        {"odd", {1, 0, 0}}, {"a", {0.6f, 0.8f}}, {"b", {0, 1}},     {"empty", {}},      {"c", {-1, 0}},
        {"a", {0.8f, 0.6f}}, {"b", {1, 2, 3}},  {"odd", {0.5f, 0.5f}}, {"d", {0.25f, 4}},
    };
    EmbeddingIndex decoded(QStringLiteral("m"), false);
    EmbeddingIndex fromBlobs(QStringLiteral("m"), false);
    for (const Step &step : steps) {
        decoded.set(step.vector, QString::fromLatin1(step.id), Target::prose());
        fromBlobs.setEmbeddingData(embeddingData(step.vector), QString::fromLatin1(step.id), Target::prose());
    }
    decoded.remove(QStringLiteral("c"), Target::prose());
    fromBlobs.remove(QStringLiteral("c"), Target::prose());
    decoded.set({0, -1}, QStringLiteral("e"), Target::prose());
    fromBlobs.setEmbeddingData(embeddingData({0, -1}), QStringLiteral("e"), Target::prose());

    EXPECT_EQ(fromBlobs, decoded);
    EXPECT_EQ(fromBlobs.count(Target::prose()), 6);
    EXPECT_EQ(fromBlobs.vector(QStringLiteral("b"), Target::prose()), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(fromBlobs.vector(QStringLiteral("empty"), Target::prose()), std::vector<float>{});
    EXPECT_EQ(fromBlobs.scores({1, 0}, Target::prose()), decoded.scores({1, 0}, Target::prose()));
}

// A copy is a snapshot: scored on another thread while the original is
// changed in every chunk (vectors replaced, removed, freed slots reused, a
// chunk added), it scores exactly as it did when taken, and the original
// scores its own vectors exactly, chunk boundaries included.
TEST(EmbeddingIndexTest, ACopyScoresAsTakenWhileTheOriginalChanges)
{
    std::mt19937 rng(11);
    std::normal_distribution<float> normal;
    const std::size_t dimension = 24;
    const auto randomVector = [&]() {
        std::vector<float> v(dimension);
        for (float &x : v)
            x = normal(rng);
        return EmbeddingMath::normalized(v);
    };
    const auto id = [](qsizetype i) { return QStringLiteral("c%1").arg(i); };
    // Two whole chunks and part of a third.
    const qsizetype count = EmbeddingIndex::kChunkSlots * 2 + 40;
    EmbeddingIndex index(QStringLiteral("m"), false);
    QHash<QString, std::vector<float>> current;
    for (qsizetype i = 0; i < count; ++i) {
        current.insert(id(i), randomVector());
        index.set(current.value(id(i)), id(i), Target::prose());
    }
    const std::vector<float> query = randomVector();
    const EmbeddingIndex snapshot = index;
    const EmbeddingIndex::Scores taken = snapshot.scores(query, Target::prose());
    ASSERT_EQ(taken.size(), count);

    std::vector<EmbeddingIndex::Scores> scoredMeanwhile(8);
    std::thread reader([&]() {
        for (EmbeddingIndex::Scores &scores : scoredMeanwhile)
            scores = snapshot.scores(query, Target::prose());
    });
    for (qsizetype i = 0; i < count; i += 97) {
        current.insert(id(i), randomVector());
        index.set(current.value(id(i)), id(i), Target::prose());
    }
    const QSet<QString> removed{id(1), id(EmbeddingIndex::kChunkSlots + 1)};
    index.remove(removed);
    for (const QString &gone : removed)
        current.remove(gone);
    for (qsizetype i = count; i < count + EmbeddingIndex::kChunkSlots; ++i) {
        current.insert(id(i), randomVector());
        index.set(current.value(id(i)), id(i), Target::prose());
    }
    reader.join();

    for (std::size_t round = 0; round < scoredMeanwhile.size(); ++round)
        EXPECT_EQ(scoredMeanwhile[round], taken) << "round " << round;
    EXPECT_EQ(snapshot.scores(query, Target::prose()), taken);
    EXPECT_EQ(snapshot.count(Target::prose()), count);
    EXPECT_TRUE(snapshot.contains(id(1), Target::prose()));

    const EmbeddingIndex::Scores now = index.scores(query, Target::prose());
    ASSERT_EQ(now.size(), current.size());
    const std::vector<float> q = EmbeddingMath::normalized(query);
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        EXPECT_EQ(now.value(it.key(), -2), double(EmbeddingMath::dot(q, it.value()))) << qPrintable(it.key());
        EXPECT_EQ(index.vector(it.key(), Target::prose()), it.value()) << qPrintable(it.key());
    }
}
