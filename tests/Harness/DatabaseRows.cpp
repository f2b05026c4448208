/*
 * Reads query results back as lines of text and fills a library with numbered clip rows, doing
 * each job inside one read or write callback of the database.
 */
#include "Harness/DatabaseRows.h"

#include "Database/AppDatabase.h"
#include "Database/Connection.h"

#include <QDateTime>
#include <QTimeZone>

namespace frondel::test {

QStringList databaseRows(AppDatabase &database, const QString &sql)
{
    return database.read([&](Connection &c) {
        QStringList out;
        // Lines come out in the order the query yields them, so a test comparing against a fixed
        // list needs an ORDER BY in `sql`.
        Statement s = c.prepare(sql);
        while (s.step()) {
            QStringList columns;
            for (int i = 0; i < s.columnCount(); ++i)
                columns << (s.isNull(i) ? QStringLiteral("∅") : s.value(i).toString());
            out << columns.join(QLatin1Char('|'));
        }
        return out;
    });
}

QSet<QString> insertPlainClips(AppDatabase &database, const QString &prefix, int count)
{
    QSet<QString> ids;
    database.write([&](Connection &c) {
        for (int i = 0; i < count; ++i) {
            // Three digits at least: prefix "c" gives "c000", "c007", then "c1000" past 999, where
            // text order stops matching number order.
            const QString id = prefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            c.execute(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, "
                                     "importedAt, description, name, status) "
                                     "VALUES (?, ?, ?, ?, 1, ?, '', '', 'ready')"),
                      id, id + QStringLiteral(".mov"), QStringLiteral("2024/02/") + id + QStringLiteral(".mov"),
                      QStringLiteral("hash-") + id, QDateTime(QDate(2024, 2, 1), QTime(9, 0), QTimeZone::utc()));
            ids.insert(id);
        }
    });
    return ids;
}

} // namespace frondel::test
