#pragma once
// A browser window's list is read off the GUI thread and published later:
// a test that changes the row, the sort, the filters or the library waits
// for the publish before it looks at the list or at the views showing it.
#include "Harness/TestEnvironment.h"
#include "Browser/BrowserState.h"

namespace frondel::test {

// Runs the event loop until the last reload() of the window published (or
// failed). False when it did not within the limit.
inline bool waitForReload(const BrowserState &browser, int timeoutMs = 10000)
{
    return waitUntil([&]() { return !browser.isReloading(); }, timeoutMs);
}

} // namespace frondel::test
