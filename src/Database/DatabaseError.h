#pragma once
#include "Support/Error.h"

namespace frondel {

// A failure of the database layer: the description is SQLite's message
// (with the statement's context where it helps); `sqliteCode` the extended
// result code, or 0 for failures the layer itself detects.
class DatabaseError : public Error
{
public:
    enum class Kind {
        Open,            // the file could not be opened, created or is not a database
        Statement,       // a statement failed to prepare or to run
        Constraint,      // a constraint (UNIQUE, NOT NULL, CHECK, foreign key) refused a write
        ForeignKeyCheck, // a migration left rows that violate a foreign key
        RecordNotFound,  // an update or delete by primary key changed no row
        Misuse,          // the layer was used wrongly (write on a reader, nested write)
        Closed,          // the database was closed (AppDatabase::close) before or during the call
        NotLibrary,      // the file holds another program's tables: it was left as it was
    };

    DatabaseError(Kind kind, QString description, int sqliteCode = 0, QString detail = {})
        : Error(std::move(description), std::move(detail)), m_kind(kind), m_code(sqliteCode)
    {
    }

    Kind kind() const noexcept { return m_kind; }
    int sqliteCode() const noexcept { return m_code; }

private:
    Kind m_kind;
    int m_code;
};

} // namespace frondel
