// The store's clip entry cache: after every store operation that changes
// clips, a listing served from the cache equals a fresh read of the
// database; writes that know their clips keep the cache, the others, a
// close and an external change drop it.
#include "Harness/BrowserStateFixture.h"

#include "Harness/MediaFixtures.h"
#include "Harness/ModelValues.h"
#include "Store/LibraryStoreFixture.h"
#include "Harness/TrimFixtures.h"
#include "AI/AITagger.h"
#include "Query/ClipQuery.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

using namespace frondel;
using namespace frondel::test;

namespace {

// A listing as text, one line per clip: what a failure shows.
QString describe(const ClipQuery::Listing &listing)
{
    QStringList lines;
    for (const LibraryEntry &entry : listing.entries) {
        QStringList tags;
        for (const qint64 tag : listing.tagsByClip.value(entry.id()))
            tags.append(QString::number(tag));
        QStringList values;
        const ClipValues byField = listing.valuesByClip.value(entry.id());
        for (auto it = byField.cbegin(); it != byField.cend(); ++it)
            values.append(QStringLiteral("%1=%2").arg(it.key()).arg(valueText(it.value())));
        const auto rating = listing.ratingByClip.constFind(entry.id());
        lines.append(QStringLiteral("%1 \"%2\" \"%3\" %4 ai=%5/%6 dur=%7 hl=%8 tags=[%9] rating=%10 values=[%11]")
                         .arg(entry.id(), entry.clip.name, entry.clip.description, entry.clip.status,
                              entry.clip.aiState.value_or(QStringLiteral("-")),
                              entry.clip.aiError.value_or(QStringLiteral("-")))
                         .arg(entry.clip.durationSeconds.value_or(-1), 0, 'f', 2)
                         .arg(entry.highlights.size())
                         .arg(tags.join(QLatin1Char(' ')))
                         .arg(rating == listing.ratingByClip.cend() ? QStringLiteral("-") : QString::number(*rating))
                         .arg(values.join(QLatin1Char(' '))));
    }
    return lines.join(QLatin1Char('\n'));
}

class ClipEntryCacheTest : public BrowserStateFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_source = new QString(makeTempDir(QStringLiteral("cache-media")) + QStringLiteral("/counting.mp4"));
        ASSERT_TRUE(makeCountingClip(*s_source));
    }
    static void TearDownTestSuite() { delete s_source; }

    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
        // Clip A gets a real 4-second original, for trimming and splitting.
        const QString relative = QStringLiteral("2024/01/A.mp4");
        execute(QStringLiteral("UPDATE mediaItem SET relativePath = '%1', filename = 'a.mp4', durationSeconds = 4 "
                               "WHERE id = 'A'")
                    .arg(relative));
        execute(QStringLiteral("UPDATE mediaItem SET aiError = 'draft: refused' WHERE id = 'C'"));
        execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id = 'D'"));
        const QString original = libraryPath + QStringLiteral("/originals/") + relative;
        QDir().mkpath(QFileInfo(original).path());
        ASSERT_TRUE(QFile::copy(*s_source, original));
        store->reload();
    }
    void TearDown() override
    {
        // Trims, splits and imports finish before the store goes.
        AppDatabase::listReadPool().waitForDone();
        workPool().waitForDone();
        BrowserStateFixture::TearDown();
    }

    // Fills the cache and waits until listings are served from it.
    bool fillCache()
    {
        store->fillEntryCache();
        return waitUntil([this]() { return store->isEntryCacheReady(); }, 60000);
    }

    ClipQuery::Listing cachedListing(const SidebarSelection &row = SidebarSelection::shelf(Shelf::All))
    {
        return store->listClips(row, kByImported, {}, {});
    }
    ClipQuery::Listing freshListing(const SidebarSelection &row = SidebarSelection::shelf(Shelf::All))
    {
        return store->library()->database()->read(
            [&](Connection &c) { return ClipQuery::loadEntries(row, kByImported, {}, {}, c); });
    }

    // The listing served now equals a fresh read, field by field.
    void expectCurrent(const char *what)
    {
        const ClipQuery::Listing cached = cachedListing();
        const ClipQuery::Listing fresh = freshListing();
        EXPECT_EQ(describe(cached).toStdString(), describe(fresh).toStdString()) << what;
        EXPECT_TRUE(cached.entries == fresh.entries) << what;
        EXPECT_TRUE(cached.tagsByClip == fresh.tagsByClip) << what;
        EXPECT_TRUE(cached.ratingByClip == fresh.ratingByClip) << what;
        EXPECT_TRUE(cached.valuesByClip == fresh.valuesByClip) << what;
        const ClipQuery::Listing tagRow = cachedListing(SidebarSelection::tag(beach));
        EXPECT_EQ(describe(tagRow).toStdString(), describe(freshListing(SidebarSelection::tag(beach))).toStdString())
            << what;
    }

    Field field(qint64 id) const
    {
        return *store->library()->database()->read([&](Connection &c) { return Field::fetchOne(c, id); });
    }
    FieldOption tag(qint64 id) const
    {
        return *store->library()->database()->read([&](Connection &c) { return FieldOption::fetchOne(c, id); });
    }
    MediaItem clip(const QString &id) const { return store->entry(id)->clip; }

    static const ClipSortOrder kByImported;
    static QString *s_source;
};
const ClipSortOrder ClipEntryCacheTest::kByImported{ClipSortKey::imported(), true};
QString *ClipEntryCacheTest::s_source = nullptr;

