#include "Database/Migrations.h"
#include "Database/Migrator.h"

namespace frondel {

void registerMigrationsV1toV25(Migrator &) {}

} // namespace frondel
