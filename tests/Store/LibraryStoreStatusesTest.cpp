// Clip statuses, reset, the batch summary and the "has anything" questions.
#include "Store/LibraryStoreEditFixture.h"

#include "Harness/BusyWriter.h"
#include "Store/ClipBatch.h"
#include "Store/ClipProperties.h"

#include <QFileInfo>

using namespace frondel;
using namespace frondel::test;

namespace {

// Builds a clip in memory only. Status and AI state are passed as text, which lets a test use
// words the program does not know, and a missing AI error stays distinct from an empty one.
MediaItem clipRecord(const QString &id, const QString &status, std::optional<QString> aiState = std::nullopt,
                     std::optional<QString> aiError = std::nullopt)
{
    MediaItem clip;
    clip.id = id;
    clip.status = status;
    clip.aiState = std::move(aiState);
    clip.aiError = std::move(aiError);
    return clip;
}

// A QSet has no fixed order, so its ids are sorted before they are compared with a written list.
QStringList sorted(const QSet<QString> &ids)
{
    QStringList list(ids.begin(), ids.end());
    list.sort();
    return list;
}

TEST(ClipBatchTest, SummarisesEachClipIntoItsSets)
{
    // Each clip tests a different mix: "b" and "c" have a known AI state, "d" has an unknown
    // status and AI state, and "e" has an error without any AI state.
    const QList<MediaItem> five{
        clipRecord(QStringLiteral("a"), QStringLiteral("new")),
        clipRecord(QStringLiteral("b"), QStringLiteral("ready"), QStringLiteral("queued")),
        clipRecord(QStringLiteral("c"), QStringLiteral("draft"), QStringLiteral("processing"), QStringLiteral("")),
        clipRecord(QStringLiteral("d"), QStringLiteral("someday"), QStringLiteral("thinking")),
        clipRecord(QStringLiteral("e"), QStringLiteral("archive"), std::nullopt, QStringLiteral("tag: timeout")),
    };
    const ClipBatch batch(five);
    EXPECT_EQ(sorted(batch.all), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(sorted(batch.withAI), (QStringList{"b", "c"}));
    // These are the clips that withAI leaves out; "b" is queued and "c" is processing, so neither
    // may be drafted.
    EXPECT_EQ(sorted(batch.draftable), (QStringList{"a", "d", "e"})) << "an unknown AI state waits for nothing";
    EXPECT_EQ(sorted(batch.notReady), (QStringList{"a", "c", "d", "e"})) << "an unknown status is not ready";
    EXPECT_EQ(sorted(batch.failed), (QStringList{"c", "e"})) << "an empty error is still an error";
    // Five clips give four statuses, because "someday" matches no known status and adds nothing to
    // the set.
    EXPECT_EQ(batch.statuses, (QSet<ClipStatus>{ClipStatus::New, ClipStatus::Ready, ClipStatus::Draft,
                                                 ClipStatus::Archive}));
    EXPECT_EQ(ClipBatch(QList<MediaItem>{}), ClipBatch());

    // Summed up from a list's entries (a whole selection's, where a set
    // that holds every clip shares `all`, and `all` may share the
    // selection's ids): the same sets, whether each holds some clips, all
    // of them or none.
    const QList<QList<MediaItem>> selections{
        five,
        {clipRecord(QStringLiteral("f"), QStringLiteral("ready")), clipRecord(QStringLiteral("g"), QStringLiteral("ready"))},
        {clipRecord(QStringLiteral("h"), QStringLiteral("new"), QStringLiteral("queued"), QStringLiteral("x")),
         clipRecord(QStringLiteral("i"), QStringLiteral("draft"), QStringLiteral("processing"), QStringLiteral("y"))},
        {},
    };
    for (const QList<MediaItem> &clips : selections) {
        EntryList entries;
        QSet<QString> ids;
        for (const MediaItem &clip : clips) {
            LibraryEntry entry;
            entry.clip = clip;
            entries.append(entry);
            ids.insert(clip.id);
        }
        // The batch built from plain clips is the yardstick here, as its sets were checked one by
        // one above; both ways of building from entries must equal it.
        EXPECT_EQ(ClipBatch(entries), ClipBatch(clips)) << clips.size();
        EXPECT_EQ(ClipBatch(entries, ids), ClipBatch(clips)) << clips.size();
    }
}

class LibraryStoreStatusesTest : public LibraryStoreEditFixture
{
protected:
    // The base class has to set up first, and the library must be open before clips and tags can
    // be added. The tests start with one clip that has a name and a description and one that has
    // neither.
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
        beach = addClip(QStringLiteral("Beach"), QStringLiteral("waves"));
        city = addClip(QString(QLatin1String("")));
        // The name is blanked directly in the table, so that this clip has no name whatever
        // addClip stored for it.
        execute(QStringLiteral("UPDATE mediaItem SET name = '' WHERE id = '%1'").arg(city));
        calm = addTag(1, QStringLiteral("calm"));
        settle();
    }

    // Makes both halves of a highlight, the row and a file in its render folder, so that a test
    // can check that a reset removes or keeps the two together. Returns the new highlight's id.
    QString addHighlight(const QString &clipId)
    {
        const QString id = makeRecordId();
        execute(QStringLiteral("INSERT INTO highlight (id, clipId, inSeconds, outSeconds, createdAt) "
                               "VALUES ('%1', '%2', 0, 1, '2024-01-01 00:00:00.000')")
                    .arg(id, clipId));
        EXPECT_TRUE(writeFile(renderOf(id) + QStringLiteral("/render.json"), "{}"));
        return id;
    }
    // `count` drafts copied from the beach clip ("<beach>-<n>"), more than
    // the store writes on the GUI thread; their ids.
    QSet<QString> copiesOfBeach(int count)
    {
        // The recursive part counts from 1 to `count` and is joined to the single beach row,
        // giving one new row per number. With 300, the ids run from "<beach>-1" to "<beach>-300".
        // The path and hash get the number too, so they differ between copies. Counting starts at
        // 1, so `count` must be at least 1: a 0 would still make one copy.
        execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
                               "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, width, height,\n"
                               "  durationSeconds, capturedAt, importedAt, description, name, status)\n"
                               "SELECT id || '-' || i, filename, relativePath || i, fileHash || i, fileSize, width,\n"
                               "  height, durationSeconds, capturedAt, importedAt, 'waves', name, 'draft'\n"
                               "FROM mediaItem, n WHERE id = '%2'")
                    .arg(count)
                    .arg(beach));
        settle();
        QSet<QString> copies;
        // The ids are read back from the table, so the size of the set shows how many copies were
        // really made. The dash in the pattern keeps the beach clip itself out.
        for (const QString &id : rows(QStringLiteral("SELECT id FROM mediaItem WHERE id LIKE '%1-%'").arg(beach)))
            copies.insert(id);
        return copies;
    }
    QString renderOf(const QString &highlightId) const { return libraryPath + QStringLiteral("/renders/") + highlightId; }

    QString beach;
    QString city;
    qint64 calm = 0;
};

