// Filter trees to SQL conditions, and the statement that lists the clip ids
// of a sidebar row, and listingIds, which reads the same ids with part of
// the filter checked apart (ClipQueryEntries.cpp reads the rest of a
// listing).
//
// The condition texts below are fixed: tests and saved statements rely on
// them, and the same tree must always give the same text and the same order
// of values (id sets are sorted before they are bound). A condition on tag
// links or stored values has two texts, one for finding clips and one for
// checking clips found (Asked, below); an all group picks them. Every value,
// whatever its origin, goes through SqlFragment::bind or bindList.
#include "Query/ClipQuery.h"

#include "Database/Connection.h"
#include "Database/IdPool.h"
#include "Database/Statement.h"

#include <algorithm>

namespace frondel {

namespace {

using Node = FilterNode;

QVariantList sortedTagIds(const QSet<qint64> &ids)
{
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QVariantList values;
    values.reserve(sorted.size());
    for (const qint64 id : sorted)
        values.append(QVariant(id));
    return values;
}

QVariantList sortedClipIds(const QSet<QString> &ids)
{
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QVariantList values;
    values.reserve(sorted.size());
    for (const QString &id : sorted)
        values.append(QVariant(id));
    return values;
}

// Whether a condition sets none, whatever a text scorer would answer.
bool setsNoCondition(const FilterNode &node)
{
    if (const Node::Tags *tags = node.as<Node::Tags>()) {
        switch (tags->mode) {
        case Node::TagMode::AnyOf:
        case Node::TagMode::AllOf:
        case Node::TagMode::NoneOf:
            return tags->ids.isEmpty();
        case Node::TagMode::AnyInField:
        case Node::TagMode::NoneInField:
            return !tags->fieldId;
        }
    }
    if (const Node::Text *text = node.as<Node::Text>())
        return text->text.trimmed().isEmpty();
    return false;
}

// How a condition on a clip's link or value rows is asked. As a list
// ("mediaItem.id IN (SELECT mediaItemId …)"), SQLite reads the table once
// into the ids of the clips that pass and can find those clips by id: the
// form for a condition that has to find its clips (asked of every clip, a
// lookup per clip costs about twice the read at 100,000 clips). Per clip
// ("EXISTS (SELECT 1 … WHERE mediaItemId = mediaItem.id …)"), each clip's
// rows are looked up through the table's key, which starts with the clip:
// the form for a condition that only checks the clips another one found,
// which then costs no read of its whole table. Both forms pass the same
// clips (mediaItemId is never NULL).
enum class Asked { AsList, PerClip };

// A condition on the rows a clip has in a link or value table: the clip has
// a row of `from` (a table and its joins) for which `where` holds, or has
// none when `negated`. `onOwnLines` puts the joins and WHERE on lines of
// their own; `tail` (a GROUP BY) always gets one.
struct ClipRows
{
    bool negated = false;
    QStringList from;
    SqlFragment where;
    SqlFragment tail;
    bool onOwnLines = false;

    SqlFragment sql(Asked asked) const
    {
        const QString head =
            asked == Asked::AsList
                ? (negated ? QStringLiteral("mediaItem.id NOT IN (") : QStringLiteral("mediaItem.id IN ("))
                : (negated ? QStringLiteral("NOT EXISTS (") : QStringLiteral("EXISTS ("));
        const QString newLine = QLatin1Char('\n') + QString(head.size(), QLatin1Char(' '));
        SqlFragment f(head
                      + (asked == Asked::AsList ? QStringLiteral("SELECT mediaItemId FROM ")
                                                : QStringLiteral("SELECT 1 FROM "))
                      + from.join(newLine));
        f.append((onOwnLines ? newLine : QStringLiteral(" ")) + QStringLiteral("WHERE "));
        if (asked == Asked::PerClip)
            f.append(QStringLiteral("mediaItemId = mediaItem.id AND "));
        f.append(where);
        if (!tail.isEmpty()) {
            f.append(newLine);
            f.append(tail);
        }
        f.append(QStringLiteral(")"));
        return f;
    }

