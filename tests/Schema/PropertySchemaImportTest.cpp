// The check of an edited file against a library and the apply, on a small
// library: Mood (multi-select: Calm, Happy, Tense), Location (single-select:
// Beach, Gym), Drone (yes/no), Notes (text) and Energy (scale).
#include "Schema/SchemaFixture.h"

namespace frondel::test {
namespace {

using PropertySchemaImport::OptionChange;
using PropertySchemaImport::PropertyChange;
using PropertySchemaImport::Summary;

// Gives render() its word for what happened to a property. The switch has no default, so a
// compiler that checks enum switches can point out a new kind that has no text here.
QString kindText(PropertyChange::Kind k)
{
    switch (k) {
    case PropertyChange::Kind::Unchanged: return QStringLiteral("unchanged");
    case PropertyChange::Kind::Added: return QStringLiteral("added");
    case PropertyChange::Kind::Changed: return QStringLiteral("changed");
    case PropertyChange::Kind::Deleted: return QStringLiteral("deleted");
    }
    // Reached when the value matches no case. The rendered line would then begin with a blank
    // instead of a word, which no expected text does.
    return {};
}

// The same for a tag. There is no “unchanged” among these kinds: a tag left as it was appears just
// as part of the count on its property's line.
QString kindText(OptionChange::Kind k)
{
    switch (k) {
    case OptionChange::Kind::Moved: return QStringLiteral("moved");
    case OptionChange::Kind::Merged: return QStringLiteral("merged");
    case OptionChange::Kind::Added: return QStringLiteral("added");
    case OptionChange::Kind::Renamed: return QStringLiteral("renamed");
    case OptionChange::Kind::Deleted: return QStringLiteral("deleted");
    case OptionChange::Kind::Edited: return QStringLiteral("edited");
    }
    return {};
}

// The summary as lines, ids replaced by names through `names`.
QStringList render(const Summary &s)
{
    // One line per property in the summary's order, its tags below it indented by two blanks, and
    // the loss count last. A whole summary can then be compared as one text, where an extra,
    // absent or misplaced row shows as a difference.
    QStringList out;
    for (const PropertyChange &p : s.properties) {
        QString line = kindText(p.kind) + QLatin1Char(' ') + p.name;
        // An old name is there for a rename, as in “changed Feel (was Mood)”. A property can also
        // be changed without one: Notes with another fill mode prints only its notes.
        if (p.oldName)
            line += QStringLiteral(" (was ") + *p.oldName + QLatin1Char(')');
        if (!p.notes.isEmpty())
            line += QStringLiteral(" [") + p.notes.join(QStringLiteral(", ")) + QLatin1Char(']');
        // Untouched tags get no line of their own, only this count: Mood with its three tags as
        // exported gives “+3 unchanged”. A count of 0 prints nothing, so Drone, which has no tags,
        // ends after its name.
        if (p.unchangedOptions)
            line += QStringLiteral(" +%1 unchanged").arg(p.unchangedOptions);
        out << line;
        for (const OptionChange &o : p.options) {
            QString tag = QStringLiteral("  ") + kindText(o.kind) + QLatin1Char(' ') + o.name;
            if (o.oldName)
                tag += QStringLiteral(" (was ") + *o.oldName + QLatin1Char(')');
            // The detail says where a tag came from or went: “moved Happy <Mood>” names the
            // property it left, “merged Beach <Location: Gym>” the property and the tag that take
            // it over.
            if (!o.kindDetail.isEmpty())
                tag += QStringLiteral(" <") + o.kindDetail + QLatin1Char('>');
            if (!o.notes.isEmpty())
                tag += QStringLiteral(" [") + o.notes.join(QStringLiteral(", ")) + QLatin1Char(']');
            out << tag;
        }
    }
    // Printed even at 0, so a test of a harmless edit also states that no assignment is lost.
    out << QStringLiteral("lost %1").arg(s.lostAssignments);
    return out;
}

class PropertySchemaImportTest : public SchemaFixture
{
protected:
    // GoogleTest makes a new fixture object for each test and runs this before the test's body, so
    // the ids are filled in anew each time. The base SetUp goes first because the rows below are
    // added through its helpers.
    void SetUp() override
    {
        SchemaFixture::SetUp();
        // The number is the property's position, and the last argument a piece of SQL that sets
        // further columns. Mood is the one property here with the tags role, so a test can see the
        // role dropped or carried along.
        mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"), 0, QStringLiteral("role = 'tags'"));
        // Calm has a colour and Gym a colour and a description, while the other tags have neither.
        // The tests can so tell whether these values are cleared, kept, or follow their row when
        // names are swapped.
        calm = addTag(mood, QStringLiteral("Calm"), QStringLiteral("#00FF00"));
        happy = addTag(mood, QStringLiteral("Happy"));
        tense = addTag(mood, QStringLiteral("Tense"));
        location = addField(QStringLiteral("Location"), QStringLiteral("singleSelect"), 1);
        beach = addTag(location, QStringLiteral("Beach"));
        gym = addTag(location, QStringLiteral("Gym"), QStringLiteral("#FF9500"), QStringLiteral("Indoors."));
        drone = addField(QStringLiteral("Drone"), QStringLiteral("boolean"), 2);
        notes = addField(QStringLiteral("Notes"), QStringLiteral("text"), 3);
        // The symbol differs from the star a new scale property gets, so a flame that was kept can
        // be told from one reset to the default.
        energy = addField(QStringLiteral("Energy"), QStringLiteral("scale"), 4,
                          QStringLiteral("scaleSymbol = 'flame', aiMode = 'manual'"));
        a = addClip(QStringLiteral("a"));
        b = addClip(QStringLiteral("b"));
        c = addClip(QStringLiteral("c"));
    }

