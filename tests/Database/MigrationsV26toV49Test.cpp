// The library schema after the last migration, and old libraries brought to
// it: fixtures written at the schemas of v1, v12, v27, v30, v33, v36 and v46
// (by running the real migrations up to there), then opened normally, with
// every row checked afterwards.
#include "Database/AppDatabase.h"
#include "Harness/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>

using namespace frondel;

namespace {

// Tables, columns, keys, foreign keys and indexes of the file, one line each,
// as SQLite reports them (sqlite_master and the table pragmas). The
// migration bookkeeping table is left out; sqlite_sequence is listed by name.
QString schemaDump(Connection &c)
{
    // The name is bound as a parameter of the table query below, so the dump follows the
    // Migrator's constant if the bookkeeping table is ever called something else. Left in, that
    // table would add lines which the expected schema doesn't have.
    const QString bookkeeping = QString::fromLatin1(Migrator::kMigrationTable);
    QStringList out;
    QStringList others;
    // SQLite knows four kinds of schema object, so leaving out tables and indexes selects the
    // views and triggers. They get one line of their own at the top of the dump, and a trigger
    // left behind by a migration that rebuilds a table would show up there.
    c.forEach(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type NOT IN ('table', 'index') ORDER BY name"),
              [&](const Statement &s) { others << s.text(0) + QLatin1Char(' ') + s.text(1); });
    // With nothing to list, the joined part is empty and the line ends in a space after the colon.
    // The first line of kCurrentSchema ends in that same space, so an editor that strips trailing
    // blanks would break the comparison.
    out << QStringLiteral("views and triggers: ") + others.join(QStringLiteral(", "));

    QList<QPair<QString, QString>> tables;
    c.forEach(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name <> ? ORDER BY name"),
              [&](const Statement &s) { tables << qMakePair(s.text(0), s.text(1)); }, bookkeeping);
    for (const auto &[table, sql] : tables) {
        // SQLite creates this table itself as soon as a table with AUTOINCREMENT exists. Its
        // columns are not the migrations' business, so its presence is all that is recorded.
        if (table == QLatin1String("sqlite_sequence")) {
            out << QStringLiteral("table sqlite_sequence");
            continue;
        }
        QString header = QStringLiteral("table ") + table;
        // The search covers the whole statement and ignores case, so it tells that the word occurs
        // but not on which column. In the expected schema aiCall, field, fieldOption and savedView
        // carry the mark, and fieldOption also has the conflict clause.
        if (sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive))
            header += QStringLiteral(" AUTOINCREMENT");
        if (sql.contains(QLatin1String("ON CONFLICT IGNORE"), Qt::CaseInsensitive))
            header += QStringLiteral(" ON-CONFLICT-IGNORE");
        out << header;
        // Ordering by cid keeps the columns in their stored order, which makes that order part of
        // the comparison. A column that a migration adds with ALTER TABLE stands last, so moving
        // it in the expected text fails the test even if its type is right.
        c.forEach(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid"),
                  [&](const Statement &s) {
                      QString line = QStringLiteral("  ") + s.text(0) + QLatin1Char(' ') + s.text(1);
                      if (s.int64(2))
                          line += QStringLiteral(" NOT NULL");
                      if (!s.isNull(3))
                          line += QStringLiteral(" DEFAULT ") + s.text(3);
                      // The pk value is 0 for a column outside the primary key and otherwise its
                      // position in the key, counted from 1. For mediaFieldOption this gives PK1
                      // on mediaItemId and PK2 on optionId, so a key with swapped columns is
                      // noticed.
                      if (s.int64(4))
                          line += QStringLiteral(" PK%1").arg(s.int64(4));
                      out << line;
                  },
                  table);
        QStringList keys;
        c.forEach(QStringLiteral("SELECT \"from\", \"table\", \"to\", on_update, on_delete FROM pragma_foreign_key_list(?)"),
                  [&](const Statement &s) {
                      keys << QStringLiteral("  fk %1 -> %2.%3 ON UPDATE %4 ON DELETE %5")
                                  .arg(s.text(0), s.text(1), s.text(2), s.text(3), s.text(4));
                  },
                  table);
        // The finished lines are sorted, so the order in which SQLite lists the keys has no effect
        // on the result. That is why the expected text has the key on fieldId before the one on
        // mediaItemId in mediaFieldValue, whichever was declared first.
        keys.sort();
        out << keys;
        QStringList indexes;
        // The origin column tells how an index came about: c for a CREATE INDEX statement, u for a
        // UNIQUE constraint and pk for a primary key. Automatic indexes are listed too, under
        // names such as sqlite_autoindex_field_1, and so the uniqueness rules of each table are
        // compared as well.
        c.forEach(QStringLiteral("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?)"),
                  [&](const Statement &s) {
                      QStringList columns;
                      // This query runs inside the callback of the one over the indexes, on the
                      // same connection, while the outer statement is still stepping. The seqno
                      // order matters, since an index on (fieldId, name) serves other lookups than
                      // one on (name, fieldId).
                      c.forEach(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"),
                                [&](const Statement &i) { columns << i.text(0); }, s.text(0));
                      indexes << QStringLiteral("  index %1 (%2)%3 %4%5")
                                     .arg(s.text(0), columns.join(QStringLiteral(", ")),
                                          s.int64(1) ? QStringLiteral(" UNIQUE") : QString(), s.text(2),
                                          s.int64(3) ? QStringLiteral(" PARTIAL") : QString());
                  },
                  table);
        // Sorting by the whole line makes the list independent of the order in which the indexes
        // were created. Names given by a migration, such as fieldOption_v19_on_fieldId, stay part
        // of the comparison.
        indexes.sort();
        out << indexes;
    }
    // The lines are joined without a final line break, which is why the raw string of the expected
    // schema closes directly after sqlite_sequence.
    return out.join(QLatin1Char('\n'));
}

// The end state of every library, written out by hand.
const char *const kCurrentSchema = R"(views and triggers: 
table aiCall AUTOINCREMENT
  id INTEGER PK1
  at DATETIME NOT NULL
  kind TEXT NOT NULL
  clipId TEXT
  subject TEXT NOT NULL
  model TEXT NOT NULL
  inputTokens INTEGER NOT NULL DEFAULT 0
  outputTokens INTEGER NOT NULL DEFAULT 0
  inputRate DOUBLE
  outputRate DOUBLE
  costUSD DOUBLE
  durationMs INTEGER
  error TEXT
  index aiCall_at (at) c
table clipEmbedding
  clipId TEXT NOT NULL PK1
  target TEXT NOT NULL PK2
  model TEXT NOT NULL
  textHash TEXT NOT NULL
  vector BLOB NOT NULL
  updatedAt DATETIME NOT NULL
  fk clipId -> mediaItem.id ON UPDATE NO ACTION ON DELETE CASCADE
  index sqlite_autoindex_clipEmbedding_1 (clipId, target) UNIQUE pk
