// The library's first twenty-five schema migrations. They are history: a
// file that recorded one of them was changed by exactly these statements,
// so none may ever be edited (a change of schema is a new migration at the
// end of the list). Quoted statements run exactly as written, including
// the triggers and views that later migrations drop again.
//
// Every body runs with foreign key enforcement off and is followed by a
// whole-database foreign key check (see Migrator). Table rebuilds (v13,
// v19) depend on that: dropping the old table must not cascade into the
// rows that refer to it, and those references then name the new table.
#include "Database/Migrations.h"
#include "Database/Migrator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <initializer_list>
#include <optional>

namespace frondel {

namespace {

// Runs one ALTER TABLE per declaration, because SQLite adds a single column at a time. The
// declaration is pasted in as SQL, so it brings its own quotes. A NOT NULL column needs a non-null
// default here, which is also the value that existing rows take.
void addColumns(Connection &c, const char *table, std::initializer_list<const char *> declarations)
{
    for (const char *declaration : declarations)
        c.execute(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2")
                      .arg(QLatin1String(table), QLatin1String(declaration)));
}

// SQLite refuses to drop a column that an index, trigger or view still uses, so such users have to
// go first, as v17 does with its trigger. The column's contents are lost, so anything that must
// survive has to be copied out beforehand.
void dropColumns(Connection &c, const char *table, std::initializer_list<const char *> columns)
{
    for (const char *column : columns)
        c.execute(QStringLiteral("ALTER TABLE \"%1\" DROP COLUMN \"%2\"")
                      .arg(QLatin1String(table), QLatin1String(column)));
}

// The one boolean of an EXISTS query; a missing or NULL answer is false.
bool exists(Connection &c, const QString &sql)
{
    return c.scalarInt(sql).value_or(0) != 0;
}

// v2: every row that survives must keep the clip's tag links and collection
// entries, which the duplicates' rows would otherwise leave pointing at a
// deleted clip (the foreign key check then fails v2 on every open, and the
// library can never be opened). The links move to the clip that stays, the
// first inserted of its content hash, before the duplicates go.
void moveDuplicateLinks(Connection &c)
{
    // For each duplicate row, the id of the row that stays.
    const QString survivors = QStringLiteral(
        "SELECT dup.id AS duplicateId, keep.id AS keptId FROM mediaItem dup "
        "JOIN mediaItem keep ON keep.rowid = (SELECT MIN(rowid) FROM mediaItem WHERE fileHash = dup.fileHash) "
        "WHERE keep.rowid <> dup.rowid");
    // OR IGNORE covers a kept clip that already has the tag. With clips A and B of one hash, both
    // tagged 7, the copy of (A, 7) is skipped; had B alone been tagged, A would gain the row.
    c.execute(QStringLiteral("INSERT OR IGNORE INTO mediaTag (mediaItemId, tagId) "
                             "SELECT s.keptId, t.tagId FROM mediaTag t JOIN (%1) s ON s.duplicateId = t.mediaItemId")
                  .arg(survivors));
    c.execute(QStringLiteral("DELETE FROM mediaTag WHERE mediaItemId IN (SELECT duplicateId FROM (%1))")
                  .arg(survivors));
    // Where the kept clip is already in the collection, its entry and sortIndex stay and the
    // duplicate's position is dropped. Otherwise the kept clip takes over the duplicate's
    // position.
    c.execute(QStringLiteral("INSERT OR IGNORE INTO collectionItem (collectionId, mediaItemId, sortIndex) "
                             "SELECT i.collectionId, s.keptId, i.sortIndex FROM collectionItem i "
                             "JOIN (%1) s ON s.duplicateId = i.mediaItemId")
                  .arg(survivors));
    c.execute(QStringLiteral("DELETE FROM collectionItem WHERE mediaItemId IN (SELECT duplicateId FROM (%1))")
                  .arg(survivors));
}

// Creates the base schema. mediaItem has a text key, so SQLite also gives it a hidden integer
// rowid, which v2 uses to tell which of several equal clips was inserted first.
void v1(Connection &c)
{
    c.execute(QStringLiteral(
        "CREATE TABLE \"mediaItem\" ("
        "\"id\" TEXT NOT NULL PRIMARY KEY, "
        "\"filename\" TEXT NOT NULL, "
        "\"relativePath\" TEXT NOT NULL, "
        "\"fileHash\" TEXT NOT NULL, "
        "\"mediaType\" TEXT NOT NULL, "
        "\"fileSize\" INTEGER NOT NULL, "
        "\"width\" INTEGER, "
        "\"height\" INTEGER, "
        "\"durationSeconds\" DOUBLE, "
        "\"capturedAt\" DATETIME, "
        "\"importedAt\" DATETIME NOT NULL, "
        "\"favorite\" BOOLEAN NOT NULL DEFAULT 0, "
        "\"rating\" INTEGER NOT NULL DEFAULT 0, "
        "\"notes\" TEXT NOT NULL DEFAULT '')"));
    c.execute(QStringLiteral("CREATE INDEX \"mediaItem_on_fileHash\" ON \"mediaItem\"(\"fileHash\")"));
    // ON CONFLICT IGNORE makes an insert of an existing tag name do nothing instead of failing, so
    // the last inserted row id says nothing about such an insert.
    c.execute(QStringLiteral(
        "CREATE TABLE \"tag\" ("
        "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
        "\"name\" TEXT NOT NULL UNIQUE ON CONFLICT IGNORE, "
        "\"colorHex\" TEXT)"));
    c.execute(QStringLiteral(
        "CREATE TABLE \"mediaTag\" ("
        "\"mediaItemId\" TEXT NOT NULL REFERENCES \"mediaItem\"(\"id\") ON DELETE CASCADE, "
        "\"tagId\" INTEGER NOT NULL REFERENCES \"tag\"(\"id\") ON DELETE CASCADE, "
        "PRIMARY KEY (\"mediaItemId\", \"tagId\"))"));
    c.execute(QStringLiteral(
        "CREATE TABLE \"collection\" ("
        "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
        "\"name\" TEXT NOT NULL, "
        "\"createdAt\" DATETIME NOT NULL)"));
    c.execute(QStringLiteral(
        "CREATE TABLE \"collectionItem\" ("
        "\"collectionId\" INTEGER NOT NULL REFERENCES \"collection\"(\"id\") ON DELETE CASCADE, "
        "\"mediaItemId\" TEXT NOT NULL REFERENCES \"mediaItem\"(\"id\") ON DELETE CASCADE, "
        "\"sortIndex\" INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (\"collectionId\", \"mediaItemId\"))"));
}

// Adds technical metadata and makes the content hash unique. The order is fixed: links move while
// the duplicates still exist to be matched, then the duplicates are deleted, then the index is
// built, which would fail on a repeated hash.
void v2(Connection &c)
{
    addColumns(c, "mediaItem",
               {"\"cameraMake\" TEXT", "\"cameraModel\" TEXT", "\"lensModel\" TEXT", "\"videoCodec\" TEXT",
                "\"frameRate\" DOUBLE"});
    moveDuplicateLinks(c);
    // Keeps the lowest rowid per hash, the same choice moveDuplicateLinks made. Rowids 2, 5 and 9
    // with one hash leave row 2. If the two rules differed, links would point at a deleted clip.
    c.execute(QStringLiteral("DELETE FROM mediaItem WHERE rowid NOT IN\n"
                             "    (SELECT MIN(rowid) FROM mediaItem GROUP BY fileHash)"));
    c.execute(QStringLiteral("CREATE UNIQUE INDEX mediaItem_on_fileHash_unique ON mediaItem(fileHash)"));
}

void v3(Connection &c)
{
    c.execute(QStringLiteral(
        "CREATE TABLE \"tagCategory\" ("
        "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
        "\"name\" TEXT NOT NULL UNIQUE)"));
    // Nullable, so existing tags start without a category, and deleting a category leaves its tags
    // in place. v9 sends tags without one to its default field.
    addColumns(c, "tag", {"\"categoryId\" INTEGER REFERENCES \"tagCategory\"(\"id\") ON DELETE SET NULL"});
    c.execute(QStringLiteral(
        "CREATE TABLE \"savedView\" ("
        "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
        "\"name\" TEXT NOT NULL, "
        "\"mediaType\" TEXT, "
        "\"favoritesOnly\" BOOLEAN NOT NULL DEFAULT 0, "
        "\"minRating\" INTEGER NOT NULL DEFAULT 0, "
        "\"orientation\" TEXT, "
        "\"tagIds\" TEXT NOT NULL DEFAULT '[]', "
        "\"matchAllTags\" BOOLEAN NOT NULL DEFAULT 1, "
        "\"createdAt\" DATETIME NOT NULL)"));
}

void v4(Connection &c)
{
    addColumns(c, "mediaItem", {"\"description\" TEXT NOT NULL DEFAULT ''"});
}

void v5(Connection &c)
{
    addColumns(c, "savedView",
               {"\"anyCategoryIds\" TEXT NOT NULL DEFAULT '[]'", "\"excludedTagIds\" TEXT NOT NULL DEFAULT '[]'",
                "\"excludedCategoryIds\" TEXT NOT NULL DEFAULT '[]'"});
}

void v6(Connection &c)
{
    addColumns(c, "mediaItem", {"\"sourceItemId\" TEXT REFERENCES \"mediaItem\"(\"id\") ON DELETE SET NULL"});
}

void v7(Connection &c)
{
    addColumns(c, "mediaItem",
               {"\"inInbox\" BOOLEAN NOT NULL DEFAULT 0", "\"isHDR\" BOOLEAN", "\"audioChannels\" INTEGER"});
}

void v8(Connection &c)
{
    addColumns(c, "mediaItem", {"\"audioSpatial\" BOOLEAN"});
}

// Turns categories into fields and tags into options of those fields. Ids are carried over
// unchanged, so clip links and the id lists stored in saved views keep pointing at the same things
// without being rewritten.
void v9(Connection &c)
{
    c.execute(QStringLiteral(
        "CREATE TABLE \"field\" ("
        "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
        "\"name\" TEXT NOT NULL UNIQUE, "
        "\"type\" TEXT NOT NULL DEFAULT 'multiSelect', "
        "\"description\" TEXT NOT NULL DEFAULT '', "
        "\"sortIndex\" INTEGER NOT NULL DEFAULT 0, "
        "\"isDefault\" BOOLEAN NOT NULL DEFAULT 0)"));
    c.execute(QStringLiteral("INSERT INTO field (id, name) SELECT id, name FROM tagCategory"));
    // Field names are unique, and a category called Tags has just become a field of that name. In
    // that case the default field is named "Tags (default)", or its insert would fail.
    const bool tagsTaken = exists(c, QStringLiteral("SELECT EXISTS (SELECT 1 FROM field WHERE name = 'Tags')"));
    c.execute(QStringLiteral("INSERT INTO field (name, isDefault) VALUES (?, 1)"),
              tagsTaken ? QStringLiteral("Tags (default)") : QStringLiteral("Tags"));
    const qint64 defaultFieldId = c.lastInsertRowId();
    c.execute(QStringLiteral(
        "CREATE TABLE \"fieldOption\" ("
        "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
        "\"fieldId\" INTEGER NOT NULL REFERENCES \"field\"(\"id\") ON DELETE CASCADE, "
        "\"name\" TEXT NOT NULL UNIQUE ON CONFLICT IGNORE, "
        "\"colorHex\" TEXT, "
        "\"description\" TEXT NOT NULL DEFAULT '')"));
    c.execute(QStringLiteral("CREATE INDEX \"fieldOption_on_fieldId\" ON \"fieldOption\"(\"fieldId\")"));
    // A tag without a category goes to the default field: if that is field 4, tag 7 with a NULL
    // categoryId becomes option 7 of field 4. A tag in category 2 becomes an option of field 2.
    c.execute(QStringLiteral("INSERT INTO fieldOption (id, fieldId, name, colorHex)\n"
                             "SELECT id, COALESCE(categoryId, ?), name, colorHex FROM tag"),
              defaultFieldId);
    c.execute(QStringLiteral(
        "CREATE TABLE \"mediaFieldOption\" ("
        "\"mediaItemId\" TEXT NOT NULL REFERENCES \"mediaItem\"(\"id\") ON DELETE CASCADE, "
        "\"optionId\" INTEGER NOT NULL REFERENCES \"fieldOption\"(\"id\") ON DELETE CASCADE, "
        "PRIMARY KEY (\"mediaItemId\", \"optionId\"))"));
    // Works without a lookup because option ids equal the old tag ids.
    c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId)\n"
                             "SELECT mediaItemId, tagId FROM mediaTag"));
    c.execute(QStringLiteral(
        "CREATE TABLE \"mediaFieldValue\" ("
        "\"mediaItemId\" TEXT NOT NULL REFERENCES \"mediaItem\"(\"id\") ON DELETE CASCADE, "
        "\"fieldId\" INTEGER NOT NULL REFERENCES \"field\"(\"id\") ON DELETE CASCADE, "
        "\"boolValue\" BOOLEAN, "
        "\"textValue\" TEXT, "
        "PRIMARY KEY (\"mediaItemId\", \"fieldId\"))"));
    c.execute(QStringLiteral("DROP TABLE mediaTag"));
    c.execute(QStringLiteral("DROP TABLE tag"));
    c.execute(QStringLiteral("DROP TABLE tagCategory"));
}

