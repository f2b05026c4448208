// What the property editors see of clips and what their operations do: the
// target read from the store's maps, the draft seen through it with its
// operations, and the operations that write at once.
#include "Harness/ModelValues.h"
#include "Store/LibraryStoreEditFixture.h"

#include "Store/PropertyDraft.h"
#include "Store/PropertyTargets.h"

using namespace frondel;
using namespace frondel::test;
using ScalarEdit = PropertyDraft::ScalarEdit;

namespace {

// Tests the targets that property editors work with, at three levels. First a target is computed
// from plain maps of tags and values, with no store involved. Then a draft is laid over a stored
// target, and its operations change the draft while the clips stay as they are. Last come targets
// whose operations write to the clips straight away. Targets are compared as one line of text, and
// the helpers sort ids first because sets and hashes have no fixed order.
QString sortedIds(const QSet<qint64> &ids)
{
    QList<qint64> list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    QStringList out;
    for (const qint64 id : list)
        out << QString::number(id);
    return out.join(QLatin1Char(','));
}

// Turns a target into one line, for example "n=2 assigned=8 partial=7 scalars= mixed=". Scalars
// are listed by field id, and texts appear in quotes.
QString render(const PropertyTarget &target)
{
    QList<qint64> keys = target.scalars.keys();
    std::sort(keys.begin(), keys.end());
    QStringList scalars;
    for (const qint64 key : keys)
        scalars << QStringLiteral("%1=%2").arg(key).arg(valueText(target.scalars.value(key)));
    // The four strings go in through a single arg() call, so a percent sign inside a value is not
    // taken for a placeholder.
    return QStringLiteral("n=%1 assigned=%2 partial=%3 scalars=%4 mixed=%5")
        .arg(target.count)
        .arg(sortedIds(target.assignedTagIDs), sortedIds(target.partialTagIDs), scalars.join(QLatin1Char(',')),
             sortedIds(target.mixedScalarFields));
}

// A row has one value column per kind, and an absent optional stands for an empty column. A row
// with all of them absent is possible and counts as no value.
EffectiveValue row(const QString &clip, qint64 field, std::optional<bool> b, std::optional<QString> t = {},
                   std::optional<qint64> i = {})
{
    return EffectiveValue{clip, field, b, t, i};
}

// A tag is assigned when every clip has it and partial when just some do. A scalar is shown when
// the clips share one value and is mixed when they differ.
TEST(PropertyTargetFromClips, TagsAndValuesOfClips)
{
    Field yesNo;
    yesNo.id = 1;
    yesNo.type = FieldType::Boolean;
    Field text;
    text.id = 2;
    text.type = FieldType::Text;
    Field scale;
    scale.id = 3;
    scale.type = FieldType::Scale;
    const QList<Field> fields{yesNo, text, scale};
    struct Case
    {
        const char *what;
        QSet<QString> clips;
        // The outer key of the tags is the clip, while that of the values is the field. Either map
        // may lack a clip.
        QHash<QString, QSet<qint64>> tags;
        QHash<qint64, QList<EffectiveValue>> values;
        const char *expected;
    };
    const QString A = QStringLiteral("A"), B = QStringLiteral("B");
    // Traced for two clips: A has tags 7 and 8, B has 8. Tag 8 is on both and so assigned; 7 is on
    // one and so partial. If A says yes to field 1 and B has no row, the field is mixed, not yes.
    // An empty text equals no value, so "" against an absent text is neither shared nor mixed.
    const Case cases[] = {
        {"no clips", {}, {}, {}, "n=0 assigned= partial= scalars= mixed="},
        {"one clip: nothing partial, a missing row is neither", {A}, {{A, {7, 8}}}, {{1, {row(A, 1, true)}}},
         "n=1 assigned=7,8 partial= scalars=1=yes mixed="},
        {"two clips: a tag on both is assigned, on one partial", {A, B}, {{A, {7, 8}}, {B, {8}}}, {},
         "n=2 assigned=8 partial=7 scalars= mixed="},
        {"a clip missing from the tag map carries nothing", {A, B}, {{A, {7}}}, {},
         "n=2 assigned= partial=7 scalars= mixed="},
        {"yes against no value is mixed", {A, B}, {}, {{1, {row(A, 1, true)}}}, "n=2 assigned= partial= scalars= mixed=1"},
        {"the same text on both is shared; a differing scale is mixed", {A, B}, {},
         {{2, {row(A, 2, {}, QStringLiteral("x")), row(B, 2, {}, QStringLiteral("x"))}},
          {3, {row(A, 3, {}, {}, 2), row(B, 3, {}, {}, 4)}}},
         "n=2 assigned= partial= scalars=2=\"x\" mixed=3"},
        {"an empty stored text is no value", {A, B}, {},
         {{2, {row(A, 2, {}, QStringLiteral("")), row(B, 2, {}, {})}}}, "n=2 assigned= partial= scalars= mixed="},
        {"only the first row of a clip counts", {A}, {}, {{3, {row(A, 3, {}, {}, 2), row(A, 3, {}, {}, 5)}}},
         "n=1 assigned= partial= scalars=3=2 mixed="},
    };
    for (const Case &c : cases)
        EXPECT_EQ(render(PropertyTargets::fromClips(c.clips, c.tags, c.values, fields)).toStdString(), c.expected)
            << c.what;
}

TEST(PropertyTargetFromClips, ReadKeyFollowsSortedIdsAndRevision)
{
    using PropertyTargets::readKey;
    // The order in which the ids are given must not matter, or the same selection could look like
    // a new one. A new revision or another set of clips has to change the key.
    EXPECT_EQ(readKey({QStringLiteral("B"), QStringLiteral("A")}, 3), readKey({QStringLiteral("A"), QStringLiteral("B")}, 3));
    EXPECT_NE(readKey({QStringLiteral("A")}, 3), readKey({QStringLiteral("A")}, 4));
    EXPECT_NE(readKey({QStringLiteral("A")}, 3), readKey({QStringLiteral("A"), QStringLiteral("B")}, 3));
}

// Gives each test two clips, a multi-select field Mood, a single-select field Shot and two scalar
// fields without values. Beach and Wide are on both clips and Forest is on a alone, so assigned
// and partial tags are both present from the start.
class PropertyTargetsStoreTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
        browser = &addBrowser(QStringLiteral("browser"));
        mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"), 1);
        shot = addField(QStringLiteral("Shot"), QStringLiteral("singleSelect"), 2);
        approved = addField(QStringLiteral("Approved"), QStringLiteral("boolean"), 3);
        notes = addField(QStringLiteral("Notes"), QStringLiteral("text"), 4);
        beach = addTag(mood, QStringLiteral("Beach"));
        forest = addTag(mood, QStringLiteral("Forest"));
        wide = addTag(shot, QStringLiteral("Wide"));
        close = addTag(shot, QStringLiteral("Close"));
        a = addClip(QStringLiteral("a"));
        b = addClip(QStringLiteral("b"));
        // Beach on both, Forest on a, Wide on both.
        for (const QString &clip : {a, b}) {
            link(clip, beach);
            link(clip, wide);
        }
        link(a, forest);
        // Finishes the work from the setup and drops the recorded calls, so later checks of the
        // window see only what the test itself causes.
        settle();
        browser->takeCalls();
    }

    // Reads the store's maps anew on each call, so calling it again after a write shows the new
    // state.
    PropertyTarget base() const
    {
        const QSet<QString> ids{a, b};
        return PropertyTargets::fromClips(ids, store->tagIDs(ids), store->fieldValues(ids), store->scalarFields());
    }

    // Returns a default Field when the id is unknown.
    Field field(qint64 id) const
    {
        for (const Field &f : store->fields()) {
            if (f.id == id)
                return f;
        }
        return {};
    }

    // Shows the draft's own records rather than the target seen through it. Scalars appear as a
    // number only.
    QString draftText(const PropertyDraft &draft) const
    {
        return QStringLiteral("added=%1 removed=%2 scalars=%3")
            .arg(sortedIds(draft.addedTagIDs()), sortedIds(draft.removedTagIDs()))
            .arg(draft.scalars().size());
    }

    FakeBrowser *browser = nullptr;
    qint64 mood = 0, shot = 0, approved = 0, notes = 0, beach = 0, forest = 0, wide = 0, close = 0;
    QString a, b;
};

