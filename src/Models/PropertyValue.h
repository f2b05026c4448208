#pragma once
// PropertyValue: one value of a yes/no (Bool), text (Text) or scale (Int)
// property. Values of different kinds are never equal (a Bool false is not
// an Int 0). No JSON form.
#include "Models/FieldType.h"

#include <QHashFunctions>
#include <QString>
#include <optional>
#include <variant>

namespace frondel {

class PropertyValue
{
public:
    enum class Kind { Bool, Text, Int }; // declaration order = hash position

    // Bool false; exists so containers (QHash::operator[]) can hold values.
    PropertyValue() = default;

    static PropertyValue boolean(bool value) { return PropertyValue(Payload(std::in_place_index<0>, value)); }
    static PropertyValue text(QString value) { return PropertyValue(Payload(std::in_place_index<1>, std::move(value))); }
    static PropertyValue integer(qint64 value) { return PropertyValue(Payload(std::in_place_index<2>, value)); }

    // The value a stored value row holds for a property of `type`: the
    // column matching the type (boolValue, textValue unless empty, intValue);
    // nothing for select properties or when that column is absent. `Row` is
    // any row type with those three optional members (MediaFieldValue, the
    // clip queries' EffectiveValue).
    template <typename Row>
    static std::optional<PropertyValue> from(const Row &row, FieldType type)
    {
        return from(row.boolValue, row.textValue, row.intValue, type);
    }
    static std::optional<PropertyValue> from(const std::optional<bool> &boolValue,
                                             const std::optional<QString> &textValue,
                                             const std::optional<qint64> &intValue, FieldType type);

    Kind kind() const { return static_cast<Kind>(m_payload.index()); }
    // The payload; each is valid only for its kind.
    bool boolValue() const { return std::get<0>(m_payload); }
    const QString &textValue() const { return std::get<1>(m_payload); }
    qint64 intValue() const { return std::get<2>(m_payload); }

    friend bool operator==(const PropertyValue &a, const PropertyValue &b) { return a.m_payload == b.m_payload; }
    friend bool operator!=(const PropertyValue &a, const PropertyValue &b) { return !(a == b); }
    // The case's position, then the payload.
    friend size_t qHash(const PropertyValue &value, size_t seed = 0)
    {
        const size_t h = ::qHash(quint32(value.m_payload.index()), seed);
        return std::visit([h](const auto &payload) { return ::qHash(payload, h); }, value.m_payload);
    }

private:
    using Payload = std::variant<bool, QString, qint64>;
    explicit PropertyValue(Payload payload) : m_payload(std::move(payload)) {}
    Payload m_payload{std::in_place_index<0>, false};
};

} // namespace frondel
