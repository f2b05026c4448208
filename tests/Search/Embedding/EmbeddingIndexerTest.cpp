#include "Search/Embedding/EmbedderError.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Search/Embedding/HashEmbedder.h"

#include "Database/AppDatabase.h"
#include "Harness/TestEnvironment.h"
#include "Support/WorkPool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

using namespace frondel;
using namespace std::chrono_literals;
using Target = FilterNode::TextTarget;
using Status = EmbeddingIndexer::Status;

namespace {

// An embedder driven by the test: hashed vectors, delivered on the next turn
// of the event loop, or held until released; failures on demand.
class FakeEmbedder final : public Embedder
{
public:
    explicit FakeEmbedder(QString modelID = QStringLiteral("fake/1")) : m_modelID(std::move(modelID)) {}

    QString modelID() const override { return m_modelID; }
    double threshold() const override { return 0.5; }
    bool centers() const override { return false; }

    void prepare(QObject *context, std::function<void(Result<void>)> done) override
    {
        ++prepareCalls;
        const std::optional<QString> failure = prepareFailure;
        deliver(context, [done, failure] {
            done(failure ? Result<void>(std::make_exception_ptr(
                               EmbedderError(EmbedderError::Kind::ModelUnavailable, *failure)))
                         : Result<void>());
        });
    }

    void embed(const QStringList &texts, QObject *context,
               std::function<void(Result<EmbeddingVectors>)> done) override
    {
        embedCalls.push_back(texts);
        Request request{texts, context, std::move(done)};
        if (holdEmbeds)
            held.push_back(std::move(request));
        else
            answer(std::move(request));
    }

    void releaseHeld()
    {
        std::vector<Request> requests = std::move(held);
        held.clear();
        for (Request &r : requests)
            answer(std::move(r));
    }

    QStringList embeddedTexts() const
    {
        QStringList all;
        for (const QStringList &call : embedCalls)
            all += call;
        return all;
    }

    int prepareCalls = 0;
    std::vector<QStringList> embedCalls;
    std::optional<QString> prepareFailure;
    bool noVectors = false; // answer every embed with an empty list
    bool holdEmbeds = false;

private:
    struct Request
    {
        QStringList texts;
        QPointer<QObject> context;
        std::function<void(Result<EmbeddingVectors>)> done;
    };

    void answer(Request r)
    {
        EmbeddingVectors vectors;
        if (!noVectors) {
            for (const QString &text : r.texts)
                vectors.push_back(HashEmbedder::vector(text));
        }
        deliver(r.context, [done = r.done, vectors] { done(Result<EmbeddingVectors>(vectors)); });
    }

    static void deliver(QObject *context, std::function<void()> fn)
    {
        QPointer<QObject> guard(context);
        QMetaObject::invokeMethod(
            context,
            [guard, fn] {
                if (guard)
                    fn();
            },
            Qt::QueuedConnection);
    }

    QString m_modelID;
    std::vector<Request> held;
};

// The clips' documents, read by the indexer on a pool thread.
struct Documents
{
    std::mutex mutex;
    QList<ClipDocument> documents; // in import order
    std::vector<std::optional<QSet<QString>>> requests;

