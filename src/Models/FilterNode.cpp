/*
 * Builds, inspects, prunes and stores trees of filter conditions. The factories wrap each
 * condition in a shared constant payload, so pruned() and conjunction() return nodes instead of
 * editing the ones they are given. kind() derives the case from the payload, and the other methods
 * switch on it and recurse through groups. Reading runs from JSON through fromJsonAt() and
 * payloadFromJson(), which call each other, and ends in the same factories; toJson() is its
 * mirror, so a change to one form needs the same change in the other.
 */
#include "Models/FilterNode.h"

#include "Models/JsonReading.h"

#include <QJsonArray>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace frondel {

namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC, the reference
// date of the stored form's date numbers.
constexpr double kReferenceDateOffset = 978307200.0;

// Fractions carry the milliseconds: 1.5 seconds after the reference date gives 1.5, and a date
// before 2001 gives a negative number.
double referenceSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Adding the offset and scaling in floating point can land just beside a whole millisecond.
    // Rounding restores it, where a bare cast would cut it to the millisecond before.
    const double ms = std::round((seconds + kReferenceDateOffset) * 1000.0);
    // QDateTime covers far more than any real date; refuse what would not
    // convert exactly into 64-bit milliseconds.
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15)
        json::fail(DecodingError::Kind::DataCorrupted,
                   QStringLiteral("Parsed JSON number <%1> is not a valid date.").arg(seconds));
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), QTimeZone::utc());
}

// Cases without a value still write an empty object, because textTargetFromJson() requires one. A
// property with id 5 becomes {"field":{"_0":5}}.
QJsonObject textTargetJson(const FilterNode::TextTarget &target)
{
    QJsonObject o;
    switch (target.kind()) {
    case FilterNode::TextTarget::Kind::Prose:
        o.insert(QStringLiteral("prose"), QJsonObject());
        break;
    case FilterNode::TextTarget::Kind::Name:
        o.insert(QStringLiteral("name"), QJsonObject());
        break;
    case FilterNode::TextTarget::Kind::Description:
        o.insert(QStringLiteral("description"), QJsonObject());
        break;
    case FilterNode::TextTarget::Kind::Field:
        o.insert(QStringLiteral("field"), QJsonObject{{QStringLiteral("_0"), QJsonValue(target.fieldId())}});
        break;
    }
    return o;
}

FilterNode::TextTarget textTargetFromJson(const QJsonValue &value)
{
    static constexpr std::array<const char *, 4> kNames{"prose", "name", "description", "field"};
    // `index` is the position in `kNames`, so the cases below must follow the order of that list.
    const auto [index, payload] = json::oneCase(json::object(value), kNames);
    switch (index) {
    case 0:
        // The result is unused; the call is there to refuse a payload that is no object.
        json::object(payload);
        return FilterNode::TextTarget::prose();
    case 1:
        json::object(payload);
        return FilterNode::TextTarget::name();
    case 2:
        json::object(payload);
        return FilterNode::TextTarget::description();
    // Stands for index 3, "field", the one target that carries an id.
    default:
        return FilterNode::TextTarget::field(json::integer(json::member(json::object(payload), "_0")));
    }
}

// A QSet has no fixed iteration order. Sorting makes equal sets give the same JSON, so stored
// texts can be compared.
QJsonArray idsJson(const QSet<qint64> &ids)
{
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QJsonArray array;
    for (qint64 id : sorted)
        array.append(QJsonValue(id));
    return array;
}

// Declared ahead because groups make the two readers call each other.
FilterNode fromJsonAt(const QJsonValue &json, int depth);

