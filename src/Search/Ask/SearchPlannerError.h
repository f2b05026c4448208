#pragma once
// SearchPlannerError: the Ask planner's own failures. Transport failures
// reach callers as the client's QuilletError, unchanged.
#include "Support/Error.h"

namespace frondel {

class SearchPlannerError : public Error
{
public:
    enum class Kind {
        BadResponse, // the answer came but holds no readable plan
        NoLibrary,   // no library is open; nothing was sent
    };

    // "The model's answer couldn't be read: <detail>".
    static SearchPlannerError badResponse(const QString &detail)
    {
        return SearchPlannerError(Kind::BadResponse,
                                  QStringLiteral("The model's answer couldn't be read: ") + detail, detail);
    }
    static SearchPlannerError noLibrary()
    {
        return SearchPlannerError(Kind::NoLibrary, QStringLiteral("No library is open."), {});
    }

    Kind kind() const noexcept { return m_kind; }

private:
    SearchPlannerError(Kind kind, QString description, QString detail)
        : Error(std::move(description), std::move(detail)), m_kind(kind)
    {
    }
    Kind m_kind;
};

} // namespace frondel
