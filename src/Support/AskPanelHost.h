#pragma once
// AskPanelHost: the seam through which a browser's Ask flow shows and hides
// the Ask panel, and through which the card asks the panel to resize and
// shake. The application installs the widget presenter before its first
// window; tests install a fake that records the calls. Until one is
// installed, shared() is a stand-in that shows nothing.
//
// One host serves the whole application: present() while a panel is shown
// does nothing, and dismiss() acts on the shown panel whichever browser
// asked.
//
// GUI thread only.

namespace frondel {

class BrowserState;
class LibraryStore;

class AskPanelHost
{
public:
    virtual ~AskPanelHost() = default;

    // Shows the Ask card over `browser`'s window. Both must outlive the
    // panel or close it first (the browser's window closes the bar).
    virtual void present(LibraryStore &store, BrowserState &browser) = 0;
    // Hides the panel; nothing when none is shown.
    virtual void dismiss() = 0;
    // The card's laid-out height in pixels.
    virtual void resize(double height) = 0;
    // Shakes the panel sideways once (a failed Ask).
    virtual void shake() = 0;

    static AskPanelHost &shared();
    // Installs `host` (not owned; nullptr restores the stand-in).
    static void install(AskPanelHost *host);
};

} // namespace frondel