table field AUTOINCREMENT
  id INTEGER PK1
  name TEXT NOT NULL
  type TEXT NOT NULL DEFAULT 'multiSelect'
  description TEXT NOT NULL DEFAULT ''
  sortIndex INTEGER NOT NULL DEFAULT 0
  isDefault BOOLEAN NOT NULL DEFAULT 0
  scaleSymbol TEXT NOT NULL DEFAULT 'star'
  role TEXT
  aiMode TEXT NOT NULL DEFAULT 'ai'
  multiline BOOLEAN NOT NULL DEFAULT 0
  index sqlite_autoindex_field_1 (name) UNIQUE u
table fieldOption AUTOINCREMENT ON-CONFLICT-IGNORE
  id INTEGER PK1
  fieldId INTEGER NOT NULL
  name TEXT NOT NULL
  colorHex TEXT
  description TEXT NOT NULL DEFAULT ''
  fk fieldId -> field.id ON UPDATE NO ACTION ON DELETE CASCADE
  index fieldOption_v19_on_fieldId (fieldId) c
  index sqlite_autoindex_fieldOption_1 (fieldId, name) UNIQUE u
table highlight
  id TEXT NOT NULL PK1
  clipId TEXT NOT NULL
  name TEXT NOT NULL DEFAULT ''
  inSeconds DOUBLE NOT NULL
  outSeconds DOUBLE NOT NULL
  sortIndex INTEGER NOT NULL DEFAULT 0
  createdAt DATETIME NOT NULL
  fk clipId -> mediaItem.id ON UPDATE NO ACTION ON DELETE CASCADE
  index highlight_on_clipId (clipId) c
  index sqlite_autoindex_highlight_1 (id) UNIQUE pk
table mediaFieldOption
  mediaItemId TEXT NOT NULL PK1
  optionId INTEGER NOT NULL PK2
  fk mediaItemId -> mediaItem.id ON UPDATE NO ACTION ON DELETE CASCADE
  fk optionId -> fieldOption.id ON UPDATE NO ACTION ON DELETE CASCADE
  index sqlite_autoindex_mediaFieldOption_1 (mediaItemId, optionId) UNIQUE pk
table mediaFieldValue
  mediaItemId TEXT NOT NULL PK1
  fieldId INTEGER NOT NULL PK2
  boolValue BOOLEAN
  textValue TEXT
  intValue INTEGER
  fk fieldId -> field.id ON UPDATE NO ACTION ON DELETE CASCADE
  fk mediaItemId -> mediaItem.id ON UPDATE NO ACTION ON DELETE CASCADE
  index sqlite_autoindex_mediaFieldValue_1 (mediaItemId, fieldId) UNIQUE pk
table mediaItem
  id TEXT NOT NULL PK1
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
  isHDR BOOLEAN
  audioChannels INTEGER
  audioSpatial BOOLEAN
  status TEXT NOT NULL DEFAULT 'new'
  name TEXT NOT NULL DEFAULT ''
  aiError TEXT
  aiState TEXT
  fk sourceItemId -> mediaItem.id ON UPDATE NO ACTION ON DELETE SET NULL
  index mediaItem_on_fileHash (fileHash) c
  index sqlite_autoindex_mediaItem_1 (id) UNIQUE pk
table savedView AUTOINCREMENT
  id INTEGER PK1
  name TEXT NOT NULL
  createdAt DATETIME NOT NULL
  predicate TEXT
  layout TEXT
  sort TEXT
  columns TEXT
  wrapped TEXT
table sqlite_sequence)";

// Rows of a query, one line each, cells joined by " | ", NULL as NULL and
// line breaks as \n.
QString rows(Connection &c, const QString &sql)
{
    // The result is plain text, so a single EXPECT_EQ can check a whole table and print both
    // versions when they differ. Queries that can return more than one row need an ORDER BY,
    // because the order of the lines counts.
    QStringList lines;
    c.forEach(sql, [&](const Statement &s) {
        QStringList cells;
        // An empty text leaves nothing between the separators, while a null prints as the word
        // NULL, so the two can be told apart: a new clip's status, name and description read "new
        // |  | ". Escaping line breaks keeps each row on one line, which the joined descriptions
        // of the v30 test rely on.
        for (int i = 0; i < s.columnCount(); ++i)
            cells << (s.isNull(i) ? QStringLiteral("NULL") : s.text(i).replace(QLatin1Char('\n'), QStringLiteral("\\n")));
        lines << cells.join(QStringLiteral(" | "));
    });
    return lines.join(QLatin1Char('\n'));
}

// Comparing parsed objects ignores key order and white space, but the order inside arrays still
// counts. Text that isn't a JSON object gives an empty object, so the checks print the raw text
// when they fail, and checks for exact text compare the strings themselves.
QJsonObject json(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// The text contains an en dash, which is outside Latin-1, so it has to be read with
// QString::fromUtf8 wherever it is used.
const char *const kRatingDescription = "How usable the clip is, 1–5. Reserve 5 for footage you'd open an edit with.";

// Each test first writes a library file at an old schema through fill, then opens it again with
// openNormally and compares tables as text through query. Googletest builds a new fixture for each
// test, so the tests share no file. The steps of one test are linked only by what is stored at
// path.
class MigrationsV26toV49Test : public ::testing::Test
{
protected:
    // The library file brought exactly to migration `last`.
    std::shared_ptr<AppDatabase> openAt(const char *last)
    {
        // Opening with an empty Migrator has no migrations to run, so the file stays at the schema
        // it has. The real migrator then runs from there up to the given one. The same call
        // therefore creates a file, moves an older one forward, as from v27 to v28, or leaves one
        // alone that is already there.
        auto db = AppDatabase::open(path, Migrator());
        db->withWriter([&](Connection &c) { AppDatabase::migrator().migrate(c, QString::fromLatin1(last)); });
        return db;
    }
    void fill(const char *last, const QStringList &statements)
    {
        // The handle lives only as long as this function, so the file is released before the test
        // opens it again. The statements run in the order given, and the fixtures list clips,
        // properties and tags before the rows that refer to them.
        auto db = openAt(last);
        db->write([&](Connection &c) {
            for (const QString &sql : statements)
                c.execute(sql);
        });
    }
    // Opens the file as the application does: every pending migration runs.
    std::shared_ptr<AppDatabase> openNormally() { return AppDatabase::open(path); }

    QString query(const std::shared_ptr<AppDatabase> &db, const QString &sql)
    {
        // The query goes through the read side of the database and sees what earlier writes and
        // migrations have stored. It must not change anything.
        return db->read([&](Connection &c) { return rows(c, sql); });
    }

    void expectCurrentSchema(const std::shared_ptr<AppDatabase> &db)
    {
        // The comparison covers the full dump, so one changed default, key or index fails it. A
        // new migration needs both its effect added to kCurrentSchema and the count of applied
        // identifiers below raised, even if it only changes data and leaves the tables as they
        // are.
        const QString dump = db->read([&](Connection &c) { return schemaDump(c); });
        EXPECT_EQ(dump, QString::fromUtf8(kCurrentSchema));
        EXPECT_EQ(db->read([&](Connection &c) { return Migrator::appliedIdentifiers(c).size(); }), 49);
    }

    // The initializer runs for each fixture object, which gives each test a directory of its own.
    // The member isn't const because the test of the status words points it to a new file for each
    // of its cases.
    QString path = test::makeTempDir() + QStringLiteral("/library.db");
};

} // namespace