    // The statement the list form reads: the ids of the clips that have
    // such a row (or, when negated, of those a clip must not be among).
    SqlFragment idsStatement() const
    {
        SqlFragment f(QStringLiteral("SELECT mediaItemId FROM ") + from.join(QLatin1Char(' '))
                      + QStringLiteral(" WHERE "));
        f.append(where);
        if (!tail.isEmpty()) {
            f.append(QStringLiteral(" "));
            f.append(tail);
        }
        return f;
    }
};

std::optional<ClipRows> tagsCondition(const Node::Tags &tags)
{
    ClipRows rows;
    switch (tags.mode) {
    case Node::TagMode::AnyOf:
    case Node::TagMode::AllOf:
    case Node::TagMode::NoneOf: {
        const QVariantList ids = sortedTagIds(tags.ids);
        rows.negated = tags.mode == Node::TagMode::NoneOf;
        rows.from = {QStringLiteral("mediaFieldOption")};
        rows.where.append(QStringLiteral("optionId IN "));
        rows.where.bindList(ids);
        if (tags.mode == Node::TagMode::AllOf) {
            rows.tail.append(QStringLiteral("GROUP BY mediaItemId HAVING COUNT(DISTINCT optionId) = "));
            rows.tail.bind(QVariant(qint64(ids.size())));
        }
        return rows;
    }
    case Node::TagMode::AnyInField:
    case Node::TagMode::NoneInField:
        rows.negated = tags.mode == Node::TagMode::NoneInField;
        rows.from = {QStringLiteral("mediaFieldOption"),
                     QStringLiteral("JOIN fieldOption ON fieldOption.id = mediaFieldOption.optionId")};
        rows.onOwnLines = true;
        rows.where.append(QStringLiteral("fieldOption.fieldId = "));
        rows.where.bind(QVariant(*tags.fieldId));
        return rows;
    }
    return std::nullopt;
}

ClipRows boolCondition(const Node::Bool &b)
{
    ClipRows rows;
    rows.from = {QStringLiteral("mediaFieldValue")};
    rows.onOwnLines = true;
    rows.where.append(QStringLiteral("fieldId = "));
    rows.where.bind(QVariant(b.fieldId));
    if (b.state == BoolFilterState::NotSet) {
        // A clip without a row and a row whose boolValue is NULL both count
        // as not set.
        rows.negated = true;
        rows.where.append(QStringLiteral(" AND boolValue IS NOT NULL"));
        return rows;
    }
    rows.where.append(QStringLiteral(" AND boolValue = "));
    rows.where.bind(QVariant(qint64(b.state == BoolFilterState::Yes ? 1 : 0)));
    return rows;
}

ClipRows scaleCondition(const Node::Scale &s)
{
    ClipRows rows;
    rows.from = {QStringLiteral("mediaFieldValue")};
    rows.where.append(QStringLiteral("fieldId = "));
    rows.where.bind(QVariant(s.fieldId));
    switch (s.op) {
    case Node::ScaleOp::AtLeast:
        rows.where.append(QStringLiteral(" AND intValue >= "));
        break;
    case Node::ScaleOp::Exactly:
        rows.where.append(QStringLiteral(" AND intValue = "));
        break;
    case Node::ScaleOp::AtMost:
        rows.where.append(QStringLiteral(" AND intValue <= "));
        break;
    }
    rows.where.bind(QVariant(s.value));
    return rows;
}

// The condition of a node on a clip's link or value rows; nothing for a node
// of another kind, or one that sets no condition.
std::optional<ClipRows> clipRowsCondition(const FilterNode &node)
{
    if (setsNoCondition(node))
        return std::nullopt;
    if (const Node::Tags *tags = node.as<Node::Tags>())
        return tagsCondition(*tags);
    if (const Node::Bool *b = node.as<Node::Bool>())
        return boolCondition(*b);
    if (const Node::Scale *s = node.as<Node::Scale>())
        return scaleCondition(*s);
    return std::nullopt;
}

std::optional<SqlFragment> textCondition(const Node::Text &t, const ClipQuery::TextScorer &scorer)
{
    if (!scorer)
        return std::nullopt;
    const QString text = t.text.trimmed();
    const std::optional<QSet<QString>> matched = scorer(t.target, t.mode, text);
    if (!matched)
        return std::nullopt; // not scored yet: does not narrow the list
    if (matched->isEmpty())
        return SqlFragment(QStringLiteral("0"));
    SqlFragment f(QStringLiteral("mediaItem.id IN "));
    f.bindList(sortedClipIds(*matched));
    return f;
}

QString orientationCondition(MediaItem::Orientation orientation)
{
    // NULL dimensions make every comparison NULL, so clips of unknown size
    // are neither portrait nor landscape; square asks for a known width.
    switch (orientation) {
    case MediaItem::Orientation::Portrait:
        return QStringLiteral("mediaItem.height > mediaItem.width");
    case MediaItem::Orientation::Landscape:
        return QStringLiteral("mediaItem.width > mediaItem.height");
    case MediaItem::Orientation::Square:
        return QStringLiteral("mediaItem.width IS NOT NULL AND mediaItem.width = mediaItem.height");
    }
    return {};
}

// The first instant of the local-calendar day that holds `date`.
QDateTime startOfLocalDay(const QDateTime &date)
{
    return date.toLocalTime().date().startOfDay();
}

// The first instant of the local day after the one that holds `date`, or
// `date` itself when the calendar cannot form that day.
QDateTime endOfLocalDay(const QDateTime &date)
{
    const QDate next = date.toLocalTime().date().addDays(1);
    const QDateTime end = next.isValid() ? next.startOfDay() : QDateTime();
    return end.isValid() ? end : date;
}

// Bounds are bound in the stored text form, so SQLite compares them with the
// stored dates as text, which orders like the instants.
QVariant storedDate(const QDateTime &date)
{
    const QString text = formatDatabaseDate(date);
    return text.isEmpty() ? QVariant() : QVariant(text);
}

SqlFragment dateCondition(const Node::Date &d)
{
    const QString column = d.field == Node::DateField::Created
                               ? QStringLiteral("COALESCE(mediaItem.capturedAt, mediaItem.importedAt)")
                               : QStringLiteral("mediaItem.importedAt");
    SqlFragment f;
    switch (d.op) {
    case Node::DateOp::OnOrAfter:
        f.append(column + QStringLiteral(" >= "));
        f.bind(storedDate(startOfLocalDay(d.from)));
        break;
    case Node::DateOp::OnOrBefore:
        f.append(column + QStringLiteral(" < "));
        f.bind(storedDate(endOfLocalDay(d.to)));
        break;
    case Node::DateOp::Between:
        // Not reordered: a range whose start lies after its end lists nothing.
        f.append(column + QStringLiteral(" >= "));
        f.bind(storedDate(startOfLocalDay(d.from)));
        f.append(QStringLiteral(" AND ") + column + QStringLiteral(" < "));
        f.bind(storedDate(endOfLocalDay(d.to)));
        break;
    }
    return f;
}

SqlFragment statusCondition(const Node::Status &s)
{
    SqlFragment f(s.op == Node::MatchOp::Equals ? QStringLiteral("mediaItem.status = ")
                                                : QStringLiteral("mediaItem.status <> "));
    f.bind(QVariant(rawValue(s.status)));
    return f;
}

SqlFragment aiStatusFragment(const Node::AIStatus &s)
{
    const QString fixed = ClipQuery::aiStatusCondition(s.status);
    if (s.op == Node::MatchOp::Equals)
        return SqlFragment(fixed);
    return SqlFragment(QStringLiteral("NOT (") + fixed + QStringLiteral(")"));
}

std::optional<SqlFragment> groupCondition(const Node::Group &g, const ClipQuery::TextScorer &scorer)
{
    // In an all group, the first condition on link or value rows that is
    // not negated finds the clips, as a list, and the group's other
    // conditions on those rows check only the clips it found, per clip (a
    // saved view of a tag set, a yes/no and a scale reads one table into a
    // list instead of three). In an any group, or an all group without such
    // a condition, each finds its own clips.
    std::vector<std::optional<ClipRows>> rows;
    rows.reserve(size_t(g.children.size()));
    std::optional<size_t> finder;
    for (const FilterNode &child : g.children) {
        rows.push_back(clipRowsCondition(child));
        if (g.op == Node::GroupOp::All && !finder && rows.back() && !rows.back()->negated)
            finder = rows.size() - 1;
    }
    // Children without a condition are dropped before joining, so an
    // unscored text neither narrows an all group nor widens an any group.
    std::vector<SqlFragment> parts;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]) {
            parts.push_back(rows[i]->sql(finder && *finder != i ? Asked::PerClip : Asked::AsList));
        } else if (std::optional<SqlFragment> part = ClipQuery::sql(g.children.at(qsizetype(i)), scorer)) {
            parts.push_back(std::move(*part));
        }
    }
    if (parts.empty())
        return std::nullopt;
    return SqlFragment::joinWrapped(parts, g.op == Node::GroupOp::All ? QStringLiteral(" AND ")
                                                                      : QStringLiteral(" OR "));
}

