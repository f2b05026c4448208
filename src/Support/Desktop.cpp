#include "Support/Desktop.h"

namespace frondel {

namespace {

class SilentDesktop final : public Desktop
{
public:
    void revealInFileManager(const QString &) override {}
};

Desktop *g_installed = nullptr;

} // namespace

Desktop &Desktop::shared()
{
    static SilentDesktop silent;
    return g_installed ? *g_installed : silent;
}

void Desktop::install(Desktop *desktop) { g_installed = desktop; }

} // namespace frondel