TEST_F(MigrationsV26toV49Test, ANewLibraryHasTheCurrentSchema)
{
    // There is no file at the path yet, so this one call creates it and runs the whole chain of
    // migrations from the first to the last on empty tables.
    auto db = openNormally();
    expectCurrentSchema(db);
    // The only built-in rows are the loose-tags property and the rating.
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, name, type, description, sortIndex, isDefault, scaleSymbol, role, aiMode, "
                                       "multiline FROM field ORDER BY id")),
              QStringLiteral("1 | Tags | multiSelect |  | 0 | 0 | star | tags | ai | 0\n"
                             "2 | Rating | scale | %1 | 0 | 0 | star | NULL | manual | 0")
                  .arg(QString::fromUtf8(kRatingDescription)));
    // Together with field, checked above, the list names all tables of the expected schema except
    // sqlite_sequence. A migration that leaves helper rows behind in a new library would be caught
    // here.
    for (const char *table : {"mediaItem", "fieldOption", "mediaFieldOption", "mediaFieldValue", "highlight", "savedView",
                              "clipEmbedding", "aiCall"})
        EXPECT_EQ(query(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), QStringLiteral("0"))
            << table;

    // Reopening runs nothing and changes nothing.
    db.reset();
    // The first handle was dropped just before, so this opening starts from what is in the file.
    // The second schema check then proves that the number of applied migrations is still 49.
    auto again = openNormally();
    expectCurrentSchema(again);
}

TEST_F(MigrationsV26toV49Test, TheConstraintsBehave)
{
    auto db = openNormally();
    db->write([&](Connection &c) {
        // Only the columns without a default that may not be null are given. The row therefore
        // also shows which values the schema itself fills in, and those are read back below.
        c.execute(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt) "
                                 "VALUES ('A', 'a.mov', 'a.mov', 'h', 1, '2024-01-01 00:00:00.000')"));
        c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (1, 'Sun')"));
        // The pair (1, 'Sun') exists already, and the unique constraint on (fieldId, name) has the
        // conflict clause IGNORE. The statement succeeds without adding a row, so code that
        // inserts a tag can't conclude from success that a new one was made.
        c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (1, 'Sun')")); // ignored
        // The same name under another property is a different pair, so this row is stored. Two
        // rows remain out of the three inserts.
        c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (2, 'Sun')"));
    });
    EXPECT_EQ(query(db, QStringLiteral("SELECT fieldId, name FROM fieldOption ORDER BY id")),
              QStringLiteral("1 | Sun\n2 | Sun"));
    // The insert named none of these three columns. The status comes from the default 'new', and
    // name and description are empty texts rather than nulls.
    EXPECT_EQ(query(db, QStringLiteral("SELECT status, name, description FROM mediaItem")), QStringLiteral("new |  | "));
    // Property names are unique too, but without the IGNORE clause, so a second Tags raises an
    // error. It collides with the built-in row that the migrations create.
    EXPECT_THROW(db->write([&](Connection &c) { c.execute(QStringLiteral("INSERT INTO field (name) VALUES ('Tags')")); }),
                 DatabaseError);
}

// A library of the first version: ratings, favourites and notes on the
// clips, global tags, a collection, a still image and a duplicate file.
TEST_F(MigrationsV26toV49Test, ALibraryFromV1KeepsItsClipsTagsAndValues)
{
    const QString cols = QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, mediaType, fileSize, "
                                        "width, height, durationSeconds, capturedAt, importedAt, favorite, rating, notes) VALUES ");
    // The four clips cover one case each: A has a favourite mark, a rating and a note, B has a
    // rating of 0, C is a still image, and D has the same file hash as B but a later import date.
    // Tags are still global here and linked through mediaTag, and the collection holds both a clip
    // that stays and one that goes.
    fill("v1", {
                   cols + QStringLiteral("('A', 'a.mov', 'a.mov', 'h1', 'video', 100, 1920, 1080, 30.0, "
                                         "'2019-05-01 08:00:00.000', '2020-01-01 10:00:00.000', 1, 4, 'note a')"),
                   cols + QStringLiteral("('B', 'b.mp4', 'b.mp4', 'h2', 'video', 200, 1280, 720, 12.5, NULL, "
                                         "'2020-01-02 10:00:00.000', 0, 0, '')"),
                   cols + QStringLiteral("('C', 'c.jpg', 'c.jpg', 'h3', 'image', 50, 800, 600, NULL, NULL, "
                                         "'2020-01-03 10:00:00.000', 0, 5, '')"),
                   cols + QStringLiteral("('D', 'b copy.mp4', 'b copy.mp4', 'h2', 'video', 200, 1280, 720, 12.5, NULL, "
                                         "'2020-01-04 10:00:00.000', 0, 2, '')"),
                   QStringLiteral("INSERT INTO tag (id, name, colorHex) VALUES (1, 'Sunset', '#FF0000'), (2, 'Beach', NULL)"),
                   QStringLiteral("INSERT INTO mediaTag (mediaItemId, tagId) VALUES ('A', 1), ('A', 2), ('B', 2), ('C', 1)"),
                   QStringLiteral("INSERT INTO collection (id, name, createdAt) VALUES (1, 'Best', '2020-02-01 00:00:00.000')"),
                   QStringLiteral("INSERT INTO collectionItem (collectionId, mediaItemId, sortIndex) VALUES (1, 'A', 0), (1, 'C', 1)"),
               });

    auto db = openNormally();
    expectCurrentSchema(db);
    // The image and the later duplicate are gone; notes are dropped.
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, filename, relativePath, fileHash, fileSize, width, height, durationSeconds, "
                                       "capturedAt, importedAt, description, name, status, aiState, aiError, sourceItemId "
                                       "FROM mediaItem ORDER BY id")),
              QStringLiteral("A | a.mov | a.mov | h1 | 100 | 1920 | 1080 | 30.0 | 2019-05-01 08:00:00.000 | "
                             "2020-01-01 10:00:00.000 |  |  | ready | NULL | NULL | NULL\n"
                             "B | b.mp4 | b.mp4 | h2 | 200 | 1280 | 720 | 12.5 | NULL | 2020-01-02 10:00:00.000 |  |  | "
                             "ready | NULL | NULL | NULL"));
    // The global tags now belong to property 1. Favorite is created only where it is needed: a new
    // library has just the first two rows, while here clip A was marked as a favourite, so a third
    // property appears to hold that mark.
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, name, type, description, role, aiMode FROM field ORDER BY id")),
              QStringLiteral("1 | Tags | multiSelect |  | tags | ai\n"
                             "2 | Rating | scale | %1 | NULL | manual\n"
                             "3 | Favorite | boolean | Marked as a favorite before favorites became a property. | NULL | ai")
                  .arg(QString::fromUtf8(kRatingDescription)));
    // The tags keep their old ids as option ids, and with them their names and colours. Links
    // between clips and tags can be carried over without translating any number.
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, fieldId, name, colorHex, description FROM fieldOption ORDER BY id")),
              QStringLiteral("1 | 1 | Sunset | #FF0000 | \n2 | 1 | Beach | NULL | "));
    // C was linked to Sunset, and that link goes with the image. The other three pairs are the
    // same as in mediaTag.
    EXPECT_EQ(query(db, QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption ORDER BY 1, 2")),
              QStringLiteral("A | 1\nA | 2\nB | 2"));
    // The columns are clip, property, boolean, text and integer. A's rating 4 is stored as an
    // integer under property 2 and its favourite mark as 1 under property 3. B's rating of 0 and
    // its missing mark give no row, which means unset, and the rating 2 of the duplicate D is not
    // handed over to B.
    EXPECT_EQ(query(db, QStringLiteral("SELECT * FROM mediaFieldValue ORDER BY 1, 2")),
              QStringLiteral("A | 2 | NULL | NULL | 4\nA | 3 | 1 | NULL | NULL"));
    // The old collection with its two items turns into neither a highlight nor a saved view, so
    // the sum of both counts stays 0.
    EXPECT_EQ(query(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM highlight) + (SELECT COUNT(*) FROM savedView)")),
              QStringLiteral("0"));
}

