// The first twenty-five migrations: the schema they build on a new file,
// and what they make of an old library's rows.
#include "Database/AppDatabase.h"
#include "Database/Migrations.h"
#include "Database/SchemaText.h"
#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace frondel;

namespace {

// Registers v1 to v25 and nothing later, so the expected schema and rows stay valid when the
// program gains further migrations. Each call builds a new Migrator; what has already run is
// recorded in the database file, not here.
Migrator firstMigrations()
{
    Migrator m;
    registerMigrationsV1toV25(m);
    return m;
}

// Gives only a path in a temporary directory. A test that opens the library twice has to keep the
// returned path, since another call is meant for another library.
QString newLibraryPath() { return test::makeTempDir(QStringLiteral("lib")) + QStringLiteral("/library.db"); }

// An open file with no migration run yet, for replaying an old library
// era by era.
std::shared_ptr<AppDatabase> openUnmigrated(const QString &path) { return AppDatabase::open(path, Migrator()); }

// Runs the migrations not yet applied, up to and including the named one. Calls on one database
// must therefore name ever later versions, as v1, v3, v4 and v12 do in replayOldLibrary.
void migrateTo(AppDatabase &db, const QString &last)
{
    db.withWriter([&](Connection &c) { firstMigrations().migrate(c, last); });
}

// Rows of a query as "a|b|c" lines (NULL as "∅"), for comparing whole tables.
QString rows(AppDatabase &db, const QString &sql)
{
    // The whole result is gathered inside one read, as text that no longer depends on the
    // statement.
    return db.read([&](Connection &c) {
        QStringList lines;
        c.forEach(sql, [&](const Statement &s) {
            QStringList cells;
            // NULL gets a sign of its own because an empty text also gives an empty cell: a clip
            // without description ends in a bare bar, a tag without colour shows the sign.
            for (int i = 0; i < s.columnCount(); ++i)
                cells << (s.isNull(i) ? QStringLiteral("∅") : s.value(i).toString());
            lines << cells.join(QLatin1Char('|'));
        });
        // No line break follows the last row. A query without rows gives an empty string, and so
        // does a single row with one empty cell.
        return lines.join(QLatin1Char('\n'));
    });
}

// Compared character by character with what test::schemaText returns, so indentation, order and
// the missing line break at the end all count. Views and the trigger appear by name only; a change
// to their bodies does not show here and has to be caught by tests on rows.
const char *const kSchemaAfterV25 = R"(table collection
  id INTEGER PK AUTOINCREMENT
  name TEXT NOT NULL
  createdAt DATETIME NOT NULL
table collectionItem
  collectionId INTEGER NOT NULL PK
  sceneId TEXT NOT NULL PK
  sortIndex INTEGER NOT NULL DEFAULT 0
  fk sceneId -> scene(id) ON DELETE CASCADE
  fk collectionId -> collection(id) ON DELETE CASCADE
table field
  id INTEGER PK AUTOINCREMENT
  name TEXT NOT NULL
  type TEXT NOT NULL DEFAULT 'multiSelect'
  description TEXT NOT NULL DEFAULT ''
  sortIndex INTEGER NOT NULL DEFAULT 0
  isDefault BOOLEAN NOT NULL DEFAULT 0
  scaleSymbol TEXT NOT NULL DEFAULT 'star'
  role TEXT
  unique (name)
table fieldOption
  id INTEGER PK AUTOINCREMENT
  fieldId INTEGER NOT NULL
  name TEXT NOT NULL
  colorHex TEXT
  description TEXT NOT NULL DEFAULT ''
  fk fieldId -> field(id) ON DELETE CASCADE
  index fieldOption_v19_on_fieldId (fieldId)
  unique (fieldId, name) ON CONFLICT IGNORE
table mediaFieldOption
  mediaItemId TEXT NOT NULL PK
  optionId INTEGER NOT NULL PK
  fk optionId -> fieldOption(id) ON DELETE CASCADE
  fk mediaItemId -> mediaItem(id) ON DELETE CASCADE
table mediaFieldValue
  mediaItemId TEXT NOT NULL PK
  fieldId INTEGER NOT NULL PK
  boolValue BOOLEAN
  textValue TEXT
  intValue INTEGER
  fk fieldId -> field(id) ON DELETE CASCADE
  fk mediaItemId -> mediaItem(id) ON DELETE CASCADE
table mediaItem
  id TEXT NOT NULL PK
  filename TEXT NOT NULL
  relativePath TEXT NOT NULL
  fileHash TEXT NOT NULL
  fileSize INTEGER NOT NULL
  width INTEGER
  height INTEGER
  durationSeconds DOUBLE
  capturedAt DATETIME
  importedAt DATETIME NOT NULL
  cameraMake TEXT
  cameraModel TEXT
  lensModel TEXT
  videoCodec TEXT
  frameRate DOUBLE
  description TEXT NOT NULL DEFAULT ''
  sourceItemId TEXT
  inInbox BOOLEAN NOT NULL DEFAULT 0
  isHDR BOOLEAN
  audioChannels INTEGER
  audioSpatial BOOLEAN
  aiState TEXT
  aiEdits TEXT
  fk sourceItemId -> mediaItem(id) ON DELETE SET NULL
  index mediaItem_on_fileHash (fileHash)
table savedView
  id INTEGER PK AUTOINCREMENT
  name TEXT NOT NULL
  orientation TEXT
  tagIds TEXT NOT NULL DEFAULT '[]'
  matchAllTags BOOLEAN NOT NULL DEFAULT 1
  createdAt DATETIME NOT NULL
  anyCategoryIds TEXT NOT NULL DEFAULT '[]'
  excludedTagIds TEXT NOT NULL DEFAULT '[]'
  excludedCategoryIds TEXT NOT NULL DEFAULT '[]'
  scaleFilters TEXT NOT NULL DEFAULT '{}'
  boolFilters TEXT NOT NULL DEFAULT '{}'
  clipId TEXT
  mode TEXT NOT NULL DEFAULT 'Scenes'
  predicate TEXT
  fk clipId -> mediaItem(id) ON DELETE SET NULL
table scene
  id TEXT NOT NULL PK
  clipId TEXT NOT NULL
  name TEXT NOT NULL DEFAULT ''
  inSeconds DOUBLE
  outSeconds DOUBLE
  sortIndex INTEGER NOT NULL DEFAULT 0
  description TEXT NOT NULL DEFAULT ''
  createdAt DATETIME NOT NULL
  aiState TEXT
  aiEdits TEXT
  fk clipId -> mediaItem(id) ON DELETE CASCADE
  index scene_on_clipId (clipId)
table sceneFieldOption
  sceneId TEXT NOT NULL PK
  optionId INTEGER NOT NULL PK
  fk optionId -> fieldOption(id) ON DELETE CASCADE
  fk sceneId -> scene(id) ON DELETE CASCADE
table sceneFieldValue
  sceneId TEXT NOT NULL PK
  fieldId INTEGER NOT NULL PK
  boolValue BOOLEAN
  textValue TEXT
  intValue INTEGER
  fk fieldId -> field(id) ON DELETE CASCADE
  fk sceneId -> scene(id) ON DELETE CASCADE
view sceneOption
view sceneValue
trigger mediaItem_default_scene ON mediaItem)";