void v10(Connection &c)
{
    c.execute(QStringLiteral("DROP INDEX IF EXISTS mediaItem_on_fileHash_unique"));
    // v1 already made this index and v2 left it in place, so the statement normally does nothing.
    // Hash lookups stay indexed once the unique index is gone.
    c.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS mediaItem_on_fileHash ON mediaItem(fileHash)"));
}

// Writes a map of strings as compact JSON ("{}" when empty).
QString compactJson(const QJsonObject &map)
{
    return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

// Moves the rating and favorite columns of clips into ordinary fields, and the matching conditions
// of saved views into JSON maps keyed by field id. The old columns are read throughout and dropped
// at the very end.
void v11(Connection &c)
{
    addColumns(c, "mediaFieldValue", {"\"intValue\" INTEGER"});

    const bool ratingTaken = exists(c, QStringLiteral("SELECT EXISTS (SELECT 1 FROM field WHERE name = 'Rating')"));
    c.execute(QStringLiteral("INSERT INTO field (name, type, description) VALUES (?, 'scale', ?)"),
              ratingTaken ? QStringLiteral("Rating (built-in)") : QStringLiteral("Rating"),
              QStringLiteral("How usable the clip is, 1–5. Reserve 5 for footage you'd open an edit with."));
    const qint64 ratingFieldId = c.lastInsertRowId();
    // A rating of 4 becomes a row with intValue 4. A rating of 0, the column's default, gets no
    // row.
    c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, intValue)\nSELECT id, ")
              + QString::number(ratingFieldId) + QStringLiteral(", rating FROM mediaItem WHERE rating > 0"));

    // Stays empty when no clip is a favorite. No field is created then, and the view conversion
    // below leaves out the favorites condition, as there is no field id to key it by.
    std::optional<qint64> favoriteFieldId;
    if (c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem WHERE favorite = 1")).value_or(0) >= 1) {
        const bool favoriteTaken =
            exists(c, QStringLiteral("SELECT EXISTS (SELECT 1 FROM field WHERE name = 'Favorite')"));
        c.execute(QStringLiteral("INSERT INTO field (name, type, description) VALUES (?, 'boolean', ?)"),
                  favoriteTaken ? QStringLiteral("Favorite (built-in)") : QStringLiteral("Favorite"),
                  QStringLiteral("Marked as a favorite before favorites became a property."));
        favoriteFieldId = c.lastInsertRowId();
        c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue)\nSELECT id, ")
                  + QString::number(*favoriteFieldId) + QStringLiteral(", 1 FROM mediaItem WHERE favorite = 1"));
    }

    c.execute(QStringLiteral("UPDATE field SET isDefault = 0"));
    addColumns(c, "savedView",
               {"\"scaleFilters\" TEXT NOT NULL DEFAULT '{}'", "\"boolFilters\" TEXT NOT NULL DEFAULT '{}'"});

    struct ViewUpdate
    {
        qint64 id;
        QString scaleJson;
        QString boolJson;
    };
    // Changes are gathered here first. The inner block ends the life of the reading statement, so
    // the updates do not alter savedView under an open query.
    std::vector<ViewUpdate> updates;
    {
        Statement views = c.prepare(QStringLiteral("SELECT id, favoritesOnly, minRating FROM savedView"));
        while (views.step()) {
            QJsonObject scale;
            QJsonObject yesNo;
            // "Holds a number": an integer or a real, not text or NULL.
            const QVariant minRating = views.value(2);
            // SQLite columns can hold values of other types, so text or NULL is turned away here
            // rather than converted to a number.
            const bool isNumber = minRating.typeId() == QMetaType::LongLong || minRating.typeId() == QMetaType::Double;
            // With Rating as field 5, a minRating of 3 gives {"5":"3"}. A minimum of 0 adds no
            // filter.
            if (isNumber && minRating.toDouble() >= 1)
                scale.insert(QString::number(ratingFieldId), QString::number(minRating.toLongLong()));
            if (views.int64(1) != 0 && favoriteFieldId)
                yesNo.insert(QString::number(*favoriteFieldId), QStringLiteral("yes"));
            // Views with neither condition are skipped and keep the '{}' defaults added above.
            if (!scale.isEmpty() || !yesNo.isEmpty())
                updates.push_back({views.int64(0), compactJson(scale), compactJson(yesNo)});
        }
    }
    for (const ViewUpdate &u : updates)
        c.execute(QStringLiteral("UPDATE savedView SET scaleFilters = ?, boolFilters = ? WHERE id = ?"), u.scaleJson,
                  u.boolJson, u.id);

    dropColumns(c, "savedView", {"favoritesOnly", "minRating"});
    dropColumns(c, "mediaItem", {"rating", "favorite"});
}

