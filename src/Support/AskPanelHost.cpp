/*
 * Looks the host up on every call through one unowned pointer, so an installed host must stay
 * alive until install() replaces it or clears it.
 */
#include "Support/AskPanelHost.h"

namespace frondel {

namespace {

class NoPanel final : public AskPanelHost
{
public:
    void present(LibraryStore &, BrowserState &) override {}
    void dismiss() override {}
    void resize(double) override {}
    void shake() override {}
};

NoPanel g_noPanel;
AskPanelHost *g_host = nullptr;

} // namespace

AskPanelHost &AskPanelHost::shared() { return g_host ? *g_host : g_noPanel; }

void AskPanelHost::install(AskPanelHost *host) { g_host = host; }

} // namespace frondel