    QList<ClipDocument> read(const std::optional<QSet<QString>> &ids)
    {
        std::lock_guard lock(mutex);
        requests.push_back(ids);
        QList<ClipDocument> result;
        for (const ClipDocument &d : documents)
            if (!ids || ids->contains(d.id))
                result.append(d);
        return result;
    }
    void set(const QString &id, const SemanticDocument &document)
    {
        std::lock_guard lock(mutex);
        for (ClipDocument &d : documents) {
            if (d.id == id) {
                d.document = document;
                return;
            }
        }
        documents.append(ClipDocument{id, document});
    }
    std::size_t requestCount()
    {
        std::lock_guard lock(mutex);
        return requests.size();
    }
};

Migrator schema(bool withEmbeddings = true)
{
    Migrator m;
    m.registerMigration(QStringLiteral("tables"), [withEmbeddings](Connection &c) {
        c.execute(QStringLiteral("CREATE TABLE mediaItem (id TEXT PRIMARY KEY NOT NULL)"));
        if (withEmbeddings)
            c.execute(QStringLiteral(
                "CREATE TABLE clipEmbedding (clipId TEXT NOT NULL REFERENCES mediaItem(id) ON DELETE CASCADE, "
                "target TEXT NOT NULL, model TEXT NOT NULL, textHash TEXT NOT NULL, vector BLOB NOT NULL, "
                "updatedAt DATETIME NOT NULL, PRIMARY KEY (clipId, target))"));
    });
    return m;
}

SemanticDocument document(const QString &name, const QString &description = {})
{
    SemanticDocument d;
    d.name = name;
    d.filename = name.isEmpty() ? QStringLiteral("file.mov") : name + QStringLiteral(".mov");
    d.description = description;
    return d;
}

class EmbeddingIndexerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Scheduler::install(&m_clock);
        m_db = AppDatabase::open(test::makeTempDir() + QStringLiteral("/library.db"), schema());
    }
    void TearDown() override
    {
        m_indexers.clear();
        Scheduler::install(nullptr);
    }

    // A new indexer over the library; the fake stays reachable.
    // Stores `count` clips named "Clip <i>" under idOf(i), each text of
    // theirs with a current stored row whose vector is blob(id, target,
    // text), and gives the clips' documents to the indexer's reads.
    void storeClipsWithVectors(int count, const std::function<QString(int)> &idOf,
                               const std::function<QByteArray(const QString &, Target, const QString &)> &blob)
    {
        m_db->write([&](Connection &c) {
            Statement clip = c.prepare(QStringLiteral("INSERT INTO mediaItem (id) VALUES (?)"));
            Statement row = c.prepare(QStringLiteral(
                "INSERT INTO clipEmbedding (clipId, target, model, textHash, vector, updatedAt) "
                "VALUES (?, ?, 'fake/1', ?, ?, '2024-01-01 00:00:00')"));
            std::lock_guard lock(m_documents->mutex);
            for (int i = 0; i < count; ++i) {
                const QString id = idOf(i);
                const SemanticDocument d = document(QStringLiteral("Clip %1").arg(i));
                m_documents->documents.append(ClipDocument{id, d});
                clip.reset();
                clip.bindAll(id);
                clip.run();
                const QMap<Target, QString> texts = EmbeddingIndexer::texts(d);
                for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
                    row.reset();
                    row.bindAll(id, storageKey(text.key()), EmbeddingIndexer::textHash(text.value()),
                                blob(id, text.key(), text.value()));
                    row.run();
                }
            }
        });
    }

    EmbeddingIndexer &makeIndexer(const QString &model = QStringLiteral("fake/1"),
                                  EmbeddingIndexer::DatabaseSource source = {})
    {
        auto embedder = std::make_unique<FakeEmbedder>(model);
        m_fake = embedder.get();
        if (!source)
            source = [db = m_db] { return db; };
        auto documents = m_documents;
        m_indexers.push_back(std::make_unique<EmbeddingIndexer>(
            std::move(embedder), source,
            [documents](const std::optional<QSet<QString>> &ids, Connection &,
                        const EmbeddingIndexer::DocumentSink &sink) {
                for (ClipDocument &document : documents->read(ids)) {
                    if (!sink(std::move(document)))
                        return;
                }
            }));
        EmbeddingIndexer &indexer = *m_indexers.back();
        QObject::connect(&indexer, &EmbeddingIndexer::statusChanged, [this, &indexer] { m_statuses.push_back(indexer.status()); });
        QObject::connect(&indexer, &EmbeddingIndexer::meaningIndexChanged, [this] { ++m_meaningChanges; });
        return indexer;
    }

    void addClip(const QString &id, const SemanticDocument &d)
    {
        m_db->write([&](Connection &c) { c.execute(QStringLiteral("INSERT OR IGNORE INTO mediaItem (id) VALUES (?)"), id); });
        m_documents->set(id, d);
    }

    // Opens the library and waits until its stored vectors are in memory.
    void open(EmbeddingIndexer &indexer)
    {
        indexer.libraryOpened();
        ASSERT_TRUE(test::waitUntil([&] { return !indexer.isLoadingVectors(); }));
    }

    // Advances the clock past a debounce and waits for the run to settle.
    void runDue(std::chrono::milliseconds by, EmbeddingIndexer &indexer)
    {
        m_clock.advance(by);
        ASSERT_TRUE(test::waitUntil([&] {
            const auto kind = indexer.status().kind;
            return kind == Status::Kind::Ready || kind == Status::Kind::Unavailable;
        }));
        settle();
    }

    // Lets queued deliveries and pool work finish.
    static void settle()
    {
        for (int i = 0; i < 20; ++i) {
            workPool().waitForDone();
            QCoreApplication::processEvents();
        }
    }

    // "clip/target/model blobBytes", sorted.
    QStringList rows()
    {
        return m_db->read([](Connection &c) {
            QStringList list;
            c.forEach(QStringLiteral("SELECT clipId, target, model, length(vector) AS bytes FROM clipEmbedding "
                                     "ORDER BY clipId, target"),
                      [&](const Statement &s) {
                          list.append(QStringLiteral("%1/%2/%3 %4")
                                          .arg(s.text(QStringLiteral("clipId")), s.text(QStringLiteral("target")),
                                               s.text(QStringLiteral("model")))
                                          .arg(s.int64(QStringLiteral("bytes"))));
                      });
            return list;
        });
    }

    ManualScheduler m_clock;
    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<Documents> m_documents = std::make_shared<Documents>();
    std::vector<std::unique_ptr<EmbeddingIndexer>> m_indexers;
    FakeEmbedder *m_fake = nullptr;
    std::vector<Status> m_statuses;
    int m_meaningChanges = 0;
};

const QString kVectorBytes = QString::number(HashEmbedder::kDimension * 4);

} // namespace

