// Property operations, moving tags between properties and clip values.
#include "Store/LibraryStoreEditFixture.h"

#include "Harness/BusyWriter.h"
#include "Support/WorkPool.h"

using namespace frondel;
using namespace frondel::test;

namespace {

// A new library holds the loose Tags property (id 1) and Rating (id 2).
constexpr qint64 kLooseTags = 1;
constexpr qint64 kRating = 2;

// Each test starts with five properties, the two of a new library and the three added here, and
// with two clips that have no values. Results are read in two ways: fieldRows, tagRows and
// valueRows ask the database, while valuesOf asks the store, which also shows values not yet
// written. The difference between the two is what the tests of delayed writes look at.
class LibraryStorePropertiesTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
        // The positions 2, 3 and 4 follow the two properties a new library already has.
        mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"), 2);
        note = addField(QStringLiteral("Note"), QStringLiteral("text"), 3);
        usable = addField(QStringLiteral("Usable"), QStringLiteral("boolean"), 4);
        beach = addClip(QStringLiteral("Beach"));
        city = addClip(QStringLiteral("City"));
        settle();
    }

    // Ordered by id, so a property made in a test comes after the first five. In these rows "|"
    // separates the columns and "∅" stands for NULL.
    QStringList fieldRows() const
    {
        return rows(QStringLiteral("SELECT name, type, sortIndex, role, multiline FROM field ORDER BY id"));
    }
    // Every tag as "property:name", and every link as "clip name:tag".
    QStringList tagRows() const
    {
        // Ordered by the tag's id, not by property, so a tag that moves keeps its place in the
        // list and shows a new prefix.
        return rows(QStringLiteral("SELECT f.name || ':' || o.name FROM fieldOption o JOIN field f ON f.id = o.fieldId "
                                   "ORDER BY o.id"));
    }
    QStringList valueRows() const
    {
        // The columns are clip name, property id, yes/no, text and number, so "Beach|2|∅|∅|9" is a
        // 9 on the Rating property.
        return rows(QStringLiteral("SELECT m.name, v.fieldId, v.boolValue, v.textValue, v.intValue FROM mediaFieldValue v "
                                   "JOIN mediaItem m ON m.id = v.mediaItemId ORDER BY m.name, v.fieldId"));
    }

    // The clips' values of `fieldId` as the store reads them, "Beach:1" for
    // a yes/no, sorted.
    QString valuesOf(qint64 fieldId, const QSet<QString> &clipIDs) const
    {
        QStringList shown;
        for (const EffectiveValue &value : store->fieldValues(clipIDs).value(fieldId)) {
            // Anything that isn't Beach is labelled City, so this helper is good for these two
            // clips and no others.
            const QString clip = value.itemId == beach ? QStringLiteral("Beach") : QStringLiteral("City");
            if (value.boolValue)
                shown << clip + QLatin1Char(':') + QString::number(int(*value.boolValue));
            else if (value.textValue)
                shown << clip + QLatin1Char(':') + *value.textValue;
            else if (value.intValue)
                shown << clip + QLatin1Char(':') + QString::number(*value.intValue);
        }
        // Sorted so that the text doesn't depend on the order in which the store returns the
        // clips.
        shown.sort();
        return shown.join(QStringLiteral(", "));
    }

    qint64 mood = 0;
    qint64 note = 0;
    qint64 usable = 0;
    QString beach;
    QString city;
};