// Clip ids of the old-library fixture.
const QString kA = QStringLiteral("0A5E0000-0000-4000-8000-00000000000A");
// The plain clip: no rating, not a favourite, no notes. It shows which rows the migrations do not
// create.
const QString kB = QStringLiteral("0B5E0000-0000-4000-8000-00000000000B");
// The still image, which is expected to disappear along with its tag link and collection entry.
const QString kImage = QStringLiteral("0C5E0000-0000-4000-8000-00000000000C");
// Inserted with the same file hash as clip A, which is what marks it as a duplicate. The leading
// characters 0A to 0D make the ids sort in the order of these constants.
const QString kDuplicate = QStringLiteral("0D5E0000-0000-4000-8000-00000000000D");

// Writes the columns of the v1 table. mediaType, favorite, rating and notes are absent from the
// schema after v25, so this works only on a database still at an early version; the tests call it
// at v1 and v3.
void insertV1Clip(Connection &c, const QString &id, const QString &hash, const char *mediaType, int rating,
                  bool favorite, const char *notes)
{
    // The fixed import time comes back later as the createdAt of the whole-clip scene. The first
    // four characters of the id give each clip its own file name, such as 0A5E.mov.
    c.execute(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, mediaType, fileSize, "
                             "importedAt, favorite, rating, notes) VALUES (?, ?, ?, ?, ?, 1000, ?, ?, ?, ?)"),
              id, id.left(4) + QStringLiteral(".mov"), id.left(4) + QStringLiteral(".mov"), hash, mediaType,
              QStringLiteral("2023-01-02 10:00:00.000"), favorite, rating, notes);
}