// A library of v12: properties and values, per-library tags, a derived
// clip, and saved views with their legacy filter columns.
TEST_F(MigrationsV26toV49Test, ALibraryFromV12KeepsItsDataAndConvertsItsViews)
{
    // The added properties start at id 3 because Tags and Rating already hold 1 and 2 at this
    // schema. Clip Q is derived from P, so P is inserted first. The first saved view uses each
    // kind of legacy filter at once and the second uses none, which gives the conversion its
    // fullest and its emptiest input.
    fill("v12",
         {
             QStringLiteral("INSERT INTO field (id, name, type, sortIndex) VALUES (3, 'Mood', 'singleSelect', 1), "
                            "(4, 'Outdoor', 'boolean', 2), (5, 'Notes', 'text', 3)"),
             QStringLiteral("INSERT INTO fieldOption (id, fieldId, name, colorHex, description) VALUES "
                            "(10, 3, 'Calm', '#00FF00', 'peaceful'), (11, 3, 'Tense', NULL, ''), (12, 1, 'Tree', NULL, '')"),
             QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, mediaType, fileSize, width, height, "
                            "durationSeconds, importedAt, notes, cameraMake, description, inInbox, isHDR, audioChannels) VALUES "
                            "('P', 'p.mov', 'sub/p.mov', 'hp', 'video', 1000, 3840, 2160, 20.0, '2021-03-01 09:00:00.000', "
                            "'n', 'Sony', 'Morning run', 1, 1, 2)"),
             QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, mediaType, fileSize, width, height, "
                            "durationSeconds, importedAt, sourceItemId) VALUES "
                            "('Q', 'q.mov', 'q.mov', 'hq', 'video', 500, 1080, 1920, 8.0, '2021-03-02 09:00:00.000', 'P')"),
             QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES ('P', 10), ('P', 12), ('Q', 11)"),
             QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue, textValue, intValue) VALUES "
                            "('P', 2, NULL, NULL, 3), ('P', 4, 1, NULL, NULL), ('Q', 5, NULL, 'windy', NULL)"),
             QStringLiteral("INSERT INTO savedView (id, name, createdAt, orientation, tagIds, matchAllTags, anyCategoryIds, "
                            "excludedTagIds, excludedCategoryIds, scaleFilters, boolFilters) VALUES "
                            "(1, 'Good', '2021-04-01 00:00:00.000', 'landscape', '[12,10]', 0, '[3]', '[11]', '[1]', "
                            "'{\"2\":\"3\"}', '{\"4\":\"yes\"}')"),
             QStringLiteral("INSERT INTO savedView (id, name, createdAt) VALUES (2, 'Plain', '2021-04-02 00:00:00.000')"),
             QStringLiteral("INSERT INTO collection (id, name, createdAt) VALUES (1, 'Reel', '2021-05-01 00:00:00.000')"),
             QStringLiteral("INSERT INTO collectionItem (collectionId, mediaItemId, sortIndex) VALUES (1, 'P', 0)"),
         });

    auto db = openNormally();
    expectCurrentSchema(db);
    // The link from Q to its source P survives, although the tables are rebuilt on the way. P was
    // marked as being in the inbox and Q was not, yet both end as ready.
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, relativePath, width, height, durationSeconds, description, name, status, "
                                       "sourceItemId, cameraMake, isHDR, audioChannels FROM mediaItem ORDER BY id")),
              QStringLiteral("P | sub/p.mov | 3840 | 2160 | 20.0 | Morning run |  | ready | NULL | Sony | 1 | 2\n"
                             "Q | q.mov | 1080 | 1920 | 8.0 |  |  | ready | P | NULL | NULL | NULL"));
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, name, type, sortIndex, role, aiMode FROM field ORDER BY id")),
              QStringLiteral("1 | Tags | multiSelect | 0 | tags | ai\n"
                             "2 | Rating | scale | 0 | NULL | manual\n"
                             "3 | Mood | singleSelect | 1 | NULL | ai\n"
                             "4 | Outdoor | boolean | 2 | NULL | ai\n"
                             "5 | Notes | text | 3 | NULL | ai"));
    // Tag descriptions did not survive the rebuild of the tags table.
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, fieldId, name, colorHex, description FROM fieldOption ORDER BY id")),
              QStringLiteral("10 | 3 | Calm | #00FF00 | \n11 | 3 | Tense | NULL | \n12 | 1 | Tree | NULL | "));
    // The links and values of v12 come through unchanged, including the ones to tag 12, which
    // belongs to the built-in property 1, and the rating 3 under property 2.
    EXPECT_EQ(query(db, QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption ORDER BY 1, 2")),
              QStringLiteral("P | 10\nP | 12\nQ | 11"));
    EXPECT_EQ(query(db, QStringLiteral("SELECT * FROM mediaFieldValue ORDER BY 1, 2")),
              QStringLiteral("P | 2 | NULL | NULL | 3\nP | 4 | 1 | NULL | NULL\nQ | 5 | NULL | windy | NULL"));
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, name, createdAt, layout, sort, columns, wrapped FROM savedView ORDER BY id")),
              QStringLiteral("1 | Good | 2021-04-01 00:00:00.000 | NULL | NULL | NULL | NULL\n"
                             "2 | Plain | 2021-04-02 00:00:00.000 | NULL | NULL | NULL | NULL"));
    // A view without any filter gets a null predicate and not a group with no children. Code that
    // reads saved views has to accept null as "no condition".
    EXPECT_EQ(query(db, QStringLiteral("SELECT predicate FROM savedView WHERE id = 2")), QStringLiteral("NULL"));
    const QString good = query(db, QStringLiteral("SELECT predicate FROM savedView WHERE id = 1"));
    // How the filters map: scale '{"2":"3"}' becomes at least 3 on property 2. The wanted tags
    // [12,10] are split by property, 12 under 1 and 10 under 3. As matchAllTags is 0, they join
    // the wanted property 3 in one "any" group. The excluded tag 11 and the excluded property 1
    // each become a condition of their own in the outer "all" group. The order of the children is
    // part of the check.
    EXPECT_EQ(json(good), json(QStringLiteral(R"({"group":{"op":"all","children":[
        {"orientation":{"_0":"landscape"}},
        {"scale":{"fieldId":2,"op":"atLeast","value":3}},
        {"bool":{"fieldId":4,"state":"yes"}},
        {"group":{"op":"any","children":[{"tags":{"fieldId":1,"mode":"anyOf","ids":[12]}},
                                         {"tags":{"fieldId":3,"mode":"anyOf","ids":[10]}},
                                         {"tags":{"fieldId":3,"mode":"anyInField","ids":[]}}]}},
        {"tags":{"fieldId":3,"mode":"noneOf","ids":[11]}},
        {"tags":{"fieldId":1,"mode":"noneInField","ids":[]}}]}})")))
        << qPrintable(good);
}