// The conditions of a sidebar row, in order.
std::vector<SqlFragment> rowConditions(const SidebarSelection &selection)
{
    static const QString kNotArchived = QStringLiteral("mediaItem.status <> 'archive'");
    std::vector<SqlFragment> conditions;
    switch (selection.kind()) {
    case SidebarSelection::Kind::Shelf: {
        QVariantList statuses;
        switch (selection.shelfValue()) {
        case Shelf::Library:
            statuses = {rawValue(ClipStatus::Ready)};
            break;
        case Shelf::All:
            return conditions; // every clip, archived ones included
        case Shelf::InProgress:
            statuses = {rawValue(ClipStatus::New), rawValue(ClipStatus::Draft)};
            break;
        case Shelf::Archive:
            statuses = {rawValue(ClipStatus::Archive)};
            break;
        }
        SqlFragment f(QStringLiteral("mediaItem.status IN "));
        f.bindList(statuses);
        conditions.push_back(std::move(f));
        break;
    }
    case SidebarSelection::Kind::View:
        // The view's own conditions arrive as the caller's filters.
        conditions.emplace_back(kNotArchived);
        break;
    case SidebarSelection::Kind::Tag: {
        conditions.emplace_back(kNotArchived);
        SqlFragment f(QStringLiteral("mediaItem.id IN (SELECT mediaItemId FROM mediaFieldOption WHERE optionId = "));
        f.bind(QVariant(selection.tagId()));
        f.append(QStringLiteral(")"));
        conditions.push_back(std::move(f));
        break;
    }
    case SidebarSelection::Kind::BoolValue: {
        conditions.emplace_back(kNotArchived);
        SqlFragment f(QStringLiteral("mediaItem.id IN (SELECT mediaItemId FROM mediaFieldValue\n"
                                     "                 WHERE fieldId = "));
        f.bind(QVariant(selection.fieldId()));
        f.append(QStringLiteral(" AND boolValue = "));
        f.bind(QVariant(qint64(selection.value() ? 1 : 0)));
        f.append(QStringLiteral(")"));
        conditions.push_back(std::move(f));
        break;
    }
    case SidebarSelection::Kind::ScaleAtLeast: {
        conditions.emplace_back(kNotArchived);
        SqlFragment f(QStringLiteral("mediaItem.id IN (SELECT mediaItemId FROM mediaFieldValue\n"
                                     "                 WHERE fieldId = "));
        f.bind(QVariant(selection.fieldId()));
        f.append(QStringLiteral(" AND intValue >= "));
        f.bind(QVariant(selection.minimum()));
        f.append(QStringLiteral(")"));
        conditions.push_back(std::move(f));
        break;
    }
    }
    return conditions;
}

