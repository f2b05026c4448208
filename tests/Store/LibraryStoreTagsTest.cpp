// Tag operations of the store: the rows each leaves, its failures and the
// republishing it runs.
#include "Store/LibraryStoreEditFixture.h"

#include "Support/Scheduler.h"

using namespace frondel;
using namespace frondel::test;

namespace {

// A new library holds the loose Tags property (id 1) and Rating (id 2).
constexpr qint64 kLooseTags = 1;
constexpr qint64 kRating = 2;

// Gives each test an open library with a multi-select property Mood (calm), a single-select
// property Shot (wide, close) and two clips that carry no tag. Tests call one store operation,
// then compare the rows it left and the ordered log of what the store announced and what it asked
// of the fake browsers. takeLog() hands over the entries so far and starts afresh, so a call
// before the operation drops those of the preparation.
class LibraryStoreTagsTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
        mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"), 3);
        shot = addField(QStringLiteral("Shot"), QStringLiteral("singleSelect"), 4);
        calm = addTag(mood, QStringLiteral("calm"));
        wide = addTag(shot, QStringLiteral("wide"));
        close = addTag(shot, QStringLiteral("close"));
        beach = addClip(QStringLiteral("Beach"));
        city = addClip(QStringLiteral("City"));
        settle();
    }

    // Each row reads as "fieldId|name", in the order the tags were made.
    QStringList tagRows() const { return rows(QStringLiteral("SELECT fieldId, name FROM fieldOption ORDER BY id")); }

    qint64 mood = 0;
    qint64 shot = 0;
    qint64 calm = 0;
    qint64 wide = 0;
    qint64 close = 0;
    QString beach;
    QString city;
};

TEST_F(LibraryStoreTagsTest, AddTagLinksTheTagOfThatNameAndTouchesTheClips)
{
    addBrowser(QStringLiteral("A"));
    // City is moved off the starting status 'new' while Beach stays on it, so one call shows both
    // outcomes.
    setStatusRaw(city, QStringLiteral("ready"));

    // Surrounding blanks find the existing tag; nothing new is created.
    store->addTag(QStringLiteral(" \tcalm "), {beach, city}, mood);
    EXPECT_EQ(tagsOf(beach), QStringList{QStringLiteral("Mood:calm")});
    EXPECT_EQ(tagsOf(city), QStringList{QStringLiteral("Mood:calm")});
    EXPECT_EQ(status(beach), QStringLiteral("draft"));
    EXPECT_EQ(status(city), QStringLiteral("ready")) << "only new becomes draft";
    // Linking a tag that exists changes counts and clips but not the list of tags, so no
    // catalogChanged appears here. It does below, where "Calm" is created.
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("A.reloadCounts"), QStringLiteral("store.revisionChanged"),
                                       QStringLiteral("A.reload")}));
    // The fuzzy index is not ready at once, so it has to be waited for before its entries can be
    // asked for.
    ASSERT_TRUE(waitForFuzzyIndex());
    EXPECT_TRUE(store->fuzzyIndex().entries(beach).has_value()) << "the clips' fuzzy entries were refreshed";

    // Letter case makes another tag.
    store->addTag(QStringLiteral("Calm"), {beach}, mood);
    EXPECT_EQ(tagsOf(beach), (QStringList{QStringLiteral("Mood:Calm"), QStringLiteral("Mood:calm")}));
    EXPECT_TRUE(log.contains(QStringLiteral("store.catalogChanged")));
}

TEST_F(LibraryStoreTagsTest, AddTagWithoutPropertyUsesTheLooseTagsPropertyMakingItWhenMissing)
{
    store->addTag(QStringLiteral("sunset"), {beach});
    EXPECT_EQ(tagsOf(beach), QStringList{QStringLiteral("Tags:sunset")});

    // The property is removed by plain SQL and the catalog is not reloaded, so the store has to
    // notice by itself that it is missing.
    execute(QStringLiteral("DELETE FROM field WHERE id = %1").arg(kLooseTags));
    store->addTag(QStringLiteral("dusk"), {city});
    EXPECT_EQ(tagsOf(city), QStringList{QStringLiteral("Tags:dusk")});
    // The property made anew carries the role as well as the name, and the role is what
    // tagsField() looks for first.
    EXPECT_EQ(rows(QStringLiteral("SELECT role FROM field WHERE name = 'Tags'")), QStringList{QStringLiteral("tags")});
}

