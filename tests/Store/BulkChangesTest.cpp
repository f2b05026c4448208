// The notes of a bulk edit: what each pending edit of a draft would change
// on three clips of a real library, with the counts against what they hold.
#include "Store/LibraryStoreEditFixture.h"

#include "Store/BulkChanges.h"
#include "Store/PropertyDraft.h"

using namespace frondel;
using namespace frondel::test;
using ScalarEdit = PropertyDraft::ScalarEdit;

namespace {

// Builds a small library with known holdings and checks the notes that BulkChanges derives from a
// PropertyDraft. SetUp gives three clips overlapping tags, values, names and descriptions, so that
// a count can come out as all, some or none of them. A test fills a draft, hands it to BulkChanges
// with the resolved entries and the store, and compares the result as one text made by render().
// Ids come from the store at set-up, so expected texts are put together from the members rather
// than written out. Changing what a clip holds in SetUp shifts the counts in many expectations at
// once.
class BulkChangesTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
        mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"), 1);
        shot = addField(QStringLiteral("Shot"), QStringLiteral("singleSelect"), 2);
        approved = addField(QStringLiteral("Approved"), QStringLiteral("boolean"), 3);
        // The library calls this property "Score", but render() takes its heading from its own
        // table, so the expected texts say "Rating".
        rating = addField(QStringLiteral("Score"), QStringLiteral("scale"), 4);
        notes = addField(QStringLiteral("Notes"), QStringLiteral("text"), 5);
        beach = addTag(mood, QStringLiteral("Beach"));
        forest = addTag(mood, QStringLiteral("Forest"));
        wide = addTag(shot, QStringLiteral("Wide"));
        close = addTag(shot, QStringLiteral("Close"));
        // a: "a", described; b: "b", described; c: "a" without description.
        a = addClip(QStringLiteral("a"), QStringLiteral("sea"));
        b = addClip(QStringLiteral("b"), QStringLiteral("sea"));
        c = addClip(QStringLiteral("c"));
        // Gives c the same name as a while b keeps its own, so naming every clip "a" touches 1
        // clip and finds 2 already named so.
        execute(QStringLiteral("UPDATE mediaItem SET name = 'a' WHERE id = '%1'").arg(c));
        // What all three clips share: Beach and a true Approved. These give the "all 3 clips"
        // wording and the case where 0 clips are left to change.
        for (const QString &clip : {a, b, c}) {
            link(clip, beach);
            value(clip, approved, QStringLiteral("boolValue"), QStringLiteral("1"));
        }
        // Only a gets Forest and Wide, so adding either one leaves 2 clips without it and removing
        // Forest touches 1.
        link(a, forest);
        link(a, wide);
        // The score 4 goes to a and b but not to c: setting 4 changes 1 clip, clearing touches 2.
        // The text further down is on a alone, so clearing it touches 1.
        value(a, rating, QStringLiteral("intValue"), QStringLiteral("4"));
        value(b, rating, QStringLiteral("intValue"), QStringLiteral("4"));
        value(a, notes, QStringLiteral("textValue"), QStringLiteral("'x'"));
        settle();
    }

    // Writes a value row by SQL, past the store. The column must match the property's type, and
    // sqlValue goes into the statement as it stands, so a text has to bring its own quotes, as 'x'
    // does in SetUp.
    void value(const QString &clip, qint64 field, const QString &column, const QString &sqlValue)
    {
        // The first arg() fills %1 and %2 together; the two after it each take the lowest marker
        // left, %3 and then %4, so their order matters.
        execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, %1) VALUES ('%2', %3, %4)")
                    .arg(column, clip)
                    .arg(field)
                    .arg(sqlValue));
    }

    // Every note as "<where>: <id> <symbol> <colour> <text>", then the count.
    QString render(const BulkChanges &changes) const
    {
        // Headings by property id. An id that is not listed here is printed as its number, so a
        // note under an unexpected property still shows in a failure.
        const QHash<qint64, QString> names{{mood, QStringLiteral("Mood")},     {shot, QStringLiteral("Shot")},
                                           {approved, QStringLiteral("Approved")}, {rating, QStringLiteral("Rating")},
                                           {notes, QStringLiteral("Notes")}};
        // Compares with the colours BulkChanges itself hands out, so a changed shade does not
        // break the tests. Any other colour comes out as its hex name and fails the comparison
        // visibly.
        auto colour = [](const QColor &color) {
            if (color == BulkChanges::red())
                return QStringLiteral("red");
            if (color == BulkChanges::green())
                return QStringLiteral("green");
            if (color == BulkChanges::accent())
                return QStringLiteral("accent");
            return color.name();
        };
        QStringList out;
        auto line = [&](const QString &where, const ChangeNote &note) {
            // One arg() call with all five texts replaces the markers in a single pass, so a
            // percent sign inside a note's text is not taken for a marker.
            out << QStringLiteral("%1: %2 %3 %4 %5").arg(where, note.id, note.symbol, colour(note.color), note.text);
        };
        QList<qint64> keys = changes.changeNotes().keys();
        // Sorting by id fixes the order of the properties whatever order the keys come in. Within
        // a property the notes keep the order BulkChanges gave them, which the case on removals
        // before additions depends on.
        std::sort(keys.begin(), keys.end());
        for (const qint64 key : keys) {
            for (const ChangeNote &note : changes.changeNotes().value(key))
                line(names.value(key, QString::number(key)), note);
        }
        for (const ChangeNote &note : changes.nameNotes())
            line(QStringLiteral("name"), note);
        for (const ChangeNote &note : changes.descriptionNotes())
            line(QStringLiteral("description"), note);
        // The count closes the text even when there are no notes, so an edit without effect
        // renders as just "count=0".
        out << QStringLiteral("count=%1").arg(changes.count());
        return out.join(QLatin1Char('\n'));
    }

    QString id(const char *prefix, qint64 n) const { return QLatin1String(prefix) + QString::number(n); }

    // Set anew for each test, since GoogleTest makes a fresh fixture object and runs SetUp for
    // every one.
    qint64 mood = 0, shot = 0, approved = 0, rating = 0, notes = 0;
    qint64 beach = 0, forest = 0, wide = 0, close = 0;
    QString a, b, c;
};

