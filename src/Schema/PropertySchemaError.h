#pragma once
// PropertySchemaError: the problems of a properties file that was refused,
// by the parser (exactly one problem) or by the check against a library
// (every problem found, in the order found). The description is the
// problems joined with a line feed, which is what the import alert shows.
#include "Support/Error.h"

#include <QStringList>

namespace frondel {

class PropertySchemaError : public Error
{
public:
    explicit PropertySchemaError(QStringList problems)
        : Error(problems.join(QLatin1Char('\n'))), m_problems(std::move(problems))
    {
    }
    explicit PropertySchemaError(const QString &problem) : PropertySchemaError(QStringList{problem}) {}

    const QStringList &problems() const noexcept { return m_problems; }

    friend bool operator==(const PropertySchemaError &a, const PropertySchemaError &b)
    {
        return a.m_problems == b.m_problems;
    }

private:
    QStringList m_problems;
};

} // namespace frondel
