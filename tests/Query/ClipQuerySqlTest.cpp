// Filter trees to SQL: the exact condition texts with their bound values,
// the text scorer's calls, and id lists longer than SQLite binds at once.
#include "Query/ClipQueryFixture.h"

#include "Query/ClipQuery.h"

#include <QTimeZone>

namespace frondel::test {
namespace {

using Node = FilterNode;

QString render(const std::optional<SqlFragment> &f)
{
    return f ? f->sql() : QStringLiteral("<none>");
}

// The texts are compared whole, line breaks and indentation included, so a change of spacing alone
// in the SQL builder fails here. Each row pairs the text with the values in placeholder order.
TEST(ClipQuerySql, ConditionsAndTheirValues)
{
    struct Case
    {
        // Streamed into each check, so a failure names its row.
        const char *what;
        FilterNode node;
        QString sql;
        // Expected in the order of the question marks in `sql`, since they are bound by position.
        QVariantList values;
    };
    // Shared by the any group and the all group made only of negations. Both build it from the ids
    // {3, 1}, which bind sorted as 1, 3.
    const QString noneOf = QStringLiteral("mediaItem.id NOT IN (SELECT mediaItemId FROM mediaFieldOption "
                                          "WHERE optionId IN (?, ?))");
    // In SQL NULL = NULL is not true but NULL. The leading check makes the condition plainly false
    // for a clip whose width is unknown.
    const QString square = QStringLiteral("mediaItem.width IS NOT NULL AND mediaItem.width = mediaItem.height");
    // Tag ids come out sorted whatever order the node was given: {9, 5, 7} binds 5, 7, 9, and
    // allOf adds 3, the number of distinct tags a clip must have. In an all group one positive
    // condition on links or values keeps the form that lists clips (id IN ...), and the others
    // become EXISTS or NOT EXISTS checks tied to mediaItem.id. With no positive condition to lead,
    // as in NoneOf plus NotSet, each negation keeps its NOT IN list. Changing the form must not
    // change the order of the values.
    const Case cases[] = {
        {"anyOf", Node::tags(7, Node::TagMode::AnyOf, {9, 2}),
         QStringLiteral("mediaItem.id IN (SELECT mediaItemId FROM mediaFieldOption WHERE optionId IN (?, ?))"),
         {qint64(2), qint64(9)}},
        {"allOf binds the sorted ids and then their count", Node::tags({}, Node::TagMode::AllOf, {9, 5, 7}),
         QStringLiteral("mediaItem.id IN (SELECT mediaItemId FROM mediaFieldOption WHERE optionId IN (?, ?, ?)\n"
                        "                 GROUP BY mediaItemId HAVING COUNT(DISTINCT optionId) = ?)"),
         {qint64(5), qint64(7), qint64(9), qint64(3)}},
        {"anyInField ignores the ids", Node::tags(4, Node::TagMode::AnyInField, {1, 2}),
         QStringLiteral("mediaItem.id IN (SELECT mediaItemId FROM mediaFieldOption\n"
                        "                 JOIN fieldOption ON fieldOption.id = mediaFieldOption.optionId\n"
                        "                 WHERE fieldOption.fieldId = ?)"),
         {qint64(4)}},
        {"noneInField", Node::tags(4, Node::TagMode::NoneInField, {}),
         QStringLiteral("mediaItem.id NOT IN (SELECT mediaItemId FROM mediaFieldOption\n"
                        "                     JOIN fieldOption ON fieldOption.id = mediaFieldOption.optionId\n"
                        "                     WHERE fieldOption.fieldId = ?)"),
         {qint64(4)}},
        {"bool no binds 0", Node::boolean(3, BoolFilterState::No),
         QStringLiteral("mediaItem.id IN (SELECT mediaItemId FROM mediaFieldValue\n"
                        "                 WHERE fieldId = ? AND boolValue = ?)"),
         {qint64(3), qint64(0)}},
        {"bool notSet", Node::boolean(3, BoolFilterState::NotSet),
         QStringLiteral("mediaItem.id NOT IN (SELECT mediaItemId FROM mediaFieldValue\n"
                        "                     WHERE fieldId = ? AND boolValue IS NOT NULL)"),
         {qint64(3)}},
        {"scale exactly", Node::scale(6, Node::ScaleOp::Exactly, -2),
         QStringLiteral("mediaItem.id IN (SELECT mediaItemId FROM mediaFieldValue WHERE fieldId = ? AND intValue = ?)"),
         {qint64(6), qint64(-2)}},
        {"portrait", Node::orientation(MediaItem::Orientation::Portrait),
         QStringLiteral("mediaItem.height > mediaItem.width"), {}},
        {"status differs binds the raw value", Node::status(Node::MatchOp::Differs, ClipStatus::Archive),
         QStringLiteral("mediaItem.status <> ?"), {QStringLiteral("archive")}},
        {"aiStatus differs none", Node::aiStatus(Node::MatchOp::Differs, Node::AIStatusFilter::None),
         QStringLiteral("NOT (mediaItem.aiState IS NULL AND mediaItem.aiError IS NULL)"), {}},
        {"aiStatus pending", Node::aiStatus(Node::MatchOp::Equals, Node::AIStatusFilter::Pending),
         QStringLiteral("mediaItem.aiState = 'queued'"), {}},
        {"any group keeps children in order, values follow",
         Node::group(Node::GroupOp::Any, {Node::tags({}, Node::TagMode::NoneOf, {3, 1}),
                                          Node::orientation(MediaItem::Orientation::Square)}),
         QLatin1Char('(') + noneOf + QStringLiteral(") OR (") + square + QLatin1Char(')'), {qint64(1), qint64(3)}},
        {"an all group: its first condition on links or values lists the clips, the others check each one",
         Node::group(Node::GroupOp::All, {Node::tags(7, Node::TagMode::AnyOf, {9, 2}),
                                          Node::boolean(3, BoolFilterState::Yes),
                                          Node::scale(6, Node::ScaleOp::AtLeast, 3)}),
         QStringLiteral("(mediaItem.id IN (SELECT mediaItemId FROM mediaFieldOption WHERE optionId IN (?, ?))) AND "
                        "(EXISTS (SELECT 1 FROM mediaFieldValue\n"
                        "        WHERE mediaItemId = mediaItem.id AND fieldId = ? AND boolValue = ?)) AND "
                        "(EXISTS (SELECT 1 FROM mediaFieldValue WHERE mediaItemId = mediaItem.id AND fieldId = ? "
                        "AND intValue >= ?))"),
         {qint64(2), qint64(9), qint64(3), qint64(1), qint64(6), qint64(3)}},
        {"negations in an all group are checked per clip too, wherever its first positive condition stands",
         Node::group(Node::GroupOp::All, {Node::boolean(3, BoolFilterState::NotSet),
                                          Node::tags(4, Node::TagMode::NoneInField, {}),
                                          Node::tags({}, Node::TagMode::AllOf, {7, 5})}),
         QStringLiteral("(NOT EXISTS (SELECT 1 FROM mediaFieldValue\n"
                        "            WHERE mediaItemId = mediaItem.id AND fieldId = ? AND boolValue IS NOT NULL)) AND "
                        "(NOT EXISTS (SELECT 1 FROM mediaFieldOption\n"
                        "            JOIN fieldOption ON fieldOption.id = mediaFieldOption.optionId\n"
                        "            WHERE mediaItemId = mediaItem.id AND fieldOption.fieldId = ?)) AND "
                        "(mediaItem.id IN (SELECT mediaItemId FROM mediaFieldOption WHERE optionId IN (?, ?)\n"
                        "                 GROUP BY mediaItemId HAVING COUNT(DISTINCT optionId) = ?))"),
         {qint64(3), qint64(4), qint64(5), qint64(7), qint64(2)}},
        {"an all group of negations only lists each",
         Node::group(Node::GroupOp::All, {Node::tags({}, Node::TagMode::NoneOf, {3, 1}),
                                          Node::boolean(3, BoolFilterState::NotSet)}),
         QLatin1Char('(') + noneOf
             + QStringLiteral(") AND (mediaItem.id NOT IN (SELECT mediaItemId FROM mediaFieldValue\n"
                              "                     WHERE fieldId = ? AND boolValue IS NOT NULL))"),
         {qint64(1), qint64(3), qint64(3)}},
        {"a group of one remaining child is still wrapped",
         Node::group(Node::GroupOp::All, {Node::tags({}, Node::TagMode::AnyOf, {}),
                                          Node::orientation(MediaItem::Orientation::Square)}),
         QLatin1Char('(') + square + QLatin1Char(')'), {}},
    };
    // No row contains a text node, so sql() can be called here without a scorer.
    for (const Case &c : cases) {
        const std::optional<SqlFragment> f = ClipQuery::sql(c.node);
        // Stops before the two lines below read through an empty optional.
        ASSERT_TRUE(f.has_value()) << c.what;
        EXPECT_EQ(f->sql(), c.sql) << c.what;
        EXPECT_EQ(f->values(), c.values) << c.what;
    }

    // Nodes that set no condition.
    EXPECT_EQ(render(ClipQuery::sql(Node::group(Node::GroupOp::All, {Node::tags(1, Node::TagMode::AnyOf, {})}))),
              QStringLiteral("<none>"));
    // An in-field mode compares only the field id, and this node has none. The id 1 in its list
    // does not help, because these modes ignore the ids.
    EXPECT_EQ(render(ClipQuery::sql(Node::tags({}, Node::TagMode::NoneInField, {1}))), QStringLiteral("<none>"));
    // An any group without children is no condition rather than a false one; read as false it
    // would empty the whole list.
    EXPECT_EQ(render(ClipQuery::sql(Node::group(Node::GroupOp::Any, {}))), QStringLiteral("<none>"));
}

// The part of a tree that narrows a list: conditions that set none drop out
// at any depth, an emptied group goes, a group of one gives way to its node.
TEST(ClipQuerySql, NarrowingPartDropsConditionsThatSetNone)
{
    const Node beach = Node::tags(7, Node::TagMode::AnyOf, {2});
    const Node drone = Node::boolean(3, BoolFilterState::Yes);
    // AnyOf with no ids is the state of a tag row in which nothing has been picked yet.
    const Node noTags = Node::tags(7, Node::TagMode::AnyOf, {});
    // Two spaces count as blank, because the text is judged after trimming.
    const Node blank = Node::text(Node::TextTarget::name(), Node::TextMode::Fuzzy, QStringLiteral("  "));
    const Node words = Node::text(Node::TextTarget::prose(), Node::TextMode::Fuzzy, QStringLiteral("dusk"));
    struct Case
    {
        const char *what;
        Node tree;
        // Empty when nothing in the tree narrows the list.
        std::optional<Node> narrowing;
    };
    // Unlike sql(), which keeps the parentheses around a single remaining child, this reduction
    // removes the group: Any{noTags, beach, blank} becomes just beach. Traced through the nested
    // row: Any{blank, noTags} loses both children and goes, the outer noTags goes too, and
    // All{beach, drone} is left. A group that still has two children keeps its own operator, so an
    // Any inside an All stays an Any.
    const Case cases[] = {
        {"a narrowing condition stays", beach, beach},
        {"an empty tag set", noTags, std::nullopt},
        {"an in-field mode without a property", Node::tags({}, Node::TagMode::NoneInField, {}), std::nullopt},
        {"a blank text", blank, std::nullopt},
        {"a text waiting for its scores still narrows", words, words},
        {"the builder's first row", Node::group(Node::GroupOp::All, {noTags}), std::nullopt},
        {"a group of one narrowing node", Node::group(Node::GroupOp::Any, {noTags, beach, blank}), beach},
        {"nested: the emptied group goes",
         Node::group(Node::GroupOp::All,
                     {beach, Node::group(Node::GroupOp::Any, {blank, noTags}), drone, noTags}),
         Node::group(Node::GroupOp::All, {beach, drone})},
        {"nested: the operator of each group stays",
         Node::group(Node::GroupOp::All,
                     {words, Node::group(Node::GroupOp::Any, {beach, noTags, drone})}),
         Node::group(Node::GroupOp::All, {words, Node::group(Node::GroupOp::Any, {beach, drone})})},
    };
    // narrowingPart() takes no scorer, so a text node counts by its words alone. That is why
    // `words` stays here, while sql() without a scorer yields no condition for a text.
    for (const Case &c : cases)
        EXPECT_EQ(ClipQuery::narrowingPart(c.tree), c.narrowing) << c.what;
}

// A date condition covers whole local days. Its lower bound is the start of the first day and its
// upper bound, which is exclusive, the start of the day after the last one, both turned into UTC.
// The upper bound has to come from the calendar: 24 hours after the 31st began (23:00 UTC on the
// 30th) would be 23:00 UTC, one hour too late, as that day has only 23 hours.
TEST(ClipQuerySql, DatesBindLocalDayBounds)
{
    // Berlin switches to summer time on 2024-03-31: the day after the 30th
    // starts at 23:00 UTC, the day after the 31st at 22:00 UTC.
    const QTimeZone berlin("Europe/Berlin");
    // The times of day, 15:00 and 10:00, must not reach the bounds; only the local dates count.
    const QDateTime from(QDate(2024, 3, 30), QTime(15, 0), berlin);
    const QDateTime to(QDate(2024, 3, 31), QTime(10, 0), berlin);

    // Created falls back to the import time for clips without a capture time, so such clips still
    // take part in the comparison.
    const auto between = ClipQuery::sql(Node::date(Node::DateField::Created, Node::DateOp::Between, from, to));
    ASSERT_TRUE(between);
    EXPECT_EQ(between->sql(), QStringLiteral("COALESCE(mediaItem.capturedAt, mediaItem.importedAt) >= ? AND "
                                             "COALESCE(mediaItem.capturedAt, mediaItem.importedAt) < ?"));
    // Midnight on the 30th is still winter time, one hour ahead of UTC, hence 23:00 on the 29th.
    // Midnight on April 1 is summer time, two hours ahead, hence 22:00 on the 31st. The
    // fixed-width text sorts in time order, which lets SQLite compare it as strings.
    EXPECT_EQ(between->values(),
              (QVariantList{QStringLiteral("2024-03-29 23:00:00.000"), QStringLiteral("2024-03-31 22:00:00.000")}));

    // The two dates are passed the wrong way round on purpose: `from` holds the 31st and `to` the
    // 30th. Had the 31st been used, the bound would be 22:00 UTC on the 31st.
    const auto before = ClipQuery::sql(Node::date(Node::DateField::Imported, Node::DateOp::OnOrBefore, to, from));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->sql(), QStringLiteral("mediaItem.importedAt < ?"));
    EXPECT_EQ(before->values(), (QVariantList{QStringLiteral("2024-03-30 23:00:00.000")})) << "uses `to` only";

