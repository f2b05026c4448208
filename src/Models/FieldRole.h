#pragma once
// The role of a property; its one case marks the loose Tags property.
#include "Models/RawValue.h"

namespace frondel {

enum class FieldRole { Tags };

template <>
struct EnumRawValues<FieldRole>
{
    static constexpr std::array<const char *, 1> kNames{"tags"};
};

} // namespace frondel
