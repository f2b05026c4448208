// Republishing after changes, the library-changed notice and live filter
// pruning.
#include "Store/LibraryStoreFixture.h"

#include "Harness/PrivateBus.h"
#include "Library/LibraryChangeNotice.h"
#include "Query/ClipQuery.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Support/AppSettings.h"
#include "Support/WorkPool.h"

#include <QDBusConnection>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

using namespace frondel;
using namespace frondel::test;

namespace {

// Given in UTC, so the value is the same whatever time zone the tests run in. dateCondition()
// passes it as both of the dates that the condition takes.
const QDateTime kDay = QDateTime::fromSecsSinceEpoch(1704067200, QTimeZone::utc()); // 2024-01-01

// Builds the condition that pruning acts on: the tag ids in the set may stop existing between two
// reads of the catalog. A null fieldId gives a condition that isn't tied to one property.
FilterNode tagCondition(std::optional<qint64> fieldId, QSet<qint64> tagIDs)
{
    return FilterNode::tags(fieldId, FilterNode::TagMode::AnyOf, std::move(tagIDs));
}

// Names no tag and no property, so deleting those can't make it void. The pruning tests put it
// beside a doomed tag condition to see that the rest of a group survives.
FilterNode dateCondition()
{
    return FilterNode::date(FilterNode::DateField::Imported, FilterNode::DateOp::OnOrAfter, kDay, kDay);
}

// Wraps one node as the whole predicate of a window. A window without a filter is written as
// ActiveFilters with an empty predicate instead, as the table of pruning cases does.
ActiveFilters filterBy(const FilterNode &node)
{
    return ActiveFilters{node};
}

// The mode decides which store events concern the window: Fuzzy and Includes make it follow the
// word index, Meaning makes it follow the vectors. A text of nothing but white space counts as no
// condition in either case.
ActiveFilters textFilter(FilterNode::TextMode mode, const QString &text)
{
    return filterBy(FilterNode::text(FilterNode::TextTarget::prose(), mode, text));
}

// The tests change the database behind the store's back, through addClip(), renameClip() and
// execute(), then call one store method and compare what came out: the signals and browser calls
// in the shared log, in order, and the words in the fuzzy index. Work done on the pool takes
// effect when its answer lands on the GUI thread, so the state before a waitFor call and the state
// after it are both worth checking.
class LibraryStorePublishingTest : public LibraryStoreFixture
{
protected:
    // The closing takeLog() throws away what opening itself logged, so each test's first
    // comparison starts from an empty log. It has to come after the wait, or signals from work
    // still under way would land in the test's own log.
    void openLibrary()
    {
        makeStore();
        store->open(makeLibrary());
        waitForOpenWork();
        takeLog();
    }

    // Opens a library holding clips of these names, with the fuzzy index
    // built over them; their ids, in order.
    QStringList openLibraryWithIndexedClips(const QStringList &names)
    {
        // The clips are added after the opening and the store isn't told of them, which is why the
        // index has to be rebuilt by hand before the ids are of use to a test.
        openLibrary();
        QStringList ids;
        for (const QString &name : names)
            ids.append(addClip(name));
        // EXPECT is used for the wait because a function that returns a value can't hold a
        // googletest ASSERT, which returns nothing. A failed wait therefore marks the test as
        // failed but still hands back the ids.
        store->rebuildFuzzyIndex();
        EXPECT_TRUE(waitForFuzzyIndex());
        return ids;
    }

    // Counts the store's fuzzyIndexChanged() from now on.
    int &countIndexChanges()
    {
        // The count lives on the heap and is owned by both the slot and m_counts. The returned
        // reference so stays good until the fixture goes, even if the store and its connection go
        // first, and growing the vector moves the pointers but not the numbers.
        auto count = std::make_shared<int>(0);
        QObject::connect(store.get(), &LibraryStore::fuzzyIndexChanged, store.get(), [count]() { ++*count; });
        m_counts.push_back(count);
        return *count;
    }

    // Keeps the numbers behind the references that countIndexChanges() has handed out; clearing it
    // during a test could leave those references dangling.
    std::vector<std::shared_ptr<int>> m_counts;

    // Gives the property whose tags are displayed by their bare name, such as "Beach", where a tag
    // of another property is shown as "Zeta: calm".
    qint64 looseTagsField()
    {
        return database()->write([](Connection &c) { return Field::tagsFieldId(c); });
    }

    // Changes the row alone. The index keeps the old words until refreshFuzzyEntries() or a
    // rebuild reads the row again, and the tests use that gap to tell old text from new.
    void renameClip(const QString &id, const QString &name)
    {
        database()->write(
            [&](Connection &c) { c.execute(QStringLiteral("UPDATE mediaItem SET name = ? WHERE id = ?"), name, id); });
    }

    // Returns the words held for the clip's name, in lower case, as in "Harbour wall" giving
    // "harbour" and "wall". An absent clip gives a marker with brackets rather than an empty list,
    // so a clip that was dropped can't be mistaken for one whose name has no words.
    QStringList indexedWords(const QString &id)
    {
        const auto entries = store->fuzzyIndex().entries(id);
        if (!entries)
            return {QStringLiteral("(not indexed)")};
        return entries->value(FilterNode::TextTarget::name()).words;
    }
};

} // namespace