// Reads the members of one condition, `p` being the object found under its case name. `depth` is
// the level of this node and matters only to groups, which pass it on to their children.
FilterNode payloadFromJson(FilterNode::Case kind, const QJsonObject &p, int depth)
{
    using N = FilterNode;
    switch (kind) {
    case N::Case::Group: {
        const auto op = json::rawMember<N::GroupOp>(p, "op", "GroupOp");
        const QJsonValue children = json::member(p, "children");
        // toArray() gives an empty array for any other JSON type, so without this check a
        // malformed group would pass as an empty one.
        if (!children.isArray())
            json::failType("Array", children);
        QList<FilterNode> nodes;
        const QJsonArray array = children.toArray();
        nodes.reserve(array.size());
        for (const QJsonValue &child : array)
            nodes.append(fromJsonAt(child, depth + 1));
        return N::group(op, std::move(nodes));
    }
    case N::Case::Tags: {
        std::optional<qint64> fieldId;
        const QJsonValue field = p.value(QStringLiteral("fieldId"));
        // A missing `fieldId` and an explicit null both mean no property; toJson() writes the
        // first form.
        if (!field.isUndefined() && !field.isNull())
            fieldId = json::integer(field);
        const auto mode = json::rawMember<N::TagMode>(p, "mode", "TagMode");
        const QJsonValue ids = json::member(p, "ids");
        if (!ids.isArray())
            json::failType("Array", ids);
        QSet<qint64> set;
        // Repeated ids collapse: [4, 4, 7] gives the set of 4 and 7.
        for (const QJsonValue &id : ids.toArray())
            set.insert(json::integer(id));
        return N::tags(fieldId, mode, std::move(set));
    }
    case N::Case::Bool:
        // C++ does not fix the order in which arguments are evaluated, so when several members are
        // bad, which one is reported may differ between compilers. The same holds for the
        // conditions below.
        return N::boolean(json::integer(json::member(p, "fieldId")),
                          json::rawMember<BoolFilterState>(p, "state", "BoolFilterState"));
    case N::Case::Scale:
        return N::scale(json::integer(json::member(p, "fieldId")), json::rawMember<N::ScaleOp>(p, "op", "ScaleOp"),
                        json::integer(json::member(p, "value")));
    case N::Case::Text:
        return N::text(textTargetFromJson(json::member(p, "target")), json::rawMember<N::TextMode>(p, "mode", "TextMode"),
                       json::string(json::member(p, "text")));
    case N::Case::Orientation:
        return N::orientation(json::rawMember<MediaItem::Orientation>(p, "_0", "Orientation"));
    case N::Case::Date:
        return N::date(json::rawMember<N::DateField>(p, "field", "DateField"), json::rawMember<N::DateOp>(p, "op", "DateOp"),
                       dateFromReferenceSeconds(json::number(json::member(p, "from"))),
                       dateFromReferenceSeconds(json::number(json::member(p, "to"))));
    case N::Case::Status:
        return N::status(json::rawMember<N::MatchOp>(p, "op", "MatchOp"),
                         json::rawMember<ClipStatus>(p, "status", "ClipStatus"));
    case N::Case::AIStatus:
        return N::aiStatus(json::rawMember<N::MatchOp>(p, "op", "MatchOp"),
                           json::rawMember<N::AIStatusFilter>(p, "status", "AIStatusFilter"));
    }
    // Reached only by a case the switch does not handle, such as one added to the enum but not
    // here.
    json::fail(DecodingError::Kind::DataCorrupted, QStringLiteral("Unknown filter condition."));
}

FilterNode fromJsonAt(const QJsonValue &json, int depth)
{
    // Tested before anything is read, which bounds the recursion on deeply nested input. The root
    // counts as level 1, so a tree of exactly kMaxDepth levels is still accepted.
    if (depth > FilterNode::kMaxDepth)
        json::fail(DecodingError::Kind::DataCorrupted,
                   QStringLiteral("The filter is nested more than %1 levels deep.").arg(FilterNode::kMaxDepth));
    const auto [index, payload] = json::oneCase(json::object(json), EnumRawValues<FilterNode::Case>::kNames);
    // The cast holds only while the names in `kNames` stand in the order of the Case values.
    return payloadFromJson(static_cast<FilterNode::Case>(index), json::object(payload), depth);
}

} // namespace

// Every factory ends here. Since the payload is const, copies of a node can share it, and copying
// a node does not copy its subtree.
template <typename T>
FilterNode FilterNode::make(T value)
{
    return FilterNode(std::make_shared<const Payload>(std::move(value)));
}

FilterNode FilterNode::group(GroupOp op, QList<FilterNode> children)
{
    return make(Group{op, std::move(children)});
}

FilterNode FilterNode::tags(std::optional<qint64> fieldId, TagMode mode, QSet<qint64> ids)
{
    return make(Tags{fieldId, mode, std::move(ids)});
}

FilterNode FilterNode::boolean(qint64 fieldId, BoolFilterState state)
{
    return make(Bool{fieldId, state});
}

