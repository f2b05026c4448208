#pragma once
// The layout of a browser window. Written as its raw value in view states
// and in a saved view's `layout` column.
#include "Models/RawValue.h"

namespace frondel {

enum class BrowserLayout { Grid, Table };

template <>
struct EnumRawValues<BrowserLayout>
{
    static constexpr std::array<const char *, 2> kNames{"grid", "table"};
};

} // namespace frondel
