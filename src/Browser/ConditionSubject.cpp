/*
 * Translates between filter conditions and the subjects a condition row can choose from.
 * ConditionSubject::of reads the subject out of a condition, title names it, and conditionFor
 * builds the starting condition for a newly chosen subject. conditionFor first calls of on the
 * current condition to see whether anything changes, so a new kind of condition has to be handled
 * in both.
 */
#include "Browser/ConditionSubject.h"

namespace frondel {

namespace {

// The result points into `fields` and is valid only while that list is unchanged. A property
// without an id never matches; an unknown id gives null, which both callers handle.
const Field *findField(const QList<Field> &fields, qint64 id)
{
    for (const Field &field : fields) {
        if (field.id && *field.id == id)
            return &field;
    }
    return nullptr;
}

} // namespace

ConditionSubject ConditionSubject::of(const FilterNode &node)
{
    switch (node.kind()) {
    case FilterNode::Case::Tags: {
        // The switch on kind() has settled which alternative the node holds, so the pointer from
        // as() is dereferenced without a check, here and in the cases below.
        const auto &tags = *node.as<FilterNode::Tags>();
        // Without a property id there is no property to show, so the row falls back to Name.
        return tags.fieldId ? field(*tags.fieldId) : of(Kind::Name);
    }
    case FilterNode::Case::Bool:
        return field(node.as<FilterNode::Bool>()->fieldId);
    case FilterNode::Case::Scale:
        return field(node.as<FilterNode::Scale>()->fieldId);
    case FilterNode::Case::Text: {
        const FilterNode::TextTarget &target = node.as<FilterNode::Text>()->target;
        switch (target.kind()) {
        case FilterNode::TextTarget::Kind::Prose:
            return of(Kind::Prose);
        case FilterNode::TextTarget::Kind::Name:
            return of(Kind::Name);
        case FilterNode::TextTarget::Kind::Description:
            return of(Kind::Description);
        case FilterNode::TextTarget::Kind::Field:
            return field(target.fieldId());
        }
        return of(Kind::Name);
    }
    case FilterNode::Case::Orientation:
        return of(Kind::Orientation);
    case FilterNode::Case::Date:
        return of(node.as<FilterNode::Date>()->field == FilterNode::DateField::Created ? Kind::Created
                                                                                       : Kind::Imported);
    case FilterNode::Case::Status:
        return of(Kind::Status);
    case FilterNode::Case::AIStatus:
        return of(Kind::AIStatus);
    // A group has no subject of its own and leaves the switch for the Name fallback.
    case FilterNode::Case::Group:
        break;
    }
    return of(Kind::Name);
}

const QList<QList<ConditionSubject>> &ConditionSubject::fixedRuns()
{
    // Built once, at the first call; callers share the list by reference. The outer list marks the
    // runs, the inner lists the order within each.
    static const QList<QList<ConditionSubject>> runs{
        {of(Kind::Prose), of(Kind::Name), of(Kind::Description), of(Kind::Orientation), of(Kind::Created),
         of(Kind::Imported)},
        {of(Kind::Status), of(Kind::AIStatus)},
    };
    return runs;
}

QString ConditionSubject::title(const QList<Field> &fields) const
{
    switch (kind) {
    case Kind::Field: {
        const Field *f = findField(fields, fieldId);
        // A condition can outlive its property; the generic word then keeps the row labelled.
        return f ? f->name : QStringLiteral("Property");
    }
    case Kind::Prose:
        return QStringLiteral("Any text");
    case Kind::Name:
        return QStringLiteral("Name");
    case Kind::Description:
        return QStringLiteral("Description");
    case Kind::Orientation:
        return QStringLiteral("Orientation");
    case Kind::Created:
        return QStringLiteral("Created");
    case Kind::Imported:
        return QStringLiteral("Imported");
    case Kind::Status:
        return QStringLiteral("Status");
    case Kind::AIStatus:
        return QStringLiteral("AI status");
    }
    return QString();
}

std::optional<FilterNode> ConditionSubject::conditionFor(const ConditionSubject &chosen, const FilterNode &current,
                                                         const QList<Field> &fields, const QDateTime &todayStart)
{
    // Equality covers the property id too, so going from property 3 to property 4 counts as a
    // change. A group reads as Name, so choosing Name on a group gives nothing.
    if (chosen == of(current))
        return std::nullopt;
    const auto *currentText = current.as<FilterNode::Text>();
    // Only the mode carries over between text subjects; the typed text does not, as each text
    // condition below starts empty. Coming from a condition that is not text, the mode is Fuzzy.
    const FilterNode::TextMode mode = currentText ? currentText->mode : FilterNode::TextMode::Fuzzy;
    switch (chosen.kind) {
    case Kind::Prose:
        return FilterNode::text(FilterNode::TextTarget::prose(), mode, QString());
    case Kind::Name:
        return FilterNode::text(FilterNode::TextTarget::name(), mode, QString());
    case Kind::Description:
        return FilterNode::text(FilterNode::TextTarget::description(), mode, QString());
    case Kind::Orientation:
        return FilterNode::orientation(MediaItem::Orientation::Portrait);
    case Kind::Created:
    case Kind::Imported:
        // Giving both ends the same start keeps the range in order if the operator is later
        // switched to "is between".
        return FilterNode::date(chosen.kind == Kind::Created ? FilterNode::DateField::Created
                                                             : FilterNode::DateField::Imported,
                                FilterNode::DateOp::OnOrAfter, todayStart, todayStart);
    case Kind::Status:
        return FilterNode::status(FilterNode::MatchOp::Equals, ClipStatus::New);
    case Kind::AIStatus:
        return FilterNode::aiStatus(FilterNode::MatchOp::Equals, FilterNode::AIStatusFilter::Pending);
    // Property subjects need the property's type to choose a condition, so they go on to the
    // lookup below.
    case Kind::Field:
        break;
    }
    const Field *f = findField(fields, chosen.fieldId);
    // Returning here keeps a condition from being built on a property that is no longer in the
    // list.
    if (!f)
        return std::nullopt;
    switch (f->type) {
    case FieldType::MultiSelect:
    case FieldType::SingleSelect:
        // Starts with no tags chosen; the row's add menu fills the set.
        return FilterNode::tags(chosen.fieldId, FilterNode::TagMode::AnyOf, {});
    case FieldType::Boolean:
        return FilterNode::boolean(chosen.fieldId, BoolFilterState::Yes);
    case FieldType::Text:
        return FilterNode::text(FilterNode::TextTarget::field(chosen.fieldId), mode, QString());
    case FieldType::Scale:
        // A new scale condition starts as "is at least 3".
        return FilterNode::scale(chosen.fieldId, FilterNode::ScaleOp::AtLeast, 3);
    }
    return std::nullopt;
}

} // namespace frondel
