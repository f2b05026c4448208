#pragma once
// MediaFieldValue: a clip's value of a yes/no, text or scale property; one
// row of `mediaFieldValue`, keyed by (mediaItemId, fieldId). The column that
// matches the property's type carries the value (PropertyValue::from).
#include "Database/Connection.h"

#include <QList>
#include <QString>
#include <optional>

namespace frondel {

struct MediaFieldValue
{
    static constexpr const char *kTable = "mediaFieldValue";

    QString mediaItemId;
    qint64 fieldId = 0;
    std::optional<bool> boolValue;
    std::optional<QString> textValue;
    std::optional<qint64> intValue;

    static MediaFieldValue fromRow(const Statement &row);
    static QString selectSql();
    static QList<MediaFieldValue> fetchAll(Connection &c);
    static std::optional<MediaFieldValue> fetchOne(Connection &c, const QString &mediaItemId, qint64 fieldId);
    template <typename... Args>
    static QList<MediaFieldValue> fetch(Connection &c, const QString &clause, const Args &...args)
    {
        Statement s = c.prepare(selectSql() + QLatin1Char(' ') + clause);
        s.bindAll(args...);
        QList<MediaFieldValue> items;
        while (s.step())
            items.append(fromRow(s));
        return items;
    }
    // Throws DatabaseError(Constraint) when the clip has a value row for
    // the property already.
    void insert(Connection &c) const;
    // Throws DatabaseError(RecordNotFound) when there is no such row.
    void update(Connection &c) const;
    bool remove(Connection &c) const;
};

} // namespace frondel
