#pragma once
// The kinds of property. MultiSelect and SingleSelect hold tags (a clip
// carries any number, or at most one); Boolean, Text and Scale hold one value
// per clip in mediaFieldValue's boolValue, textValue and intValue.
#include "Models/RawValue.h"

namespace frondel {

enum class FieldType { MultiSelect, SingleSelect, Boolean, Text, Scale };

template <>
struct EnumRawValues<FieldType>
{
    static constexpr std::array<const char *, 5> kNames{"multiSelect", "singleSelect", "boolean", "text", "scale"};
};

// True for the two tag-holding kinds.
constexpr bool isSelect(FieldType type)
{
    return type == FieldType::MultiSelect || type == FieldType::SingleSelect;
}

} // namespace frondel