void v12(Connection &c)
{
    addColumns(c, "field", {"\"scaleSymbol\" TEXT NOT NULL DEFAULT 'star'"});
}

// Puts scenes beneath clips. Each existing clip gets a default scene whose id is the clip's own
// id; that equality lets collection entries be copied with no mapping, and v26 uses it to
// recognise such scenes.
void v13(Connection &c)
{
    c.execute(QStringLiteral(
        "CREATE TABLE \"scene\" ("
        "\"id\" TEXT NOT NULL PRIMARY KEY, "
        "\"clipId\" TEXT NOT NULL REFERENCES \"mediaItem\"(\"id\") ON DELETE CASCADE, "
        "\"name\" TEXT NOT NULL DEFAULT '', "
        "\"inSeconds\" DOUBLE, "
        "\"outSeconds\" DOUBLE, "
        "\"sortIndex\" INTEGER NOT NULL DEFAULT 0, "
        "\"description\" TEXT NOT NULL DEFAULT '', "
        "\"notes\" TEXT NOT NULL DEFAULT '', "
        "\"createdAt\" DATETIME NOT NULL)"));
    c.execute(QStringLiteral("CREATE INDEX \"scene_on_clipId\" ON \"scene\"(\"clipId\")"));
    c.execute(QStringLiteral("INSERT INTO scene (id, clipId, name, sortIndex, description, notes, createdAt)\n"
                             "SELECT id, id, '', 0, description, notes, importedAt FROM mediaItem"));
    c.execute(QStringLiteral("UPDATE mediaItem SET description = '', notes = ''"));
    // Does for later inserts what the statements above did for existing clips. The UPDATE inside
    // does not fire the trigger again, as it reacts to inserts. Code that inserts a clip will
    // therefore find its description and notes emptied.
    c.execute(QStringLiteral("CREATE TRIGGER mediaItem_default_scene AFTER INSERT ON mediaItem\n"
                             "BEGIN\n"
                             "    INSERT OR IGNORE INTO scene\n"
                             "        (id, clipId, name, sortIndex, description, notes, createdAt)\n"
                             "    VALUES (NEW.id, NEW.id, '', 0, NEW.description, NEW.notes, NEW.importedAt);\n"
                             "    UPDATE mediaItem SET description = '', notes = '' WHERE id = NEW.id;\n"
                             "END"));
    c.execute(QStringLiteral(
        "CREATE TABLE \"sceneFieldOption\" ("
        "\"sceneId\" TEXT NOT NULL REFERENCES \"scene\"(\"id\") ON DELETE CASCADE, "
        "\"optionId\" INTEGER NOT NULL REFERENCES \"fieldOption\"(\"id\") ON DELETE CASCADE, "
        "PRIMARY KEY (\"sceneId\", \"optionId\"))"));
    c.execute(QStringLiteral(
        "CREATE TABLE \"sceneFieldValue\" ("
        "\"sceneId\" TEXT NOT NULL REFERENCES \"scene\"(\"id\") ON DELETE CASCADE, "
        "\"fieldId\" INTEGER NOT NULL REFERENCES \"field\"(\"id\") ON DELETE CASCADE, "
        "\"boolValue\" BOOLEAN, "
        "\"textValue\" TEXT, "
        "\"intValue\" INTEGER, "
        "PRIMARY KEY (\"sceneId\", \"fieldId\"))"));
    // A scene's options are its clip's plus its own. UNION removes repeats: a clip with option 3
    // and a scene with 3 and 8 yield 3 and 8.
    c.execute(QStringLiteral("CREATE VIEW sceneOption AS\n"
                             "    SELECT scene.id AS sceneId, mediaFieldOption.optionId AS optionId\n"
                             "    FROM scene JOIN mediaFieldOption ON mediaFieldOption.mediaItemId = scene.clipId\n"
                             "    UNION\n"
                             "    SELECT sceneId, optionId FROM sceneFieldOption"));
    // A scene's own value hides the clip's for the same field: clip 3 and scene 5 give 5. The NOT
    // EXISTS keeps the two halves apart, so UNION ALL needs no duplicate removal.
    c.execute(QStringLiteral("CREATE VIEW sceneValue AS\n"
                             "    SELECT sceneId, fieldId, boolValue, textValue, intValue FROM sceneFieldValue\n"
                             "    UNION ALL\n"
                             "    SELECT scene.id, v.fieldId, v.boolValue, v.textValue, v.intValue\n"
                             "    FROM scene JOIN mediaFieldValue v ON v.mediaItemId = scene.clipId\n"
                             "    WHERE NOT EXISTS (\n"
                             "        SELECT 1 FROM sceneFieldValue x\n"
                             "        WHERE x.sceneId = scene.id AND x.fieldId = v.fieldId)"));
    c.execute(QStringLiteral(
        "CREATE TABLE \"collectionItem_v13\" ("
        "\"collectionId\" INTEGER NOT NULL REFERENCES \"collection\"(\"id\") ON DELETE CASCADE, "
        "\"sceneId\" TEXT NOT NULL REFERENCES \"scene\"(\"id\") ON DELETE CASCADE, "
        "\"sortIndex\" INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (\"collectionId\", \"sceneId\"))"));
    // The old mediaItemId serves directly as sceneId, because the default scene of that clip has
    // this id. It has to run after the scenes are inserted, or the final foreign key check fails.
    c.execute(QStringLiteral("INSERT INTO collectionItem_v13 (collectionId, sceneId, sortIndex)\n"
                             "SELECT collectionId, mediaItemId, sortIndex FROM collectionItem"));
    c.execute(QStringLiteral("DROP TABLE collectionItem"));
    c.execute(QStringLiteral("ALTER TABLE collectionItem_v13 RENAME TO collectionItem"));
}

