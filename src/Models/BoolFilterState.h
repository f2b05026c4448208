#pragma once
// The state a yes/no condition asks for: the value is yes, is no, or the
// clip has no value for the property.
#include "Models/RawValue.h"

namespace frondel {

enum class BoolFilterState { Yes, No, NotSet };

template <>
struct EnumRawValues<BoolFilterState>
{
    static constexpr std::array<const char *, 3> kNames{"yes", "no", "notSet"};
};

} // namespace frondel
