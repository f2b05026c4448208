#pragma once
// FieldOption: a tag, one option of a select property, one row of the table
// `fieldOption`. Tag names are unique within their property; the table
// silently ignores an insert that repeats one (ON CONFLICT IGNORE).
#include "Database/Connection.h"

#include <QList>
#include <QString>
#include <optional>

namespace frondel {

struct FieldOption
{
    static constexpr const char *kTable = "fieldOption";
    struct Columns
    {
        static constexpr const char *id = "id";
        static constexpr const char *fieldId = "fieldId";
        static constexpr const char *name = "name";
    };

    std::optional<qint64> id; // absent until inserted
    QString name;
    std::optional<QString> colorHex; // "RRGGBB", with or without "#"
    qint64 fieldId = 0;
    QString description;

    static FieldOption fromRow(const Statement &row);
    static QString selectSql();
    static QList<FieldOption> fetchAll(Connection &c);
    static std::optional<FieldOption> fetchOne(Connection &c, qint64 id);
    template <typename... Args>
    static QList<FieldOption> fetch(Connection &c, const QString &clause, const Args &...args)
    {
        Statement s = c.prepare(selectSql() + QLatin1Char(' ') + clause);
        s.bindAll(args...);
        QList<FieldOption> items;
        while (s.step())
            items.append(fromRow(s));
        return items;
    }
    // Inserts the tag and sets `id`. When the property already has a tag of
    // this name the table skips the insert; then nothing is written, `id`
    // becomes the existing tag's id and the result is false.
    bool insert(Connection &c);
    void update(Connection &c) const;
    bool remove(Connection &c) const;
    static bool deleteOne(Connection &c, qint64 id);

    friend bool operator==(const FieldOption &a, const FieldOption &b);
    friend bool operator!=(const FieldOption &a, const FieldOption &b) { return !(a == b); }
};

size_t qHash(const FieldOption &option, size_t seed = 0);

} // namespace frondel