TEST_F(PropertyTargetsStoreTest, DraftOperationsRecordEditsAgainstTheStoredClips)
{
    // run gets the target after the starting removal, so it sees Beach as already removed in the
    // draft.
    struct Case
    {
        const char *what;
        std::function<void(const PropertyTarget &)> run; // given the drafted target
        std::function<QString()> expected;
    };
    // Stored state decides what is recorded. Adding Beach back needs no addition, since both clips
    // still have it, so the removal is just taken out. Forest is on one clip only and has to be
    // recorded. For Shot, adding Close records the removal of Wide, and going back to Wide cancels
    // both.
    const Case cases[] = {
        {"adding a tag all carry after removing it only undoes the removal",
         [&](const PropertyTarget &t) { t.addTag(QStringLiteral("BEACH"), mood); },
         [&] { return QStringLiteral("added= removed="); }},
        {"adding a partial tag records it and shows it assigned",
         [&](const PropertyTarget &t) { t.addTag(QStringLiteral("forest"), mood); },
         [&] { return QStringLiteral("added=%1 removed=%2").arg(forest).arg(beach); }},
        {"removing a tag only added in the draft records no removal",
         [&](const PropertyTarget &t) {
             t.addTag(QStringLiteral("Dunes"), mood);
             t.removeTag(QStringLiteral("dunes"), mood);
         },
         [&] { return QStringLiteral("added= removed=%1").arg(beach); }},
        {"single-select: a new tag replaces the stored one",
         [&](const PropertyTarget &t) { t.addTag(QStringLiteral("Close"), shot); },
         [&] { return QStringLiteral("added=%1 removed=%2,%3").arg(close).arg(beach).arg(wide); }},
        {"single-select: going back to the stored tag leaves nothing to remove",
         [&](const PropertyTarget &t) {
             t.addTag(QStringLiteral("Close"), shot);
             t.addTag(QStringLiteral("Wide"), shot);
         },
         [&] { return QStringLiteral("added= removed=%1").arg(beach); }},
        {"a blank name creates and records nothing",
         [&](const PropertyTarget &t) { t.addTag(QStringLiteral(" \t"), mood); },
         [&] { return QStringLiteral("added= removed=%1").arg(beach); }},
    };
    for (const Case &c : cases) {
        PropertyDraft draft({a, b}, std::nullopt);
        // Every case starts with Beach (on all clips) removed in the draft.
        PropertyTargets::drafted(base(), *store, draft).removeTag(QStringLiteral("Beach"), mood);
        ASSERT_EQ(draftText(draft), QStringLiteral("added= removed=%1 scalars=0").arg(beach));
        // The target is built again because the one used for the removal was made before the draft
        // changed.
        c.run(PropertyTargets::drafted(base(), *store, draft));
        QString text = draftText(draft);
        // No case here edits a scalar, so that constant ending is cut off before comparing.
        text.chop(QStringLiteral(" scalars=0").size());
        EXPECT_EQ(text, c.expected()) << c.what;
    }
    // Four tags come from SetUp and the fifth is Dunes. "BEACH" and "forest" matched existing
    // tags, and the blank name made none.
    EXPECT_EQ(store->tags().size(), 5) << "existing tags are found ignoring case; only Dunes was made";
}

