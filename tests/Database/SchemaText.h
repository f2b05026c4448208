#pragma once
// Renders a database's schema as plain text, one line per column, foreign
// key, index, view and trigger, so a test can compare the whole schema with
// an expected text and a mismatch shows the difference at a glance.
#include "Database/Connection.h"

#include <QString>

namespace frondel::test {

// Tables in name order (SQLite's own tables and the migration record
// excluded), each as:
//   table <name>
//     <column> <TYPE>[ NOT NULL][ DEFAULT <value>][ PK[ AUTOINCREMENT]]
//     fk <column> -> <table>(<column>) ON DELETE <action>
//     unique (<columns>)[ ON CONFLICT IGNORE]   (from UNIQUE constraints)
//     index <name> (<columns>)[ UNIQUE]         (from CREATE INDEX)
// then "view <name>" and "trigger <name> ON <table>" lines.
QString schemaText(Connection &c);

} // namespace frondel::test
