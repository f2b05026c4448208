#pragma once
// The audio track layout a clip's file keeps enabled, chosen per library:
// the stereo mix, the spatial capture or an added mono track. Stored as its
// raw value under the library setting "preferredAudioTrack".
#include "Models/RawValue.h"

namespace frondel {

enum class PreferredAudioTrack { Stereo, Spatial, Mono };

template <>
struct EnumRawValues<PreferredAudioTrack>
{
    static constexpr std::array<const char *, 3> kNames{"stereo", "spatial", "mono"};
};

} // namespace frondel