    // The exported file with `edit` applied to its text.
    QString edited(const std::function<void(PropertySchemaDocument &)> &edit) const
    {
        // Starts from an export of the library as it stands, so a test spells out just its own
        // change. The result is text and not the document, so the edit also has to survive being
        // written and read back.
        PropertySchemaDocument doc = exported();
        edit(doc);
        return fileText(doc);
    }

    // The document as a file, migrations included (the writer leaves them
    // out, so they are added as JSON here).
    static QString fileText(const PropertySchemaDocument &doc)
    {
        QString text = doc.jsonc(QStringLiteral("L"), QDateTime::currentDateTimeUtc());
        QStringList props;
        // The map's value isn't looked at, as delete is the one action the file format allows for
        // a property.
        for (auto it = doc.propertyMigrations.cbegin(); it != doc.propertyMigrations.cend(); ++it)
            props << QStringLiteral("\"%1\": { \"action\": \"delete\" }").arg(it.key());
        QStringList options;
        for (auto it = doc.optionMigrations.cbegin(); it != doc.optionMigrations.cend(); ++it) {
            // A delete is written without “into”, since the parser refuses the two together; the 0
            // that tests pass beside Delete therefore goes nowhere. A merge carries the id of the
            // tag that survives.
            if (it->kind == PropertySchemaDocument::OptionAction::Kind::Delete)
                options << QStringLiteral("\"%1\": { \"action\": \"delete\" }").arg(it.key());
            else
                options << QStringLiteral("\"%1\": { \"action\": \"merge\", \"into\": %2 }").arg(it.key()).arg(it->into);
        }
        // The writer's empty blocks are the places to fill. For a property with id 3 the first
        // becomes "properties": {"3": { "action": "delete" }}, with its comma kept. The match is
        // exact down to the blanks: were the writer to space them differently, replace() would
        // find nothing and the file would go out without its migrations. The list of properties
        // itself opens with a bracket, not a brace, so it doesn't match.
        text.replace(QStringLiteral("\"properties\": {},"), QStringLiteral("\"properties\": {%1},").arg(props.join(QLatin1Char(','))));
        text.replace(QStringLiteral("\"options\": {}"), QStringLiteral("\"options\": {%1}").arg(options.join(QLatin1Char(','))));
        return text;
    }

    // Looks a property up by the name it has at this moment, so after a rename in the same edit
    // the old name no longer finds it. The reference points into doc.properties: adding or
    // removing properties can leave it dangling, so the edits below finish with it first. An
    // unknown name throws, which ends the test as failed.
    static PropertySchemaDocument::Property &named(PropertySchemaDocument &doc, const QString &name)
    {
        for (auto &p : doc.properties)
            if (p.name == name)
                return p;
        throw std::runtime_error("no property");
    }

    // Goes by id because the tests rename tags. A tag that is new in the file has no id and can't
    // be found this way. Callers index with the result directly, so the id has to be among this
    // property's tags.
    static qsizetype indexOfOption(const PropertySchemaDocument::Property &p, qint64 id)
    {
        for (qsizetype i = 0; i < p.options.size(); ++i)
            if (p.options.at(i).id == id)
                return i;
        return -1;
    }

    // Takes the tag out and hands it over with its id, so appending it to another property reads
    // as a move and not as a new tag. Later tags shift down by one, which is why positions are
    // looked up afresh each time.
    static PropertySchemaDocument::Option takeOption(PropertySchemaDocument::Property &p, qint64 id)
    {
        return p.options.takeAt(indexOfOption(p, id));
    }