TEST_F(ClipEntryCacheTest, EveryWriteOfTheStoreIsListedAsTheDatabaseHoldsIt)
{
    using Spec = LibraryStore::HighlightSpec;
    const auto span = [](double from, double to) {
        return MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(from), MediaTime::fromSeconds(to));
    };
    const auto waitForRevision = [this](const std::function<void()> &write) {
        const int revision = store->revision();
        write();
        EXPECT_TRUE(waitUntil([&] { return store->revision() != revision || store->presentedError(); }, 120000));
    };
    const QString imports = makeTempDir(QStringLiteral("cache-imports"));
    ASSERT_TRUE(makeClip(imports + QStringLiteral("/new.mov"), 1.0, 320, 240, false));

    struct Case
    {
        const char *what;
        std::function<void()> write;
        bool keepsCache; // the write names its clips: the cache is patched, not dropped
    };
    const Case cases[] = {
        {"rename", [&] { store->setName(QStringLiteral("Dusk walk"), *store->entry(QStringLiteral("A"))); }, true},
        {"describe", [&] { store->setDescription(QStringLiteral("gulls"), *store->entry(QStringLiteral("B"))); },
         true},
        {"add a tag", [&] { store->addTag(QStringLiteral("Harbour"), {QStringLiteral("B"), QStringLiteral("F")}, places); },
         true},
        {"remove a tag", [&] { store->removeTag(tag(beach), {QStringLiteral("C")}); }, true},
        {"status", [&] { store->setStatus(ClipStatus::Archive, {QStringLiteral("B")}); }, true},
        // Values are written off the GUI thread: listed once they have landed.
        {"rating",
         [&] {
             store->setValue(PropertyValue::integer(2), field(rating), {QStringLiteral("F")});
             ASSERT_TRUE(waitUntil([&] { return !store->isWritingValues(); }));
         },
         true},
        {"clear a text",
         [&] {
             store->setValue(std::nullopt, field(notes), {QStringLiteral("D")});
             ASSERT_TRUE(waitUntil([&] { return !store->isWritingValues(); }));
         },
         true},
        {"drop tagging with a rating",
         [&] { store->applyDropTagging({QStringLiteral("D")}, {mountain}, 4); }, true},
        {"clear an AI failure", [&] { store->clearAIError(QStringLiteral("C")); }, true},
        {"cancel an AI request", [&] { store->cancelAIDraft({QStringLiteral("D")}); }, true},
        {"a tagging job starts and ends",
         [&] {
             // Without an AI address the job claims the clip and fails at
             // once: both steps name their clip.
             store->requestAIDraft({QStringLiteral("B")});
             ASSERT_TRUE(waitUntil([&] { return store->aiTagger()->remaining() == 0; }, 120000));
         },
         true},
        {"reset", [&] { store->reset({QStringLiteral("C")}, true); }, true},
        {"highlights",
         [&] {
             waitForRevision([&] {
                 store->saveHighlights(clip(QStringLiteral("A")), {Spec{std::nullopt, span(0.5, 1.5), QStringLiteral("gull")}});
             });
         },
         true},
        {"trim",
         [&] {
             std::optional<bool> done;
             store->trimClip(clip(QStringLiteral("A")), 0.5, 3.5, {}, [&](bool ok) { done = ok; });
             ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, 120000));
             EXPECT_TRUE(*done);
         },
         true},
        {"split",
         [&] {
             std::optional<std::optional<MediaItem>> done;
             store->splitClip(clip(QStringLiteral("A")), 1.5, {}, [&](std::optional<MediaItem> s) { done = s; });
             ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, 120000));
             EXPECT_TRUE(done->has_value());
         },
         true},
        {"delete", [&] { store->deleteItems({QStringLiteral("E")}); }, true},
        {"import",
         [&] {
             // The counts of the writes before may still be on their way.
             ASSERT_TRUE(test::waitForClipCounts(*store));
             const int clips = store->clipCount();
             store->importFiles({imports + QStringLiteral("/new.mov")});
             ASSERT_TRUE(waitUntil([&] { return store->clipCount() == clips + 1; }, 120000));
             scheduler.advance(LibraryStore::kJobLinger);
             ASSERT_TRUE(waitUntil([&] { return !store->isJobRunning(); }));
         },
         false},
        {"delete a tag", [&] { store->deleteTag(tag(city)); }, false},
        {"delete a property", [&] { store->deleteField(field(drone)); }, false},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(fillCache()) << c.what;
        // Served from the cache before the write, so a stale entry would show.
        expectCurrent(c.what);
        c.write();
        EXPECT_FALSE(store->presentedError().has_value())
            << c.what << ": " << store->presentedError().value_or(AppError{}).message.toStdString();
        EXPECT_EQ(store->isEntryCacheReady(), c.keepsCache) << c.what;
        expectCurrent(c.what);
    }
}

