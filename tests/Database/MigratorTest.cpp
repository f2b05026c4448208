// The migration runner with small made-up migrations: order, bookkeeping,
// rollback of a failing migration, the foreign key handling around bodies.
#include "Database/AppDatabase.h"
#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace frondel;

namespace {

// Call this once per test and keep the result: the opens that follow must reach the same file to
// see what earlier ones left there.
QString newLibraryDbPath() { return test::makeTempDir(QStringLiteral("migrator")) + QStringLiteral("/library.db"); }

// Opens with an empty Migrator, so no registered migration can run and the list is what earlier
// opens recorded.
QStringList appliedIn(const QString &path)
{
    auto db = AppDatabase::open(path, Migrator());
    return db->read([](Connection &c) { return Migrator::appliedIdentifiers(c); });
}

bool tableExists(const QString &path, const QString &table)
{
    auto db = AppDatabase::open(path, Migrator());
    return db->read([&](Connection &c) { return c.tableExists(table); });
}

// Registers "m<n>" migrations that log their names and create a table each.
Migrator loggingMigrator(QStringList &log, int count)
{
    Migrator m;
    for (int n = 1; n <= count; ++n) {
        const QString name = QStringLiteral("m%1").arg(n);
        // The name is captured by value because the body runs after its loop pass has ended; the
        // log is captured by reference and must outlive the Migrator. For n = 2 the body logs "m2"
        // and creates t_m2. The CREATE TABLE has no IF NOT EXISTS, so running a body twice on one
        // file would throw.
        m.registerMigration(name, [&log, name](Connection &c) {
            log << name;
            c.execute(QStringLiteral("CREATE TABLE t_%1 (x)").arg(name));
        });
    }
    return m;
}

} // namespace

TEST(Migrator, RunsPendingMigrationsOnceInRegistrationOrder)
{
    const QString path = newLibraryDbPath();
    QStringList log;
    AppDatabase::open(path, loggingMigrator(log, 3));
    EXPECT_EQ(log, QStringList({"m1", "m2", "m3"}));

    log.clear();
    // Five are registered and three are already recorded, so only the last two bodies may run.
    AppDatabase::open(path, loggingMigrator(log, 5));
    EXPECT_EQ(log, QStringList({"m4", "m5"}));

    log.clear();
    AppDatabase::open(path, loggingMigrator(log, 5));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(appliedIn(path).size(), 5);
}

TEST(Migrator, FailingMigrationLeavesNoTraceAndTheFileOpensAtThePreviousVersion)
{
    const QString path = newLibraryDbPath();
    bool broken = true;
    QStringList log;
    // Each call builds a fresh Migrator whose bodies read the outer variables by reference.
    // Flipping the flag later therefore changes what m2 does while its identifier stays the same.
    auto migrator = [&]() {
        Migrator m;
        m.registerMigration(QStringLiteral("m1"), [](Connection &c) {
            c.execute(QStringLiteral("CREATE TABLE clip (id TEXT PRIMARY KEY, name TEXT NOT NULL)"));
            c.execute(QStringLiteral("INSERT INTO clip VALUES ('a', 'first')"));
        });
        m.registerMigration(QStringLiteral("m2"), [&](Connection &c) {
            log << QStringLiteral("m2");
            // The statements before the failing insert give the rollback something to undo, one
            // schema change and one data change. Both are looked for afterwards.
            c.execute(QStringLiteral("CREATE TABLE extra (x)"));
            c.execute(QStringLiteral("UPDATE clip SET name = 'changed'"));
            if (broken)
                c.execute(QStringLiteral("INSERT INTO clip VALUES ('b', NULL)")); // NOT NULL fails
        });
        m.registerMigration(QStringLiteral("m3"), [&](Connection &) { log << QStringLiteral("m3"); });
        return m;
    };

    try {
        AppDatabase::open(path, migrator());
        FAIL() << "the open should fail";
    } catch (const DatabaseError &e) {
        // SQLite names the table and column in its NOT NULL message, and that text has to survive
        // into the description.
        EXPECT_EQ(e.kind(), DatabaseError::Kind::Constraint);
        EXPECT_TRUE(e.description().contains(QStringLiteral("clip.name"))) << e.description().toStdString();
    }
    EXPECT_EQ(log, QStringList{"m2"}); // m3 never ran
    // m1 stays recorded because each migration is kept or undone on its own; the failure of m2
    // does not take its predecessor with it.
    EXPECT_EQ(appliedIn(path), QStringList{"m1"});
    EXPECT_FALSE(tableExists(path, QStringLiteral("extra")));
    {
        // The inner scope ends this handle's life before the file is opened for the retry.
        auto db = AppDatabase::open(path, Migrator());
        EXPECT_EQ(db->read([](Connection &c) { return c.scalarText(QStringLiteral("SELECT name FROM clip")); }),
                  QStringLiteral("first"));
    }

    // The next open starts again at the migration that failed.
    broken = false;
    log.clear();
    AppDatabase::open(path, migrator());
    // m1 is not repeated; its CREATE TABLE would fail on the existing clip table.
    EXPECT_EQ(log, QStringList({"m2", "m3"}));
    EXPECT_EQ(appliedIn(path), QStringList({"m1", "m2", "m3"}));
}

