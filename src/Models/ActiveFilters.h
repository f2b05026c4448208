#pragma once
// ActiveFilters: the filter a browser applies to its current sidebar row.
#include "Models/FilterNode.h"

#include <optional>

namespace frondel {

struct ActiveFilters
{
    std::optional<FilterNode> predicate; // absent: no filter

    friend bool operator==(const ActiveFilters &a, const ActiveFilters &b) { return a.predicate == b.predicate; }
    friend bool operator!=(const ActiveFilters &a, const ActiveFilters &b) { return !(a == b); }
};

} // namespace frondel