    // The schema without row ids: properties by position, then tags by property and tag name.
    // COALESCE turns a null role or colour into an empty column, seen as two bars side by side.
    // Tags are sorted by name, so their order within a property isn't covered.
    QStringList schemaRows() const
    {
        return rows(QStringLiteral("SELECT f.sortIndex, f.name, f.type, COALESCE(f.role, ''), f.aiMode, f.scaleSymbol, "
                                   "f.multiline, f.description FROM field f ORDER BY f.sortIndex"))
            + rows(QStringLiteral("SELECT f.name, o.name, COALESCE(o.colorHex, ''), o.description FROM fieldOption o "
                                  "JOIN field f ON f.id = o.fieldId ORDER BY f.name, o.name"));
    }

    // Whole rows, ids included, of the property and tag tables and of the two that hold what clips
    // are given. The fixed order makes a list taken before an import comparable with one taken
    // after it.
    QStringList allRows() const
    {
        return rows(QStringLiteral("SELECT * FROM field ORDER BY id")) + rows(QStringLiteral("SELECT * FROM fieldOption ORDER BY id"))
            + rows(QStringLiteral("SELECT * FROM mediaFieldOption ORDER BY 1, 2"))
            + rows(QStringLiteral("SELECT * FROM mediaFieldValue ORDER BY 1, 2"));
    }