TEST_F(LibraryStorePropertiesTest, CreateField)
{
    addBrowser(QStringLiteral("A"));
    // Name and description are both given with blanks around them, and both are stored trimmed.
    store->createField(QStringLiteral(" Location\t"), FieldType::Text, QStringLiteral("\nwhere\n"), ScaleSymbol::Star,
                       FieldAIMode::Manual, true);
    store->createField(QStringLiteral("Crew"), FieldType::MultiSelect, QString(), ScaleSymbol::Star, FieldAIMode::Ai,
                       true);
    // Skips the five properties that were there before. With five present the first new one gets
    // position 5 and the next one 6.
    EXPECT_EQ(fieldRows().mid(5), (QStringList{QStringLiteral("Location|text|5|∅|1"),
                                              QStringLiteral("Crew|multiSelect|6|∅|0")}))
        << "sortIndex counts the properties; multiline only for text";
    EXPECT_EQ(rows(QStringLiteral("SELECT description, aiMode FROM field WHERE name = 'Location'")),
              QStringList{QStringLiteral("where|manual")});
    EXPECT_TRUE(takeLog().contains(QStringLiteral("A.reloadCounts")));

    // The name is taken, so nothing is created. The log was emptied just above and then holds the
    // error alone, with no reload of the window.
    store->createField(QStringLiteral("Mood"), FieldType::Scale, QString(), ScaleSymbol::Heart, FieldAIMode::Ai, false);
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Create Field"));
    EXPECT_EQ(errorMessage(), QStringLiteral("A field named “Mood” may already exist."));
    EXPECT_EQ(lines(takeLog()), lines({QStringLiteral("store.presentedErrorChanged")}));

    store->createField(QStringLiteral("mood"), FieldType::Scale, QString(), ScaleSymbol::Heart, FieldAIMode::Ai, false);
    // Five from the start, Location, Crew and now mood make eight, so the refused Mood left no row
    // behind.
    EXPECT_EQ(fieldRows().size(), 8) << "names differing in case are two properties";
}

TEST_F(LibraryStorePropertiesTest, BuiltInPropertiesAreNeitherUpdatedNorDeleted)
{
    execute(QStringLiteral("UPDATE field SET isDefault = 1 WHERE id = %1").arg(mood));
    // The mark was set by SQL, and the store learns of it when the catalog is read again. The log
    // is then emptied, so that what follows is down to the two calls under test.
    store->reloadCatalog();
    takeLog();
    Field builtIn = fieldRecord(mood);
    builtIn.description = QStringLiteral("changed");
    store->updateField(builtIn);
    store->deleteField(builtIn);
    // Both calls are ignored silently: no error is shown and no window is told to reload.
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_EQ(fieldRecord(mood).description, QString());

    // Renaming works on it as on any other.
    store->renameField(builtIn, QStringLiteral("Feeling"));
    EXPECT_EQ(fieldRecord(mood).name, QStringLiteral("Feeling"));
}

TEST_F(LibraryStorePropertiesTest, UpdateAndRenameReportTheNameOnAnyFailure)
{
    Field edited = fieldRecord(mood);
    edited.name = QStringLiteral("Note");
    store->updateField(edited);
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Update Field"));
    EXPECT_EQ(errorMessage(), QStringLiteral("A field named “Note” may already exist."));

    // The name is trimmed before it is tried, so the message quotes “Note” without the blanks. The
    // title and wording also differ from those of updateField.
    store->renameField(fieldRecord(mood), QStringLiteral(" Note "));
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Rename Category"));
    EXPECT_EQ(errorMessage(), QStringLiteral("A category named “Note” may already exist."));

    takeLog();
    // Keeping the same name and giving a blank one both do nothing, without even an error.
    store->renameField(fieldRecord(mood), QStringLiteral("Mood"));
    store->renameField(fieldRecord(mood), QStringLiteral("\t"));
    EXPECT_TRUE(takeLog().isEmpty());

    // Counted beforehand because other timers may already be waiting; the update must add exactly
    // one.
    const int pending = scheduler.pendingCount();
    edited.name = QStringLiteral("Feeling");
    edited.type = FieldType::SingleSelect;
    store->updateField(edited);
    EXPECT_EQ(fieldRecord(mood).type, FieldType::SingleSelect);
    EXPECT_EQ(scheduler.pendingCount(), pending + 1) << "a fuzzy rebuild is scheduled";
}

