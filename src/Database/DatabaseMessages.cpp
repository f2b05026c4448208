/*
 * Swaps SQLite's text for a plain one on any busy code: 517 & 0xff = 5, SQLITE_BUSY.
 */
#include "Database/DatabaseMessages.h"

#include <sqlite3.h>

namespace frondel {

QString sqliteMessage(int sqliteCode, const QString &message)
{
    if ((sqliteCode & 0xff) == SQLITE_BUSY)
        return QString::fromUtf8(kBusyMessage);
    return message;
}

} // namespace frondel
