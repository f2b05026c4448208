/*
 * Builds the migrator by registering schema steps v1 to v49 in order.
 */
#include "Database/AppDatabase.h"
#include "Database/Migrations.h"

namespace frondel {

Migrator AppDatabase::migrator()
{
    Migrator m;
    registerMigrationsV1toV25(m);
    registerMigrationsV26toV49(m);
    return m;
}

} // namespace frondel
