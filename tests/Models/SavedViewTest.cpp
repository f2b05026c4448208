/*
 * Pins how a saved view turns its stored text columns into a filter tree and a browser look, and
 * how it writes them back. The predicate tests feed JSON text to the decoder and keep three
 * outcomes apart: no filter, a readable tree, and text that cannot be read. The look tests treat
 * layout, sort, columns and wrapped as separately nullable strings, read with fallbacks. The
 * record test sends whole rows through a database, where insert has to come first because the
 * later fetches, updates and deletes go by the id it fills in.
 */
#include "Models/SavedView.h"

#include "Database/DatabaseError.h"
#include "Models/RecordSchema.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace frondel;
using N = FilterNode;

namespace {

// Covers the Equals case only; rows that expect Differs call N::status directly.
N statusIs(ClipStatus s)
{
    return N::status(N::MatchOp::Equals, s);
}

N aiIs(N::MatchOp op, N::AIStatusFilter s)
{
    return N::aiStatus(op, s);
}

N textOf(N::TextTarget target, N::TextMode mode, const char *text)
{
    return N::text(target, mode, QString::fromUtf8(text));
}

SavedView::DecodedPredicate decode(const char *text)
{
    return SavedView::decodePredicate(QString::fromUtf8(text));
}

} // namespace

// Many old words fold into few current values: processed, approved, tagged and library all become
// Ready, while inReview, drafted, waiting and aiQueued all become Pending. The operator has to
// survive the folding, so both equals and differs appear.
TEST(SavedViewPredicate, ConvertsEachLegacyShape)
{
    // The words aiQueued and aiProcessing are stored under "status" but must come out as AI status
    // nodes, so the word decides the node kind as well as the key. Some rows put "status" before
    // "op" to show that key order does not matter. The group row shows that conversion reaches
    // children too.
    const struct
    {
        const char *stored;
        N expected;
    } cases[] = {
        {R"({"sceneStatus":{"op":"equals","status":"processed"}})", statusIs(ClipStatus::Ready)},
        {R"({"sourceStatus":{"op":"differs","status":"approved"}})", N::status(N::MatchOp::Differs, ClipStatus::Ready)},
        {R"({"status":{"op":"equals","status":"tagged"}})", statusIs(ClipStatus::Ready)},
        {R"({"status":{"op":"equals","status":"library"}})", statusIs(ClipStatus::Ready)},
        {R"({"sceneAIStatus":{"op":"equals","status":"inReview"}})", aiIs(N::MatchOp::Equals, N::AIStatusFilter::Pending)},
        {R"({"sceneAIStatus":{"op":"differs","status":"drafted"}})", aiIs(N::MatchOp::Differs, N::AIStatusFilter::Pending)},
        {R"({"sceneAIStatus":{"op":"equals","status":"waiting"}})", aiIs(N::MatchOp::Equals, N::AIStatusFilter::Pending)},
        {R"({"status":{"op":"differs","status":"aiQueued"}})", aiIs(N::MatchOp::Differs, N::AIStatusFilter::Pending)},
        {R"({"status":{"status":"aiQueued","op":"equals"}})", aiIs(N::MatchOp::Equals, N::AIStatusFilter::Pending)},
        {R"({"status":{"op":"equals","status":"aiProcessing"}})", aiIs(N::MatchOp::Equals, N::AIStatusFilter::InProgress)},
        {R"({"status":{"status":"aiProcessing","op":"differs"}})", aiIs(N::MatchOp::Differs, N::AIStatusFilter::InProgress)},
        {R"({"semantic":{"text":"sunset over sea","strictness":"normal"}})",
         textOf(N::TextTarget::prose(), N::TextMode::Meaning, "sunset over sea")},
        {R"({"text":{"target":{"name":{}},"text":"cat","strictness":"loose"}})",
         textOf(N::TextTarget::name(), N::TextMode::Fuzzy, "cat")},
        {R"({"group":{"op":"all","children":[{"sceneStatus":{"op":"equals","status":"processed"}},)"
         R"({"semantic":{"text":"dog","strictness":"strict"}}]}})",
         N::group(N::GroupOp::All, {statusIs(ClipStatus::Ready), textOf(N::TextTarget::prose(), N::TextMode::Meaning, "dog")})},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.stored);
        const auto decoded = decode(row.stored);
        // Checked apart from the tree, so a row that fails to decode can be told from one that
        // converts to the wrong node.
        EXPECT_FALSE(decoded.isUnreadable);
        EXPECT_EQ(decoded.tree, row.expected);
    }
}