TEST(Migrator, ForeignKeyViolationAtTheEndFailsTheMigration)
{
    const QString path = newLibraryDbPath();
    Migrator m;
    m.registerMigration(QStringLiteral("m1"), [](Connection &c) {
        c.execute(QStringLiteral("CREATE TABLE tag (id INTEGER PRIMARY KEY)"));
        c.execute(QStringLiteral("CREATE TABLE clipTag (tagId INTEGER NOT NULL REFERENCES tag(id))"));
    });
    m.registerMigration(QStringLiteral("m2"), [](Connection &c) {
        // Accepted while enforcement is off; the check before commit sees it.
        c.execute(QStringLiteral("INSERT INTO clipTag (tagId) VALUES (42)"));
    });

    // Opened with an empty Migrator so that migrate() can be called by hand on the writer, and the
    // same connection inspected after the throw.
    auto db = AppDatabase::open(path, Migrator());
    db->withWriter([&](Connection &c) {
        try {
            m.migrate(c);
            FAIL() << "m2 should fail its foreign key check";
        } catch (const DatabaseError &e) {
            // The kind differs from a plain constraint error because the insert itself succeeded:
            // no tag 42 exists, but that is found only by the check after the body. The
            // description must name both the migration and the table.
            EXPECT_EQ(e.kind(), DatabaseError::Kind::ForeignKeyCheck);
            EXPECT_TRUE(e.description().contains(QStringLiteral("m2"))) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QStringLiteral("clipTag"))) << e.description().toStdString();
        }
        // Enforcement is back on after the failure, and nothing of m2 stayed.
        EXPECT_EQ(c.scalarInt(QStringLiteral("PRAGMA foreign_keys")), 1);
        // The table comes from m1 and remains, while the row with 42 is gone.
        EXPECT_EQ(c.scalarInt(QStringLiteral("SELECT count(*) FROM clipTag")), 0);
        EXPECT_EQ(Migrator::appliedIdentifiers(c), QStringList{"m1"});
    });
}

// A table rebuild (create, copy, drop the old, rename the new) must not
// cascade into the rows that refer to the old table.
TEST(Migrator, ForeignKeysAreOffDuringTheBodyAndOnAfterwards)
{
    const QString path = newLibraryDbPath();
    // Starts empty so that a body that never ran cannot pass for one that read 0; an empty
    // optional does not equal 0.
    std::optional<qint64> enforcementInBody;
    Migrator m;
    m.registerMigration(QStringLiteral("m1"), [](Connection &c) {
        c.execute(QStringLiteral("CREATE TABLE tag (id INTEGER PRIMARY KEY, name TEXT)"));
        c.execute(QStringLiteral(
            "CREATE TABLE clipTag (tagId INTEGER NOT NULL REFERENCES tag(id) ON DELETE CASCADE)"));
        c.execute(QStringLiteral("INSERT INTO tag VALUES (1, 'sky'), (2, 'sea')"));
        // One link to tag 1 and two to tag 2, so the counts below tell a lost link from a cascaded
        // one.
        c.execute(QStringLiteral("INSERT INTO clipTag VALUES (1), (2), (2)"));
    });
    m.registerMigration(QStringLiteral("m2"), [&](Connection &c) {
        enforcementInBody = c.scalarInt(QStringLiteral("PRAGMA foreign_keys"));
        c.execute(QStringLiteral("CREATE TABLE tag_new (id INTEGER PRIMARY KEY, name TEXT NOT NULL)"));
        c.execute(QStringLiteral("INSERT INTO tag_new SELECT id, name FROM tag"));
        // With enforcement on, SQLite deletes the table's rows before dropping it, and ON DELETE
        // CASCADE would empty clipTag.
        c.execute(QStringLiteral("DROP TABLE tag"));
        // clipTag refers to its parent by the name tag, so after the rename its links resolve to
        // the new table.
        c.execute(QStringLiteral("ALTER TABLE tag_new RENAME TO tag"));
    });
    auto db = AppDatabase::open(path, m);
    EXPECT_EQ(enforcementInBody, 0);
    EXPECT_EQ(db->read([](Connection &c) { return c.scalarInt(QStringLiteral("SELECT count(*) FROM clipTag")); }), 3);
    // Enforced again: deleting a tag cascades into the rebuilt table's links.
    db->write([](Connection &c) { c.execute(QStringLiteral("DELETE FROM tag WHERE id = 2")); });
    // Three links less the two for tag 2 leave one.
    EXPECT_EQ(db->read([](Connection &c) { return c.scalarInt(QStringLiteral("SELECT count(*) FROM clipTag")); }), 1);
}

TEST(Migrator, MigratesUpToANamedMigration)
{
    const QString path = newLibraryDbPath();
    QStringList log;
    const Migrator m = loggingMigrator(log, 4);
    auto db = AppDatabase::open(path, Migrator());
    db->withWriter([&](Connection &c) {
        // The target is included, and the returned list holds what this call ran, not all that is
        // applied: the next call gives just m3.
        EXPECT_EQ(m.migrate(c, QStringLiteral("m2")), QStringList({"m1", "m2"}));
        EXPECT_EQ(m.migrate(c, QStringLiteral("m3")), QStringList{"m3"});
        try {
            // Only m1 to m4 are registered. The unknown name must throw and not run what is
            // pending, which the last check confirms by the absence of m4.
            m.migrate(c, QStringLiteral("m9"));
            FAIL() << "an unknown identifier should be refused";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.kind(), DatabaseError::Kind::Misuse);
            EXPECT_TRUE(e.description().contains(QStringLiteral("m9")));
        }
        EXPECT_EQ(Migrator::appliedIdentifiers(c), QStringList({"m1", "m2", "m3"}));
    });
}
