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

constexpr std::array kIndexes{
    Index{"mediaItem_on_sortName", "mediaItem(COALESCE(NULLIF(name, ''), filename) COLLATE NOCASE, id)"},
    Index{"mediaItem_on_importedAt", "mediaItem(importedAt DESC, id)"},
    Index{"mediaItem_on_described", "mediaItem(id) WHERE description <> ''"},
};

} // namespace

bool anyMissing(Connection &db)
{
    for (const Index &index : kIndexes) {
        if (!db.scalarInt(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"),
                          QString::fromLatin1(index.name)))
            return true;
    }
    return false;
}

void createMissing(Connection &db)
{
    for (const Index &index : kIndexes) {
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2")
                       .arg(QString::fromLatin1(index.name), QString::fromLatin1(index.definition)));
    }
}

} // namespace frondel::ReadIndexes
