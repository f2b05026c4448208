/*
 * Checks what ClipQuery's writing calls leave behind in a real SQLite library: storing an AI
 * draft, attaching tags, moving tags between properties and marking new clips as draft. Each test
 * starts from a library in a new temporary folder, changes it inside db->write() and reads the
 * outcome back, often as one line of text for a whole clip. The property and tag ids gathered
 * during setup are shared by the tests, so setup must finish before a draft can be built. Two
 * tests also record the statements SQLite runs, to show that empty input costs none and that an
 * index is really used.
 */
#include "Query/ClipQuery.h"

#include "Database/AppDatabase.h"
#include "Database/DatabaseError.h"
#include "Database/ReadIndexes.h"
#include "Harness/TestEnvironment.h"
#include "Models/AIDraft.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace frondel;

namespace {

// A new library with properties of every kind, AI-filled and manual, and
// three clips. Renders a clip's state as one line so a failure shows it all.
class ClipQueryWritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = AppDatabase::open(test::makeTempDir() + QStringLiteral("/library.db"));
        db->write([&](Connection &c) {
            // A new library already has "Tags" (multiSelect, AI) and
            // "Rating" (scale, manual).
            tags = *c.scalarInt(QStringLiteral("SELECT id FROM field WHERE name = 'Tags'"));
            // The id is read from the library instead of being assumed. Like the line above, it
            // depends on the built-in property existing, since the optional is dereferenced
            // unchecked.
            rating = *c.scalarInt(QStringLiteral("SELECT id FROM field WHERE name = 'Rating'"));
            // The modes are mixed so that a rule about AI-filled properties has a manual
            // counterpart: Energy and Rating are both scales, Caption and Notes both texts, Tags
            // and Mood both multi-selects, and only the first of each pair may be filled by a
            // draft.
            shot = addField(c, "Shot", "singleSelect", "ai");
            usable = addField(c, "Usable", "boolean", "ai");
            caption = addField(c, "Caption", "text", "ai");
            energy = addField(c, "Energy", "scale", "ai");
            mood = addField(c, "Mood", "multiSelect", "manual");
            notes = addField(c, "Notes", "text", "manual");
            wide = addTag(c, shot, "Wide");
            close = addTag(c, shot, "Close");
            happy = addTag(c, mood, "Happy");
            // The id also serves as path and hash, which keeps the three clips distinct in those
            // columns. The status is left to the table's default, which the tests below see as
            // "new".
            for (const char *id : {kClip, kOther, kThird})
                c.execute(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt) "
                                         "VALUES (?, ?, ?, ?, 1, '2024-01-01 00:00:00.000')"),
                          QString::fromLatin1(id), QStringLiteral("f.mov"), QString::fromLatin1(id),
                          QString::fromLatin1(id));
        });
    }

    static qint64 addField(Connection &c, const char *name, const char *type, const char *aiMode)
    {
        c.execute(QStringLiteral("INSERT INTO field (name, type, aiMode) VALUES (?, ?, ?)"), QString::fromLatin1(name),
                  QString::fromLatin1(type), QString::fromLatin1(aiMode));
        // SQLite keeps the last row id per connection, so it has to be read here, before another
        // insert on the same connection replaces it.
        return c.lastInsertRowId();
    }
    static qint64 addTag(Connection &c, qint64 fieldId, const char *name)
    {
        c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, ?)"), fieldId, QString::fromLatin1(name));
        return c.lastInsertRowId();
    }
    void exec(const QString &sql)
    {
        db->write([&](Connection &c) { c.execute(sql); });
    }

    // name|description|status|tags|values|highlights, each list sorted.
    QString state(const char *clip = kClip)
    {
        // Everything is collected in one read and joined with bars, as in "Mine|AI
        // text|new|tags=Shot:Wide|values=Usable:0/-/-|highlights=". An empty list keeps its label,
        // so a test can look for "|tags=...|" and be sure that it compares the complete list.
        return db->read([&](Connection &c) {
            const QString id = QString::fromLatin1(clip);
            QStringList parts;
            c.forEach(QStringLiteral("SELECT name, description, status FROM mediaItem WHERE id = ?"),
                      [&](const Statement &s) { parts << s.text(0) << s.text(1) << s.text(2); }, id);
            // Sorted by property and then tag name, so the text does not depend on the order in
            // which links were written.
            QStringList tagList;
            c.forEach(QStringLiteral("SELECT f.name, o.name FROM mediaFieldOption m JOIN fieldOption o ON o.id = m.optionId "
                                     "JOIN field f ON f.id = o.fieldId WHERE m.mediaItemId = ? ORDER BY f.name, o.name"),
                      [&](const Statement &s) { tagList << s.text(0) + QLatin1Char(':') + s.text(1); }, id);
            parts << QStringLiteral("tags=") + tagList.join(QLatin1Char(','));
            QStringList values;
            c.forEach(QStringLiteral("SELECT f.name, v.boolValue, v.textValue, v.intValue FROM mediaFieldValue v "
                                     "JOIN field f ON f.id = v.fieldId WHERE v.mediaItemId = ? ORDER BY f.name"),
                      [&](const Statement &s) {
                          // Three cells for the bool, text and int columns. A dash marks NULL,
                          // which keeps an unset cell apart from a stored 0: a false Usable reads
                          // "0/-/-".
                          QStringList cells;
                          for (int i = 1; i <= 3; ++i)
                              cells << (s.isNull(i) ? QStringLiteral("-") : s.text(i));
                          values << s.text(0) + QLatin1Char(':') + cells.join(QLatin1Char('/'));
                      },
                      id);
            parts << QStringLiteral("values=") + values.join(QLatin1Char(','));
            QStringList highlights;
            c.forEach(QStringLiteral("SELECT name, inSeconds, outSeconds, sortIndex FROM highlight WHERE clipId = ? "
                                     "ORDER BY sortIndex"),
                      [&](const Statement &s) {
                          // The sort index is shown as well, because the tests check where new
                          // highlights are numbered from. A highlight without a name leaves just
                          // the space before its times.
                          highlights << QStringLiteral("%1 %2-%3 #%4").arg(s.text(0)).arg(s.real(1)).arg(s.real(2)).arg(s.int64(3));
                      },
                      id);
            parts << QStringLiteral("highlights=") + highlights.join(QLatin1Char(','));
            return parts.join(QLatin1Char('|'));
        });
    }

    void write(const AIDraft &draft, bool replace, const char *clip = kClip)
    {
        db->write([&](Connection &c) { ClipQuery::write(draft, QString::fromLatin1(clip), replace, c); });
    }

    qint64 count(const QString &sql)
    {
        // A query without a result gives -1, so it cannot pass for an expected count of 0.
        return db->read([&](Connection &c) { return c.scalarInt(sql).value_or(-1); });
    }

    static constexpr const char *kClip = "11111111-1111-1111-1111-111111111111";
    static constexpr const char *kOther = "22222222-2222-2222-2222-222222222222";
    static constexpr const char *kThird = "33333333-3333-3333-3333-333333333333";

    std::shared_ptr<AppDatabase> db;
    qint64 tags = 0, rating = 0, shot = 0, usable = 0, caption = 0, energy = 0, mood = 0, notes = 0;
    qint64 wide = 0, close = 0, happy = 0;
};

