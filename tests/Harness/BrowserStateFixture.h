#pragma once
// What the browser state tests share: a real store on a small fixture
// library, a manual clock, and an embedder whose vectors the test chooses
// (and whose query vectors it can hold back).
//
// The fixture library, six clips imported A (oldest) to F (newest):
//
//   id name                    status   description                     captured    dur size  pixels     Places         Drone Rating Notes
//   A  "Sunset beach walk"     ready    "warm evening light on the sand" 2023-05-03  30  300   1920x1080  Beach          yes   5      golden
//   B  "Mountain sunrise"      ready    ""                              2023-05-01  10  100   3840x2160  Mountain       no    3      cold
//   C  "Beach volleyball"      draft    "friends playing"               2023-05-02  20  500   1280x720   Beach, People  -     4      -
//   D  "City at night"         new      ""                              -           40  200   1080x1920  City           yes   1      neon
//   E  "Sunset over the city"  archive  ""                              2023-05-05  50  400   1920x1080  City           -     5      -
//   F  "" (forest.mov)         ready    "quiet forest path at dawn"     2023-05-04  -   600   -          -              no    -      -
//
// Properties in sidebar order: Places (multi-select), Drone (yes/no),
// Rating (scale, the primary one), Notes (text). One saved view, "Beach
// clips": Places any of Beach, table layout, sorted by name A to Z.
#include "Database/AppDatabase.h"
#include "Harness/ClipCountsWait.h"
#include "Harness/TestEnvironment.h"
#include "Harness/ReloadWait.h"
#include "Browser/BrowserState.h"
#include "Search/Embedding/Embedder.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Support/AppSettings.h"
#include "Support/Scheduler.h"
#include "Support/WorkPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace frondel::test {

// Vectors by keyword: the first rule whose keyword the lowercased text
// contains gives the vector; other texts get `fallback`. A text in `held`
// is not answered until release() (a query vector "being computed"); one in
// `refused` is answered without a vector.
class ScriptedEmbedder final : public Embedder
{
public:
    struct Rule
    {
        QString keyword;
        EmbeddingVector vector;
    };

    // Called when the store asks the embedder to load (the open's bulk
    // work starting).
    std::function<void()> onPrepare;

    explicit ScriptedEmbedder(double threshold = 0.5) : m_threshold(threshold) {}

    QString modelID() const override { return QStringLiteral("scripted/1"); }
    double threshold() const override { return m_threshold; }
    bool centers() const override { return false; }

    void prepare(QObject *context, std::function<void(Result<void>)> done) override
    {
        if (onPrepare)
            onPrepare();
        QMetaObject::invokeMethod(context, [done]() { done(Result<void>()); }, Qt::QueuedConnection);
    }

    void embed(const QStringList &texts, QObject *context,
               std::function<void(Result<EmbeddingVectors>)> done) override
    {
        EmbeddingVectors vectors;
        if (!(texts.size() == 1 && refused.contains(texts.first()))) {
            for (const QString &text : texts)
                vectors.push_back(vectorOf(text));
        }
        if (texts.size() == 1 && held.contains(texts.first())) {
            m_waiting.push_back({QPointer<QObject>(context), std::move(done), std::move(vectors)});
            return;
        }
        QMetaObject::invokeMethod(
            context, [done, vectors]() { done(Result<EmbeddingVectors>(vectors)); }, Qt::QueuedConnection);
    }

    // Answers every held request now.
    void release()
    {
        held.clear();
        auto waiting = std::exchange(m_waiting, {});
        for (Waiting &w : waiting) {
            if (w.context)
                w.done(Result<EmbeddingVectors>(w.vectors));
        }
    }

    EmbeddingVector vectorOf(const QString &text) const
    {
        const QString lower = text.toLower();
        for (const Rule &rule : rules) {
            if (lower.contains(rule.keyword))
                return rule.vector;
        }
        return fallback;
    }

    QList<Rule> rules;
    EmbeddingVector fallback{0.0f, 1.0f};
    QSet<QString> held;
    QSet<QString> refused; // a single text answered with no vector

private:
    struct Waiting
    {
        QPointer<QObject> context;
        std::function<void(Result<EmbeddingVectors>)> done;
        EmbeddingVectors vectors;
    };
    double m_threshold;
    std::vector<Waiting> m_waiting;
};

// A unit vector in the plane whose cosine with (1, 0) is `similarity`.
inline EmbeddingVector unitWithSimilarity(double similarity)
{
    return {float(similarity), float(std::sqrt(1.0 - similarity * similarity))};
}

