#include "Database/Migrations.h"
#include "Database/Migrator.h"

namespace frondel {

void registerMigrationsV26toV49(Migrator &) {}

} // namespace frondel
