#pragma once
// SearchPlan: the JSON object the Ask model answers with, and what a browser
// window can apply of it (outcome()).
//
// Reading is lenient where a model may slip: one bad condition empties the
// condition list but keeps the rest of the plan; a badly typed "about",
// "sort" or "layout" is absent on its own. A condition itself is strict: a
// member of the wrong JSON type fails it. parse() throws only when the
// reply holds no JSON object at all.
//
// outcome() is where the model's loose words meet the library: property
// names match forgivingly, tag names fuzzily against the property's real
// tags (the model can never invent a tag), fixed word tables read the
// orientation, status, AI-state, sort and layout words, date phrases go
// through DateRangeParser, and "about" becomes a meaning search. Whatever
// does not match is dropped silently; the result may be empty.
//
// Pure values and functions; any thread.
#include "Models/BrowserLayout.h"
#include "Models/ClipSortOrder.h"
#include "Models/ClipStatus.h"
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/FilterNode.h"
#include "Models/MediaItem.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace frondel {

struct SearchPlan
{
    // A loosely typed JSON scalar: true/false, a number or text.
    struct JSONValue
    {
        std::variant<bool, QString, double> value;
        // Text as the outcome reads it: text as it is, a bool as "yes"/"no",
        // a number as its shortest round-trip text with ".0" for a whole
        // number ("4.0", "2.5").
        QString text() const;
        friend bool operator==(const JSONValue &, const JSONValue &) = default;
    };

    struct Condition
    {
        QString kind;
        std::optional<QString> property;
        std::optional<QStringList> tags;
        std::optional<bool> exclude;
        std::optional<JSONValue> value;
        std::optional<qint64> atLeast;
        std::optional<qint64> atMost;
        std::optional<QString> words;
        std::optional<QString> from;
        std::optional<QString> to;
        friend bool operator==(const Condition &, const Condition &) = default;
    };

    struct Sort
    {
        QString by;
        std::optional<bool> descending;
        friend bool operator==(const Sort &, const Sort &) = default;
    };

    // Filter conditions to be joined with AND (never a group), with an
    // optional layout and sort.
    struct Outcome
    {
        QList<FilterNode> filters;
        std::optional<BrowserLayout> layout;
        std::optional<ClipSortOrder> sort;
        bool isEmpty() const { return filters.isEmpty() && !layout && !sort; }
        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    QList<Condition> conditions;
    std::optional<QString> about;
    std::optional<Sort> sort;
    std::optional<QString> layout;

    friend bool operator==(const SearchPlan &, const SearchPlan &) = default;

    // The model's reply: trimmed, cut to the first "{" through the last "}"
    // when both exist in that order, then read as strict JSON. Throws
    // DecodingError when that is no JSON object.
    static SearchPlan parse(const QString &reply);

    // The plan as filters, layout and sort for a library with these
    // properties and tags; dates in `locale`'s weeks and month names, in
    // local time, relative to `today`. Never fails.
    Outcome outcome(const QList<Field> &fields, const QList<FieldOption> &tags, const QLocale &locale,
                    const QDateTime &today) const;

    // --- The word tables and matchers outcome() is built from ---
    // The first candidate named `text` ignoring case, else the best fuzzy
    // match scoring at least 0.8 (ties: a tag of `preferredField` first,
    // then the given order).
    static std::optional<FieldOption> tag(const QString &text, const QList<FieldOption> &candidates,
                                          std::optional<qint64> preferredField);
    static std::optional<bool> yesNo(const QString &text);
    static std::optional<MediaItem::Orientation> orientation(const QString &text);
    static std::optional<ClipStatus> status(const QString &text);
    static std::optional<FilterNode::AIStatusFilter> aiStatus(const QString &text);
    // Trimmed of white space, line breaks and punctuation; "null" and empty
    // give none; more than 12 words keep the first 12.
    static std::optional<QString> tidied(const std::optional<QString> &about);
    static std::optional<ClipSortOrder> sortOrder(const Sort &sort, const QList<Field> &fields);
    static std::optional<BrowserLayout> layoutOf(const QString &text);
};

} // namespace frondel
