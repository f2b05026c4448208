/*
 * Brings a database file up to date by walking the registered list from its front and running each
 * body whose identifier the file has not recorded. The one-argument migrate hands the last
 * registered identifier to the two-argument one, which creates the record table, reads the applied
 * identifiers once and then works through the pending bodies. A body and its record row share one
 * transaction, so a schema change and the note that it ran are kept or undone together.
 */
#include "Database/Migrator.h"

#include "Database/DatabaseError.h"

#include <QSet>

namespace frondel {

namespace {

const QString kTable = QString::fromLatin1(Migrator::kMigrationTable);

// Describes the rows that violate a foreign key, for the error text.
QString describeViolations(Connection &c)
{
    QStringList lines;
    Statement s = c.prepare(QStringLiteral("PRAGMA foreign_key_check"));
    while (s.step() && lines.size() < 5) {
        // The row id is NULL for a violation in a WITHOUT ROWID table, hence the "?". Five lines
        // at most keep the error text short; no lines give an empty string, which migrate takes as
        // a pass.
        lines << QStringLiteral("%1 row %2 refers to a missing row of %3")
                     .arg(s.text(0), s.isNull(1) ? QStringLiteral("?") : QString::number(s.int64(1)), s.text(2));
    }
    return lines.join(QStringLiteral("; "));
}

} // namespace

void Migrator::registerMigration(const QString &identifier, Body body)
{
    // Checked in debug builds only. A duplicate pending in migrate would run its body, then fail
    // on the record table's primary key.
    Q_ASSERT(!identifiers().contains(identifier));
    m_migrations.push_back(Migration{identifier, std::move(body)});
}

QStringList Migrator::identifiers() const
{
    QStringList ids;
    for (const auto &m : m_migrations)
        ids << m.identifier;
    return ids;
}

QStringList Migrator::appliedIdentifiers(Connection &connection)
{
    QStringList ids;
    if (!connection.tableExists(kTable))
        return ids;
    connection.forEach(QStringLiteral("SELECT identifier FROM \"%1\"").arg(kTable),
                       [&](const Statement &s) { ids << s.text(0); });
    return ids;
}

QStringList Migrator::migrate(Connection &writer) const
{
    return migrate(writer, m_migrations.empty() ? QString() : m_migrations.back().identifier);
}

QStringList Migrator::migrate(Connection &writer, const QString &lastIdentifier) const
{
    // Tested before the first write, so an unknown name leaves the file untouched. An empty name
    // passes, as an empty Migrator supplies one.
    if (!lastIdentifier.isEmpty() && !identifiers().contains(lastIdentifier))
        throw DatabaseError(DatabaseError::Kind::Misuse,
                            QStringLiteral("There is no migration named “%1”.").arg(lastIdentifier));
    writer.execute(
        QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (identifier TEXT NOT NULL PRIMARY KEY)").arg(kTable));
    const QStringList done = appliedIdentifiers(writer);
    const QSet<QString> applied(done.begin(), done.end());
    QStringList ran;
    for (const auto &m : m_migrations) {
        if (!applied.contains(m.identifier)) {
            writer.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
            try {
                writer.execute(QStringLiteral("BEGIN IMMEDIATE"));
                m.body(writer);
                writer.execute(QStringLiteral("INSERT INTO \"%1\" (identifier) VALUES (?)").arg(kTable), m.identifier);
                const QString violations = describeViolations(writer);
                if (!violations.isEmpty())
                    throw DatabaseError(DatabaseError::Kind::ForeignKeyCheck,
                                        QStringLiteral("Migration %1 failed the foreign key check: %2.")
                                            .arg(m.identifier, violations));
                writer.execute(QStringLiteral("COMMIT"));
            } catch (...) {
                // Caught here so that a failing ROLLBACK cannot replace the exception that the
                // outer handler rethrows.
                try {
                    writer.execute(QStringLiteral("ROLLBACK"));
                } catch (...) {
                    // No transaction left to roll back: SQLite already ended it.
                }
                try {
                    writer.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
                } catch (...) {
                    // The migration's own error is the one worth reporting.
                }
                throw;
            }
            writer.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            ran << m.identifier;
        }
        // Tested for applied migrations too: with a, b, c registered, a and b recorded and b as
        // the limit, the loop stops at b and returns an empty list.
        if (m.identifier == lastIdentifier)
            break;
    }
    return ran;
}

} // namespace frondel
