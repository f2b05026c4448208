#pragma once
// Properties, tags and values made by hand, for tests that build a schema
// in memory without a library, and values as text for failure messages.
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/PropertyValue.h"

#include <optional>

namespace frondel::test {

inline Field field(qint64 id, const QString &name, FieldType type = FieldType::MultiSelect)
{
    Field f;
    f.id = id;
    f.name = name;
    f.type = type;
    return f;
}

inline FieldOption tag(qint64 id, qint64 fieldId, const QString &name, std::optional<QString> color = std::nullopt)
{
    FieldOption t;
    t.id = id;
    t.fieldId = fieldId;
    t.name = name;
    t.colorHex = std::move(color);
    return t;
}

// yes / no, "quoted text", or the number.
inline QString valueText(const PropertyValue &value)
{
    switch (value.kind()) {
    case PropertyValue::Kind::Bool:
        return value.boolValue() ? QStringLiteral("yes") : QStringLiteral("no");
    case PropertyValue::Kind::Text:
        return QLatin1Char('"') + value.textValue() + QLatin1Char('"');
    case PropertyValue::Kind::Int:
        return QString::number(value.intValue());
    }
    return {};
}

} // namespace frondel::test