// Removes images and the column that marked them. With enforcement off nothing cascades, so rows
// that hang on an image are deleted by hand, from the outermost inward; the subqueries still need
// the scene and mediaItem rows that later statements delete.
void v14(Connection &c)
{
    c.execute(QStringLiteral("DELETE FROM sceneFieldOption WHERE sceneId IN (SELECT id FROM scene WHERE clipId IN "
                             "(SELECT id FROM mediaItem WHERE mediaType = 'image'))"));
    c.execute(QStringLiteral("DELETE FROM sceneFieldValue WHERE sceneId IN (SELECT id FROM scene WHERE clipId IN "
                             "(SELECT id FROM mediaItem WHERE mediaType = 'image'))"));
    c.execute(QStringLiteral("DELETE FROM collectionItem WHERE sceneId IN (SELECT id FROM scene WHERE clipId IN "
                             "(SELECT id FROM mediaItem WHERE mediaType = 'image'))"));
    c.execute(QStringLiteral(
        "DELETE FROM scene WHERE clipId IN (SELECT id FROM mediaItem WHERE mediaType = 'image')"));
    c.execute(QStringLiteral(
        "DELETE FROM mediaFieldOption WHERE mediaItemId IN (SELECT id FROM mediaItem WHERE mediaType = 'image')"));
    c.execute(QStringLiteral(
        "DELETE FROM mediaFieldValue WHERE mediaItemId IN (SELECT id FROM mediaItem WHERE mediaType = 'image')"));
    c.execute(QStringLiteral("DELETE FROM mediaItem WHERE mediaType = 'image'"));
    dropColumns(c, "mediaItem", {"mediaType"});
    dropColumns(c, "savedView", {"mediaType"});
}

