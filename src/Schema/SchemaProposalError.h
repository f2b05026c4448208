#pragma once
// SchemaProposalError: the failure of drafting a new library's schema, by
// the AI requests (SchemaProposer) or by merging a refined list into the
// draft (SchemaDraft::merge). One case, a reply that could not be used; the
// description a person reads is "The reply couldn't be used: " + reason.
#include "Support/Error.h"

namespace frondel {

class SchemaProposalError : public Error
{
public:
    static SchemaProposalError badResponse(const QString &reason) { return SchemaProposalError(reason); }

    const QString &reason() const noexcept { return m_reason; }

private:
    explicit SchemaProposalError(QString reason)
        : Error(QStringLiteral("The reply couldn't be used: ") + reason), m_reason(std::move(reason))
    {
    }

    QString m_reason;
};

} // namespace frondel