// A library of v30: clips split into scenes with time ranges, tags and
// values per scene, AI state on scenes, collections of scenes, and saved
// views holding both legacy columns and stored trees.
TEST_F(MigrationsV26toV49Test, ALibraryFromV30TurnsScenesIntoClipDataAndHighlights)
{
    // These three prefixes end in VALUES, so each entry below supplies only its rows. The column
    // lists leave out what the test doesn't need and let the v30 schema fill it in, such as the
    // flag for matching all tags of a view.
    const QString clip = QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, durationSeconds, "
                                        "importedAt, description, status) VALUES ");
    const QString scene = QStringLiteral("INSERT INTO scene (id, clipId, name, inSeconds, outSeconds, sortIndex, description, "
                                         "createdAt, aiState, aiEdits, status, priorStatus) VALUES ");
    const QString view = QStringLiteral("INSERT INTO savedView (id, name, createdAt, orientation, tagIds, excludedTagIds, "
                                        "scaleFilters, boolFilters, clipId, predicate) VALUES ");
    // The clips differ in their scenes: X has two, the second without an end; Y has one that
    // starts at 12.0 and has no end; Z has one that shares the clip's own id; W has none and no
    // known duration. Conflicts are built in: both scenes of X carry a Shot tag and a Caption, so
    // the test shows which of them is kept.
    fill("v30",
         {
             QStringLiteral("INSERT INTO field (id, name, type) VALUES (3, 'Shot', 'singleSelect'), (4, 'Usable', 'boolean'), "
                            "(5, 'Caption', 'text')"),
             QStringLiteral("INSERT INTO fieldOption (id, fieldId, name) VALUES (20, 3, 'Wide'), (21, 3, 'Close'), (22, 1, 'Dog')"),
             clip + QStringLiteral("('X', 'x.mov', 'x.mov', 'hx', 1, 30.0, '2022-01-01 00:00:00.000', '', 'draft'), "
                                   "('Y', 'y.mov', 'y.mov', 'hy', 1, 30.0, '2022-01-01 00:00:01.000', '', 'new'), "
                                   "('Z', 'z.mov', 'z.mov', 'hz', 1, 8.0, '2022-01-01 00:00:02.000', '', 'new'), "
                                   "('W', 'w.mov', 'w.mov', 'hw', 1, NULL, '2022-01-01 00:00:03.000', 'plain', 'new')"),
             scene + QStringLiteral("('SX1', 'X', 'A', 0.0, 10.0, 0, 'First part', '2022-01-02 00:00:00.000', NULL, NULL, 'tagged', NULL), "
                                    "('SX2', 'X', 'B', 10.0, NULL, 1, 'Second part', '2022-01-02 00:00:01.000', 'ai_edits', '{\"x\":1}', 'draft', 'processed'), "
                                    "('SY', 'Y', 'Jump', 12.0, NULL, 0, '', '2022-01-02 00:00:02.000', 'ai_requested', NULL, 'new', NULL), "
                                    "('Z', 'Z', '', 1.0, 5.0, 0, '', '2022-01-02 00:00:03.000', NULL, NULL, 'new', NULL)"),
             QStringLiteral("INSERT INTO sceneFieldOption (sceneId, optionId) VALUES ('SX1', 20), ('SX1', 22), ('SX2', 21), ('Z', 22)"),
             QStringLiteral("INSERT INTO sceneFieldValue (sceneId, fieldId, boolValue, textValue, intValue) VALUES "
                            "('SX1', 4, 1, NULL, NULL), ('SX1', 5, NULL, 'one', NULL), ('SX2', 5, NULL, 'two', NULL), "
                            "('SY', 5, NULL, 'jumping', NULL)"),
             QStringLiteral("INSERT INTO collection (id, name, createdAt) VALUES (1, 'Reel', '2022-02-01 00:00:00.000')"),
             QStringLiteral("INSERT INTO collectionItem (collectionId, sceneId, sortIndex) VALUES (1, 'SX2', 5), (1, 'Z', 2)"),
             view + QStringLiteral("(10, 'Legacy and tree', '2022-03-01 00:00:00.000', NULL, '[22]', '[]', '{}', '{}', NULL, "
                                   "'{\"sceneStatus\":{\"op\":\"equals\",\"status\":\"tagged\"}}')"),
             view + QStringLiteral("(11, 'Tree only', '2022-03-02 00:00:00.000', NULL, '[]', '[]', '{}', '{}', NULL, "
                                   "'{\"text\":{\"target\":{\"prose\":{}},\"mode\":\"fuzzy\",\"text\":\"dog\"}}')"),
             view + QStringLiteral("(12, 'Clip view', '2022-03-03 00:00:00.000', 'portrait', '[]', '[]', '{}', '{}', 'X', NULL)"),
             view + QStringLiteral("(13, 'Unreadable', '2022-03-04 00:00:00.000', NULL, '[]', '[]', '{\"2\": 3}', "
                                   "'{\"4\":\"true\"}', NULL, 'not json')"),
             view + QStringLiteral("(14, 'Legacy and bad tree', '2022-03-05 00:00:00.000', NULL, '[]', '[21]', '{}', '{}', NULL, "
                                   "'{\"bogus\":1}')"),
         });

    auto db = openNormally();
    expectCurrentSchema(db);

    // X had two scenes: no name; the descriptions joined; AI edits without
    // an error leave it ready. Y's one scene gives its name; its AI request
    // is a queue entry again. Z and W stay new.
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, name, description, status, aiState, aiError FROM mediaItem ORDER BY id")),
              QStringLiteral("W |  | plain | new | NULL | NULL\n"
                             "X |  | First part\\n\\nSecond part | ready | NULL | NULL\n"
                             "Y | Jump |  | new | queued | NULL\n"
                             "Z |  |  | new | NULL | NULL"));
    // The single-select Shot keeps the tag of X's first scene.
    EXPECT_EQ(query(db, QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption ORDER BY 1, 2")),
              QStringLiteral("X | 20\nX | 22\nZ | 22"));
    // The first scene's value wins.
    EXPECT_EQ(query(db, QStringLiteral("SELECT * FROM mediaFieldValue ORDER BY 1, 2")),
              QStringLiteral("X | 4 | 1 | NULL | NULL\nX | 5 | NULL | one | NULL\nY | 5 | NULL | jumping | NULL"));
    // Scenes with a time range became highlights; an open end runs to the
    // clip's end; a clip's only scene leaves its name to the clip; the
    // whole-clip scene's highlight got an id of its own.
    EXPECT_EQ(query(db, QStringLiteral("SELECT CASE WHEN id = clipId THEN 'clip id' WHEN length(id) = 36 THEN 'new id' ELSE id END, "
                                       "clipId, name, inSeconds, outSeconds, sortIndex, createdAt FROM highlight "
                                       "ORDER BY clipId, sortIndex")),
              QStringLiteral("SX1 | X | A | 0.0 | 10.0 | 0 | 2022-01-02 00:00:00.000\n"
                             "SX2 | X | B | 10.0 | 30.0 | 1 | 2022-01-02 00:00:01.000\n"
                             "SY | Y |  | 12.0 | 30.0 | 0 | 2022-01-02 00:00:02.000\n"
                             "new id | Z |  | 1.0 | 5.0 | 0 | 2022-01-02 00:00:03.000"));
    // The new id is generated while migrating and differs from run to run, so the query above
    // prints only a label for it. Here the actual text is fetched to check its form.
    const QString zId = query(db, QStringLiteral("SELECT id FROM highlight WHERE clipId = 'Z'"));
    // Ids made by the migration are in upper case. SQLite compares text by case unless told
    // otherwise, so an id in mixed forms would fail to match in lookups.
    EXPECT_EQ(zId, zId.toUpper());
    // QUuid::fromString returns a null id for text it can't parse. Together with the length of 36
    // checked above, this proves the plain form with hyphens and without braces.
    EXPECT_FALSE(QUuid::fromString(zId).isNull()) << qPrintable(zId);

    // All five views survive, including number 12, which was tied to clip X by a column that the
    // present table no longer has. The layout columns start out null, since the old views hold
    // nothing to fill them with.
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, name, layout, sort, columns, wrapped FROM savedView ORDER BY id")),
              QStringLiteral("10 | Legacy and tree | NULL | NULL | NULL | NULL\n"
                             "11 | Tree only | NULL | NULL | NULL | NULL\n"
                             "12 | Clip view | NULL | NULL | NULL | NULL\n"
                             "13 | Unreadable | NULL | NULL | NULL | NULL\n"
                             "14 | Legacy and bad tree | NULL | NULL | NULL | NULL"));
    // The raw text is returned so that each check can choose: parsed comparison where the
    // migration writes a new tree, exact comparison where it must leave the stored text alone.
    const auto predicate = [&](int id) {
        return query(db, QStringLiteral("SELECT predicate FROM savedView WHERE id = %1").arg(id));
    };
    // View 10 has a legacy tag filter as well as a stored tree. The legacy condition comes first
    // and the stored tree second, inside one "all" group. The view didn't set matchAllTags, so tag
    // 22 is required with allOf, unlike the view of v12. In the tree, the scene status "tagged"
    // becomes the clip status "ready".
    EXPECT_EQ(json(predicate(10)), json(QStringLiteral(R"({"group":{"op":"all","children":[
        {"tags":{"fieldId":1,"mode":"allOf","ids":[22]}},{"status":{"op":"equals","status":"ready"}}]}})")))
        << qPrintable(predicate(10));
    // Views without a legacy condition keep their text exactly.
    EXPECT_EQ(predicate(11), QStringLiteral(R"({"text":{"target":{"prose":{}},"mode":"fuzzy","text":"dog"}})"));
    // A single legacy condition is still wrapped in a group, so a converted view has the same
    // outer form however many filters it had.
    EXPECT_EQ(json(predicate(12)), json(QStringLiteral(R"({"group":{"op":"all","children":[{"orientation":{"_0":"portrait"}}]}})")))
        << qPrintable(predicate(12));
    // The filters of view 13 have the wrong form: the scale value is the number 3 where the v12
    // view has the text "3", and the boolean says "true" where that view has "yes". They yield no
    // condition, so there is nothing to combine and the stored text stays as it is.
    EXPECT_EQ(predicate(13), QStringLiteral("not json"));
    // A stored tree that cannot be read is kept as typed, never replaced.
    EXPECT_EQ(predicate(14), QStringLiteral(R"({"bogus":1})"));
}