TEST_F(EmbeddingIndexerTest, StoresEveryTextOnceAndReopensWithoutEmbedding)
{
    addClip(QStringLiteral("A"), document(QStringLiteral("Sunset"), QStringLiteral("Drone over the bay")));
    addClip(QStringLiteral("B"), document(QString())); // name from the file name, no prose
    EmbeddingIndexer &first = makeIndexer();
    open(first);
    EXPECT_EQ(first.revision(), 0); // nothing stored yet
    runDue(100ms, first);
    EXPECT_EQ(first.status(), Status::ready());
    EXPECT_EQ(first.withoutProse(), 1);
    EXPECT_EQ(rows(), (QStringList{"A/description/fake/1 " + kVectorBytes, "A/name/fake/1 " + kVectorBytes,
                                   "A/prose/fake/1 " + kVectorBytes, "B/name/fake/1 " + kVectorBytes}));
    // The prose text is the embedding text.
    EXPECT_TRUE(m_fake->embeddedTexts().contains(QStringLiteral("Sunset. Drone over the bay")));
    EXPECT_TRUE(first.index().contains(QStringLiteral("B"), Target::name()));

    // The same model, unchanged texts: vectors load, nothing is embedded.
    EmbeddingIndexer &second = makeIndexer();
    open(second);
    EXPECT_EQ(second.revision(), 1);
    EXPECT_EQ(second.index(), first.index());
    runDue(100ms, second);
    EXPECT_EQ(second.status(), Status::ready());
    EXPECT_TRUE(m_fake->embedCalls.empty());
    EXPECT_EQ(m_fake->prepareCalls, 0);
}

TEST_F(EmbeddingIndexerTest, AnotherModelsVectorsAreNeitherLoadedNorKept)
{
    addClip(QStringLiteral("A"), document(QStringLiteral("Sunset")));
    EmbeddingIndexer &old = makeIndexer(QStringLiteral("old/1"));
    open(old);
    runDue(100ms, old);

    EmbeddingIndexer &indexer = makeIndexer(QStringLiteral("new/2"));
    open(indexer);
    EXPECT_EQ(indexer.revision(), 0);
    EXPECT_TRUE(indexer.index().isEmpty());
    runDue(100ms, indexer);
    EXPECT_EQ(m_fake->embeddedTexts(), (QStringList{"Sunset", "Sunset"})); // prose and name
    EXPECT_EQ(rows(), (QStringList{"A/name/new/2 " + kVectorBytes, "A/prose/new/2 " + kVectorBytes}));
}

// A full run compares each stored row with its clip's text: the hash as
// hexadecimal in either case, the model, and the rows of a clip wherever
// they lie in the table.
TEST_F(EmbeddingIndexerTest, AFullRunComparesEachStoredRowWithItsText)
{
    const struct
    {
        const char *id, *name, *description;
        const char *nameRowChange; // applied to the clip's stored name row
    } clips[] = {
        {"A", "Sunset", "", "UPDATE clipEmbedding SET textHash = upper(textHash)"},
        {"B", "Dawn", "", "UPDATE clipEmbedding SET textHash = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'"},
        {"C", "Quay", "", "UPDATE clipEmbedding SET model = 'other/1'"},
        {"D", "Dusk", "", "UPDATE clipEmbedding SET textHash = 'not a hash'"},
        {"E", "Pier", "Bay", nullptr},
    };
    for (const auto &clip : clips)
        addClip(QString::fromLatin1(clip.id), document(QString::fromLatin1(clip.name), QString::fromLatin1(clip.description)));
    EmbeddingIndexer &first = makeIndexer();
    open(first);
    runDue(100ms, first);

    m_db->write([&](Connection &c) {
        for (const auto &clip : clips) {
            if (clip.nameRowChange)
                c.execute(QString::fromLatin1(clip.nameRowChange) + QStringLiteral(" WHERE clipId = ? AND target = 'name'"),
                          QString::fromLatin1(clip.id));
        }
        // E's name row moves to the end of the table, after every other row.
        c.execute(QStringLiteral("CREATE TEMP TABLE moved AS SELECT * FROM clipEmbedding WHERE clipId = 'E' AND target = 'name'"));
        c.execute(QStringLiteral("DELETE FROM clipEmbedding WHERE clipId = 'E' AND target = 'name'"));
        c.execute(QStringLiteral("INSERT INTO clipEmbedding SELECT * FROM moved"));
        c.execute(QStringLiteral("DROP TABLE moved"));
    });
    // E's description went: its prose changes and its description row goes.
    m_documents->set(QStringLiteral("E"), document(QStringLiteral("Pier")));

    EmbeddingIndexer &second = makeIndexer();
    open(second);
    runDue(100ms, second);
    QStringList embedded = m_fake->embeddedTexts();
    embedded.sort();
    EXPECT_EQ(embedded, (QStringList{"Dawn", "Dusk", "Pier", "Quay"}))
        << "B's wrong hash, C's other model, D's unreadable hash and E's new prose; A's capitals and E's moved name "
           "row are current";
    EXPECT_FALSE(rows().contains(QStringLiteral("E/description/fake/1 ") + kVectorBytes));
    EXPECT_TRUE(rows().contains(QStringLiteral("E/name/fake/1 ") + kVectorBytes));
    EXPECT_TRUE(second.index().contains(QStringLiteral("E"), Target::name()));
}