// An early library, replayed as the program of each era wrote it: clips,
// tags, links and a collection at v1 (with a still image and a later
// duplicate of clip A that carries its own tag link and collection entry),
// tag categories and saved views at v3, descriptions at v4, a tag
// description at v12.
void replayOldLibrary(AppDatabase &db)
{
    // Each block of rows is written while the schema is still that of its era, because later
    // migrations rename or drop the tables and columns used.
    migrateTo(db, QStringLiteral("v1"));
    db.write([](Connection &c) {
        // Rating 4 and favourite, so this clip ends up with one row for each of the two built-in
        // properties.
        insertV1Clip(c, kA, QStringLiteral("h1"), "video", 4, true, "pier notes");
        insertV1Clip(c, kB, QStringLiteral("h2"), "video", 0, false, "");
        insertV1Clip(c, kImage, QStringLiteral("h3"), "image", 5, true, "");
        // Has hash h1 like clip A but rating 2, so a merge that let the duplicate win would show
        // in A's rating.
        insertV1Clip(c, kDuplicate, QStringLiteral("h1"), "video", 2, false, "");
        // In a new table these get the ids 1 for sky, 2 for beach and 3 for night, which the links
        // below and the saved view refer to.
        c.execute(QStringLiteral("INSERT INTO tag (name, colorHex) VALUES ('sky', '#3366FF'), ('beach', NULL), "
                                 "('night', '#000000')"));
        // The duplicate carries tags 1 and 2. A has tag 1 already, so moving the links has to cope
        // with one that exists, while tag 2 is new to A.
        c.execute(QStringLiteral("INSERT INTO mediaTag (mediaItemId, tagId) VALUES (?, 1), (?, 3), (?, 1), (?, 1), "
                                 "(?, 2)"),
                  kA, kB, kImage, kDuplicate, kDuplicate);
        c.execute(QStringLiteral("INSERT INTO collection (name, createdAt) VALUES ('Reel', '2023-01-03 09:00:00.000')"));
        // A sits at position 0 and its duplicate at 1 in the same collection. Both would end up as
        // the same entry, so one of them has to give way.
        c.execute(QStringLiteral("INSERT INTO collectionItem (collectionId, mediaItemId, sortIndex) VALUES "
                                 "(1, ?, 0), (1, ?, 1), (1, ?, 2)"),
                  kA, kDuplicate, kImage);
    });
    migrateTo(db, QStringLiteral("v3"));
    db.write([](Connection &c) {
        // Places becomes 1 and Mood 2. Mood never gets a tag, which shows that an empty category
        // is carried over too.
        c.execute(QStringLiteral("INSERT INTO tagCategory (name) VALUES ('Places'), ('Mood')"));
        // Sky and night stay without a category and so have to move to the default tags property
        // later.
        c.execute(QStringLiteral("UPDATE tag SET categoryId = 1 WHERE name = 'beach'"));
        // Best combines favourites, a rating of at least 4 and tag 1. Stills asks for images only,
        // and Plain sets no condition at all.
        c.execute(QStringLiteral("INSERT INTO savedView (name, mediaType, favoritesOnly, minRating, tagIds, createdAt) "
                                 "VALUES ('Best', NULL, 1, 4, '[1]', '2023-02-01 08:00:00.000'), "
                                 "('Stills', 'image', 0, 0, '[]', '2023-02-01 08:00:00.000'), "
                                 "('Plain', NULL, 0, 0, '[]', '2023-02-01 08:00:00.000')"));
    });
    migrateTo(db, QStringLiteral("v4"));
    db.write([](Connection &c) {
        // Written on the clip, but expected on its whole-clip scene at the end.
        c.execute(QStringLiteral("UPDATE mediaItem SET description = 'Golden hour at the pier' WHERE id = ?"), kA);
    });
    migrateTo(db, QStringLiteral("v12"));
    db.write([](Connection &c) {
        // By v12 the tags live in fieldOption. The text is set here, before v19, so that its loss
        // there is visible in the expected rows.
        c.execute(QStringLiteral("UPDATE fieldOption SET description = 'clear blue' WHERE name = 'sky'"));
    });
}

} // namespace