void v15(Connection &c)
{
    addColumns(c, "savedView", {"\"clipId\" TEXT REFERENCES \"mediaItem\"(\"id\") ON DELETE SET NULL"});
}

void v16(Connection &c)
{
    addColumns(c, "savedView", {"\"mode\" TEXT NOT NULL DEFAULT 'Scenes'"});
}

void v17(Connection &c)
{
    // The trigger names the notes columns, and SQLite will not drop a column that a trigger uses.
    // It is removed first and created again below without notes. The contents of both notes
    // columns are discarded.
    c.execute(QStringLiteral("DROP TRIGGER IF EXISTS mediaItem_default_scene"));
    dropColumns(c, "mediaItem", {"notes"});
    dropColumns(c, "scene", {"notes"});
    c.execute(QStringLiteral("CREATE TRIGGER mediaItem_default_scene AFTER INSERT ON mediaItem\n"
                             "BEGIN\n"
                             "    INSERT OR IGNORE INTO scene\n"
                             "        (id, clipId, name, sortIndex, description, createdAt)\n"
                             "    VALUES (NEW.id, NEW.id, '', 0, NEW.description, NEW.importedAt);\n"
                             "    UPDATE mediaItem SET description = '' WHERE id = NEW.id;\n"
                             "END"));
}

