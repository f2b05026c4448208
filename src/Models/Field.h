#pragma once
// Field: a property, one row of the table `field`. Two kinds hold tags
// (FieldOption rows), three hold one value per clip (MediaFieldValue rows).
// Record operations behave as MediaItem's; reading a row whose type,
// scaleSymbol, aiMode or role is no raw value fails the read.
#include "Database/Connection.h"
#include "Models/FieldAIMode.h"
#include "Models/FieldRole.h"
#include "Models/FieldType.h"
#include "Models/ScaleSymbol.h"

#include <QList>
#include <QString>
#include <optional>

namespace frondel {

struct Field
{
    static constexpr const char *kTable = "field";

    std::optional<qint64> id; // absent until inserted
    QString name;             // unique among the library's properties
    FieldType type = FieldType::MultiSelect;
    QString description;
    qint64 sortIndex = 0;
    bool isDefault = false; // a built-in property: never edited or deleted
    ScaleSymbol scaleSymbol = ScaleSymbol::Star;
    std::optional<FieldRole> role; // Tags on the loose Tags property only
    FieldAIMode aiMode = FieldAIMode::Ai;
    bool multiline = false;

    // The name of the property with this id in `fields`; nullopt for no id
    // or one not in the list.
    static std::optional<QString> nameIn(const QList<Field> &fields, std::optional<qint64> fieldId);

    static Field fromRow(const Statement &row);
    static QString selectSql();
    static QList<Field> fetchAll(Connection &c);
    static std::optional<Field> fetchOne(Connection &c, qint64 id);
    template <typename... Args>
    static QList<Field> fetch(Connection &c, const QString &clause, const Args &...args)
    {
        Statement s = c.prepare(selectSql() + QLatin1Char(' ') + clause);
        s.bindAll(args...);
        QList<Field> items;
        while (s.step())
            items.append(fromRow(s));
        return items;
    }
    // Inserts the row (with `id` when present, else the database assigns
    // one) and sets `id` to the row's id.
    void insert(Connection &c);
    // Throws DatabaseError(RecordNotFound) when `id` is absent or names no row.
    void update(Connection &c) const;
    bool remove(Connection &c) const;
    static bool deleteOne(Connection &c, qint64 id);

    // The id of the loose Tags property, found or made: the select property
    // with the role (lowest sortIndex, then id), else a select property named
    // "Tags" or "Tags (loose)" (which then gets the role), else a new
    // multiSelect property "Tags" (or "Tags (loose)" when a non-select "Tags"
    // exists). May write one row, so callers run it inside the write
    // transaction that needs the id. Throws DatabaseError.
    static qint64 tagsFieldId(Connection &c);

    friend bool operator==(const Field &a, const Field &b);
    friend bool operator!=(const Field &a, const Field &b) { return !(a == b); }
};

size_t qHash(const Field &field, size_t seed = 0);

} // namespace frondel