TEST_F(EmbeddingIndexerTest, RefreshDeletesTextsThatWentAndCountsClipsWithoutProse)
{
    addClip(QStringLiteral("A"), document(QStringLiteral("Sunset"), QStringLiteral("Bay")));
    EmbeddingIndexer &indexer = makeIndexer();
    open(indexer);
    runDue(100ms, indexer);
    EXPECT_EQ(indexer.withoutProse(), 0);

    // The description went: its row and vector go.
    m_documents->set(QStringLiteral("A"), document(QStringLiteral("Sunset")));
    indexer.refresh({QStringLiteral("A")});
    runDue(300ms, indexer);
    EXPECT_EQ(rows(), (QStringList{"A/name/fake/1 " + kVectorBytes, "A/prose/fake/1 " + kVectorBytes}));
    EXPECT_FALSE(indexer.index().contains(QStringLiteral("A"), Target::description()));

    // No name and no description: no prose any more (the name target keeps
    // the file name).
    m_documents->set(QStringLiteral("A"), document(QString()));
    indexer.refresh({QStringLiteral("A")});
    runDue(300ms, indexer);
    EXPECT_EQ(indexer.withoutProse(), 1);
    EXPECT_EQ(rows(), QStringList{"A/name/fake/1 " + kVectorBytes});
    EXPECT_FALSE(indexer.index().contains(QStringLiteral("A"), Target::prose()));

    // Prose again, then a new clip's first prose: the count falls, never
    // below zero.
    m_documents->set(QStringLiteral("A"), document(QStringLiteral("Dusk")));
    indexer.refresh({QStringLiteral("A")});
    runDue(300ms, indexer);
    EXPECT_EQ(indexer.withoutProse(), 0);
    addClip(QStringLiteral("B"), document(QStringLiteral("Dawn")));
    indexer.refresh({QStringLiteral("B")});
    runDue(300ms, indexer);
    EXPECT_EQ(indexer.withoutProse(), 0);
    EXPECT_TRUE(indexer.index().contains(QStringLiteral("B"), Target::prose()));
}

TEST_F(EmbeddingIndexerTest, EditsWithinTheDebounceMakeOneRun)
{
    for (const char *id : {"A", "B", "C"})
        addClip(QString::fromLatin1(id), document(QString::fromLatin1(id) + QStringLiteral(" clip")));
    EmbeddingIndexer &indexer = makeIndexer();
    indexer.refresh({QStringLiteral("A")});
    m_clock.advance(100ms);
    indexer.refresh({QStringLiteral("B")});
    m_clock.advance(100ms);
    indexer.refresh({QStringLiteral("C")});
    indexer.refresh({}); // nothing
    m_clock.advance(299ms);
    EXPECT_EQ(m_documents->requestCount(), 0u);
    runDue(1ms, indexer);
    ASSERT_EQ(m_documents->requestCount(), 1u);
    EXPECT_EQ(m_documents->requests[0], (QSet<QString>{"A", "B", "C"}));
    EXPECT_EQ(m_fake->embedCalls.size(), 1u);
}

TEST_F(EmbeddingIndexerTest, SeventyTextsAreStoredInBatchesOf32WithProgress)
{
    for (int i = 0; i < 35; ++i) // a name each: a prose and a name text
        addClip(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), document(QStringLiteral("clip %1").arg(i)));
    EmbeddingIndexer &indexer = makeIndexer();
    open(indexer);
    m_statuses.clear();
    const int revision = indexer.revision();
    runDue(100ms, indexer);
    EXPECT_EQ(m_statuses, (std::vector<Status>{Status::preparing(), Status::indexing(0, 70), Status::indexing(32, 70),
                                               Status::indexing(64, 70), Status::ready()}));
    ASSERT_EQ(m_fake->embedCalls.size(), 3u);
    EXPECT_EQ(m_fake->embedCalls[2].size(), 6);
    EXPECT_EQ(m_meaningChanges, 3);
    EXPECT_EQ(indexer.revision(), revision + 3);
    EXPECT_EQ(rows().size(), 70);
}

TEST_F(EmbeddingIndexerTest, ClosingDuringABatchDropsItsResult)
{
    addClip(QStringLiteral("A"), document(QStringLiteral("Sunset")));
    EmbeddingIndexer &indexer = makeIndexer();
    m_fake->holdEmbeds = true;
    open(indexer);
    m_clock.advance(100ms);
    ASSERT_TRUE(test::waitUntil([&] { return !m_fake->embedCalls.empty(); }));
    indexer.libraryClosed();
    m_fake->releaseHeld();
    settle();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(indexer.status(), Status::idle());
    EXPECT_TRUE(indexer.index().isEmpty());
    EXPECT_EQ(m_meaningChanges, 0);
}