TEST_F(ClipEntryCacheTest, AFailedWriteLeavesTheCacheAsItWas)
{
    ASSERT_TRUE(fillCache());
    const QString before = describe(cachedListing());
    execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON mediaItem BEGIN SELECT RAISE(ABORT, 'disk on fire'); END"));
    store->setName(QStringLiteral("Never"), *store->entry(QStringLiteral("A")));
    store->setStatus(ClipStatus::Archive, {QStringLiteral("B")});
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_TRUE(store->isEntryCacheReady());
    EXPECT_EQ(describe(cachedListing()).toStdString(), before.toStdString());
    expectCurrent("after the failed writes");
}

TEST_F(ClipEntryCacheTest, AScalePropertyMovedFirstBehindTheStoresBackIsNoticed)
{
    ASSERT_TRUE(fillCache());
    // A property change that reloads no window (as updating a property's
    // type does) moves the ratings to another property.
    execute(QStringLiteral("INSERT INTO field (name, type, sortIndex, description) VALUES ('Stars', 'scale', -1, '')"));
    execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, intValue) "
                           "SELECT 'B', id, 2 FROM field WHERE name = 'Stars'"));
    const ClipQuery::Listing listing = cachedListing();
    EXPECT_EQ(listing.ratingByClip, (QHash<QString, qint64>{{QStringLiteral("B"), 2}}));
}

TEST_F(ClipEntryCacheTest, AnExternalChangeOrACloseDropsTheCache)
{
    ASSERT_TRUE(fillCache());
    // Another process renames a clip: the cache cannot know until told.
    execute(QStringLiteral("UPDATE mediaItem SET name = 'Renamed elsewhere' WHERE id = 'B'"));
    const auto nameOfB = [this]() {
        for (const LibraryEntry &entry : cachedListing().entries) {
            if (entry.id() == QStringLiteral("B"))
                return entry.clip.name;
        }
        return QString();
    };
    EXPECT_EQ(nameOfB(), QStringLiteral("Mountain sunrise"));

    BrowserState &window = addBrowser();
    store->reloadAfterExternalChange();
    EXPECT_EQ(nameOfB(), QStringLiteral("Renamed elsewhere"));
    waitForReload(window);
    const auto shown = std::find_if(window.items().cbegin(), window.items().cend(),
                                    [](const LibraryEntry &e) { return e.id() == QStringLiteral("B"); });
    ASSERT_NE(shown, window.items().cend());
    EXPECT_EQ(shown->clip.name, QStringLiteral("Renamed elsewhere"));

    ASSERT_TRUE(fillCache());
    store->close();
    EXPECT_FALSE(store->isEntryCacheReady());
}