TEST_F(LibraryStoreStatusesTest, SetStatus)
{
    addBrowser(QStringLiteral("A"));
    // An empty set of clips is no action at all: no write, no revision and no reload.
    store->setStatus(ClipStatus::Ready, {});
    EXPECT_TRUE(takeLog().isEmpty());

    store->setStatus(ClipStatus::Archive, {beach, city});
    EXPECT_EQ(status(beach), QStringLiteral("archive"));
    EXPECT_EQ(status(city), QStringLiteral("archive"));
    // One call for two clips gives one revision and one round of reloads, not one for each clip.
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.revisionChanged"), QStringLiteral("A.reload"),
                                       QStringLiteral("A.reloadCounts")}));

    failWrites(QStringLiteral("mediaItem"), QStringLiteral("UPDATE"));
    store->setStatus(ClipStatus::Ready, {beach});
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Set Status"));
    EXPECT_EQ(status(beach), QStringLiteral("archive"));
    // After a failed write only the alert is announced. The revision stays as it was and the
    // browser has nothing to reload.
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.presentedErrorChanged")}));
}

// An action on more clips than the store writes on the GUI thread: the
// call returns while another write holds the library's writer, lands on
// every clip once it is free, and a close right after the call still
// leaves every clip changed.
TEST_F(LibraryStoreStatusesTest, AnActionOnManyClipsWritesOffTheGuiThreadAndSurvivesAClose)
{
    // Must stay above the number of clips the store still writes on the GUI thread; with fewer,
    // the call would wait for the held writer and the test would no longer cover the background
    // path.
    constexpr int kCopies = 300;
    const QSet<QString> many = copiesOfBeach(kCopies);
    ASSERT_EQ(many.size(), kCopies);
    // Begins with AND, so it can only be added to a query that already has a WHERE. It limits the
    // count to the copies and leaves out the beach clip.
    const QString inMany = QStringLiteral(" AND id LIKE '%1-%'").arg(beach);

    struct Case
    {
        const char *label;
        std::function<void()> act;
        QString changed; // counts the clips of `many` the action changed
    };
    // Each query must count 0 before its action and all 300 copies after it. That holds only
    // because the loop puts the copies back to draft, described and untagged every time.
    const Case cases[] = {
        {"archived", [&] { store->setStatus(ClipStatus::Archive, many); },
         QStringLiteral("SELECT count(*) FROM mediaItem WHERE status = 'archive'") + inMany},
        {"dropped on a tag", [&] { store->applyDropTagging(many, {calm}, std::nullopt); },
         QStringLiteral("SELECT count(*) FROM mediaFieldOption WHERE optionId = %1 AND mediaItemId LIKE '%2-%'")
             .arg(calm)
             .arg(beach)},
        {"reset to new", [&] { store->reset(many, true); },
         QStringLiteral("SELECT count(*) FROM mediaItem WHERE status = 'new' AND description = ''") + inMany},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from the copies as made.
        execute(QStringLiteral("UPDATE mediaItem SET status = 'draft', description = 'waves' WHERE id LIKE '%1-%'")
                    .arg(beach));
        execute(QStringLiteral("DELETE FROM mediaFieldOption WHERE mediaItemId LIKE '%1-%'").arg(beach));
        settle();
        {
            // Holds the library's only writer until the end of this block. If the action wrote
            // before returning, it would have to wait for the writer; finding it still held
            // afterwards shows that the call came back first.
            BusyWriter busy(database());
            c.act();
            EXPECT_TRUE(busy.isHeld()) << "the call waited for the writer";
            // Reads still work while the writer is held, and they show that no copy has changed
            // yet.
            EXPECT_EQ(rows(c.changed), QStringList{QStringLiteral("0")});
        }
        // Only now is the writer free, so the count is read after the background write has landed.
        ASSERT_TRUE(waitForValueWrites());
        EXPECT_EQ(rows(c.changed), QStringList{QString::number(kCopies)});
        EXPECT_FALSE(store->presentedError());

        // Again, closed at once: the close finishes the write.
        execute(QStringLiteral("UPDATE mediaItem SET status = 'draft', description = 'waves' WHERE id LIKE '%1-%'")
                    .arg(beach));
        execute(QStringLiteral("DELETE FROM mediaFieldOption WHERE mediaItemId LIKE '%1-%'").arg(beach));
        settle();
        // No wait follows this call: the close comes while the write may still be on its way. The
        // count after reopening must be the full 300, so closing may neither drop the write nor
        // cut it short.
        c.act();
        store->close();
        store->open(libraryPath);
        EXPECT_EQ(rows(c.changed), QStringList{QString::number(kCopies)});
        // Lets the work started by reopening finish before the next case changes the same rows.
        waitForOpenWork();
    }
}