TEST_F(LibraryStorePropertiesTest, DeletingAPropertyMovesItsTagsIntoTheLooseTagsProperty)
{
    const qint64 calm = addTag(mood, QStringLiteral("calm"));
    const qint64 storm = addTag(mood, QStringLiteral("storm"));
    // The loose property has a calm of its own, so the two have to be merged. Mood's storm has no
    // counterpart and can simply move.
    const qint64 looseCalm = addTag(kLooseTags, QStringLiteral("calm"));
    link(beach, calm);
    link(city, looseCalm);
    link(city, storm);
    FakeBrowser &a = addBrowser(QStringLiteral("A"));
    // The window filters by the property about to be deleted, so the filter has to go with it.
    a.presetFilters(ActiveFilters{FilterNode::tags(mood, FilterNode::TagMode::AnyInField, {})});

    store->deleteField(fieldRecord(mood));
    // Mood's calm is gone, storm has moved under its old id, and the loose calm, made last, stays.
    // Beach was linked to the calm that went and now has the loose one.
    EXPECT_EQ(tagRows(), (QStringList{QStringLiteral("Tags:storm"), QStringLiteral("Tags:calm")}));
    EXPECT_EQ(tagsOf(beach), QStringList{QStringLiteral("Tags:calm")});
    EXPECT_EQ(tagsOf(city), (QStringList{QStringLiteral("Tags:calm"), QStringLiteral("Tags:storm")}));
    // The order is part of the test. The window reloads once for the new revision and again after
    // its filter is taken away, which can't happen before the catalog has changed.
    EXPECT_EQ(lines(takeLog()), lines({
                                    QStringLiteral("store.revisionChanged"),
                                    QStringLiteral("A.reload"),
                                    QStringLiteral("store.catalogChanged"),
                                    QStringLiteral("A.reloadCounts"),
                                    QStringLiteral("A.setFilters"),
                                    QStringLiteral("A.reload"),
                                }));
    EXPECT_EQ(a.filters(), ActiveFilters{});
}

TEST_F(LibraryStorePropertiesTest, DeletingAPropertyInALibraryWithoutLooseTagsMakesThem)
{
    // Removed by SQL to get a library without the loose property; the store then has to read its
    // catalog again.
    execute(QStringLiteral("DELETE FROM field WHERE id = %1").arg(kLooseTags));
    store->reloadCatalog();
    store->deleteField(fieldRecord(note));
    // Note is a text property with no tags to hand over, yet the loose Tags property is made all
    // the same, with its role set.
    EXPECT_EQ(rows(QStringLiteral("SELECT name, role FROM field ORDER BY id")),
              (QStringList{QStringLiteral("Rating|∅"), QStringLiteral("Mood|∅"), QStringLiteral("Usable|∅"),
                           QStringLiteral("Tags|tags")}));
}

TEST_F(LibraryStorePropertiesTest, DeletingTheLooseTagsPropertyItselfHandsItsTagsToANewOne)
{
    const qint64 dusk = addTag(kLooseTags, QStringLiteral("dusk"));
    link(beach, dusk);
    store->reloadCatalog();

    // The new property takes the name Tags while the old one still exists, so the old one is first
    // renamed with the suffix “(removed)” and then deleted.
    store->deleteField(fieldRecord(kLooseTags));
    EXPECT_FALSE(store->presentedError());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM field WHERE id = %1").arg(kLooseTags)),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(tagsOf(beach), QStringList{QStringLiteral("Tags:dusk")});
    ASSERT_TRUE(store->tagsField());
    // The id shows that this is a new property and not the old one left in place.
    EXPECT_NE(store->tagsField()->id, kLooseTags);
    EXPECT_EQ(store->tagsField()->role, FieldRole::Tags);

    // A property that already has the suffixed name makes the rename fail.
    const Field current = *store->tagsField();
    addField(QStringLiteral("Tags (removed)"), QStringLiteral("multiSelect"));
    // The rename fails on the name just added, and the whole deletion fails with it: the tag and
    // its link stay where they were.
    store->deleteField(current);
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Delete Category"));
    EXPECT_EQ(tagsOf(beach), QStringList{QStringLiteral("Tags:dusk")});
}

TEST_F(LibraryStorePropertiesTest, MovingTags)
{
    const qint64 calm = addTag(mood, QStringLiteral("calm"));
    const qint64 dusk = addTag(kLooseTags, QStringLiteral("dusk"));
    link(beach, calm);
    addBrowser(QStringLiteral("A"));

    // Into the loose Tags property, where the tag already is: nothing
    // changes, yet the catalog and the windows are republished.
    store->setField(std::nullopt, tagRecord(dusk));
    EXPECT_EQ(tagRecord(dusk).fieldId, kLooseTags);
    EXPECT_TRUE(takeLog().contains(QStringLiteral("A.reload")));

    // Never into a property that holds values.
    store->setField(fieldRecord(usable), tagRecord(calm));
    store->setFieldForTagIDs(fieldRecord(note), {calm, dusk});
    EXPECT_EQ(tagRecord(calm).fieldId, mood);
    EXPECT_EQ(tagRecord(dusk).fieldId, kLooseTags);
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_FALSE(store->presentedError());

    // No tag has the id 9999. It is passed over, and dusk still moves.
    store->setFieldForTagIDs(fieldRecord(mood), {dusk, 9999});
    EXPECT_EQ(tagRecord(dusk).fieldId, mood);
    EXPECT_EQ(tagsOf(beach), QStringList{QStringLiteral("Mood:calm")});

    // From here on updates of tags fail, to show that moving one tag and moving several have
    // titles of their own.
    failWrites(QStringLiteral("fieldOption"), QStringLiteral("UPDATE"));
    store->setField(std::nullopt, tagRecord(calm));
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Move Tag"));
    store->setFieldForTagIDs(std::nullopt, {calm, dusk});
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Move Tags"));
}

