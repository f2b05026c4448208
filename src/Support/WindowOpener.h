#pragma once
// The window seam: how code outside the window layer asks for a window. The
// application's window registry (src/Views) implements it; tests install a
// fake that records the requests.
//
// Browser windows open for a BrowserRequest (each request id is one window:
// an equal request brings that window forward), page windows for a
// PageRequest (one window per clip: a request for a clip whose page window is
// open brings it forward), and there is one settings window.
//
// Until an implementation is installed, shared() opens nothing.
//
// GUI thread only.
namespace frondel {

struct BrowserRequest;
struct PageRequest;

class WindowOpener
{
public:
    virtual ~WindowOpener() = default;

    virtual void openBrowserWindow(const BrowserRequest &request) = 0;
    virtual void openPageWindow(const PageRequest &request) = 0;
    virtual void openSettings() = 0;

    // The settings tab asked for last, under this user-defaults key; the
    // settings window shows that tab when it opens or comes forward.
    static constexpr const char *kSettingsTabKey = "Frondel.settings.tab";
    static constexpr const char *kPropertiesTab = "properties";
    // Stores `tab` under kSettingsTabKey, then openSettings() on the shared
    // opener: the order matters, the window reads the key as it comes up.
    static void openSettingsAt(const char *tab);

    static WindowOpener &shared();
    // Installs `opener` (not owned; nullptr restores the stand-in).
    static void install(WindowOpener *opener);
};

} // namespace frondel