TEST_F(LibraryStorePublishingTest, TheCatalogIsReadInOrderWithDisplayNames)
{
    openLibrary();
    const qint64 loose = looseTagsField();
    // The negative sort indexes put these three ahead of the properties the library already has.
    // Zeta at -2 comes before Alpha at -1 although its name is later, and Alpha and Beta share -1,
    // so the name settles their order.
    const qint64 zeta = addField(QStringLiteral("Zeta"), QStringLiteral("multiSelect"), -2);
    const qint64 alpha = addField(QStringLiteral("Alpha"), QStringLiteral("singleSelect"), -1);
    addField(QStringLiteral("Beta"), QStringLiteral("boolean"), -1);
    const qint64 calm = addTag(zeta, QStringLiteral("calm"));
    const qint64 apple = addTag(alpha, QStringLiteral("apple"));
    // The capital letter matters: "B" is byte 0x42 and "a" is 0x61, so byte order gives Beach,
    // apple, calm, where an order that ignores case would put apple first.
    const qint64 beach = addTag(loose, QStringLiteral("Beach"));
    // Inserted with 'b view' first, so finding 'A view' at the front shows that the list isn't
    // simply in the order of insertion.
    execute(QStringLiteral("INSERT INTO savedView (name, createdAt) VALUES ('b view', '2024-01-01 00:00:00.000'), "
                           "('A view', '2024-01-01 00:00:00.000')"));

    store->reloadCatalog();
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("store.catalogChanged")});
    QStringList fieldNames;
    for (const Field &field : store->fields())
        fieldNames << field.name;
    // Just the first three are compared, since the library's own properties follow them in the
    // list.
    EXPECT_EQ(fieldNames.mid(0, 3), (QStringList{QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Beta")}))
        << "by sortIndex, then name";
    QList<qint64> tagOrder;
    for (const FieldOption &tag : store->tags())
        tagOrder << *tag.id;
    EXPECT_EQ(tagOrder, (QList<qint64>{beach, apple, calm})) << "by name, byte order";
    // An ASSERT, because the next line indexes into the list and must not run on an empty one.
    ASSERT_EQ(store->savedViews().size(), 2);
    EXPECT_EQ(store->savedViews()[0].name, QStringLiteral("A view"));

    EXPECT_EQ(store->tagDisplayNamesByID().value(beach), QStringLiteral("Beach")) << "the loose Tags property";
    EXPECT_EQ(store->tagDisplayNamesByID().value(calm), QStringLiteral("Zeta: calm"));
    EXPECT_EQ(store->tagNamesByID().value(calm), QStringLiteral("calm"));
    EXPECT_EQ(store->tagsByID().value(apple).fieldId, alpha);

    store->reloadCatalog();
    EXPECT_TRUE(takeLog().isEmpty()) << "an unchanged catalog notifies nobody";
}

TEST_F(LibraryStorePublishingTest, AFailedCatalogReadKeepsTheCatalogAndSaysSo)
{
    openLibrary();
    // A copy taken before the failure, to compare with afterwards; the check that it isn't empty
    // keeps two empty lists from passing as a kept catalog.
    const QList<Field> fields = store->fields();
    ASSERT_FALSE(fields.isEmpty());
    // Breaks just one of the reads the catalog needs. The properties could still be read, so the
    // test also shows that a failure in one part leaves the whole catalog as it was.
    execute(QStringLiteral("DROP TABLE savedView"));

    store->reloadCatalog();
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Load Sidebar"));
    EXPECT_FALSE(store->presentedError()->message.isEmpty());
    EXPECT_EQ(store->fields(), fields);
    // Looks for the one signal instead of an empty log, as presenting the error may log something
    // of its own.
    EXPECT_FALSE(takeLog().contains(QStringLiteral("store.catalogChanged")));
}

TEST_F(LibraryStorePublishingTest, ClipCountsRepublishOnlyWhatChanged)
{
    openLibrary();
    const QString clip = addClip(QStringLiteral("Beach"));
    store->reloadClipCounts();
    EXPECT_TRUE(store->isReadingClipCounts());
    EXPECT_TRUE(takeLog().isEmpty()) << "read off the GUI thread: nothing yet";
    // The clip is already in the database, yet the published number stays at its old value until
    // the answer lands.
    EXPECT_EQ(store->clipCount(), 0);
    ASSERT_TRUE(waitForClipCounts());
    // The clip has no description, so the second number goes from 0 to 0 and its signal stays
    // silent. Each number is compared with its own last value.
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("store.clipCountChanged")});

    // The reverse case: the number of clips stays at 1 while the number of described clips goes
    // from 0 to 1, so just the second signal is sent.
    execute(QStringLiteral("UPDATE mediaItem SET description = 'waves'"));
    store->reloadClipCounts();
    ASSERT_TRUE(waitForClipCounts());
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("store.describedClipCountChanged")});
    EXPECT_EQ(store->clipCount(), 1);
    EXPECT_EQ(store->describedClipCount(), 1);

    store->reloadClipCounts();
    ASSERT_TRUE(waitForClipCounts());
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(LibraryStorePublishingTest, ABurstOfCountReadsEndsWithTheLastWritesNumbers)
{
    openLibrary();
    // Each write asks while the read before it may still be under way: the
    // numbers left shown are those after the last write, whichever read
    // lands first.
    for (int i = 0; i < 5; ++i) {
        // Even rounds add a described clip: i = 0, 2 and 4 give the 3 expected below, out of 5
        // clips in all.
        addClip(QStringLiteral("Clip %1").arg(i), i % 2 == 0 ? QStringLiteral("described") : QString());
        store->reloadClipCounts();
    }
    ASSERT_TRUE(waitForClipCounts());
    EXPECT_EQ(store->clipCount(), 5);
    EXPECT_EQ(store->describedClipCount(), 3);
    const QStringList log = takeLog();
    // Requests made while a read is running are gathered into one further read, so five calls may
    // publish the clip count twice at the most. The bound isn't an exact number because it depends
    // on what the first read saw.
    EXPECT_LE(log.count(QStringLiteral("store.clipCountChanged")), 2) << "at most two reads: the first and one after";
}

TEST_F(LibraryStorePublishingTest, CountsReadForALibraryNoLongerOpenNeverPublish)
{
    openLibrary();
    addClip(QStringLiteral("Beach"));
    // This described clip is what would give the old read away: the other library has none, so
    // publishing the first library's numbers would move the described count from 0 to 1 and log
    // its signal.
    addClip(QStringLiteral("Forest"), QStringLiteral("described"));
    store->reloadClipCounts(); // under way when the library changes

    const QString other = makeLibrary(QStringLiteral("other"));
    // Written before the store opens that library, so the count read that opening starts finds
    // this one clip. The expected 1 therefore differs from the 2 of the first library.
    addClip(QStringLiteral("Harbour"), QString(), Library::openOrCreate(other).database());
    store->open(other);
    ASSERT_TRUE(waitForClipCounts());
    EXPECT_EQ(store->clipCount(), 1);
    EXPECT_EQ(store->describedClipCount(), 0);
    EXPECT_EQ(takeLog().count(QStringLiteral("store.describedClipCountChanged")), 0)
        << "the first library's numbers were never shown";
}

TEST_F(LibraryStorePublishingTest, AFailedCountReadShowsZeros)
{
    openLibrary();
    addClip(QStringLiteral("Beach"), QStringLiteral("described"));
    store->reloadClipCounts();
    ASSERT_TRUE(waitForClipCounts());
    // The count has to be 1 first; otherwise the zeros after the failure could just be the values
    // the store started with.
    ASSERT_EQ(store->clipCount(), 1);

    // Makes the count query fail while the database itself stays open. The store then publishes
    // zeros instead of leaving the last good numbers on show, unlike the catalog, which is kept
    // when its read fails.
    execute(QStringLiteral("ALTER TABLE mediaItem RENAME TO mediaItemGone"));
    store->reloadClipCounts();
    ASSERT_TRUE(waitForClipCounts());
    EXPECT_EQ(store->clipCount(), 0);
    EXPECT_EQ(store->describedClipCount(), 0);
    EXPECT_FALSE(store->presentedError().has_value()) << "no alert for the counts";
}