void v18(Connection &c)
{
    addColumns(c, "field", {"\"role\" TEXT"});
    // Marks at most one field. "Tags" is preferred to "Tags (loose)", and ties go to the lower
    // sortIndex, then id. When neither exists the subquery is NULL, which equals no id, and no row
    // changes.
    c.execute(QStringLiteral("UPDATE field SET role = 'tags' WHERE id = (\n"
                             "    SELECT id FROM field\n"
                             "    WHERE type IN ('multiSelect', 'singleSelect')\n"
                             "      AND name IN ('Tags', 'Tags (loose)')\n"
                             "    ORDER BY CASE name WHEN 'Tags' THEN 0 ELSE 1 END, sortIndex, id\n"
                             "    LIMIT 1)"));
}

// Narrows the uniqueness of option names from the whole library to one field, so "Blue" may stand
// under two fields. SQLite cannot alter such a constraint in place, hence the rebuild. The
// description column is left behind and its text with it; v23 adds it again, empty.
void v19(Connection &c)
{
    c.execute(QStringLiteral(
        "CREATE TABLE \"fieldOption_v19\" ("
        "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
        "\"fieldId\" INTEGER NOT NULL REFERENCES \"field\"(\"id\") ON DELETE CASCADE, "
        "\"name\" TEXT NOT NULL, "
        "\"colorHex\" TEXT, "
        "UNIQUE (\"fieldId\", \"name\") ON CONFLICT IGNORE)"));
    c.execute(QStringLiteral("CREATE INDEX \"fieldOption_v19_on_fieldId\" ON \"fieldOption_v19\"(\"fieldId\")"));
    // Ids are kept, as clip and scene links refer to them. The old names were unique everywhere,
    // so the new constraint skips none of them.
    c.execute(QStringLiteral("INSERT INTO fieldOption_v19 (id, fieldId, name, colorHex)\n"
                             "SELECT id, fieldId, name, colorHex FROM fieldOption"));
    // Dropping and then renaming leaves the references in the link tables naming fieldOption.
    // Renaming the old table away first would make current SQLite rewrite them to follow it.
    c.execute(QStringLiteral("DROP TABLE \"fieldOption\""));
    c.execute(QStringLiteral("ALTER TABLE \"fieldOption_v19\" RENAME TO \"fieldOption\""));
}