TEST_F(LibraryStoreTagsTest, SingleSelectPropertiesKeepOneTagPerClip)
{
    store->addTag(QStringLiteral("wide"), {beach}, shot);
    store->addTag(QStringLiteral("close"), {beach}, shot);
    // The second tag replaces the first instead of failing or standing beside it.
    EXPECT_EQ(tagsOf(beach), QStringList{QStringLiteral("Shot:close")});

    // Dropping two tags of one single-select property leaves one of them.
    store->applyDropTagging({city}, {wide, close}, std::nullopt);
    // Which of the two tags stays is left open; only their number is fixed.
    EXPECT_EQ(tagsOf(city).size(), 1);
}

TEST_F(LibraryStoreTagsTest, RemoveTagTouchesOnlyTheClipsThatCarriedIt)
{
    link(beach, calm);
    addBrowser(QStringLiteral("A"));

    // City is passed in without carrying the tag. Its status has to stay 'new', while Beach, which
    // loses a link, becomes 'draft'.
    store->removeTag(tagRecord(calm), {beach, city});
    EXPECT_TRUE(tagsOf(beach).isEmpty());
    EXPECT_EQ(status(beach), QStringLiteral("draft"));
    EXPECT_EQ(status(city), QStringLiteral("new"));
    EXPECT_EQ(tagRows().size(), 3) << "the tag itself stays";
    EXPECT_TRUE(takeLog().contains(QStringLiteral("A.reload")));
}

TEST_F(LibraryStoreTagsTest, AFailedRemovalIsReportedAndRepublishesNothing)
{
    link(beach, calm);
    addBrowser(QStringLiteral("A"));
    // Makes deletes from the link table fail with the "disk on fire" text that the message is
    // checked for below.
    failWrites(QStringLiteral("mediaFieldOption"), QStringLiteral("DELETE"));

    store->removeTag(tagRecord(calm), {beach});
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Remove Tag"));
    EXPECT_TRUE(errorMessage().contains(QStringLiteral("disk on fire")));
    EXPECT_EQ(tagsOf(beach), QStringList{QStringLiteral("Mood:calm")});
    // The clip must not count as edited when its link is still there, so the status change may not
    // outlast the failed delete.
    EXPECT_EQ(status(beach), QStringLiteral("new"));
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.presentedErrorChanged")}));
}

TEST_F(LibraryStoreTagsTest, CreateTagOfATakenNameIsNoErrorButRepublishes)
{
    addBrowser(QStringLiteral("A"));
    store->createTag(QStringLiteral("calm"), mood, QStringLiteral("x"));
    EXPECT_EQ(tagRows().size(), 3);
    EXPECT_FALSE(store->presentedError());
    // No tag was made, so neither the catalog nor the clips are announced as changed; the browser
    // is merely told to count again.
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("A.reloadCounts")}));

    // Without a property the tag goes to the loose Tags property. Name and description both lose
    // the blanks and line breaks around them.
    store->createTag(QStringLiteral(" rain "), std::nullopt, QStringLiteral("\n wet \n"));
    EXPECT_EQ(rows(QStringLiteral("SELECT fieldId, name, description FROM fieldOption WHERE name = 'rain'")),
              QStringList{QStringLiteral("%1|rain|wet").arg(kLooseTags)});
}