TEST_F(LibraryStorePublishingTest, ReloadRaisesTheRevisionThenReloadsEveryBrowserInOrder)
{
    openLibrary();
    addBrowser(QStringLiteral("A"));
    addBrowser(QStringLiteral("B"));
    // The revision goes up before the first browser reloads, so a browser that looks at it during
    // its reload finds the new number. The browsers follow in the order they were added.
    store->reload();
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.revisionChanged"), QStringLiteral("A.reload"),
                                       QStringLiteral("B.reload")}));
}

TEST_F(LibraryStorePublishingTest, RefreshedEntriesReloadTheBrowsersOnlyUnderATextFilter)
{
    const QStringList clips = openLibraryWithIndexedClips({QStringLiteral("Beach"), QStringLiteral("Forest")});
    const QString clip = clips[0], gone = clips[1];
    FakeBrowser &a = addBrowser(QStringLiteral("A"));
    FakeBrowser &b = addBrowser(QStringLiteral("B"));
    // A tag condition alone gives no cause to reload when words change. This window is here to
    // show that once another window filters by text, all the windows reload, this one included.
    b.presetFilters(filterBy(tagCondition(std::nullopt, {1})));
    // Writes the signal into the same log as the browsers' calls, which is what lets the order
    // between them be compared further down.
    QObject::connect(store.get(), &LibraryStore::fuzzyEntriesRefreshed, store.get(),
                     [this]() { log << QStringLiteral("store.fuzzyEntriesRefreshed"); });

    renameClip(clip, QStringLiteral("Harbour"));
    // With no clips to read there is no work to start, so the store doesn't even pass through its
    // refreshing state.
    store->refreshFuzzyEntries({});
    EXPECT_FALSE(store->isRefreshingFuzzyEntries());
    EXPECT_TRUE(takeLog().isEmpty()) << "an empty set does nothing";

    // The words are read off the GUI thread: the index has the old ones
    // until the read lands.
    store->refreshFuzzyEntries({clip});
    EXPECT_TRUE(store->isRefreshingFuzzyEntries());
    // Holds for certain because the answer needs a turn of the event loop to land, and none has
    // run since the refresh was asked for.
    EXPECT_EQ(indexedWords(clip), QStringList{QStringLiteral("beach")});
    ASSERT_TRUE(waitForFuzzyIndex());
    EXPECT_EQ(indexedWords(clip), QStringList{QStringLiteral("harbour")});
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("store.fuzzyEntriesRefreshed")}) << "no window filters by text";

    // A blank text is no text condition.
    a.presetFilters(textFilter(FilterNode::TextMode::Fuzzy, QStringLiteral(" \n")));
    store->refreshFuzzyEntries({clip});
    ASSERT_TRUE(waitForFuzzyIndex());
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("store.fuzzyEntriesRefreshed")});

    a.presetFilters(textFilter(FilterNode::TextMode::Fuzzy, QStringLiteral("harb")));
    // The row goes without the store hearing of it. The refresh below asks for two clips, but its
    // read finds a document for one of them.
    execute(QStringLiteral("DELETE FROM mediaItem WHERE id = '") + gone + QStringLiteral("'"));
    store->refreshFuzzyEntries({clip, gone});
    EXPECT_TRUE(takeLog().isEmpty()) << "no reload before the index has the words";
    ASSERT_TRUE(waitForFuzzyIndex());
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.fuzzyEntriesRefreshed"),
                                       QStringLiteral("store.revisionChanged"), QStringLiteral("A.reload"),
                                       QStringLiteral("B.reload")}))
        << "the index first, then one reload of every browser";
    // A refresh replaces the entries it has documents for and doesn't treat a missing document as
    // a deletion. Taking entries out is the work of deleteItems() or of a rebuild.
    EXPECT_EQ(indexedWords(gone), QStringList{QStringLiteral("forest")}) << "a deleted clip's entry is left alone";

    // The open windows filter by fuzzy text and by a tag, and neither depends on the vectors.
    store->meaningIndexChanged();
    EXPECT_TRUE(takeLog().isEmpty()) << "no window holds a meaning condition";
}

TEST_F(LibraryStorePublishingTest, TwoQuickEditsOfAClipLeaveTheSecondTextIndexed)
{
    const QString clip = openLibraryWithIndexedClips({QStringLiteral("Beach")}).front();

    // The second edit is asked before the first one's read has landed.
    renameClip(clip, QStringLiteral("Harbour"));
    // This read may see Harbour or already Meadow, depending on when the pool gets to it. The
    // second one is asked after the second write, so it sees Meadow for certain, and its answer
    // has to win in whichever order they land.
    store->refreshFuzzyEntries({clip});
    renameClip(clip, QStringLiteral("Meadow"));
    store->refreshFuzzyEntries({clip});
    ASSERT_TRUE(waitForFuzzyIndex());
    EXPECT_EQ(indexedWords(clip), QStringList{QStringLiteral("meadow")});
}