TEST_F(EmbeddingIndexerTest, QueryVectorsAreComputedOnceAndMemoised)
{
    EmbeddingIndexer &indexer = makeIndexer();
    open(indexer);
    EXPECT_FALSE(indexer.queryVector(QStringLiteral("  Beach  ")));
    EXPECT_FALSE(indexer.queryVector(QStringLiteral("beach"))); // same key, already pending
    EXPECT_FALSE(indexer.queryVector(QStringLiteral(" \n")));   // blank: nothing, no task
    ASSERT_EQ(m_fake->embedCalls.size(), 1u);
    EXPECT_EQ(m_fake->embedCalls[0], QStringList{"beach"});
    ASSERT_TRUE(test::waitUntil([&] { return m_meaningChanges == 1; }));
    EXPECT_EQ(indexer.status(), Status::ready());
    EXPECT_EQ(indexer.queryVector(QStringLiteral("BEACH")), HashEmbedder::vector(QStringLiteral("beach")));
    EXPECT_EQ(m_fake->embedCalls.size(), 1u);

    // An embedder that gives no vector: asked once, remembered as none, so
    // the reload it triggers does not ask again.
    m_fake->noVectors = true;
    EXPECT_FALSE(indexer.queryVector(QStringLiteral("dusk")));
    ASSERT_TRUE(test::waitUntil([&] { return m_meaningChanges == 2; }));
    EXPECT_FALSE(indexer.queryVector(QStringLiteral("dusk")));
    settle();
    EXPECT_EQ(m_fake->embedCalls.size(), 2u);
    EXPECT_EQ(m_meaningChanges, 2);

    // The memo lasts until the library closes.
    indexer.libraryClosed();
    m_fake->noVectors = false;
    EXPECT_FALSE(indexer.queryVector(QStringLiteral("beach")));
    EXPECT_EQ(m_fake->embedCalls.size(), 3u);
}

TEST_F(EmbeddingIndexerTest, UnusableStoredVectorsAreEmbeddedAgain)
{
    addClip(QStringLiteral("A"), document(QStringLiteral("Sunset")));
    addClip(QStringLiteral("B"), document(QStringLiteral("Dawn")));
    EmbeddingIndexer &first = makeIndexer();
    open(first);
    runDue(100ms, first);
    // A blob that is no whole number of floats, and one cut to two floats;
    // their hashes and model still match the texts.
    m_db->write([](Connection &c) {
        c.execute(QStringLiteral("UPDATE clipEmbedding SET vector = X'000000' WHERE clipId = 'A' AND target = 'prose'"));
        c.execute(QStringLiteral(
            "UPDATE clipEmbedding SET vector = X'0000803F0000803F' WHERE clipId = 'B' AND target = 'name'"));
    });

    EmbeddingIndexer &indexer = makeIndexer();
    open(indexer);
    EXPECT_FALSE(indexer.index().contains(QStringLiteral("A"), Target::prose()));
    EXPECT_FALSE(indexer.index().contains(QStringLiteral("B"), Target::name()));
    runDue(100ms, indexer);
    EXPECT_EQ(m_fake->embeddedTexts(), (QStringList{"Sunset", "Dawn"}));
    EXPECT_TRUE(indexer.index().contains(QStringLiteral("A"), Target::prose()));
    EXPECT_TRUE(indexer.index().contains(QStringLiteral("B"), Target::name()));
    for (const QString &row : rows())
        EXPECT_TRUE(row.endsWith(kVectorBytes)) << qPrintable(row);
}

