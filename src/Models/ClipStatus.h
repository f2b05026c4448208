#pragma once
// The workflow status of a clip, kept in mediaItem.status as its raw value.
// A clip enters as New; an edit of its metadata or an AI answer moves New to
// Draft; Ready and Archive are set by the user. The record keeps the status
// as text, so a stored text that is no raw value survives a read and a write.
#include "Models/RawValue.h"

namespace frondel {

enum class ClipStatus { New, Draft, Ready, Archive };

template <>
struct EnumRawValues<ClipStatus>
{
    static constexpr std::array<const char *, 4> kNames{"new", "draft", "ready", "archive"};
};

} // namespace frondel