// The reads of refreshes land in whatever order the pool finishes them; the
// answers are landed by hand here, each carrying the text its read saw.
TEST_F(LibraryStorePublishingTest, ALateAnswerNeverPutsBackOlderText)
{
    const QStringList clips = openLibraryWithIndexedClips({QStringLiteral("Beach"), QStringLiteral("Forest")});
    const QString clip = clips[0], other = clips[1];
    // Stands in for what a read would deliver, with text chosen by the test and not taken from the
    // database. An answer can so be made older or newer at will, while the clip's row still says
    // Beach.
    const auto answer = [](const QString &id, const QString &name) {
        SemanticDocument document;
        document.name = name;
        document.filename = name + QStringLiteral(".mov");
        std::vector<FuzzyIndex::PreparedClip> prepared;
        prepared.push_back(FuzzyIndex::prepare(id, document));
        return prepared;
    };
    using Access = LibraryStoreTestAccess;

    // Two reads of one clip: whichever lands last, the newer one's text stays.
    for (const bool newerFirst : {true, false}) {
        SCOPED_TRACE(newerFirst ? "the newer read lands first" : "the reads land in order");
        // The value returned marks the read, and the order in which reads begin decides which is
        // newer. The order of landing is what the two rounds vary: in both of them Meadow has to
        // stay and Harbour has to give way.
        const quint64 older = Access::beginFuzzyRead(*store, {clip});
        const quint64 newer = Access::beginFuzzyRead(*store, {clip});
        if (newerFirst) {
            Access::landFuzzyRead(*store, newer, {clip}, answer(clip, QStringLiteral("Meadow")));
            Access::landFuzzyRead(*store, older, {clip}, answer(clip, QStringLiteral("Harbour")));
        } else {
            Access::landFuzzyRead(*store, older, {clip}, answer(clip, QStringLiteral("Harbour")));
            Access::landFuzzyRead(*store, newer, {clip}, answer(clip, QStringLiteral("Meadow")));
        }
        EXPECT_EQ(indexedWords(clip), QStringList{QStringLiteral("meadow")});
        // An answer that was discarded still ends its read; otherwise the store would look busy
        // for ever after an overtaken refresh.
        EXPECT_FALSE(store->isRefreshingFuzzyEntries());
        // Brings the index back to the database's Beach before the next round. Without this, the
        // meadow left by the first round would satisfy the second one even if nothing landed in
        // it.
        renameClip(clip, QStringLiteral("Beach"));
        store->rebuildFuzzyIndex();
        ASSERT_TRUE(waitForFuzzyIndex());
    }

    // A read of two clips, overtaken for one of them: the other still takes
    // its answer.
    const quint64 both = Access::beginFuzzyRead(*store, {clip, other});
    // Begun after the read of the pair, so it is the newer one for this clip, while the pair's
    // read remains the newest for the other clip.
    const quint64 one = Access::beginFuzzyRead(*store, {clip});
    Access::landFuzzyRead(*store, one, {clip}, answer(clip, QStringLiteral("Meadow")));
    std::vector<FuzzyIndex::PreparedClip> pair = answer(clip, QStringLiteral("Harbour"));
    pair.push_back(answer(other, QStringLiteral("Pier")).front());
    // Whether an answer is out of date is judged clip by clip. Harbour is dropped because the
    // newer read has landed Meadow, and Pier from the very same answer is taken.
    Access::landFuzzyRead(*store, both, {clip, other}, std::move(pair));
    EXPECT_EQ(indexedWords(clip), QStringList{QStringLiteral("meadow")});
    EXPECT_EQ(indexedWords(other), QStringList{QStringLiteral("pier")});

    // A rebuild begun after the read reads what the read was for, or newer.
    const quint64 beforeRebuild = Access::beginFuzzyRead(*store, {clip});
    renameClip(clip, QStringLiteral("Lagoon"));
    store->rebuildFuzzyIndex();
    // (The read begun by hand is still running: only the build is waited for.)
    ASSERT_TRUE(waitUntil([this]() { return !store->isBuildingFuzzyIndex(); }));
    // Lands last and is still refused: a rebuild counts as a newer read of every clip, just as a
    // newer refresh does for the clips it names.
    Access::landFuzzyRead(*store, beforeRebuild, {clip}, answer(clip, QStringLiteral("Harbour")));
    EXPECT_EQ(indexedWords(clip), QStringList{QStringLiteral("lagoon")});

    // A clip deleted after its read began stays out of the index.
    ASSERT_TRUE(writeFile(store->library()->originalsPath() + QStringLiteral("/2024/01/") + other
                              + QStringLiteral(".mov"),
                          "movie"));
    const quint64 beforeDelete = Access::beginFuzzyRead(*store, {other});
    // Takes the clip's entry out while its read is still out. Landing the answer as usual would
    // bring back a clip that no longer exists, and searches would go on finding it.
    store->deleteItems({other});
    ASSERT_FALSE(store->presentedError());
    Access::landFuzzyRead(*store, beforeDelete, {other}, answer(other, QStringLiteral("Pier")));
    EXPECT_EQ(indexedWords(other), QStringList{QStringLiteral("(not indexed)")});
    EXPECT_FALSE(store->isRefreshingFuzzyEntries());
}

// A bulk edit refreshes clip by clip: a window that filters by text reloads
// once, when the last of the reads has landed, not once per read.
TEST_F(LibraryStorePublishingTest, ReadsLandingOneByOneReloadTheBrowsersOnce)
{
    const QStringList clips = openLibraryWithIndexedClips({QStringLiteral("Beach"), QStringLiteral("Forest")});
    const QString first = clips[0], second = clips[1];
    FakeBrowser &a = addBrowser(QStringLiteral("A"));
    a.presetFilters(textFilter(FilterNode::TextMode::Fuzzy, QStringLiteral("harbour")));
    const auto answer = [](const QString &id, const QString &name) {
        SemanticDocument document;
        document.name = name;
        std::vector<FuzzyIndex::PreparedClip> prepared;
        prepared.push_back(FuzzyIndex::prepare(id, document));
        return prepared;
    };
    using Access = LibraryStoreTestAccess;

    const quint64 one = Access::beginFuzzyRead(*store, {first});
    // Both reads begin before either lands, so the first landing finds another one still out.
    // Begun one after the other, each would be the last of its batch and cause its own reload.
    const quint64 two = Access::beginFuzzyRead(*store, {second});
    Access::landFuzzyRead(*store, one, {first}, answer(first, QStringLiteral("Harbour")));
    // The words go into the index with each landing; it is the reload that is held back. A search
    // made in between already finds the first clip.
    EXPECT_EQ(indexedWords(first), QStringList{QStringLiteral("harbour")});
    EXPECT_EQ(a.count(QStringLiteral("reload")), 0) << "another read is still on its way";
    Access::landFuzzyRead(*store, two, {second}, answer(second, QStringLiteral("Harbour wall")));
    EXPECT_EQ(indexedWords(second), (QStringList{QStringLiteral("harbour"), QStringLiteral("wall")}));
    EXPECT_EQ(a.count(QStringLiteral("reload")), 1);
}

// A reload's read scores a copy of the index that shares its tables: the
// refreshed entries wait until the copy is let go (changing the index under
// it would copy every table on the GUI thread), or at most a second.
TEST_F(LibraryStorePublishingTest, RefreshedEntriesWaitWhileACopyOfTheIndexIsHeld)
{
    const QString clip = openLibraryWithIndexedClips({QStringLiteral("Beach")}).front();

    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "the copy is let go" : "the copy is held too long");
        // Copying shares the tables and makes isShared() true, as a reload's read does with its
        // own copy. It is held by pointer so that it can be let go in the middle of a round.
        auto held = std::make_unique<FuzzyIndex>(store->fuzzyIndex());
        ASSERT_TRUE(store->fuzzyIndex().isShared());
        // Read anew in each round, since the first one leaves its words behind: beach before the
        // first round, harbour before the second.
        const QStringList before = indexedWords(clip);
        const QString renamed = letGo ? QStringLiteral("Harbour") : QStringLiteral("Meadow");
        renameClip(clip, renamed);
        store->refreshFuzzyEntries({clip});
        // The read lands and waits, a turn at a time.
        workPool().waitForDone();
        // With the pool idle the answer is already queued, so these turns deliver it and give the
        // store many chances to put it in. That it still hasn't done so shows that it waits for
        // the copy and not for the read.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        EXPECT_TRUE(store->isRefreshingFuzzyEntries());
        EXPECT_EQ(indexedWords(clip), before);
        // One round ends the wait by freeing the shared tables, the other by moving the test's
        // clock on by the longest wait of one second. In the second the index is changed while it
        // is still shared, so it has to part from the copy first.
        if (letGo)
            held.reset();
        else
            scheduler.advance(std::chrono::seconds(1));
        ASSERT_TRUE(waitForFuzzyIndex());
        EXPECT_EQ(indexedWords(clip), QStringList{renamed.toLower()});
        // Holds in the second round alone, where the copy is still alive: its words must be those
        // from before the change, or a search running on it would see the index alter underneath.
        if (held) {
            EXPECT_EQ(held->entries(clip)->value(FilterNode::TextTarget::name()).words, before)
                << "the copy kept what it had";
        }
    }
}