TEST_F(LibraryStoreTagsTest, RenameTag)
{
    addBrowser(QStringLiteral("A"));
    const qint64 storm = addTag(mood, QStringLiteral("storm"));

    // The same name, or only blanks: nothing at all.
    for (const QString &name : {QStringLiteral("calm"), QStringLiteral(" calm "), QStringLiteral(" \t ")}) {
        store->renameTag(tagRecord(calm), name);
        EXPECT_TRUE(takeLog().isEmpty()) << name.toStdString();
    }

    // Trimmed, this is the name of another tag in the same property. The rename is refused and
    // both tags keep their names; joining them is left to mergeTags(). The message quotes the
    // trimmed name.
    store->renameTag(tagRecord(calm), QStringLiteral(" storm "));
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Rename Tag"));
    EXPECT_EQ(errorMessage(), QStringLiteral("A tag named “storm” may already exist."));
    EXPECT_EQ(tagRecord(calm).name, QStringLiteral("calm"));
    EXPECT_EQ(tagRecord(storm).name, QStringLiteral("storm"));
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.presentedErrorChanged")}));

    // Adding tags and clips may have left tasks waiting already, so the check below counts just
    // the one that the rename adds.
    const int pending = scheduler.pendingCount();
    store->renameTag(tagRecord(calm), QStringLiteral("serene"));
    EXPECT_EQ(tagRecord(calm).name, QStringLiteral("serene"));
    // A rename changes what tags are called, not which clips carry them, so there is no
    // revisionChanged and no reload of the clips.
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.catalogChanged"), QStringLiteral("A.reloadCounts")}));
    EXPECT_EQ(scheduler.pendingCount(), pending + 1) << "a fuzzy rebuild is scheduled";
}

TEST_F(LibraryStoreTagsTest, UpdateTag)
{
    execute(QStringLiteral("UPDATE fieldOption SET colorHex = '#112233', description = 'quiet' WHERE id = %1").arg(calm));
    const qint64 flag = addField(QStringLiteral("Usable"), QStringLiteral("boolean"), 5);
    // A tag of the same name in another property is allowed. It is there to stand in the way of
    // the move tried below.
    addTag(kLooseTags, QStringLiteral("calm"));

    // An unchanged record writes nothing; an absent description is kept.
    store->updateTag(tagRecord(calm), QStringLiteral("calm "), mood, QStringLiteral("#112233"));
    EXPECT_TRUE(takeLog().isEmpty());

    // Moving onto a taken name in another property fails without merging.
    store->updateTag(tagRecord(calm), QStringLiteral("calm"), kLooseTags, std::nullopt);
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Save Tag"));
    EXPECT_EQ(tagRecord(calm).fieldId, mood);
    // Clears the error of the refused move, and the takeLog() after it drops the entry this makes,
    // so the next check sees only its own call.
    store->setPresentedError(std::nullopt);

    // Never into a property that holds values: nothing would show the tag.
    takeLog();
    store->updateTag(tagRecord(calm), QStringLiteral("calm"), flag, std::nullopt);
    EXPECT_EQ(tagRecord(calm).fieldId, mood);
    // An empty log also means that no error was presented: this move is ignored silently, unlike
    // the one onto a taken name.
    EXPECT_TRUE(takeLog().isEmpty());

    store->updateTag(tagRecord(calm), QStringLiteral("still"), mood, std::nullopt, QStringLiteral(" hushed\n"));
    const FieldOption edited = tagRecord(calm);
    EXPECT_EQ(edited.name, QStringLiteral("still"));
    // The two optional values work differently. A colour of nullopt clears the '#112233' set
    // above, whereas a description left out is kept, as the first call showed; one that is given
    // replaces the old text, trimmed.
    EXPECT_EQ(edited.colorHex, std::nullopt);
    EXPECT_EQ(edited.description, QStringLiteral("hushed"));
}

TEST_F(LibraryStoreTagsTest, SetColorWritesOrClearsTheListedTags)
{
    store->setColor(QStringLiteral("#FF0000"), {calm, wide});
    // The sign ∅ is how rows() shows NULL: the tag that was not listed stays without a colour.
    EXPECT_EQ(rows(QStringLiteral("SELECT id, colorHex FROM fieldOption ORDER BY id")),
              (QStringList{QStringLiteral("%1|#FF0000").arg(calm), QStringLiteral("%1|#FF0000").arg(wide),
                           QStringLiteral("%1|∅").arg(close)}));
    store->setColor(std::nullopt, {calm});
    EXPECT_EQ(tagRecord(calm).colorHex, std::nullopt);
    EXPECT_EQ(store->tagsByID().value(calm).colorHex, std::nullopt) << "the catalog was re-read";
}

