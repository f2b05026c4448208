#pragma once
// One stored value row of a yes/no, text or scale property (table
// mediaFieldValue), as the clip queries and the store hand it out. The field
// names follow the readers' form (`itemId`), not the table's
// (`mediaItemId`). A plain value.
#include <QString>
#include <optional>

namespace frondel {

struct EffectiveValue
{
    QString itemId; // the clip id
    qint64 fieldId = 0;
    std::optional<bool> boolValue;
    std::optional<QString> textValue;
    std::optional<qint64> intValue;

    friend bool operator==(const EffectiveValue &, const EffectiveValue &) = default;
};

} // namespace frondel