// The statements SQLite runs on a connection while alive, as written
// (with their parameters).
class StatementRecorder
{
public:
    // The object's own address is handed to SQLite as the callback's context, so it must stay
    // where it is until the destructor runs. The connection must outlive the recorder too.
    explicit StatementRecorder(Connection &c) : m_db(c.handle())
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementRecorder::onStatement, this);
    }
    // An event mask of 0 switches tracing off. Without this, later statements on the connection
    // would call back into a destroyed object.
    ~StatementRecorder() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    qsizetype count() const { return sql.size(); }
    // Public so that a test can pick out one statement and run it again.
    QStringList sql;

private:
    static int onStatement(unsigned, void *self, void *statement, void *)
    {
        // sqlite3_sql() returns the text with its placeholders and not the bound values, which is
        // what lets the touch test explain the same statement with values of its own.
        static_cast<StatementRecorder *>(self)->sql.append(
            QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
        return 0;
    }
    sqlite3 *m_db;
};

} // namespace

// Starts from a clip that has something in nearly each property, writes a draft that covers only
// part of them, and then writes an empty draft over the result.
TEST_F(ClipQueryWritesTest, ReplaceTakesThePlaceOfAIFilledPropertiesAndKeepsManualOnes)
{
    // The status and the AI error are set to recognisable values, because a write is expected to
    // leave both alone.
    exec(QStringLiteral("UPDATE mediaItem SET name = 'Old', description = 'Old text', status = 'ready', aiError = 'x' "
                        "WHERE id = '%1'").arg(QLatin1String(kClip)));
    db->write([&](Connection &c) {
        const QString id = QString::fromLatin1(kClip);
        // Wide belongs to the AI-filled Shot and must give way to the draft's Close; Happy belongs
        // to the manual Mood and must survive both writes.
        ClipQuery::attach(wide, shot, {id}, c);
        ClipQuery::attach(happy, mood, {id}, c);
        // Each of these inserts pairs an AI-filled property with a manual one of the same type:
        // Caption with Notes here, Energy with Rating below.
        c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, textValue) VALUES (?, ?, 'old'), (?, ?, 'keep')"),
                  id, caption, id, notes);
        c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, intValue) VALUES (?, ?, 3), (?, ?, 2)"),
                  id, rating, id, energy);
        c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue) VALUES (?, ?, 1)"), id, usable);
        c.execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, sortIndex, createdAt) "
                                 "VALUES ('H1', ?, 'old', 0, 1, 0, '2024-01-01 00:00:00.000')"),
                  id);
    });

    AIDraft draft;
    draft.name = QStringLiteral("Cat nap");
    draft.description = QStringLiteral("A cat sleeps");
    // "Close" is already a tag of Shot and is reused by name, while "Cat" does not exist yet and
    // is created under Tags.
    draft.tags = {{shot, QStringLiteral("Close")}, {tags, QStringLiteral("Cat")}};
    draft.texts = {{caption, QStringLiteral("new")}};
    // The second highlight has no name and is stored all the same. With the old one deleted,
    // numbering starts again at 0.
    draft.highlights = {{QStringLiteral("Yawn"), 1.5, 3.0}, {QString(), 4.0, 6.0}};
    write(draft, true);

    // Usable and Energy are AI-filled and the draft leaves them out: gone.
    EXPECT_EQ(state(), QStringLiteral("Cat nap|A cat sleeps|ready"
                                      "|tags=Mood:Happy,Shot:Close,Tags:Cat"
                                      "|values=Caption:-/new/-,Notes:-/keep/-,Rating:-/-/3"
                                      "|highlights=Yawn 1.5-3 #0, 4-6 #1"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM mediaItem WHERE aiError = 'x'")), 1);
    // The tag created for the draft gets no colour; picking one is not part of the write.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM fieldOption WHERE name = 'Cat' AND colorHex IS NULL "
                                   "AND description = ''")),
              1);
    const QString highlightId = db->read([&](Connection &c) {
        return *c.scalarText(QStringLiteral("SELECT id FROM highlight WHERE name = 'Yawn'"));
    });
    // Catches lower-case letters in the generated id, as upper-casing it must change nothing.
    EXPECT_EQ(highlightId, highlightId.toUpper());
    // QUuid::fromString() gives a null id for text it cannot parse, so this checks the format.
    EXPECT_FALSE(QUuid::fromString(highlightId).isNull()) << qPrintable(highlightId);

    // An empty draft with replace clears every AI-filled thing and all
    // highlights, and leaves the name and description.
    write(AIDraft(), true);
    EXPECT_EQ(state(), QStringLiteral("Cat nap|A cat sleeps|ready|tags=Mood:Happy|values=Notes:-/keep/-,Rating:-/-/3|highlights="));
}

