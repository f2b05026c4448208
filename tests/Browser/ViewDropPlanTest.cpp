// What the view drop sheet reads from a saved view: its members, the hints
// for what tagging cannot meet, the preselection, and the chips' toggling.
#include "Browser/ViewDropPlan.h"

#include <gtest/gtest.h>

using namespace frondel;

namespace {

using N = FilterNode;
using Mode = FilterNode::TagMode;
using Op = FilterNode::ScaleOp;

// A small catalog: Places (multi-select: Beach 1, City 2), Shot (single-
// select: Close 3, Wide 4, Aerial 5 in catalog order), Rating (scale 10, the
// primary one), Energy (scale 11), Drone (yes/no 12). Tags are listed in the
// catalog's name order, so Shot's chip order is Aerial, Close, Wide.
struct Catalog
{
    // Properties in property order, which tagGroups keeps for its groups.
    QList<Field> fields;
    // Tags of all properties in one list. Each points to its property by id, and the list order is
    // the chip order.
    QList<FieldOption> tags;
};

Catalog catalog()
{
    const auto field = [](qint64 id, const char *name, FieldType type) {
        Field f;
        f.id = id;
        f.name = QString::fromLatin1(name);
        f.type = type;
        return f;
    };
    const auto tag = [](qint64 id, const char *name, qint64 fieldId) {
        FieldOption t;
        t.id = id;
        t.name = QString::fromLatin1(name);
        t.fieldId = fieldId;
        return t;
    };
    Catalog c;
    // "Empty" has no tags, so it must not get a chip group.
    c.fields = {field(100, "Places", FieldType::MultiSelect), field(200, "Shot", FieldType::SingleSelect),
                field(10, "Rating", FieldType::Scale), field(11, "Energy", FieldType::Scale),
                field(12, "Drone", FieldType::Boolean), field(300, "Empty", FieldType::MultiSelect)};
    // Aerial comes first although it has the highest id of the Shot tags. A result ordered by id
    // would give Close first and fail.
    c.tags = {tag(5, "Aerial", 200), tag(1, "Beach", 100), tag(2, "City", 100), tag(3, "Close", 200),
              tag(4, "Wide", 200)};
    return c;
}

// Stores the tree as the encoded text a saved view holds, so reading the members also covers the
// way back from that text.
SavedView viewOf(const std::optional<N> &tree)
{
    SavedView view;
    view.id = 7;
    view.name = QStringLiteral("V");
    view.predicate = SavedView::encodePredicate(tree);
    return view;
}

QString rendered(const ViewDropPlan::Choice &choice)
{
    QList<qint64> ids(choice.tagIDs.cbegin(), choice.tagIDs.cend());
    // A QSet has no fixed order, so the ids are sorted to make the text comparable.
    std::sort(ids.begin(), ids.end());
    QStringList parts;
    for (const qint64 id : ids)
        parts.append(QString::number(id));
    // A rating of 0 stands for leaving the clip's rating as it is.
    return QStringLiteral("tags [%1] rating %2").arg(parts.join(QLatin1Char(' '))).arg(choice.rating);
}

} // namespace

