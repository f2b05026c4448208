// Field, FieldOption, MediaFieldOption and MediaFieldValue records, and the
// rule that finds or makes the loose Tags property.
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/MediaFieldOption.h"
#include "Models/MediaFieldValue.h"
#include "Models/MediaItem.h"
#include "Models/PropertyValue.h"

#include "Database/DatabaseError.h"
#include "Models/RecordSchema.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace frondel;

namespace {

// The id stays empty until insert sets it, so a field made here must be inserted before its id is
// dereferenced.
Field makeField(const QString &name, FieldType type, qint64 sortIndex = 0)
{
    Field f;
    f.name = name;
    f.type = type;
    f.sortIndex = sortIndex;
    return f;
}

// Inserts a clip with the required columns and returns its id. The id is fixed, so a second call
// on the same database would break the primary key.
QString clipIn(Connection &c)
{
    MediaItem m;
    m.id = QStringLiteral("00000000-0000-0000-0000-000000000001");
    m.filename = m.relativePath = m.fileHash = QStringLiteral("a.mov");
    m.importedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    m.insert(c);
    return m.id;
}

} // namespace

TEST(FieldRecord, RoundTripsEveryColumnAndSetsTheNewId)
{
    auto db = test::openRecordDatabase();
    // The values are picked for storage alone: a scale with the Tags role is no select property,
    // but the record layer writes and reads it as it is.
    Field f;
    f.name = QStringLiteral("Mood");
    f.type = FieldType::Scale;
    f.description = QStringLiteral("How it feels");
    f.sortIndex = 7;
    f.isDefault = true;
    f.scaleSymbol = ScaleSymbol::Dumbbell;
    f.role = FieldRole::Tags;
    f.aiMode = FieldAIMode::Manual;
    f.multiline = true;
    Field plain = makeField(QStringLiteral("Plain"), FieldType::Text);
    db->write([&](Connection &c) {
        f.insert(c);
        plain.insert(c);
    });
    // insert writes the new row's id into the record, so the ids are checked before they are
    // dereferenced below.
    ASSERT_TRUE(f.id && plain.id);
    EXPECT_NE(*f.id, *plain.id);
    db->read([&](Connection &c) {
        EXPECT_EQ(Field::fetchOne(c, *f.id), f);
        EXPECT_EQ(Field::fetchOne(c, *plain.id), plain);
        // In SQL, joining with || gives null if one part is null, so this one query proves that
        // all three columns are filled and hold the raw texts.
        EXPECT_EQ(c.scalarText(QStringLiteral("SELECT scaleSymbol || '/' || aiMode || '/' || role FROM field WHERE id = ?"), *f.id),
                  QStringLiteral("dumbbell/manual/tags"));
        // The plain field has no role, which must be stored as null and not as text. A query
        // without a result counts as 0 and fails too.
        EXPECT_TRUE(c.scalarInt(QStringLiteral("SELECT role IS NULL FROM field WHERE id = ?"), *plain.id).value_or(0));
    });

    f.name = QStringLiteral("Energy");
    // Clearing the role checks that update writes null over the stored 'tags'.
    f.role.reset();
    db->write([&](Connection &c) { f.update(c); });
    db->read([&](Connection &c) { EXPECT_EQ(Field::fetchOne(c, *f.id), f); });

    Field unsaved = makeField(QStringLiteral("Unsaved"), FieldType::Text);
    // There are two ways to have no row: a record that was never inserted and so has no id, and an
    // id that matches nothing. Both must end in the same error.
    for (std::optional<qint64> id : {std::optional<qint64>(), std::optional<qint64>(9999)}) {
        unsaved.id = id;
        try {
            db->write([&](Connection &c) { unsaved.update(c); });
            FAIL() << "update without a row succeeded";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.kind(), DatabaseError::Kind::RecordNotFound);
        }
    }
}