// Gives the clip a mix of set, empty and missing things, then offers a draft value for each of
// them. With replace off the draft may fill gaps but not overwrite.
TEST_F(ClipQueryWritesTest, WithoutReplaceOnlyWhatTheClipLacksIsFilled)
{
    db->write([&](Connection &c) {
        const QString id = QString::fromLatin1(kClip);
        c.execute(QStringLiteral("UPDATE mediaItem SET name = 'Mine' WHERE id = ?"), id);
        ClipQuery::attach(wide, shot, {id}, c);
        // An empty caption is a row without content; the write must treat it as a gap and fill it.
        c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, textValue) VALUES (?, ?, '')"), id, caption);
        // A stored false is an answer, so the draft's `true` must not replace it. A check for
        // truth instead of for NULL would get this wrong.
        c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue) VALUES (?, ?, 0)"), id, usable);
        // The sort index 4 leaves a gap below it on purpose. New highlights continue after the
        // highest index in use, here with 5 and 6, and do not count the rows, which would give 1
        // and 2.
        c.execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, sortIndex, createdAt) "
                                 "VALUES ('H1', ?, 'kept', 0, 1, 4, '2024-01-01 00:00:00.000')"),
                  id);
    });

    AIDraft draft;
    draft.name = QStringLiteral("AI name");
    draft.description = QStringLiteral("AI text");
    draft.tags = {{shot, QStringLiteral("Close")}, {tags, QStringLiteral("Cat")}};
    draft.bools = {{usable, true}};
    draft.texts = {{caption, QStringLiteral("filled")}};
    draft.ints = {{energy, 4}};
    draft.highlights = {{QStringLiteral("A"), 1, 2}, {QStringLiteral("B"), 2, 3}};
    // The status still reads "new" afterwards: writing a draft does not move a clip to draft,
    // which is the work of touch().
    write(draft, false);

    // The single-select Shot keeps Wide (the Close tag exists, unlinked); the
    // empty caption counted as missing; Usable=0 is a value and stays.
    EXPECT_EQ(state(), QStringLiteral("Mine|AI text|new"
                                      "|tags=Shot:Wide,Tags:Cat"
                                      "|values=Caption:-/filled/-,Energy:-/-/4,Usable:0/-/-"
                                      "|highlights=kept 0-1 #4,A 1-2 #5,B 2-3 #6"));

    // An empty draft name or description never changes the clip.
    AIDraft blank;
    blank.name = QStringLiteral("");
    blank.description = QStringLiteral("");
    // Even with replace on, blank texts leave the name and description alone.
    write(blank, true);
    // Only the beginning is compared, since replacing with a blank draft clears the AI-filled
    // properties and the highlights.
    EXPECT_TRUE(state().startsWith(QStringLiteral("Mine|AI text|"))) << qPrintable(state());
}