// A many-clip action that writes no values (a status, a drop on a tag, a
// reset) lays nothing over the values read while it is on its way: a panel
// whose read lands then shows what its read made of the clips, instead of
// making it again over every clip on the GUI thread. A value write is laid
// over until it lands.
TEST_F(LibraryStoreStatusesTest, OnlyAWriteOfValuesIsLaidOverTheValuesReadMeanwhile)
{
    constexpr int kCopies = 300;
    const QSet<QString> many = copiesOfBeach(kCopies);
    ASSERT_EQ(many.size(), kCopies);
    std::optional<Field> rating;
    // The rating field is looked up by its type instead of by a fixed id. The loop does not stop
    // at a match, so the last scale field in the list is the one used.
    for (const Field &field : store->scalarFields()) {
        if (field.type == FieldType::Scale)
            rating = field;
    }
    ASSERT_TRUE(rating);
    // The value names no clip, because the write takes the clips as a separate set.
    MediaFieldValue four;
    four.fieldId = *rating->id;
    four.intValue = 4;

    struct Case
    {
        const char *label;
        std::function<void()> act;
        bool laidOver;
    };
    // The rating has to come last. Once it lands, the copies hold stored values, and a case after
    // it that expects to read none would find 300.
    const Case cases[] = {
        {"archived", [&] { store->setStatus(ClipStatus::Archive, many); }, false},
        {"dropped on a tag", [&] { store->applyDropTagging(many, {calm}, std::nullopt); }, false},
        {"reset", [&] { store->reset(many, false); }, false},
        {"rated", [&] { store->writeScalarInBackground(*rating, many, four); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        {
            BusyWriter busy(database());
            c.act();
            ASSERT_TRUE(busy.isHeld()) << "the call waited for the writer";
            // True for all four actions, as each has a write under way. Only the next check tells
            // a write of values from the others.
            EXPECT_TRUE(store->isWritingValues());
            EXPECT_EQ(store->hasValuesOnTheirWay(), c.laidOver);
            const QHash<qint64, QList<EffectiveValue>> values = store->fieldValues(many);
            // Nothing is stored yet, so the 300 ratings read in the last case can come only from
            // the write still waiting. In the other cases the read must give none.
            EXPECT_EQ(values.value(*rating->id).size(), c.laidOver ? kCopies : 0);
        }
        ASSERT_TRUE(waitForValueWrites());
        // Once the write has landed the values are in the database, and nothing may be laid over a
        // read any more.
        EXPECT_FALSE(store->hasValuesOnTheirWay());
        EXPECT_FALSE(store->presentedError());
    }
}

// A selection of more clips than one statement names is read in slices:
// every clip is answered for, the clips at the slices' edges keep their
// tags and values, and the value rows come in the clips' order, as from a
// single statement; through the store's reads on the GUI thread and the
// views' read on the pool alike.
TEST_F(LibraryStoreStatusesTest, AReadOfMoreClipsThanOneStatementNamesAnswersForEachClip)
{
    const qsizetype slice = ClipProperties::kIdsPerStatement;
    // Gives two full slices and a third of three ids, so the read has to cross two edges and end
    // on a short slice.
    const QSet<QString> many = copiesOfBeach(int(2 * slice + 3));
    ASSERT_EQ(many.size(), 2 * slice + 3);
    // Sorted, because the value rows are expected in this order and the positions below are meant
    // to fall on the edges of the slices.
    const QStringList ids = sorted(many);
    // Holds an empty set for each untagged clip. The comparison therefore fails if a read leaves
    // such clips out instead of answering with no tags.
    QHash<QString, QSet<qint64>> tags;
    for (const QString &id : ids)
        tags.insert(id, {});
    QList<QPair<QString, qint64>> values;
    // The first and last position of each of the three slices. If a slice held 100 ids, these
    // would be 0, 99, 100, 199, 200 and 202.
    for (const qsizetype at : {qsizetype(0), slice - 1, slice, 2 * slice - 1, 2 * slice, 2 * slice + 2}) {
        link(ids[at], calm);
        tags[ids[at]] = {calm};
        // The remainder plus one keeps the value between 1 and 5: position 0 gives 1, and position
        // 99 would give 5.
        execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, intValue) VALUES ('%1', 2, %2)")
                    .arg(ids[at])
                    .arg(at % 5 + 1));
        // Added in rising position, which makes this list the expected order as well as the
        // expected content.
        values.append({ids[at], at % 5 + 1});
    }
    const auto valuesOf = [](const QList<MediaFieldValue> &rows) {
        QList<QPair<QString, qint64>> read;
        for (const MediaFieldValue &row : rows)
            read.append({row.mediaItemId, row.intValue.value_or(-1)});
        return read;
    };

    EXPECT_EQ(store->tagIDs(many), tags);
    QList<QPair<QString, qint64>> fromStore;
    for (const EffectiveValue &value : store->fieldValues(many).value(2))
        fromStore.append({value.itemId, value.intValue.value_or(-1)});
    EXPECT_EQ(fromStore, values);

    // The same clips read straight from the database without the store; tags and value rows come
    // back together and must match what the store answered.
    const ClipProperties::Held held = ClipProperties::held(*database(), many);
    EXPECT_EQ(held.tagIDs, tags);
    EXPECT_EQ(valuesOf(held.valueRows), values);
}

