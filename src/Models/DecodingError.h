#pragma once
// The failure to read one of the JSON forms of this folder (filter trees,
// sort orders, view states). Nothing partial is ever produced: a read either
// gives the whole value or throws this.
#include "Support/Error.h"

namespace frondel {

class DecodingError : public Error
{
public:
    enum class Kind {
        TypeMismatch,  // a value of the wrong JSON type, or not one case member
        KeyNotFound,   // a required member is missing
        DataCorrupted, // not JSON, a text that is no raw value, too deep
    };

    DecodingError(Kind kind, QString description) : Error(std::move(description)), m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

} // namespace frondel
