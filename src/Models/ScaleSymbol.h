#pragma once
// The symbol a scale property's value is drawn with. Stored for every
// property; only scale properties use it.
#include "Models/RawValue.h"

namespace frondel {

enum class ScaleSymbol { Star, Heart, Flame, Bolt, Dumbbell, Dot, Number };

template <>
struct EnumRawValues<ScaleSymbol>
{
    static constexpr std::array<const char *, 7> kNames{"star", "heart", "flame", "bolt", "dumbbell", "dot", "number"};
};

} // namespace frondel
