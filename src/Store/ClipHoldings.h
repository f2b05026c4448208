#pragma once
// The inspector's read of which clips hold something (a non-empty name or
// description, a tag, a value or a highlight), telling a failed read apart
// from "holds nothing": LibraryStore::clipIDsWithAnything() answers both
// with the empty set, which would make every clip look empty and let AI
// tagging replace the user's work unasked.
//
// GUI thread only (it reads through the store's open library).
#include <QSet>
#include <QString>
#include <optional>

namespace frondel {

class LibraryStore;

namespace ClipHoldings {

// The subset of `clipIDs` holding anything; the empty set with no library
// open or no ids; nothing when the read fails.
std::optional<QSet<QString>> read(const LibraryStore &store, const QSet<QString> &clipIDs);

} // namespace ClipHoldings
} // namespace frondel