// With two picks for a property that holds one tag, the outcome depends on the mode. When
// replacing, each pick displaces the one before, so the last, Close, stays. When filling, the
// first pick, Wide, closes the gap and the second finds nothing to fill.
TEST_F(ClipQueryWritesTest, TwoPicksForOneSingleSelectProperty)
{
    AIDraft draft;
    draft.tags = {{shot, QStringLiteral("Wide")}, {shot, QStringLiteral("Close")}};
    // Two different clips are used, so that both writes begin with an empty Shot.
    write(draft, true, kClip);
    write(draft, false, kOther);
    EXPECT_TRUE(state(kClip).contains(QStringLiteral("|tags=Shot:Close|"))) << qPrintable(state(kClip));
    EXPECT_TRUE(state(kOther).contains(QStringLiteral("|tags=Shot:Wide|"))) << qPrintable(state(kOther));
}

// Names that differ only in case are separate tags. "sunset" exists beforehand and "Sunset" does
// not, so the draft must create one and reuse the other.
TEST_F(ClipQueryWritesTest, TagNamesAreComparedExactly)
{
    const qint64 sunset = db->write([&](Connection &c) { return addTag(c, tags, "sunset"); });
    AIDraft draft;
    draft.tags = {{tags, QStringLiteral("Sunset")}, {tags, QStringLiteral("sunset")}};
    write(draft, true);
    EXPECT_TRUE(state().contains(QStringLiteral("|tags=Tags:Sunset,Tags:sunset|"))) << qPrintable(state());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM fieldOption WHERE lower(name) = 'sunset'")), 2);
    // The link has to point at the tag made at the start; a count of 0 would mean that another row
    // was used in its place.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM mediaFieldOption WHERE optionId = %1").arg(sunset)), 1);
}

