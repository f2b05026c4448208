#include "Support/Updater.h"

namespace frondel {

namespace {

// No self-updater for Linux packages: never available, never checks.
class UnavailableUpdater final : public Updater
{
public:
    bool isAvailable() const override { return false; }
    bool canCheck() const override { return false; }
    void checkForUpdates() override {}
};

Updater *g_installed = nullptr;

} // namespace

Updater &Updater::shared()
{
    static UnavailableUpdater unavailable;
    return g_installed ? *g_installed : unavailable;
}

void Updater::install(Updater *updater) { g_installed = updater; }

} // namespace frondel
