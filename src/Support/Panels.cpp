#include "Support/Panels.h"

namespace frondel {

namespace {

// Answers like a cancelled panel: used before the application installs its
// panels, and by core tests that reach a panel unintentionally.
class CancellingPanels final : public Panels
{
public:
    QStringList runOpenPanel(const OpenPanel &, QObject *) override { return {}; }
};

Panels *g_installed = nullptr;

} // namespace

Panels &Panels::shared()
{
    static CancellingPanels cancelling;
    return g_installed ? *g_installed : cancelling;
}

void Panels::install(Panels *panels) { g_installed = panels; }

} // namespace frondel