// Drafts that older versions stored on clips become the clips' own data.
TEST_F(MigrationsV26toV49Test, StoredDraftsAreWrittenOntoTheirClips)
{
    // Each list mixes entries that apply with some that don't. The lists bools, texts and ints are
    // flat and alternate between a property id and its value, so [4,true,5,true] sets property 4
    // and then tries property 5, which holds text. Tags refer to options by name, and an option
    // such as Sofa need not exist yet.
    const QString draft = QStringLiteral(R"({"name":"Cat nap","description":"A cat sleeps",
        "tags":[{"fieldId":3,"name":"Close"},{"fieldId":1,"name":"Cat"},{"fieldId":1,"name":"Sofa"},
                {"fieldId":99,"name":"Ghost"},{"fieldId":6,"name":"Pen"}],
        "bools":[4,true,5,true],"texts":[5,"sleepy",6,"overwritten"],"ints":[2,4,7,3],
        "highlights":[{"title":"Yawn","start":1.5,"end":3},{"title":"Stretch","start":4,"end":6.5}],
        "createdAt":700000000})");
    // A well-formed draft under a name that is easy to spot. It is stored on clips that are not in
    // the drafted state, so "Not me" turning up in any result would mean that the migration looked
    // at the text alone and not at the state.
    const QString other = QStringLiteral(
        R"({"name":"Not me","tags":[],"bools":[],"texts":[],"ints":[],"highlights":[],"createdAt":1})");
    const QString clip = QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt, "
                                        "name, description, status, aiState, aiDraft) VALUES ");
    // D1 has data that the draft must replace and data that it must leave alone. D2 and D3 are in
    // the drafted state but hold unreadable text and no text. D4 is waiting in the queue and D5
    // has no state at all. Note that properties 2 and 6 are manual, while 3, 4, 5 and 7 are open
    // to the AI.
    fill("v36",
         {
             QStringLiteral("INSERT INTO field (id, name, type, aiMode) VALUES (3, 'Shot', 'singleSelect', 'ai'), "
                            "(4, 'Usable', 'boolean', 'ai'), (5, 'Caption', 'text', 'ai'), (6, 'Manual note', 'text', 'manual'), "
                            "(7, 'Energy', 'scale', 'ai')"),
             QStringLiteral("INSERT INTO fieldOption (id, fieldId, name) VALUES (30, 3, 'Wide'), (31, 3, 'Close'), (32, 1, 'Cat')"),
             clip + QStringLiteral("('D1', 'd1.mov', 'd1.mov', 'h1', 1, '2023-01-01 00:00:00.000', 'Old', 'old', 'ready', 'drafted', NULL)"),
             clip + QStringLiteral("('D2', 'd2.mov', 'd2.mov', 'h2', 1, '2023-01-01 00:00:00.000', '', '', 'ready', 'drafted', 'garbage')"),
             clip + QStringLiteral("('D3', 'd3.mov', 'd3.mov', 'h3', 1, '2023-01-01 00:00:00.000', '', '', 'new', 'drafted', NULL)"),
             clip + QStringLiteral("('D4', 'd4.mov', 'd4.mov', 'h4', 1, '2023-01-01 00:00:00.000', '', '', 'new', 'queued', NULL)"),
             clip + QStringLiteral("('D5', 'd5.mov', 'd5.mov', 'h5', 1, '2023-01-01 00:00:00.000', '', '', 'draft', NULL, NULL)"),
             QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES ('D1', 30)"),
             QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue, textValue, intValue) VALUES "
                            "('D1', 6, NULL, 'keep me', NULL), ('D1', 5, NULL, 'old caption', NULL), ('D1', 2, NULL, NULL, 5)"),
             QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, sortIndex, createdAt) VALUES "
                            "('H', 'D1', 'old', 0.0, 1.0, 0, '2023-01-01 00:00:00.000')"),
         });
    // The drafts themselves, bound as texts.
    {
        // The file is already at v36, so this opening runs no migration and the drafts are in
        // place before the next one sees them. The enclosing block ends the handle's life before
        // openNormally is called.
        auto db = openAt("v36");
        db->write([&](Connection &c) {
            // Binding the draft keeps its quotes and line breaks out of the SQL text, where they
            // would otherwise need escaping.
            c.execute(QStringLiteral("UPDATE mediaItem SET aiDraft = ? WHERE id = 'D1'"), draft);
            c.execute(QStringLiteral("UPDATE mediaItem SET aiDraft = ? WHERE id IN ('D4', 'D5')"), other);
        });
    }

    // A pick or value naming a property that is gone (99), manual (6, 2) or
    // of another type is skipped: before, the tag row for property 99 broke
    // the foreign key check and the library could never open.
    auto db = openNormally();
    expectCurrentSchema(db);
    // D1 takes name and description from its draft and goes from ready back to draft, as its
    // content is now a suggestion. D2 and D3 only lose the drafted state and keep their status. D4
    // stays queued and D5 stays as it was, both without the name from their stored text.
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, name, description, status, aiState FROM mediaItem ORDER BY id")),
              QStringLiteral("D1 | Cat nap | A cat sleeps | draft | NULL\n"
                             "D2 |  |  | ready | NULL\n"
                             "D3 |  |  | new | NULL\n"
                             "D4 |  |  | new | queued\n"
                             "D5 |  |  | draft | NULL"));
    // Shot allows one choice, so Close replaces the earlier Wide instead of joining it. Tags
    // allows several and gets both Cat and Sofa.
    EXPECT_EQ(query(db, QStringLiteral("SELECT m.mediaItemId, o.fieldId, o.name FROM mediaFieldOption m "
                                       "JOIN fieldOption o ON o.id = m.optionId ORDER BY 1, 2, 3")),
              QStringLiteral("D1 | 1 | Cat\nD1 | 1 | Sofa\nD1 | 3 | Close"));
    // The fixture's last option has id 32, so this shows just the options made while migrating.
    // Sofa is the only one: Cat and Close were found by name, and Ghost and Pen created nothing
    // because their properties were refused.
    EXPECT_EQ(query(db, QStringLiteral("SELECT fieldId, name, colorHex, description FROM fieldOption WHERE id > 32")),
              QStringLiteral("1 | Sofa | NULL | "));
    // Going through the draft: the rating stays 5 and not 4, as property 2 is manual. Usable
    // becomes 1, the caption changes to "sleepy", the manual note keeps its text and Energy gets
    // 3. The boolean offered for property 5 leaves no trace, since the row has only its text set.
    EXPECT_EQ(query(db, QStringLiteral("SELECT * FROM mediaFieldValue ORDER BY 1, 2")),
              QStringLiteral("D1 | 2 | NULL | NULL | 5\n"
                             "D1 | 4 | 1 | NULL | NULL\n"
                             "D1 | 5 | NULL | sleepy | NULL\n"
                             "D1 | 6 | NULL | keep me | NULL\n"
                             "D1 | 7 | NULL | NULL | 3"));
    // The draft's highlights take the place of the clip's old one, and their sortIndex is their
    // position in the draft's list. The end of Yawn was written as 3 and reads 3.0, because the
    // column stores floating point numbers.
    EXPECT_EQ(query(db, QStringLiteral("SELECT clipId, name, inSeconds, outSeconds, sortIndex, length(id) FROM highlight "
                                       "ORDER BY sortIndex")),
              QStringLiteral("D1 | Yawn | 1.5 | 3.0 | 0 | 36\nD1 | Stretch | 4.0 | 6.5 | 1 | 36"));
}