// The ORDER BY expression. The direction is SQL text (never a value); every
// key ends on the clip id ascending so that ties have one order in both
// directions.
SqlFragment orderBy(const ClipSortOrder &order)
{
    const QString dir = order.ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
    static const QString kThenNewest = QStringLiteral(" NULLS LAST,\nmediaItem.importedAt DESC, mediaItem.id ASC");
    SqlFragment f;
    switch (order.key.kind()) {
    case ClipSortKey::Kind::Imported:
    case ClipSortKey::Kind::Relevance: // reordered by relevance in memory
        f.append(QStringLiteral("mediaItem.importedAt ") + dir + QStringLiteral(", mediaItem.id ASC"));
        break;
    case ClipSortKey::Kind::Created:
        f.append(QStringLiteral("COALESCE(mediaItem.capturedAt, mediaItem.importedAt) ") + dir
                 + QStringLiteral(", mediaItem.id ASC"));
        break;
    case ClipSortKey::Kind::Name:
        f.append(QStringLiteral("COALESCE(NULLIF(mediaItem.name, ''), mediaItem.filename) COLLATE NOCASE ") + dir
                 + QStringLiteral(", mediaItem.id ASC"));
        break;
    case ClipSortKey::Kind::Duration:
        f.append(QStringLiteral("mediaItem.durationSeconds ") + dir
                 + QStringLiteral(" NULLS LAST, mediaItem.importedAt DESC, mediaItem.id ASC"));
        break;
    case ClipSortKey::Kind::Size:
        f.append(QStringLiteral("mediaItem.fileSize ") + dir
                 + QStringLiteral(", mediaItem.importedAt DESC, mediaItem.id ASC"));
        break;
    case ClipSortKey::Kind::Pixels:
        f.append(QStringLiteral("(mediaItem.width * mediaItem.height) ") + dir
                 + QStringLiteral(" NULLS LAST, mediaItem.importedAt DESC, mediaItem.id ASC"));
        break;
    case ClipSortKey::Kind::PrimaryScale:
        f.append(QStringLiteral("(SELECT v.intValue FROM mediaFieldValue v JOIN field f ON f.id = v.fieldId\n"
                                " WHERE v.mediaItemId = mediaItem.id AND f.type = 'scale' "
                                "ORDER BY f.sortIndex, f.name LIMIT 1) ")
                 + dir + kThenNewest);
        break;
    case ClipSortKey::Kind::Scale:
        f.append(QStringLiteral("(SELECT intValue FROM mediaFieldValue WHERE mediaItemId = mediaItem.id AND fieldId = "));
        f.bind(QVariant(order.key.fieldId()));
        f.append(QStringLiteral(") ") + dir + kThenNewest);
        break;
    case ClipSortKey::Kind::Bool:
        f.append(QStringLiteral("(SELECT boolValue FROM mediaFieldValue WHERE mediaItemId = mediaItem.id AND fieldId = "));
        f.bind(QVariant(order.key.fieldId()));
        f.append(QStringLiteral(") ") + dir + kThenNewest);
        break;
    case ClipSortKey::Kind::Text:
        f.append(QStringLiteral("(SELECT NULLIF(textValue, '') FROM mediaFieldValue "
                                "WHERE mediaItemId = mediaItem.id AND fieldId = "));
        f.bind(QVariant(order.key.fieldId()));
        f.append(QStringLiteral(") COLLATE NOCASE ") + dir + kThenNewest);
        break;
    case ClipSortKey::Kind::Tags:
        f.append(QStringLiteral("(SELECT GROUP_CONCAT(name, ', ') FROM (SELECT fo.name FROM mediaFieldOption o "
                                "JOIN fieldOption fo ON fo.id = o.optionId\n"
                                " WHERE o.mediaItemId = mediaItem.id AND fo.fieldId = "));
        f.bind(QVariant(order.key.fieldId()));
        f.append(QStringLiteral(" ORDER BY fo.name COLLATE NOCASE)) COLLATE NOCASE ") + dir + kThenNewest);
        break;
    }
    return f;
}

} // namespace