TEST_F(ClipEntryCacheTest, AFillOvertakenByAnUnnamedWriteIsDropped)
{
    store->fillEntryCache(); // reads on the cache's thread, maybe before the write below
    execute(QStringLiteral("UPDATE mediaItem SET name = 'Later' WHERE id = 'B'"));
    store->reload(); // the write, announced without its clips
    LibraryStoreTestAccess::waitForEntryCacheWork(*store);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(store->isEntryCacheReady());

    ASSERT_TRUE(fillCache());
    const ClipQuery::Listing listing = cachedListing();
    const auto b = std::find_if(listing.entries.cbegin(), listing.entries.cend(),
                                [](const LibraryEntry &e) { return e.id() == QStringLiteral("B"); });
    ASSERT_NE(b, listing.entries.cend());
    EXPECT_EQ(b->clip.name, QStringLiteral("Later"));
}

TEST_F(ClipEntryCacheTest, TwoWindowsShowTheSameEntriesAfterAnEdit)
{
    ASSERT_TRUE(fillCache());
    BrowserState &first = addBrowser();
    BrowserState &second = addBrowser();
    store->setName(QStringLiteral("Dawn ridge"), *store->entry(QStringLiteral("B")));
    store->addTag(QStringLiteral("Snow"), {QStringLiteral("B")}, places);
    ASSERT_TRUE(store->isEntryCacheReady());
    const ClipQuery::Listing fresh = store->library()->database()->read([&](Connection &c) {
        return ClipQuery::loadEntries(first.sidebarSelection(), first.sortOrder(), first.filters(), {}, c);
    });
    waitForReload(first);
    waitForReload(second);
    ASSERT_FALSE(first.items().isEmpty());
    EXPECT_TRUE(first.items() == second.items());
    EXPECT_TRUE(first.items() == fresh.entries);
    EXPECT_EQ(first.tagIDsByItem(), second.tagIDsByItem());
    EXPECT_EQ(first.tagIDsByItem(), fresh.tagsByClip);
}

// A listing off the GUI thread re-reads the stale clips of its snapshot;
// the cache keeps them only when nothing changed it meanwhile.
TEST_F(ClipEntryCacheTest, AListingOvertakenByAWriteOrADropLeavesTheCacheToTheNextRead)
{
    ASSERT_TRUE(fillCache());
    const auto readNow = [this](const LibraryStore::ListingSource &source) {
        return source.database->read([&](Connection &c) {
            return LibraryStore::readListing(source, SidebarSelection::shelf(Shelf::All), kByImported, {}, {}, c);
        });
    };

    // A write of the store lands between the read and its settling.
    store->setName(QStringLiteral("First"), *store->entry(QStringLiteral("B")));
    LibraryStore::ListingRead read = readNow(store->listingSource());
    store->setName(QStringLiteral("Second"), *store->entry(QStringLiteral("B")));
    store->settleListing(read);
    ASSERT_TRUE(store->isEntryCacheReady());
    expectCurrent("a write after the read");

    // An unnamed write drops the cache and a new fill comes in.
    store->setName(QStringLiteral("Third"), *store->entry(QStringLiteral("B")));
    read = readNow(store->listingSource());
    execute(QStringLiteral("UPDATE mediaItem SET name = 'Fourth' WHERE id = 'B'"));
    store->reload();
    ASSERT_TRUE(fillCache());
    store->settleListing(read);
    expectCurrent("a drop and a new fill after the read");

    // Settled untouched, the re-read clips stay.
    store->setName(QStringLiteral("Fifth"), *store->entry(QStringLiteral("B")));
    read = readNow(store->listingSource());
    store->settleListing(read);
    expectCurrent("nothing in between");
}

