// Reloading a window's list: every sidebar row with a text search, every
// sort order, relevance order, meaning search while its vector is computed,
// and the failures.
#include "Harness/BrowserStateFixture.h"

#include "Browser/SidebarCountsRead.h"
#include "Models/SavedView.h"
#include "Query/ClipQuery.h"
#include "Support/WorkPool.h"

using namespace frondel;
using namespace frondel::test;

namespace {

class BrowserStateReloadTest : public BrowserStateFixture
{
protected:
    // The fixture library with every clip embedded, "golden light" close to
    // clip A's words only, and a window listing the All shelf.
    BrowserState &openWindowOnEmbeddedClips()
    {
        openFixtureLibrary();
        embedder->rules = {
            {QStringLiteral("golden light"), {1.0f, 0.0f}},
            {QStringLiteral("sunset beach walk"), unitWithSimilarity(0.9)},
        };
        EXPECT_TRUE(embedEveryClip());
        BrowserState &browser = addBrowser();
        browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
        waitForReload(browser);
        return browser;
    }

    // `count` more clips on the Library shelf, copies of clip A with ids
    // G00001… (more than a window's first list holds, when asked).
    void addCopiesOfClipA(qsizetype count)
    {
        execute(QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, width, height, "
                    "durationSeconds, capturedAt, importedAt, description, name, status) "
                    "SELECT printf('G%05d', i), printf('g%05d.mov', i), printf('2024/02/G%05d.mov', i), "
                    "printf('hash-G%05d', i), fileSize, width, height, durationSeconds, capturedAt, importedAt, "
                    "description, printf('Copy %05d', i), status FROM n, mediaItem WHERE mediaItem.id = 'A'")
                    .arg(count));
    }

    // Appends each list the window publishes, its clip ids joined by spaces.
    static void recordPublishedLists(BrowserState &browser, QStringList &published)
    {
        QObject::connect(&browser, &BrowserState::itemsChanged, &browser, [&browser, &published]() {
            QStringList ids;
            for (const LibraryEntry &entry : browser.items())
                ids.append(entry.id());
            published.append(ids.join(QLatin1Char(' ')));
        });
    }
};

} // namespace

TEST_F(BrowserStateReloadTest, EachRowWithATextSearchListsItsMatches)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    const FilterNode beachTag = FilterNode::tags(places, FilterNode::TagMode::AnyOf, {beach});

    struct Case
    {
        SidebarSelection row;
        QString text;
        QString expected; // every match scores 1 here, so ties keep the newest import first
    };
    const Case cases[] = {
        {SidebarSelection::shelf(Shelf::Library), QStringLiteral("beach"), QStringLiteral("A")},
        {SidebarSelection::shelf(Shelf::All), QStringLiteral("beach"), QStringLiteral("C A")},
        {SidebarSelection::shelf(Shelf::InProgress), QStringLiteral("beach"), QStringLiteral("C")},
        {SidebarSelection::shelf(Shelf::Archive), QStringLiteral("sunset"), QStringLiteral("E")},
        {SidebarSelection::shelf(Shelf::All), QStringLiteral("forest"), QStringLiteral("F")},
        {SidebarSelection::shelf(Shelf::All), QStringLiteral("xylophone"), QString()},
        {SidebarSelection::tag(beach), QStringLiteral("volleyball"), QStringLiteral("C")},
        {SidebarSelection::boolValue(drone, true), QStringLiteral("city"), QStringLiteral("D")},
        {SidebarSelection::scaleAtLeast(rating, 4), QStringLiteral("sunset"), QStringLiteral("A")},
        {SidebarSelection::view(beachView), QStringLiteral("sunset"), QStringLiteral("A")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("row %1, text \"%2\"").arg(int(c.row.kind())).arg(c.text).toStdString());
        browser.setSidebarSelection(c.row);
        // A saved view's own filter stays; the text joins it.
        const bool isView = c.row.kind() == SidebarSelection::Kind::View;
        const FilterNode text = FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Fuzzy, c.text);
        browser.setFilters(ActiveFilters{isView ? FilterNode::conjunction({beachTag, text}) : text});
        EXPECT_EQ(listed(browser), c.expected);
        EXPECT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);
        for (const LibraryEntry &entry : browser.items())
            EXPECT_DOUBLE_EQ(browser.matchScoreByItem().value(entry.id()), 1.0) << entry.id().toStdString();
        browser.setFilters(isView ? ActiveFilters{beachTag} : ActiveFilters{});
        waitForReload(browser);
        EXPECT_TRUE(browser.matchScoreByItem().isEmpty());
    }
}