TEST(FieldRecord, AStoredTextThatIsNoRawValueFailsTheCatalogRead)
{
    // The columns have no check on their text, so SQLite accepts these values, and the error comes
    // when the row is turned into a Field. One bad row fails the whole fetchAll; it is neither
    // skipped nor given a default.
    for (const char *sql : {"UPDATE field SET type = 'rating'", "UPDATE field SET scaleSymbol = 'moon'",
                            "UPDATE field SET aiMode = 'auto'", "UPDATE field SET role = 'keywords'"}) {
        SCOPED_TRACE(sql);
        auto db = test::openRecordDatabase();
        db->write([&](Connection &c) {
            makeField(QStringLiteral("Tags"), FieldType::MultiSelect).insert(c);
            c.execute(QString::fromLatin1(sql));
        });
        EXPECT_THROW(db->read([](Connection &c) { Field::fetchAll(c); }), DatabaseError);
    }
}

TEST(FieldRecord, TagsFieldIdFindsOrMakesTheLooseTagsProperty)
{
    // A property that is in the library before tagsFieldId is called.
    struct Existing
    {
        const char *name;
        FieldType type;
        qint64 sortIndex;
        bool hasRole;
    };
    // A select property with the role wins, and the lowest sortIndex decides between several: A at
    // 2 beats B at 4. Without one, a select property called Tags is taken, ahead of "Tags
    // (loose)". If neither fits, a new property is made under the first free name. A text property
    // is never taken, even with the role, but its name still counts as used.
    const struct
    {
        const char *what;
        std::vector<Existing> fields;
        QString expectedName; // of the property returned
        // Equal to the number of given fields when one of them is taken, one higher when a
        // property is made.
        int expectedFieldCount;
    } cases[] = {
        {"empty library: makes Tags", {}, QStringLiteral("Tags"), 1},
        {"select Tags without role: takes it",
         {{"Tags", FieldType::MultiSelect, 3, false}},
         QStringLiteral("Tags"),
         1},
        {"Tags before Tags (loose)",
         {{"Tags (loose)", FieldType::SingleSelect, 0, false}, {"Tags", FieldType::MultiSelect, 5, false}},
         QStringLiteral("Tags"),
         2},
        {"text Tags: makes Tags (loose)",
         {{"Tags", FieldType::Text, 0, false}},
         QStringLiteral("Tags (loose)"),
         2},
        {"two with the role: lowest sortIndex",
         {{"B", FieldType::MultiSelect, 4, true}, {"A", FieldType::SingleSelect, 2, true}},
         QStringLiteral("A"),
         2},
        {"role on a text property is ignored",
         {{"Notes", FieldType::Text, 0, true}},
         QStringLiteral("Tags"),
         2},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        auto db = test::openRecordDatabase();
        // db->write passes on what the lambda returns, here the id of the property found or made.
        const qint64 id = db->write([&](Connection &c) {
            for (const Existing &e : row.fields) {
                Field f = makeField(QString::fromLatin1(e.name), e.type, e.sortIndex);
                if (e.hasRole)
                    f.role = FieldRole::Tags;
                f.insert(c);
            }
            return Field::tagsFieldId(c);
        });
        db->read([&](Connection &c) {
            const auto field = Field::fetchOne(c, id);
            ASSERT_TRUE(field);
            EXPECT_EQ(field->name, row.expectedName);
            EXPECT_TRUE(isSelect(field->type));
            // A property taken by its name is given the role as well, which lets later calls find
            // it even after a rename.
            EXPECT_EQ(field->role, FieldRole::Tags);
            EXPECT_EQ(Field::fetchAll(c).size(), row.expectedFieldCount);
        });
        // A second call finds the same property through its role and writes nothing.
        const qint64 again = db->write([](Connection &c) { return Field::tagsFieldId(c); });
        EXPECT_EQ(again, id);
        db->read([&](Connection &c) { EXPECT_EQ(Field::fetchAll(c).size(), row.expectedFieldCount); });
    }

    // A made property has the documented fields.
    auto db = test::openRecordDatabase();
    const qint64 id = db->write([](Connection &c) { return Field::tagsFieldId(c); });
    db->read([&](Connection &c) {
        const Field f = *Field::fetchOne(c, id);
        EXPECT_EQ(f.type, FieldType::MultiSelect);
        EXPECT_EQ(f.description, QStringLiteral("Loose keywords that haven't earned their own property yet."));
        EXPECT_EQ(f.sortIndex, 0);
        EXPECT_EQ(f.aiMode, FieldAIMode::Ai);
        EXPECT_EQ(f.scaleSymbol, ScaleSymbol::Star);
        EXPECT_FALSE(f.isDefault || f.multiline);
    });
}

