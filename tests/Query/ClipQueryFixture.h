/*
 * Opens a database for each test and fills it through short helpers, each of which runs its own
 * write. The ids that addField() and addTag() return are what tag() and the value setters take, so
 * a test adds a property first, then its tags, then links them to clips. Two counters supply what
 * a test leaves out: import dates one minute apart and running highlight ids. A derived fixture
 * must run this SetUp() before it touches the database.
 */
#pragma once
// A small library database for the clip query tests: the real schema (all
// migrations) in a temp folder, without properties, and terse helpers that write rows with plain
// SQL, so a test reads as the rows it sets up.
#include "Database/AppDatabase.h"
#include "Database/Connection.h"
#include "Database/Statement.h"
#include "Harness/TestEnvironment.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace frondel::test {

// One clip row; unset optionals are stored as NULL.
struct ClipRow
{
    QString id;
    QString name;
    QString filename = QStringLiteral("clip.mov");
    QString status = QStringLiteral("ready");
    QString description;
    qint64 fileSize = 1000;
    std::optional<qint64> width = 1920;
    std::optional<qint64> height = 1080;
    std::optional<double> durationSeconds = 10.0;
    std::optional<QDateTime> capturedAt;
    // Left invalid, it gets a default from addClip(), not NULL.
    QDateTime importedAt;
    std::optional<QString> aiState;
    std::optional<QString> aiError;
};

// The empty text, not a null QString (which binds NULL).
inline QString emptyText()
{
    return QString(QLatin1String(""));
}
inline QString nonNull(const QString &text)
{
    return text.isNull() ? emptyText() : text;
}

// "2024-03-10 12:00:00" read as a UTC instant.
inline QDateTime utc(const char *text)
{
    // fromString gives local time; setTimeZone keeps the clock reading and changes which instant
    // it means, so the text itself is not shifted.
    QDateTime d = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    d.setTimeZone(QTimeZone::utc());
    return d;
}

class ClipQueryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = AppDatabase::open(makeTempDir(QStringLiteral("clipquery")) + QStringLiteral("/library.db"));
        // A new library comes with built-in properties (Tags, Rating); the
        // tests set up their own.
        m_db->write([](Connection &c) { c.execute(QStringLiteral("DELETE FROM field")); });
    }

    AppDatabase &db() { return *m_db; }

    void addClip(const ClipRow &c)
    {
        m_db->write([&](Connection &w) {
            Statement s = w.prepare(QStringLiteral(
                "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, width, height, "
                "durationSeconds, capturedAt, importedAt, description, name, status, aiState, aiError) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // An unset date gives one minute per clip already added: the first at 00:00:00, the
            // third at 00:02:00. A clip with its own date is counted too, so later defaults still
            // move on.
            const QDateTime imported =
                c.importedAt.isValid() ? c.importedAt : utc("2024-01-01 00:00:00").addSecs(m_clipCount * 60);
            // Path and hash come from the id, so they stay distinct when several clips keep the
            // default file name. Name and description are never written as NULL.
            s.bindAll(c.id, c.filename, c.id + QStringLiteral(".mov"), QStringLiteral("hash-") + c.id, c.fileSize,
                      c.width, c.height, c.durationSeconds, c.capturedAt, imported, nonNull(c.description), nonNull(c.name), c.status,
                      c.aiState, c.aiError);
            s.run();
        });
        ++m_clipCount;
    }

    qint64 addField(const QString &name, const QString &type, qint64 sortIndex = 0,
                    const QString &description = QString())
    {
        return m_db->write([&](Connection &w) {
            w.execute(QStringLiteral("INSERT INTO field (name, type, sortIndex, description) VALUES (?, ?, ?, ?)"),
                      name, type, sortIndex, nonNull(description));
            return w.lastInsertRowId();
        });
    }

    qint64 addTag(qint64 fieldId, const QString &name)
    {
        return m_db->write([&](Connection &w) {
            w.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, ?)"), fieldId, name);
            return w.lastInsertRowId();
        });
    }

    void tag(const QString &clipId, qint64 tagId)
    {
        m_db->write([&](Connection &w) {
            w.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?)"), clipId,
                      tagId);
        });
    }

    // The three values are independent: with all unset, the row is still written, without a value,
    // which queries must treat like no row. A text that is given but null becomes empty text,
    // while an unset one stays NULL.
    void setValue(const QString &clipId, qint64 fieldId, std::optional<bool> boolValue,
                  std::optional<QString> textValue, std::optional<qint64> intValue)
    {
        m_db->write([&](Connection &w) {
            w.execute(QStringLiteral("INSERT OR REPLACE INTO mediaFieldValue "
                                     "(mediaItemId, fieldId, boolValue, textValue, intValue) VALUES (?, ?, ?, ?, ?)"),
                      clipId, fieldId, boolValue, textValue ? std::optional<QString>(nonNull(*textValue)) : textValue,
                      intValue);
        });
    }
    void setBool(const QString &clipId, qint64 fieldId, bool value) { setValue(clipId, fieldId, value, {}, {}); }
    void setText(const QString &clipId, qint64 fieldId, const QString &value)
    {
        setValue(clipId, fieldId, {}, value, {});
    }
    void setInt(const QString &clipId, qint64 fieldId, qint64 value) { setValue(clipId, fieldId, {}, {}, value); }

    QString addHighlight(const QString &clipId, const QString &name, double in, double out, qint64 sortIndex = 0)
    {
        // Counts from 1 and pads to three digits, so ids run H001, H002 and sort as text in the
        // order they were added, up to H999.
        const QString id = QStringLiteral("H%1").arg(++m_highlightCount, 3, 10, QLatin1Char('0'));
        m_db->write([&](Connection &w) {
            w.execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, sortIndex, "
                                     "createdAt) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      id, clipId, nonNull(name), in, out, sortIndex, utc("2024-01-01 00:00:00"));
        });
        return id;
    }

    std::shared_ptr<AppDatabase> m_db;
    int m_clipCount = 0;
    int m_highlightCount = 0;
};

} // namespace frondel::test