// A draft is made against the properties of its moment; by the time it is
// written a property may be gone, turned manual or of another type. Such
// picks and values are skipped instead of failing the whole write or
// writing values the property cannot hold.
TEST_F(ClipQueryWritesTest, PicksAndValuesForPropertiesTheAIDoesNotFillAreSkipped)
{
    // A value entered by hand, which the draft's text for the same manual property must not touch
    // in either mode.
    db->write([&](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, textValue) VALUES (?, ?, 'by hand')"),
                  QString::fromLatin1(kClip), notes);
    });
    // No property has this id; a fresh library plus the setup above makes only a handful.
    const qint64 missing = 999;
    // The second round runs on what the first one left. Both must end in the same state: replacing
    // writes the valid parts, and filling then finds them in place.
    for (const bool replace : {true, false}) {
        AIDraft draft;
        draft.name = QStringLiteral("Named");
        // Just one of the five picks can be stored. The others name a property that does not
        // exist, the manual Mood, or Usable and Caption, which hold no tags. Cat comes last, so a
        // skipped pick must not end the loop early.
        draft.tags = {{missing, QStringLiteral("Ghost")},
                      {mood, QStringLiteral("Happy")},
                      {usable, QStringLiteral("Yes")},
                      {caption, QStringLiteral("Text")},
                      {tags, QStringLiteral("Cat")}};
        // The same pattern as for the tags: a missing property, one of the wrong type, and then a
        // valid one that must still be written.
        draft.bools = {{missing, true}, {caption, true}, {usable, true}};
        draft.texts = {{notes, QStringLiteral("AI notes")}, {energy, QStringLiteral("high")}, {caption, QStringLiteral("ok")}};
        // Rating has the right type but is manual, Caption is AI-filled but a text; a value needs
        // both the mode and the type to fit.
        draft.ints = {{rating, 5}, {caption, 4}, {missing, 1}, {energy, 2}};
        ASSERT_NO_THROW(write(draft, replace)) << "replace " << replace;
        EXPECT_EQ(state(), QStringLiteral("Named||new|tags=Tags:Cat"
                                          "|values=Caption:-/ok/-,Energy:-/-/2,Notes:-/by hand/-,Usable:1/-/-"
                                          "|highlights="))
            << "replace " << replace;
    }
    // Skipped picks must not leave tags behind, so the property has to be checked before a tag is
    // created for it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM fieldOption WHERE name IN ('Ghost', 'Yes', 'Text')")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM fieldOption WHERE fieldId = %1").arg(mood)), 1);
}

