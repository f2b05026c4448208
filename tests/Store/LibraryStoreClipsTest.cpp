// Clip edits (name, description) and deletion through the Trash or for good.
#include "Store/LibraryStoreEditFixture.h"
#include "Harness/BusyWriter.h"

#include "Search/Embedding/EmbeddingIndexer.h"
#include "Support/ThumbnailCache.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThreadPool>
#include <QStandardPaths>

using namespace frondel;
using namespace frondel::test;

namespace {

class LibraryStoreClipsTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        // The data folder is the process's: start each test with no Trash.
        QFile::remove(trashFolder());
        QDir(trashFolder()).removeRecursively();
        openLibrary();
    }

    QString relativePath(const QString &clipId) const
    {
        return rows(QStringLiteral("SELECT relativePath FROM mediaItem WHERE id = '%1'").arg(clipId)).value(0);
    }
    QString originalOf(const QString &clipId) const
    {
        return libraryPath + QStringLiteral("/originals/") + relativePath(clipId);
    }
    QString thumbnailOf(const QString &clipId) const { return store->library()->thumbnailPath(clipId); }
    QString renderOf(const QString &highlightId) const { return libraryPath + QStringLiteral("/renders/") + highlightId; }

    // A clip with its original, its thumbnail (also in the shared cache) and
    // a highlight with a cached render.
    QString addCompleteClip(const QString &name, QString *highlightId = nullptr)
    {
        const QString id = addClip(name);
        EXPECT_TRUE(writeFile(originalOf(id), "movie"));
        EXPECT_TRUE(writeFile(thumbnailOf(id), "jpeg"));
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        ThumbnailCache::shared().insert(image, thumbnailOf(id));
        const QString highlight = makeRecordId();
        execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, createdAt) "
                               "VALUES ('%1', '%2', 'wave', 0, 1, '2024-01-01 00:00:00.000')")
                    .arg(highlight, id));
        EXPECT_TRUE(writeFile(renderOf(highlight) + QStringLiteral("/render.json"), "{}"));
        if (highlightId)
            *highlightId = highlight;
        return id;
    }

    QStringList clipNames() const { return rows(QStringLiteral("SELECT name FROM mediaItem ORDER BY name")); }

    // `count` copies of the clip named "Copy", with no originals; their ids.
    QSet<QString> addCopies(const QString &source, int count)
    {
        execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
                               "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, width, height,\n"
                               "  durationSeconds, capturedAt, importedAt, description, name, status)\n"
                               "SELECT id || '-' || i, filename, relativePath || i, fileHash || i, fileSize, width,\n"
                               "  height, durationSeconds, capturedAt, importedAt, description, 'Copy', status\n"
                               "FROM mediaItem, n WHERE id = '%2'")
                    .arg(count)
                    .arg(source));
        settle();
        QSet<QString> ids;
        for (const QString &id : rows(QStringLiteral("SELECT id FROM mediaItem WHERE id LIKE '%1-%'").arg(source)))
            ids.insert(id);
        return ids;
    }

    // A clip made by addCompleteClip() deleted: its original in the Trash,
    // its thumbnail (file and cached image), its render and its words gone.
    void expectGoneWithAllDerived(const QString &clipId, const QString &original, const QString &highlightId) const
    {
        EXPECT_FALSE(QFileInfo::exists(original));
        EXPECT_TRUE(QFileInfo::exists(trashFolder() + QStringLiteral("/files/") + QFileInfo(original).fileName()));
        EXPECT_FALSE(QFileInfo::exists(thumbnailOf(clipId)));
        EXPECT_TRUE(ThumbnailCache::shared().image(thumbnailOf(clipId)).isNull());
        EXPECT_FALSE(QFileInfo::exists(renderOf(highlightId)));
        EXPECT_FALSE(store->fuzzyIndex().entries(clipId).has_value());
    }
    static QString trashFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    }
};