TEST(ViewDropPlan, MembersHintsAndPrefillOverFilterTrees)
{
    const Catalog c = catalog();
    const std::optional<qint64> primary = 10;
    const N text = N::text(N::TextTarget::prose(), FilterNode::TextMode::Fuzzy, QStringLiteral("sea"));
    const N status = N::status(FilterNode::MatchOp::Equals, ClipStatus::Ready);
    // Each row gives a filter tree and what should come of it: the member count, the hints for
    // conditions that dropping cannot meet, and the preselected tags and rating.
    const struct
    {
        const char *name;
        std::optional<N> tree;
        std::optional<qint64> primary;
        // An all-group at the root counts its direct children. Any other root counts as one
        // member, and no filter as none.
        int members;
        // One word for each kind of unmet condition, in the order the members first need it. Text,
        // status, text therefore gives "text, status". A nested group is called an any-of group
        // even when it is an all-group.
        QStringList hints;
        // Later members win and ratings stop at 5, so at least 2 followed by at least 7 gives 5.
        // For Shot the members ask for 4, 3 and 5; Aerial (5) is first in chip order, so it alone
        // remains. Tag 99 is not in the catalog and is dropped.
        const char *prefill;
    } cases[] = {
        {"no filter", std::nullopt, primary, 0, {}, "tags [] rating 0"},
        {"all-group: tags any of two and the rating at least 4",
         N::group(FilterNode::GroupOp::All, {N::tags(100, Mode::AnyOf, {1, 2}), N::scale(10, Op::AtLeast, 4)}),
         primary, 2, {}, "tags [1 2] rating 4"},
        {"text, then status, then text again: each word once, in member order",
         N::group(FilterNode::GroupOp::All, {N::tags(100, Mode::AllOf, {1}), text, status, text}), primary, 4,
         {QStringLiteral("text"), QStringLiteral("status")}, "tags [1] rating 0"},
        {"two exclusions name one word",
         N::group(FilterNode::GroupOp::All, {N::tags(100, Mode::NoneOf, {1}), N::tags(200, Mode::NoneInField, {})}),
         primary, 2, {QStringLiteral("exclusions")}, "tags [] rating 0"},
        {"an any-group root is one member and presets nothing",
         N::group(FilterNode::GroupOp::Any, {N::tags(100, Mode::AnyOf, {1}), N::scale(10, Op::AtLeast, 3)}),
         primary, 1, {QStringLiteral("any-of groups")}, "tags [] rating 0"},
        {"nested groups are not opened",
         N::group(FilterNode::GroupOp::All,
                  {N::tags(100, Mode::AnyOf, {2}),
                   N::group(FilterNode::GroupOp::All, {N::tags(100, Mode::AnyOf, {1})})}),
         primary, 2, {QStringLiteral("any-of groups")}, "tags [2] rating 0"},
        {"a single condition root", N::tags(100, Mode::AnyInField, {}), primary, 1,
         {QStringLiteral("property-wide rules")}, "tags [] rating 0"},
        {"at least on a scale that is not the primary one",
         N::group(FilterNode::GroupOp::All, {N::scale(11, Op::AtLeast, 4)}), primary, 1,
         {QStringLiteral("property values")}, "tags [] rating 0"},
        {"exactly on the rating", N::scale(10, Op::Exactly, 4), primary, 1, {QStringLiteral("property values")},
         "tags [] rating 0"},
        {"no scale property at all", N::scale(10, Op::AtLeast, 4), std::nullopt, 1,
         {QStringLiteral("property values")}, "tags [] rating 0"},
        {"a rating above 5 is five; the later member wins",
         N::group(FilterNode::GroupOp::All, {N::scale(10, Op::AtLeast, 2), N::scale(10, Op::AtLeast, 7)}), primary, 2,
         {}, "tags [] rating 5"},
        {"a rating of 0 leaves it unchanged", N::scale(10, Op::AtLeast, 0), primary, 1, {}, "tags [] rating 0"},
        {"yes/no, orientation, dates, AI status",
         N::group(FilterNode::GroupOp::All,
                  {N::boolean(12, BoolFilterState::Yes), N::orientation(MediaItem::Orientation::Portrait),
                   N::date(FilterNode::DateField::Created, FilterNode::DateOp::OnOrAfter, QDateTime::currentDateTimeUtc(),
                           QDateTime::currentDateTimeUtc()),
                   N::aiStatus(FilterNode::MatchOp::Equals, FilterNode::AIStatusFilter::Failed)}),
         primary, 4,
         {QStringLiteral("property values"), QStringLiteral("orientation"), QStringLiteral("dates"),
          QStringLiteral("status")},
         "tags [] rating 0"},
        {"a single-select property keeps its first tag in chip order; a tag the catalog lacks is dropped",
         N::group(FilterNode::GroupOp::All, {N::tags(200, Mode::AnyOf, {4, 3}), N::tags(200, Mode::AllOf, {5}),
                                             N::tags(100, Mode::AnyOf, {1, 99})}),
         primary, 3, {}, "tags [1 5] rating 0"},
    };
    for (const auto &row : cases) {
        // Members come first, since both the hints and the preselection are worked out from them
        // and not from the view.
        const QList<N> members = ViewDropPlan::members(viewOf(row.tree));
        EXPECT_EQ(members.size(), row.members) << row.name;
        // The primary scale decides whether "at least" can be met. The same condition is a hint
        // for scale 11 or when there is no primary scale, and a rating to set for scale 10.
        EXPECT_EQ(ViewDropPlan::unappliableHints(members, row.primary), row.hints) << row.name;
        EXPECT_EQ(rendered(ViewDropPlan::prefill(members, row.primary, c.fields, c.tags)),
                  QString::fromLatin1(row.prefill))
            << row.name;
    }

    // No view, or a stored text that reads as no filter tree: no members.
    EXPECT_TRUE(ViewDropPlan::members(std::nullopt).isEmpty());
    // Starts from a valid view and spoils just the stored text, so the empty result can come from
    // nothing else.
    SavedView broken = viewOf(std::nullopt);
    broken.predicate = QStringLiteral("{not json");
    EXPECT_TRUE(ViewDropPlan::members(broken).isEmpty());
}