    // Row ids of the library and, as text, those of the clips. The tests refer to rows through
    // them, since an edit may change the names.
    qint64 mood = 0, calm = 0, happy = 0, tense = 0, location = 0, beach = 0, gym = 0, drone = 0, notes = 0, energy = 0;
    QString a, b, c;
};

TEST_F(PropertySchemaImportTest, AnUneditedExportChangesNothing)
{
    // The baseline for the other tests: if writing and reading back an export already showed a
    // change, edits made on top of it could not be told apart from that.
    const Summary s = summaryOf(fileText(exported()));
    EXPECT_EQ(lines(render(s)), "unchanged Mood +3 unchanged\nunchanged Location +2 unchanged\nunchanged Drone\n"
                                "unchanged Notes\nunchanged Energy\nlost 0");
    EXPECT_TRUE(s.removedOptionIDs.isEmpty());
    EXPECT_TRUE(s.removedPropertyIDs.isEmpty());
    // A row for something already in the library is identified by “p” and its database id; new
    // ones are numbered by their place in the file instead.
    EXPECT_EQ(s.properties.at(0).id.toStdString(), QStringLiteral("p%1").arg(mood).toStdString());
}

TEST_F(PropertySchemaImportTest, ReportsEveryProblemInOrder)
{
    // Each arg() call fills the lowest-numbered marker left, wherever it occurs, so the calls
    // below run from %1 (Mood) to %7 (Tense). %3 puts Calm's id on two tags and on a deletion, and
    // %1 puts Mood's id on two properties, which is what the repeated-id messages need.
    const QString file = QStringLiteral(R"({
      format: 'frondel-properties', version: 1,
      properties: [
        { id: %1, name: ' ', type: 'multiSelect', scaleSymbol: 'star', role: 'tags',
          options: [ { id: %3, name: 'Calm' }, { id: %3, name: 'Calm', color: 'red' }, { id: 999, name: 'Ghost' } ] },
        { id: %2, name: ' ', type: 'text', multiline: true, role: 'tags' },
        { id: %4, name: 'Drone', type: 'text' },
        { id: 777, name: 'Nope', type: 'boolean', multiline: false, options: [ { name: 'x' } ] },
        { id: %1, name: 'Again', type: 'singleSelect' },
      ],
      migration: {
        properties: { '%5': { action: 'delete' }, '%4': { action: 'delete' }, '555': { action: 'delete' } },
        options: { '%6': { action: 'merge', into: %6 }, '%7': { action: 'merge', into: 4242 },
                   '%3': { action: 'delete' }, '888': { action: 'delete' } },
      },
    })")
                             .arg(mood)
                             .arg(location)
                             .arg(calm)
                             .arg(drone)
                             .arg(notes)
                             .arg(happy)
                             .arg(tense);
    // Problems come property by property in file order, then the role count, the migrations, and
    // last what the file doesn't account for. Migrations of tags don't follow the file: Calm is
    // third there but reported first, ahead of Happy and Tense. Notes causes no message, as it is
    // absent from the properties and listed for deletion. Happy and Tense aren't called absent
    // either, because an entry under migration counts even when its “into” is refused.
    const QStringList expected{
        QStringLiteral("properties[0]: name is empty."),
        QStringLiteral("properties[0]: scaleSymbol only applies to scale properties."),
        QStringLiteral("properties[0].options[1] “Calm”: another tag in this property already has this name."),
        QStringLiteral("properties[0].options[1] “Calm”: color must look like \"#FF9500\"."),
        QStringLiteral("properties[0].options[1] “Calm”: id %1 appears twice.").arg(calm),
        QStringLiteral("properties[0].options[2] “Ghost”: no tag with id 999 exists in the library."),
        QStringLiteral("properties[1]: name is empty."),
        QStringLiteral("properties[1]: another property already has this name."),
        QStringLiteral("properties[1]: only a select property can carry role \"tags\"."),
        QStringLiteral("properties[1]: can't change type singleSelect → text; only multiSelect ↔ singleSelect is allowed."),
        QStringLiteral("properties[2] “Drone”: can't change type boolean → text; only multiSelect ↔ singleSelect is allowed."),
        QStringLiteral("properties[3] “Nope”: multiline only applies to text properties."),
        QStringLiteral("properties[3] “Nope”: a boolean property holds a value per item, not options."),
        QStringLiteral("properties[3] “Nope”: no property with id 777 exists in the library."),
        QStringLiteral("properties[4] “Again”: id %1 appears twice.").arg(mood),
        QStringLiteral("Only one property can carry role \"tags\"."),
        QStringLiteral("migration.properties.%1: “Drone” is still listed under properties; remove one or the other.").arg(drone),
        QStringLiteral("migration.properties.555: no property with that id exists."),
        QStringLiteral("migration.options.%1: “Calm” is still listed under properties; remove one or the other.").arg(calm),
        QStringLiteral("migration.options.%1: \"into\" must be the id of a tag kept under properties.").arg(happy),
        QStringLiteral("migration.options.%1: \"into\" must be the id of a tag kept under properties (no tag has id 4242).").arg(tense),
        QStringLiteral("migration.options.888: no tag with that id exists."),
        QStringLiteral("Property “Energy” (id %1) is in the library but not in the file. Keep it under properties or list "
                       "it under migration.properties.").arg(energy),
        QStringLiteral("Tag “Beach” (id %1, in “Location”) is in the library but not in the file. Keep it under its "
                       "property or list it under migration.options.").arg(beach),
        QStringLiteral("Tag “Gym” (id %1, in “Location”) is in the library but not in the file. Keep it under its "
                       "property or list it under migration.options.").arg(gym),
    };
    // Compared as one text, so the order and the number of messages matter as well as their
    // wording.
    EXPECT_EQ(lines(problemsOf(file)), lines(expected));
}

TEST_F(PropertySchemaImportTest, SummarisesRenamesMovesMergesAndDeletes)
{
    // These four rows make up the loss expected below: two clips tagged Tense, which is deleted,
    // and two values of Drone, deleted as well. The false on b counts too, since it is a stored
    // value and not the lack of one: 2 + 2 = 4.
    link(a, tense);
    link(b, tense);
    setValue(a, drone, QStringLiteral("boolValue"), true);
    setValue(b, drone, QStringLiteral("boolValue"), false);
    const QString file = edited([&](PropertySchemaDocument &doc) {
        auto &moodP = named(doc, QStringLiteral("Mood"));
        // The blanks and the tab around the name are not part of what is expected: the summary
        // shows plain “Feel”.
        moodP.name = QStringLiteral("  Feel\t");
        moodP.type = FieldType::SingleSelect;
        moodP.role.reset();
        moodP.description = QStringLiteral(" How it feels.\n");
        // A new name and a cleared colour on one tag give a single row, “renamed Serene (was Calm)
        // [color]”: the rename decides the kind and the colour becomes a note.
        moodP.options[indexOfOption(moodP, calm)].name = QStringLiteral("Serene");
        moodP.options[indexOfOption(moodP, calm)].color.reset();
        // Happy is kept for Location, while Tense is taken out and dropped. Both leave Mood, but
        // only Tense gets a migration entry, because Happy is still listed in the file under its
        // own id.
        const auto happyOption = takeOption(moodP, happy);
        takeOption(moodP, tense);
        auto &loc = named(doc, QStringLiteral("Location"));
        takeOption(loc, beach);
        loc.options.append(happyOption);
        loc.options[indexOfOption(loc, gym)].description = QString();
        // No id marks the tag as new. It goes in after Happy, which makes it the third tag of
        // Location once Beach is out.
        loc.options.append({std::nullopt, QStringLiteral("Park"), QStringLiteral("#123456"), QString()});
        doc.optionMigrations.insert(beach, {PropertySchemaDocument::OptionAction::Kind::Merge, gym});
        doc.optionMigrations.insert(tense, {PropertySchemaDocument::OptionAction::Kind::Delete, 0});
        named(doc, QStringLiteral("Energy")).scaleSymbol = ScaleSymbol::Heart;
        named(doc, QStringLiteral("Notes")).multiline = true;
        named(doc, QStringLiteral("Notes")).aiMode = FieldAIMode::Manual;
        // Leaving Drone out and listing it for deletion belong together: the check objects to a
        // property that is in both places and to one that is in neither.
        doc.properties.removeIf([](const auto &p) { return p.name == QLatin1String("Drone"); });
        doc.propertyMigrations.insert(drone, PropertySchemaDocument::PropertyAction::Delete);
        doc.properties.append({std::nullopt, QStringLiteral("Client"), FieldType::MultiSelect, std::nullopt, std::nullopt,
                               QString(), {{std::nullopt, QStringLiteral("Acme"), std::nullopt, QString()}}, std::nullopt,
                               std::nullopt});
    });
    const Summary s = summaryOf(file);
    // Properties follow the file and deleted ones come after them; within a property the tags it
    // keeps come first, then those removed from it. Location stays “unchanged” although its tags
    // differ, since the kind speaks of the property's own settings.
    EXPECT_EQ(lines(render(s)), "changed Feel (was Mood) [multiSelect → singleSelect, description, role]\n"
                                "  renamed Serene (was Calm) [color]\n"
                                "  deleted Tense\n"
                                "unchanged Location\n"
                                "  edited Gym [description]\n"
                                "  moved Happy <Mood>\n"
                                "  added Park\n"
                                "  merged Beach <Location: Gym>\n"
                                "changed Notes [paragraph, filled by hand]\n"
                                "changed Energy [shape]\n"
                                "added Client\n"
                                "  added Acme\n"
                                "deleted Drone\n"
                                "lost 4");
    // Maps a removed tag to the one that takes over its assignments, or to nothing when it is
    // deleted. Happy isn't in it: a moved tag keeps its row.
    EXPECT_EQ(s.removedOptionIDs, (QMap<qint64, std::optional<qint64>>{{beach, gym}, {tense, std::nullopt}}));
    EXPECT_EQ(s.removedPropertyIDs, QSet<qint64>{drone});
    // New rows are numbered from 0 by their place in the file. With Drone gone the list is Feel,
    // Location, Notes, Energy, Client, so Client is 4. Park is tag 2 (after Gym and Happy) of
    // property 1, hence “new-1-2” below.
    EXPECT_EQ(s.properties.at(4).id.toStdString(), "new-4"); // Client, fifth in the file
    EXPECT_EQ(s.properties.at(1).options.at(2).id.toStdString(), "new-1-2");
}

TEST_F(PropertySchemaImportTest, SwappedNamesApplyWithoutAClash)
{
    link(a, calm);
    const Summary s = applyText(edited([&](PropertySchemaDocument &doc) {
        // Written one after the other, the first of two swapped names would meet the row that
        // still holds it, so the import can't just set final names in turn.
        std::swap(doc.properties[0].name, doc.properties[1].name); // Mood ↔ Location
        auto &moodP = doc.properties[0];
        // moodP is still the first element, Mood's row, though it is called Location by now. Calm
        // and Tense trade names only; ids and colours stay where they are.
        std::swap(moodP.options[indexOfOption(moodP, calm)].name, moodP.options[indexOfOption(moodP, tense)].name);
        // Comes last because moodP refers to a place in the list: after this swap that place holds
        // the other property.
        std::swap(doc.properties[0], doc.properties[1]); // and the order changes
    }));
    EXPECT_EQ(s.lostAssignments, 0);
    // Read by row, not by name: “Mood” at position 0 is the former Location, with Beach and Gym,
    // and “Location” the former Mood, still a multi-select with the tags role. Calm's green now
    // stands beside the name Tense, as it belongs to the row.
    EXPECT_EQ(lines(schemaRows()), "0|Mood|singleSelect||ai|star|0|\n"
                                   "1|Location|multiSelect|tags|ai|star|0|\n"
                                   "2|Drone|boolean||ai|star|0|\n"
                                   "3|Notes|text||ai|star|0|\n"
                                   "4|Energy|scale||manual|flame|0|\n"
                                   "Location|Calm||\n"
                                   "Location|Happy||\n"
                                   "Location|Tense|#00FF00|\n"
                                   "Mood|Beach||\n"
                                   "Mood|Gym|#FF9500|Indoors.");
    // Clip a is still linked to the same tag id, even though that tag is now called Tense.
    // Assignments go by id and a rename doesn't touch them.
    EXPECT_EQ(lines(rows(QStringLiteral("SELECT optionId FROM mediaFieldOption"))), QString::number(calm).toStdString());
}

TEST_F(PropertySchemaImportTest, MergeKeepsOneAssignmentAndDeletesTakeTheirRows)
{
    // Merging Happy into Calm would give a the pair (a, Calm) twice, so one has to go. Clip b
    // holds only Happy and must come out with Calm in its place; c holds only Tense and ends with
    // nothing.
    link(a, calm);
    link(a, happy); // a holds both
    link(b, happy);
    link(c, tense);
    setValue(a, energy, QStringLiteral("intValue"), 4);
    const Summary s = applyText(edited([&](PropertySchemaDocument &doc) {
        auto &moodP = named(doc, QStringLiteral("Mood"));
        takeOption(moodP, happy);
        takeOption(moodP, tense);
        doc.optionMigrations.insert(happy, {PropertySchemaDocument::OptionAction::Kind::Merge, calm});
        doc.optionMigrations.insert(tense, {PropertySchemaDocument::OptionAction::Kind::Delete, 0});
        // Location goes with both its tags.
        doc.properties.removeIf([](const auto &p) { return p.name == QLatin1String("Location"); });
        doc.propertyMigrations.insert(location, PropertySchemaDocument::PropertyAction::Delete);
        doc.optionMigrations.insert(beach, {PropertySchemaDocument::OptionAction::Kind::Delete, 0});
        doc.optionMigrations.insert(gym, {PropertySchemaDocument::OptionAction::Kind::Delete, 0});
        doc.properties.removeIf([](const auto &p) { return p.name == QLatin1String("Energy"); });
        doc.propertyMigrations.insert(energy, PropertySchemaDocument::PropertyAction::Delete);
    }));
    EXPECT_EQ(s.lostAssignments, 2); // c's Tense and a's Energy value; the merge loses nothing
    // The query sorts by clip id, and nothing here says that a's id comes before b's, so the
    // expected lines are sorted too.
    QStringList expected{a + QLatin1Char('|') + QString::number(calm), b + QLatin1Char('|') + QString::number(calm)};
    expected.sort();
    EXPECT_EQ(lines(rows(QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption ORDER BY 1, 2"))), lines(expected));
    // Location and Energy are gone and the other three keep their order. The checks that follow
    // cover what hung on them: Calm is the one tag left, and no value row outlives its property.
    EXPECT_EQ(lines(rows(QStringLiteral("SELECT name FROM field ORDER BY sortIndex"))), "Mood\nDrone\nNotes");
    EXPECT_EQ(lines(rows(QStringLiteral("SELECT name FROM fieldOption ORDER BY name"))), "Calm");
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM mediaFieldValue")).isEmpty());
}

TEST_F(PropertySchemaImportTest, KeepsWhatTheFileLeavesOutAndDefaultsNewRows)
{
    // Energy is fifth in the library but first here, so the result also shows that the file's
    // order sets the positions. %10 is a marker of its own to arg(), not %1 followed by a 0, so
    // the tenth id lands in the right place.
    const Summary s = applyText(QStringLiteral(R"({ format: 'frondel-properties', version: 1, properties: [
        { id: %1, name: 'Energy', type: 'scale' },
        { id: %2, name: 'Mood', type: 'multiSelect', options: [
            { id: %3, name: 'Calm' }, { id: %4, name: 'Happy', color: '#ff9500' }, { id: %5, name: 'Tense' },
            { name: 'Bored', color: '#000000', description: '  Flat. ' } ] },
        { id: %6, name: 'Location', type: 'singleSelect', options: [ { id: %7, name: 'Beach' }, { id: %8, name: 'Gym' } ] },
        { id: %9, name: 'Drone', type: 'boolean' },
        { id: %10, name: 'Notes', type: 'text' },
        { name: 'Score', type: 'scale' },
        { name: 'Remarks', type: 'text' },
        { name: 'Client', type: 'singleSelect', options: [ { name: 'Acme' } ] },
      ] })")
                                    .arg(energy)
                                    .arg(mood)
                                    .arg(calm)
                                    .arg(happy)
                                    .arg(tense)
                                    .arg(location)
                                    .arg(beach)
                                    .arg(gym)
                                    .arg(drone)
                                    .arg(notes));
    // Clearing a role, a colour or a description costs no assignment; only removed tags and
    // properties are counted.
    EXPECT_EQ(s.lostAssignments, 0);
    // Energy keeps its symbol and mode; Mood loses its role and Calm its
    // colour; Gym loses its colour and description; new rows get the defaults.
    EXPECT_EQ(lines(schemaRows()), "0|Energy|scale||manual|flame|0|\n"
                                   "1|Mood|multiSelect||ai|star|0|\n"
                                   "2|Location|singleSelect||ai|star|0|\n"
                                   "3|Drone|boolean||ai|star|0|\n"
                                   "4|Notes|text||ai|star|0|\n"
                                   "5|Score|scale||manual|star|0|\n"
                                   "6|Remarks|text||ai|star|0|\n"
                                   "7|Client|singleSelect||ai|star|0|\n"
                                   "Client|Acme||\n"
                                   "Location|Beach||\n"
                                   "Location|Gym||\n"
                                   "Mood|Bored|#000000|Flat.\n"
                                   "Mood|Calm||\n"
                                   "Mood|Happy|#ff9500|\n"
                                   "Mood|Tense||");
}

TEST_F(PropertySchemaImportTest, SingleSelectKeepsEveryAssignment)
{
    // Two tags of the same property on one clip, which is more than a single-select would offer.
    // Changing the type must leave both rows in place.
    link(a, calm);
    link(a, happy);
    applyText(edited([&](PropertySchemaDocument &doc) { named(doc, QStringLiteral("Mood")).type = FieldType::SingleSelect; }));
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM mediaFieldOption")).size(), 2);
}

// A failure in any step rolls the whole import back: property, tag,
// assignment and value rows are as before.
TEST_F(PropertySchemaImportTest, FailedApplyLeavesEveryRowAsBefore)
{
    // Gives the import something to do in each of the tables compared: an assignment to merge, one
    // to delete, and a value that goes with Drone.
    link(a, happy);
    link(b, tense);
    setValue(a, drone, QStringLiteral("boolValue"), true);
    const QString file = edited([&](PropertySchemaDocument &doc) {
        auto &moodP = named(doc, QStringLiteral("Mood"));
        moodP.name = QStringLiteral("Feel");
        takeOption(moodP, happy);
        takeOption(moodP, tense);
        doc.optionMigrations.insert(happy, {PropertySchemaDocument::OptionAction::Kind::Merge, calm});
        doc.optionMigrations.insert(tense, {PropertySchemaDocument::OptionAction::Kind::Delete, 0});
        doc.properties.removeIf([](const auto &p) { return p.name == QLatin1String("Drone"); });
        doc.propertyMigrations.insert(drone, PropertySchemaDocument::PropertyAction::Delete);
        named(doc, QStringLiteral("Location")).options.append({std::nullopt, QStringLiteral("Park"), std::nullopt, QString()});
    });
    const QStringList before = allRows();
    // Each trigger stops a different step: adding Park, deleting Drone's row, and changing a tag
    // row. Rows written before that step have to be undone as well.
    for (const QString &trigger : {QStringLiteral("BEFORE INSERT ON fieldOption"), QStringLiteral("BEFORE DELETE ON field"),
                                   QStringLiteral("BEFORE UPDATE ON fieldOption")}) {
        // Puts the event into the statement, giving “CREATE TRIGGER fail BEFORE DELETE ON field
        // BEGIN …” for the second. In SQLite, ABORT undoes just the statement that failed and
        // leaves the transaction open, so earlier changes vanish only if the import's transaction
        // is rolled back.
        execute(QStringLiteral("CREATE TRIGGER fail BEGIN SELECT RAISE(ABORT, 'disk on fire'); END").replace(
            QStringLiteral("TRIGGER fail"), QStringLiteral("TRIGGER fail ") + trigger));
        EXPECT_THROW(applyText(file), DatabaseError) << trigger.toStdString();
        // The next round creates a trigger of the same name, which SQLite would refuse while this
        // one exists.
        execute(QStringLiteral("DROP TRIGGER fail"));
        EXPECT_EQ(lines(allRows()), lines(before)) << trigger.toStdString();
    }
}

// Names a file may hold whatever they look like: while the apply moves
// rows aside, no name of the file can collide with the names it parks them
// under, so a file the check passes always applies.
TEST_F(PropertySchemaImportTest, NamesLikeTheParkedOnesApply)
{
    // Builds a name from the control character U+0001, “import-” and a row id, so id 7 gives
    // “import-7” behind that character.
    const auto parked = [](qint64 id) { return QChar(0x0001) + QStringLiteral("import-%1").arg(id); };
    struct Case
    {
        const char *name;
        std::function<void(PropertySchemaDocument &)> edit;
    };
    // In each case an item early in the file bears the name built from the id of a row that comes
    // later. If that row were parked under the very same name when the early one is written, the
    // two would collide. New rows and renames are tried for both properties and tags.
    const Case cases[] = {
        {"a new property, first in the file",
         [&](PropertySchemaDocument &doc) {
             PropertySchemaDocument::Property added;
             added.name = parked(location);
             added.type = FieldType::Boolean;
             doc.properties.prepend(added);
         }},
        {"a property renamed before the one it is named after",
         [&](PropertySchemaDocument &doc) { named(doc, QStringLiteral("Drone")).name = parked(notes); }},
        {"a new tag before the tag it is named after",
         [&](PropertySchemaDocument &doc) {
             named(doc, QStringLiteral("Mood")).options.prepend({std::nullopt, parked(happy), std::nullopt, QString()});
         }},
        {"a tag renamed before the tag it is named after",
         [&](PropertySchemaDocument &doc) {
             auto &moodP = named(doc, QStringLiteral("Mood"));
             moodP.options[indexOfOption(moodP, calm)].name = parked(tense);
         }},
    };
    // Every property in order, each with its tags by name.
    const auto outline = [](const PropertySchemaDocument &doc) {
        // Tags are sorted by name because the file and the stored library may list them in
        // different orders; properties are left as they come, so their order is compared.
        QStringList out;
        for (const auto &p : doc.properties) {
            out << p.name;
            QStringList tags;
            for (const auto &o : p.options)
                tags << QStringLiteral("  ") + o.name;
            tags.sort();
            out << tags;
        }
        return lines(out);
    };
    // Thrown on purpose to leave the write. It is a type of its own, so the catch below takes
    // nothing else and a real exception still fails the test.
    struct Rollback
    {
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // This local hides the fixture's edited(), so the case makes its file with fileText()
        // itself.
        PropertySchemaDocument edited = exported();
        c.edit(edited);
        const QString file = fileText(edited);
        // The test is about files that pass the check, so a case the check refuses stops it here
        // with the messages shown.
        ASSERT_EQ(lines(problemsOf(file)), "");
        const PropertySchemaDocument doc = PropertySchemaDocument::parse(file.toUtf8());
        QString failure;
        std::string stored;
        try {
            // Rolled back, so every case starts from the fixture's library.
            db()->write([&](Connection &conn) {
                // The error is caught inside the write to keep its text, then exchanged for
                // Rollback. Both ways out throw, so neither ends in a commit.
                try {
                    PropertySchemaImport::apply(doc, conn);
                } catch (const Error &e) {
                    failure = e.description();
                    throw Rollback{};
                }
                // Read through the same connection before the rollback, while the imported rows
                // can still be seen.
                stored = outline(PropertySchemaDocument::exportFrom(conn));
                throw Rollback{};
            });
        } catch (const Rollback &) {
        }
        EXPECT_EQ(failure.toStdString(), "");
        // After a failed apply the stored outline is empty, and comparing it would only bury the
        // message reported above.
        if (failure.isEmpty()) {
            EXPECT_EQ(stored, outline(doc));
        }
    }
}

// The tag table skips a clashing row without an error; the apply must
// notice instead of reporting success with a tag missing.
TEST_F(PropertySchemaImportTest, ASkippedTagRowFailsTheImport)
{
    // Park is the tag the trigger below waits for. The trigger adds a Park of its own first, and
    // RAISE(IGNORE) then drops the import's insert without an error, so the statement looks
    // successful though its row was not stored.
    const QString file = edited([&](PropertySchemaDocument &doc) {
        named(doc, QStringLiteral("Location")).options.append({std::nullopt, QStringLiteral("Park"), std::nullopt, QString()});
    });
    // Another writer's tag takes the name between the check and the insert.
    execute(QStringLiteral("CREATE TRIGGER squat BEFORE INSERT ON fieldOption WHEN NEW.name = 'Park' BEGIN "
                           "INSERT INTO fieldOption (fieldId, name) VALUES (NEW.fieldId, 'Park'); SELECT RAISE(IGNORE); END"));
    const QStringList before = allRows();
    EXPECT_THROW(applyText(file), DatabaseError);
    // The trigger's own Park was written within the import, so it has to be gone as well.
    EXPECT_EQ(lines(allRows()), lines(before));
}

TEST(PropertySchemaImportColorTest, HexColors)
{
    // Accepted is “#” with six hex digits in either case; five or seven digits, a letter beyond F,
    // a colour name and empty text are refused. The third row shows that full-width digits and
    // letters count as hex digits too.
    const struct
    {
        QString text;
        bool ok;
    } cases[] = {
        {QStringLiteral("#FF9500"), true},  {QStringLiteral("#ff9500"), true}, {QStringLiteral("#ＦＦ９５００"), true},
        {QStringLiteral("FF9500"), false},  {QStringLiteral("#FF950"), false}, {QStringLiteral("#FF95000"), false},
        {QStringLiteral("#GG9500"), false}, {QStringLiteral("red"), false},    {QStringLiteral(""), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PropertySchemaImport::isHexColor(c.text), c.ok) << c.text.toStdString();
}

} // namespace
} // namespace frondel::test
