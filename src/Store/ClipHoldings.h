#pragma once
// The inspector's read of which clips hold something (a non-empty name or
// description, a tag, a value or a highlight), telling a failed read apart
// from "holds nothing": LibraryStore::clipIDsWithAnything() answers both
// with the empty set, which would make every clip look empty and let AI
// tagging replace the user's work unasked.
//
// read(store, …) is for the GUI thread (it reads through the store's open
// library); read(connection, …) runs on whatever thread holds the
// connection, inside its caller's read, so a selection of a whole library
// can be read off the GUI thread.
#include <QSet>
#include <QString>
#include <optional>

namespace frondel {

class Connection;
class LibraryStore;

namespace ClipHoldings {

// The subset of `clipIDs` holding anything; the empty set with no library
// open or no ids; nothing when the read fails.
std::optional<QSet<QString>> read(const LibraryStore &store, const QSet<QString> &clipIDs);

// The same on `connection`; throws DatabaseError when the read fails.
QSet<QString> read(Connection &connection, const QSet<QString> &clipIDs);

} // namespace ClipHoldings
} // namespace frondel