TEST_F(BrowserStateReloadTest, EachSortOrderListsTheAllShelfInItsOrder)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    using Kind = ClipSortKey::Kind;

    struct Case
    {
        ClipSortOrder order;
        QString expected;
    };
    const Case cases[] = {
        {sortBy(Kind::Imported, false), QStringLiteral("F E D C B A")},
        {sortBy(Kind::Imported, true), QStringLiteral("A B C D E F")},
        // D has no capture date and counts as created when imported.
        {sortBy(Kind::Created, true), QStringLiteral("B C A F E D")},
        // F has no name: its file name stands in.
        {sortBy(Kind::Name, true), QStringLiteral("C D F B A E")},
        {sortBy(Kind::Name, false), QStringLiteral("E A B F D C")},
        {sortBy(Kind::Duration, false), QStringLiteral("E D A C B F")},
        {sortBy(Kind::Size, true), QStringLiteral("B D A E C F")},
        // Equal pixel counts: the newest import first.
        {sortBy(Kind::Pixels, false), QStringLiteral("B E D A C F")},
        {sortBy(Kind::PrimaryScale, false), QStringLiteral("E A C B D F")},
        {sortBy(ClipSortKey::scale(rating), true), QStringLiteral("D B C E A F")},
        {sortBy(ClipSortKey::boolean(drone), false), QStringLiteral("D A F B E C")},
        {sortBy(ClipSortKey::text(notes), true), QStringLiteral("B A D F E C")},
        {sortBy(ClipSortKey::tags(places), true), QStringLiteral("A C E D B F")},
        // Without a text condition relevance keeps the query's order.
        {sortBy(Kind::Relevance, false), QStringLiteral("F E D C B A")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order.toJsonText().toStdString());
        browser.setSortOrder(c.order);
        EXPECT_EQ(listed(browser), c.expected);
    }
}

TEST_F(BrowserStateReloadTest, RelevanceOrdersByTheBestScoreAndOtherSortsIgnoreIt)
{
    openFixtureLibrary();
    embedder->rules = {
        {QStringLiteral("golden light"), {1.0f, 0.0f}},
        {QStringLiteral("sunset beach walk"), unitWithSimilarity(0.75)},
        {QStringLiteral("forest"), unitWithSimilarity(0.5)},    // exactly at the threshold
        {QStringLiteral("mountain"), unitWithSimilarity(0.49)}, // just below it
    };
    ASSERT_TRUE(embedEveryClip());
    BrowserState &browser = addBrowser();
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Name, true));

    // Either condition lets a clip in; each clip scores its best condition.
    browser.setFilters(ActiveFilters{FilterNode::group(
        FilterNode::GroupOp::Any,
        {FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Meaning, QStringLiteral("golden light")),
         FilterNode::text(FilterNode::TextTarget::name(), FilterNode::TextMode::Includes, QStringLiteral("city"))})});
    // The first reload asks for the query vector; it arrives one turn later
    // and the store reloads the window.
    ASSERT_TRUE(waitUntil([&]() { return !browser.isSearching() && !browser.items().isEmpty(); }));

    EXPECT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);
    EXPECT_EQ(listed(browser), QStringLiteral("E D A F")); // E and D tie at 1 and keep the query's order
    const QHash<QString, double> &scores = browser.matchScoreByItem();
    EXPECT_EQ(sorted(QSet<QString>(scores.keyBegin(), scores.keyEnd())), QStringLiteral("A D E F"));
    EXPECT_NEAR(scores.value(QStringLiteral("A")), 0.8, 1e-6);
    EXPECT_NEAR(scores.value(QStringLiteral("F")), 0.6, 1e-6);
    EXPECT_DOUBLE_EQ(scores.value(QStringLiteral("D")), 1.0);

    // Picking a sort by hand keeps the matches and their scores.
    browser.setSortOrder(sortBy(ClipSortKey::Kind::Name, true));
    EXPECT_EQ(listed(browser), QStringLiteral("D F A E"));
    EXPECT_EQ(browser.matchScoreByItem(), scores);
}

