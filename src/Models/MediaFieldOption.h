#pragma once
// MediaFieldOption: a clip carries a tag; one row of `mediaFieldOption`,
// keyed by (mediaItemId, optionId). Only read and written.
#include "Database/Connection.h"

#include <QList>
#include <QString>

namespace frondel {

struct MediaFieldOption
{
    static constexpr const char *kTable = "mediaFieldOption";

    QString mediaItemId;
    qint64 optionId = 0;

    static MediaFieldOption fromRow(const Statement &row);
    static QString selectSql();
    static QList<MediaFieldOption> fetchAll(Connection &c);
    template <typename... Args>
    static QList<MediaFieldOption> fetch(Connection &c, const QString &clause, const Args &...args)
    {
        Statement s = c.prepare(selectSql() + QLatin1Char(' ') + clause);
        s.bindAll(args...);
        QList<MediaFieldOption> items;
        while (s.step())
            items.append(fromRow(s));
        return items;
    }
    // Throws DatabaseError(Constraint) when the link exists already.
    void insert(Connection &c) const;
    bool remove(Connection &c) const;
};

} // namespace frondel