TEST(SavedViewPredicate, ACurrentTreeIsReadAsItIsWhateverItsText)
{
    // Typed text that happens to be an old word, or that looks like an old
    // fragment, is the user's: a current tree is never rewritten.
    for (const char *typed : {"tagged", "processed", "approved", "inReview", "drafted", "\"status\":\"library\"",
                              "\"strictness\":\"loose\"", "\"sceneStatus\""}) {
        SCOPED_TRACE(typed);
        const N tree = N::group(N::GroupOp::Any, {textOf(N::TextTarget::prose(), N::TextMode::Fuzzy, typed),
                                                  statusIs(ClipStatus::Draft)});
        // The input comes from the tree's own writer, so it is in the current form by
        // construction. Quotes in the typed text are escaped there, but a bare word such as tagged
        // appears in the JSON exactly as an old status would, which is what a plain text
        // replacement would trip over.
        const auto decoded = SavedView::decodePredicate(QString::fromUtf8(tree.toJsonText()));
        EXPECT_FALSE(decoded.isUnreadable);
        EXPECT_EQ(decoded.tree, tree);
    }
}

TEST(SavedViewPredicate, UndecodableTextIsUnreadableNotNoFilter)
{
    // A null column is the one input here that means no filter, and it gives the default result.
    EXPECT_EQ(SavedView::decodePredicate(std::nullopt), SavedView::DecodedPredicate{});
    // Each text fails at a different depth: not JSON, empty, valid JSON that is an array, an
    // object with an unknown node kind, and a known kind with an unknown status word.
    for (const char *stored : {"not json", "", "[]", R"({"foo":{}})", R"({"status":{"op":"equals","status":"gone"}})"}) {
        SCOPED_TRACE(stored);
        const auto decoded = decode(stored);
        // Both halves matter. The tree is absent here just as it is for no filter, so a caller
        // that looks only at the tree would show every clip; the flag is what tells the two apart.
        EXPECT_TRUE(decoded.isUnreadable);
        EXPECT_FALSE(decoded.tree);
    }
}

TEST(SavedViewPredicate, EncodesCompactJsonAndNullForNoFilter)
{
    EXPECT_EQ(SavedView::encodePredicate(std::nullopt), std::nullopt);
    const N tree = N::group(N::GroupOp::All, {statusIs(ClipStatus::New)});
    // Compared as exact text: no spaces, and "children" ahead of "op". A writer that changes key
    // order or spacing fails here even if the tree still reads back.
    EXPECT_EQ(SavedView::encodePredicate(tree), QStringLiteral(R"({"group":{"children":[{"status":{"op":"equals","status":"new"}}],"op":"all"}})"));
}

TEST(SavedViewLook, ReadsWithFallbacks)
{
    const ViewState defaults;
    // Wrapped names alone do not count as a stored look, so that row gives no state, while a
    // layout alone gives a full one. Each column then falls back by itself: with an unknown sort
    // key the layout stays Table, the columns text "[1]" passes through as it is, and only the
    // sort returns to newest import first. A wrapped list of numbers becomes an empty set and
    // leaves the readable sort in place.
    const struct
    {
        const char *what;
        std::optional<QString> layout, sort, columns, wrapped;
        std::optional<ViewState> expected;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"only wrapped", std::nullopt, std::nullopt, std::nullopt, QStringLiteral(R"(["name"])"), std::nullopt},
        {"only layout table", QStringLiteral("table"), std::nullopt, std::nullopt, std::nullopt,
         ViewState{BrowserLayout::Table, ClipSortOrder::newestImportFirst(), std::nullopt, {}}},
        {"capital Table is grid", QStringLiteral("Table"), std::nullopt, std::nullopt, std::nullopt, defaults},
        {"unknown sort key falls back", QStringLiteral("table"), QStringLiteral(R"({"key":{"rating":{}},"ascending":true})"),
         QStringLiteral("[1]"), QStringLiteral(R"(["b","a"])"),
         ViewState{BrowserLayout::Table, ClipSortOrder::newestImportFirst(), QStringLiteral("[1]"), {"a", "b"}}},
        {"readable sort, bad wrapped", std::nullopt, QStringLiteral(R"({"key":{"tags":{"_0":3}},"ascending":false})"),
         std::nullopt, QStringLiteral("[1,2]"),
         ViewState{BrowserLayout::Grid, ClipSortOrder{ClipSortKey::tags(3), false}, std::nullopt, {}}},
    };
    for (const auto &row : cases) {
        // A fresh view for each row, so no column carries over from the row before.
        SavedView v;
        v.layout = row.layout;
        v.sort = row.sort;
        v.columns = row.columns;
        v.wrapped = row.wrapped;
        EXPECT_EQ(v.viewState(), row.expected) << row.what;
    }
}