TEST(ViewDropPlan, SingleSelectChipsActAsRadioButtons)
{
    const Catalog c = catalog();
    // Plays a series of clicks, feeding the result of one into the next. Clicking 3 and then 4
    // therefore tests replacing a chosen Shot tag, not choosing two at once.
    const auto toggled = [&](QSet<qint64> chosen, std::initializer_list<qint64> clicks) {
        for (const qint64 id : clicks)
            chosen = ViewDropPlan::toggled(chosen, id, c.fields, c.tags);
        // Toggling deals with tags alone; the 0 merely fills the rating so that the same text form
        // can be used.
        return rendered({chosen, 0});
    };
    EXPECT_EQ(toggled({}, {1, 2}), QStringLiteral("tags [1 2] rating 0")) << "multi-select adds";
    EXPECT_EQ(toggled({}, {3, 4}), QStringLiteral("tags [4] rating 0")) << "single-select replaces";
    EXPECT_EQ(toggled({1, 3}, {5}), QStringLiteral("tags [1 5] rating 0")) << "other properties stay";
    EXPECT_EQ(toggled({1, 4}, {4}), QStringLiteral("tags [1] rating 0")) << "a chosen chip clears";
    EXPECT_EQ(toggled({1}, {99}), QStringLiteral("tags [1] rating 0")) << "an unknown tag changes nothing";
}

TEST(ViewDropPlan, GroupsAndTitle)
{
    const Catalog c = catalog();
    QStringList groups;
    // Turns each group into "property: tags", so one comparison covers which groups exist, their
    // order and the order of tags inside them.
    for (const ViewDropPlan::TagGroup &group : ViewDropPlan::tagGroups(c.fields, c.tags)) {
        QStringList names;
        for (const FieldOption &tag : group.tags)
            names.append(tag.name);
        groups.append(group.field.name + QStringLiteral(": ") + names.join(QStringLiteral(", ")));
    }
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Places: Beach, City"), QStringLiteral("Shot: Aerial, Close, Wide")}))
        << "select properties with tags only, in property order";
    // Properties alone give no groups; it takes at least one tag.
    EXPECT_TRUE(ViewDropPlan::tagGroups(c.fields, {}).isEmpty());

    // A count of 1 takes the singular "item".
    EXPECT_EQ(ViewDropPlan::title(1, QStringLiteral("Beach")), QStringLiteral("Add 1 item to “Beach”"));
    // Without a view name the title falls back to "View".
    EXPECT_EQ(ViewDropPlan::title(3, std::nullopt), QStringLiteral("Add 3 items to “View”"));
    // A "%1" in the view's name has to stay as typed. If the name were filled in before the count,
    // the 2 would end up inside it.
    EXPECT_EQ(ViewDropPlan::title(2, QStringLiteral("%1 odd")), QStringLiteral("Add 2 items to “%1 odd”"));
}
