#pragma once
// The inspector's read of which clips hold something (a non-empty name or
// description, a tag, a value or a highlight), telling a failed read apart
// from "holds nothing": LibraryStore::clipIDsWithAnything() answers both
// with the empty set, which would make every clip look empty and let AI
// tagging replace the user's work unasked.
//
// read(store, …) is for the GUI thread (it reads through the store's open
// library); read(database, …) is bulk work for a pool thread, so a selection
// of a whole library is read off the GUI thread (a close stops it);
// read(connection, …) runs inside its caller's read.
#include <QSet>
#include <QString>
#include <optional>

namespace frondel {

class AppDatabase;
class Connection;
class LibraryStore;

namespace ClipHoldings {

// The subset of `clipIDs` holding anything; the empty set with no library
// open or no ids; nothing when the read fails.
std::optional<QSet<QString>> read(const LibraryStore &store, const QSet<QString> &clipIDs);

// The same as a background read of `database`, on any thread; nothing when
// the read fails or the library closes meanwhile.
std::optional<QSet<QString>> read(AppDatabase &database, const QSet<QString> &clipIDs);

// The same on `connection`; throws DatabaseError when the read fails.
QSet<QString> read(Connection &connection, const QSet<QString> &clipIDs);

} // namespace ClipHoldings
} // namespace frondel
