// Typed statements: values survive a round trip through the file, and the
// stored date text is read back as the same UTC instant.
#include "Database/AppDatabase.h"
#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace frondel;

namespace {

std::shared_ptr<AppDatabase> openScratch()
{
    Migrator m;
    m.registerMigration(QStringLiteral("m1"), [](Connection &c) {
        c.execute(QStringLiteral("CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT, "
                                 "size INTEGER, ratio DOUBLE, flag BOOLEAN, data BLOB, at DATETIME)"));
    });
    return AppDatabase::open(test::makeTempDir(QStringLiteral("stmt")) + QStringLiteral("/library.db"), m);
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

} // namespace

// An empty NOT NULL text read back and written again must stay '' (a null
// QString would bind NULL); absent optionals are NULL.
TEST(Statement, ValuesRoundTrip)
{
    auto db = openScratch();
    const QDateTime at = utc(2024, 3, 31, 2, 30, 0, 250); // in Berlin's spring-forward gap
    db->write([&](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO item (name, note, size, ratio, flag, data, at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  QStringLiteral(""), std::optional<QString>(), qint64(1) << 40, 0.5, true, QByteArray("\0x", 2), at);
    });
    db->write([](Connection &c) {
        Statement s = c.prepare(QStringLiteral("SELECT name FROM item"));
        ASSERT_TRUE(s.step());
        const QString name = s.text(QStringLiteral("name"));
        EXPECT_FALSE(name.isNull());
        c.execute(QStringLiteral("INSERT INTO item (name) VALUES (?)"), name);
    });
    db->read([&](Connection &c) {
        Statement s = c.prepare(QStringLiteral("SELECT * FROM item ORDER BY id"));
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.optionalText(QStringLiteral("name")), QString());
        EXPECT_EQ(s.optionalText(QStringLiteral("note")), std::nullopt);
        EXPECT_EQ(s.int64(QStringLiteral("size")), qint64(1) << 40);
        EXPECT_EQ(s.real(QStringLiteral("ratio")), 0.5);
        EXPECT_TRUE(s.boolean(QStringLiteral("flag")));
        EXPECT_EQ(s.blob(QStringLiteral("data")), QByteArray("\0x", 2));
        EXPECT_EQ(s.text(QStringLiteral("at")), QStringLiteral("2024-03-31 02:30:00.250"));
        EXPECT_EQ(s.date(QStringLiteral("at")), at);
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.optionalInt64(QStringLiteral("size")), std::nullopt);
        EXPECT_EQ(s.optionalDate(QStringLiteral("at")), std::nullopt);
        try {
            s.text(QStringLiteral("missing"));
            ADD_FAILURE() << "an unknown column should throw";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.kind(), DatabaseError::Kind::Statement);
            EXPECT_TRUE(e.description().contains(QStringLiteral("missing")));
        }
    });
}

// The bytes of a column without a copy: text as stored, a number as the
// text SQLite makes of it (the count taken after the conversion), NULL as a
// null view.
TEST(Statement, Utf8ReadsAColumnsBytesInPlace)
{
    auto db = openScratch();
    db->write([](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO item (name, note, size) VALUES (?, ?, ?)"), QStringLiteral(u"Ström"),
                  QStringLiteral(""), qint64(1234567));
    });
    db->read([](Connection &c) {
        Statement s = c.prepare(QStringLiteral("SELECT name, note, size, ratio FROM item"));
        ASSERT_TRUE(s.step());
        const struct
        {
            int column;
            QByteArray expected;
            bool isNull;
        } cases[] = {
            {0, QStringLiteral(u"Ström").toUtf8(), false},
            {1, QByteArray(""), false},
            {2, QByteArray("1234567"), false},
            {3, QByteArray(), true},
        };
        for (const auto &c : cases) {
            const QByteArrayView bytes = s.utf8(c.column);
            EXPECT_EQ(bytes.toByteArray(), c.expected) << c.column;
            EXPECT_EQ(bytes.isNull(), c.isNull) << c.column;
        }
    });
}

TEST(Statement, ParsesStoredDates)
{
    const struct
    {
        const char *text;
        QDateTime expected; // invalid: not a date
    } cases[] = {
        {"2024-01-02 03:04:05.678", utc(2024, 1, 2, 3, 4, 5, 678)},
        {"2024-01-02 03:04:05", utc(2024, 1, 2, 3, 4, 5)},
        {"2024-01-02 03:04", utc(2024, 1, 2, 3, 4, 0)},
        {"2024-01-02", utc(2024, 1, 2, 0, 0, 0)},
        {"2024-01-02T03:04:05.5Z", utc(2024, 1, 2, 3, 4, 5, 500)},
        {"2024-01-02 03:04:05.123456", utc(2024, 1, 2, 3, 4, 5, 123)},
        {"2024-03-31 02:30:00.000", utc(2024, 3, 31, 2, 30, 0)},   // local spring-forward gap
        {"2024-10-27 02:30:00.000", utc(2024, 10, 27, 2, 30, 0)},  // local fall-back overlap
        {"2024-13-01 00:00:00", QDateTime()},
        {"2024-01-02 25:00:00", QDateTime()},
        {"2024-01-02 03:04:05x", QDateTime()},
        {"yesterday", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.text);
        const QDateTime parsed = parseDatabaseDate(QString::fromLatin1(row.text));
        EXPECT_EQ(parsed.isValid(), row.expected.isValid());
        if (row.expected.isValid()) {
            EXPECT_EQ(parsed.toMSecsSinceEpoch(), row.expected.toMSecsSinceEpoch());
            EXPECT_EQ(parsed.timeSpec(), Qt::UTC);
        }
    }
    // Formatting converts to UTC whatever the zone of the value.
    const QDateTime berlin(QDate(2024, 7, 1), QTime(12, 0), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(formatDatabaseDate(berlin), QStringLiteral("2024-07-01 10:00:00.000"));
}

// The connection keeps compiled statements for reuse: two uses of one SQL
// at once must not share one, and a schema change must not leave a reused
// statement reading columns by stale positions.
TEST(Statement, ReusedStatementsStayIndependentAndFollowSchemaChanges)
{
    auto db = openScratch();
    db->write([](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO item (name, note) VALUES ('a', 'x'), ('b', 'y')"));
        const QString sql = QStringLiteral("SELECT * FROM item ORDER BY id");
        QStringList pairs;
        Statement outer = c.prepare(sql);
        while (outer.step()) {
            Statement inner = c.prepare(sql);
            while (inner.step())
                pairs << outer.text(QStringLiteral("name")) + inner.text(QStringLiteral("name"));
        }
        EXPECT_EQ(pairs, QStringList({"aa", "ab", "ba", "bb"}));

        // Same SQL after the columns moved: "note" is now at another index.
        c.execute(QStringLiteral("ALTER TABLE item DROP COLUMN name"));
        c.execute(QStringLiteral("ALTER TABLE item ADD COLUMN name TEXT NOT NULL DEFAULT 'z'"));
        Statement again = c.prepare(sql);
        ASSERT_TRUE(again.step());
        EXPECT_EQ(again.text(QStringLiteral("note")), QStringLiteral("x"));
        EXPECT_EQ(again.text(QStringLiteral("name")), QStringLiteral("z"));
    });
}
