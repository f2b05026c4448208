#pragma once
// Whether AI tagging fills a property (Ai) or only the user does (Manual).
#include "Models/RawValue.h"

namespace frondel {

enum class FieldAIMode { Ai, Manual };

template <>
struct EnumRawValues<FieldAIMode>
{
    static constexpr std::array<const char *, 2> kNames{"ai", "manual"};
};

} // namespace frondel
