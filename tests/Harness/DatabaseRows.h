#pragma once
// Reading a library database back as text, for tests that compare what a
// write left behind against a table of expected rows.
#include <QString>
#include <QStringList>

namespace frondel {
class AppDatabase;
}

namespace frondel::test {

// Every row of `sql`, its columns joined with "|" (NULL as "∅").
QStringList databaseRows(AppDatabase &database, const QString &sql);

} // namespace frondel::test