TEST_F(LibraryStorePublishingTest, ARefreshOfALibraryClosedWhileItReadsPutsNothingIn)
{
    const QString clip = openLibraryWithIndexedClips({QStringLiteral("Beach")}).front();
    int refreshed = 0;
    QObject::connect(store.get(), &LibraryStore::fuzzyEntriesRefreshed, store.get(), [&refreshed]() { ++refreshed; });

    // The read runs (or has run) on the pool; its answer lands only after
    // the close and the next open, in the other library's store.
    renameClip(clip, QStringLiteral("Harbour"));
    // No turn of the event loop is asked for between this and the close, so the answer is still
    // outstanding when the library it belongs to goes.
    store->refreshFuzzyEntries({clip});
    store->close();
    const QString other = makeLibrary(QStringLiteral("other"));
    // Added before the store opens this library, so the build that opening starts finds it. It
    // also gives the index something to hold: an empty index would say less about which library it
    // belongs to.
    const QString kept = addClip(QStringLiteral("Meadow"), QString(), Library::openOrCreate(other).database());
    store->open(other);
    ASSERT_TRUE(waitForFuzzyIndex());
    // The stale answer is dropped whole, so the signal isn't sent either. Listeners would
    // otherwise act on a refresh that never touched this library.
    EXPECT_EQ(refreshed, 0);
    EXPECT_EQ(indexedWords(clip), QStringList{QStringLiteral("(not indexed)")}) << "nothing of the closed library";
    EXPECT_EQ(indexedWords(kept), QStringList{QStringLiteral("meadow")});
    EXPECT_EQ(store->fuzzyIndex().clipCount(), 1);
}

TEST_F(LibraryStorePublishingTest, AMeaningChangeReloadsOnlyTheBrowsersThatSearchByMeaning)
{
    openLibrary();
    FakeBrowser &a = addBrowser(QStringLiteral("A"));
    FakeBrowser &b = addBrowser(QStringLiteral("B"));
    FakeBrowser &c = addBrowser(QStringLiteral("C"));
    a.presetFilters(textFilter(FilterNode::TextMode::Fuzzy, QStringLiteral("beach")));
    // The meaning condition sits inside a group beside a date, so the store has to look through
    // the whole tree of conditions and not just at the top node.
    b.presetFilters(filterBy(FilterNode::group(
        FilterNode::GroupOp::All,
        {dateCondition(), FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Meaning,
                                           QStringLiteral("calm sea"))})));
    // White space alone asks for nothing by meaning, so this window has no cause to reload, though
    // its mode is Meaning.
    c.presetFilters(textFilter(FilterNode::TextMode::Meaning, QStringLiteral("  ")));
    const int revision = store->revision();

    store->meaningIndexChanged();
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("B.reload")});
    // Changed vectors concern these windows alone. A higher revision would announce that the
    // library's content had changed.
    EXPECT_EQ(store->revision(), revision);
}

TEST_F(LibraryStorePublishingTest, AFuzzyRebuildWaitsForTheLastCallOfABurst)
{
    const QString clip = openLibraryWithIndexedClips({QStringLiteral("Beach")}).front();
    FakeBrowser &a = addBrowser(QStringLiteral("A"));
    // Includes counts as a text filter as well, so this window has to reload once the rebuilt
    // index is in place.
    a.presetFilters(textFilter(FilterNode::TextMode::Includes, QStringLiteral("har")));
    renameClip(clip, QStringLiteral("Harbour"));

    // The calls fall at 0, 100, 200, 300 and 400 ms and the loop ends at 500 ms. If the wait ran
    // from the first call, the rebuild would already have begun at 400 ms.
    for (int i = 0; i < 5; ++i) {
        store->scheduleFuzzyRebuild();
        scheduler.advance(std::chrono::milliseconds(100));
    }
    // The fifth call was 100 ms ago.
    scheduler.advance(std::chrono::milliseconds(299));
    // The clock now stands at 799 ms, which is 399 ms after the last call: one millisecond short
    // of the 400 ms pause.
    EXPECT_EQ(indexedWords(clip), QStringList{QStringLiteral("beach")});
    EXPECT_EQ(a.count(QStringLiteral("reload")), 0);

    // Reaches 800 ms, and the rebuild starts. Starting is all it does here, since the build runs
    // on the pool and the words change when its result lands.
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(store->isBuildingFuzzyIndex());
    EXPECT_EQ(a.count(QStringLiteral("reload")), 0) << "not before the rebuilt index is in place";
    ASSERT_TRUE(waitForFuzzyIndex());
    EXPECT_EQ(indexedWords(clip), QStringList{QStringLiteral("harbour")});
    EXPECT_EQ(a.count(QStringLiteral("reload")), 1);

    // Goes well past the pause once more, so that a timer left over from one of the earlier calls
    // would show itself as a second reload.
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(a.count(QStringLiteral("reload")), 1) << "one rebuild for the whole burst";
}

TEST_F(LibraryStorePublishingTest, AnExternalChangeRefreshesEverythingInOrder)
{
    openLibrary();
    const QString root = store->library()->rootPath();
    const qint64 loose = looseTagsField();
    const qint64 gone = addTag(loose, QStringLiteral("gone"));
    // The store has to know the tag before it is deleted. Otherwise the catalog read after the
    // deletion would equal the one read at opening, and no catalogChanged would be sent.
    store->reloadCatalog();
    FakeBrowser &a = addBrowser(QStringLiteral("A"));
    a.presetFilters(filterBy(FilterNode::group(FilterNode::GroupOp::All, {tagCondition(loose, {gone}), dateCondition()})));
    // Added without telling the store, so both the clip count and the index entry checked at the
    // end can come from nothing but the external reload.
    const QString clip = addClip(QStringLiteral("Harbour"));
    takeLog();

    // What the command-line tool does: a tag deleted, a preference changed.
    execute(QStringLiteral("DELETE FROM fieldOption WHERE id = ") + QString::number(gone));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/settings.jsonc"), "{\"skimming\": false}\n"));

    store->reloadAfterExternalChange();
    // The order carries the dependencies: the catalog is renewed before the windows' filters are
    // pruned against what is gone, and the windows reload with the pruned filter. The window
    // reloads twice, once because its own filter changed and once with the raised revision that
    // goes to all windows.
    EXPECT_EQ(lines(takeLog()), lines({
                                    QStringLiteral("store.prefsChanged"),
                                    QStringLiteral("store.catalogChanged"),
                                    QStringLiteral("A.reloadCounts"),
                                    QStringLiteral("A.setFilters"),
                                    QStringLiteral("A.reload"),
                                    QStringLiteral("store.revisionChanged"),
                                    QStringLiteral("A.reload"),
                                }));
    // The counts are read on the pool, so their signal lands after the log was compared above and
    // isn't part of that list.
    ASSERT_TRUE(waitForClipCounts());
    EXPECT_EQ(store->clipCount(), 1);
    EXPECT_FALSE(store->prefs().skimming);
    EXPECT_EQ(AppSettings::current(), store->prefs());
    // The group stays with the date condition as its one child; it isn't folded into a bare
    // condition.
    EXPECT_EQ(a.filters(), filterBy(FilterNode::group(FilterNode::GroupOp::All, {dateCondition()})));
    ASSERT_TRUE(waitForFuzzyIndex());
    EXPECT_TRUE(store->fuzzyIndex().entries(clip).has_value()) << "the fuzzy index was rebuilt";
}

