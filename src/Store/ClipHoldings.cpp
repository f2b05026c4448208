/*
 * Narrows clip ids to those that hold something, using one SQL query in the connection overload,
 * which the other two run inside a database read. Those two turn any exception into nullopt, while
 * the connection overload lets it reach its caller.
 */
#include "Store/ClipHoldings.h"

#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Store/LibraryStoreEditing.h"

namespace frondel::ClipHoldings {

std::optional<QSet<QString>> read(const LibraryStore &store, const QSet<QString> &clipIDs)
{
    const Library *library = store.library();
    if (!library || clipIDs.isEmpty())
        return QSet<QString>();
    try {
        return library->database()->read([&](Connection &c) { return read(c, clipIDs); });
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QSet<QString>> read(AppDatabase &database, const QSet<QString> &clipIDs)
{
    // Answered before a background read is requested, so an empty set cannot fail.
    if (clipIDs.isEmpty())
        return QSet<QString>();
    try {
        return database.backgroundRead([&](Connection &c) { return read(c, clipIDs); });
    } catch (...) {
        return std::nullopt;
    }
}

QSet<QString> read(Connection &connection, const QSet<QString> &clipIDs)
{
    if (clipIDs.isEmpty())
        return {};
    // A NULL name or description makes its comparison NULL rather than true, so like '' it does
    // not count by itself. The parentheses keep the OR terms from reaching clips outside the id
    // list.
    Statement s = editing::withIdList(QStringLiteral("SELECT id FROM mediaItem WHERE id IN "), clipIDs)
                      .append(QStringLiteral(" AND (\n"
                                             "    description <> '' OR name <> ''\n"
                                             "    OR EXISTS (SELECT 1 FROM mediaFieldOption WHERE mediaItemId = mediaItem.id)\n"
                                             "    OR EXISTS (SELECT 1 FROM mediaFieldValue WHERE mediaItemId = mediaItem.id)\n"
                                             "    OR EXISTS (SELECT 1 FROM highlight WHERE clipId = mediaItem.id))"))
                      .prepare(connection);
    return s.textSet();
}

} // namespace frondel::ClipHoldings