std::optional<SqlFragment> ClipQuery::sql(const FilterNode &node, const TextScorer &text)
{
    if (setsNoCondition(node))
        return std::nullopt;
    switch (node.kind()) {
    case FilterNode::Case::Group:
        return groupCondition(*node.as<Node::Group>(), text);
    case FilterNode::Case::Tags:
    case FilterNode::Case::Bool:
    case FilterNode::Case::Scale:
        if (const std::optional<ClipRows> rows = clipRowsCondition(node))
            return rows->sql(Asked::AsList);
        return std::nullopt;
    case FilterNode::Case::Text:
        return textCondition(*node.as<Node::Text>(), text);
    case FilterNode::Case::Orientation:
        return SqlFragment(orientationCondition(node.as<Node::Orientation>()->value));
    case FilterNode::Case::Date:
        return dateCondition(*node.as<Node::Date>());
    case FilterNode::Case::Status:
        return statusCondition(*node.as<Node::Status>());
    case FilterNode::Case::AIStatus:
        return aiStatusFragment(*node.as<Node::AIStatus>());
    }
    return std::nullopt;
}

std::optional<FilterNode> ClipQuery::narrowingPart(const FilterNode &node)
{
    const Node::Group *group = node.as<Node::Group>();
    if (!group)
        return setsNoCondition(node) ? std::nullopt : std::optional<FilterNode>(node);
    QList<FilterNode> kept;
    for (const FilterNode &child : group->children) {
        if (std::optional<FilterNode> part = narrowingPart(child))
            kept.append(std::move(*part));
    }
    if (kept.isEmpty())
        return std::nullopt;
    if (kept.size() == 1)
        return kept.first();
    return FilterNode::group(group->op, std::move(kept));
}