TEST_F(LibraryStorePublishingTest, EditsMadeWhileTheIndexIsBuiltSurviveItsResult)
{
    openLibrary();
    const QString renamed = addClip(QStringLiteral("Beach"));
    const QString deleted = addClip(QStringLiteral("Forest"));
    const QString kept = addClip(QStringLiteral("Meadow"));
    // A clip is deleted only with its original.
    ASSERT_TRUE(writeFile(store->library()->originalsPath() + QStringLiteral("/2024/01/") + deleted
                              + QStringLiteral(".mov"),
                          "movie"));
    store->rebuildFuzzyIndex();
    ASSERT_TRUE(waitForFuzzyIndex());
    // Counting starts after the first build, so the number checked below covers the second build
    // and the edits made around it.
    const int &changes = countIndexChanges();

    // The build reads and builds before the edits; its result waits in the
    // queue while they are made. The rename's refresh lands meanwhile (by
    // hand: a real read's answer would queue behind the build's result).
    store->rebuildFuzzyIndex();
    // Waits for the pool's part of the build and leaves the result undelivered. From here on the
    // result is fixed with beach, forest and meadow in it, and each later edit has to be carried
    // over onto it.
    LibraryStoreTestAccess::waitForIndexWork(*store);
    renameClip(renamed, QStringLiteral("Harbour"));
    const quint64 read = LibraryStoreTestAccess::beginFuzzyRead(*store, {renamed});
    std::vector<FuzzyIndex::PreparedClip> answer;
    // The answer is made as a real read makes it, from the documents in the database, so it
    // carries the new name that the build came too early to see.
    for (const ClipDocument &document : database()->read(
             [&](Connection &c) { return ClipQuery::semanticDocuments(QSet<QString>{renamed}, c); }))
        answer.push_back(FuzzyIndex::prepare(document.id, document.document));
    LibraryStoreTestAccess::landFuzzyRead(*store, read, {renamed}, std::move(answer));
    store->deleteItems({deleted});
    ASSERT_FALSE(store->presentedError());
    // Shows the index before the build's result lands. The same words are checked again after
    // that, when the index they were put into has been replaced.
    EXPECT_EQ(indexedWords(renamed), QStringList{QStringLiteral("harbour")}) << "the index in place is edited at once";

    ASSERT_TRUE(waitForFuzzyIndex());
    // Putting the build's result in place sends the signal once. The refresh and the deletion
    // change entries without sending it, or the number would be higher.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(indexedWords(renamed), QStringList{QStringLiteral("harbour")});
    EXPECT_EQ(indexedWords(deleted), QStringList{QStringLiteral("(not indexed)")});
    EXPECT_EQ(indexedWords(kept), QStringList{QStringLiteral("meadow")});
    // Three clips were built and one of them was deleted meanwhile, which leaves two. A result put
    // in place as it was would give three.
    EXPECT_EQ(store->fuzzyIndex().clipCount(), 2);
}

// A deletion of many clips landing while a build's result waits: the
// result leaves them out, an edit of one of them made before the deletion
// goes with it, one that brings a clip back after it stays; the same with
// no build under way. Each case ends with the hidden entries dropped.
TEST_F(LibraryStorePublishingTest, ManyClipsRemovedDuringABuildStayOutButAClipBackAfterwardsStays)
{
    for (const bool building : {true, false}) {
        SCOPED_TRACE(building ? "a build under way" : "no build");
        openLibrary();
        const QString kept = addClip(QStringLiteral("Meadow"));
        QSet<QString> removed;
        for (int i = 0; i < 2100; ++i)
            removed.insert(addClip(QStringLiteral("Beach")));
        store->rebuildFuzzyIndex();
        ASSERT_TRUE(waitForFuzzyIndex());
        if (building) {
            // The second build has read all the clips before any is removed, so its result holds
            // every one of them and has to be corrected when it lands.
            store->rebuildFuzzyIndex();
            LibraryStoreTestAccess::waitForIndexWork(*store);
        }
        // A set has no order to rely on, so these are simply two different clips from those to be
        // removed. Both are in the set passed to the removal; what sets them apart is which side
        // of it their edit falls on.
        auto it = removed.cbegin();
        const QString editedBefore = *it++, back = *it++;
        // Carries a complete refresh of one clip, from beginning to landing, so each call has a
        // definite place before or after the removal.
        const auto land = [this](const QString &id, const QString &name) {
            const quint64 read = LibraryStoreTestAccess::beginFuzzyRead(*store, {id});
            std::vector<FuzzyIndex::PreparedClip> answer;
            answer.push_back(FuzzyIndex::prepare(id, SemanticDocument{.name = name}));
            LibraryStoreTestAccess::landFuzzyRead(*store, read, {id}, std::move(answer));
        };
        land(editedBefore, QStringLiteral("Forest"));
        LibraryStoreTestAccess::removeFuzzyEntries(*store, removed);
        // The removed entries are hidden first and dropped later, yet the count already leaves
        // them out: 2101 clips less 2100 gives 1.
        EXPECT_EQ(store->fuzzyIndex().clipCount(), 1) << "gone for every search at once";
        land(back, QStringLiteral("Harbour"));

        // The hidden entries are dropped by further work on the pool, so the wait has to go on
        // past the build and the refreshes until none are left. Finishing the pool's work in each
        // try lets its answers come in on the next turn.
        ASSERT_TRUE(waitUntil([this]() {
            workPool().waitForDone();
            return !store->isBuildingFuzzyIndex() && !store->isRefreshingFuzzyEntries()
                   && !store->fuzzyIndex().hasHidden();
        }));
        // The kept clip and the one brought back. Replaying every edit without regard to the
        // removal would give 3, and dropping all edits of removed clips would give 1.
        EXPECT_EQ(store->fuzzyIndex().clipCount(), 2);
        EXPECT_EQ(indexedWords(kept), QStringList{QStringLiteral("meadow")});
        EXPECT_EQ(indexedWords(back), QStringList{QStringLiteral("harbour")});
        EXPECT_EQ(indexedWords(editedBefore), QStringList{QStringLiteral("(not indexed)")});
        store->close();
    }
}

