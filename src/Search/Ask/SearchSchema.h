#pragma once
// SearchSchema: what the Ask model is told about the open library: its
// properties with their types and tags (with how many clips carry each
// tag), today and the library description. Built right before each Ask;
// the planner writes it into the system prompt and keys its answer cache
// with signature().
//
// A plain value, made from copies of the store's published catalog; pure.
#include "Models/FieldType.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace frondel {

struct Field;
struct FieldOption;

struct SearchSchema
{
    struct Option
    {
        QString name;        // as stored
        QString description; // as stored
        std::optional<qint64> count; // clips carrying the tag; none without counts
        friend bool operator==(const Option &, const Option &) = default;
    };

    struct Property
    {
        qint64 id = 0;
        QString name; // as stored
        FieldType type = FieldType::MultiSelect;
        QString description; // as stored, untrimmed
        QList<Option> options; // the property's tags, in catalog order
        friend bool operator==(const Property &, const Property &) = default;
    };

    QList<Property> properties;
    QDateTime today;
    QString about;

    // The store's properties (in sidebar order) and tags. With `tagCounts`,
    // a tag no clip carries (missing or 0) is left out, and a select
    // property left without tags disappears; yes/no, text and scale
    // properties always stay. `about` is the library description.
    static SearchSchema make(const QList<Field> &fields, const QList<FieldOption> &tags,
                             const std::optional<QHash<qint64, int>> &tagCounts, const QDateTime &today,
                             const QString &about);

    // "<id>:<name>:<raw type>:<tag>|<tag>…" per property, joined with line
    // feeds: changes with names, types and the offered tags, never with
    // descriptions, counts, today or about.
    QString signature() const;

    // A comparison key for property names: lower-cased, every character
    // that is neither a letter nor a digit made "_", runs of "_" folded,
    // "_" trimmed ("Shot Type", "shot-type" → "shot_type").
    static QString key(const QString &name);

    friend bool operator==(const SearchSchema &, const SearchSchema &) = default;
};

} // namespace frondel
