/*
 * Turns a saved view's filter conditions into a starting choice of tags and a rating, and names
 * the conditions that such a choice cannot meet. The view is first split into its top-level
 * conditions; that list then feeds both the hint words and the preselection, and later clicks go
 * through toggled(), which takes a chosen set and gives back a new one. Nothing is kept between
 * calls, so the caller holds the current choice and passes in the same catalog lists each time.
 */
#include "Browser/ViewDropPlan.h"

#include <algorithm>

namespace frondel::ViewDropPlan {

namespace {

using Case = FilterNode::Case;
using TagMode = FilterNode::TagMode;
using ScaleOp = FilterNode::ScaleOp;

// Must agree with hint(): the modes accepted here are the ones that give no word there, so a
// condition is either preselected or named.
bool listsTagsToHave(const FilterNode::Tags &tags)
{
    return tags.mode == TagMode::AnyOf || tags.mode == TagMode::AllOf;
}

bool setsRating(const FilterNode::Scale &scale, std::optional<qint64> primaryScaleFieldId)
{
    // Without a primary scale property no condition can set the rating, and each scale condition
    // is then named as "property values".
    return scale.op == ScaleOp::AtLeast && primaryScaleFieldId && scale.fieldId == *primaryScaleFieldId;
}

// The word a member contributes; empty for one tagging can satisfy.
QString hint(const FilterNode &member, std::optional<qint64> primaryScaleFieldId)
{
    switch (member.kind()) {
    case Case::Group:
        return QStringLiteral("any-of groups");
    case Case::Tags:
        switch (member.as<FilterNode::Tags>()->mode) {
        case TagMode::AnyOf:
        case TagMode::AllOf:
            return {};
        case TagMode::NoneOf:
        case TagMode::NoneInField:
            return QStringLiteral("exclusions");
        case TagMode::AnyInField:
            return QStringLiteral("property-wide rules");
        }
        // Keeps a mode outside the listed ones from falling through into the next case.
        return {};
    case Case::Bool:
        return QStringLiteral("property values");
    case Case::Scale:
        return setsRating(*member.as<FilterNode::Scale>(), primaryScaleFieldId) ? QString()
                                                                                 : QStringLiteral("property values");
    case Case::Text:
        return QStringLiteral("text");
    case Case::Orientation:
        return QStringLiteral("orientation");
    case Case::Date:
        return QStringLiteral("dates");
    case Case::Status:
    case Case::AIStatus:
        return QStringLiteral("status");
    }
    return {};
}

// The result points into `fields`, so it holds only while that list is alive and unchanged. A
// property without an id never matches.
const Field *fieldOf(const FieldOption &tag, const QList<Field> &fields)
{
    for (const Field &field : fields) {
        if (field.id == tag.fieldId)
            return &field;
    }
    return nullptr;
}

const FieldOption *tagOf(qint64 tagId, const QList<FieldOption> &tags)
{
    for (const FieldOption &tag : tags) {
        if (tag.id == tagId)
            return &tag;
    }
    return nullptr;
}

// A tag whose property is not in `fields` counts as not single-select, so no one-tag limit applies
// to it.
bool isSingleSelect(const FieldOption &tag, const QList<Field> &fields)
{
    const Field *field = fieldOf(tag, fields);
    return field && field->type == FieldType::SingleSelect;
}

} // namespace

QList<FilterNode> members(const std::optional<SavedView> &view)
{
    if (!view)
        return {};
    const std::optional<FilterNode> tree = view->decodedPredicate().tree;
    return tree ? tree->topLevelConditions() : QList<FilterNode>();
}

QStringList unappliableHints(const QList<FilterNode> &members, std::optional<qint64> primaryScaleFieldId)
{
    QStringList words;
    for (const FilterNode &member : members) {
        const QString word = hint(member, primaryScaleFieldId);
        if (!word.isEmpty() && !words.contains(word))
            words.append(word);
    }
    return words;
}

Choice prefill(const QList<FilterNode> &members, std::optional<qint64> primaryScaleFieldId,
               const QList<Field> &fields, const QList<FieldOption> &tags)
{
    Choice choice;
    QSet<qint64> listed;
    for (const FilterNode &member : members) {
        // Lists are merged whatever their mode: any-of {1, 2} and all-of {2, 3} give {1, 2, 3}.
        if (const auto *condition = member.as<FilterNode::Tags>(); condition && listsTagsToHave(*condition))
            listed.unite(condition->ids);
        // A later condition overwrites an earlier one, even with a lower value: 4 then 2 gives 2.
        // Limiting comes before the narrowing to int, so 9 becomes 5.
        if (const auto *scale = member.as<FilterNode::Scale>(); scale && setsRating(*scale, primaryScaleFieldId))
            choice.rating = int(std::clamp<qint64>(scale->value, 0, 5));
    }
    // In chip order, so the first listed tag of a single-select property is
    // the one kept.
    QSet<qint64> singleSelectTaken; // property ids
    for (const FieldOption &tag : tags) {
        // Walking the catalog rather than `listed` drops ids the catalog no longer holds.
        if (!tag.id || !listed.contains(*tag.id))
            continue;
        if (isSingleSelect(tag, fields)) {
            if (singleSelectTaken.contains(tag.fieldId))
                continue;
            singleSelectTaken.insert(tag.fieldId);
        }
        choice.tagIDs.insert(*tag.id);
    }
    return choice;
}

QSet<qint64> toggled(const QSet<qint64> &chosen, qint64 tagId, const QList<Field> &fields,
                     const QList<FieldOption> &tags)
{
    const FieldOption *tag = tagOf(tagId, tags);
    if (!tag)
        return chosen;
    QSet<qint64> result = chosen;
    // Removal comes first, so clicking the chosen tag of a single-select property leaves that
    // property with none.
    if (result.remove(tagId))
        return result;
    if (isSingleSelect(*tag, fields)) {
        // With tags 1, 2 and 3 in one such property and 1 chosen, a click on 2 clears all three
        // ids, then the insert below gives {2}. Inserting before this loop would lose the clicked
        // tag.
        for (const FieldOption &other : tags) {
            if (other.fieldId == tag->fieldId && other.id)
                result.remove(*other.id);
        }
    }
    result.insert(tagId);
    return result;
}

QList<TagGroup> tagGroups(const QList<Field> &fields, const QList<FieldOption> &tags)
{
    QList<TagGroup> groups;
    for (const Field &field : fields) {
        // The id check also guards the dereference in the loop below.
        if (!isSelect(field.type) || !field.id)
            continue;
        TagGroup group{field, {}};
        for (const FieldOption &tag : tags) {
            if (tag.fieldId == *field.id)
                group.tags.append(tag);
        }
        if (!group.tags.isEmpty())
            groups.append(std::move(group));
    }
    return groups;
}

QString title(qsizetype count, const std::optional<QString> &viewName)
{
    // All three values go in through one arg() call, so a view name that contains "%1" is shown as
    // typed.
    return QStringLiteral("Add %1 item%2 to “%3”")
        .arg(QString::number(count), count == 1 ? QString() : QStringLiteral("s"),
             viewName ? *viewName : QStringLiteral("View"));
}

} // namespace frondel::ViewDropPlan