// One read of every document feeds both indexes. The words equal an index
// built from the documents as they are; the vector run embeds only the texts
// that changed and the new clip's, keeps the stored rows of unchanged texts
// and leaves nothing of a deleted clip.
TEST_F(LibraryStorePublishingTest, OnePassOverTheDocumentsFeedsBothIndexes)
{
    openLibrary();
    // "clip/target" -> "updatedAt hash" of every stored vector.
    const auto storedRows = [this]() {
        return database()->read([](Connection &c) {
            QMap<QString, QString> rows;
            c.forEach(QStringLiteral("SELECT clipId, target, updatedAt, textHash FROM clipEmbedding"),
                      [&](const Statement &s) {
                          rows.insert(s.text(0) + QLatin1Char('/') + s.text(1), s.text(2) + QLatin1Char(' ') + s.text(3));
                      });
            return rows;
        });
    };
    // The vector run starts after its pause.
    const auto settled = [this](const std::function<bool()> &also) {
        return waitUntil([&]() {
            scheduler.advance(EmbeddingIndexer::kReconcileDelay);
            return !store->isBuildingFuzzyIndex()
                   && store->embeddings().status().kind == EmbeddingIndexer::Status::Kind::Ready && also();
        });
    };
    const qint64 notes = addField(QStringLiteral("Notes"), QStringLiteral("text"));
    const QString unchanged = addClip(QStringLiteral("Beach walk"), QStringLiteral("gulls over the sand"));
    const QString changed = addClip(QStringLiteral("Forest"), QStringLiteral("quiet path"));
    const QString deleted = addClip(QStringLiteral("Meadow"));
    execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, textValue) VALUES ('%1', %2, 'tide pools')")
                .arg(unchanged)
                .arg(notes));
    store->rebuildFuzzyIndex();
    // Nine rows: prose, name, description and the Notes field for the first clip, prose, name and
    // description for the second, and prose and name for the third, which has no description.
    ASSERT_TRUE(settled([&]() { return storedRows().size() == 9; }));
    const QMap<QString, QString> before = storedRows();

    // Another process edits, deletes and imports; the pass finds out.
    scheduler.advance(std::chrono::hours(1));
    // Changes two texts at once, since the prose is made of the name and the description: "Forest.
    // quiet path" becomes "Forest. fallen leaves". The name's own text stays as it was.
    execute(QStringLiteral("UPDATE mediaItem SET description = 'fallen leaves' WHERE id = '%1'").arg(changed));
    execute(QStringLiteral("DELETE FROM mediaItem WHERE id = '%1'").arg(deleted));
    const QString added = addClip(QStringLiteral("Harbour"));
    store->rebuildFuzzyIndex();
    // Waits for a row of the new clip, which can't have come from the first run. The count of rows
    // would not do as a sign, because it is 9 both before and after.
    ASSERT_TRUE(settled([&]() { return storedRows().contains(added + QStringLiteral("/prose")); }));
    const QMap<QString, QString> after = storedRows();

    const QString field = QStringLiteral("field:") + QString::number(notes);
    for (const QString &target : {QStringLiteral("prose"), QStringLiteral("name"), QStringLiteral("description"), field})
        EXPECT_EQ(after.value(unchanged + QLatin1Char('/') + target), before.value(unchanged + QLatin1Char('/') + target)) << qPrintable(target);
    EXPECT_EQ(after.value(changed + QStringLiteral("/name")), before.value(changed + QStringLiteral("/name")));
    // Checks the hash against the new text as well as the difference from before, so a row
    // rewritten with some other text would not pass.
    for (const auto &[target, text] : {std::pair{QStringLiteral("description"), QStringLiteral("fallen leaves")},
                                       std::pair{QStringLiteral("prose"), QStringLiteral("Forest. fallen leaves")}}) {
        const QString row = after.value(changed + QLatin1Char('/') + target);
        EXPECT_NE(row, before.value(changed + QLatin1Char('/') + target)) << qPrintable(target);
        EXPECT_TRUE(row.endsWith(EmbeddingIndexer::textHash(text))) << qPrintable(target);
    }
    EXPECT_TRUE(after.contains(added + QStringLiteral("/name")));
    // The keys begin with the clip's id, so this catches a leftover row for whichever of its texts
    // it was.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        EXPECT_FALSE(it.key().startsWith(deleted)) << qPrintable(it.key());
    // Four rows for the unchanged clip, three for the changed one and two for the new one, which
    // take the place of the two the deleted clip had.
    EXPECT_EQ(after.size(), 9);

    // Built from scratch over all the documents, as the null set of ids asks for. Equality with it
    // shows that feeding the vectors from the same read costs the word index nothing.
    const FuzzyIndex fresh = FuzzyIndex::build(
        database()->read([](Connection &c) { return ClipQuery::semanticDocuments(std::nullopt, c); }));
    EXPECT_TRUE(store->fuzzyIndex() == fresh);
    // "leafs" is misspelt on purpose: the match has to come from the fuzzy comparison with the new
    // description, and from that clip alone.
    EXPECT_EQ(store->fuzzyIndex().matches(QStringLiteral("fallen leafs"), FilterNode::TextTarget::prose(),
                                          FuzzyIndex::kBrowserThreshold)
                  .keys(),
              QList<QString>{changed});
}

TEST_F(LibraryStorePublishingTest, OnlyTheNewestBuildOfTheOpenLibraryIsPutInPlace)
{
    openLibrary();
    const QString clip = addClip(QStringLiteral("Beach"));
    const int &changes = countIndexChanges();

    // A build superseded by a newer one, its result already queued.
    store->rebuildFuzzyIndex();
    // Leaves the first build finished but undelivered, so its result, which still says beach, is
    // in the queue when the newer build is asked for.
    LibraryStoreTestAccess::waitForIndexWork(*store);
    renameClip(clip, QStringLiteral("Harbour"));
    store->rebuildFuzzyIndex();
    ASSERT_TRUE(waitForFuzzyIndex());
    EXPECT_EQ(changes, 1) << "the older result was dropped";
    EXPECT_EQ(indexedWords(clip), QStringList{QStringLiteral("harbour")});

    // A build of a library closed meanwhile, then another library opened.
    store->rebuildFuzzyIndex();
    LibraryStoreTestAccess::waitForIndexWork(*store);
    store->close();
    // Closing empties the index at once, without waiting for the build that belongs to the closed
    // library.
    EXPECT_FALSE(store->isFuzzyIndexReady());
    EXPECT_EQ(store->fuzzyIndex().clipCount(), 0);
    store->open(makeLibrary(QStringLiteral("other")));
    ASSERT_TRUE(waitForFuzzyIndex());
    EXPECT_TRUE(store->isFuzzyIndexReady());
    // One more than before, for the other library's own build. The result of the closed library's
    // build adds nothing, as it is dropped when it arrives.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(indexedWords(clip), QStringList{QStringLiteral("(not indexed)")}) << "nothing of the closed library";
}