TEST_F(LibraryStoreStatusesTest, ResetStripsClipsBackToFootage)
{
    // The clip is given something of every kind a reset must clear: a tag, a value, a highlight
    // with its render, an AI state and an AI error.
    link(beach, calm);
    execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, intValue) VALUES ('%1', 2, 4)").arg(beach));
    execute(QStringLiteral("UPDATE mediaItem SET status = 'ready', aiState = 'queued', aiError = 'x' WHERE id = '%1'")
                .arg(beach));
    const QString highlight = addHighlight(beach);
    // A highlight on a clip that is not reset, to show that the reset removes only what belongs to
    // the clips it was given.
    const QString other = addHighlight(city);
    store->rebuildFuzzyIndex();
    addBrowser(QStringLiteral("A"));
    // Throws away the lines logged during the setup, so that the next check sees only what the
    // reset caused.
    takeLog();

    store->reset({beach}, false);
    // Name and description become empty text, while the AI state and error become null, shown as
    // ∅. The status is still "ready" because the flag passed was false.
    EXPECT_EQ(rows(QStringLiteral("SELECT name, description, status, aiState, aiError FROM mediaItem WHERE id = '%1'")
                       .arg(beach)),
              QStringList{QStringLiteral("||ready|∅|∅")});
    EXPECT_TRUE(tagsOf(beach).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM fieldOption WHERE id = %1").arg(calm)),
              QStringList{QStringLiteral("calm")})
        << "the tag itself stays";
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM mediaFieldValue")).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT clipId FROM highlight")), QStringList{city});
    EXPECT_FALSE(QFileInfo::exists(renderOf(highlight)));
    EXPECT_TRUE(QFileInfo::exists(renderOf(other)));
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.revisionChanged"), QStringLiteral("A.reload"),
                                       QStringLiteral("A.reloadCounts")}));
    // The clip counts are worked out after the call returns, so their notice is waited for. The
    // beach clip was the one with a description, so the described count changes.
    ASSERT_TRUE(waitForClipCounts());
    EXPECT_EQ(takeLog().filter(QStringLiteral("ClipCount")), QStringList{QStringLiteral("store.describedClipCountChanged")});

    // With the flag set, the reset also puts the status back to "new".
    store->reset({beach}, true);
    EXPECT_EQ(status(beach), QStringLiteral("new"));
}