// v28 turns failed scene detections into AI edits that carry the error, but
// v29 clears every clip's AI edits right after: the error never reaches
// aiError (v33), and a requested detection is not queued either.
TEST_F(MigrationsV26toV49Test, FailedDetectionsLoseTheirErrorInV29)
{
    const QString clip = QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt, "
                                        "detectState, detectInfo) VALUES ");
    // The first three clips failed with different information: F has a readable message, G has
    // text that isn't JSON and H has an empty message. R was only requested and has no
    // information. All four start without a status of their own in the insert.
    fill("v27", {
                    clip + QStringLiteral("('F', 'f', 'f', 'f', 1, '2023-01-01 00:00:00.000', 'failed', '{\"error\":\"Detector crashed\"}')"),
                    clip + QStringLiteral("('G', 'g', 'g', 'g', 1, '2023-01-01 00:00:00.000', 'failed', 'oops')"),
                    clip + QStringLiteral("('H', 'h', 'h', 'h', 1, '2023-01-01 00:00:00.000', 'failed', '{\"error\":\"\"}')"),
                    clip + QStringLiteral("('R', 'r', 'r', 'r', 1, '2023-01-01 00:00:00.000', 'requested', NULL)"),
                });

    {
        // Stopping at v28 makes the state between two migrations visible, which a normal opening
        // would pass over. The handle is dropped at the end of the block, and the next one
        // continues from the same file.
        auto db = openAt("v28");
        EXPECT_EQ(query(db, QStringLiteral("SELECT id, aiState, status FROM mediaItem ORDER BY id")),
                  QStringLiteral("F | ai_edits | draft\nG | ai_edits | draft\nH | ai_edits | draft\nR | ai_requested | draft"));
        // The edits are compared as parsed objects, so the order in which the migration writes the
        // keys doesn't matter.
        const auto edits = [&](const char *id) {
            return json(query(db, QStringLiteral("SELECT aiEdits FROM mediaItem WHERE id = '%1'").arg(QLatin1String(id))));
        };
        // This standard message stands in wherever no usable one was stored. It covers both the
        // unreadable text of G and the empty message of H, so an error is present for every failed
        // clip at this point.
        const QJsonObject fallback{{QStringLiteral("scenes"), QJsonArray()},
                                   {QStringLiteral("error"), QStringLiteral("The last scene suggestion didn't go through.")}};
        EXPECT_EQ(edits("F"), (QJsonObject{{QStringLiteral("scenes"), QJsonArray()},
                                           {QStringLiteral("error"), QStringLiteral("Detector crashed")}}));
        EXPECT_EQ(edits("G"), fallback);
        EXPECT_EQ(edits("H"), fallback);
    }
    {
        // From v28 this runs the migrations up to v33, the first schema in which the separate
        // aiError column is checked here. It is null for F as well, although its message was still
        // in the edits one migration after v27.
        auto db = openAt("v33");
        EXPECT_EQ(query(db, QStringLiteral("SELECT id, status, aiError FROM mediaItem ORDER BY id")),
                  QStringLiteral("F | draft | NULL\nG | draft | NULL\nH | draft | NULL\nR | draft | NULL"));
    }
    auto db = openNormally();
    expectCurrentSchema(db);
    // The remaining migrations bring nothing back: all four clips keep the status draft, with
    // neither a queue entry nor an error.
    EXPECT_EQ(query(db, QStringLiteral("SELECT id, status, aiState, aiError FROM mediaItem ORDER BY id")),
              QStringLiteral("F | draft | NULL | NULL\nG | draft | NULL | NULL\nH | draft | NULL | NULL\nR | draft | NULL | NULL"));
}

