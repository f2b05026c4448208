// The parser: one row per message, the JSON5 forms the reader accepts, its
// limits, and repeated keys and ids.
#include "Schema/SchemaFixture.h"

#include "Schema/Json5Reader.h"

#include <cmath>

namespace frondel::test {
namespace {

// A whole file around one property (or the root members given).
QString withProperty(const QString &property)
{
    // The text given becomes the members of the one property, so messages about it start with
    // file.properties[0]. Format and version are right, which leaves the property as the only
    // cause for complaint.
    return QStringLiteral("{ format: 'frondel-properties', version: 1, properties: [ { %1 } ] }").arg(property);
}

QString withMigration(const QString &migration)
{
    // Takes the whole value of migration, braces included, so a case can also pass something that
    // isn't an object. The ids in it name nothing in the file, as the parser doesn't look for
    // them.
    return QStringLiteral("{ format: 'frondel-properties', version: 1, properties: [], migration: %1 }").arg(migration);
}

QString problemOfBytes(const QByteArray &bytes)
{
    try {
        PropertySchemaDocument::parse(bytes);
        // A marker instead of an empty string, so a file that is wrongly accepted shows up plainly
        // in the failure.
        return QStringLiteral("<parsed>");
    } catch (const PropertySchemaError &e) {
        // Several problems would be joined into one text, so a case that expects a single message
        // also states that there is no second one.
        return e.problems().join(QStringLiteral(" // "));
    }
}

QString problemOf(const QString &text)
{
    // Goes through bytes because that is what the parser takes; cases that aren't valid UTF-8 use
    // problemOfBytes() directly.
    return problemOfBytes(text.toUtf8());
}

TEST(PropertySchemaParserTest, EachProblemHasItsMessage)
{
    // The two members a property must have, so the cases that append to it fail for what they add
    // and not for an absent name or type.
    const QString select = QStringLiteral("name: 'Mood', type: 'multiSelect'");
    // The parser stops at its first problem: the file with “b” and “a” also lacks version and
    // properties, yet just the keys are reported. That makes the order of reading part of what is
    // tested. Unknown keys are listed alphabetically, so “a” comes before “b”.
    const struct
    {
        // Some inputs sit on a limit. 9007199254740992 is 2^53, from where a double can no longer
        // tell every whole number from its neighbour, so it is refused as an id. The key of twenty
        // nines is beyond the 64-bit range.
        QString file;
        // Paths in messages quote a key as it was written, blanks and all, even where it is
        // understood as a number: ' 12 ' counts as an id and gives “options. 12 .action”.
        QString message;
    } cases[] = {
        {QStringLiteral("[]"), QStringLiteral("file must be an object { … }.")},
        {QStringLiteral("{ format: 'frondel-properties', version: 1, properties: [], notes: 1 }"),
         QStringLiteral("file: unknown key \"notes\" — allowed: format, migration, properties, version.")},
        {QStringLiteral("{ b: 1, a: 2, format: 'frondel-properties' }"),
         QStringLiteral("file: unknown keys \"a\", \"b\" — allowed: format, migration, properties, version.")},
        {QStringLiteral("{ version: 1, properties: [] }"), QStringLiteral("“format” must be \"frondel-properties\".")},
        {QStringLiteral("{ format: 'Frondel-Properties', version: 1, properties: [] }"),
         QStringLiteral("“format” must be \"frondel-properties\".")},
        {QStringLiteral("{ format: 'frondel-properties', version: '1', properties: [] }"),
         QStringLiteral("file.version must be a whole number (or null for new).")},
        {QStringLiteral("{ format: 'frondel-properties', version: 2, properties: [] }"), QStringLiteral("“version” must be 1.")},
        {QStringLiteral("{ format: 'frondel-properties', properties: [] }"), QStringLiteral("“version” must be 1.")},
        {QStringLiteral("{ format: 'frondel-properties', version: 1 }"), QStringLiteral("file.properties is required.")},
        {QStringLiteral("{ format: 'frondel-properties', version: 1, properties: {} }"),
         QStringLiteral("file.properties must be an array [ … ].")},
        {QStringLiteral("{ format: 'frondel-properties', version: 1, properties: [ 3 ] }"),
         QStringLiteral("file.properties[0] must be an object { … }.")},
        {withProperty(select + QStringLiteral(", tag: 1")),
         QStringLiteral("file.properties[0]: unknown key \"tag\" — allowed: description, filledBy, id, multiline, name, "
                        "options, role, scaleSymbol, scope, type.")},
        {withProperty(select + QStringLiteral(", options: [{ name: 'a', colour: 'red' }]")),
         QStringLiteral("file.properties[0].options[0]: unknown key \"colour\" — allowed: color, description, id, name.")},
        {withProperty(QStringLiteral("name: 'A'")), QStringLiteral("file.properties[0].type is required.")},
        {withProperty(QStringLiteral("name: 'A', type: 'Text'")),
         QStringLiteral("file.properties[0].type: unknown type \"Text\" — use multiSelect, singleSelect, boolean, text or scale.")},
        {withProperty(QStringLiteral("name: 'A', type: 3")), QStringLiteral("file.properties[0].type must be a string.")},
        {withProperty(select + QStringLiteral(", role: 'loose'")),
         QStringLiteral("file.properties[0].role: unknown role \"loose\" — the only role is \"tags\".")},
        {withProperty(select + QStringLiteral(", scaleSymbol: 'Star'")),
         QStringLiteral("file.properties[0].scaleSymbol: unknown shape \"Star\" — use star, heart, flame, bolt, dumbbell, dot, number.")},
        {withProperty(select + QStringLiteral(", scope: 3")), QStringLiteral("file.properties[0].scope must be a string.")},
        {withProperty(select + QStringLiteral(", filledBy: 'human'")),
         QStringLiteral("file.properties[0].filledBy: unknown value \"human\" — use ai or manual.")},
        {withProperty(select + QStringLiteral(", options: {}")), QStringLiteral("file.properties[0].options must be an array [ … ].")},
        // Tags are read before the property's own id, name and description.
        {withProperty(QStringLiteral("type: 'multiSelect', options: [{ id: 1 }]")),
         QStringLiteral("file.properties[0].options[0].name is required.")},
        {withProperty(select + QStringLiteral(", options: [{ name: 'a', id: 1.5 }]")),
         QStringLiteral("file.properties[0].options[0].id must be a whole number (or null for new).")},
        {withProperty(select + QStringLiteral(", options: [{ name: 'a', color: 5 }]")),
         QStringLiteral("file.properties[0].options[0].color must be a string.")},
        {withProperty(select + QStringLiteral(", id: 4.5")), QStringLiteral("file.properties[0].id must be a whole number (or null for new).")},
        {withProperty(select + QStringLiteral(", id: '4'")), QStringLiteral("file.properties[0].id must be a whole number (or null for new).")},
        {withProperty(select + QStringLiteral(", id: true")), QStringLiteral("file.properties[0].id must be a whole number (or null for new).")},
        {withProperty(select + QStringLiteral(", id: 9007199254740992")),
         QStringLiteral("file.properties[0].id must be a whole number (or null for new).")},
        {withProperty(QStringLiteral("type: 'text'")), QStringLiteral("file.properties[0].name is required.")},
        {withProperty(QStringLiteral("type: 'text', name: null")), QStringLiteral("file.properties[0].name is required.")},
        {withProperty(QStringLiteral("type: 'text', name: 'N', description: []")),
         QStringLiteral("file.properties[0].description must be a string.")},
        {withProperty(QStringLiteral("type: 'text', name: 'N', multiline: 1")),
         QStringLiteral("file.properties[0].multiline must be true or false.")},
        {withMigration(QStringLiteral("[]")), QStringLiteral("file.migration must be an object { … }.")},
        {withMigration(QStringLiteral("{ tags: {} }")), QStringLiteral("file.migration: unknown key \"tags\" — allowed: options, properties.")},
        {withMigration(QStringLiteral("{ properties: { abc: { action: 'delete' } } }")),
         QStringLiteral("file.migration.properties: key \"abc\" must be an id, like \"12\".")},
        {withMigration(QStringLiteral("{ properties: { '99999999999999999999': { action: 'delete' } } }")),
         QStringLiteral("file.migration.properties: key \"99999999999999999999\" must be an id, like \"12\".")},
        {withMigration(QStringLiteral("{ properties: { '5': 'delete' } }")),
         QStringLiteral("file.migration.properties.5 must be an object { … }.")},
        {withMigration(QStringLiteral("{ properties: { '5': { action: 'merge' } } }")),
         QStringLiteral("file.migration.properties.5.action: a property can only be deleted.")},
        {withMigration(QStringLiteral("{ properties: { '5': { action: 'delete', into: 3 } } }")),
         QStringLiteral("file.migration.properties.5: unknown key \"into\" — allowed: action.")},
        {withMigration(QStringLiteral("{ options: { ' 12 ': {} } }")), QStringLiteral("file.migration.options. 12 .action is required.")},
        {withMigration(QStringLiteral("{ options: { '12': { action: 'merge' } } }")),
         QStringLiteral("file.migration.options.12: \"merge\" needs \"into\": the id of the tag that survives.")},
        {withMigration(QStringLiteral("{ options: { '12': { action: 'merge', into: '3' } } }")),
         QStringLiteral("file.migration.options.12.into must be a whole number (or null for new).")},
        {withMigration(QStringLiteral("{ options: { '12': { action: 'delete', into: 3 } } }")),
         QStringLiteral("file.migration.options.12: \"into\" only goes with \"merge\".")},
        {withMigration(QStringLiteral("{ options: { '12': { action: 'Delete' } } }")),
         QStringLiteral("file.migration.options.12.action: unknown action \"Delete\" — use delete or merge.")},
        // Two keys naming one id would leave one of them unheard.
        {withMigration(QStringLiteral("{ options: { '12': { action: 'delete' }, ' 12': { action: 'merge', into: 3 } } }")),
         QStringLiteral("file.migration.options: keys \"12\" and \" 12\" both name id 12; keep one.")},
        {withMigration(QStringLiteral("{ properties: { '+7': { action: 'delete' }, '7': { action: 'delete' } } }")),
         QStringLiteral("file.migration.properties: keys \"+7\" and \"7\" both name id 7; keep one.")},
    };
    // EXPECT lets the loop go on after a mismatch, and the file is printed because the rows have
    // no names.
    for (const auto &c : cases)
        EXPECT_EQ(problemOf(c.file).toStdString(), c.message.toStdString()) << "file: " << c.file.toStdString();
}

TEST(PropertySchemaParserTest, ReaderFailuresAndLimits)
{
    // Lines and columns count from 1: “{ format: ” has ten characters, so its end is column 11. A
    // repeated key is reported where it occurs the second time, an open comment where it starts.
    // Bad UTF-8 and deep nesting carry no position.
    const struct
    {
        // Bytes and not text, since one case holds \xff, which can't occur in UTF-8. The oversized
        // file is all blanks: were its size not checked first, it would be reported as holding no
        // value.
        QByteArray file;
        QString message;
    } cases[] = {
        {"", QStringLiteral("The file isn't valid JSONC: the file holds no value at line 1, column 1")},
        {"{ format: ", QStringLiteral("The file isn't valid JSONC: unexpected end of file at line 1, column 11")},
        {"{\n  \"a\": 1,\n  \"a\": 2 }", QStringLiteral("The file isn't valid JSONC: duplicate key \"a\" at line 3, column 3")},
        {"{ a: 01 }", QStringLiteral("The file isn't valid JSONC: invalid number (leading zero) at line 1, column 6")},
        {"{ a: 'x\ny' }", QStringLiteral("The file isn't valid JSONC: line break inside a string at line 1, column 8")},
        {"{ a: 1 } x", QStringLiteral("The file isn't valid JSONC: unexpected text after the value at line 1, column 10")},
        {"/* open", QStringLiteral("The file isn't valid JSONC: unterminated comment at line 1, column 1")},
        {"{ a: \xff }", QStringLiteral("The file isn't valid JSONC: the file is not UTF-8 text")},
        {QByteArray(300, '[') + QByteArray(300, ']'), QStringLiteral("The file isn't valid JSONC: nested too deeply")},
        {QByteArray(PropertySchemaDocument::kMaxFileSize + 1, ' '), QStringLiteral("The file is too large to be a properties file.")},
    };
    // Only the first 60 bytes are printed, or a failure of the oversized case would fill the log.
    for (const auto &c : cases)
        EXPECT_EQ(problemOfBytes(c.file).toStdString(), c.message.toStdString()) << "file: " << c.file.left(60).toStdString();

    // 256 levels are read; the 257th is refused.
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    // Calls the reader itself, because a bare array is valid JSON5 but not a properties file, and
    // parse() would refuse it at any depth. The reader throws Json5Failure; through parse() the
    // same failure arrives as a PropertySchemaError with “The file isn't valid JSONC” in front.
    EXPECT_NO_THROW(Json5Reader::read(nested(256)));
    EXPECT_THROW(Json5Reader::read(nested(257)), Json5Failure);
}

TEST(PropertySchemaParserTest, ReadsTheJson5FormsIntoTheDocument)
{
    // The doubled backslashes reach the parser as single ones. The one at the end of “line” is
    // followed by a real line break, which JSON5 reads as a continuation that adds nothing to the
    // string. The comments, the bare and quoted keys and the trailing commas have to be accepted
    // along the way.
    const QString text = QString(QChar(0xFEFF)) + QStringLiteral( // a byte-order mark first
        "// a header\n"
        "{\n"
        "  format: \"frondel-properties\", /* block */ 'version': 1.0,\n"
        "  properties: [\n"
        "    { id: 0x0C, name: 'It\\'s \\x41\\u00e9\\uD83D\\uDD25 line\\\n"
        "continued', type: 'singleSelect', role: 'tags', filledBy: 'manual', scope: 'library',\n"
        "      options: [ { id: 1.2e1, name: \"Calm\", color: 'red', }, { id: null, name: 'New' }, ], },\n"
        "    { id: +4, name: 'Energy', type: 'scale', scaleSymbol: 'flame', multiline: false, description: 'D' },\n"
        "  ],\n"
        "  migration: { properties: { ' 5\\t': { action: 'delete' } },\n"
        "               options: { '-3': { action: 'merge', into: 17 }, '9': { action: 'delete', into: null } } },\n"
        "}\n");
    const PropertySchemaDocument doc = PropertySchemaDocument::parse(text.toUtf8());
    // ASSERT, as the checks below index into the list and must not run on a shorter one.
    ASSERT_EQ(doc.properties.size(), 2);
    const auto &first = doc.properties.at(0);
    // Written as 0x0C in the file. The tag below says 1.2e1 and is 12 as well, which is no repeat:
    // properties and tags are numbered separately.
    EXPECT_EQ(first.id, 12);
    EXPECT_EQ(first.name.toStdString(), "It's Aé🔥 linecontinued");
    EXPECT_EQ(first.type, FieldType::SingleSelect);
    EXPECT_EQ(first.role, FieldRole::Tags);
    EXPECT_EQ(first.aiMode, FieldAIMode::Manual);
    EXPECT_EQ(first.description, QString());
    ASSERT_EQ(first.options.size(), 2);
    // The colour “red” passes here: the parser only asks for a string, and its form is judged
    // later in the check against a library.
    EXPECT_EQ(first.options.at(0), (PropertySchemaDocument::Option{12, QStringLiteral("Calm"), QStringLiteral("red"), QString()}));
    // A null id means the same as none at all: the tag is new.
    EXPECT_EQ(first.options.at(1).id, std::nullopt);
    const auto &second = doc.properties.at(1);
    EXPECT_EQ(second.id, 4);
    EXPECT_EQ(second.scaleSymbol, ScaleSymbol::Flame);
    // A written false is kept apart from a member left out, which stays unset like aiMode on the
    // next line. The import depends on this to keep a setting the file doesn't mention.
    EXPECT_EQ(second.multiline, false);
    EXPECT_EQ(second.aiMode, std::nullopt);
    // The key is a blank, a 5 and a tab; the space around the number is dropped.
    EXPECT_EQ(doc.propertyMigrations.keys(), QList<qint64>{5});
    // A sign is allowed in a key, and neither -3 nor 17 has to exist at this point. Whether the
    // ids name real tags is left to the check against a library.
    EXPECT_EQ(doc.optionMigrations.value(-3), (PropertySchemaDocument::OptionAction{PropertySchemaDocument::OptionAction::Kind::Merge, 17}));
    // “into: null” counts as not given, so it may stand beside delete, where a number would be
    // refused.
    EXPECT_EQ(doc.optionMigrations.value(9).kind, PropertySchemaDocument::OptionAction::Kind::Delete);

    // A missing or null migration leaves both maps empty; so does an empty list.
    for (const char *tail : {"", ", migration: null"}) {
        // With the first tail the file has no migration member at all, with the second an explicit
        // null.
        const PropertySchemaDocument empty = PropertySchemaDocument::parse(
            QByteArray("{ format: 'frondel-properties', version: 1, properties: []") + tail + "}");
        EXPECT_TRUE(empty.properties.isEmpty() && empty.propertyMigrations.isEmpty() && empty.optionMigrations.isEmpty());
    }
}

TEST(PropertySchemaParserTest, KeepsTrueAndFalseApartFromNumbers)
{
    // The parser needs this difference to refuse “multiline: 1” and “id: true”. The list also
    // holds number forms that JSON lacks but JSON5 allows: infinities, NaN, a bare leading or
    // trailing point, and hex.
    const Json5Value v = Json5Reader::read("[true, 1, false, 0, Infinity, -Infinity, NaN, .5, 5., 0x1F]");
    // Stops the test if the count is off, since the lines below index up to 9.
    ASSERT_EQ(v.elements.size(), 10u);
    EXPECT_TRUE(v.elements[0].isBool() && v.elements[0].boolean);
    EXPECT_TRUE(v.elements[1].isNumber() && v.elements[1].number == 1);
    EXPECT_TRUE(v.elements[2].isBool() && !v.elements[2].boolean);
    EXPECT_TRUE(v.elements[3].isNumber());
    EXPECT_TRUE(std::isinf(v.elements[4].number) && v.elements[4].number > 0);
    EXPECT_TRUE(std::isinf(v.elements[5].number) && v.elements[5].number < 0);
    // Asked with isnan() because NaN compares unequal even to itself, so EXPECT_EQ could not pass.
    EXPECT_TRUE(std::isnan(v.elements[6].number));
    EXPECT_EQ(v.elements[7].number, 0.5);
    EXPECT_EQ(v.elements[8].number, 5.0);
    // 0x1F is 1 × 16 + 15 = 31.
    EXPECT_EQ(v.elements[9].number, 31.0);
}

} // namespace
} // namespace frondel::test