QString ClipQuery::aiStatusCondition(FilterNode::AIStatusFilter status)
{
    switch (status) {
    case FilterNode::AIStatusFilter::None:
        return QStringLiteral("mediaItem.aiState IS NULL AND mediaItem.aiError IS NULL");
    case FilterNode::AIStatusFilter::Pending:
        return QStringLiteral("mediaItem.aiState = 'queued'");
    case FilterNode::AIStatusFilter::InProgress:
        return QStringLiteral("mediaItem.aiState = 'processing'");
    case FilterNode::AIStatusFilter::Failed:
        return QStringLiteral("mediaItem.aiError IS NOT NULL");
    }
    return {};
}

namespace {

// "SELECT <what> FROM mediaItem WHERE <conditions>".
SqlFragment selectWhere(const QString &what, const std::vector<SqlFragment> &conditions)
{
    SqlFragment statement(QStringLiteral("SELECT ") + what + QStringLiteral(" FROM mediaItem\nWHERE "));
    if (conditions.empty())
        statement.append(QStringLiteral("1"));
    else
        statement.append(SqlFragment::joinWrapped(conditions, QStringLiteral(" AND ")));
    return statement;
}

// "SELECT <what> FROM mediaItem WHERE <the row's and the filters' conditions>".
SqlFragment rowSelect(const QString &what, const SidebarSelection &selection, const ActiveFilters &filters,
                      const ClipQuery::TextScorer &text)
{
    std::vector<SqlFragment> conditions = rowConditions(selection);
    if (filters.predicate) {
        if (std::optional<SqlFragment> filter = ClipQuery::sql(*filters.predicate, text))
            conditions.push_back(std::move(*filter));
    }
    return selectWhere(what, conditions);
}

// A condition of a listing that listingIds checks itself: the clips whose
// ids are among its ids (or, when `negated`, those that are not). Ids read
// by `statement` are kept as their UTF-8 bytes, as SQLite hands them out,
// so a clip is checked without making its string; a text condition's come
// as the scorer's strings.
struct IdCondition
{
    std::optional<SqlFragment> statement; // first column: a clip id
    QSet<QByteArray> bytes;               // read by `statement`
    QSet<QString> strings;                // from the scorer
    bool negated = false;