TEST_F(LibraryStoreTagsTest, DeleteTagSendsItsWindowsToTheLibraryShelfAndPrunesFilters)
{
    link(beach, calm);
    FakeBrowser &showing = addBrowser(QStringLiteral("A"));
    FakeBrowser &filtering = addBrowser(QStringLiteral("B"));
    showing.setSidebarSelection(SidebarSelection::tag(calm));
    // Browser B filters by the tag and by a status, so it shows that pruning takes out one
    // condition and not the whole filter.
    filtering.presetFilters(ActiveFilters{FilterNode::group(
        FilterNode::GroupOp::All, {FilterNode::tags(mood, FilterNode::TagMode::AnyOf, {calm}),
                                   FilterNode::status(FilterNode::MatchOp::Equals, ClipStatus::New)})});
    takeLog();

    store->deleteTag(tagRecord(calm));
    EXPECT_TRUE(tagsOf(beach).isEmpty()) << "its links go with it";
    // The order matters here. A leaves the tag before the catalog is announced without it, and B's
    // filter is pruned before the clips are announced as changed. A reloads twice, once for its
    // new selection and once for the new revision.
    EXPECT_EQ(lines(takeLog()), lines({
                                    QStringLiteral("A.setSidebarSelection"),
                                    QStringLiteral("A.reload"),
                                    QStringLiteral("store.catalogChanged"),
                                    QStringLiteral("A.reloadCounts"),
                                    QStringLiteral("B.reloadCounts"),
                                    QStringLiteral("B.setFilters"),
                                    QStringLiteral("B.reload"),
                                    QStringLiteral("store.revisionChanged"),
                                    QStringLiteral("A.reload"),
                                    QStringLiteral("B.reload"),
                                }));
    EXPECT_EQ(showing.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    // The tag condition listed nothing but the deleted tag, so it goes entirely. The group stays a
    // group, even with a single condition left in it.
    EXPECT_EQ(filtering.filters().predicate,
              FilterNode::group(FilterNode::GroupOp::All,
                                {FilterNode::status(FilterNode::MatchOp::Equals, ClipStatus::New)}));
}

TEST_F(LibraryStoreTagsTest, DeleteTagsRemovesEveryListedTag)
{
    FakeBrowser &a = addBrowser(QStringLiteral("A"));
    FakeBrowser &b = addBrowser(QStringLiteral("B"));
    a.setSidebarSelection(SidebarSelection::tag(close));
    b.setSidebarSelection(SidebarSelection::tag(calm));

    store->deleteTags({wide, close});
    EXPECT_EQ(tagRows(), QStringList{QStringLiteral("%1|calm").arg(mood)});
    EXPECT_EQ(a.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    // The tag this window shows was not deleted, so its selection stays; only a window on a
    // deleted tag falls back to the Library shelf.
    EXPECT_EQ(b.sidebarSelection(), SidebarSelection::tag(calm));
}

TEST_F(LibraryStoreTagsTest, MergeTagsMovesTheLinksToTheKeptTag)
{
    const qint64 quiet = addTag(kLooseTags, QStringLiteral("quiet"));
    // Beach carries both tags and City just the one to be merged away. Moving the links blindly
    // would give Beach the kept tag twice.
    link(beach, calm);
    link(beach, quiet);
    link(city, quiet);
    FakeBrowser &a = addBrowser(QStringLiteral("A"));
    a.setSidebarSelection(SidebarSelection::tag(quiet));
    takeLog();

    // The kept tag among the given ones is merged into nothing.
    store->mergeTags({tagRecord(calm), tagRecord(quiet)}, tagRecord(calm));
    EXPECT_EQ(tagsOf(beach), QStringList{QStringLiteral("Mood:calm")}) << "one link, not two";
    EXPECT_EQ(tagsOf(city), QStringList{QStringLiteral("Mood:calm")});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM fieldOption WHERE id = %1").arg(quiet)),
              QStringList{QStringLiteral("0")});
    // A window on the merged tag follows it to the kept one, whereas deleting a tag sends its
    // windows to the Library shelf.
    EXPECT_EQ(a.sidebarSelection(), SidebarSelection::tag(calm));
    const QStringList logged = takeLog();
    EXPECT_FALSE(logged.contains(QStringLiteral("A.setFilters"))) << "merging prunes no filter";
    EXPECT_EQ(logged.last(), QStringLiteral("A.reload"));

    // With the kept tag taken out of the list nothing is left to merge, so nothing is written or
    // announced.
    store->mergeTags({tagRecord(calm)}, tagRecord(calm));
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(LibraryStoreTagsTest, ApplyDropTagging)
{
    addBrowser(QStringLiteral("A"));
    // No tags and no rating still marks the clips edited.
    store->applyDropTagging({beach}, {}, std::nullopt);
    EXPECT_EQ(status(beach), QStringLiteral("draft"));
    // The counts come last here, after the reload, whereas addTag() asks for them first.
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.revisionChanged"), QStringLiteral("A.reload"),
                                       QStringLiteral("A.reloadCounts")}));

    const QString values = QStringLiteral("SELECT mediaItemId, fieldId, intValue FROM mediaFieldValue");
    store->applyDropTagging({city}, {calm, 9999}, 0);
    EXPECT_EQ(tagsOf(city), QStringList{QStringLiteral("Mood:calm")}) << "a missing tag is skipped";
    EXPECT_TRUE(rows(values).isEmpty()) << "a rating of 0 writes nothing";

    store->applyDropTagging({city}, {}, 4);
    // The rating is stored as a number under the Rating property, and it is written even when no
    // tags are dropped with it.
    EXPECT_EQ(rows(values), QStringList{QStringLiteral("%1|%2|4").arg(city).arg(kRating)});

    // Without a scale property the rating is ignored.
    execute(QStringLiteral("DELETE FROM field WHERE id = %1").arg(kRating));
    // The rows were changed behind the store's back, so the catalog has to be read again before
    // the store knows that Rating is gone.
    store->reloadCatalog();
    store->applyDropTagging({beach}, {}, 5);
    // The query covers all clips, so this also shows that City's earlier 4 went away together with
    // its property.
    EXPECT_TRUE(rows(values).isEmpty());
    EXPECT_FALSE(store->presentedError());
}