TEST_F(BrowserStateReloadTest, AMeaningSearchWaitsForItsVectorWithoutEmptyingTheList)
{
    BrowserState &browser = openWindowOnEmbeddedClips();
    browser.click(QStringLiteral("B"), {});
    embedder->held = {QStringLiteral("golden light")};

    int searchingChanges = 0;
    QObject::connect(&browser, &BrowserState::isSearchingChanged, &browser, [&]() { ++searchingChanges; });
    browser.setFilters(textFilter(QStringLiteral("  Golden Light "), FilterNode::TextTarget::prose(),
                                  FilterNode::TextMode::Meaning));
    EXPECT_TRUE(browser.isSearching());
    EXPECT_EQ(listed(browser), QStringLiteral("F E D C B A"));
    EXPECT_EQ(sorted(browser.selectedItemIDs()), QStringLiteral("B"));
    // Further reloads while the vector is computed change nothing.
    store->reload();
    EXPECT_TRUE(browser.isSearching());
    EXPECT_EQ(listed(browser), QStringLiteral("F E D C B A"));

    embedder->release();
    waitForReload(browser);
    EXPECT_FALSE(browser.isSearching());
    EXPECT_EQ(listed(browser), QStringLiteral("A"));
    EXPECT_TRUE(browser.selectedItemIDs().isEmpty());
    EXPECT_EQ(searchingChanges, 2);
}

// A meaning search scores a snapshot of the vector index taken when its
// read begins, on the read's thread; the GUI thread goes on changing the
// index meanwhile without waiting for it.
TEST_F(BrowserStateReloadTest, AMeaningSearchScoresTheVectorsAsTheyWereWhenItsReadBegan)
{
    BrowserState &browser = openWindowOnEmbeddedClips();
    // The query's vector first, so the search below reads at once.
    store->embeddings().queryVector(QStringLiteral("golden light"));
    ASSERT_TRUE(waitUntil([&]() { return store->embeddings().pendingQueries().isEmpty(); }));
    QStringList published;
    recordPublishedLists(browser, published);

    const quint64 started = browser.listReadsStarted();
    browser.setFilters(textFilter(QStringLiteral("golden light"), FilterNode::TextTarget::prose(),
                                  FilterNode::TextMode::Meaning));
    ASSERT_TRUE(waitUntil([&]() { return browser.listReadsStarted() != started; }));
    // The read is under way (or done): A's vectors leave the index now, a
    // change that reloads no window.
    store->embeddings().removeClips({QStringLiteral("A")});
    waitForReload(browser);
    EXPECT_EQ(published, QStringList{QStringLiteral("A")}) << "scored with A's vector as it was";
    EXPECT_FALSE(store->embeddings().index().contains(QStringLiteral("A"), FilterNode::TextTarget::prose()));

    // B's text comes to mean the same; its new vector is set while the
    // window reads again, and the window then lists it.
    execute(QStringLiteral("UPDATE mediaItem SET description = 'golden light on the peak' WHERE id = 'B'"));
    store->embeddings().refresh({QStringLiteral("B")});
    scheduler.advance(EmbeddingIndexer::kRefreshDelay);
    browser.reload();
    ASSERT_TRUE(waitUntil([&]() {
        return store->embeddings().index().vector(QStringLiteral("B"), FilterNode::TextTarget::prose())
               == std::vector<float>{1.0f, 0.0f};
    }));
    EXPECT_EQ(listed(browser), QStringLiteral("B"));
}

