/*
 * Holds the installed window opener and answers with one that ignores requests while none is set.
 */
#include "Support/WindowOpener.h"

#include "Support/AppDefaults.h"

namespace frondel {

namespace {

class NoWindows final : public WindowOpener
{
public:
    void openBrowserWindow(const BrowserRequest &) override {}
    void openPageWindow(const PageRequest &) override {}
    void openSettings() override {}
};

WindowOpener *g_installed = nullptr;

} // namespace

WindowOpener &WindowOpener::shared()
{
    // A function-local static is built on first use, so shared() has an object to return even
    // before any install().
    static NoWindows none;
    return g_installed ? *g_installed : none;
}

void WindowOpener::openSettingsAt(const char *tab)
{
    AppDefaults::setValue(QString::fromLatin1(kSettingsTabKey), QString::fromLatin1(tab));
    shared().openSettings();
}

void WindowOpener::install(WindowOpener *opener) { g_installed = opener; }

} // namespace frondel