TEST_F(LibraryStorePropertiesTest, ReorderFields)
{
    addBrowser(QStringLiteral("A"));
    // Passing the store's own order still writes where a stored position differs from the place in
    // the list: Rating is first and gets 0, Tags is second and gets 1.
    store->reorderFields(store->fields());
    EXPECT_EQ(rows(QStringLiteral("SELECT name, sortIndex FROM field ORDER BY id")),
              (QStringList{QStringLiteral("Tags|1"), QStringLiteral("Rating|0"), QStringLiteral("Mood|2"),
                           QStringLiteral("Note|3"), QStringLiteral("Usable|4")}))
        << "only properties off their position are written";
    EXPECT_TRUE(takeLog().contains(QStringLiteral("A.reload")));

    QList<Field> reversed = store->fields();
    std::reverse(reversed.begin(), reversed.end());
    // The reversed list would put Usable first. With the write failing, Rating must still be first
    // in the database.
    failWrites(QStringLiteral("field"), QStringLiteral("UPDATE"));
    store->reorderFields(reversed);
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Reorder Properties"));
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM field ORDER BY sortIndex, name")).value(0), QStringLiteral("Rating"));
}

TEST_F(LibraryStorePropertiesTest, SetValueWritesOnlyAValueOfThePropertysKind)
{
    const Field noteField = fieldRecord(note);
    const Field usableField = fieldRecord(usable);
    const Field rating = fieldRecord(kRating);
    const Field moodField = fieldRecord(mood);
    // The cases build on one another, as Beach's values are not reset in between. The expected
    // rows are what is left after the case and all those before it.
    const struct
    {
        const char *label;
        Field field;
        std::optional<PropertyValue> value;
        QStringList expected; // Beach's value rows afterwards
    } cases[] = {
        {"text trimmed", noteField, PropertyValue::text(QStringLiteral(" low tide \n")),
         {QStringLiteral("Beach|%1|∅|low tide|∅").arg(note)}},
        {"text of blanks clears", noteField, PropertyValue::text(QStringLiteral(" \n ")), {}},
        {"yes/no", usableField, PropertyValue::boolean(false), {QStringLiteral("Beach|%1|0|∅|∅").arg(usable)}},
        {"an integer on a yes/no property", usableField, PropertyValue::integer(1), {QStringLiteral("Beach|%1|0|∅|∅").arg(usable)}},
        {"absent clears", usableField, std::nullopt, {}},
        {"scale, range unchecked", rating, PropertyValue::integer(9), {QStringLiteral("Beach|2|∅|∅|9")}},
        {"select property", moodField, PropertyValue::text(QStringLiteral("x")), {QStringLiteral("Beach|2|∅|∅|9")}},
    };
    for (const auto &c : cases) {
        store->setValue(c.value, c.field, {beach});
        // setValue returns before the value is in the database, so the rows can't be read until
        // the writes are done.
        ASSERT_TRUE(waitForValueWrites());
        EXPECT_EQ(valueRows(), c.expected) << c.label;
    }
    // A value of the wrong kind is ignored, not reported: the integer leaves the earlier No, and
    // the text for Mood leaves the 9 on Rating.
    EXPECT_FALSE(store->presentedError());
}