    // Here the 31st is the day that counts. Its start is the same instant as the end of the 30th
    // above, so "on or before the 30th" and "on or after the 31st" meet without a gap or an
    // overlap.
    const auto after = ClipQuery::sql(Node::date(Node::DateField::Imported, Node::DateOp::OnOrAfter, to, from));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->sql(), QStringLiteral("mediaItem.importedAt >= ?"));
    EXPECT_EQ(after->values(), (QVariantList{QStringLiteral("2024-03-30 23:00:00.000")})) << "uses `from` only";
}

// Follows a text condition from the node to the scorer and back into SQL. The scorer's answer
// decides between three outcomes: ids to list, a false condition, or no condition.
TEST(ClipQuerySql, TextConditionsAskTheScorerOnce)
{
    struct Call
    {
        Node::TextTarget target;
        Node::TextMode mode;
        QString text;
    };
    // Filled by the scorer through a reference, so its size after each step tells whether sql()
    // asked again.
    QList<Call> calls;
    // The search mode picks the answer. Meaning returns nullopt, no answer available; Includes
    // returns an empty set, searched and nothing found; any other mode returns three ids, written
    // out of order.
    const ClipQuery::TextScorer scorer = [&](const Node::TextTarget &target, Node::TextMode mode,
                                             const QString &text) -> std::optional<QSet<QString>> {
        calls.append({target, mode, text});
        if (mode == Node::TextMode::Meaning)
            return std::nullopt;
        if (mode == Node::TextMode::Includes)
            return QSet<QString>{};
        return QSet<QString>{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")};
    };

    const auto fuzzy = ClipQuery::sql(
        Node::text(Node::TextTarget::field(12), Node::TextMode::Fuzzy, QStringLiteral("  sun set \n")), scorer);
    // The checks below index calls[0], so the test has to stop here if the scorer was not asked.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].target, Node::TextTarget::field(12));
    EXPECT_EQ(calls[0].mode, Node::TextMode::Fuzzy);
    // Only the outer white space is cut; the space inside "sun set" reaches the scorer.
    EXPECT_EQ(calls[0].text, QStringLiteral("sun set"));
    ASSERT_TRUE(fuzzy);
    EXPECT_EQ(fuzzy->sql(), QStringLiteral("mediaItem.id IN (?, ?, ?)"));
    // A QSet has no fixed order, so the ids are sorted before binding. Without that the same
    // filter could bind its values differently from one run to the next.
    EXPECT_EQ(fuzzy->values(), (QVariantList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));

    // An empty set becomes the false condition "0". Dropping it instead would show every clip for
    // a search that found none.
    EXPECT_EQ(render(ClipQuery::sql(Node::text(Node::TextTarget::name(), Node::TextMode::Includes, QStringLiteral("x")),
                                    scorer)),
              QStringLiteral("0"));
    // No answer is not the same as no match: the condition drops out and the list is not narrowed
    // by it.
    EXPECT_EQ(render(ClipQuery::sql(
                  Node::text(Node::TextTarget::prose(), Node::TextMode::Meaning, QStringLiteral("calm")), scorer)),
              QStringLiteral("<none>"));
    // Three conditions with words so far, and one call for each.
    EXPECT_EQ(calls.size(), 3);

    // Blank text and a missing scorer set no condition, without a call.
    EXPECT_EQ(render(ClipQuery::sql(Node::text(Node::TextTarget::prose(), Node::TextMode::Fuzzy,
                                               QStringLiteral(" \n\t ")),
                                    scorer)),
              QStringLiteral("<none>"));
    EXPECT_EQ(calls.size(), 3);
    EXPECT_EQ(render(ClipQuery::sql(Node::text(Node::TextTarget::prose(), Node::TextMode::Fuzzy, QStringLiteral("a")))),
              QStringLiteral("<none>"));
}

// Checks how the sidebar's condition, the filters and the sort order are put together into one
// statement, and that the values follow the same order as the text.
TEST(ClipQuerySql, ListingStatementJoinsRowAndFilter)
{
    const ActiveFilters filters{Node::status(Node::MatchOp::Equals, ClipStatus::Ready)};
    // `false` asks for descending order. The last argument is the scorer, left empty because these
    // filters hold no text.
    const SqlFragment tag = ClipQuery::listingStatement(
        SidebarSelection::tag(8), ClipSortOrder{ClipSortKey::scale(4), false}, filters, {});
    // A tag selection leaves out archived clips by itself. Clips without a value for field 4 go
    // last, equal values fall back to the newest import, and the id settles what is still equal,
    // so the order does not vary between runs.
    EXPECT_EQ(tag.sql(),
              QStringLiteral("SELECT mediaItem.id FROM mediaItem\n"
                             "WHERE (mediaItem.status <> 'archive') AND "
                             "(mediaItem.id IN (SELECT mediaItemId FROM mediaFieldOption WHERE optionId = ?)) AND "
                             "(mediaItem.status = ?)\n"
                             "ORDER BY (SELECT intValue FROM mediaFieldValue WHERE mediaItemId = mediaItem.id AND "
                             "fieldId = ?) DESC NULLS LAST,\nmediaItem.importedAt DESC, mediaItem.id ASC"));
    // The sort field's 4 comes last although the sort is an earlier argument, because its
    // placeholder stands in ORDER BY, after those of the WHERE clause.
    EXPECT_EQ(tag.values(), (QVariantList{qint64(8), QStringLiteral("ready"), qint64(4)}));

    // With no condition at all the clause reads WHERE 1, so the statement keeps its shape. This
    // shelf does not exclude archived clips, and sorting by import time needs only the id to break
    // ties.
    const SqlFragment all = ClipQuery::listingStatement(SidebarSelection::shelf(Shelf::All),
                                                        ClipSortOrder{ClipSortKey::imported(), true}, {}, {});
    EXPECT_EQ(all.sql(), QStringLiteral("SELECT mediaItem.id FROM mediaItem\nWHERE 1\n"
                                        "ORDER BY mediaItem.importedAt ASC, mediaItem.id ASC"));

    // The filter sets no condition, so it must leave nothing behind, not even an AND or empty
    // parentheses after the shelf's own condition.
    const SqlFragment progress = ClipQuery::listingStatement(
        SidebarSelection::shelf(Shelf::InProgress), ClipSortOrder{ClipSortKey::imported(), true},
        ActiveFilters{Node::tags(1, Node::TagMode::AnyOf, {})}, {});
    EXPECT_EQ(progress.sql(), QStringLiteral("SELECT mediaItem.id FROM mediaItem\nWHERE (mediaItem.status IN (?, ?))\n"
                                             "ORDER BY mediaItem.importedAt ASC, mediaItem.id ASC"));
    EXPECT_EQ(progress.values(), (QVariantList{QStringLiteral("new"), QStringLiteral("draft")}));
}

// More ids than SQLite binds in one statement: matched ids travel as one
// JSON array (ids with quotes and backslashes survive the trip), and the
// records of a long list are read by a scan or through the array, with the
// same result.
class ClipQueryLongLists : public ClipQueryFixture
{
protected:
    // Padded to five digits, as in K00007, so that sorting the ids as text gives the same order as
    // the numbers. The checks on first and last entries depend on it.
    static QString key(int i) { return QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0')); }

    // Gives the 9000 clips one import time and kOdd a later one. Newest first therefore starts
    // with kOdd, and the order of the rest is left to the id.
    void SetUp() override
    {
        ClipQueryFixture::SetUp();
        db().write([&](Connection &c) {
            Statement s = c.prepare(QStringLiteral(
                "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt, status) "
                "VALUES (?, 'f.mov', 'f.mov', 'h', 1, '2024-01-01 00:00:00.000', 'ready')"));
            for (int i = 0; i < kClips; ++i) {
                // SQLite refuses new values on a statement that has run and was not reset, so the
                // reset comes before the binding in each round.
                s.reset();
                s.bindAll(key(i));
                s.run();
            }
            c.execute(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, "
                                     "importedAt) VALUES (?, 'f.mov', 'f.mov', 'h', 1, '2024-01-02 00:00:00.000')"),
                      kOdd);
        });
        // Out of order in the table; listed by sortIndex, then start.
        addHighlight(key(0), QStringLiteral("c"), 5, 6, 1);
        addHighlight(key(0), QStringLiteral("b"), 9, 10, 0);
        // "a" and "b" share sortIndex 0, so their starts, 2 and 9, decide. "c" starts at 5 but has
        // sortIndex 1 and goes last. Sorting by start alone would give "a c b", and the order of
        // insertion "c b a".
        addHighlight(key(0), QStringLiteral("a"), 2, 3, 0);
    }

    // Keeps the order and any repeated ids, so a comparison also notices a lost duplicate.
    QStringList entryIds(const QList<LibraryEntry> &entries)
    {
        QStringList out;
        for (const LibraryEntry &e : entries)
            out.append(e.clip.id);
        return out;
    }
    QString highlightNames(const LibraryEntry &entry)
    {
        QStringList names;
        for (const Highlight &h : entry.highlights)
            names.append(h.name);
        return names.join(QLatin1Char(' '));
    }

    static constexpr int kClips = 9000;
    // The quotes and the backslash need escaping in JSON; an id mangled on the way would no longer
    // match its clip.
    const QString kOdd = QStringLiteral("odd \"quote\" \\ id");
};

TEST_F(ClipQueryLongLists, ATextConditionMatchingThousandsOfClips)
{
    // kOdd and the 4500 even clips, 0 to 8998, make 4501 matching ids.
    QSet<QString> matched{kOdd};
    for (int i = 0; i < kClips; i += 2)
        matched.insert(key(i));
    const ClipQuery::TextScorer scorer = [&](const Node::TextTarget &, Node::TextMode, const QString &) {
        return std::optional<QSet<QString>>(matched);
    };
    // The short tag list sits next to the long id list to show that the choice between
    // placeholders and an array is made for each list. It is expected to remove no clip, as the
    // size check below shows.
    const ActiveFilters filters{Node::group(
        Node::GroupOp::All, {Node::text(Node::TextTarget::prose(), Node::TextMode::Fuzzy, QStringLiteral("x")),
                             Node::tags({}, Node::TagMode::NoneOf, {1, 2, 3})})};
    const ClipSortOrder newest{ClipSortKey::imported(), false};

    const SqlFragment statement =
        ClipQuery::listingStatement(SidebarSelection::shelf(Shelf::All), newest, filters, scorer);
    EXPECT_TRUE(statement.sql().contains(QStringLiteral("mediaItem.id IN (SELECT value FROM json_each(?))")));
    EXPECT_TRUE(statement.sql().contains(QStringLiteral("optionId IN (?, ?, ?)"))) << "short lists stay inline";
    // Only four values are bound here: one JSON array for all 4501 ids and the three tag ids.
    EXPECT_LE(statement.values().size(), SqlFragment::kMaxPlaceholders);

    const ClipQuery::Listing listing = db().read([&](Connection &c) {
        return ClipQuery::loadEntries(SidebarSelection::shelf(Shelf::All), newest, filters, scorer, c);
    });
    ASSERT_EQ(listing.entries.size(), matched.size());
    EXPECT_EQ(listing.entries.at(0).clip.id, kOdd);
    // All the even clips share one import time, so the ascending id decides even though the list
    // is newest first.
    EXPECT_EQ(listing.entries.at(1).clip.id, key(0));
    EXPECT_EQ(highlightNames(listing.entries.at(1)), QStringLiteral("a b c"));
    EXPECT_EQ(listing.entries.last().clip.id, key(kClips - 2));
}

// clipEntries() must answer in the order of the ids given, repeat an entry for a repeated id and
// leave out ids without a clip, whichever way it reads the records.
TEST_F(ClipQueryLongLists, EntriesOfLongListsByScanOrByArray)
{
    // Every clip (read by a scan), then one in nine (bound as an array), in
    // a given order with an id given twice and one that has no clip.
    for (const int step : {1, 9}) {
        // The unknown id comes first, so the expected list is simply the request without its first
        // element.
        QStringList ids{QStringLiteral("MISSING"), kOdd};
        // The subtracted remainder makes both rounds end at key(0), the clip with highlights. For
        // step 9 it is 8999 % 9 = 8, so i runs 8999, 8990, ... 8 and the keys run from 8991 down
        // to 0, 1000 in all.
        for (int i = kClips - 1; i >= 0; i -= step)
            ids.append(key(i - (kClips - 1) % step));
        ids.append(key(0));
        const QList<LibraryEntry> entries = db().read([&](Connection &c) { return ClipQuery::clipEntries(ids, c); });
        QStringList expected = ids;
        expected.removeFirst();
        EXPECT_EQ(entryIds(entries), expected) << "step " << step;
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_EQ(highlightNames(entries.last()), QStringLiteral("a b c")) << "step " << step;
        // The last two entries are both key(0). Each copy needs the full highlights, so they must
        // not be moved out into the first one alone.
        EXPECT_EQ(highlightNames(entries.at(entries.size() - 2)), QStringLiteral("a b c")) << "step " << step;
    }
}

// The maps of a library this size are built off the reading thread, from
// rows where a clip's tags and values were written at different times and so
// come back in several runs: every run must reach the clip's entry.
TEST_F(ClipQueryLongLists, MapsOfALargeLibraryHoldEveryRunOfEveryClip)
{
    const qint64 tagsField = addField(QStringLiteral("Subjects"), QStringLiteral("multiSelect"));
    const qint64 first = addTag(tagsField, QStringLiteral("first"));
    const qint64 second = addTag(tagsField, QStringLiteral("second"));
    const qint64 drone = addField(QStringLiteral("Drone"), QStringLiteral("boolean"), 1);
    const qint64 notes = addField(QStringLiteral("Notes"), QStringLiteral("text"), 2);
    const qint64 stars = addField(QStringLiteral("Stars"), QStringLiteral("scale"), 3);
    using Text = std::optional<QString>;
    using Number = std::optional<qint64>;
    using YesNo = std::optional<bool>;
    db().write([&](Connection &c) {
        Statement link =
            c.prepare(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?)"));
        Statement value = c.prepare(QStringLiteral("INSERT INTO mediaFieldValue "
                                                   "(mediaItemId, fieldId, boolValue, textValue, intValue) "
                                                   "VALUES (?, ?, ?, ?, ?)"));
        // Values are bound by position; an empty optional stands for a column the row leaves
        // unset.
        const auto put = [&](Statement &s, auto... values) {
            s.reset();
            s.bindAll(values...);
            s.run();
        };
        // First pass: a tag and a yes/no for every clip; second pass: another
        // tag for every clip, a note for even clips (an empty one for every
        // third odd clip), stars for every fifth.
        for (int i = 0; i < kClips; ++i) {
            put(link, key(i), first);
            put(value, key(i), drone, YesNo(i % 2 == 0), Text(), Number());
        }
        // Running backwards spreads a clip's rows by different distances: the two tags of key(0)
        // are the first and the last link written, while those of key(8999) follow each other
        // directly.
        for (int i = kClips - 1; i >= 0; --i) {
            put(link, key(i), second);
            if (i % 2 == 0 || i % 3 == 0)
                put(value, key(i), notes, YesNo(), Text(i % 2 == 0 ? key(i) : QString(QLatin1String(""))), Number());
            if (i % 5 == 0)
                put(value, key(i), stars, YesNo(), Text(), Number(i % 7));
        }
    });

    const ClipSortOrder oldest{ClipSortKey::imported(), true};
    const ClipQuery::Listing listing = db().read(
        [&](Connection &c) { return ClipQuery::loadEntries(SidebarSelection::shelf(Shelf::All), oldest, {}, {}, c); });
    ASSERT_EQ(listing.entries.size(), kClips + 1);
    // kOdd has neither tags nor values. It is counted among the entries above but gets no key in
    // the maps.
    ASSERT_EQ(listing.tagsByClip.size(), kClips);
    ASSERT_EQ(listing.valuesByClip.size(), kClips);
    // Rounds up for the multiples of five from 0 to 8995: 9004 / 5 gives 1800. Clips rated 0, such
    // as 0 and 35, are among them, so a zero must not be taken for a missing rating.
    ASSERT_EQ(listing.ratingByClip.size(), (kClips + 4) / 5);
    for (int i = 0; i < kClips; ++i) {
        EXPECT_EQ(listing.tagsByClip.value(key(i)), (QList<qint64>{first, second})) << i;
        // Odd clips hold an explicit false, which has to appear in the map as a value of its own.
        ClipValues expected{{drone, PropertyValue::boolean(i % 2 == 0)}};
        // Odd clips divisible by three, such as 3, have a row for the note too, but an empty note
        // is expected to be absent from the map.
        if (i % 2 == 0)
            expected.insert(notes, PropertyValue::text(key(i)));
        if (i % 5 == 0) {
            expected.insert(stars, PropertyValue::integer(i % 7));
            EXPECT_EQ(listing.ratingByClip.value(key(i)), i % 7) << i;
        }
        EXPECT_EQ(listing.valuesByClip.value(key(i)), expected) << i;
        // One wrong clip is enough to report; going on could print thousands of similar failures.
        if (HasFailure())
            break;
    }
}

} // namespace
} // namespace frondel::test