// Attaching to a single-select property removes a clip's other tags of that property, while a
// multi-select property collects them. Only the clips given are affected.
TEST_F(ClipQueryWritesTest, AttachKeepsSingleSelectPropertiesSingle)
{
    const QString a = QString::fromLatin1(kClip), b = QString::fromLatin1(kOther), c3 = QString::fromLatin1(kThird);
    const qint64 cat = db->write([&](Connection &c) { return addTag(c, tags, "Cat"); });
    const qint64 dog = db->write([&](Connection &c) { return addTag(c, tags, "Dog"); });

    db->write([&](Connection &c) {
        // Two tags of the single-select Shot on one clip, as older versions
        // could leave them.
        c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?), (?, ?), (?, ?)"), a,
                  wide, a, close, c3, wide);
        ClipQuery::attach(cat, tags, {a, b}, c);
        // Tags is a multi-select, so Dog joins Cat on the first clip and does not replace it.
        ClipQuery::attach(dog, tags, {a}, c);
        ClipQuery::attach(cat, tags, {a}, c); // already there: nothing changes
        ClipQuery::attach(close, shot, {a, b}, c); // a already has it: Wide still goes
    });
    EXPECT_TRUE(state(kClip).contains(QStringLiteral("|tags=Shot:Close,Tags:Cat,Tags:Dog|"))) << qPrintable(state(kClip));
    EXPECT_TRUE(state(kOther).contains(QStringLiteral("|tags=Shot:Close,Tags:Cat|"))) << qPrintable(state(kOther));
    // The third clip was not among those given Close, so its Wide must stay even though the tag
    // went from the first clip.
    EXPECT_TRUE(state(kThird).contains(QStringLiteral("|tags=Shot:Wide|"))) << qPrintable(state(kThird));

    // A property that does not exist counts as not single-select; an empty
    // set of clips runs no statement at all.
    db->write([&](Connection &c) {
        c.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        // The link depends on the tag id alone; the property id only decides whether other tags
        // are removed. With an unknown property nothing is removed, and the clip keeps Wide and
        // gains Dog.
        ClipQuery::attach(dog, 12345, {c3}, c);
        // Created after the attach above, so that its statements are not counted; only the two
        // calls with empty sets are.
        StatementRecorder counter(c);
        ClipQuery::attach(dog, tags, {}, c);
        ClipQuery::touch({}, c);
        EXPECT_EQ(counter.count(), 0);
    });
    EXPECT_TRUE(state(kThird).contains(QStringLiteral("|tags=Shot:Wide,Tags:Dog|"))) << qPrintable(state(kThird));
}

// Covers the three fates of a tag in the list: one whose name exists in the target is merged into
// the tag there, one with a new name moves over, and an id without a tag is passed over.
TEST_F(ClipQueryWritesTest, MoveOptionsMovesOrMergesByName)
{
    const QString a = QString::fromLatin1(kClip), b = QString::fromLatin1(kOther), c3 = QString::fromLatin1(kThird);
    qint64 blueInTags = 0, blueInMood = 0, red = 0;
    db->write([&](Connection &c) {
        blueInTags = addTag(c, tags, "Blue");
        blueInMood = addTag(c, mood, "Blue");
        red = addTag(c, tags, "Red");
        // Colour and description show that Red is moved as a row and not created again by name,
        // which would lose both.
        c.execute(QStringLiteral("UPDATE fieldOption SET colorHex = '#f00', description = 'warm' WHERE id = ?"), red);
        // Clip b has Blue in both properties. After the merge it must be linked to the remaining
        // Blue once, so b's second link has to be dropped and not duplicated.
        ClipQuery::attach(blueInTags, tags, {a, b}, c);
        ClipQuery::attach(blueInMood, mood, {b, c3}, c);
        ClipQuery::attach(red, tags, {a}, c);
        // The unknown id stands between two valid ones, so Red is reached only if the missing tag
        // does not stop the loop.
        ClipQuery::moveOptions({blueInTags, 424242, red}, mood, c);
    });
    const QString moods = db->read([&](Connection &c) {
        QStringList rows;
        // The links are sorted in an inner query before being joined, which gives the list of
        // clips a stable order to compare. Happy has no links and prints empty brackets.
        c.forEach(QStringLiteral("SELECT o.id, o.name, COALESCE(o.colorHex, '-'), COALESCE(NULLIF(o.description, ''), '-'), "
                                 "(SELECT group_concat(mediaItemId) FROM (SELECT mediaItemId FROM mediaFieldOption "
                                 " WHERE optionId = o.id ORDER BY mediaItemId)) "
                                 "FROM fieldOption o WHERE fieldId = ? ORDER BY o.name"),
                  [&](const Statement &s) {
                      rows << QStringLiteral("%1 %2 %3 %4 [%5]").arg(s.int64(0)).arg(s.text(1), s.text(2), s.text(3), s.text(4));
                  },
                  mood);
        return rows.join(QStringLiteral("; "));
    });
    // Blue keeps the id it had in Mood and gathers a, b and c3. Red keeps its own id, its look and
    // its one clip.
    EXPECT_EQ(moods, QStringLiteral("%1 Blue - - [%2,%3,%4]; %5 Happy - - []; %6 Red #f00 warm [%2]")
                         .arg(blueInMood)
                         .arg(a, b, c3)
                         .arg(happy)
                         .arg(red));
    // After a merge the source tag is deleted, and its links live on under the target.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM fieldOption WHERE id = %1").arg(blueInTags)), 0);
}