TEST_F(BrowserStateReloadTest, AMeaningSearchWithoutAVectorPlacesNoRestriction)
{
    openFixtureLibrary();
    embedder->refused = {QStringLiteral("golden light")};
    BrowserState &browser = addBrowser();
    browser.setFilters(ActiveFilters{FilterNode::group(
        FilterNode::GroupOp::All,
        {FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Meaning, QStringLiteral("golden light")),
         FilterNode::tags(places, FilterNode::TagMode::AnyOf, {beach, mountain})})});
    ASSERT_TRUE(waitUntil([&]() { return store->embeddings().pendingQueries().isEmpty(); }));
    browser.reload();
    waitForReload(browser);

    // The Library shelf filtered by the tag condition alone, and no scores.
    EXPECT_FALSE(browser.isSearching());
    EXPECT_EQ(listed(browser), QStringLiteral("B A"));
    EXPECT_TRUE(browser.matchScoreByItem().isEmpty());
}

TEST_F(BrowserStateReloadTest, AFailedReadEmptiesTheListAndItsSelection)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    browser.selectAll();
    ASSERT_EQ(sorted(browser.selectedItemIDs()), QStringLiteral("A B F"));

    execute(QStringLiteral("ALTER TABLE field RENAME TO brokenFields"));
    browser.reload();
    waitForReload(browser);
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Load Library Items"));
    EXPECT_TRUE(browser.items().isEmpty());
    EXPECT_TRUE(browser.selectedItemIDs().isEmpty());
    EXPECT_FALSE(browser.leadSelectionID().has_value());
    EXPECT_FALSE(browser.selectionAnchorID().has_value());

    execute(QStringLiteral("ALTER TABLE brokenFields RENAME TO field"));
    browser.reload();
    EXPECT_EQ(listed(browser), QStringLiteral("F B A"));
}

TEST_F(BrowserStateReloadTest, NoLibraryListsNothingAndCountsNothing)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    ASSERT_EQ(browser.sidebarCounts().all, 6);
    ASSERT_FALSE(browser.tagIDsByItem().isEmpty());

    store->close();
    EXPECT_TRUE(browser.items().isEmpty());
    EXPECT_TRUE(browser.tagIDsByItem().isEmpty());
    EXPECT_TRUE(browser.ratingByItem().isEmpty());
    EXPECT_TRUE(browser.valuesByItem().isEmpty());
    EXPECT_EQ(browser.sidebarCounts(), SidebarCounts{});
}

TEST_F(BrowserStateReloadTest, TheCountsFollowTheLibrary)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    const SidebarCounts &counts = browser.sidebarCounts();
    EXPECT_EQ(counts.all, 6);
    EXPECT_EQ(counts.count(Shelf::Library), 3);
    EXPECT_EQ(counts.byTag.value(city), 1); // E is archived

    execute(QStringLiteral("UPDATE mediaItem SET status = 'ready' WHERE id = 'C'"));
    browser.reloadCounts();
    waitForCounts(browser);
    EXPECT_EQ(browser.sidebarCounts().count(Shelf::Library), 4);
}