// A value given to more clips than SQLite binds parameters lands on every
// one of them in one write: the clips that held it already stay as they
// were, the others become drafts, and the windows that filter by text
// reload once; clearing it takes it from all of them.
TEST_F(LibraryStorePropertiesTest, AValueForManyClipsLandsOnAllOfThemInOneWrite)
{
    constexpr int kClips = 1500;
    // Makes the clips M00001 to M01500 in one statement, with status new, so that those turned
    // into drafts can be counted later.
    execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt, "
                           "description, name, status) "
                           "SELECT printf('M%05d', i), printf('m%05d.mov', i), printf('2024/01/M%05d.mov', i), "
                           "printf('hash-M%05d', i), 1000, '2024-01-01 00:00:00.000', '', printf('Many %05d', i), "
                           "'new' FROM n")
                .arg(kClips));
    // Every third clip says yes already; every fifth says no.
    execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue) "
                           "SELECT id, %1, CAST(substr(id, 2) AS INTEGER) % 3 = 0 FROM mediaItem "
                           "WHERE id LIKE 'M%' AND (CAST(substr(id, 2) AS INTEGER) % 3 = 0 "
                           "OR CAST(substr(id, 2) AS INTEGER) % 5 = 0)")
                .arg(usable));
    // Padded to five digits like the ids made by printf above; otherwise they would match no clip.
    QSet<QString> many;
    for (int i = 1; i <= kClips; ++i)
        many.insert(QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')));
    // A window with a fuzzy text filter depends on the index, so its reload has to wait until the
    // clips' entries have been read again.
    FakeBrowser &window = addBrowser(QStringLiteral("A"));
    window.setFilters(ActiveFilters{
        FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Fuzzy, QStringLiteral("tide"))});
    settle();
    takeLog();

    store->setValue(PropertyValue::boolean(true), fieldRecord(usable), many);
    ASSERT_TRUE(waitForValueWrites());
    EXPECT_FALSE(store->presentedError());
    const auto count = [this](const QString &sql) { return rows(sql).value(0); };
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM mediaFieldValue WHERE fieldId = %1 AND boolValue = 1 "
                                   "AND mediaItemId LIKE 'M%'")
                        .arg(usable)),
              QString::number(kClips));
    // 500 of the 1500 clips are multiples of three and said yes already. The other 1000, the 200
    // that said no and the 800 without a value, become drafts.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM mediaItem WHERE id LIKE 'M%' AND status = 'draft'")),
              QString::number(kClips - kClips / 3))
        << "only the clips whose value changed are drafts";
    EXPECT_EQ(status(beach), QStringLiteral("new"));
    // The clips' fuzzy entries are read again off the GUI thread; the
    // window reloads when they are in.
    ASSERT_TRUE(waitUntil([this]() { return log.contains(QStringLiteral("A.reload")); }));
    // Gives a second reload the chance to arrive before they are counted; without this an extra
    // one could go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(takeLog().count(QStringLiteral("A.reload")), 1);

    store->setValue(std::nullopt, fieldRecord(usable), many);
    ASSERT_TRUE(waitForValueWrites());
    // Counts over the whole library: the property has no row left, neither a No nor an empty one.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM mediaFieldValue WHERE fieldId = %1").arg(usable)),
              QStringLiteral("0"));
    // The clips' fuzzy entries are read again off the GUI thread; the
    // window reloads when they are in.
    ASSERT_TRUE(waitUntil([this]() { return log.contains(QStringLiteral("A.reload")); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(takeLog().count(QStringLiteral("A.reload")), 1);
}

// A value goes to the database off the GUI thread: the call returns while
// another write holds the writer, the store's reads show each value as
// given from then on, and the writes land in the order given.
TEST_F(LibraryStorePropertiesTest, ValuesAreWrittenOffTheGuiThreadAndLandInTheOrderGiven)
{
    const Field usableField = fieldRecord(usable);
    const Field noteField = fieldRecord(note);
    const struct
    {
        const char *label;
        Field field;
        QSet<QString> clips;
        std::optional<PropertyValue> value;
        // What the store must show at once, while the database still holds nothing.
        QString yesNoShown; // the yes/no values read right after the call
    } edits[] = {
        {"yes on both", usableField, {beach, city}, PropertyValue::boolean(true), "Beach:1, City:1"},
        {"no on one", usableField, {city}, PropertyValue::boolean(false), "Beach:1, City:0"},
        {"another property between", noteField, {beach}, PropertyValue::text(QStringLiteral("tide")), "Beach:1, City:0"},
        {"cleared on one", usableField, {beach}, std::nullopt, "City:0"},
        {"yes again on one", usableField, {city}, PropertyValue::boolean(true), "City:1"},
        {"no again", usableField, {city}, PropertyValue::boolean(false), "City:0"},
    };
    {
        // Holds the database's writer until the end of the block, so none of the edits can land
        // while the loop runs.
        BusyWriter busy(database());
        for (const auto &edit : edits) {
            store->setValue(edit.value, edit.field, edit.clips);
            // The writer is still held after the call returned, so the call can't have waited for
            // it.
            EXPECT_TRUE(busy.isHeld()) << edit.label << ": the call waited for the writer";
            EXPECT_EQ(valuesOf(usable, {beach, city}), edit.yesNoShown) << edit.label;
        }
        // The text edit was given between two yes/no edits, and the later ones must not push it
        // out.
        EXPECT_EQ(valuesOf(note, {beach}), QStringLiteral("Beach:tide"));
        EXPECT_TRUE(valueRows().isEmpty()) << "nothing is written while the writer is busy";
    }
    ASSERT_TRUE(waitForValueWrites());
    // In the order given, City goes yes, no, yes, no and ends at 0, while Beach goes yes and then
    // cleared, so it has no yes/no row and keeps its text.
    EXPECT_EQ(valueRows(), (QStringList{QStringLiteral("Beach|%1|∅|tide|∅").arg(note),
                                        QStringLiteral("City|%1|0|∅|∅").arg(usable)}));
    EXPECT_EQ(valuesOf(usable, {beach, city}), QStringLiteral("City:0"));
    EXPECT_EQ(status(beach), QStringLiteral("draft"));
    EXPECT_FALSE(store->presentedError());
}

// A write the store makes on the GUI thread after a value it has not begun
// to write (the pool was busy) lands after that value, not before.
TEST_F(LibraryStorePropertiesTest, AWriteMadeWhileAValueWaitsForItsTurnLandsAfterIt)
{
    const Field usableField = fieldRecord(usable);
    // The clip is left unset here, because writeScalar gets the clips as an argument of their own.
    MediaFieldValue no;
    no.fieldId = usable;
    no.boolValue = false;
    {
        // Keeps the pool occupied, so the value given next is queued and not begun.
        BusyPool busy(workPool());
        store->setValue(PropertyValue::boolean(true), usableField, {beach, city});
        store->writeScalar(usableField, {beach}, no);
        // Read while the pool is still occupied. City's 1 can be there only because writeScalar
        // had the waiting value written before its own, which then set Beach to 0.
        EXPECT_EQ(valueRows(), (QStringList{QStringLiteral("Beach|%1|0|∅|∅").arg(usable),
                                            QStringLiteral("City|%1|1|∅|∅").arg(usable)}))
            << "the waiting value landed first";
        EXPECT_EQ(valuesOf(usable, {beach, city}), QStringLiteral("Beach:0, City:1"));
    }
    ASSERT_TRUE(waitForValueWrites());
    // Checked again once the pool is free: the queued value must not run a second time and turn
    // Beach back to 1.
    EXPECT_EQ(valueRows(), (QStringList{QStringLiteral("Beach|%1|0|∅|∅").arg(usable),
                                        QStringLiteral("City|%1|1|∅|∅").arg(usable)}));
    EXPECT_FALSE(store->presentedError());
}

// A value that fails to land shows "Couldn't Save Value", and the store's
// reads show the stored value again; nothing of it is written.
TEST_F(LibraryStorePropertiesTest, AValueThatFailsToLandShowsTheErrorAndTheStoredValueAgain)
{
    const Field usableField = fieldRecord(usable);
    // Beach has a stored No and City has nothing, so after the failure one must return to its old
    // value and the other to none.
    execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue) VALUES ('%1', %2, 0)")
                .arg(beach)
                .arg(usable));
    // Beach already has a row and City has none, so updates and inserts are both made to fail.
    failWrites(QStringLiteral("mediaFieldValue"), QStringLiteral("UPDATE"));
    failWrites(QStringLiteral("mediaFieldValue"), QStringLiteral("INSERT"));
    takeLog();

    store->setValue(PropertyValue::boolean(true), usableField, {beach, city});
    EXPECT_EQ(valuesOf(usable, {beach, city}), QStringLiteral("Beach:1, City:1")) << "shown while on its way";
    // No error yet: the failure becomes known when the write is tried, after the call has
    // returned.
    EXPECT_FALSE(store->presentedError());
    ASSERT_TRUE(waitForValueWrites());
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Save Value"));
    EXPECT_TRUE(errorMessage().contains(QStringLiteral("disk on fire"))) << errorMessage().toStdString();
    EXPECT_EQ(valuesOf(usable, {beach, city}), QStringLiteral("Beach:0"));
    EXPECT_EQ(valueRows(), QStringList{QStringLiteral("Beach|%1|0|∅|∅").arg(usable)});
    // The mark as a draft belongs to the same edit, so a value that didn't land leaves both clips
    // as new.
    EXPECT_EQ(status(beach), QStringLiteral("new"));
    EXPECT_EQ(status(city), QStringLiteral("new"));
}

