/*
 * Picks the one optional column that fits a property's type and wraps it as a value, ignoring the
 * other columns even when they are filled.
 */
#include "Models/PropertyValue.h"

namespace frondel {

std::optional<PropertyValue> PropertyValue::from(const std::optional<bool> &boolValue,
                                                 const std::optional<QString> &textValue,
                                                 const std::optional<qint64> &intValue, FieldType type)
{
    switch (type) {
    case FieldType::MultiSelect:
    case FieldType::SingleSelect:
        return std::nullopt;
    case FieldType::Boolean:
        if (!boolValue)
            return std::nullopt;
        return boolean(*boolValue);
    case FieldType::Text:
        // Empty text counts as no value, unlike a stored false or 0.
        if (!textValue || textValue->isEmpty())
            return std::nullopt;
        return text(*textValue);
    case FieldType::Scale:
        if (!intValue)
            return std::nullopt;
        return integer(*intValue);
    }
    // Reached only by a `type` outside the enumerators above.
    return std::nullopt;
}

} // namespace frondel