// Covers a new file, then the same file opened again, when the recorded migrations must not run a
// second time.
TEST(MigrationsV1toV25, NewFileRunsEachOnceInOrderAndBuildsTheSchema)
{
    const QString path = newLibraryPath();
    {
        // This handle lives in the inner block, so it is released before the file is opened again
        // below.
        auto db = AppDatabase::open(path, firstMigrations());
        // The inner query sorts by rowid, the order in which the records were inserted. The result
        // therefore shows the order of the runs and not just which ones took place.
        const QString applied =
            rows(*db, QStringLiteral("SELECT group_concat(identifier, ' ') FROM (SELECT identifier FROM "
                                     "frondelMigration ORDER BY rowid)"));
        QStringList expected;
        for (int n = 1; n <= 25; ++n)
            expected << QStringLiteral("v%1").arg(n);
        EXPECT_EQ(applied, expected.join(QLatin1Char(' ')));
        // The expected text is UTF-8 in a plain char array, hence the conversion before comparing.
        EXPECT_EQ(db->read([](Connection &c) { return test::schemaText(c); }), QString::fromUtf8(kSchemaAfterV25));
    }
    // A second open applies nothing and changes nothing.
    auto db = AppDatabase::open(path, Migrator());
    // Taken after an open with an empty Migrator, so nothing has run yet and the snapshot is the
    // state the first open left.
    const QString before = db->read([](Connection &c) { return test::schemaText(c); });
    // Calling migrate directly gives access to the identifiers it ran, which an open does not hand
    // back here.
    const QStringList ran = db->withWriter([](Connection &c) { return firstMigrations().migrate(c); });
    EXPECT_TRUE(ran.isEmpty()) << ran.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(db->read([](Connection &c) { return test::schemaText(c); }), before);
}

// Replays the old library up to v12, runs the remaining migrations in one open and then checks the
// rows table by table.
TEST(MigrationsV1toV25, OldLibraryRowsAreCarriedThrough)
{
    const QString path = newLibraryPath();
    // The temporary pointer lives until the end of this statement, so this handle is gone before
    // the next open of the same file.
    replayOldLibrary(*openUnmigrated(path));

    // The pre-migration step still sees the still image that v14 removes.
    QStringList images;
    // The callback has to run ahead of the pending migrations: it reads mediaType, a column the
    // schema after v25 no longer has.
    auto db = AppDatabase::open(path, firstMigrations(), [&](Connection &c) {
        c.forEach(QStringLiteral("SELECT id FROM mediaItem WHERE mediaType = 'image'"),
                  [&](const Statement &s) { images << s.text(0); });
    });
    // Comparing the whole list also fails if the callback runs twice or finds another clip.
    EXPECT_EQ(images, QStringList{kImage});

    // Clips: the image and the later duplicate of A are gone; descriptions
    // moved to the whole-clip scenes.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT id, fileHash, description FROM mediaItem ORDER BY id")),
              QStringList({kA + QStringLiteral("|h1|"), kB + QStringLiteral("|h2|")}).join(QLatin1Char('\n')));
    // The first column is 1 where a scene has the id of its clip, which is how the whole-clip
    // scene is recognised. Its createdAt is the import time of the clip.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT id = clipId, clipId, description, createdAt FROM scene ORDER BY id")),
              QStringList({QStringLiteral("1|%1|Golden hour at the pier|2023-01-02 10:00:00.000").arg(kA),
                           QStringLiteral("1|%1||2023-01-02 10:00:00.000").arg(kB)})
                  .join(QLatin1Char('\n')));

    // Properties: categories keep their ids, the default tags property
    // follows them, then Rating and Favorite from v11.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT id, name, type, isDefault, role FROM field ORDER BY id")),
              QStringLiteral("1|Places|multiSelect|0|∅\n"
                             "2|Mood|multiSelect|0|∅\n"
                             "3|Tags|multiSelect|0|tags\n"
                             "4|Rating|scale|0|∅\n"
                             "5|Favorite|boolean|0|∅"));
    // Tags keep ids, properties, names and colours; descriptions are lost
    // in v19's rebuild.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT id, fieldId, name, colorHex, description FROM fieldOption ORDER BY id")),
              QStringLiteral("1|3|sky|#3366FF|\n"
                             "2|1|beach|∅|\n"
                             "3|3|night|#000000|"));

    // Links and values now hang off scenes. The duplicate's tag "beach"
    // moved to A before the duplicate was deleted.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT count(*) FROM mediaFieldOption")), QStringLiteral("0"));
    // Ratings and favourites must not be left behind on the clips after they were moved to the
    // scenes.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT count(*) FROM mediaFieldValue")), QStringLiteral("0"));
    // A holds tag 1 once although the duplicate had it as well, and tag 2 through the duplicate. B
    // keeps tag 3.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT sceneId, optionId FROM sceneFieldOption ORDER BY sceneId, optionId")),
              QStringList({kA + QStringLiteral("|1"), kA + QStringLiteral("|2"), kB + QStringLiteral("|3")})
                  .join(QLatin1Char('\n')));
    // A's rating 4 is the intValue of property 4, and its favourite mark is the boolValue 1 of
    // property 5. B has no rows: rating 0 and not being a favourite count as no value. The
    // duplicate's rating 2 has not replaced A's.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT sceneId, fieldId, boolValue, textValue, intValue FROM sceneFieldValue "
                                       "ORDER BY sceneId, fieldId")),
              QStringList({kA + QStringLiteral("|4|∅|∅|4"), kA + QStringLiteral("|5|1|∅|∅")})
                  .join(QLatin1Char('\n')));

    // The collection keeps A (the duplicate's entry folded into A's).
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT collectionId, sceneId, sortIndex FROM collectionItem")),
              QStringLiteral("1|%1|0").arg(kA));

    // Saved views: the favourites and rating conditions became property
    // filters; the image-only view lost its media type.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT id, name, tagIds, scaleFilters, boolFilters, mode, predicate "
                                       "FROM savedView ORDER BY id")),
              QStringLiteral("1|Best|[1]|{\"4\":\"4\"}|{\"5\":\"yes\"}|Scenes|∅\n"
                             "2|Stills|[]|{}|{}|Scenes|∅\n"
                             "3|Plain|[]|{}|{}|Scenes|∅"));

    EXPECT_EQ(rows(*db, QStringLiteral("SELECT count(*) FROM pragma_foreign_key_check")), QStringLiteral("0"));

    // The v17 trigger still gives a clip inserted now its whole-clip scene.
    const QString added = QStringLiteral("0E5E0000-0000-4000-8000-00000000000E");
    // The insert names no scene, so a scene for this clip can only come from the trigger.
    db->write([&](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt, "
                                 "description) VALUES (?, 'e.mov', 'e.mov', 'h9', 1, '2024-05-01 12:00:00.000', 'new')"),
                  added);
    });
    // The description ends up on the scene and the clip's own is empty, the same division the
    // migration made for the old clips.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT s.description, m.description FROM scene s JOIN mediaItem m "
                                       "ON m.id = s.clipId WHERE s.id = '%1'")
                            .arg(added)),
              QStringLiteral("new|"));
}

