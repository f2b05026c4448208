#include "Harness/DatabaseRows.h"

#include "Database/AppDatabase.h"
#include "Database/Connection.h"

namespace frondel::test {

QStringList databaseRows(AppDatabase &database, const QString &sql)
{
    return database.read([&](Connection &c) {
        QStringList out;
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

} // namespace frondel::test