TEST_F(LibraryStoreClipsTest, SetNameStoresTheTrimmedNameAndNeverTheFileName)
{
    const QString id = addClip(QStringLiteral("Beach"));
    const struct
    {
        const char *label;
        QString typed;
        QString stored;
    } cases[] = {
        {"blanks around", QStringLiteral(" \tLow tide "), QStringLiteral("Low tide")},
        {"the file name", QStringLiteral("Beach.mov "), QString()},
        {"a line break stays", QStringLiteral("Two\nlines"), QStringLiteral("Two\nlines")},
    };
    for (const auto &c : cases) {
        store->setName(c.typed, entryOf(id));
        EXPECT_EQ(entryOf(id).clip.name, c.stored) << c.label;
    }
    EXPECT_EQ(entryOf(id).clip.displayName(), QStringLiteral("Two\nlines"));
}

TEST_F(LibraryStoreClipsTest, AnEditMovesNewToDraftOnlyWhenItChangesTheRecord)
{
    const QString id = addClip(QStringLiteral("Beach"), QStringLiteral("waves"));
    addBrowser(QStringLiteral("A"));

    // Equal to the entry: not even a write. Equal to the row after trimming:
    // a write that finds nothing to change.
    store->setName(QStringLiteral("Beach"), entryOf(id));
    store->setName(QStringLiteral("Beach "), entryOf(id));
    store->setDescription(QStringLiteral("waves"), entryOf(id));
    EXPECT_EQ(status(id), QStringLiteral("new"));
    EXPECT_TRUE(takeLog().isEmpty());

    store->setDescription(QStringLiteral("  waves\n"), entryOf(id));
    EXPECT_EQ(entryOf(id).clip.description, QStringLiteral("  waves\n")) << "stored exactly as typed";
    EXPECT_EQ(status(id), QStringLiteral("draft"));
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.revisionChanged"), QStringLiteral("A.reload")}));

    for (const QString &kept : {QStringLiteral("ready"), QStringLiteral("archive")}) {
        setStatusRaw(id, kept);
        store->setName(QStringLiteral("Renamed ") + kept, entryOf(id));
        EXPECT_EQ(status(id), kept);
    }
}

