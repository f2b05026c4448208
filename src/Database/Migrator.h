#pragma once
// Ordered, named schema migrations. Each runs once in the life of a file, in
// registration order, in its own immediate transaction with foreign key
// enforcement off during its body (switched off before BEGIN: inside a
// transaction the pragma is silently ignored), and with a whole-database
// foreign key check before commit. Applied identifiers are recorded in the
// table `kMigrationTable` of the file. The first failure ends the run: it
// is thrown (the failing statement's DatabaseError, or Kind::ForeignKeyCheck
// naming the violating table), its own changes are rolled back, foreign
// keys are switched back on, and earlier migrations stay.
#include "Database/Connection.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace frondel {

class Migrator
{
public:
    using Body = std::function<void(Connection &)>;
    static constexpr const char *kMigrationTable = "frondelMigration";

    // Appends a migration. Identifiers must be unique.
    void registerMigration(const QString &identifier, Body body);

    // Runs every migration not yet recorded, on the writer connection, which
    // must be outside any transaction. Returns the identifiers it applied.
    QStringList migrate(Connection &writer) const;

    // Runs only up to (and including) `lastIdentifier`, for tests and
    // fixtures that need an old schema: open the file with an empty Migrator,
    // then call this inside AppDatabase::withWriter. Throws
    // DatabaseError(Misuse) when no migration has that identifier.
    QStringList migrate(Connection &writer, const QString &lastIdentifier) const;

    QStringList identifiers() const;
    // The identifiers recorded in the file (empty when the table is absent).
    static QStringList appliedIdentifiers(Connection &connection);

private:
    struct Migration
    {
        QString identifier;
        Body body;
    };
    std::vector<Migration> m_migrations;
};

} // namespace frondel
