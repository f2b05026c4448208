#pragma once
// Reading a library database back as text, for tests that compare what a
// write left behind against a table of expected rows; and plain clip rows
// written straight into one, for tests that need many clips.
#include <QSet>
#include <QString>
#include <QStringList>

namespace frondel {
class AppDatabase;
}

namespace frondel::test {

// Every row of `sql`, its columns joined with "|" (NULL as "∅").
QStringList databaseRows(AppDatabase &database, const QString &sql);

// `count` ready clips "<prefix>000"… (ids and file names), with no name,
// description, tags or values, in one write; their ids. The store shows
// them once it reloads.
QSet<QString> insertPlainClips(AppDatabase &database, const QString &prefix, int count);

} // namespace frondel::test