// The counts are read off the GUI thread. Of two requests made before either
// result arrives, only the newer publishes: the window never shows the
// numbers of the older read, not even for a moment.
TEST_F(BrowserStateReloadTest, ASupersededCountsRequestNeverPublishes)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    std::vector<int> published;
    QObject::connect(&browser, &BrowserState::sidebarCountsChanged,
                     [&]() { published.push_back(browser.sidebarCounts().count(Shelf::Library)); });

    browser.reloadCounts(); // reads 3 ready clips, or 4 if it runs after the update below
    execute(QStringLiteral("UPDATE mediaItem SET status = 'ready' WHERE id = 'C'"));
    browser.reloadCounts();
    EXPECT_TRUE(browser.isLoadingCounts());
    waitForCounts(browser);
    workPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(published, std::vector<int>{4});

    // A close drops a read in flight: the window of no library counts
    // nothing, and stays so.
    browser.reloadCounts();
    store->close();
    workPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(browser.sidebarCounts(), SidebarCounts{});
    EXPECT_FALSE(browser.isLoadingCounts());
}

// Windows asking in the same turn share one read and show the same
// numbers; a window asking once that read has started gets a read of its
// own, which sees what was written in between.
TEST_F(BrowserStateReloadTest, WindowsAskingTogetherShareOneCountsRead)
{
    openFixtureLibrary();
    BrowserState &first = addBrowser();
    BrowserState &second = addBrowser();
    const auto fresh = [this]() {
        return store->library()->database()->read([](Connection &c) { return ClipQuery::sidebarCounts(c); });
    };

    execute(QStringLiteral("UPDATE mediaItem SET status = 'ready' WHERE id = 'C'"));
    const quint64 reads = SidebarCountsRead::readsStarted();
    first.reloadCounts();
    second.reloadCounts();
    waitForCounts(first);
    waitForCounts(second);
    EXPECT_EQ(SidebarCountsRead::readsStarted() - reads, 1u);
    EXPECT_EQ(first.sidebarCounts(), second.sidebarCounts());
    EXPECT_EQ(first.sidebarCounts(), fresh());
    EXPECT_EQ(first.sidebarCounts().count(Shelf::Library), 4);

    first.reloadCounts();
    QCoreApplication::processEvents(); // the shared read starts
    execute(QStringLiteral("UPDATE mediaItem SET status = 'ready' WHERE id = 'D'"));
    second.reloadCounts();
    waitForCounts(first);
    waitForCounts(second);
    EXPECT_EQ(SidebarCountsRead::readsStarted() - reads, 3u);
    EXPECT_EQ(second.sidebarCounts(), fresh());
    EXPECT_EQ(second.sidebarCounts().count(Shelf::Library), 5);
}

TEST_F(BrowserStateReloadTest, AWordSearchWaitsForTheIndexOfALibraryJustOpened)
{
    const FilterNode::TextMode modes[] = {FilterNode::TextMode::Fuzzy, FilterNode::TextMode::Includes};
    for (const FilterNode::TextMode mode : modes) {
        SCOPED_TRACE(int(mode));
        if (store)
            store->close();
        makeStore();
        libraryPath = writeFixtureLibrary();
        BrowserState &browser = addBrowser();
        store->open(libraryPath);
        browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
        // Not waited for: the index must still be building below.
        const QList<LibraryEntry> before = browser.items();

        // The index is built in the background: nothing would match yet,
        // so the list stays as it is until the index is in place.
        browser.setFilters(textFilter(QStringLiteral("beach"), FilterNode::TextTarget::prose(), mode));
        EXPECT_FALSE(store->isFuzzyIndexReady());
        EXPECT_TRUE(browser.isSearching());
        EXPECT_FALSE(browser.isReloading());
        EXPECT_TRUE(browser.items() == before);

        ASSERT_TRUE(waitUntil([&]() { return !browser.isSearching(); }));
        EXPECT_TRUE(store->isFuzzyIndexReady());
        EXPECT_EQ(listed(browser), QStringLiteral("C A"));
        browsers.clear();
    }
}