TEST_F(LibraryStoreClipsTest, AFailedEditIsReportedAndChangesNothing)
{
    const QString id = addClip(QStringLiteral("Beach"));
    const LibraryEntry entry = entryOf(id);
    failWrites(QStringLiteral("mediaItem"), QStringLiteral("UPDATE"));
    takeLog();
    store->setName(QStringLiteral("Dunes"), entry);
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Save Changes"));
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.presentedErrorChanged")}));
    EXPECT_EQ(entryOf(id).clip, entry.clip);

    // A clip deleted meanwhile: nothing to save, nothing to say.
    store->setPresentedError(std::nullopt);
    execute(QStringLiteral("DELETE FROM mediaItem"));
    takeLog();
    store->setName(QStringLiteral("Dunes"), entry);
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(LibraryStoreClipsTest, DeleteItemsTrashesOriginalsAndRemovesEverythingDerived)
{
    QString highlight;
    const QString beach = addCompleteClip(QStringLiteral("Beach"), &highlight);
    const QString missing = addClip(QStringLiteral("Missing")); // its original is already gone
    const QString split = addClip(QStringLiteral("Split"));
    execute(QStringLiteral("UPDATE mediaItem SET sourceItemId = '%1' WHERE id = '%2'").arg(beach, split));
    store->rebuildFuzzyIndex();
    ASSERT_TRUE(waitForFuzzyIndex());
    const int vectorRevision = store->embeddings().revision();
    const QString original = originalOf(beach);
    FakeBrowser &a = addBrowser(QStringLiteral("A"));
    takeLog();

    store->deleteItems({beach, missing, QStringLiteral("no such clip")});
    EXPECT_EQ(clipNames(), QStringList{QStringLiteral("Split")});
    EXPECT_EQ(rows(QStringLiteral("SELECT sourceItemId FROM mediaItem")), QStringList{QStringLiteral("∅")})
        << "the clip cut from a deleted one stays";
    EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM highlight")).isEmpty());
    expectGoneWithAllDerived(beach, original, highlight);
    EXPECT_TRUE(store->fuzzyIndex().entries(split).has_value());
    EXPECT_EQ(store->embeddings().revision(), vectorRevision + 1);
    EXPECT_TRUE(store->trashFailures().isEmpty());
    EXPECT_FALSE(store->presentedError());
    EXPECT_EQ(a.calls(), (QStringList{QStringLiteral("reload"), QStringLiteral("reloadCounts")}));
}

// Move to Trash of more clips than the store writes on the GUI thread: the
// call returns while another write holds the library's writer, the clips
// go once it is free, with their originals, thumbnails, renders and index
// entries; and a close right after the call still deletes them.
TEST_F(LibraryStoreClipsTest, MovingManyClipsToTheTrashWritesOffTheGuiThreadAndSurvivesAClose)
{
    constexpr int kCopies = 300;
    QString highlight;
    const QString beach = addCompleteClip(QStringLiteral("Beach"), &highlight);
    const QString kept = addClip(QStringLiteral("Kept"));
    // Copies of the beach whose originals are already gone: they go too.
    QSet<QString> many = addCopies(beach, kCopies);
    many.insert(beach);
    ASSERT_EQ(many.size(), kCopies + 1);
    store->rebuildFuzzyIndex();
    ASSERT_TRUE(waitForFuzzyIndex());
    const QString original = originalOf(beach);
    addBrowser(QStringLiteral("A"));
    takeLog();

    {
        BusyWriter busy(database());
        store->deleteItems(many);
        EXPECT_TRUE(busy.isHeld()) << "the call waited for the writer";
        EXPECT_EQ(clipNames().size(), kCopies + 2);
        EXPECT_TRUE(QFileInfo::exists(original));
    }
    ASSERT_TRUE(waitForValueWrites());
    workPool().waitForDone(); // the derived files go on the pool
    EXPECT_EQ(clipNames(), QStringList{QStringLiteral("Kept")});
    expectGoneWithAllDerived(beach, original, highlight);
    EXPECT_TRUE(store->fuzzyIndex().entries(kept).has_value());
    EXPECT_TRUE(store->trashFailures().isEmpty());
    EXPECT_FALSE(store->presentedError());
    EXPECT_TRUE(takeLog().contains(QStringLiteral("A.reload")));

    // Again, closed at once: the close finishes the deletion.
    const QString again = addClip(QStringLiteral("Again"));
    QSet<QString> more = addCopies(again, kCopies);
    more.insert(again);
    store->deleteItems(more);
    store->close();
    store->open(libraryPath);
    EXPECT_EQ(clipNames(), QStringList{QStringLiteral("Kept")});
    waitForOpenWork();
}

// Move to Trash of many clips in a library the store has only just opened
// (its open work still waits): everything that refers to the clips goes
// with them or lets go of them, and the delete finds each referring row
// through an index, not by reading every row of its table for each clip
// deleted (which never ends at 100,000 clips).
TEST_F(LibraryStoreClipsTest, ManyClipsMovedToTheTrashTakeTheirReferencesAndFindThemThroughIndexes)
{
    store->close();
    // A window that has not read its first list yet: the open's work waits.
    addBrowser(QStringLiteral("A")).readsLists = false;
    libraryPath = makeLibrary(QStringLiteral("fresh"));
    store->open(libraryPath);
    const QString kept = addClip(QStringLiteral("Kept"));
    const QString source = addClip(QStringLiteral("Source"));
    execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)\n"
                           "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt, name)\n"
                           "SELECT id || '-' || i, filename, relativePath || i, fileHash || i, fileSize, importedAt, "
                           "'Copy'\nFROM mediaItem, n WHERE id = '%1'")
                .arg(source));
    execute(QStringLiteral("UPDATE mediaItem SET sourceItemId = '%1' WHERE id <> '%1'").arg(source));
    execute(QStringLiteral("INSERT INTO field (name, type) VALUES ('Mood', 'multiSelect'), ('Liked', 'boolean')"));
    execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) SELECT id, 'calm' FROM field WHERE name = 'Mood'"));
    execute(QStringLiteral("INSERT INTO mediaFieldOption SELECT m.id, o.id FROM mediaItem m, fieldOption o"));
    execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue) "
                           "SELECT m.id, f.id, 1 FROM mediaItem m, field f WHERE f.name = 'Liked'"));
    execute(QStringLiteral("INSERT INTO highlight (id, clipId, inSeconds, outSeconds, createdAt) "
                           "SELECT 'h-' || id, id, 0, 1, importedAt FROM mediaItem"));
    execute(QStringLiteral("INSERT INTO clipEmbedding (clipId, target, model, textHash, vector, updatedAt) "
                           "SELECT id, 'description', 'm', 'h', x'00', importedAt FROM mediaItem"));
    QSet<QString> many;
    for (const QString &id : rows(QStringLiteral("SELECT id FROM mediaItem WHERE id <> '%1'").arg(kept)))
        many.insert(id);
    ASSERT_GT(many.size(), 300);

    store->deleteItems(many);
    ASSERT_TRUE(waitForValueWrites());
    workPool().waitForDone();
    EXPECT_EQ(clipNames(), QStringList{QStringLiteral("Kept")});
    EXPECT_EQ(rows(QStringLiteral("SELECT sourceItemId FROM mediaItem")), QStringList{QStringLiteral("∅")})
        << "the kept clip lets go of its deleted source";
    const struct
    {
        const char *table;
        const char *clip;
    } references[] = {{"mediaFieldOption", "mediaItemId"},
                      {"mediaFieldValue", "mediaItemId"},
                      {"highlight", "clipId"},
                      {"clipEmbedding", "clipId"}};
    for (const auto &r : references) {
        EXPECT_EQ(rows(QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(r.clip), QLatin1String(r.table))),
                  QStringList{kept})
            << r.table;
    }
    EXPECT_FALSE(store->presentedError());

    // Every column that refers to a clip, as the schema declares it: how a
    // delete finds the rows holding a deleted clip's id.
    const QStringList plans = database()->read([](Connection &c) {
        QStringList references;
        c.forEach(QStringLiteral("SELECT t.name, k.\"from\" FROM sqlite_master t, pragma_foreign_key_list(t.name) k "
                                 "WHERE t.type = 'table' AND k.\"table\" = 'mediaItem' ORDER BY 1, 2"),
                  [&](const Statement &s) { references.append(s.text(0) + u'.' + s.text(1)); });
        QStringList found;
        for (const QString &reference : references) {
            const QString table = reference.section(u'.', 0, 0), column = reference.section(u'.', 1);
            QStringList steps;
            c.forEach(QStringLiteral("EXPLAIN QUERY PLAN SELECT 1 FROM %1 WHERE %2 = ?").arg(table, column),
                      [&](const Statement &s) { steps.append(s.text(3)); });
            found.append(reference + QStringLiteral(": ") + steps.join(QStringLiteral("; ")).section(u' ', 0, 0));
        }
        return found;
    });
    EXPECT_EQ(plans.join(u'\n').toStdString(), "clipEmbedding.clipId: SEARCH\n"
                                               "highlight.clipId: SEARCH\n"
                                               "mediaFieldOption.mediaItemId: SEARCH\n"
                                               "mediaFieldValue.mediaItemId: SEARCH\n"
                                               "mediaItem.sourceItemId: SEARCH");
}

