#pragma once
// The description a DatabaseError carries for a failure SQLite reports:
// SQLite's own words, except where they tell a person nothing they can act
// on. "database is locked" (another process, such as the command-line tool,
// held the write lock past the busy timeout) becomes kBusyMessage.
#include <QString>

namespace frondel {

inline constexpr const char *kBusyMessage =
    "Another program is writing to the library right now. Try again in a moment.";

// `sqliteCode` is the (extended) result code, `message` SQLite's text.
QString sqliteMessage(int sqliteCode, const QString &message);

} // namespace frondel
