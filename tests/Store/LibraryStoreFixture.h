#pragma once
// What the store tests share: a manual clock installed as the scheduler (so
// the 0.4 s and 1.2 s waits take no real time), one log that the fake
// browsers, a recording embedder and the store's signals all write into,
// library folders made at the current schema, and a door into the store's
// private job slot and write shape.
#include "Database/AppDatabase.h"
#include "Harness/ClipCountsWait.h"
#include "Harness/TestEnvironment.h"
#include "Store/BoundedTaskGroup.h"
#include "Store/FakeBrowser.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Models/Uuid.h"
#include "Support/Scheduler.h"

#include <QDateTime>
#include <QThreadPool>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace frondel {

// The store's private job slot and write shape, for tests.
struct LibraryStoreTestAccess
{
    using Kind = LibraryStore::ImportProgress::Kind;

    static std::shared_ptr<void> takeJobSlot(LibraryStore &store, Kind kind = Kind::Importing)
    {
        return store.takeJobSlot(kind);
    }
    static bool refuseImport(LibraryStore &store) { return store.refuseWhileJobRuns(LibraryStore::SlotRequest::Import); }
    static bool refuseExport(LibraryStore &store) { return store.refuseWhileJobRuns(LibraryStore::SlotRequest::Export); }
    static bool refuseRebuild(LibraryStore &store)
    {
        return store.refuseWhileJobRuns(LibraryStore::SlotRequest::MetadataRebuild);
    }
    static bool refuseClose(LibraryStore &store) { return store.refuseWhileJobRuns(LibraryStore::SlotRequest::Close); }

    static void endJob(LibraryStore &store, const std::shared_ptr<void> &job, bool linger,
                       std::function<void()> then = {})
    {
        store.endJob(std::static_pointer_cast<LibraryStore::LongJob>(job),
                     linger ? LibraryStore::JobEnd::AfterLinger : LibraryStore::JobEnd::AtOnce, std::move(then));
    }
    static bool isCancelled(const std::shared_ptr<void> &job)
    {
        return std::static_pointer_cast<LibraryStore::LongJob>(job)->isCancelled();
    }
    static BoundedTaskGroup *makeJobGroup(LibraryStore &store, const std::shared_ptr<void> &job)
    {
        return store.makeJobGroup(std::static_pointer_cast<LibraryStore::LongJob>(job));
    }
    static void setRenderingHighlightIDs(LibraryStore &store, const QSet<QString> &ids)
    {
        store.setRenderingHighlightIDs(ids);
    }
    static void setRenderedHighlightIDs(LibraryStore &store, const QSet<QString> &ids)
    {
        store.setRenderedHighlightIDs(ids);
    }
    // Whether a preferred-audio-track run is still going.
    static bool isApplyingAudioTrack(const LibraryStore &store) { return store.m_audioTrackRuns > 0; }
    // Waits until no audio-track edit or refresh runs off the GUI thread.
    static void waitForAudioTrackWork(LibraryStore &store)
    {
        if (store.m_audioTrackPool)
            store.m_audioTrackPool->waitForDone();
    }
    // Waits until no work of a long job runs off the GUI thread.
    static void waitForJobWork(LibraryStore &store) { store.m_jobPool->waitForDone(); }
    // Waits until the fuzzy index's background work is done, without
    // running the event loop: a finished build's result is then queued but
    // not yet in place.
    static void waitForIndexWork(LibraryStore &store) { store.m_indexPool->waitForDone(); }
    // Waits until the entry cache's fill is done off the GUI thread; its
    // result is then queued but not yet in place.
    static void waitForEntryCacheWork(LibraryStore &store) { store.m_entryCachePool->waitForDone(); }
    // A refresh's read of single clips, begun and landed by hand, so a test
    // chooses the order answers land in and what they carry.
    static quint64 beginFuzzyRead(LibraryStore &store, const QSet<QString> &ids)
    {
        return store.m_fuzzyRefreshes.begin(ids);
    }
    // `ids`: those the read was begun with, which the store keeps itself.
    static void landFuzzyRead(LibraryStore &store, quint64 read, const QSet<QString> &ids,
                              std::vector<FuzzyIndex::PreparedClip> prepared)
    {
        Q_UNUSED(ids);
        store.applyFuzzyRefresh(read, std::move(prepared));
    }
    // What the landing of a deletion does to the words of its clips, by
    // hand, so a test chooses what is under way when it comes.
    static void removeFuzzyEntries(LibraryStore &store, const QSet<QString> &ids) { store.removeFuzzyEntries(ids); }
    static void setImportProgress(LibraryStore &store, const std::optional<LibraryStore::ImportProgress> &progress)
    {
        store.setImportProgress(progress);
    }
    static void setImportFailures(LibraryStore &store, const QList<LibraryStore::ImportFailure> &failures)
    {
        store.setImportFailures(failures);
    }

    static bool performWrite(LibraryStore &store, const QString &title, const std::function<void(Connection &)> &body,
                             const std::function<void()> &republish)
    {
        return store.performWrite(title, body, republish);
    }
    static bool performWriteDroppingFailure(LibraryStore &store, const std::function<void(Connection &)> &body,
                                            const std::function<void()> &republish)
    {
        return store.performWriteDroppingFailure(body, republish);
    }
};