// The Trash of a whole library's worth of clips: once it has landed no
// search finds them, before their words are dropped off the GUI thread as
// after; a clip that comes back under one of their ids meanwhile keeps its
// words whichever lands first.
TEST_F(LibraryStoreClipsTest, ClipsMovedToTheTrashInBulkAreNeverFoundAgainButAClipBackIs)
{
    const QString kept = addClip(QStringLiteral("Meadow"));
    const QString beach = addClip(QStringLiteral("Beach"));
    execute(QStringLiteral("UPDATE mediaItem SET description = 'beach at dusk' WHERE id = '%1'").arg(beach));
    QSet<QString> many = addCopies(beach, 2100);
    many.insert(beach);
    store->rebuildFuzzyIndex();
    ASSERT_TRUE(waitForFuzzyIndex());
    ASSERT_EQ(store->fuzzyIndex().containing(QStringLiteral("dusk"), FuzzyIndex::TextTarget::prose()).size(),
              many.size());

    store->deleteItems(many);
    ASSERT_TRUE(waitForValueWrites());
    ASSERT_EQ(clipNames(), QStringList{QStringLiteral("Meadow")});
    // Nothing more has run since the landing.
    const FuzzyIndex &words = store->fuzzyIndex();
    EXPECT_TRUE(words.containing(QStringLiteral("dusk"), FuzzyIndex::TextTarget::prose()).isEmpty());
    EXPECT_TRUE(words.matches(QStringLiteral("copy"), FuzzyIndex::TextTarget::name(), 0.5).isEmpty());
    EXPECT_FALSE(words.entries(beach));
    EXPECT_EQ(words.clipCount(), 1);

    // The beach comes back under its id, as a restored clip would.
    const QString back = *many.constBegin();
    execute(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt, name) "
                           "VALUES ('%1', 'back.mov', 'back.mov', 'back', 1, '2024-01-01 00:00:00.000', 'Harbour')")
                .arg(back));
    store->refreshFuzzyEntries({back});
    ASSERT_TRUE(waitUntil([this]() {
        workPool().waitForDone();
        return !store->isRefreshingFuzzyEntries() && !store->fuzzyIndex().hasHidden();
    }));
    EXPECT_EQ(store->fuzzyIndex().clipCount(), 2);
    EXPECT_TRUE(store->fuzzyIndex().entries(kept));
    EXPECT_EQ(store->fuzzyIndex().entries(back).value_or(QHash<FuzzyIndex::TextTarget, FuzzyIndex::Entry>())
                  .value(FuzzyIndex::TextTarget::name())
                  .words,
              QStringList{QStringLiteral("harbour")});
    EXPECT_TRUE(store->fuzzyIndex().containing(QStringLiteral("dusk"), FuzzyIndex::TextTarget::prose()).isEmpty());
    EXPECT_FALSE(store->presentedError());
}