// The first listing without a cache carries the fill when its row is half
// the library or more: its read gives the list, and the cache, which shares
// its entries, once the clips it did not list are read after it. A small
// row leaves the fill to its own read; a carried fill that a drop overtook,
// or a carrier that never read, leaves the next fill to start afresh.
TEST_F(ClipEntryCacheTest, TheFirstListingOfMostOfTheLibraryFillsTheCache)
{
    const auto readNow = [this](const LibraryStore::ListingSource &source, const SidebarSelection &row) {
        return source.database->read(
            [&](Connection &c) { return LibraryStore::readListing(source, row, kByImported, {}, {}, c); });
    };
    const auto sameHandles = [](const EntryList &a, const EntryList &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a.handle(i) != b.handle(i))
                return false;
        }
        return true;
    };
    ASSERT_FALSE(store->isEntryCacheReady());

    // Carried and settled: the cache is in place once the rest is read, and
    // holds the listing's own entries.
    LibraryStore::ListingRead read = readNow(store->listingSource(), SidebarSelection::shelf(Shelf::All));
    EntryList listed = read.listing.entries;
    store->settleListing(read);
    ASSERT_TRUE(waitUntil([this]() { return store->isEntryCacheReady(); }));
    EXPECT_TRUE(sameHandles(listed, cachedListing().entries));
    expectCurrent("a carried fill");

    // Half the library (the Library shelf: three clips of six) carries it
    // too, and the cache holds the other three as well.
    store->reload();
    read = readNow(store->listingSource(), SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(describe(read.listing).toStdString(),
              describe(freshListing(SidebarSelection::shelf(Shelf::Library))).toStdString());
    listed = read.listing.entries;
    store->settleListing(read);
    ASSERT_TRUE(waitUntil([this]() { return store->isEntryCacheReady(); }));
    EXPECT_TRUE(sameHandles(listed, cachedListing(SidebarSelection::shelf(Shelf::Library)).entries));
    expectCurrent("a carried fill of half the library");

    // A small row (two of six clips) is read on its own; the ordinary fill
    // follows its settling.
    store->reload();
    read = readNow(store->listingSource(), SidebarSelection::tag(beach));
    EXPECT_EQ(describe(read.listing).toStdString(), describe(freshListing(SidebarSelection::tag(beach))).toStdString());
    store->settleListing(read);
    ASSERT_TRUE(waitUntil([this]() { return store->isEntryCacheReady(); }));
    expectCurrent("a small row, then the fill");

    // Overtaken by an unnamed write: the carried read is stale and dropped.
    store->reload();
    read = readNow(store->listingSource(), SidebarSelection::shelf(Shelf::All));
    execute(QStringLiteral("UPDATE mediaItem SET name = 'Later' WHERE id = 'B'"));
    store->reload();
    store->settleListing(read);
    EXPECT_FALSE(store->isEntryCacheReady());
    ASSERT_TRUE(fillCache());
    expectCurrent("a carried fill overtaken by a drop");

    // A carrier that never settles (its read failed, its window went) does
    // not hold the fill back.
    store->reload();
    store->listingSource();
    ASSERT_TRUE(fillCache());
    expectCurrent("after an abandoned carrier");
}

// Opening a library with a window open: the window's first list fills the
// cache, and the window shows the cache's entries. (No clip waits for the
// tagging queue here: a job started at open re-reads its clip, which then
// has a new entry of its own until the window lists again.)
TEST_F(ClipEntryCacheTest, OpeningALibraryReadsItsEntriesOnce)
{
    execute(QStringLiteral("UPDATE mediaItem SET aiState = NULL WHERE id = 'D'"));
    BrowserState &window = addBrowser();
    store->close();
    store->open(libraryPath);
    waitForReload(window);
    EXPECT_TRUE(waitUntil([this]() { return store->isEntryCacheReady(); }));
    const ClipQuery::Listing cached =
        store->listClips(window.sidebarSelection(), window.sortOrder(), window.filters(), {});
    ASSERT_EQ(window.items().size(), cached.entries.size());
    ASSERT_FALSE(cached.entries.isEmpty());
    for (qsizetype i = 0; i < cached.entries.size(); ++i)
        EXPECT_EQ(window.items().handle(i), cached.entries.handle(i)) << cached.entries[i].id().toStdString();
    expectCurrent("after the open");
}

} // namespace