TEST_F(LibraryStorePublishingTest, PruningTakesOutOnlyConditionsOnWhatIsGone)
{
    openLibrary();
    const qint64 loose = looseTagsField();
    const qint64 mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"));
    const qint64 approved = addField(QStringLiteral("Approved"), QStringLiteral("boolean"));
    const qint64 keep = addTag(loose, QStringLiteral("keep"));
    const qint64 gone = addTag(loose, QStringLiteral("gone"));
    const qint64 calm = addTag(mood, QStringLiteral("calm"));
    // A group whose one condition will be void. It serves both as a live filter, which pruning
    // removes entirely, and as a saved view's filter, which has to stay as it is.
    const FilterNode onlyGone = FilterNode::group(FilterNode::GroupOp::All, {tagCondition(loose, {gone})});
    execute(QStringLiteral("INSERT INTO savedView (name, createdAt, predicate) VALUES ('v', '2024-01-01 00:00:00.000', '")
            + QString::fromUtf8(onlyGone.toJsonText()) + QStringLiteral("')"));

    struct Case
    {
        // Names both the browser and the trace, so a failure tells which filter it came from.
        const char *name;
        std::optional<FilterNode> before;
        std::optional<FilterNode> after; // equal to `before`: left alone
    };
    // Refers to things that all go on existing, and through an any-group with a boolean property,
    // so that pruning is seen to leave other kinds of node alone.
    const FilterNode existing = FilterNode::group(
        FilterNode::GroupOp::Any, {tagCondition(loose, {keep}), FilterNode::boolean(approved, BoolFilterState::Yes)});
    // The cases cover how far a loss reaches. A group that loses its last child becomes no filter
    // at all, a group with another child keeps that child, and a condition on the tags keep and
    // gone keeps its place with just the first.
    const Case cases[] = {
        {"the only tag of an all-group", onlyGone, std::nullopt},
        {"existing things only", existing, existing},
        {"a tag of a deleted property and a date",
         FilterNode::group(FilterNode::GroupOp::All, {tagCondition(mood, {calm}), dateCondition()}),
         FilterNode::group(FilterNode::GroupOp::All, {dateCondition()})},
        {"tags partly gone", tagCondition(loose, {keep, gone}), tagCondition(loose, {keep})},
        {"no filter", std::nullopt, std::nullopt},
    };
    // One browser for each case, added in the same order, which is what lets the checks below pair
    // browsers[i] with cases[i].
    for (const Case &c : cases) {
        FakeBrowser &browser = addBrowser(QString::fromLatin1(c.name));
        browser.presetFilters(ActiveFilters{c.before});
    }

    execute(QStringLiteral("DELETE FROM fieldOption WHERE id = ") + QString::number(gone));
    execute(QStringLiteral("DELETE FROM field WHERE id = ") + QString::number(mood));
    // The catalog is renewed before the pruning, the same order that an external change goes
    // through.
    store->reloadCatalog();
    store->pruneLivePredicates();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        FakeBrowser &browser = *browsers[i];
        EXPECT_EQ(browser.filters().predicate, c.after);
        // A window whose filter is unchanged must get no call at all, since setting an equal
        // filter would still cost it a reload. The others get the new filter first and reload with
        // it.
        const QStringList expectedCalls = c.after == c.before
                                              ? QStringList()
                                              : QStringList{QStringLiteral("setFilters"), QStringLiteral("reload")};
        EXPECT_EQ(browser.calls(), expectedCalls);
    }
    const std::optional<QString> stored = database()->read(
        [](Connection &c) { return c.scalarText(QStringLiteral("SELECT predicate FROM savedView WHERE name = 'v'")); });
    // Compared as text, so even a rewrite with the same meaning would show. Pruning is for the
    // open windows' filters and doesn't touch the database.
    EXPECT_EQ(stored, QString::fromUtf8(onlyGone.toJsonText())) << "saved views keep their stored filter";
}

// --- The library-changed notice on a private session bus ---------------------------

using frondel::test::PrivateBus;

TEST_F(LibraryStorePublishingTest, TheNoticeReloadsOnlyForTheOpenLibrarysResolvedPath)
{
    // A bus of the test's own keeps notices from other programs on the session bus from raising
    // the revision.
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
    QDBusConnection storeConnection = bus.connect(QStringLiteral("store"));
    ASSERT_TRUE(storeConnection.isConnected());
    // Sender and receiver get separate connections, so the notices travel over the bus as they do
    // between two processes.
    QDBusConnection tool = bus.connect(QStringLiteral("tool"));
    ASSERT_TRUE(tool.isConnected());

    // The library is opened through a symbolic link: the store compares the
    // notice with the resolved path.
    const QString library = makeLibrary();
    const QString link = makeTempDir(QStringLiteral("links")) + QStringLiteral("/Library Link");
    ASSERT_TRUE(QFile::link(library, link));
    const QString other = makeLibrary(QStringLiteral("other"));
    makeStore(QStringLiteral("store"));
    store->open(link);
    addBrowser(QStringLiteral("A"));
    const QString resolved = Library::resolvedPath(link);
    ASSERT_EQ(resolved, Library::resolvedPath(library));
    // Gives the bus time to take up the store's connection before anything is posted, since a
    // notice sent too early could be missed.
    PrivateBus::settle(storeConnection);

    const int revision = store->revision();
    // Each path is wrong in its own way: another library, the link the library was opened by, and
    // the resolved path with a slash at its end. The last two lead to the open library, yet the
    // comparison is with the exact resolved text.
    for (const QString &path : {other, link, resolved + QStringLiteral("/")})
        ASSERT_TRUE(LibraryChangeNotice::post(path, tool));
    // One sender's messages arrive in order: the last one marks the end.
    ASSERT_TRUE(LibraryChangeNotice::post(resolved, tool));
    // Since the matching notice was sent last, a change of revision means the three before it have
    // been dealt with too. Had one of them caused a reload, it would show in the exact number
    // below.
    ASSERT_TRUE(waitUntil([&] { return store->revision() != revision; }));
    // The condition is never met, so this simply runs the event loop for the given 200 ms.
    waitUntil([] { return false; }, 200); // nothing further is on its way
    EXPECT_EQ(store->revision(), revision + 1) << "only the notice with the resolved path reloads";

    store->close();
    // Read after the close, so a revision raised by closing itself would not be taken for an
    // effect of the notice.
    const int closedRevision = store->revision();
    ASSERT_TRUE(LibraryChangeNotice::post(resolved, tool));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(store->revision(), closedRevision) << "no library open: nothing to reload";
}