namespace test {

// The hashing embedder, logging each prepare() (the store's prewarm).
class RecordingEmbedder final : public Embedder
{
public:
    explicit RecordingEmbedder(QStringList &log) : m_log(log) {}
    QString modelID() const override { return m_inner.modelID(); }
    double threshold() const override { return m_inner.threshold(); }
    bool centers() const override { return m_inner.centers(); }
    void prepare(QObject *context, std::function<void(Result<void>)> done) override
    {
        m_log << QStringLiteral("embedder.prepare");
        m_inner.prepare(context, std::move(done));
    }
    void embed(const QStringList &texts, QObject *context,
               std::function<void(Result<EmbeddingVectors>)> done) override
    {
        m_inner.embed(texts, context, std::move(done));
    }

private:
    QStringList &m_log;
    HashEmbedder m_inner;
};

class LibraryStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override { Scheduler::install(&scheduler); }
    void TearDown() override
    {
        browsers.clear();
        store.reset();
        Scheduler::install(nullptr);
    }

    // The store under test, with the recording embedder; its published
    // signals are logged as "store.<signal>".
    LibraryStore &makeStore(const QString &noticeConnection = {})
    {
        LibraryStore::Options options;
        options.embedder = std::make_unique<RecordingEmbedder>(log);
        options.noticeConnectionName = noticeConnection;
        store = std::make_unique<LibraryStore>(std::move(options));
        LibraryStore *s = store.get();
        auto logSignal = [this, s](auto signal, const char *name) {
            QObject::connect(s, signal, s, [this, name]() { log << QStringLiteral("store.") + QLatin1String(name); });
        };
        logSignal(&LibraryStore::libraryChanged, "libraryChanged");
        logSignal(&LibraryStore::catalogChanged, "catalogChanged");
        logSignal(&LibraryStore::prefsChanged, "prefsChanged");
        logSignal(&LibraryStore::clipCountChanged, "clipCountChanged");
        logSignal(&LibraryStore::describedClipCountChanged, "describedClipCountChanged");
        logSignal(&LibraryStore::revisionChanged, "revisionChanged");
        logSignal(&LibraryStore::recentLibrariesChanged, "recentLibrariesChanged");
        logSignal(&LibraryStore::importProgressChanged, "importProgressChanged");
        logSignal(&LibraryStore::importFailuresChanged, "importFailuresChanged");
        logSignal(&LibraryStore::presentedErrorChanged, "presentedErrorChanged");
        return *s;
    }

    FakeBrowser &addBrowser(const QString &name)
    {
        browsers.push_back(std::make_unique<FakeBrowser>(name, log, store.get()));
        return *browsers.back();
    }

    // A library folder at the current schema, made without the store.
    static QString makeLibrary(const QString &prefix = QStringLiteral("library"))
    {
        const QString path = makeTempDir(prefix);
        Library::openOrCreate(path);
        return path;
    }

    std::shared_ptr<AppDatabase> database() const { return store->library()->database(); }

    // A clip row written straight into the open library (as an import or
    // another process would leave it).
    QString addClip(const QString &name, const QString &description = QString(),
                    std::shared_ptr<AppDatabase> db = nullptr)
    {
        MediaItem clip;
        clip.id = makeRecordId();
        clip.filename = name + QStringLiteral(".mov");
        clip.relativePath = QStringLiteral("2024/01/") + clip.id + QStringLiteral(".mov");
        clip.fileHash = QStringLiteral("hash-") + clip.id;
        clip.fileSize = 1000;
        clip.importedAt = QDateTime::fromSecsSinceEpoch(1700000000 + clipCounter++, QTimeZone::utc());
        clip.name = name;
        clip.description = description.isNull() ? QString(QLatin1String("")) : description;
        (db ? db : database())->write([&](Connection &c) { clip.insert(c); });
        return clip.id;
    }

    qint64 addField(const QString &name, const QString &type, qint64 sortIndex = 100)
    {
        return database()->write([&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO field (name, type, sortIndex) VALUES (?, ?, ?)"), name, type,
                      sortIndex);
            return c.lastInsertRowId();
        });
    }

    qint64 addTag(qint64 fieldId, const QString &name)
    {
        return database()->write([&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, ?)"), fieldId, name);
            return c.lastInsertRowId();
        });
    }

    void execute(const QString &sql)
    {
        database()->write([&](Connection &c) { c.execute(sql); });
    }

    // Lets a background build of the fuzzy index finish and take its place,
    // and the reads of refreshed clips land.
    bool waitForFuzzyIndex()
    {
        return waitUntil([this]() { return !store->isBuildingFuzzyIndex() && !store->isRefreshingFuzzyEntries(); });
    }

    // What an open starts in the background has landed: the fuzzy index,
    // the clip counts, and the stored vectors (the embedder warms up once
    // they are in, so its log line belongs to the open).
    void waitForOpenWork()
    {
        waitForFuzzyIndex();
        waitForClipCounts();
        waitUntil([this]() { return !store->embeddings().isLoadingVectors(); });
    }

    // Values are written off the GUI thread: waits until every write given
    // has landed.
    bool waitForValueWrites()
    {
        return waitUntil([this]() { return !store->isWritingValues(); });
    }

    // The clip counts are read off the GUI thread: waits until the last
    // reloadClipCounts() published.
    bool waitForClipCounts() { return test::waitForClipCounts(*store); }

    // The log lines since the last call.
    QStringList takeLog() { return std::exchange(log, {}); }

    ManualScheduler scheduler;
    QStringList log;
    std::unique_ptr<LibraryStore> store;
    std::vector<std::unique_ptr<FakeBrowser>> browsers;
    int clipCounter = 0;
};

} // namespace test
} // namespace frondel