// Values still on their way when the library closes, or the store goes with
// the application, are all in the library afterwards.
TEST_F(LibraryStorePropertiesTest, ValuesOnTheirWayAreAllWrittenWhenTheLibraryGoes)
{
    const struct
    {
        const char *label;
        // The quit case has to come last, because the store is gone after it and nothing in the
        // loop makes another.
        bool storeGoes; // the application quits rather than closing the library
    } endings[] = {{"closed", false}, {"quit", true}};
    for (const auto &ending : endings) {
        SCOPED_TRACE(ending.label);
        // After the first round the store is there without a library. The same file is opened
        // again, so the clips and property ids still hold.
        if (!store->library())
            store->open(libraryPath);
        // Clears what the round before wrote, so that those rows can't pass for this round's.
        execute(QStringLiteral("DELETE FROM mediaFieldValue"));
        {
            // Holds the pool past the close or the reset, so none of the three values has been
            // begun when the library goes.
            BusyPool busy(workPool());
            store->setValue(PropertyValue::boolean(true), fieldRecord(usable), {beach, city});
            store->setValue(PropertyValue::text(QStringLiteral("tide")), fieldRecord(note), {beach});
            // Replaces the yes City was just given, so the order of the writes has to survive the
            // ending too.
            store->setValue(PropertyValue::boolean(false), fieldRecord(usable), {city});
            if (ending.storeGoes)
                store.reset();
            else
                store->close();
        }
        // Lets work left in the pool finish before the file is read, so a late write would show up
        // in the rows.
        workPool().waitForDone();
        // Null after the quit case, where there is no store left to wait for.
        if (store) {
            ASSERT_TRUE(waitForValueWrites());
        }
        // The library's file as it was left, read afresh: the close let go
        // of every connection of the store's.
        const Library written = Library::openOrCreate(libraryPath);
        // Read through a new connection, since the store may no longer exist. City ends at 0, the
        // later of its two values.
        EXPECT_EQ(databaseRows(*written.database(), QStringLiteral("SELECT m.name, v.fieldId, v.boolValue, v.textValue FROM "
                                                   "mediaFieldValue v JOIN mediaItem m ON m.id = v.mediaItemId "
                                                   "ORDER BY m.name, v.fieldId")),
                  (QStringList{QStringLiteral("Beach|%1|∅|tide").arg(note), QStringLiteral("Beach|%1|1|∅").arg(usable),
                               QStringLiteral("City|%1|0|∅").arg(usable)}));
    }
}

