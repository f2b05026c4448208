#pragma once
// Properties and tags made by hand, for tests that build a schema in
// memory without a library.
#include "Models/Field.h"
#include "Models/FieldOption.h"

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

} // namespace frondel::test
