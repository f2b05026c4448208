/*
 * Supplies the condition rows with their picker items and with the small rules that turn a pick
 * into a new value. The picker lists are constant tables that pair a title with the filter value
 * it stands for. The date and tag functions take the current value and return a changed copy,
 * leaving the argument as it was. For tags, fieldTags narrows the catalog to one property, and its
 * result is what menuTags and showsAddMenu expect.
 */
#include "Browser/ConditionValues.h"

#include <algorithm>

namespace frondel::ConditionValues {

const QList<QPair<QString, FilterNode::TagMode>> &tagModes()
{
    using M = FilterNode::TagMode;
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid; the other picker lists work the same way.
    static const QList<QPair<QString, M>> items{
        {QStringLiteral("has any of"), M::AnyOf},         {QStringLiteral("has all of"), M::AllOf},
        {QStringLiteral("has none of"), M::NoneOf},       {QStringLiteral("has any tag"), M::AnyInField},
        {QStringLiteral("has no tag"), M::NoneInField},
    };
    return items;
}

const QList<QPair<QString, BoolFilterState>> &boolStates()
{
    static const QList<QPair<QString, BoolFilterState>> items{
        {QStringLiteral("is yes"), BoolFilterState::Yes},
        {QStringLiteral("is no"), BoolFilterState::No},
        {QStringLiteral("is not set"), BoolFilterState::NotSet},
    };
    return items;
}

const QList<QPair<QString, FilterNode::ScaleOp>> &scaleOps()
{
    using O = FilterNode::ScaleOp;
    static const QList<QPair<QString, O>> items{
        {QStringLiteral("is at least"), O::AtLeast},
        {QStringLiteral("is exactly"), O::Exactly},
        {QStringLiteral("is at most"), O::AtMost},
    };
    return items;
}

const QList<QPair<QString, MediaItem::Orientation>> &orientations()
{
    using O = MediaItem::Orientation;
    static const QList<QPair<QString, O>> items{
        {QStringLiteral("is portrait"), O::Portrait},
        {QStringLiteral("is landscape"), O::Landscape},
        {QStringLiteral("is square"), O::Square},
    };
    return items;
}

const QList<QPair<QString, FilterNode::DateOp>> &dateOps()
{
    using O = FilterNode::DateOp;
    static const QList<QPair<QString, O>> items{
        {QStringLiteral("is on or after"), O::OnOrAfter},
        {QStringLiteral("is on or before"), O::OnOrBefore},
        {QStringLiteral("is between"), O::Between},
    };
    return items;
}

const QList<QPair<QString, FilterNode::MatchOp>> &matchOps()
{
    static const QList<QPair<QString, FilterNode::MatchOp>> items{
        {QStringLiteral("is"), FilterNode::MatchOp::Equals},
        {QStringLiteral("is not"), FilterNode::MatchOp::Differs},
    };
    return items;
}

const QList<QPair<QString, ClipStatus>> &statuses()
{
    // The titles are display text only; the enum value beside each is what a condition stores.
    static const QList<QPair<QString, ClipStatus>> items{
        {QStringLiteral("New"), ClipStatus::New},
        {QStringLiteral("Draft"), ClipStatus::Draft},
        {QStringLiteral("Ready"), ClipStatus::Ready},
        {QStringLiteral("Archived"), ClipStatus::Archive},
    };
    return items;
}

const QList<QPair<QString, FilterNode::AIStatusFilter>> &aiStatuses()
{
    using S = FilterNode::AIStatusFilter;
    static const QList<QPair<QString, S>> items{
        {QStringLiteral("Nothing"), S::None},
        {QStringLiteral("Pending"), S::Pending},
        {QStringLiteral("In progress"), S::InProgress},
        {QStringLiteral("Failed"), S::Failed},
    };
    return items;
}

const QList<QPair<QString, FilterNode::TextMode>> &textModes()
{
    using M = FilterNode::TextMode;
    static const QList<QPair<QString, M>> items{
        {QStringLiteral("fuzzy matches"), M::Fuzzy},
        {QStringLiteral("meaning is"), M::Meaning},
        {QStringLiteral("includes"), M::Includes},
    };
    return items;
}

FilterNode withFrom(const FilterNode::Date &date, const QDateTime &from)
{
    // The other end moves only when the range would turn over: with 1 to 5 May, picking 10 May
    // gives 10 to 10 May, while picking 3 May gives 3 to 5 May. This holds for every operator, so
    // the hidden end is in order too.
    return FilterNode::date(date.field, date.op, from, std::max(date.to, from));
}

FilterNode withTo(const FilterNode::Date &date, const QDateTime &to)
{
    // Mirror of withFrom: with 5 to 9 May, picking 2 May gives 2 to 2 May.
    return FilterNode::date(date.field, date.op, std::min(date.from, to), to);
}

bool listsTags(FilterNode::TagMode mode)
{
    // The two remaining modes ask only whether the property has a tag at all, so they have no ids
    // to show.
    return mode == FilterNode::TagMode::AnyOf || mode == FilterNode::TagMode::AllOf ||
           mode == FilterNode::TagMode::NoneOf;
}

QList<qint64> chipIDs(const QSet<qint64> &ids)
{
    // QSet iterates in no fixed order; sorting keeps the chips from changing places between
    // rebuilds.
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QList<FieldOption> fieldTags(const QList<FieldOption> &tags, std::optional<qint64> fieldId)
{
    QList<FieldOption> result;
    // Checked before the loop because `*fieldId` is read for each tag.
    if (!fieldId)
        return result;
    for (const FieldOption &tag : tags) {
        if (tag.fieldId == *fieldId)
            result.append(tag);
    }
    return result;
}

QList<FieldOption> menuTags(const QList<FieldOption> &fieldTags, const QSet<qint64> &ids,
                            std::optional<qint64> current)
{
    QList<FieldOption> result;
    for (const FieldOption &tag : fieldTags) {
        // With tags 1, 2, 3 and ids {1, 2}, the menu of chip 1 lists 1 and 3, and the add menu,
        // which has no current tag, lists only 3.
        if (!tag.id || !ids.contains(*tag.id) || (current && *tag.id == *current))
            result.append(tag);
    }
    return result;
}

QSet<qint64> picking(const QSet<qint64> &ids, std::optional<qint64> current, qint64 picked)
{
    QSet<qint64> result = ids;
    // Removing comes before inserting so that picking the chip's own tag again keeps it. From {1,
    // 2} with current 1, picking 3 gives {2, 3}; without a current tag it gives {1, 2, 3}.
    if (current)
        result.remove(*current);
    result.insert(picked);
    return result;
}

bool showsAddMenu(const QList<FieldOption> &fieldTags, const QSet<qint64> &ids)
{
    // Compares counts only: 2 ids against 3 tags shows the menu, 3 against 3 hides it, and so does
    // a property with no tags.
    return ids.size() < fieldTags.size();
}

QString addMenuTitle(const QSet<qint64> &ids)
{
    return ids.isEmpty() ? QStringLiteral(u"choose tag\u2026") : QStringLiteral(u"add\u2026");
}

std::optional<QString> scaleGlyph(const QList<Field> &fields, qint64 fieldId)
{
    for (const Field &field : fields) {
        if (!field.id || *field.id != fieldId)
            continue;
        switch (field.scaleSymbol) {
        case ScaleSymbol::Star:
            return QStringLiteral(u"\u2605");
        case ScaleSymbol::Heart:
            return QStringLiteral(u"\u2665");
        case ScaleSymbol::Dot:
            return QStringLiteral(u"\u25CF");
        // Other symbols have no text glyph here; the empty result makes scaleValueTitle write the
        // number.
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString scaleValueTitle(const std::optional<QString> &glyph, int value)
{
    // A star glyph with value 3 gives "★★★", and no glyph gives "3". With a glyph, a value of 0 or
    // less gives an empty title, as repeated() returns an empty string below 1.
    return glyph ? glyph->repeated(value) : QString::number(value);
}

} // namespace frondel::ConditionValues