// Follows one property through a row of writes and looks at the clips' status after them: a clip
// becomes a draft when its stored value really changes, not because it was among the clips given.
TEST_F(LibraryStorePropertiesTest, WriteScalarMarksOnlyARealChangeAsAnEdit)
{
    const Field noteField = fieldRecord(note);
    MediaFieldValue row;
    row.fieldId = note;
    row.textValue = QStringLiteral("tide");

    store->writeScalar(noteField, {beach}, std::nullopt);
    EXPECT_EQ(status(beach), QStringLiteral("new")) << "clearing a value that was not set";

    execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, textValue) VALUES ('%1', %2, 'tide')")
                .arg(beach)
                .arg(note));
    store->writeScalar(noteField, {beach}, row);
    EXPECT_EQ(status(beach), QStringLiteral("new")) << "writing the value it already has";

    // City holds the same text, but under another property: not its value.
    execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, textValue) VALUES ('%1', %2, 'tide')")
                .arg(city)
                .arg(usable));
    // Beach has this text already and stays new, while City becomes a draft. Had the comparison
    // looked at the text without the property, City's row under Usable would have passed for the
    // same value.
    store->writeScalar(noteField, {beach, city}, row);
    EXPECT_EQ(status(beach), QStringLiteral("new"));
    EXPECT_EQ(status(city), QStringLiteral("draft"));
    // Takes the row under the wrong property away again, so that it doesn't appear in the value
    // rows compared below.
    execute(QStringLiteral("DELETE FROM mediaFieldValue WHERE fieldId = %1").arg(usable));

    MediaFieldValue surf = row;
    surf.textValue = QStringLiteral("surf");
    // Beach has been new through the three writes before this one, so the draft status comes from
    // this change.
    store->writeScalar(noteField, {beach}, surf);
    EXPECT_EQ(status(beach), QStringLiteral("draft")) << "a stored value changed";
    EXPECT_EQ(valueRows(), (QStringList{QStringLiteral("Beach|%1|∅|surf|∅").arg(note),
                                        QStringLiteral("City|%1|∅|tide|∅").arg(note)}));

    store->writeScalar(noteField, {beach}, std::nullopt);
    EXPECT_EQ(status(beach), QStringLiteral("draft"));
    EXPECT_EQ(valueRows(), QStringList{QStringLiteral("City|%1|∅|tide|∅").arg(note)});
    // The index is brought up to date in the background, so it has to be waited for before its
    // entries are read.
    ASSERT_TRUE(waitForFuzzyIndex());
    // If City had no entries, the empty default makes the comparison fail with a message instead
    // of reading an empty optional.
    EXPECT_EQ(store->fuzzyIndex().entries(city).value_or(QHash<FilterNode::TextTarget, FuzzyIndex::Entry>())
                  .value(FilterNode::TextTarget::field(note))
                  .words,
              QStringList{QStringLiteral("tide")})
        << "the clips' fuzzy entries were refreshed";

    // Clearing a value deletes its row, so it is deletes that have to fail here. The row must
    // outlast the failed write.
    failWrites(QStringLiteral("mediaFieldValue"), QStringLiteral("DELETE"));
    store->writeScalar(noteField, {city}, std::nullopt);
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Save Value"));
    EXPECT_EQ(valueRows(), QStringList{QStringLiteral("City|%1|∅|tide|∅").arg(note)});
}

