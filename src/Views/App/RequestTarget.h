#pragma once
// Where Ask, paste and import requests go. They open a sheet or panel over a
// browser window, so they must never land on a page window's state, which
// has no such sheet: while a page window is the active browser they go to
// the browser window that was active last.
//
// Browser windows report each activation here; the history holds their
// states weakly.
//
// GUI thread only.
namespace frondel {

class BrowserState;
class LibraryStore;

namespace RequestTarget {

// A browser window's state became the active browser.
void noteBrowserWindowActivated(BrowserState &browser);

// The store's active browser when it is a browser window's; else the open
// browser window activated last; else nullptr.
BrowserState *browserForRequests(const LibraryStore &store);

} // namespace RequestTarget
} // namespace frondel