FilterNode FilterNode::scale(qint64 fieldId, ScaleOp op, qint64 value)
{
    return make(Scale{fieldId, op, value});
}

FilterNode FilterNode::text(TextTarget target, TextMode mode, QString text)
{
    return make(Text{target, mode, std::move(text)});
}

FilterNode FilterNode::orientation(MediaItem::Orientation orientation)
{
    return make(Orientation{orientation});
}

FilterNode FilterNode::date(DateField field, DateOp op, QDateTime from, QDateTime to)
{
    return make(Date{field, op, std::move(from), std::move(to)});
}

FilterNode FilterNode::status(MatchOp op, ClipStatus status)
{
    return make(Status{op, status});
}

FilterNode FilterNode::aiStatus(MatchOp op, AIStatusFilter status)
{
    return make(AIStatus{op, status});
}

FilterNode::Case FilterNode::kind() const
{
    // The payload's alternatives must be declared in the order of Case. Swapping two of them would
    // make each report the other's kind.
    return static_cast<Case>(m_payload->index());
}

// Joins the nodes into one "all of" condition, dissolving All groups among them by one level: an
// All group of a and b, followed by c, gives a single All group of a, b and c. Groups with another
// operator stay whole, since their children may not be merged into an All.
std::optional<FilterNode> FilterNode::conjunction(const QList<FilterNode> &nodes)
{
    QList<FilterNode> flat;
    for (const FilterNode &node : nodes) {
        const Group *g = node.as<Group>();
        if (g && g->op == GroupOp::All)
            flat.append(g->children);
        else
            flat.append(node);
    }
    // Happens for an empty list and also when it held nothing but empty All groups.
    if (flat.isEmpty())
        return std::nullopt;
    // A lone group is already a valid root and is not wrapped again. A lone condition does get an
    // All group around it, so the result is a group whenever there is one.
    if (flat.size() == 1 && flat.first().kind() == Case::Group)
        return flat.first();
    return group(GroupOp::All, std::move(flat));
}

bool FilterNode::mentionsStatus() const
{
    switch (kind()) {
    case Case::Status:
    case Case::AIStatus:
        return true;
    case Case::Group:
        // Stops at the first match at any depth; an empty group gives false.
        return std::any_of(as<Group>()->children.cbegin(), as<Group>()->children.cend(),
                           [](const FilterNode &child) { return child.mentionsStatus(); });
    default:
        return false;
    }
}

// Collects the text conditions of the whole tree, depth first and in child order. Groups are
// dissolved, so the result no longer tells whether the texts were joined by All or by another
// operator.
QList<FilterNode::TextQuery> FilterNode::textQueries() const
{
    QList<TextQuery> queries;
    if (const Text *t = as<Text>()) {
        const QString trimmed = t->text.trimmed();
        // A text of blanks only asks for nothing and is left out, which also keeps it from
        // counting in hasMeaning().
        if (!trimmed.isEmpty())
            queries.append({t->target, t->mode, trimmed});
    } else if (const Group *g = as<Group>()) {
        for (const FilterNode &child : g->children)
            queries.append(child.textQueries());
    }
    return queries;
}

// Goes through textQueries() so that a Meaning condition with a blank text does not count.
bool FilterNode::hasMeaning() const
{
    const QList<TextQuery> queries = textQueries();
    return std::any_of(queries.cbegin(), queries.cend(),
                       [](const TextQuery &q) { return q.mode == TextMode::Meaning; });
}