TEST(FieldRecord, TagsFieldIdFailsWhenNeitherNameIsFree)
{
    auto db = test::openRecordDatabase();
    // Both names belong to text properties, which can't be taken, and names are unique, so nothing
    // can be made either. The error leaves the lambda and undoes the whole write, including the
    // two inserts before it.
    EXPECT_THROW(db->write([](Connection &c) {
        makeField(QStringLiteral("Tags"), FieldType::Text).insert(c);
        makeField(QStringLiteral("Tags (loose)"), FieldType::Text).insert(c);
        Field::tagsFieldId(c);
    }),
                 DatabaseError);
    db->read([](Connection &c) { EXPECT_EQ(Field::fetchAll(c).size(), 0); }); // rolled back
}

TEST(FieldOptionRecord, RoundTripsAndAnIgnoredDuplicateNamesTheExistingTag)
{
    auto db = test::openRecordDatabase();
    db->write([](Connection &c) {
        Field tags = makeField(QStringLiteral("Tags"), FieldType::MultiSelect);
        tags.insert(c);
        Field other = makeField(QStringLiteral("Other"), FieldType::MultiSelect);
        other.insert(c);

        FieldOption sunset{std::nullopt, QStringLiteral("sunset"), QStringLiteral("#FF8800"), *tags.id,
                           QStringLiteral("Golden light")};
        // insert returns true when a row was added and false when the name was already there.
        EXPECT_TRUE(sunset.insert(c));
        FieldOption bare{std::nullopt, QStringLiteral("beach"), std::nullopt, *tags.id, QString()};
        EXPECT_TRUE(bare.insert(c));
        EXPECT_EQ(FieldOption::fetchOne(c, *sunset.id), sunset);
        const auto readBare = FieldOption::fetchOne(c, *bare.id);
        EXPECT_EQ(readBare->description, QString(""));
        EXPECT_FALSE(readBare->colorHex);

        // The same name in the same property: skipped, and the record takes
        // the id of the tag that holds the name, not the last inserted row.
        FieldOption again{std::nullopt, QStringLiteral("sunset"), std::nullopt, *tags.id, QString()};
        EXPECT_FALSE(again.insert(c));
        // The last inserted row at this point is beach, so an id taken from there would attach
        // later links to the wrong tag.
        EXPECT_EQ(again.id, sunset.id);
        // The same name in another property is a new tag.
        FieldOption elsewhere{std::nullopt, QStringLiteral("sunset"), std::nullopt, *other.id, QString()};
        EXPECT_TRUE(elsewhere.insert(c));
        EXPECT_NE(elsewhere.id, sunset.id);
        EXPECT_EQ(FieldOption::fetchAll(c).size(), 3);

        // The tag moves to the other property and is renamed in the same update. That property
        // already has a sunset, and its unique rule ignores conflicts, so a move without the new
        // name would be dropped silently.
        sunset.colorHex.reset();
        sunset.fieldId = *other.id;
        sunset.name = QStringLiteral("dusk");
        sunset.update(c);
        EXPECT_EQ(FieldOption::fetchOne(c, *sunset.id), sunset);
        EXPECT_TRUE(sunset.remove(c));
        // Fetching a removed id gives an empty result, not an error.
        EXPECT_FALSE(FieldOption::fetchOne(c, *sunset.id));
    });
}