TEST(SavedViewLook, SetAndReadBack)
{
    const ViewState state{BrowserLayout::Table, ClipSortOrder{ClipSortKey::scale(12), true},
                          QStringLiteral(R"({"order":["name"]})"), {"zeta", "alpha", "mid"}};
    SavedView v;
    v.setViewState(state);
    EXPECT_EQ(v.layout, QStringLiteral("table"));
    EXPECT_EQ(v.sort, QStringLiteral(R"({"ascending":true,"key":{"scale":{"_0":12}}})"));
    // Wrapped names are written in sorted order, so the same set always gives the same text
    // whatever order it was filled in.
    EXPECT_EQ(v.wrapped, QStringLiteral(R"(["alpha","mid","zeta"])"));
    EXPECT_EQ(v.viewState(), state);

    // Storing the default look is not the same as storing nothing: layout becomes "grid" and
    // wrapped "[]", so reading gives a default state and not an empty optional. Columns go back to
    // null, which also clears the text left from the first state.
    v.setViewState(ViewState{});
    EXPECT_EQ(v.layout, QStringLiteral("grid"));
    EXPECT_EQ(v.columns, std::nullopt);
    EXPECT_EQ(v.wrapped, QStringLiteral("[]"));
    EXPECT_EQ(v.viewState(), ViewState{});
}

TEST(SavedViewRecord, RoundTripsEveryColumnIncludingNulls)
{
    auto db = test::openRecordDatabase();
    SavedView full;
    full.name = QStringLiteral("Best of summer");
    // The 13 milliseconds would be lost by a storage format cut to whole seconds, and the
    // comparison after the fetch would show it.
    full.createdAt = QDateTime(QDate(2024, 7, 1), QTime(10, 11, 12, 13), QTimeZone::utc());
    full.predicate = QStringLiteral("anything, even unreadable");
    full.setViewState(ViewState{BrowserLayout::Table, ClipSortOrder{}, QStringLiteral("{}"), {"name"}});
    // Leaves the predicate and the look columns unset, so their nulls make the round trip as well.
    SavedView bare;
    bare.name = QStringLiteral("Bare");
    bare.createdAt = full.createdAt;
    db->write([&](Connection &c) {
        full.insert(c);
        bare.insert(c);
    });
    // The ids are dereferenced from here on, so the test has to stop if insert did not set them.
    ASSERT_TRUE(full.id && bare.id);
    db->read([&](Connection &c) {
        EXPECT_EQ(SavedView::fetchOne(c, *full.id), full);
        EXPECT_EQ(SavedView::fetchOne(c, *bare.id), bare);
        EXPECT_EQ(SavedView::fetchAll(c).size(), 2);
    });
    // Reading an unreadable predicate leaves the stored text as it was.
    EXPECT_TRUE(full.decodedPredicate().isUnreadable);
    full.name = QStringLiteral("Renamed");
    // Only the name has changed in memory. The update must still leave the predicate text byte for
    // byte, although it was found unreadable just before.
    db->write([&](Connection &c) { full.update(c); });
    db->read([&](Connection &c) {
        EXPECT_EQ(c.scalarText(QStringLiteral("SELECT predicate FROM savedView WHERE id = ?"), *full.id),
                  QStringLiteral("anything, even unreadable"));
    });
    db->write([&](Connection &c) { EXPECT_TRUE(SavedView::deleteOne(c, *bare.id)); });
    // The deleted view still holds its old id in memory. An update that matches no row has to
    // throw, or the caller would take a lost edit for a saved one.
    EXPECT_THROW(db->write([&](Connection &c) { bare.update(c); }), DatabaseError);
}