TEST_F(PropertyTargetsStoreTest, DraftedTargetLaysTheDraftOverTheClips)
{
    PropertyDraft draft({a, b}, std::nullopt);
    const PropertyTarget stored = base();
    // The starting point: Beach and Wide are on both clips, Forest on one, and no scalar has a
    // value.
    EXPECT_EQ(render(stored), QStringLiteral("n=2 assigned=%1,%2 partial=%3 scalars= mixed=").arg(beach).arg(wide).arg(forest));

    PropertyTargets::drafted(stored, *store, draft).addTag(QStringLiteral("Forest"), mood);
    // Shot holds one tag, so Close takes the place of Wide in the view. The clips themselves keep
    // Wide.
    PropertyTargets::drafted(stored, *store, draft).addTag(QStringLiteral("Close"), shot);
    // Each render builds the next target from the draft as it is now.
    PropertyTargets::drafted(stored, *store, draft).setScalar(field(approved), std::nullopt);
    PropertyTargets::drafted(stored, *store, draft).setScalar(field(notes), PropertyValue::text(QStringLiteral("x")));
    // The second text replaces the first, so the draft holds one edit for Notes, with "y".
    PropertyTargets::drafted(stored, *store, draft).setScalar(field(notes), PropertyValue::text(QStringLiteral("y")));
    const PropertyTarget shown = PropertyTargets::drafted(stored, *store, draft);
    // Forest moves from partial to assigned, and Close stands in for Wide. The cleared Approved
    // field is neither a shared value nor mixed.
    EXPECT_EQ(render(shown), QStringLiteral("n=2 assigned=%1,%2,%3 partial= scalars=%4=\"y\" mixed=")
                                 .arg(beach)
                                 .arg(forest)
                                 .arg(close)
                                 .arg(notes));
    EXPECT_TRUE(draft.scalars().value(approved).isClear()) << "a clear of a value no clip has is still recorded";
    EXPECT_EQ(draft.scalars().value(notes), ScalarEdit::set(PropertyValue::text(QStringLiteral("y"))));
    EXPECT_TRUE(browser->calls().isEmpty()) << "draft edits write nothing";
}

