/*
 * Turns a filter tree into one line of text by recursion: label() looks at a node's case, reads
 * the matching payload through as() and composes the words, and a group joins what its children
 * return. Names of properties and tags come from the catalog handed down through the calls, so the
 * text reflects the catalog as it is at that moment. The tree and the catalog are only read, and
 * no result is kept between calls.
 */
#include "Models/FilterNode.h"

#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Support/TimeText.h"

#include <QStringList>
#include <algorithm>

namespace frondel {

namespace {

QString propertyName(const FilterNode::LabelCatalog &catalog, qint64 fieldId)
{
    return Field::nameIn(catalog.fields, fieldId).value_or(QStringLiteral("Property"));
}

// The names of the tags that still exist, by ascending id.
QStringList tagNames(const FilterNode::LabelCatalog &catalog, const QSet<qint64> &ids)
{
    // QSet has no defined iteration order, so without the sort the same condition could read
    // differently from one time to the next. With 3 as Calm and 7 as Happy, the set {7, 3} gives
    // Calm, Happy; if tag 7 is gone, it gives Calm alone.
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList names;
    for (qint64 id : std::as_const(sorted)) {
        const auto tag = catalog.tagsByID.constFind(id);
        if (tag != catalog.tagsByID.cend())
            names.append(tag->name);
    }
    return names;
}

QString textTargetName(const FilterNode::LabelCatalog &catalog, const FilterNode::TextTarget &target)
{
    switch (target.kind()) {
    case FilterNode::TextTarget::Kind::Prose:
        return QStringLiteral("Text");
    case FilterNode::TextTarget::Kind::Name:
        return QStringLiteral("Name");
    case FilterNode::TextTarget::Kind::Description:
        return QStringLiteral("Description");
    // This kind carries a property id, so it leaves the switch for the catalog lookup below.
    case FilterNode::TextTarget::Kind::Field:
        break;
    }
    return propertyName(catalog, target.fieldId());
}

QString quoted(const QString &text) { return QStringLiteral(u"\u201C") + text + QStringLiteral(u"\u201D"); }

QString isOrNot(FilterNode::MatchOp op)
{
    return op == FilterNode::MatchOp::Equals ? QStringLiteral("is") : QStringLiteral("is not");
}

QString tagsLabel(const FilterNode::LabelCatalog &catalog, const FilterNode::Tags &tags)
{
    const std::optional<QString> name = Field::nameIn(catalog.fields, tags.fieldId);
    // These two modes ask about the property as a whole, so they return before the tag ids are
    // looked up. A property Mood gives "Mood: any" or "Mood: none".
    if (tags.mode == FilterNode::TagMode::AnyInField || tags.mode == FilterNode::TagMode::NoneInField) {
        const QString q = name.value_or(QStringLiteral("Tags"));
        return q + (tags.mode == FilterNode::TagMode::AnyInField ? QStringLiteral(": any") : QStringLiteral(": none"));
    }
    // The loose tags property is named "Tags": its tags need no prefix.
    const QString prefix = name && *name != QStringLiteral("Tags") ? *name + QStringLiteral(": ") : QString();
    const QStringList names = tagNames(catalog, tags.ids);
    // Both field modes have returned by now, which leaves AnyOf for the default branch. For Mood
    // with Calm and Happy, AllOf gives "Mood: Calm + Happy", NoneOf "not Mood: Calm or Happy" and
    // AnyOf "Mood: Calm or Happy".
    switch (tags.mode) {
    case FilterNode::TagMode::AllOf:
        return prefix + names.join(QStringLiteral(" + "));
    case FilterNode::TagMode::NoneOf:
        return QStringLiteral("not ") + prefix + names.join(QStringLiteral(" or "));
    default:
        return prefix + names.join(QStringLiteral(" or "));
    }
}

} // namespace

QString FilterNode::label(const LabelCatalog &catalog) const
{
    switch (kind()) {
    // An All group adds no words of its own and gives empty text when it has no children; an Any
    // group starts with "any of: " even then.
    case Case::Group: {
        const Group &group = *as<Group>();
        QStringList labels;
        for (const FilterNode &child : group.children)
            labels.append(child.label(catalog));
        if (group.op == GroupOp::All)
            return labels.join(QStringLiteral(" + "));
        return QStringLiteral("any of: ") + labels.join(QStringLiteral(u" \u00B7 "));
    }
    case Case::Tags:
        return tagsLabel(catalog, *as<Tags>());
    case Case::Bool: {
        const Bool &b = *as<Bool>();
        // A state other than Yes and No ends up as "Not set".
        const QString state = b.state == BoolFilterState::Yes  ? QStringLiteral("Yes")
                              : b.state == BoolFilterState::No ? QStringLiteral("No")
                                                               : QStringLiteral("Not set");
        return propertyName(catalog, b.fieldId) + QStringLiteral(": ") + state;
    }
    case Case::Scale: {
        const Scale &s = *as<Scale>();
        const QString sign = s.op == ScaleOp::AtLeast   ? QStringLiteral(u"\u2265")
                             : s.op == ScaleOp::Exactly ? QStringLiteral("=")
                                                        : QStringLiteral(u"\u2264");
        return propertyName(catalog, s.fieldId) + QLatin1Char(' ') + sign + QLatin1Char(' ') + QString::number(s.value);
    }
    case Case::Text: {
        const Text &t = *as<Text>();
        switch (t.mode) {
        case TextMode::Fuzzy:
            return textTargetName(catalog, t.target) + QStringLiteral(u" \u2248 ") + quoted(t.text);
        case TextMode::Includes:
            return textTargetName(catalog, t.target) + QStringLiteral(" includes ") + quoted(t.text);
        // The prose target is not named here: a search for sea reads About “sea”, while the same
        // search on the description reads Description about “sea”.
        case TextMode::Meaning:
            if (t.target.kind() == TextTarget::Kind::Prose)
                return QStringLiteral("About ") + quoted(t.text);
            return textTargetName(catalog, t.target) + QStringLiteral(" about ") + quoted(t.text);
        }
        return QString();
    }
    case Case::Orientation: {
        // The label is the raw value with its first letter in upper case, so a raw value
        // "portrait" reads "Portrait" and no separate list of names has to be kept in step.
        const QString raw = rawValue(as<Orientation>()->value);
        return raw.left(1).toUpper() + raw.mid(1);
    }
    case Case::Date: {
        const Date &d = *as<Date>();
        const QString field = d.field == DateField::Created ? QStringLiteral("Created") : QStringLiteral("Imported");
        switch (d.op) {
        case DateOp::OnOrAfter:
            return field + QStringLiteral(u" \u2265 ") + TimeText::date(d.from);
        case DateOp::OnOrBefore:
            return field + QStringLiteral(u" \u2264 ") + TimeText::date(d.to);
        case DateOp::Between:
            return field + QLatin1Char(' ') + TimeText::date(d.from) + QStringLiteral(u" \u2013 ") +
                   TimeText::date(d.to);
        }
        return QString();
    }
    case Case::Status: {
        const Status &s = *as<Status>();
        // The status's numeric value is the index, so the names must stand in the order of
        // ClipStatus's values. A status added there needs its name here too, or the lookup reads
        // past the end of the array.
        static const char *const names[] = {"New", "Draft", "Ready", "Archived"};
        return QStringLiteral("Status ") + isOrNot(s.op) + QLatin1Char(' ') +
               QString::fromLatin1(names[int(s.status)]);
    }
    case Case::AIStatus: {
        const AIStatus &s = *as<AIStatus>();
        // Indexed in the same way by AIStatusFilter: None is 0 and reads "Nothing", InProgress is
        // 2 and reads "In progress".
        static const char *const names[] = {"Nothing", "Pending", "In progress", "Failed"};
        return QStringLiteral("AI ") + isOrNot(s.op) + QLatin1Char(' ') + QString::fromLatin1(names[int(s.status)]);
    }
    }
    return QString();
}

} // namespace frondel
