/*
 * Supplies one static empty SidebarCounts, so the returned reference stays valid.
 */
#include "Browser/BrowserClient.h"

namespace frondel {

const SidebarCounts &BrowserClient::sidebarCounts() const
{
    static const SidebarCounts none;
    return none;
}

} // namespace frondel