// The status and queue words of v33 and of v46 reach their present form.
TEST_F(MigrationsV26toV49Test, StatusWordsReachTheirPresentForm)
{
    // One fixture per entry: the migration to stop at, the columns that the clips' values fill,
    // and the rows expected at the end. The column names and each list of values must have the
    // same order and number, apart from the id, which comes first in the values only.
    struct Case
    {
        const char *at;
        const char *columns;
        QStringList clips; // values for (id, <columns>)
        const char *expected;
    };
    // The old status mixed a clip's progress with its place in the queue; priorStatus held the
    // progress meanwhile. So 'ai_queued' with 'approved' becomes ready and queued, and without a
    // prior status the clip falls back to new. Work in progress at v33 is queued again, while at
    // v46 it stays processing. A word without a mapping, here 'archive', is left as it is.
    const Case cases[] = {
        {"v33", "status, priorStatus, aiError",
         {"'Q', 'ai_queued', 'approved', NULL", "'P', 'ai_processing', 'draft', NULL", "'D', 'ai_draft', NULL, NULL",
          "'A', 'approved', NULL, 'failed before'", "'N', 'new', NULL, NULL"},
         "A | ready | NULL | failed before\nD | draft | NULL | NULL\nN | new | NULL | NULL\n"
         "P | draft | queued | NULL\nQ | ready | queued | NULL"},
        {"v46", "status, priorStatus",
         {"'P', 'aiProcessing', 'draft'", "'Q', 'aiQueued', NULL", "'L', 'library', NULL", "'R', 'aiQueued', 'library'",
          "'X', 'archive', NULL"},
         "L | ready | NULL | NULL\nP | draft | processing | NULL\nQ | new | queued | NULL\n"
         "R | ready | queued | NULL\nX | archive | NULL | NULL"},
    };
    for (const Case &c : cases) {
        // Each case needs a file that has never been opened. The one from the case before is
        // already at the last migration and can't be filled at an older schema.
        path = test::makeTempDir() + QStringLiteral("/library.db");
        QStringList inserts;
        // The values are split at the first comma so that the shared columns fit between the id
        // and the rest. From "'L', 'library', NULL" this makes 'L', then the fixed file data, then
        // 'library' and NULL. An id containing a comma would be cut in the wrong place.
        for (const QString &values : c.clips)
            inserts << QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt, %1) "
                                      "VALUES (%2)")
                           .arg(QLatin1String(c.columns),
                                values.section(QLatin1Char(','), 0, 0) + QStringLiteral(", 'f', 'f', 'h', 1, "
                                                                                        "'2023-01-01 00:00:00.000',")
                                    + values.section(QLatin1Char(','), 1));
        fill(c.at, inserts);
        auto db = openNormally();
        // Both cases are read with the same four columns, whatever columns they were written with.
        // The message names the starting migration, since a failure inside the loop otherwise
        // wouldn't tell which case it belongs to.
        EXPECT_EQ(query(db, QStringLiteral("SELECT id, status, aiState, aiError FROM mediaItem ORDER BY id")),
                  QString::fromLatin1(c.expected))
            << "from " << c.at;
    }
}

TEST_F(MigrationsV26toV49Test, StoredVectorsAreDiscardedInV44)
{
    // At v43 a vector is stored per clip without a target. The present table requires one and has
    // it in its primary key, and the old row has no value to offer for it.
    fill("v43", {
                    QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt) "
                                   "VALUES ('A', 'a', 'a', 'h', 1, '2023-01-01 00:00:00.000')"),
                    QStringLiteral("INSERT INTO clipEmbedding (clipId, model, textHash, vector, updatedAt) "
                                   "VALUES ('A', 'm', 't', x'00', '2023-01-01 00:00:00.000')"),
                });
    auto db = openNormally();
    EXPECT_EQ(query(db, QStringLiteral("SELECT COUNT(*) FROM clipEmbedding")), QStringLiteral("0"));
    // The clip must still be there. Deleting a clip also deletes its vectors through the foreign
    // key, so without this check an empty table could just as well mean that the clip was lost.
    EXPECT_EQ(query(db, QStringLiteral("SELECT COUNT(*) FROM mediaItem")), QStringLiteral("1"));
}