// Listings hand out the cache's own entries: a listing of every clip costs
// a reference per clip, and a window keeps sharing them after a reload that
// changed nothing. A re-read clip gets a new entry of its own; a listing
// taken before keeps showing what it was given.
TEST_F(ClipEntryCacheTest, ListingsShareTheCachedEntriesAndAnEditReplacesOnlyItsClip)
{
    ASSERT_TRUE(fillCache());
    const ClipQuery::Listing before = cachedListing();
    const ClipQuery::Listing again = cachedListing();
    ASSERT_FALSE(before.entries.isEmpty());
    ASSERT_EQ(before.entries.size(), again.entries.size());
    for (qsizetype i = 0; i < before.entries.size(); ++i)
        EXPECT_EQ(before.entries.handle(i), again.entries.handle(i)) << before.entries[i].id().toStdString();

    BrowserState &window = addBrowser();
    window.reload();
    waitForReload(window);
    const ClipQuery::Listing shown =
        store->listClips(window.sidebarSelection(), window.sortOrder(), window.filters(), {});
    ASSERT_FALSE(shown.entries.isEmpty());
    ASSERT_EQ(window.items().size(), shown.entries.size());
    for (qsizetype i = 0; i < shown.entries.size(); ++i)
        EXPECT_EQ(window.items().handle(i), shown.entries.handle(i)) << shown.entries[i].id().toStdString();

    const QString oldName = store->entry(QStringLiteral("B"))->clip.name;
    store->setName(QStringLiteral("Dawn ridge"), *store->entry(QStringLiteral("B")));
    const ClipQuery::Listing after = cachedListing();
    ASSERT_EQ(after.entries.size(), before.entries.size());
    for (qsizetype i = 0; i < after.entries.size(); ++i) {
        const bool isB = after.entries[i].id() == QStringLiteral("B");
        EXPECT_EQ(after.entries.handle(i) == before.entries.handle(i), !isB) << after.entries[i].id().toStdString();
        if (isB) {
            EXPECT_EQ(after.entries[i].clip.name, QStringLiteral("Dawn ridge"));
        }
    }
    const auto b = std::find_if(before.entries.cbegin(), before.entries.cend(),
                                [](const LibraryEntry &e) { return e.id() == QStringLiteral("B"); });
    ASSERT_NE(b, before.entries.cend());
    EXPECT_EQ(b->clip.name, oldName);
    // A rename changes none of the clips' tags, ratings or values: those
    // maps are the same ones, not copies.
    EXPECT_TRUE(after.tagsByClip.isSharedWith(before.tagsByClip));
    EXPECT_TRUE(after.ratingByClip.isSharedWith(before.ratingByClip));
    EXPECT_TRUE(after.valuesByClip.isSharedWith(before.valuesByClip));
    expectCurrent("after renaming one clip");
}

namespace {

// A contents of `clips` entries "C0" … with nothing else in them.
ClipEntryCache::Contents plainContents(qsizetype clips)
{
    ClipEntryCache::Contents contents;
    contents.entries.reserve(clips);
    for (qsizetype i = 0; i < clips; ++i) {
        const QString id = QStringLiteral("C%1").arg(i);
        LibraryEntry entry;
        entry.clip.id = id;
        contents.entries.insert(id, EntryList::share(std::move(entry)));
    }
    return contents;
}

} // namespace

// Long lists are looked up in parts on several threads: whatever the length,
// the listing holds the cache's own entries in the ids' order, leaves out
// ids without an entry wherever they fall, and keeps a repeated id each time.
TEST(ClipEntryCacheListingTest, EveryLengthListsTheCachedEntriesInTheIdsOrder)
{
    const qsizetype clips = ClipEntryCache::kSplitListingAt + 5000;
    const ClipEntryCache::Contents contents = plainContents(clips);
    struct Case
    {
        const char *name;
        qsizetype ids;
        int unknownEvery; // every n-th id names no clip (0: none)
        bool repeatsAnId;
    };
    const Case cases[] = {
        {"a short list", 500, 0, false},
        {"a short list with unknown ids", 500, 7, true},
        {"just long enough to split", ClipEntryCache::kSplitListingAt, 0, false},
        {"every clip, backwards", clips, 0, false},
        {"every clip with unknown ids in every part", clips, 997, true},
        {"nothing but unknown ids", ClipEntryCache::kSplitListingAt + 10, 1, false},
    };
    for (const Case &c : cases) {
        QStringList ids;
        for (qsizetype i = 0; i < c.ids; ++i) {
            if (c.unknownEvery > 0 && i % c.unknownEvery == 0)
                ids.append(QStringLiteral("gone-%1").arg(i));
            else
                ids.append(QStringLiteral("C%1").arg(clips - 1 - i));
        }
        if (c.repeatsAnId)
            ids.append(ids.at(1));
        ASSERT_EQ(contents.entries.size(), clips);
        QList<EntryList::Handle> expected;
        for (const QString &id : ids) {
            if (contents.entries.contains(id))
                expected.append(contents.entries.value(id));
        }
        const ClipQuery::Listing listing = ClipEntryCache::listingOf(contents, ids);
        ASSERT_EQ(listing.entries.size(), expected.size()) << c.name;
        qsizetype differing = 0;
        for (qsizetype i = 0; i < expected.size(); ++i)
            differing += listing.entries.handle(i) == expected.at(i) ? 0 : 1;
        EXPECT_EQ(differing, 0) << c.name;
    }
}