// The list is read off the GUI thread. A reload overtaken before its read
// arrives (by a newer reload, a close, another library) publishes nothing,
// not even for a moment; until a reload publishes, the window keeps showing
// the previous list.
TEST_F(BrowserStateReloadTest, AnOvertakenReloadNeverPublishes)
{
    struct Case
    {
        const char *name;
        std::function<void(BrowserState &)> overtake;
        QStringList published; // every list itemsChanged() showed, in order
    };
    const Case cases[] = {
        {"a newer reload",
         [](BrowserState &browser) {
             browser.setSidebarSelection(SidebarSelection::shelf(Shelf::Library));
         },
         {QStringLiteral("F B A")}},
        {"a close", [this](BrowserState &) { store->close(); }, {QString()}},
        {"another library",
         [this](BrowserState &) {
             const QString other = writeFixtureLibrary();
             Library::openOrCreate(other).database()->write(
                 [](Connection &c) { c.execute(QStringLiteral("DELETE FROM mediaItem WHERE id <> 'A'")); });
             store->open(other);
         },
         // The close before the opening empties the list first.
         {QString(), QStringLiteral("A")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        browsers.clear();
        openFixtureLibrary();
        BrowserState &browser = addBrowser();
        browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
        ASSERT_EQ(listed(browser), QStringLiteral("F E D C B A"));
        QStringList published;
        recordPublishedLists(browser, published);

        browser.setSidebarSelection(SidebarSelection::shelf(Shelf::Archive));
        EXPECT_TRUE(browser.isReloading());
        EXPECT_TRUE(published.isEmpty()) << "the previous list stays while the new one is read";
        c.overtake(browser);
        waitForReload(browser);
        // The overtaken read may still be on its way: let it arrive.
        AppDatabase::listReadPool().waitForDone();
        workPool().waitForDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(published, c.published);
        EXPECT_FALSE(browser.isReloading());
    }
}

// Opening a library enters every window's Library shelf and then reloads
// every window: each window still reads its list once, after the open has
// put the catalog and the library's looks in place; so does a burst of
// reloads in one turn, with the row it ends on.
TEST_F(BrowserStateReloadTest, ReloadsAskedInOneTurnReadTheListOnce)
{
    makeStore();
    BrowserState &first = addBrowser();
    BrowserRequest onAll = BrowserRequest::newWindow();
    onAll.shelf = Shelf::All;
    BrowserState &second = addBrowser(onAll);
    const quint64 firstBefore = first.listReadsStarted();
    const quint64 secondBefore = second.listReadsStarted();

    libraryPath = writeFixtureLibrary();
    store->open(libraryPath);
    EXPECT_TRUE(first.isReloading());
    EXPECT_TRUE(second.isReloading());
    // Both windows went back to the Library shelf.
    EXPECT_EQ(listed(first), QStringLiteral("F B A"));
    EXPECT_EQ(listed(second), QStringLiteral("F B A"));
    EXPECT_EQ(first.listReadsStarted() - firstBefore, 1u);
    EXPECT_EQ(second.listReadsStarted() - secondBefore, 1u);

    const quint64 before = first.listReadsStarted();
    first.setSidebarSelection(SidebarSelection::shelf(Shelf::Archive));
    store->reload();
    first.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    store->reload();
    EXPECT_EQ(listed(first), QStringLiteral("F E D C B A"));
    EXPECT_EQ(first.listReadsStarted() - before, 1u);
}

// Opening a large library lists its first clips ahead of the rest: the
// window shows them (with their tags, ratings and values) while the whole
// list is read, then the whole list. Later reloads show whole lists only.
TEST_F(BrowserStateReloadTest, AFirstListShowsItsHeadWhileTheRestIsRead)
{
    openFixtureLibrary();
    // More clips on the Library shelf than a head holds, copies of A.
    addCopiesOfClipA(BrowserState::kListHeadSize + 200);
    execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) "
                           "SELECT id, %1 FROM mediaItem WHERE id LIKE 'G%'")
                .arg(mountain));
    BrowserState &window = addBrowser();

    struct Shown
    {
        qsizetype size;
        bool reloading, read;
        EntryList items;
        QHash<QString, QList<qint64>> tags;
    };
    QList<Shown> shown;
    QObject::connect(&window, &BrowserState::itemsChanged, &window, [&]() {
        if (!window.items().isEmpty())
            shown.append({window.items().size(), window.isReloading(), window.hasReadList(), window.items(), {}});
    });
    // The maps follow the list they go with.
    QObject::connect(&window, &BrowserState::tagIDsByItemChanged, &window, [&]() {
        if (!shown.isEmpty())
            shown.last().tags = window.tagIDsByItem();
    });
    store->close();
    store->open(libraryPath);
    waitForReload(window);
    const qsizetype whole = window.items().size();
    ASSERT_GT(whole, BrowserState::kListHeadSize);
    ASSERT_EQ(shown.size(), 2);
    const Shown &head = shown.first();
    EXPECT_EQ(head.size, BrowserState::kListHeadSize);
    EXPECT_TRUE(head.reloading);
    EXPECT_FALSE(head.read) << "an empty head would have shown the empty-row message";
    for (qsizetype i = 0; i < head.size; ++i) {
        const QString id = window.items()[i].id();
        ASSERT_EQ(head.items[i].id(), id) << i;
        EXPECT_EQ(head.items[i], window.items()[i]) << id.toStdString();
        EXPECT_EQ(head.tags.value(id), window.tagIDsByItem().value(id)) << id.toStdString();
    }
    EXPECT_EQ(shown.last().size, whole);
    EXPECT_FALSE(shown.last().reloading);
    EXPECT_TRUE(shown.last().read);

    shown.clear();
    window.setSortOrder(sortBy(ClipSortKey::Kind::Name, true));
    waitForReload(window);
    ASSERT_EQ(shown.size(), 1) << "a reload of a list already read showed a head";
    EXPECT_EQ(shown.first().size, whole);
}