// Returns the tree without the conditions whose property or tags no longer exist, or nullopt when
// nothing is left. The node itself is unchanged. `fieldIDByTagID` gives the property each tag
// belongs to.
std::optional<FilterNode> FilterNode::pruned(const QSet<qint64> &validFieldIDs, const QSet<qint64> &validTagIDs,
                                             const QHash<qint64, qint64> &fieldIDByTagID) const
{
    switch (kind()) {
    case Case::Group: {
        const Group *g = as<Group>();
        QList<FilterNode> kept;
        for (const FilterNode &child : g->children) {
            if (auto p = child.pruned(validFieldIDs, validTagIDs, fieldIDByTagID))
                kept.append(std::move(*p));
        }
        // A group that lost all its children goes too, and this carries upwards through the
        // parents. A group left with one child stays a group.
        if (kept.isEmpty())
            return std::nullopt;
        return group(g->op, std::move(kept));
    }
    case Case::Tags: {
        const Tags *t = as<Tags>();
        const bool fieldIsValid = t->fieldId && validFieldIDs.contains(*t->fieldId);
        // These two modes ask about the property as a whole, so only the property has to exist and
        // `ids` plays no part.
        if (t->mode == TagMode::AnyInField || t->mode == TagMode::NoneInField)
            return fieldIsValid ? std::optional<FilterNode>(*this) : std::nullopt;
        QSet<qint64> surviving = t->ids;
        surviving.intersect(validTagIDs);
        if (surviving.isEmpty())
            return std::nullopt;
        // Gathers the properties that own the surviving tags. Tags missing from the map add no
        // owner.
        QSet<qint64> owners;
        for (qint64 tag : std::as_const(surviving)) {
            const auto it = fieldIDByTagID.constFind(tag);
            if (it != fieldIDByTagID.constEnd())
                owners.insert(it.value());
        }
        // A single owner overrides the stored `fieldId`, which may be absent or out of date. With
        // `fieldId` 3, ids 7 and 9, only tag 7 valid and owned by property 5, the result names
        // property 5 and tag 7. With no owner or several, the stored property decides.
        if (owners.size() == 1)
            return tags(*owners.cbegin(), t->mode, std::move(surviving));
        return fieldIsValid ? std::optional<FilterNode>(*this) : std::nullopt;
    }
    case Case::Bool:
        return validFieldIDs.contains(as<Bool>()->fieldId) ? std::optional<FilterNode>(*this) : std::nullopt;
    case Case::Scale:
        return validFieldIDs.contains(as<Scale>()->fieldId) ? std::optional<FilterNode>(*this) : std::nullopt;
    case Case::Text: {
        const TextTarget &target = as<Text>()->target;
        // Only a target that names a property can go stale; prose, name and description always
        // exist.
        if (target.kind() == TextTarget::Kind::Field && !validFieldIDs.contains(target.fieldId()))
            return std::nullopt;
        return *this;
    }
    // These conditions refer to no property or tag, so there is nothing to check.
    case Case::Orientation:
    case Case::Date:
    case Case::Status:
    case Case::AIStatus:
        return *this;
    }
    return *this;
}

// For an All group the list is its children, which may be empty; for any other node it is the node
// alone. Joining the list again with "all of" keeps the meaning.
QList<FilterNode> FilterNode::topLevelConditions() const
{
    if (const Group *g = as<Group>(); g && g->op == GroupOp::All)
        return g->children;
    return {*this};
}

// Gives an object with one member, named after the case and holding that condition's values. The
// member names are those payloadFromJson() looks up, and the texts come from rawValue(), so
// renaming either makes stored filters unreadable.
QJsonObject FilterNode::toJson() const
{
    QJsonObject p;
    switch (kind()) {
    case Case::Group: {
        const Group *g = as<Group>();
        QJsonArray children;
        for (const FilterNode &child : g->children)
            children.append(child.toJson());
        p.insert(QStringLiteral("op"), rawValue(g->op));
        p.insert(QStringLiteral("children"), children);
        break;
    }
    case Case::Tags: {
        const Tags *t = as<Tags>();
        // An absent property is left out rather than written as null.
        if (t->fieldId)
            p.insert(QStringLiteral("fieldId"), QJsonValue(*t->fieldId));
        p.insert(QStringLiteral("mode"), rawValue(t->mode));
        p.insert(QStringLiteral("ids"), idsJson(t->ids));
        break;
    }
    case Case::Bool:
        p.insert(QStringLiteral("fieldId"), QJsonValue(as<Bool>()->fieldId));
        p.insert(QStringLiteral("state"), rawValue(as<Bool>()->state));
        break;
    case Case::Scale:
        p.insert(QStringLiteral("fieldId"), QJsonValue(as<Scale>()->fieldId));
        p.insert(QStringLiteral("op"), rawValue(as<Scale>()->op));
        p.insert(QStringLiteral("value"), QJsonValue(as<Scale>()->value));
        break;
    case Case::Text:
        p.insert(QStringLiteral("target"), textTargetJson(as<Text>()->target));
        p.insert(QStringLiteral("mode"), rawValue(as<Text>()->mode));
        // Stored as typed, blanks included; trimming happens only in textQueries().
        p.insert(QStringLiteral("text"), as<Text>()->text);
        break;
    case Case::Orientation:
        p.insert(QStringLiteral("_0"), rawValue(as<Orientation>()->value));
        break;
    case Case::Date:
        p.insert(QStringLiteral("field"), rawValue(as<Date>()->field));
        p.insert(QStringLiteral("op"), rawValue(as<Date>()->op));
        p.insert(QStringLiteral("from"), referenceSeconds(as<Date>()->from));
        p.insert(QStringLiteral("to"), referenceSeconds(as<Date>()->to));
        break;
    case Case::Status:
        p.insert(QStringLiteral("op"), rawValue(as<Status>()->op));
        p.insert(QStringLiteral("status"), rawValue(as<Status>()->status));
        break;
    case Case::AIStatus:
        p.insert(QStringLiteral("op"), rawValue(as<AIStatus>()->op));
        p.insert(QStringLiteral("status"), rawValue(as<AIStatus>()->status));
        break;
    }
    return QJsonObject{{rawValue(kind()), p}};
}