void v20(Connection &c)
{
    addColumns(c, "savedView", {"\"predicate\" TEXT"});
}

void v21(Connection &c)
{
    c.execute(QStringLiteral(
        "CREATE TABLE \"recentSearch\" ("
        "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
        "\"text\" TEXT NOT NULL UNIQUE, "
        "\"createdAt\" DATETIME NOT NULL)"));
}

void v22(Connection &c)
{
    c.execute(QStringLiteral("DROP TABLE \"recentSearch\""));
}

void v23(Connection &c)
{
    addColumns(c, "fieldOption", {"\"description\" TEXT NOT NULL DEFAULT ''"});
}

void v24(Connection &c)
{
    addColumns(c, "scene", {"\"aiState\" TEXT", "\"aiEdits\" TEXT"});
    addColumns(c, "mediaItem", {"\"aiState\" TEXT", "\"aiEdits\" TEXT"});
}

// Pushes clip-level tags, values and descriptions down to the scenes, then empties the clip level.
// The copies follow the precedence of v13's views: what a scene already has wins over its clip.
void v25(Connection &c)
{
    c.execute(QStringLiteral("INSERT OR IGNORE INTO sceneFieldOption (sceneId, optionId)\n"
                             "SELECT scene.id, mediaFieldOption.optionId\n"
                             "FROM mediaFieldOption\n"
                             "JOIN scene ON scene.clipId = mediaFieldOption.mediaItemId"));
    // OR IGNORE leaves a scene's existing row for the field alone. If the clip has 3 and the scene
    // 5, the scene keeps 5.
    c.execute(QStringLiteral("INSERT OR IGNORE INTO sceneFieldValue (sceneId, fieldId, boolValue, textValue, intValue)\n"
                             "SELECT scene.id, v.fieldId, v.boolValue, v.textValue, v.intValue\n"
                             "FROM mediaFieldValue v\n"
                             "JOIN scene ON scene.clipId = v.mediaItemId"));
    c.execute(QStringLiteral("UPDATE scene SET description = (SELECT description FROM mediaItem WHERE id = scene.clipId)\n"
                             "WHERE description = ''\n"
                             "  AND (SELECT description FROM mediaItem WHERE id = scene.clipId) <> ''"));
    c.execute(QStringLiteral("UPDATE mediaItem SET description = ''"));
    c.execute(QStringLiteral("DELETE FROM mediaFieldOption"));
    c.execute(QStringLiteral("DELETE FROM mediaFieldValue"));
    // Has to follow the copy: a scene row with three NULLs hides the clip's value, so it must
    // first block the insert above. Removed earlier, it would let the clip's value in.
    c.execute(QStringLiteral("DELETE FROM sceneFieldValue\n"
                             "WHERE boolValue IS NULL AND textValue IS NULL AND intValue IS NULL"));
    c.execute(QStringLiteral("UPDATE mediaItem SET aiState = NULL, aiEdits = NULL"));
}

} // namespace

// Must be called before registerMigrationsV26toV49, since the migrations are registered in running
// order and the later bodies expect this schema.
void registerMigrationsV1toV25(Migrator &migrator)
{
    using Body = void (*)(Connection &);
    // The names identify the steps a library has recorded, so they are as fixed as the bodies.
    // Table order is the order of registration.
    static constexpr std::pair<const char *, Body> kMigrations[] = {
        {"v1", v1},   {"v2", v2},   {"v3", v3},   {"v4", v4},   {"v5", v5},   {"v6", v6},   {"v7", v7},
        {"v8", v8},   {"v9", v9},   {"v10", v10}, {"v11", v11}, {"v12", v12}, {"v13", v13}, {"v14", v14},
        {"v15", v15}, {"v16", v16}, {"v17", v17}, {"v18", v18}, {"v19", v19}, {"v20", v20}, {"v21", v21},
        {"v22", v22}, {"v23", v23}, {"v24", v24}, {"v25", v25},
    };
    for (const auto &[identifier, body] : kMigrations)
        migrator.registerMigration(QString::fromLatin1(identifier), body);
}

} // namespace frondel
