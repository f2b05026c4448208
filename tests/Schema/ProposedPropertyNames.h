#pragma once
// Drafted properties reduced to their names, for comparing a draft with a
// list of expected names in one assertion.
#include "Schema/ProposedProperty.h"

#include <QStringList>

namespace frondel::test {

inline QStringList names(const QList<ProposedProperty> &list)
{
    QStringList out;
    for (const ProposedProperty &p : list)
        out << p.name;
    return out;
}

inline QStringList tagNames(const ProposedProperty &p)
{
    QStringList out;
    for (const ProposedProperty::Tag &t : p.tags)
        out << t.name;
    return out;
}

} // namespace frondel::test