QByteArray FilterNode::toJsonText() const
{
    return json::compact(toJson());
}

FilterNode FilterNode::fromJson(const QJsonValue &json)
{
    // Nesting is counted from 1 here and grows by one for each enclosing group.
    return fromJsonAt(json, 1);
}

FilterNode FilterNode::fromJsonText(const QByteArray &utf8)
{
    return fromJson(json::parse(utf8));
}

bool operator==(const FilterNode &a, const FilterNode &b)
{
    // Nodes that share a payload are equal at once, without walking the tree. Otherwise the values
    // are compared, through this operator again for the children of groups.
    return a.m_payload == b.m_payload || *a.m_payload == *b.m_payload;
}

// Starts from the kind, so that conditions of different kinds with the same numbers usually
// differ, then mixes in the members. Nodes that compare equal must get the same hash, so a member
// ignored by the comparison must not be added here.
size_t qHash(const FilterNode &node, size_t seed)
{
    size_t h = qHash(int(node.kind()), seed);
    switch (node.kind()) {
    case FilterNode::Case::Group: {
        const auto *g = node.as<FilterNode::Group>();
        h = qHash(g->op, h);
        // Each hash seeds the next, so the order of the children counts.
        for (const FilterNode &child : g->children)
            h = qHash(child, h);
        return h;
    }
    case FilterNode::Case::Tags: {
        const auto *t = node.as<FilterNode::Tags>();
        // The ids need a hash that does not depend on order, since two equal sets may iterate
        // differently.
        return qHashMulti(h, t->fieldId.has_value(), t->fieldId.value_or(0), int(t->mode),
                          qHashRangeCommutative(t->ids.cbegin(), t->ids.cend()));
    }
    case FilterNode::Case::Bool:
        return qHashMulti(h, node.as<FilterNode::Bool>()->fieldId, int(node.as<FilterNode::Bool>()->state));
    case FilterNode::Case::Scale: {
        const auto *s = node.as<FilterNode::Scale>();
        return qHashMulti(h, s->fieldId, int(s->op), s->value);
    }
    case FilterNode::Case::Text: {
        const auto *t = node.as<FilterNode::Text>();
        return qHashMulti(h, t->target, int(t->mode), t->text);
    }
    case FilterNode::Case::Orientation:
        return qHash(node.as<FilterNode::Orientation>()->value, h);
    case FilterNode::Case::Date: {
        const auto *d = node.as<FilterNode::Date>();
        // QDateTime compares by instant, so equal dates may be held in different time zones.
        // Hashing the milliseconds gives them the same value.
        return qHashMulti(h, int(d->field), int(d->op), d->from.toMSecsSinceEpoch(), d->to.toMSecsSinceEpoch());
    }
    case FilterNode::Case::Status:
        return qHashMulti(h, int(node.as<FilterNode::Status>()->op), int(node.as<FilterNode::Status>()->status));
    case FilterNode::Case::AIStatus:
        return qHashMulti(h, int(node.as<FilterNode::AIStatus>()->op), int(node.as<FilterNode::AIStatus>()->status));
    }
    return h;
}

} // namespace frondel
