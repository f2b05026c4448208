#pragma once
// The library's schema migrations, registered in order "v1" … "v49".
// Each function appends its range to the migrator.
namespace frondel {
class Migrator;
void registerMigrationsV1toV25(Migrator &migrator);
void registerMigrationsV26toV49(Migrator &migrator);
} // namespace frondel
