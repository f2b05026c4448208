#pragma once
// Stored and JSON texts of the enumerations of records and filters.
//
// Every such enumeration numbers its enumerators 0..N-1 in declaration order
// and specialises EnumRawValues<E> with kNames, the raw value of each case in
// that order. rawValue() and fromRaw() are then the only way between a case
// and its text, so a text that is no raw value can never be mistaken for a
// case (fromRaw gives nothing) and a case is never written under another
// spelling.
#include <QHashFunctions>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace frondel {

template <typename E>
struct EnumRawValues; // specialise: static constexpr std::array<const char *, N> kNames

template <typename E>
QString rawValue(E value)
{
    const auto &names = EnumRawValues<E>::kNames;
    const auto index = static_cast<std::size_t>(value);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

// The case whose raw value is exactly `text`; nothing for any other text.
template <typename E>
std::optional<E> fromRaw(QStringView text)
{
    const auto &names = EnumRawValues<E>::kNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case, in declaration order.
template <typename E>
constexpr auto allCases()
{
    constexpr std::size_t n = EnumRawValues<E>::kNames.size();
    std::array<E, n> cases{};
    for (std::size_t i = 0; i < n; ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

// The project's qHash overloads would otherwise hide Qt's for built-in types
// inside this namespace.
using ::qHash;

// Qt 6.4 hashes no scoped enumerations; this lets every enumeration of the
// project key a QHash or QSet (found by argument-dependent lookup). The seed
// has no default: a one-argument form would also enable Qt's own adaptor
// template and make every call ambiguous.
template <typename E, std::enable_if_t<std::is_enum_v<E>, bool> = true>
constexpr size_t qHash(E value, size_t seed) noexcept
{
    return ::qHash(static_cast<std::underlying_type_t<E>>(value), seed);
}

} // namespace frondel