// Moving changes which property a tag belongs to and does not thin out the clips' links. A clip
// can therefore end up with two tags of a single-select property, here Cat and Wide, where
// attach() would have left one.
TEST_F(ClipQueryWritesTest, MovingIntoSingleSelectDoesNotReduceClips)
{
    const QString a = QString::fromLatin1(kClip);
    const qint64 cat = db->write([&](Connection &c) { return addTag(c, tags, "Cat"); });
    db->write([&](Connection &c) {
        ClipQuery::attach(wide, shot, {a}, c);
        ClipQuery::attach(cat, tags, {a}, c);
        ClipQuery::moveOptions({cat}, shot, c);
    });
    EXPECT_TRUE(state().contains(QStringLiteral("|tags=Shot:Cat,Shot:Wide|"))) << qPrintable(state());
}

// Only new clips move to draft, whether the library has the index of new
// clips yet or not; with it, the clips given are looked up there.
TEST_F(ClipQueryWritesTest, TouchMovesOnlyNewClipsToDraft)
{
    // The round without the index must come first, because an index once created stays in the
    // library for the following round.
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "with the index of new clips" : "without it");
        // The statuses are set again each time, as the first round has already turned this clip
        // from new to draft.
        exec(QStringLiteral("UPDATE mediaItem SET status = 'new' WHERE id = '%1'").arg(QLatin1String(kClip)));
        exec(QStringLiteral("UPDATE mediaItem SET status = 'ready' WHERE id = '%1'").arg(QLatin1String(kOther)));
        exec(QStringLiteral("UPDATE mediaItem SET status = 'archive' WHERE id = '%1'").arg(QLatin1String(kThird)));
        if (indexed)
            db->write([](Connection &c) { ReadIndexes::createMissing(c); });
        QString touch;
        db->write([&](Connection &c) {
            StatementRecorder recorder(c);
            // The unknown id must simply match no row. Clips that are ready or archived are passed
            // in as well, to show that the status decides and not the list.
            ClipQuery::touch({QString::fromLatin1(kClip), QString::fromLatin1(kOther), QString::fromLatin1(kThird),
                              QStringLiteral("NOT-A-CLIP")},
                             c);
            // Picks the update out of whatever else was recorded. value(0) gives a null string
            // when there is none, which the check further down turns into a failure instead of an
            // access out of range.
            touch = recorder.sql.filter(QStringLiteral("UPDATE mediaItem")).value(0);
        });
        const QString statuses = db->read([&](Connection &c) {
            QStringList list;
            c.forEach(QStringLiteral("SELECT status FROM mediaItem ORDER BY id"),
                      [&](const Statement &s) { list << s.text(0); });
            return list.join(QLatin1Char(','));
        });
        // Listed by id, so the three words stand for kClip, kOther and kThird in that order.
        EXPECT_EQ(statuses, QStringLiteral("draft,ready,archive"));
        ASSERT_FALSE(touch.isEmpty());
        const QString plan = db->read([&](Connection &c) {
            QStringList steps;
            // The recorded statement still has its placeholders, so the same four ids are bound
            // again. Asking for the plan does not carry out the update, and column 3 holds the
            // readable description of each step.
            c.forEach(QStringLiteral("EXPLAIN QUERY PLAN ") + touch, [&](const Statement &s) { steps << s.text(3); },
                      QString::fromLatin1(kClip), QString::fromLatin1(kOther), QString::fromLatin1(kThird),
                      QStringLiteral("NOT-A-CLIP"));
            return steps.join(QStringLiteral("; "));
        });
        // Compares in both directions: the plan has to name the index once it exists, and must not
        // name it before.
        EXPECT_EQ(plan.contains(QLatin1String(ReadIndexes::kNewClips)), indexed) << plan.toStdString();
    }
}