// The naming rules of v9 and v11 when the old library already uses the
// names, and v11 on a library without favourites.
TEST(MigrationsV1toV25, BuiltInPropertiesAvoidTakenNames)
{
    const QString path = newLibraryPath();
    {
        auto db = openUnmigrated(path);
        // At v3 categories and saved views exist, but the built-in properties do not, so their
        // names can still be taken.
        migrateTo(*db, QStringLiteral("v3"));
        db->write([](Connection &c) {
            // Rated but not a favourite: the library needs a Rating property and has no use for a
            // Favorite one.
            insertV1Clip(c, kA, QStringLiteral("h1"), "video", 3, false, "");
            // Takes both names in advance, Tags with id 1 and Rating with id 2.
            c.execute(QStringLiteral("INSERT INTO tagCategory (name) VALUES ('Tags'), ('Rating')"));
            // One tag without a category and one inside the category Tags, to tell the default
            // property from the one the user made.
            c.execute(QStringLiteral("INSERT INTO tag (name, categoryId) VALUES ('loose', NULL), ('kept', 1)"));
            // Asks for favourites in a library where no clip is one.
            c.execute(QStringLiteral("INSERT INTO savedView (name, favoritesOnly, minRating, createdAt) "
                                     "VALUES ('Favourites', 1, 0, '2023-02-01 08:00:00.000')"));
        });
    }
    auto db = AppDatabase::open(path, firstMigrations());
    // The built-in properties step aside with a suffix, and the user's keep their ids and names.
    // The role tags goes to property 1, the user's own Tags, and not to Tags (default). No
    // Favorite property is created, although a saved view asks for favourites.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT id, name, type, role FROM field ORDER BY id")),
              QStringLiteral("1|Tags|multiSelect|tags\n"
                             "2|Rating|multiSelect|∅\n"
                             "3|Tags (default)|multiSelect|∅\n"
                             "4|Rating (built-in)|scale|∅"));
    // The loose tag moves to the default property 3, while the other stays in property 1.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT name, fieldId FROM fieldOption ORDER BY id")),
              QStringLiteral("loose|3\nkept|1"));
    // The rating of 3 is stored under the built-in property 4, not under the user's Rating, which
    // is a multiSelect property with id 2.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT fieldId, intValue FROM sceneFieldValue")), QStringLiteral("4|3"));
    // Without a Favorite property there is no id to filter by, so the favourites condition is
    // dropped. The minimum rating of 0 asks for nothing and leaves scaleFilters empty as well.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT scaleFilters, boolFilters FROM savedView")), QStringLiteral("{}|{}"));
}