TEST_F(BulkChangesTest, EachEditGivesItsNoteWithCountsAgainstTheStoredClips)
{
    struct Case
    {
        const char *what;
        // Makes the pending edits on a draft that is otherwise empty. The lambdas that need ids
        // capture by reference and run while the table's surroundings are still alive.
        std::function<void(PropertyDraft &)> fill;
        QString expected;
    };
    const QString pencil = QStringLiteral("pencil.circle.fill");
    const Case cases[] = {
        {"no edits", [](PropertyDraft &) {}, QStringLiteral("count=0")},
        {"removing a tag all carry", [&](PropertyDraft &d) { d.setRemovedTagIDs({beach}); },
         QStringLiteral("Mood: remove-%1 minus.circle.fill red Remove Beach from all 3 clips\ncount=1").arg(beach)},
        {"removing a tag one carries", [&](PropertyDraft &d) { d.setRemovedTagIDs({forest}); },
         QStringLiteral("Mood: remove-%1 minus.circle.fill red Remove Forest from the 1 clip that have it\ncount=1")
             .arg(forest)},
        {"removing a tag no clip carries makes no note", [&](PropertyDraft &d) { d.setRemovedTagIDs({close}); },
         QStringLiteral("count=0")},
        {"adding a multi-select tag one clip has", [&](PropertyDraft &d) { d.setAddedTagIDs({forest}); },
         QStringLiteral("Mood: add-%1 plus.circle.fill green Add Forest to the 2 clips without it\ncount=1").arg(forest)},
        {"adding a single-select tag one clip has", [&](PropertyDraft &d) { d.setAddedTagIDs({wide}); },
         QStringLiteral("Shot: add-%1 %2 accent Set to Wide on 2 clips (1 already is)\ncount=1").arg(wide).arg(pencil)},
        {"removals come before additions within a property",
         [&](PropertyDraft &d) {
             // The addition is set first on purpose: the removal must still be listed first, so
             // the order cannot come from the order of the calls.
             d.setAddedTagIDs({forest});
             d.setRemovedTagIDs({beach});
         },
         QStringLiteral("Mood: remove-%1 minus.circle.fill red Remove Beach from all 3 clips\n"
                        "Mood: add-%2 plus.circle.fill green Add Forest to the 2 clips without it\ncount=2")
             .arg(beach)
             .arg(forest)},
        {"setting a value every clip holds still counts",
         [&](PropertyDraft &d) { d.setScalars({{approved, ScalarEdit::set(PropertyValue::boolean(true))}}); },
         QStringLiteral("Approved: set-%1 %2 accent Set to Yes on 0 clips (3 already are)\ncount=1")
             .arg(approved)
             .arg(pencil)},
        {"a scale value two clips hold",
         [&](PropertyDraft &d) { d.setScalars({{rating, ScalarEdit::set(PropertyValue::integer(4))}}); },
         QStringLiteral("Rating: set-%1 %2 accent Set to 4 of 5 on 1 clip (2 already are)\ncount=1").arg(rating).arg(pencil)},
        {"a text is quoted",
         [&](PropertyDraft &d) { d.setScalars({{notes, ScalarEdit::set(PropertyValue::text(QStringLiteral("Outdoor")))}}); },
         QStringLiteral("Notes: set-%1 %2 accent Set to “Outdoor” on all 3 clips\ncount=1").arg(notes).arg(pencil)},
        {"clearing what one clip has, and what no clip has",
         [&](PropertyDraft &d) {
             // Given as notes, rating, approved, yet expected as Approved, Rating, Notes, because
             // render() sorts by id. The counts follow SetUp: 3, 2 and 1 clips hold a value.
             d.setScalars({{notes, ScalarEdit::clear()}, {rating, ScalarEdit::clear()}, {approved, ScalarEdit::clear()}});
             // An empty set of added tags makes no note, so the count stays at 3.
             d.setAddedTagIDs({});
         },
         QStringLiteral("Approved: clear-%1 minus.circle.fill red Clear on all 3 clips\n"
                        "Rating: clear-%2 minus.circle.fill red Clear on the 2 clips that have one\n"
                        "Notes: clear-%3 minus.circle.fill red Clear on the 1 clip that have one\ncount=3")
             .arg(approved)
             .arg(rating)
             .arg(notes)},
        {"a blank name clears the names", [](PropertyDraft &d) { d.setName(QStringLiteral(" \t ")); },
         QStringLiteral("name: name-clear minus.circle.fill red Clear the name on all 3 clips — the filename shows instead\n"
                        "count=1")},
        {"a name two clips have", [](PropertyDraft &d) { d.setName(QStringLiteral("a")); },
         QStringLiteral("name: name-set %1 accent Name every clip “a” on 1 clip (2 already are)\ncount=1").arg(pencil)},
        {"a name typed with spaces counts as the store keeps it", [](PropertyDraft &d) { d.setName(QStringLiteral(" a\t")); },
         QStringLiteral("name: name-set %1 accent Name every clip “a” on 1 clip (2 already are)\ncount=1").arg(pencil)},
        {"a name equal to a clip's file name would be stored as none",
         [](PropertyDraft &d) { d.setName(QStringLiteral("b.mov")); },
         QStringLiteral("name: name-set %1 accent Name every clip “b.mov” on all 3 clips\ncount=1").arg(pencil)},
        {"a description two clips match", [](PropertyDraft &d) { d.setDescription(QStringLiteral("sea")); },
         QStringLiteral("description: description-set %1 accent Replace the description on 1 clip (2 already match)\n"
                        "count=1")
             .arg(pencil)},
        {"a description one clip matches", [](PropertyDraft &d) { d.setDescription(QStringLiteral("")); },
         QStringLiteral("description: description-clear minus.circle.fill red Clear the description on the 2 clips "
                        "that have one\ncount=1")},
        {"unknown tags and properties make no note",
         [](PropertyDraft &d) {
             // Three different ids that the library does not hold, one for each kind of edit, so
             // each lookup has to cope with a miss by itself.
             d.setAddedTagIDs({9999});
             d.setRemovedTagIDs({9998});
             d.setScalars({{9997, ScalarEdit::clear()}});
         },
         QStringLiteral("count=0")},
    };
    // Resolved once for all cases: no case applies its draft, so the stored clips stay as SetUp
    // left them.
    const QList<LibraryEntry> entries = store->resolveEntries({a, b, c});
    // Stops here if a clip is missing, as the counts below all assume three.
    ASSERT_EQ(entries.size(), 3);
    for (const Case &test : cases) {
        // A new draft for each case keeps the edits of one from leaking into the next.
        PropertyDraft draft({a, b, c}, std::nullopt);
        test.fill(draft);
        EXPECT_EQ(render(BulkChanges(draft, entries, *store)).toStdString(), test.expected.toStdString()) << test.what;
    }
}