class BrowserStateFixture : public ::testing::Test
{
protected:
    void SetUp() override { Scheduler::install(&scheduler); }
    void TearDown() override
    {
        browsers.clear();
        store.reset();
        // Reads still running (the counts of a window just closed) finish
        // before the library's folder goes.
        AppDatabase::listReadPool().waitForDone();
        workPool().waitForDone();
        Scheduler::install(nullptr);
    }

    // The store, with the scripted embedder (borrowed in `embedder`).
    LibraryStore &makeStore()
    {
        auto scripted = std::make_unique<ScriptedEmbedder>();
        embedder = scripted.get();
        LibraryStore::Options options;
        options.embedder = std::move(scripted);
        store = std::make_unique<LibraryStore>(std::move(options));
        return *store;
    }

    // Writes the fixture library into a new folder; returns its path.
    QString writeFixtureLibrary()
    {
        const QString path = makeTempDir(QStringLiteral("browser-library"));
        const std::shared_ptr<AppDatabase> db = Library::openOrCreate(path).database();
        db->write([&](Connection &c) {
            // A new library has its own built-in properties; the fixture
            // sets up its own.
            c.execute(QStringLiteral("DELETE FROM field"));
            const auto addField = [&](const char *name, const char *type, int sortIndex) {
                c.execute(QStringLiteral("INSERT INTO field (name, type, sortIndex, description) VALUES (?, ?, ?, '')"),
                          QString::fromLatin1(name), QString::fromLatin1(type), qint64(sortIndex));
                return c.lastInsertRowId();
            };
            places = addField("Places", "multiSelect", 0);
            drone = addField("Drone", "boolean", 1);
            rating = addField("Rating", "scale", 2);
            notes = addField("Notes", "text", 3);
            const auto addTag = [&](const char *name) {
                c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, ?)"), places,
                          QString::fromLatin1(name));
                return c.lastInsertRowId();
            };
            beach = addTag("Beach");
            mountain = addTag("Mountain");
            city = addTag("City");
            people = addTag("People");

            struct Row
            {
                const char *id, *name, *filename, *status, *description, *captured;
                std::optional<double> duration;
                qint64 size;
                std::optional<qint64> width, height;
            };
            const Row rows[] = {
                {"A", "Sunset beach walk", "a.mov", "ready", "warm evening light on the sand", "2023-05-03", 30, 300,
                 1920, 1080},
                {"B", "Mountain sunrise", "b.mov", "ready", "", "2023-05-01", 10, 100, 3840, 2160},
                {"C", "Beach volleyball", "c.mov", "draft", "friends playing", "2023-05-02", 20, 500, 1280, 720},
                {"D", "City at night", "d.mov", "new", "", nullptr, 40, 200, 1080, 1920},
                {"E", "Sunset over the city", "e.mov", "archive", "", "2023-05-05", 50, 400, 1920, 1080},
                {"F", "", "forest.mov", "ready", "quiet forest path at dawn", "2023-05-04", std::nullopt, 600,
                 std::nullopt, std::nullopt},
            };
            int n = 0;
            for (const Row &r : rows) {
                const QString id = QString::fromLatin1(r.id);
                std::optional<QDateTime> captured;
                if (r.captured)
                    captured = QDateTime(QDate::fromString(QString::fromLatin1(r.captured), Qt::ISODate), QTime(12, 0),
                                         QTimeZone::utc());
                c.execute(QStringLiteral(
                              "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, width, height, "
                              "durationSeconds, capturedAt, importedAt, description, name, status) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          id, QString::fromLatin1(r.filename), QStringLiteral("2024/01/") + id + QStringLiteral(".mov"),
                          QStringLiteral("hash-") + id, r.size, r.width, r.height, r.duration, captured,
                          QDateTime(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc()).addSecs(3600 * n++),
                          QString::fromLatin1(r.description), QString::fromLatin1(r.name),
                          QString::fromLatin1(r.status));
            }
            const auto link = [&](const char *clip, qint64 tag) {
                c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?)"),
                          QString::fromLatin1(clip), tag);
            };
            link("A", beach);
            link("B", mountain);
            link("C", beach);
            link("C", people);
            link("D", city);
            link("E", city);
            const auto value = [&](const char *clip, qint64 field, std::optional<bool> b, std::optional<QString> t,
                                   std::optional<qint64> i) {
                c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue, textValue, "
                                         "intValue) VALUES (?, ?, ?, ?, ?)"),
                          QString::fromLatin1(clip), field, b, t, i);
            };
            value("A", drone, true, {}, {});
            value("B", drone, false, {}, {});
            value("D", drone, true, {}, {});
            value("F", drone, false, {}, {});
            value("A", rating, {}, {}, 5);
            value("B", rating, {}, {}, 3);
            value("C", rating, {}, {}, 4);
            value("D", rating, {}, {}, 1);
            value("E", rating, {}, {}, 5);
            value("A", notes, {}, QStringLiteral("golden"), {});
            value("B", notes, {}, QStringLiteral("cold"), {});
            value("D", notes, {}, QStringLiteral("neon"), {});

            SavedView view;
            view.name = QStringLiteral("Beach clips");
            view.createdAt = QDateTime(QDate(2024, 2, 1), QTime(0, 0), QTimeZone::utc());
            view.predicate = SavedView::encodePredicate(FilterNode::tags(places, FilterNode::TagMode::AnyOf, {beach}));
            ViewState look;
            look.layout = BrowserLayout::Table;
            look.sort = ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Name), true};
            view.setViewState(look);
            view.insert(c);
            beachView = *view.id;
        });
        return path;
    }

    // A store with the fixture library open.
    void openFixtureLibrary()
    {
        if (!store)
            makeStore();
        libraryPath = writeFixtureLibrary();
        store->open(libraryPath);
        // The fuzzy index is built in the background; the tests search it.
        waitUntil([this]() { return !store->isBuildingFuzzyIndex(); });
        // So are the store's clip counts, which a window's row choice
        // consults; a window's own list and counts may land before them.
        waitForClipCounts(*store);
    }

    // A new window; returns once its first list and sidebar counts are in.
    BrowserState &addBrowser(const std::optional<BrowserRequest> &request = std::nullopt)
    {
        browsers.push_back(std::make_unique<BrowserState>(*store, request));
        waitForReload(*browsers.back());
        waitForCounts(*browsers.back());
        return *browsers.back();
    }

    // The list is read off the GUI thread: waits until the last reload() of
    // the window published (or failed).
    static void waitForReload(const BrowserState &browser)
    {
        EXPECT_TRUE(test::waitForReload(browser)) << "the reload never published";
    }

    // The counts are read off the GUI thread: waits until the last
    // reloadCounts() of the window published (or failed).
    static void waitForCounts(const BrowserState &browser)
    {
        ASSERT_TRUE(waitUntil([&]() { return !browser.isLoadingCounts(); }));
    }

    void execute(const QString &sql)
    {
        store->library()->database()->write([&](Connection &c) { c.execute(sql); });
    }

    // Lets the clip vectors be embedded: the indexer's first run waits 0.1 s.
    bool embedEveryClip()
    {
        scheduler.advance(std::chrono::milliseconds(100));
        return waitUntil([this]() {
            return store->embeddings().index().count(FilterNode::TextTarget::prose()) == 6;
        });
    }

    // The listed clip ids, in order, as one text ("C A"), once the last
    // reload published.
    static QString listed(const BrowserState &browser)
    {
        waitForReload(browser);
        QStringList ids;
        for (const LibraryEntry &entry : browser.items())
            ids.append(entry.id());
        return ids.join(QLatin1Char(' '));
    }

    static QString sorted(const QSet<QString> &ids)
    {
        QStringList list(ids.cbegin(), ids.cend());
        list.sort();
        return list.join(QLatin1Char(' '));
    }

    static ActiveFilters textFilter(const QString &text,
                                    FilterNode::TextTarget target = FilterNode::TextTarget::prose(),
                                    FilterNode::TextMode mode = FilterNode::TextMode::Fuzzy)
    {
        return ActiveFilters{FilterNode::text(target, mode, text)};
    }

    static ClipSortOrder sortBy(ClipSortKey key, bool ascending)
    {
        return ClipSortOrder{key, ascending};
    }
    static ClipSortOrder sortBy(ClipSortKey::Kind kind, bool ascending)
    {
        return ClipSortOrder{ClipSortKey::of(kind), ascending};
    }

    ManualScheduler scheduler;
    std::unique_ptr<LibraryStore> store;
    ScriptedEmbedder *embedder = nullptr; // owned by the store
    std::vector<std::unique_ptr<BrowserState>> browsers;
    QString libraryPath;
    qint64 places = 0, drone = 0, rating = 0, notes = 0;
    qint64 beach = 0, mountain = 0, city = 0, people = 0;
    qint64 beachView = 0;
};

} // namespace frondel::test