TEST_F(PropertyTargetsStoreTest, DraftAddCreatesAMissingTagAtOnce)
{
    PropertyDraft draft({a, b}, std::nullopt);
    // The draft stores tag ids, so a new name needs a real tag in the store before it can be
    // recorded. Only the link to the clips waits.
    PropertyTargets::drafted(base(), *store, draft).addTag(QStringLiteral("Dunes"), mood);
    // The lookup ignores case, so "dunes" finds the tag created as "Dunes".
    const std::optional<FieldOption> dunes = PropertyTargets::tagNamed(*store, QStringLiteral("dunes"), mood);
    ASSERT_TRUE(dunes && dunes->id);
    EXPECT_EQ(draft.addedTagIDs(), QSet<qint64>{*dunes->id});
    EXPECT_TRUE(tagsOf(a).join(QLatin1Char(',')).indexOf(QStringLiteral("Dunes")) < 0) << "no clip gets it yet";
}

TEST_F(PropertyTargetsStoreTest, ImmediateOperationsWriteAndRefreshInOrder)
{
    const QSet<QString> ids{a, b};
    // One target serves all the steps below. Its operations write to the clips in ids, while
    // checks of the current state go through base() or the database.
    const PropertyTarget target = PropertyTargets::immediate(base(), *store, ids);

    // The lower-case name matches nothing here, so all three tags of clip a stay. Adding a tag
    // does ignore case.
    target.removeTag(QStringLiteral("beach"), mood);
    EXPECT_EQ(tagsOf(a), QStringList({"Mood:Beach", "Mood:Forest", "Shot:Wide"})) << "removal needs the exact name";
    target.removeTag(QStringLiteral("Beach"), mood);
    EXPECT_EQ(tagsOf(b), QStringList({"Shot:Wide"}));

    target.addTag(QStringLiteral("Close"), shot);
    EXPECT_EQ(tagsOf(b), QStringList({"Shot:Close"})) << "single-select keeps only the new tag";

    // Calls and events from the tag edits are dropped, so the order checked below comes from the
    // text edit alone.
    browser->takeCalls();
    takeLog();
    // The text is trimmed, so "  shore " is stored as "shore" on both clips.
    target.setScalar(field(notes), PropertyValue::text(QStringLiteral("  shore ")));
    // The value is written off the GUI thread: the clips read as holding it
    // at once, and the windows refresh when it has landed.
    EXPECT_EQ(base().scalars.value(notes), PropertyValue::text(QStringLiteral("shore")));
    EXPECT_TRUE(browser->calls().isEmpty());
    ASSERT_TRUE(waitForValueWrites());
    EXPECT_EQ(rows(QStringLiteral("SELECT textValue FROM mediaFieldValue WHERE fieldId = %1").arg(notes)),
              QStringList({"shore", "shore"}));
    // Keeps just the revision signal and the window calls. The revision has to change before the
    // windows reload, so that they do not refresh against the old one.
    const QStringList order = takeLog().filter(QRegularExpression(QStringLiteral("revisionChanged|browser\\.")));
    EXPECT_EQ(order, QStringList({"store.revisionChanged", "browser.reload", "browser.reloadCounts"}));

    // Blank text clears the value: it reads as gone at once, and the rows are deleted when the
    // write lands.
    target.setScalar(field(notes), PropertyValue::text(QStringLiteral(" \n ")));
    EXPECT_FALSE(base().scalars.contains(notes));
    ASSERT_TRUE(waitForValueWrites());
    EXPECT_TRUE(rows(QStringLiteral("SELECT textValue FROM mediaFieldValue WHERE fieldId = %1").arg(notes)).isEmpty());

    browser->takeCalls();
    // An integer does not fit the boolean field, and Mood is a tag field that takes no scalar.
    // Both calls are ignored without an error.
    target.setScalar(field(approved), PropertyValue::integer(1));
    target.setScalar(field(mood), PropertyValue::boolean(true));
    EXPECT_TRUE(browser->calls().isEmpty()) << "a wrong kind writes and refreshes nothing";
    EXPECT_FALSE(store->presentedError());
}

} // namespace