// At open the first page and the sidebar counts are read side by side;
// the bulk work (the indexes' pass, the stored vectors, the embedder) waits
// for the whole list, so none of it competes with the reads the window
// shows.
TEST_F(BrowserStateReloadTest, AtOpenTheBulkWorkWaitsForTheWholeList)
{
    openFixtureLibrary();
    addCopiesOfClipA(BrowserState::kListHeadSize + 200);
    BrowserState &window = addBrowser();
    store->close();

    QStringList events;
    QObject::connect(&window, &BrowserState::itemsChanged, &window, [&]() {
        if (!window.items().isEmpty())
            events.append(window.isReloading() ? QStringLiteral("page") : QStringLiteral("whole list"));
    });
    QObject::connect(&window, &BrowserState::sidebarCountsChanged, &window, [&]() {
        if (window.sidebarCounts().all > 0)
            events.append(QStringLiteral("counts"));
    });
    // The window's read is settled before its list is published, and the
    // bulk work may start in between.
    embedder->onPrepare = [&]() {
        events.append(window.isReloading() ? QStringLiteral("bulk work while the list is read")
                                           : QStringLiteral("bulk work"));
    };
    store->open(libraryPath);
    waitForReload(window);
    ASSERT_TRUE(waitUntil([&]() {
        return events.contains(QStringLiteral("counts")) && events.filter(QStringLiteral("bulk work")).size() > 0;
    }));
    const auto at = [&](const char *event) { return events.indexOf(QString::fromLatin1(event)); };
    const QString order = events.join(QStringLiteral(", "));
    EXPECT_EQ(events.filter(QStringLiteral("page")).size(), 1) << order.toStdString();
    EXPECT_GT(at("bulk work"), at("page")) << order.toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("whole list"))) << order.toStdString();
    EXPECT_EQ(window.sidebarCounts().all, BrowserState::kListHeadSize + 206);
    embedder->onPrepare = nullptr;
}
