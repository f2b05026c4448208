#pragma once
// A clip's place in the AI queue, kept in mediaItem.aiState as its raw value
// (NULL when the clip is not queued). Not the filter's AI status, which is
// derived from aiState and aiError together (FilterNode::AIStatusFilter).
#include "Models/RawValue.h"

namespace frondel {

enum class AIState { Queued, Processing };

template <>
struct EnumRawValues<AIState>
{
    static constexpr std::array<const char *, 2> kNames{"queued", "processing"};
};

} // namespace frondel