TEST_F(LibraryStoreStatusesTest, AFailedResetKeepsEverythingIncludingRenders)
{
    const QString highlight = addHighlight(beach);
    // Makes the update of the clip's own row fail. The highlight row must still be there
    // afterwards, so the reset has to be one transaction that succeeds or fails as a whole.
    failWrites(QStringLiteral("mediaItem"), QStringLiteral("UPDATE"));
    store->reset({beach}, true);
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Reset Clips"));
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM highlight")), QStringList{highlight});
    EXPECT_TRUE(QFileInfo::exists(renderOf(highlight))) << "renders go only after the reset committed";
    EXPECT_EQ(entryOf(beach).clip.name, QStringLiteral("Beach"));

    store->setPresentedError(std::nullopt);
    takeLog();
    // Resetting no clips does nothing and logs nothing. The old alert was cleared and the log
    // emptied first, so neither can hide a change.
    store->reset({}, true);
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(LibraryStoreStatusesTest, ClipBatchReadsOnlyClipsThatExist)
{
    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'processing' WHERE id = '%1'").arg(city));
    // The unknown id is left out without an error. Asked for alone, it gives the same batch as no
    // clips at all.
    const ClipBatch batch = store->clipBatch({beach, city, QStringLiteral("gone")});
    EXPECT_EQ(sorted(batch.all), sorted({beach, city}));
    EXPECT_EQ(batch.withAI, QSet<QString>{city});
    EXPECT_EQ(store->clipBatch({QStringLiteral("gone")}), ClipBatch());
}

TEST_F(LibraryStoreStatusesTest, WhatCountsAsHavingAnything)
{
    const QString bare = city; // no name, description, tag, value or highlight
    const QString tagged = addClip(QString(QLatin1String("")));
    const QString valued = addClip(QString(QLatin1String("")));
    const QString highlighted = addClip(QString(QLatin1String("")));
    // Blanks every name except Beach, so that the three new clips have only their tag, value or
    // highlight to count for them.
    execute(QStringLiteral("UPDATE mediaItem SET name = '' WHERE name <> 'Beach'"));
    link(tagged, calm);
    execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, intValue) VALUES ('%1', 2, 1)").arg(valued));
    addHighlight(highlighted);

    const struct
    {
        const char *label;
        QString id;
        bool has;
    } cases[] = {
        {"bare", bare, false},         {"named and described", beach, true}, {"tagged", tagged, true},
        {"valued", valued, true},      {"highlight only", highlighted, true},
    };
    QSet<QString> all;
    QSet<QString> expected;
    for (const auto &c : cases) {
        // Asked about one clip at a time, so that each kind of content has to count by itself, and
        // both functions must agree on it.
        EXPECT_EQ(store->hasAnything({c.id}), c.has) << c.label;
        EXPECT_EQ(store->clipIDsWithAnything({c.id}), c.has ? QSet<QString>{c.id} : QSet<QString>{}) << c.label;
        all.insert(c.id);
        if (c.has)
            expected.insert(c.id);
    }
    // Added to `all` but not to `expected`: an id without a clip must not come back as having
    // something.
    all.insert(QStringLiteral("no such clip"));
    EXPECT_EQ(store->clipIDsWithAnything(all), expected);
    EXPECT_TRUE(store->hasAnything(all));
    EXPECT_FALSE(store->hasAnything({}));
}

TEST_F(LibraryStoreStatusesTest, FailedReadsGiveTheCautiousAnswers)
{
    // A library whose highlight table cannot be read.
    execute(QStringLiteral("DROP TABLE highlight"));
    // The city clip is bare and would normally give false, so this true comes from the failed
    // read. The question about ids goes the other way and names no clips, not even the described
    // beach clip.
    EXPECT_TRUE(store->hasAnything({city})) << "the caller then asks before AI tagging";
    EXPECT_TRUE(store->clipIDsWithAnything({beach, city}).isEmpty());
    EXPECT_FALSE(store->presentedError());

    store->close();
    // With no library open the answer is a plain false, unlike the true given when a read fails.
    EXPECT_FALSE(store->hasAnything({beach}));
    EXPECT_EQ(store->clipBatch({beach}), ClipBatch());
    EXPECT_TRUE(store->clipIDsWithAnything({beach}).isEmpty());
}

} // namespace