TEST_F(EmbeddingIndexerTest, ARunOverMoreTextsThanOneTurnChecksFindsEveryVectorMissingFromMemory)
{
    // Stored rows current for every text, two texts a clip: more than one
    // turn of the event loop looks up. The first clip's prose and the last
    // clip's name have unusable blobs, one at each end of the run.
    const int clipCount = int(EmbeddingIndexer::kCurrentCheckSlice) / 2 + 100;
    const auto idOf = [](int i) { return QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')); };
    const QString first = idOf(0), last = idOf(clipCount - 1);
    QString firstProse, lastName;
    // Any usable vector counts as in memory; a short one keeps the test small.
    const QByteArray tiny = embeddingData(std::vector<float>{1, 0, 0, 0});
    ASSERT_EQ(EmbeddingIndexer::texts(document(QStringLiteral("Clip 0"))).size(), 2);
    storeClipsWithVectors(clipCount, idOf, [&](const QString &id, Target target, const QString &text) {
        if (id == first && target == Target::prose())
            firstProse = text;
        if (id == last && target == Target::name())
            lastName = text;
        const bool unusable = (id == first && target == Target::prose()) || (id == last && target == Target::name());
        return unusable ? QByteArray(3, '\0') : tiny;
    });

    EmbeddingIndexer &indexer = makeIndexer();
    open(indexer);
    EXPECT_FALSE(indexer.index().contains(first, Target::prose()));
    EXPECT_FALSE(indexer.index().contains(last, Target::name()));
    runDue(100ms, indexer);
    ASSERT_TRUE(test::waitUntil([&] {
        return indexer.index().contains(first, Target::prose()) && indexer.index().contains(last, Target::name())
               && indexer.status() == Status::ready();
    }, 60000));
    settle();
    EXPECT_EQ(m_fake->embeddedTexts(), (QStringList{firstProse, lastName})) << "only the two, each once";
    EXPECT_TRUE(indexer.index().contains(idOf(clipCount / 2), Target::name()));
}

// Loading keeps the vectors of the usual length (the one most rows of known
// targets have, the longer of two equally common) only, whichever row comes
// first, and skips rows of no known target, of another model, or whose blob
// is no whole number of floats.
TEST_F(EmbeddingIndexerTest, StoredVectorsLoadInTheUsualLengthWhicheverRowComesFirst)
{
    struct Row
    {
        const char *clip;
        const char *target;
        int floats;           // -1: a blob of 3 bytes
        bool other = false;   // stored by another model
        bool loaded = false;  // expected in the index
    };
    struct Case
    {
        const char *name;
        std::vector<Row> rows; // in the order they are stored (and read)
    };
    const int usual = HashEmbedder::kDimension;
    const std::vector<Case> cases = {
        {"a shorter row first",
         {{"A", "name", 2}, {"B", "name", usual, false, true}, {"C", "name", usual, false, true},
          {"A", "field:x", usual}, {"A", "prose", usual, false, true}, {"C", "prose", usual, true}}},
        {"the usual length first",
         {{"A", "prose", usual, false, true}, {"B", "prose", 2}, {"C", "prose", usual, false, true},
          {"B", "name", usual, false, true}}},
        {"odd bytes and empty blobs first",
         {{"A", "prose", -1}, {"B", "prose", 0}, {"C", "prose", usual, false, true}}},
        {"only empty blobs", {{"A", "prose", 0}, {"B", "name", 0}}},
        {"equally common lengths: the longer", {{"A", "prose", 2}, {"B", "prose", 3, false, true}}},
        {"rows of no known target do not count",
         {{"A", "field:x", 2}, {"B", "field:y", 2}, {"C", "prose", 3, false, true}}},
        {"rows of another model do not count",
         {{"A", "prose", 2, true}, {"B", "prose", 2, true}, {"C", "prose", 3, false, true}}},
        {"nothing stored", {}},
    };
    for (const char *id : {"A", "B", "C"})
        addClip(QString::fromLatin1(id), document(QString::fromLatin1(id)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_db->write([](Connection &db) { db.execute(QStringLiteral("DELETE FROM clipEmbedding")); });
        EmbeddingIndex expected(QStringLiteral("fake/1"), false);
        int hot = 0;
        for (const Row &row : c.rows) {
            // Each vector of its own, so the index shows which row it took.
            std::vector<float> vector(std::size_t(std::max(row.floats, 0)), 0.5f);
            if (!vector.empty())
                vector[std::size_t(hot++) % vector.size()] = 1;
            const QByteArray blob = row.floats < 0 ? QByteArray(3, '\0') : embeddingData(vector);
            m_db->write([&](Connection &db) {
                db.execute(QStringLiteral("INSERT INTO clipEmbedding (clipId, target, model, textHash, vector, "
                                          "updatedAt) VALUES (?, ?, ?, 'h', ?, '2024-01-01 00:00:00.000')"),
                           QString::fromLatin1(row.clip), QString::fromLatin1(row.target),
                           row.other ? QStringLiteral("other/1") : QStringLiteral("fake/1"), blob);
            });
            if (row.loaded)
                expected.set(vector, QString::fromLatin1(row.clip),
                             *textTargetFromStorageKey(QString::fromLatin1(row.target)));
        }

        EmbeddingIndexer &indexer = makeIndexer();
        open(indexer);
        EXPECT_EQ(indexer.index(), expected);
        const bool anyOfTheModel =
            std::any_of(c.rows.cbegin(), c.rows.cend(), [](const Row &row) { return !row.other; });
        EXPECT_EQ(indexer.revision(), anyOfTheModel ? 1 : 0);
    }
}

TEST_F(EmbeddingIndexerTest, AFailedLoadOfStoredVectorsDoesNotHideClips)
{
    addClip(QStringLiteral("A"), document(QStringLiteral("Sunset")));
    EmbeddingIndexer &first = makeIndexer();
    open(first);
    runDue(100ms, first);

    // The first database access (the load) reads a file without the table.
    auto broken = AppDatabase::open(test::makeTempDir() + QStringLiteral("/broken.db"), schema(false));
    auto calls = std::make_shared<int>(0);
    EmbeddingIndexer &indexer = makeIndexer(QStringLiteral("fake/1"), [this, broken, calls] {
        return (*calls)++ == 0 ? broken : m_db;
    });
    open(indexer);
    EXPECT_TRUE(indexer.index().isEmpty());
    EXPECT_EQ(indexer.revision(), 0);
    runDue(100ms, indexer);
    EXPECT_EQ(m_fake->embeddedTexts(), (QStringList{"Sunset", "Sunset"}));
    EXPECT_TRUE(indexer.index().contains(QStringLiteral("A"), Target::prose()));
}

TEST_F(EmbeddingIndexerTest, AFailingEmbedderMakesTheIndexerUnavailableUntilItRecovers)
{
    addClip(QStringLiteral("A"), document(QStringLiteral("Sunset")));
    EmbeddingIndexer &indexer = makeIndexer();
    m_fake->prepareFailure = QStringLiteral("The on-device language model isn't available on this computer.");
    open(indexer);
    indexer.prewarm();
    runDue(100ms, indexer);
    EXPECT_EQ(indexer.status(),
              Status::unavailable(QStringLiteral("The on-device language model isn't available on this computer.")));
    EXPECT_EQ(m_meaningChanges, 1);
    EXPECT_TRUE(rows().isEmpty());
    // No query vectors while unavailable.
    EXPECT_FALSE(indexer.queryVector(QStringLiteral("sunset")));
    EXPECT_TRUE(m_fake->embedCalls.empty());

    // A later run with texts tries again and leaves unavailable.
    m_fake->prepareFailure.reset();
    indexer.refresh({QStringLiteral("A")});
    m_clock.advance(300ms);
    ASSERT_TRUE(test::waitUntil([&] { return indexer.status() == Status::ready(); }));
    EXPECT_EQ(rows().size(), 2);

    // A prewarm that fails after the library closed changes nothing.
    m_fake->prepareFailure = QStringLiteral("gone");
    indexer.prewarm();
    indexer.libraryClosed();
    settle();
    EXPECT_EQ(indexer.status(), Status::idle());
}

TEST_F(EmbeddingIndexerTest, TextsPutTheEmbeddingTextInPlaceOfTheProse)
{
    SemanticDocument d = document(QStringLiteral("Sunset"), QStringLiteral("Bay"));
    d.highlightNames = {QStringLiteral("Start")};
    const QMap<Target, QString> texts = EmbeddingIndexer::texts(d);
    EXPECT_EQ(texts.value(Target::prose()), QStringLiteral("Sunset. Bay. Highlights: Start"));
    EXPECT_EQ(texts.value(Target::name()), QStringLiteral("Sunset"));
    // The name falls back to the file name, but the embedding text does not.
    EXPECT_EQ(EmbeddingIndexer::texts(document(QString())).keys(), QList<Target>{Target::name()});

    EXPECT_EQ(EmbeddingIndexer::textHash(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// The stored vectors are read on a pool thread while every reader of the
// database is held here, so opening returns at once. Until they are in
// memory a meaning search waits (its text stays pending even once its
// vector came), the full run waits (a run before them would embed every
// stored text again), and so does the embedder's warm-up, which would take
// the processors from their read.
TEST_F(EmbeddingIndexerTest, SearchesRunsAndTheWarmUpWaitForTheStoredVectors)
{
    addClip(QStringLiteral("A"), document(QStringLiteral("Sunset")));
    addClip(QStringLiteral("B"), document(QStringLiteral("Sunset")));
    EmbeddingIndexer &first = makeIndexer();
    open(first);
    runDue(100ms, first);
    const std::size_t firstRequests = m_documents->requestCount();

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::latch holding(AppDatabase::kForegroundReaderCount);
    std::vector<std::thread> readers;
    for (int i = 0; i < AppDatabase::kForegroundReaderCount; ++i) {
        readers.emplace_back([this, released, &holding] {
            m_db->read([&](Connection &) {
                holding.count_down();
                released.wait();
            });
        });
    }
    holding.wait();
    // Whatever happens below, the readers go before the database does.
    struct Join
    {
        std::promise<void> &release;
        std::vector<std::thread> &threads;
        bool done = false;
        void now()
        {
            if (std::exchange(done, true))
                return;
            release.set_value();
            for (std::thread &t : threads)
                t.join();
        }
        ~Join() { now(); }
    } join{release, readers};

    EmbeddingIndexer &indexer = makeIndexer();
    m_meaningChanges = 0;
    indexer.libraryOpened();
    indexer.prewarm();
    EXPECT_TRUE(indexer.isLoadingVectors());
    EXPECT_FALSE(indexer.queryVector(QStringLiteral("Sunset")));
    ASSERT_TRUE(test::waitUntil([&] { return m_meaningChanges == 1; })) << "the query vector came";
    EXPECT_FALSE(indexer.queryVector(QStringLiteral("sunset"))) << "its matches wait for the stored vectors";
    EXPECT_TRUE(indexer.pendingQueries().contains(QStringLiteral("sunset")));
    m_clock.advance(100ms);
    QCoreApplication::processEvents(); // no settle(): the pool is busy with the held load
    EXPECT_EQ(m_documents->requestCount(), firstRequests) << "no run before the vectors are in memory";
    EXPECT_EQ(m_fake->prepareCalls, 0) << "no warm-up before the vectors are in memory";

    join.now();
    ASSERT_TRUE(test::waitUntil([&] { return !indexer.isLoadingVectors(); }));
    ASSERT_TRUE(test::waitUntil([&] { return m_fake->prepareCalls == 1; })) << "the warm-up follows the load";
    EXPECT_TRUE(indexer.pendingQueries().isEmpty());
    EXPECT_EQ(m_meaningChanges, 2) << "the windows waiting for the matches reload";
    const std::optional<std::vector<float>> query = indexer.queryVector(QStringLiteral("sunset"));
    ASSERT_TRUE(query);
    QStringList matched = indexer.index().matches(*query, Target::name(), 0.5).keys();
    matched.sort();
    EXPECT_EQ(matched, (QStringList{"A", "B"}));

    // The run that waited finds every stored text current.
    ASSERT_TRUE(test::waitUntil([&] { return m_documents->requestCount() == firstRequests + 1; }));
    settle();
    EXPECT_EQ(indexer.status(), Status::ready());
    EXPECT_EQ(m_fake->embedCalls.size(), 1u) << "only the query was embedded";
}

// A full pass fed from outside reads its documents at some moment; a clip
// edited or deleted after that moment is left to its own run, whose newer
// text the pass's older plan must not overwrite or bring back. A newer pass
// drops an older one.
TEST_F(EmbeddingIndexerTest, APassLeavesClipsEditedOrDeletedMeanwhileToTheirOwnRuns)
{
    addClip(QStringLiteral("A"), document(QStringLiteral("Sunset")));
    addClip(QStringLiteral("B"), document(QStringLiteral("Meadow")));
    addClip(QStringLiteral("C"), document(QStringLiteral("Harbour")));
    EmbeddingIndexer &indexer = makeIndexer();
    open(indexer);
    runDue(100ms, indexer);
    const auto storedHash = [this](const QString &id, const QString &target) {
        return m_db
            ->read([&](Connection &c) {
                return c.scalarText(QStringLiteral("SELECT textHash FROM clipEmbedding WHERE clipId = ? AND target = ?"),
                                    id, target);
            })
            .value_or(QStringLiteral("(none)"));
    };
    // What a pass reads at its moment: every clip renamed since the last run.
    const auto planOf = [this](const EmbeddingIndexer::FullPass &pass) {
        return m_db->read([&](Connection &c) {
            EmbeddingIndexer::Reconciliation reconciliation(std::nullopt, pass.model, c);
            reconciliation.add(QStringLiteral("A"), document(QStringLiteral("Dawn")));
            reconciliation.add(QStringLiteral("B"), document(QStringLiteral("Field")));
            reconciliation.add(QStringLiteral("C"), document(QStringLiteral("Quay")));
            return reconciliation.take();
        });
    };

    const EmbeddingIndexer::FullPass older = indexer.beginFullPass();
    const EmbeddingIndexer::FullPass pass = indexer.beginFullPass();
    const auto olderPlan = planOf(older);
    const auto plan = planOf(pass);

    // Meanwhile A is renamed again and B deleted; their runs end first.
    m_documents->set(QStringLiteral("A"), document(QStringLiteral("Dusk")));
    indexer.refresh({QStringLiteral("A")});
    m_db->write([](Connection &c) { c.execute(QStringLiteral("DELETE FROM mediaItem WHERE id = 'B'")); });
    indexer.removeClips({QStringLiteral("B")});
    runDue(300ms, indexer);
    ASSERT_EQ(storedHash("A", "name"), EmbeddingIndexer::textHash(QStringLiteral("Dusk")));
    m_fake->embedCalls.clear();

    indexer.finishFullPass(older, olderPlan);
    settle();
    EXPECT_TRUE(m_fake->embedCalls.empty()) << "a pass superseded by a newer one changes nothing";

    indexer.finishFullPass(pass, plan);
    settle();
    EXPECT_EQ(m_fake->embeddedTexts(), (QStringList{"Quay", "Quay"})) << "prose and name of C only";
    EXPECT_EQ(storedHash("A", "name"), EmbeddingIndexer::textHash(QStringLiteral("Dusk")));
    EXPECT_EQ(storedHash("B", "name"), "(none)");
    EXPECT_FALSE(indexer.index().contains(QStringLiteral("B"), Target::name()));
    EXPECT_EQ(storedHash("C", "name"), EmbeddingIndexer::textHash(QStringLiteral("Quay")));
    EXPECT_EQ(indexer.status(), Status::ready());
}

// Deleting a whole library's clips takes their vectors out off the GUI
// thread: once it has landed none is left, a later small deletion queued
// behind it lands too, and a clip that comes back under a deleted id is
// embedded again and kept.
TEST_F(EmbeddingIndexerTest, ManyDeletedClipsLeaveTheIndexAndAClipBackKeepsItsVector)
{
    const int clipCount = int(EmbeddingIndexer::kRemovedOnPoolFrom) + 100;
    const auto idOf = [](int i) { return QStringLiteral("D%1").arg(i, 5, 10, QLatin1Char('0')); };
    const QByteArray tiny = embeddingData(std::vector<float>{1, 0, 0, 0});
    storeClipsWithVectors(clipCount, idOf, [&](const QString &, Target, const QString &) { return tiny; });
    EmbeddingIndexer &indexer = makeIndexer();
    open(indexer);
    runDue(100ms, indexer);
    ASSERT_EQ(indexer.index().count(Target::name()), clipCount);

    const QString kept = idOf(0), late = idOf(1), back = idOf(2);
    QSet<QString> many;
    for (int i = 2; i < clipCount; ++i)
        many.insert(idOf(i));
    m_db->write([](Connection &c) { c.execute(QStringLiteral("DELETE FROM mediaItem WHERE id NOT IN ('D00000', 'D00001')")); });
    const int revision = indexer.revision();
    indexer.removeClips(many);
    EXPECT_TRUE(indexer.isRemovingClips());
    m_db->write([](Connection &c) { c.execute(QStringLiteral("DELETE FROM mediaItem WHERE id = 'D00001'")); });
    indexer.removeClips({late});
    addClip(back, document(QStringLiteral("Harbour")));
    indexer.refresh({back});
    runDue(300ms, indexer);
    ASSERT_TRUE(test::waitUntil([&] { return !indexer.isRemovingClips(); }));
    settle();

    EXPECT_GT(indexer.revision(), revision);
    EXPECT_EQ(indexer.index().count(Target::name()), 2);
    EXPECT_TRUE(indexer.index().contains(kept, Target::name()));
    EXPECT_FALSE(indexer.index().contains(late, Target::name()));
    EXPECT_TRUE(indexer.index().contains(back, Target::name()));
    EXPECT_TRUE(m_fake->embeddedTexts().contains(QStringLiteral("Harbour")));
}
