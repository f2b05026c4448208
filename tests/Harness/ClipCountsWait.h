#pragma once
// The store's clip counts are read off the GUI thread and published later:
// a test that changes clips waits for the publish before it looks at
// clipCount()/describedClipCount() or at the views showing them.
#include "Harness/TestEnvironment.h"
#include "Store/LibraryStore.h"

namespace frondel::test {

// Runs the event loop until the last reloadClipCounts() of the store
// published (or failed). False when it did not within the limit.
inline bool waitForClipCounts(const LibraryStore &store, int timeoutMs = 30000)
{
    return waitUntil([&]() { return !store.isReadingClipCounts(); }, timeoutMs);
}

} // namespace frondel::test
