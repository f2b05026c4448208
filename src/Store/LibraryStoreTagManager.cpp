// Reads the properties and tags manager makes beside the published catalog.

#include "Store/LibraryStore.h"

#include "Database/AppDatabase.h"
#include "Library/Library.h"

namespace frondel {

std::optional<qint64> LibraryStore::tagAssignmentCount(const QList<qint64> &tagIDs) const
{
    assertGuiThread();
    if (!m_library || tagIDs.isEmpty())
        return 0;
    const QSet<qint64> unique(tagIDs.cbegin(), tagIDs.cend());
    QStringList marks;
    QVariantList args;
    for (qint64 id : unique) {
        marks << QStringLiteral("?");
        args << QVariant(id);
    }
    try {
        return m_library->database()->read([&](Connection &c) {
            Statement s = c.prepare(QStringLiteral("SELECT COUNT(*) FROM mediaFieldOption WHERE optionId IN (")
                                    + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
            for (int i = 0; i < args.size(); ++i)
                s.bind(i + 1, args[i]);
            s.step();
            return s.int64(0);
        });
    } catch (...) {
        // The caller shows no count it cannot vouch for.
        return std::nullopt;
    }
}

} // namespace frondel