TEST(ClipValueRecords, LinksAndValuesRoundTripByTheirCompositeKeys)
{
    auto db = test::openRecordDatabase();
    db->write([](Connection &c) {
        // The clip, the properties and the tag come first because links and values refer to them
        // by id.
        const QString clip = clipIn(c);
        Field tags = makeField(QStringLiteral("Tags"), FieldType::MultiSelect);
        tags.insert(c);
        Field rating = makeField(QStringLiteral("Rating"), FieldType::Scale);
        rating.insert(c);
        Field ok = makeField(QStringLiteral("OK"), FieldType::Boolean);
        ok.insert(c);
        FieldOption tag{std::nullopt, QStringLiteral("t"), std::nullopt, *tags.id, QString()};
        tag.insert(c);

        const MediaFieldOption link{clip, *tag.id};
        link.insert(c);
        // A repeated link is an error, unlike a repeated tag name, which is skipped. The exception
        // is caught inside the write, so the transaction goes on with the first link still in
        // place.
        EXPECT_THROW(link.insert(c), DatabaseError);
        const auto links = MediaFieldOption::fetchAll(c);
        ASSERT_EQ(links.size(), 1);
        EXPECT_EQ(links[0].mediaItemId, clip);
        EXPECT_EQ(links[0].optionId, *tag.id);

        // The last three initialisers are boolValue, textValue and intValue, so the 4 is the scale
        // value.
        MediaFieldValue scale{clip, *rating.id, std::nullopt, std::nullopt, 4};
        scale.insert(c);
        // The record keeps what it is given: false must come back as a set value, and the text is
        // stored beside it although the property is boolean.
        MediaFieldValue flag{clip, *ok.id, false, QStringLiteral("stray"), std::nullopt};
        flag.insert(c);
        EXPECT_THROW(flag.insert(c), DatabaseError);

        const auto readScale = MediaFieldValue::fetchOne(c, clip, *rating.id);
        ASSERT_TRUE(readScale);
        EXPECT_EQ(readScale->intValue, 4);
        EXPECT_FALSE(readScale->boolValue || readScale->textValue);
        const auto readFlag = MediaFieldValue::fetchOne(c, clip, *ok.id);
        EXPECT_EQ(readFlag->boolValue, false);
        EXPECT_EQ(readFlag->textValue, QStringLiteral("stray"));
        // Readers take the column matching the property's type only.
        EXPECT_EQ(PropertyValue::from(*readFlag, FieldType::Boolean), PropertyValue::boolean(false));

        scale.intValue = 2;
        scale.update(c);
        EXPECT_EQ(MediaFieldValue::fetchOne(c, clip, *rating.id)->intValue, 2);
        EXPECT_TRUE(scale.remove(c));
        // update throws once the row is gone, while a repeated remove, as with the link below,
        // just returns false.
        EXPECT_THROW(scale.update(c), DatabaseError);
        EXPECT_TRUE(link.remove(c));
        EXPECT_FALSE(link.remove(c));
    });
}

TEST(FieldType, IsSelectAndRawValues)
{
    EXPECT_TRUE(isSelect(FieldType::SingleSelect));
    EXPECT_TRUE(isSelect(FieldType::MultiSelect));
    EXPECT_FALSE(isSelect(FieldType::Boolean));
    EXPECT_EQ(rawValue(FieldType::SingleSelect), QStringLiteral("singleSelect"));
    EXPECT_EQ(fromRaw<FieldType>(QStringLiteral("scale")), FieldType::Scale);
    // Raw values are matched with their exact case, as they are what the database holds.
    EXPECT_FALSE(fromRaw<FieldType>(QStringLiteral("Scale")));
    // Fixes both the number of symbols and that number comes last, so adding or reordering symbols
    // means changing these two checks.
    EXPECT_EQ(allCases<ScaleSymbol>().size(), 7u);
    EXPECT_EQ(rawValue(allCases<ScaleSymbol>().back()), QStringLiteral("number"));
}
