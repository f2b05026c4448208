#pragma once
// FilterBuilderDefaults: the condition the filter builder starts with when it
// opens on no filter.
//
// GUI thread only (it reads the store's catalog).
#include "Models/FilterNode.h"

namespace frondel {

class LibraryStore;

class FilterBuilderDefaults
{
public:
    FilterBuilderDefaults() = delete;

    // A tag condition on the library's first select property (any of, no
    // tags chosen yet), or, without a select property, a fuzzy text
    // condition on clip names with no text.
    static FilterNode condition(const LibraryStore &store);
};

} // namespace frondel
