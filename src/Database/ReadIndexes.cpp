/*
 * Keeps a library's indexes in step with two lists: kIndexes, which must exist, and kReplaced,
 * which must not. anyMissing only reads and tells whether createMissing has work to do;
 * createMissing may run regardless, as its statements skip what is already done.
 */
#include "Database/ReadIndexes.h"

#include "Database/Connection.h"

#include <QString>
#include <array>

namespace frondel::ReadIndexes {

namespace {

struct Index
{
    const char *name;
    const char *definition; // after "CREATE INDEX IF NOT EXISTS <name> ON "
};

// Indexes are matched by name alone, so an edited definition under an old name never reaches a
// library that has that index. A changed definition needs a new name, with the old one added to
// kReplaced.
constexpr std::array kIndexes{
    Index{"mediaItem_on_sortName_status", "mediaItem(COALESCE(NULLIF(name, ''), filename) COLLATE NOCASE, id, status)"},
    Index{"mediaItem_on_importedAt_status", "mediaItem(importedAt DESC, id, status)"},
    Index{"mediaItem_on_described", "mediaItem(id) WHERE description <> ''"},
    Index{kNewClips, "mediaItem(id) WHERE status = 'new'"},
    Index{kAIPendingClips, "mediaItem(aiState) WHERE aiState IN ('queued', 'processing')"},
    Index{kAIFailedClips, "mediaItem(aiError) WHERE aiError IS NOT NULL"},
    Index{kSourcedClips, "mediaItem(sourceItemId) WHERE sourceItemId IS NOT NULL"},
};

// What earlier versions made in their place, dropped when these are made:
// each would cost every write to the clip table and serve no read.
constexpr std::array kReplaced{"mediaItem_on_sortName", "mediaItem_on_importedAt"};

} // namespace

bool exists(Connection &db, const char *name)
{
    return db
        .scalarInt(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"),
                   QString::fromLatin1(name))
        .has_value();
}

bool anyMissing(Connection &db)
{
    for (const Index &index : kIndexes) {
        if (!exists(db, index.name))
            return true;
    }
    // A leftover replaced index also counts as work to do, even when all of kIndexes is present.
    for (const char *name : kReplaced) {
        if (exists(db, name))
            return true;
    }
    return false;
}

namespace {

void create(Connection &db, const Index &index)
{
    // Name and definition are pasted into the text because SQLite binds values, not identifiers or
    // expressions.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2")
                   .arg(QString::fromLatin1(index.name), QString::fromLatin1(index.definition)));
}

} // namespace

void createMissing(Connection &db)
{
    for (const Index &index : kIndexes)
        create(db, index);
    for (const char *name : kReplaced)
        db.execute(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QString::fromLatin1(name)));
}

void createIfMissing(Connection &db, const char *name)
{
    for (const Index &index : kIndexes) {
        // Compares the characters, not the pointers. A name outside kIndexes matches nothing and
        // creates nothing.
        if (qstrcmp(index.name, name) == 0 && !exists(db, name))
            create(db, index);
    }
}

} // namespace frondel::ReadIndexes
