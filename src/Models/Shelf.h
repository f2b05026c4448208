#pragma once
// The four fixed rows at the top of the sidebar. Written to JSON and to the
// settings keys ("readyView", …) as the raw value; note that Library's raw
// value is "ready", so fromRaw("library") gives nothing.
#include "Models/RawValue.h"

namespace frondel {

enum class Shelf { Library, All, InProgress, Archive };

template <>
struct EnumRawValues<Shelf>
{
    static constexpr std::array<const char *, 4> kNames{"ready", "all", "inProgress", "archive"};
};

} // namespace frondel
