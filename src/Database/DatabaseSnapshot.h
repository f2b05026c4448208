#pragma once
// A private in-memory copy of a database file, for reading a library that
// must not be touched: the file is opened read-only, copied whole into
// memory with SQLite's online backup, and the copy (never the file) is
// brought up to the current schema. Nothing is written next to the file.
//
// Throws DatabaseError (Open) when the file cannot be opened or copied, and
// what a migration throws.
#include "Database/Connection.h"

#include <QString>
#include <memory>

namespace frondel {

class Migrator;

std::unique_ptr<Connection> openDatabaseSnapshot(const QString &path, const Migrator &migrator);

} // namespace frondel