TEST_F(LibraryStorePropertiesTest, FieldValuesGroupsTheClipsRowsByProperty)
{
    // Three rows for two properties: Beach and City each have a yes/no, and Beach has a 3 on
    // Rating as well. The markers %1 and %2 occur more than once, and arg fills every place with
    // the same number.
    execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue, intValue) VALUES "
                           "('%1', %2, 1, NULL), ('%3', %2, 0, NULL), ('%1', %4, NULL, 3)")
                .arg(beach)
                .arg(usable)
                .arg(city)
                .arg(kRating));
    const QHash<qint64, QList<EffectiveValue>> values = store->fieldValues({beach, city});
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values.value(kRating), (QList<EffectiveValue>{{beach, kRating, std::nullopt, std::nullopt, 3}}));
    // Just the number is checked, so the test doesn't depend on which clip comes first.
    EXPECT_EQ(values.value(usable).size(), 2);
    // A clip that isn't there gives no entry at all, not a property with an empty list.
    EXPECT_TRUE(store->fieldValues({QStringLiteral("no such clip")}).isEmpty());
}

TEST_F(LibraryStorePropertiesTest, CatalogViews)
{
    // Changed by SQL, so the catalog is read again before the views are asked.
    execute(QStringLiteral("UPDATE field SET aiMode = 'manual' WHERE id = %1").arg(note));
    store->reloadCatalog();
    const auto names = [](const QList<Field> &fields) {
        QStringList out;
        for (const Field &f : fields)
            out << f.name;
        return out;
    };
    // Asking with true narrows the list: Note is in it through the manual mode set above, and of
    // the five properties Rating is the one other that qualifies.
    EXPECT_EQ(names(store->fields(true)), (QStringList{QStringLiteral("Rating"), QStringLiteral("Note")}));
    EXPECT_EQ(names(store->fields(false)).size(), 5);
    // The value properties here and the select properties below share no name and together make up
    // the five, in catalog order.
    EXPECT_EQ(names(store->scalarFields()),
              (QStringList{QStringLiteral("Rating"), QStringLiteral("Note"), QStringLiteral("Usable")}));
    EXPECT_EQ(names(store->selectFields()), (QStringList{QStringLiteral("Tags"), QStringLiteral("Mood")}));
}

} // namespace