TEST_F(LibraryStoreClipsTest, TheTrashWorksWhenTheDataFolderIsMissing)
{
    // Qt's trap: without $XDG_DATA_HOME it reports success but writes files/
    // and info/ into the current directory.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(QDir(dataHome).removeRecursively());
    const QString workDir = makeTempDir(QStringLiteral("cwd"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workDir));
    const QString beach = addCompleteClip(QStringLiteral("Beach"));
    const QString name = QFileInfo(originalOf(beach)).fileName();

    store->deleteItems({beach});
    QDir::setCurrent(previous);
    EXPECT_TRUE(clipNames().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + QStringLiteral("/files/") + name));
    EXPECT_TRUE(QDir(workDir).isEmpty()) << "nothing was written into the working folder";
}

TEST_F(LibraryStoreClipsTest, OriginalsTheTrashRefusesKeepTheirClipsUntilDeletedForGood)
{
    // A Trash that cannot be a folder refuses every move.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(trashFolder()).path()));
    ASSERT_TRUE(writeFile(trashFolder(), "not a folder"));
    const QString beach = addCompleteClip(QStringLiteral("Beach"));
    const QString city = addCompleteClip(QStringLiteral("City"));
    const QString gone = addClip(QStringLiteral("Gone"));
    const QString beachOriginal = originalOf(beach);
    const QString cityOriginal = originalOf(city);
    addBrowser(QStringLiteral("A"));
    takeLog();

    store->deleteItems({beach, city, gone});
    EXPECT_EQ(clipNames(), (QStringList{QStringLiteral("Beach"), QStringLiteral("City")}));
    QStringList refused;
    for (const MediaItem &clip : store->trashFailures())
        refused << clip.name;
    refused.sort();
    EXPECT_EQ(refused, (QStringList{QStringLiteral("Beach"), QStringLiteral("City")}));
    EXPECT_TRUE(QFileInfo::exists(originalOf(beach)));
    EXPECT_TRUE(QFileInfo::exists(thumbnailOf(beach)));

    // "Keep in Library".
    store->dismissTrashFailures();
    EXPECT_TRUE(store->trashFailures().isEmpty());
    EXPECT_EQ(clipNames().size(), 2);

    // Every original refused: no row goes, the views are refreshed once.
    takeLog();
    store->deleteItems({beach});
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.revisionChanged"), QStringLiteral("A.reload"),
                                       QStringLiteral("A.reloadCounts")}));

    // "Delete Permanently".
    store->deletePermanently(store->trashFailures());
    EXPECT_EQ(clipNames(), QStringList{QStringLiteral("City")});
    EXPECT_FALSE(QFileInfo::exists(beachOriginal));
    EXPECT_TRUE(QFileInfo::exists(cityOriginal));
    EXPECT_TRUE(store->trashFailures().isEmpty());
    EXPECT_FALSE(store->presentedError());
}