    qsizetype size() const { return statement ? bytes.size() : strings.size(); }
    bool passes(const QByteArray &utf8, const QString &id) const
    {
        return (statement ? bytes.contains(utf8) : strings.contains(id)) != negated;
    }
};

// Splits the conditions a filter tree joins by "and" (its root, and the
// children of its all groups, at any depth) between `inStatement` and
// `apart`. Apart go the conditions SQLite would check against a list of ids
// it builds, or against the clip's record: on a large row it then walks the
// sort's index, probing that list or the record for every clip, which costs
// several times reading the ids alone. Their ids are read into a set by a
// statement of their own (tag links and values from their tables, dates
// from the import date's index or one pass over the clip table), or come
// from the text scorer. Conditions the sort's index answers (statuses) and
// groups of alternatives stay in the statement. The clips that pass are
// those the whole tree passes: the children that set no condition are
// dropped as groupCondition drops them.
void splitConditions(const FilterNode &node, const ClipQuery::TextScorer &scorer,
                     std::vector<SqlFragment> &inStatement, std::vector<IdCondition> &apart)
{
    if (setsNoCondition(node))
        return;
    if (const Node::Group *group = node.as<Node::Group>(); group && group->op == Node::GroupOp::All) {
        for (const FilterNode &child : group->children)
            splitConditions(child, scorer, inStatement, apart);
        return;
    }
    if (const std::optional<ClipRows> rows = clipRowsCondition(node)) {
        apart.push_back({rows->idsStatement(), {}, {}, rows->negated});
        return;
    }
    if (const Node::Text *t = node.as<Node::Text>()) {
        if (!scorer)
            return;
        std::optional<QSet<QString>> matched = scorer(t->target, t->mode, t->text.trimmed());
        if (matched)
            apart.push_back({std::nullopt, {}, std::move(*matched), false});
        return;
    }
    if (const Node::Date *d = node.as<Node::Date>()) {
        SqlFragment f(QStringLiteral("SELECT mediaItem.id FROM mediaItem WHERE "));
        f.append(dateCondition(*d));
        apart.push_back({std::move(f), {}, {}, false});
        return;
    }
    if (std::optional<SqlFragment> part = ClipQuery::sql(node, scorer))
        inStatement.push_back(std::move(*part));
}

} // namespace

QStringList ClipQuery::listingIds(const SidebarSelection &selection, const ClipSortOrder &order,
                                  const ActiveFilters &filters, const TextScorer &text, Connection &db)
{
    std::vector<SqlFragment> conditions = rowConditions(selection);
    std::vector<IdCondition> apart;
    if (filters.predicate)
        splitConditions(*filters.predicate, text, conditions, apart);
    for (IdCondition &condition : apart) {
        if (condition.statement) {
            Statement rows = condition.statement->prepare(db);
            while (rows.step())
                condition.bytes.insert(rows.utf8(0).toByteArray());
        }
        if (!condition.negated && condition.size() == 0)
            return {};
    }
    // The narrowest sets first: most clips that fail, fail there.
    std::sort(apart.begin(), apart.end(), [](const IdCondition &a, const IdCondition &b) {
        return !a.negated && (b.negated || a.size() < b.size());
    });
    // A text condition's ids are strings: each clip's is made first.
    const bool byString =
        std::any_of(apart.cbegin(), apart.cend(), [](const IdCondition &condition) { return !condition.statement; });

    SqlFragment statement = selectWhere(QStringLiteral("mediaItem.id"), conditions);
    statement.append(QStringLiteral("\nORDER BY "));
    statement.append(orderBy(order));
    QStringList ids;
    Statement listing = statement.prepare(db);
    while (listing.step()) {
        const QByteArrayView utf8 = listing.utf8(0);
        // Borrows the row's bytes: no copy.
        const QByteArray bytes = QByteArray::fromRawData(utf8.data(), utf8.size());
        // The pool's string: the entry cache and the maps key by the same.
        QString id = byString ? IdPool::shared(utf8) : QString();
        const bool passes = std::all_of(apart.cbegin(), apart.cend(), [&](const IdCondition &condition) {
            return condition.passes(bytes, id);
        });
        if (passes)
            ids.append(byString ? std::move(id) : IdPool::shared(utf8));
    }
    return ids;
}

SqlFragment ClipQuery::listingStatement(const SidebarSelection &selection, const ClipSortOrder &order,
                                        const ActiveFilters &filters, const TextScorer &text)
{
    SqlFragment statement = rowSelect(QStringLiteral("mediaItem.id"), selection, filters, text);
    statement.append(QStringLiteral("\nORDER BY "));
    statement.append(orderBy(order));
    return statement;
}

qint64 ClipQuery::rowCount(const SidebarSelection &selection, const ActiveFilters &filters, const TextScorer &text,
                           Connection &db)
{
    Statement count = rowSelect(QStringLiteral("count(*)"), selection, filters, text).prepare(db);
    return count.step() ? count.int64(0) : 0;
}

} // namespace frondel