TEST_F(BulkChangesTest, TheNotesPromiseWhatApplyingChanges)
{
    // Whatever the note counts, applying changes exactly those clips.
    PropertyDraft draft({a, b, c}, std::nullopt);
    draft.setName(QStringLiteral(" a"));
    // Worked out before apply(), against the old names: a and c are already "a", b is not, so
    // there is one name note.
    const BulkChanges changes(draft, store->resolveEntries({a, b, c}), *store);
    ASSERT_EQ(changes.nameNotes().size(), 1);
    draft.apply(*store);
    // Read from the table itself, right after apply() returns. The leading space of the typed name
    // must be gone in all three rows.
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM mediaItem ORDER BY name")), QStringList({"a", "a", "a"}));
    PropertyDraft again({a, b, c}, std::nullopt);
    again.setName(QStringLiteral(" a"));
    // The entries have to be resolved again to carry the new names. Unlike a property value that
    // all clips hold, which still gets a note with 0 clips, a name they all have makes none.
    EXPECT_EQ(BulkChanges(again, store->resolveEntries({a, b, c}), *store).count(), 0);
}

// A sheet keeps one source of the clips' tags and values over its draft
// edits: what it read stays until the store republishes, and then the notes
// count against the clips as they are now.
TEST_F(BulkChangesTest, NotesFromAKeptSourceFollowTheClipsOnceTheStoreRepublishes)
{
    // Shared by the calls of notes() below and so outlives each BulkChanges built on it; that is
    // what lets a read be kept from one call to the next.
    BulkChanges::Source source;
    // These entries are not resolved again later, so the changing tag counts below must come from
    // what the source reads, not from them.
    const QList<LibraryEntry> entries = store->resolveEntries({a, b, c});
    // Builds a new draft and new notes over the one kept source. Without a score the draft has no
    // value edit, so the first calls ask for tags alone.
    const auto notes = [&](qint64 tag, std::optional<PropertyValue> score = std::nullopt) {
        PropertyDraft draft({a, b, c}, std::nullopt);
        draft.setAddedTagIDs({tag});
        if (score)
            draft.setScalars({{rating, ScalarEdit::set(*score)}});
        return render(BulkChanges(draft, entries, *store, source)).toStdString();
    };
    const auto forestNote = [&](const char *without) {
        return QStringLiteral("Mood: add-%1 plus.circle.fill green Add Forest to the %2 without it")
            .arg(forest)
            .arg(QLatin1String(without))
            .toStdString();
    };
    // The first read into the source: a has Forest, b and c do not.
    EXPECT_EQ(notes(forest), forestNote("2 clips") + "\ncount=1");

    // Read once per republish: a row written behind the store's back shows
    // only once the store republishes.
    link(b, forest);
    EXPECT_EQ(notes(forest), forestNote("2 clips") + "\ncount=1");
    store->reload();
    settle();
    // After the reload b's new row counts too, leaving only c without the tag.
    EXPECT_EQ(notes(forest), forestNote("1 clip") + "\ncount=1");

    // A write through the store republishes; values first asked for after
    // the tags are read then.
    store->addTag(QStringLiteral("Forest"), {c}, mood);
    settle();
    // Now c has Forest as well, and the note stays with 0 clips. The score is asked for here for
    // the first time: a and b hold 4, so 1 clip would change.
    EXPECT_EQ(notes(forest, PropertyValue::integer(4)),
              QStringLiteral("Mood: add-%1 plus.circle.fill green Add Forest to the 0 clips without it\n"
                             "Rating: set-%2 pencil.circle.fill accent Set to 4 of 5 on 1 clip (2 already are)\n"
                             "count=2")
                  .arg(forest)
                  .arg(rating)
                  .toStdString());

    // Other clips are read for themselves.
    BulkChanges::Source twoFirst;
    // Fills a new source from a and b only, then asks it about three clips with no republish in
    // between. If the first read were reused as it is, c would be missed and the note would speak
    // of 2 clips instead of all 3.
    PropertyDraft two({a, b}, std::nullopt);
    two.setRemovedTagIDs({forest});
    EXPECT_EQ(BulkChanges(two, store->resolveEntries({a, b}), *store, twoFirst).count(), 1);
    PropertyDraft three({a, b, c}, std::nullopt);
    three.setRemovedTagIDs({forest});
    EXPECT_EQ(render(BulkChanges(three, entries, *store, twoFirst)).toStdString(),
              QStringLiteral("Mood: remove-%1 minus.circle.fill red Remove Forest from all 3 clips\ncount=1")
                  .arg(forest)
                  .toStdString());
}

TEST_F(BulkChangesTest, CountWordsAndLabels)
{
    // Zero has wording of its own, and one takes the singular.
    EXPECT_EQ(BulkChanges::countText(0), QStringLiteral("No changes yet"));
    EXPECT_EQ(BulkChanges::countText(1), QStringLiteral("1 change"));
    EXPECT_EQ(BulkChanges::countText(3), QStringLiteral("3 changes"));
    EXPECT_EQ(BulkChanges::label(PropertyValue::boolean(false)), QStringLiteral("No"));
    // A bare integer is labelled as a step on the scale of five, the same form the notes use in
    // "Set to 4 of 5".
    EXPECT_EQ(BulkChanges::label(PropertyValue::integer(3)), QStringLiteral("3 of 5"));
}

} // namespace