TEST_F(LibraryStoreClipsTest, AFailedRowDeleteLeavesTheClipsWhole)
{
    QString highlight;
    const QString beach = addCompleteClip(QStringLiteral("Beach"), &highlight);
    store->rebuildFuzzyIndex();
    ASSERT_TRUE(waitForFuzzyIndex());
    failWrites(QStringLiteral("mediaItem"), QStringLiteral("DELETE"));
    addBrowser(QStringLiteral("A"));
    takeLog();

    store->deleteItems({beach});
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Update Library Index"));
    EXPECT_TRUE(errorMessage().contains(QStringLiteral("disk on fire")));
    EXPECT_EQ(clipNames(), QStringList{QStringLiteral("Beach")});
    EXPECT_TRUE(QFileInfo::exists(thumbnailOf(beach)));
    EXPECT_FALSE(ThumbnailCache::shared().image(thumbnailOf(beach)).isNull());
    EXPECT_TRUE(QFileInfo::exists(renderOf(highlight)));
    EXPECT_TRUE(store->fuzzyIndex().entries(beach).has_value());
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.presentedErrorChanged")}));
}

TEST_F(LibraryStoreClipsTest, PermanentDeletionListsUpToFiveFailedFiles)
{
    QList<MediaItem> clips;
    for (int i = 1; i <= 7; ++i) {
        const QString id = addClip(QStringLiteral("Clip%1").arg(i)); // no original on disk
        clips.append(entryOf(id).clip);
    }
    store->deletePermanently(clips);
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Delete 7 File(s)"));
    EXPECT_EQ(errorMessage(), QStringLiteral("Clip1.mov\nClip2.mov\nClip3.mov\nClip4.mov\nClip5.mov"));
    EXPECT_EQ(clipNames().size(), 7) << "missing originals keep their clips";
}

TEST_F(LibraryStoreClipsTest, StoredPathsOutsideTheLibraryAreNeverTouched)
{
    const QString outside = QFileInfo(libraryPath).path() + QStringLiteral("/precious-") + makeRecordId() +
                            QStringLiteral(".mov");
    ASSERT_TRUE(writeFile(outside, "keep me"));
    const QString id = addClip(QStringLiteral("Escape"));
    execute(QStringLiteral("UPDATE mediaItem SET relativePath = '../../%1' WHERE id = '%2'")
                .arg(QFileInfo(outside).fileName(), id));

    store->deletePermanently({entryOf(id).clip});
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Delete 1 File(s)"));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(clipNames(), QStringList{QStringLiteral("Escape")});

    // Moving to the Trash leaves that file too; the clip itself goes.
    store->deleteItems({id});
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(clipNames().isEmpty());

    // A clip id that is no UUID names no thumbnail to delete.
    const QString bait = libraryPath + QStringLiteral("/bait.jpg");
    ASSERT_TRUE(writeFile(bait, "keep me"));
    execute(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt) "
                           "VALUES ('../bait', 'b.mov', 'b.mov', 'h', 1, '2024-01-01 00:00:00.000')"));
    store->deleteItems({QStringLiteral("../bait")});
    EXPECT_TRUE(clipNames().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(bait));
}

} // namespace