TEST_F(LibraryStoreTagsTest, AFailedDropWritesNoRating)
{
    // Fails the link insert, so that the rating and the status change of the same drop can be seen
    // to stay out with it.
    failWrites(QStringLiteral("mediaFieldOption"), QStringLiteral("INSERT"));
    store->applyDropTagging({beach}, {calm}, 5);
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Apply Tags"));
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM mediaFieldValue")).isEmpty());
    EXPECT_EQ(status(beach), QStringLiteral("new"));
}

TEST_F(LibraryStoreTagsTest, TagIDsAnswerForEveryAskedClip)
{
    link(beach, calm);
    link(beach, wide);
    // Clips without tags and ids that belong to no clip both get an empty set, so a caller finds
    // an entry for whatever it asked for.
    const QHash<QString, QSet<qint64>> expected{{beach, {calm, wide}}, {city, {}}, {QStringLiteral("gone"), {}}};
    EXPECT_EQ(store->tagIDs({beach, city, QStringLiteral("gone")}), expected);
    EXPECT_TRUE(store->tagIDs({}).isEmpty());
}

TEST_F(LibraryStoreTagsTest, TagsFieldPrefersTheRoleThenTheName)
{
    ASSERT_TRUE(store->tagsField());
    EXPECT_EQ(store->tagsField()->id, kLooseTags);

    // Takes away the role but leaves the name, so the second way of finding the property is used.
    // Renaming it to 'Labels' below closes that way too, and no property is found.
    execute(QStringLiteral("UPDATE field SET role = NULL WHERE id = %1").arg(kLooseTags));
    store->reloadCatalog();
    EXPECT_EQ(store->tagsField()->id, kLooseTags) << "by its name";

    execute(QStringLiteral("UPDATE field SET name = 'Labels' WHERE id = %1").arg(kLooseTags));
    store->reloadCatalog();
    EXPECT_EQ(store->tagsField(), std::nullopt);
}

TEST_F(LibraryStoreTagsTest, NothingHappensWithoutALibrary)
{
    store->close();
    // Closing may log entries of its own; they are dropped so that the empty log below speaks for
    // the four calls alone. It rules out a presented error as well.
    takeLog();
    store->addTag(QStringLiteral("x"), {beach});
    store->createTag(QStringLiteral("x"));
    store->deleteTags({calm});
    store->applyDropTagging({beach}, {calm}, 3);
    EXPECT_TRUE(takeLog().isEmpty());
    // Without a library the answer is wholly empty. Not even the asked clip gets an entry, unlike
    // in an open library.
    EXPECT_TRUE(store->tagIDs({beach}).isEmpty());
}

} // namespace
