// Listing the clips of a sidebar row against a fixture library of twelve
// clips: every row kind, every sort key and every filter case, each with the
// exact ordered ids it must return; then the entries and the three maps.
// Every case runs read whole from the database; read split over the
// connections the database lends (as a window's first list of a library
// is), or over none; and as the store serves it, the ids from the database
// and the rest from a filled entry cache (filled by one read of every clip,
// or as a first list fills it: the Library shelf split, then the other
// clips).
#include "Query/ClipQueryFixture.h"

#include "Query/ClipQuery.h"
#include "Store/ClipEntryCache.h"

#include <QTimeZone>

namespace frondel::test {
namespace {

using Node = FilterNode;

// Berlin wall-clock time (the tests run with TZ=Europe/Berlin).
QDateTime berlin(const char *text)
{
    // fromString gives local time; setTimeZone then keeps the clock reading and changes which
    // instant it means. On the March days used here, before summer time, 10:00 is 09:00 UTC.
    QDateTime d = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    d.setTimeZone(QTimeZone("Europe/Berlin"));
    return d;
}

QStringList ids(const char *spaced)
{
    return QString::fromLatin1(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// How a listing's entries and maps are read: whole on one connection; split
// over the connections the database lends beside it, or asking for some and
// lent none; from an entry cache filled by one read of every clip, or by a
// split listing of the Library shelf and the other clips read after it.
enum class Path { Database, Split, SplitNoneLent, Cache, CacheAfterSplit };

// The connections a split read of `path` is lent.
ClipQuery::ReadBeside besideFor(Path path, AppDatabase &db)
{
    // Returning false without running the given read says that no connection is lent, so the split
    // listing has to do all its parts on the connection it already has. Only the two split paths
    // come through here.
    if (path == Path::SplitNoneLent)
        return [](const std::function<void(Connection &)> &) { return false; };
    return db.readsBeside();
}

// One fixture serves both kinds of test here. TEST_P tests run once per Path, and load() and
// listed() choose the way of reading from GetParam(). TEST_F tests have no parameter, so they must
// not call load() or listed(); they call ClipQuery directly and pick a path themselves where they
// need one.
class ClipQueryListingTest : public ClipQueryFixture, public ::testing::WithParamInterface<Path>
{
protected:
    // The base opens the database and empties the field table, so it must run first. The six
    // properties added below are then the only ones, and their sort order decides which scale is
    // the primary one.
    void SetUp() override
    {
        ClipQueryFixture::SetUp();
        // Imports one minute apart in id order, except C10, imported with C03.
        auto at = [](int minute) { return utc("2024-01-01 00:00:00").addSecs(minute * 60); };
        // id, name, file, status, size, width, height, duration, captured, import minute, aiState, aiError
        struct Row
        {
            // A nullptr for captured, aiState or aiError leaves the column NULL; the empty name of
            // C03 is stored as empty text.
            const char *id, *name, *file, *status;
            qint64 size;
            std::optional<qint64> w, h;
            std::optional<double> duration;
            const char *captured;
            int minute;
            const char *aiState, *aiError;
        };
        // The rows give each rule a clip that shows it. C01 and C02 have names equal but for case,
        // and capture times on either side of midnight in Berlin. C03 has no name, C04 no size,
        // C03 and C08 no duration. C09 has a status that no shelf but All takes, and C05 is queued
        // and has an error. Equal sizes and the shared import of C03 and C10 give the sort orders
        // ties to break.
        const Row rows[] = {
            {"C01", "apple", "c1.mov", "ready", 500, 1920, 1080, 10, "2024-03-10 22:30:00", 0, nullptr, nullptr},
            {"C02", "Apple", "c2.mov", "ready", 500, 1080, 1920, 5, "2024-03-10 23:30:00", 1, nullptr, nullptr},
            {"C03", "", "A.mov", "ready", 800, 1080, 1080, std::nullopt, nullptr, 2, nullptr, nullptr},
            {"C04", "b", "c4.mov", "draft", 100, std::nullopt, std::nullopt, 20, nullptr, 3, nullptr, nullptr},
            {"C05", "cherry", "c5.mov", "new", 300, 1280, 720, 7, nullptr, 4, "queued", "boom"},
            {"C06", "date", "c6.mov", "archive", 900, 1920, 1080, 3, nullptr, 5, nullptr, nullptr},
            {"C07", "elder", "c7.mov", "ready", 300, 720, 1280, 12, nullptr, 6, "processing", nullptr},
            {"C08", "fig", "c8.mov", "draft", 200, 1920, 1080, std::nullopt, nullptr, 7, nullptr, "failed"},
            {"C09", "grape", "c9.mov", "weird", 400, 1920, 1080, 8, nullptr, 8, nullptr, nullptr},
            {"C10", "honeydew", "c10.mov", "ready", 800, 640, 480, 9, nullptr, 2, nullptr, nullptr},
            {"C11", "kiwi", "c11.mov", "new", 700, 1000, 1000, 15, nullptr, 10, nullptr, nullptr},
            {"C12", "lemon", "c12.mov", "archive", 600, 1920, 1080, 4, nullptr, 11, "queued", nullptr},
        };
        for (const Row &r : rows) {
            ClipRow c;
            c.id = QString::fromLatin1(r.id);
            c.name = QString::fromLatin1(r.name);
            c.filename = QString::fromLatin1(r.file);
            c.status = QString::fromLatin1(r.status);
            c.fileSize = r.size;
            c.width = r.w;
            c.height = r.h;
            c.durationSeconds = r.duration;
            if (r.captured)
                c.capturedAt = utc(r.captured);
            c.importedAt = at(r.minute);
            if (r.aiState)
                c.aiState = QString::fromLatin1(r.aiState);
            if (r.aiError)
                c.aiError = QString::fromLatin1(r.aiError);
            addClip(c);
        }

        // Rating comes before Quality in sort order, which makes it the primary scale: the ratings
        // map holds it alone. The primary scale sort turns to Quality only for clips without a
        // Rating.
        mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"), 0);
        place = addField(QStringLiteral("Place"), QStringLiteral("singleSelect"), 1);
        drone = addField(QStringLiteral("Drone"), QStringLiteral("boolean"), 2);
        notes = addField(QStringLiteral("Notes"), QStringLiteral("text"), 3);
        rating = addField(QStringLiteral("Rating"), QStringLiteral("scale"), 4);
        quality = addField(QStringLiteral("Quality"), QStringLiteral("scale"), 5);
        calm = addTag(mood, QStringLiteral("calm"));
        alpha = addTag(mood, QStringLiteral("Alpha"));
        beta = addTag(mood, QStringLiteral("beta"));
        beach = addTag(place, QStringLiteral("beach"));
        city = addTag(place, QStringLiteral("city"));

        // C06 is archived but tagged calm, so rows and filters that leave archived clips out can
        // be told from those that do not. C03, C08, C09, C10 and C11 have no tags.
        tag(QStringLiteral("C01"), calm);
        tag(QStringLiteral("C02"), alpha);
        tag(QStringLiteral("C02"), beta);
        tag(QStringLiteral("C02"), beach);
        tag(QStringLiteral("C04"), calm);
        tag(QStringLiteral("C04"), city);
        tag(QStringLiteral("C05"), beta);
        tag(QStringLiteral("C06"), calm);
        tag(QStringLiteral("C07"), beach);
        tag(QStringLiteral("C12"), alpha);

        setBool(QStringLiteral("C01"), drone, true);
        setBool(QStringLiteral("C02"), drone, false);
        setBool(QStringLiteral("C06"), drone, true);
        setValue(QStringLiteral("C05"), drone, {}, {}, {}); // a row without a value
        setText(QStringLiteral("C02"), notes, QStringLiteral("zebra"));
        // Like the row without a value above, this row exists but must count as no value, both in
        // sorting and in the value map.
        setText(QStringLiteral("C04"), notes, emptyText());
        setText(QStringLiteral("C08"), notes, QStringLiteral("Alpha note"));
        setText(QStringLiteral("C07"), notes, QStringLiteral("apple pie"));
        setInt(QStringLiteral("C01"), rating, 5);
        setInt(QStringLiteral("C02"), rating, 3);
        setInt(QStringLiteral("C03"), rating, 4);
        setInt(QStringLiteral("C06"), rating, 5);
        setInt(QStringLiteral("C11"), rating, 2);
        setInt(QStringLiteral("C07"), quality, 5);
        setInt(QStringLiteral("C03"), quality, 1);
        setInt(QStringLiteral("C10"), quality, 3);
    }

    // Reads one listing by the path under test. The database and split paths hand the whole work
    // to ClipQuery; the two cache paths first fill a new ClipEntryCache and then ask it for the
    // entries of ids still read from the database. The tests compare the result with one expected
    // value, so the paths must not differ in what they return.
    ClipQuery::Listing load(const SidebarSelection &selection, const ClipSortOrder &order,
                            const std::optional<FilterNode> &filter = std::nullopt,
                            const ClipQuery::TextScorer &scorer = {})
    {
        const ActiveFilters filters{filter};
        return db().read([&](Connection &c) {
            switch (GetParam()) {
            case Path::Database:
                return ClipQuery::loadEntries(selection, order, filters, scorer, c);
            case Path::Split:
            case Path::SplitNoneLent:
                // The split read hands the callback a connection, and the ids must be read on that
                // one, not on c.
                return ClipQuery::loadEntriesBeside(
                    [&](Connection &own) { return ClipQuery::listingIds(selection, order, filters, scorer, own); }, c,
                    besideFor(GetParam(), db()));
            case Path::Cache:
            case Path::CacheAfterSplit:
                break;
            }
            ClipEntryCache cache;
            const std::optional<qint64> ratingField = ClipQuery::primaryScaleFieldId(c);
            ClipEntryCache::Contents contents;
            if (GetParam() == Path::Cache) {
                contents = ClipEntryCache::contentsOf(ClipQuery::clipData(std::nullopt, c));
            } else {
                ClipQuery::Listing shelf = ClipQuery::loadEntriesBeside(
                    [&](Connection &own) {
                        return ClipQuery::listingIds(SidebarSelection::shelf(Shelf::Library),
                                                     ClipSortOrder::newestImportFirst(), {}, {}, own);
                    },
                    c, db().readsBeside());
                // The Library shelf holds the five ready clips, and this read adds the other
                // seven. It uses shelf.entries, so it must come before shelf is moved from on the
                // next line.
                const EntryList others = ClipQuery::entriesExcept(shelf.entries, c);
                contents = ClipEntryCache::contentsOf(std::move(shelf), others);
            }
            cache.fill(cache.generation(), std::move(contents), ratingField);
            // Row, filter and order are settled by the ids alone; the cache supplies the entries
            // for them and the maps.
            return cache.listing(ClipQuery::listingIds(selection, order, filters, scorer, c));
        });
    }

    QStringList listed(const SidebarSelection &selection, const ClipSortOrder &order,
                       const std::optional<FilterNode> &filter = std::nullopt,
                       const ClipQuery::TextScorer &scorer = {})
    {
        QStringList out;
        for (const LibraryEntry &entry : load(selection, order, filter, scorer).entries)
            out.append(entry.clip.id);
        return out;
    }

    qint64 mood = 0, place = 0, drone = 0, notes = 0, rating = 0, quality = 0;
    qint64 calm = 0, alpha = 0, beta = 0, beach = 0, city = 0;
};

// Oldest import first. C10 shares its import minute with C03 and the id breaks the tie, so
// expected lists in this order read C03 C10 C04.
const ClipSortOrder kImportedAsc{ClipSortKey::imported(), true};

// Checks which clips each kind of row holds. Tag, yes/no and scale rows and saved views leave
// archived clips out; of the shelves, only All and Archive show them.
TEST_P(ClipQueryListingTest, RowsListTheirClips)
{
    const auto all = SidebarSelection::shelf(Shelf::All);
    struct Case
    {
        const char *what;
        SidebarSelection selection;
        std::optional<FilterNode> filter;
        QStringList expected;
    };
    // The tag calm is on C01, C04 and C06, and Drone is yes on C01 and C06; the archived C06 drops
    // out of both rows. Rating is at least 4 on C01, C03 and C06, so that row keeps C01 and C03;
    // C07 has 5 in Quality, which does not count. No view 42 is stored: the number only makes the
    // row a saved view, and its condition comes in as the filter. C09 shows on the All shelf and
    // in the saved view, but on no other shelf.
    const Case cases[] = {
        {"library shelf: ready only", SidebarSelection::shelf(Shelf::Library), {}, ids("C01 C02 C03 C10 C07")},
        {"all shelf: archived and unknown statuses too", all, {},
         ids("C01 C02 C03 C10 C04 C05 C06 C07 C08 C09 C11 C12")},
        {"in progress: new and draft", SidebarSelection::shelf(Shelf::InProgress), {}, ids("C04 C05 C08 C11")},
        {"archive", SidebarSelection::shelf(Shelf::Archive), {}, ids("C06 C12")},
        {"saved view without filter: not archived", SidebarSelection::view(42), {},
         ids("C01 C02 C03 C10 C04 C05 C07 C08 C09 C11")},
        {"saved view asking for archive lists nothing", SidebarSelection::view(42),
         Node::status(Node::MatchOp::Equals, ClipStatus::Archive), {}},
        {"tag row leaves the archived carrier out", SidebarSelection::tag(calm), {}, ids("C01 C04")},
        {"yes row", SidebarSelection::boolValue(drone, true), {}, ids("C01")},
        {"no row", SidebarSelection::boolValue(drone, false), {}, ids("C02")},
        {"scale at least 4", SidebarSelection::scaleAtLeast(rating, 4), {}, ids("C01 C03")},
        {"tag row narrowed by a filter", SidebarSelection::tag(calm),
         Node::status(Node::MatchOp::Equals, ClipStatus::Draft), ids("C04")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listed(c.selection, kImportedAsc, c.filter), c.expected) << c.what;
}

// Ties are broken in one of two ways. Imported, created and name fall back to the id, ascending
// even when the order is descending. The other keys, relevance apart, fall back to the newest
// import and then to the id. They also put clips without a value last, which the duration cases
// show for both directions.
TEST_P(ClipQueryListingTest, SortKeysOrderWithTheirTieBreaks)
{
    const auto all = SidebarSelection::shelf(Shelf::All);
    struct Case
    {
        const char *what;
        ClipSortOrder order;
        // All twelve clips are named, so a clip dropped because it has no value for the key fails
        // the case just as a wrong order does.
        QStringList expected;
    };
    // Some orders by their numbers. Pixels: C10 has 640 x 480 = 307200 and comes first; C07 and
    // C05 both have 921600, so the later import, C07, leads. Size: C03 and C10 both have 800 and
    // the same import, so the id decides. Primary scale: C07 has no Rating and counts with its
    // Quality of 5, while C03 counts with its Rating of 4, not its Quality of 1. Mood: C12 gives
    // Alpha alone and C02 gives Alpha joined with beta, so C12 is first.
    const Case cases[] = {
        {"imported descending, same import by id", {ClipSortKey::imported(), false},
         ids("C12 C11 C09 C08 C07 C06 C05 C04 C03 C10 C02 C01")},
        {"relevance is imported here", {ClipSortKey::of(ClipSortKey::Kind::Relevance), true},
         ids("C01 C02 C03 C10 C04 C05 C06 C07 C08 C09 C11 C12")},
        {"created falls back to the import date", {ClipSortKey::of(ClipSortKey::Kind::Created), true},
         ids("C03 C10 C04 C05 C06 C07 C08 C09 C11 C12 C01 C02")},
        {"name: file name for an empty name, apple = Apple by id", {ClipSortKey::of(ClipSortKey::Kind::Name), true},
         ids("C03 C01 C02 C04 C05 C06 C07 C08 C09 C10 C11 C12")},
        {"name descending keeps the id tie-break ascending", {ClipSortKey::of(ClipSortKey::Kind::Name), false},
         ids("C12 C11 C10 C09 C08 C07 C06 C05 C04 C01 C02 C03")},
        {"duration ascending, unknown last by newest import", {ClipSortKey::of(ClipSortKey::Kind::Duration), true},
         ids("C06 C12 C02 C05 C09 C10 C01 C07 C11 C04 C08 C03")},
        {"duration descending, unknown still last", {ClipSortKey::of(ClipSortKey::Kind::Duration), false},
         ids("C04 C11 C07 C01 C10 C09 C05 C02 C12 C06 C08 C03")},
        {"size descending, equal sizes newest import first", {ClipSortKey::of(ClipSortKey::Kind::Size), false},
         ids("C06 C03 C10 C11 C12 C02 C01 C09 C07 C05 C08 C04")},
        {"pixels ascending, unknown size last", {ClipSortKey::of(ClipSortKey::Kind::Pixels), true},
         ids("C10 C07 C05 C11 C03 C12 C09 C08 C06 C02 C01 C04")},
        {"primary scale: the first scale property a clip has a value for",
         {ClipSortKey::of(ClipSortKey::Kind::PrimaryScale), false},
         ids("C07 C06 C01 C03 C10 C02 C11 C12 C09 C08 C05 C04")},
        {"one scale property", {ClipSortKey::scale(rating), true},
         ids("C11 C02 C03 C06 C01 C12 C09 C08 C07 C05 C04 C10")},
        {"yes/no, a NULL value row counts as none", {ClipSortKey::boolean(drone), false},
         ids("C06 C01 C02 C12 C11 C09 C08 C07 C05 C04 C03 C10")},
        {"text: empty text is no value, NOCASE", {ClipSortKey::text(notes), true},
         ids("C08 C07 C02 C12 C11 C09 C06 C05 C04 C03 C10 C01")},
        {"tags: names sorted and joined, NOCASE", {ClipSortKey::tags(mood), true},
         ids("C12 C02 C05 C06 C04 C01 C11 C09 C08 C07 C03 C10")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listed(all, c.order), c.expected) << c.what;
}

// The All shelf leaves nothing out by itself, so each expected list is the work of the filter
// alone.
TEST_P(ClipQueryListingTest, FiltersNarrowTheAllShelf)
{
    const auto all = SidebarSelection::shelf(Shelf::All);
    // An unset field looks for the tags in any property. The two in-field modes need a field and
    // ignore the set; without a field they set no condition.
    const auto tags = [](std::optional<qint64> field, Node::TagMode mode, QSet<qint64> set) {
        return Node::tags(field, mode, set);
    };
    // Answers every text condition from a fixed table; unknown texts are
    // not scored yet.
    const ClipQuery::TextScorer scorer = [](const Node::TextTarget &, Node::TextMode,
                                            const QString &text) -> std::optional<QSet<QString>> {
        if (text == QLatin1String("sun"))
            return QSet<QString>{QStringLiteral("C03"), QStringLiteral("C01"), QStringLiteral("NOPE")};
        // An empty set is an answer, that no clip matches, and it empties the list. The nullopt
        // below is no answer yet, and the condition is left out as though it were not there.
        if (text == QLatin1String("nothing"))
            return QSet<QString>{};
        return std::nullopt;
    };
    const auto text = [](const char *t) {
        return Node::text(Node::TextTarget::prose(), Node::TextMode::Fuzzy, QString::fromLatin1(t));
    };
    const auto draft = Node::status(Node::MatchOp::Equals, ClipStatus::Draft);
    const QStringList everyone = ids("C01 C02 C03 C10 C04 C05 C06 C07 C08 C09 C11 C12");
    struct Case
    {
        const char *what;
        FilterNode filter;
        QStringList expected;
    };
    // Tags: none of calm drops C01, C04 and C06 and keeps untagged clips; no tag of Place drops
    // C04 for its city, although the set names only beach. Orientation: C04 has no size and so is
    // in none of the three lists. AI: an error alone makes C08 failed, and C05, queued with an
    // error, is both pending and failed. Dates: C01, taken at 22:30 UTC, is 23:30 on the 10th in
    // Berlin, so the range from 18:00 to 06:00 of that day keeps it, because only the days count.
    const Case cases[] = {
        {"any of two tags", tags({}, Node::TagMode::AnyOf, {alpha, beta}), ids("C02 C05 C12")},
        {"all of two tags", tags(mood, Node::TagMode::AllOf, {alpha, beta}), ids("C02")},
        {"none of a tag", tags({}, Node::TagMode::NoneOf, {calm}), ids("C02 C03 C10 C05 C07 C08 C09 C11 C12")},
        {"any tag of a property", tags(place, Node::TagMode::AnyInField, {}), ids("C02 C04 C07")},
        {"no tag of a property", tags(place, Node::TagMode::NoneInField, {beach}),
         ids("C01 C03 C10 C05 C06 C08 C09 C11 C12")},
        {"empty tag set sets no condition", tags(mood, Node::TagMode::AnyOf, {}), everyone},
        {"in-field mode without a property sets no condition", tags({}, Node::TagMode::AnyInField, {calm}),
         everyone},
        {"yes", Node::boolean(drone, BoolFilterState::Yes), ids("C01 C06")},
        {"no", Node::boolean(drone, BoolFilterState::No), ids("C02")},
        {"not set: no row, or a NULL row", Node::boolean(drone, BoolFilterState::NotSet),
         ids("C03 C10 C04 C05 C07 C08 C09 C11 C12")},
        {"scale at least", Node::scale(rating, Node::ScaleOp::AtLeast, 4), ids("C01 C03 C06")},
        {"scale exactly", Node::scale(rating, Node::ScaleOp::Exactly, 3), ids("C02")},
        {"scale at most: clips without a value never match", Node::scale(rating, Node::ScaleOp::AtMost, 3),
         ids("C02 C11")},
        {"portrait", Node::orientation(MediaItem::Orientation::Portrait), ids("C02 C07")},
        {"landscape", Node::orientation(MediaItem::Orientation::Landscape), ids("C01 C10 C05 C06 C08 C09 C12")},
        {"square needs a known size", Node::orientation(MediaItem::Orientation::Square), ids("C03 C11")},
        {"status is", draft, ids("C04 C08")},
        {"status is not archive", Node::status(Node::MatchOp::Differs, ClipStatus::Archive),
         ids("C01 C02 C03 C10 C04 C05 C07 C08 C09 C11")},
        {"AI none", Node::aiStatus(Node::MatchOp::Equals, Node::AIStatusFilter::None),
         ids("C01 C02 C03 C10 C04 C06 C09 C11")},
        {"AI pending", Node::aiStatus(Node::MatchOp::Equals, Node::AIStatusFilter::Pending), ids("C05 C12")},
        {"AI in progress", Node::aiStatus(Node::MatchOp::Equals, Node::AIStatusFilter::InProgress), ids("C07")},
        {"AI failed", Node::aiStatus(Node::MatchOp::Equals, Node::AIStatusFilter::Failed), ids("C05 C08")},
        {"AI not none: queued, processing or failed",
         Node::aiStatus(Node::MatchOp::Differs, Node::AIStatusFilter::None), ids("C05 C07 C08 C12")},
        // C02 was captured at 00:30 on the 11th in Berlin (23:30 UTC on the
        // 10th): days are local days.
        {"created on or after a local day",
         Node::date(Node::DateField::Created, Node::DateOp::OnOrAfter, berlin("2024-03-11 10:00:00"),
                    berlin("2024-03-11 10:00:00")),
         ids("C02")},
        {"created on or before takes the whole local day",
         Node::date(Node::DateField::Created, Node::DateOp::OnOrBefore, berlin("2024-03-10 10:00:00"),
                    berlin("2024-03-10 10:00:00")),
         ids("C01 C03 C10 C04 C05 C06 C07 C08 C09 C11 C12")},
        {"created between one day and itself",
         Node::date(Node::DateField::Created, Node::DateOp::Between, berlin("2024-03-10 18:00:00"),
                    berlin("2024-03-10 06:00:00")),
         ids("C01")},
        {"between with from after to lists nothing",
         Node::date(Node::DateField::Created, Node::DateOp::Between, berlin("2024-03-11 00:00:00"),
                    berlin("2024-03-10 00:00:00")),
         {}},
        {"imported before the first local day of the year",
         Node::date(Node::DateField::Imported, Node::DateOp::OnOrBefore, berlin("2023-12-31 12:00:00"),
                    berlin("2023-12-31 12:00:00")),
         {}},
        {"text from the scorer, unknown ids ignored", text("sun"), ids("C01 C03")},
        {"text scored with no match", text("nothing"), {}},
        {"text not scored yet sets no condition", text("later"), everyone},
        {"any group", Node::group(Node::GroupOp::Any, {tags({}, Node::TagMode::AnyOf, {beach}),
                                                       Node::orientation(MediaItem::Orientation::Square)}),
         ids("C02 C03 C07 C11")},
        {"all group", Node::group(Node::GroupOp::All, {Node::status(Node::MatchOp::Equals, ClipStatus::Ready),
                                                       Node::boolean(drone, BoolFilterState::Yes)}),
         ids("C01")},
        {"unscored text does not narrow an all group", Node::group(Node::GroupOp::All, {text("later"), draft}),
         ids("C04 C08")},
        {"empty score inside an any group adds nothing", Node::group(Node::GroupOp::Any, {text("nothing"), draft}),
         ids("C04 C08")},
        {"empty score empties an all group", Node::group(Node::GroupOp::All, {text("nothing"), draft}), {}},
        {"a group of conditionless children sets none",
         Node::group(Node::GroupOp::All, {tags(mood, Node::TagMode::AnyOf, {}), text("   ")}), everyone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listed(all, kImportedAsc, c.filter, scorer), c.expected) << c.what;
}

// Lists the two calm clips that are not archived, newest import first, then looks at maps that
// must cover far more than those two. A path that returned maps for the listed clips only would
// fail here.
TEST_P(ClipQueryListingTest, EntriesCarryRecordsHighlightsAndTheMaps)
{
    // The highlights are added out of order. sortIndex comes first, then the start time, so the
    // two with index 0 stand by their starts at 1 and 8, and the one with index 1 comes last.
    addHighlight(QStringLiteral("C01"), QStringLiteral("second"), 4, 5, 1);
    addHighlight(QStringLiteral("C01"), QStringLiteral("late first"), 8, 9, 0);
    addHighlight(QStringLiteral("C01"), QStringLiteral("early first"), 1, 2, 0);

    const ClipQuery::Listing listing =
        load(SidebarSelection::tag(calm), ClipSortOrder{ClipSortKey::imported(), false});
    ASSERT_EQ(listing.entries.size(), 2);
    const LibraryEntry &c04 = listing.entries[0];
    const LibraryEntry &c01 = listing.entries[1];
    EXPECT_EQ(c04.clip.id, QStringLiteral("C04"));
    EXPECT_EQ(c04.clip.status, QStringLiteral("draft"));
    EXPECT_FALSE(c04.clip.width.has_value());
    EXPECT_TRUE(c04.highlights.isEmpty());

    EXPECT_EQ(c01.clip.name, QStringLiteral("apple"));
    EXPECT_EQ(c01.clip.capturedAt, utc("2024-03-10 22:30:00"));
    EXPECT_EQ(c01.clip.importedAt, utc("2024-01-01 00:00:00"));
    QStringList names;
    for (const Highlight &h : c01.highlights)
        names.append(h.name);
    EXPECT_EQ(names, QStringList({QStringLiteral("early first"), QStringLiteral("late first"), QStringLiteral("second")}));

    // The maps cover the whole library, archived clips included.
    const QHash<QString, qint64> expectedRatings{{QStringLiteral("C01"), 5}, {QStringLiteral("C02"), 3},
                                                 {QStringLiteral("C03"), 4}, {QStringLiteral("C06"), 5},
                                                 {QStringLiteral("C11"), 2}};
    EXPECT_EQ(listing.ratingByClip, expectedRatings) << "only the primary scale property (not Quality of C07)";

    QList<qint64> c02Tags = listing.tagsByClip.value(QStringLiteral("C02"));
    // The order of a clip's tags in the map is not part of the check, so both sides are sorted.
    std::sort(c02Tags.begin(), c02Tags.end());
    QList<qint64> expectedC02{alpha, beta, beach};
    std::sort(expectedC02.begin(), expectedC02.end());
    EXPECT_EQ(c02Tags, expectedC02);
    EXPECT_EQ(listing.tagsByClip.value(QStringLiteral("C12")), QList<qint64>{alpha});
    // A clip without tags has no key at all, not an empty list.
    EXPECT_FALSE(listing.tagsByClip.contains(QStringLiteral("C03")));

    const auto values = [&](const char *id) { return listing.valuesByClip.value(QString::fromLatin1(id)); };
    // A false is a value and is kept, unlike the empty text of C04 and the valueless row of C05.
    // Below, Quality appears for C03 although the ratings map leaves it out.
    EXPECT_EQ(values("C02"), (ClipValues{{drone, PropertyValue::boolean(false)},
                                                           {notes, PropertyValue::text(QStringLiteral("zebra"))},
                                                           {rating, PropertyValue::integer(3)}}));
    EXPECT_EQ(values("C03"), (ClipValues{{rating, PropertyValue::integer(4)},
                                                           {quality, PropertyValue::integer(1)}}));
    EXPECT_FALSE(listing.valuesByClip.contains(QStringLiteral("C04"))) << "an empty text adds nothing";
    EXPECT_FALSE(listing.valuesByClip.contains(QStringLiteral("C05"))) << "a row without any value adds nothing";
}

// A library's readers key their tables by the same id strings, so a large
// library holds each clip id once: the store's whole-library read (records,
// highlights and the three maps) and the search documents.
TEST_P(ClipQueryListingTest, ReadersShareOneStringPerClipId)
{
    addHighlight(QStringLiteral("C02"), QStringLiteral("wave"), 1, 2, 0);
    const ClipQuery::Listing all = db().read([](Connection &c) { return ClipQuery::clipData(std::nullopt, c); });
    QHash<QString, ClipDocument> documents;
    db().read([&](Connection &c) {
        ClipQuery::forEachSemanticDocument(std::nullopt, c, [&](ClipDocument &&d) {
            documents.insert(d.id, std::move(d));
            return true;
        });
    });
    ASSERT_EQ(all.entries.size(), 12);
    const LibraryEntry *c02 = nullptr;
    for (const LibraryEntry &entry : all.entries) {
        const QString &id = entry.clip.id;
        SCOPED_TRACE(id.toStdString());
        if (id == QStringLiteral("C02"))
            c02 = &entry;
        ASSERT_TRUE(documents.contains(id));
        // isSharedWith() is true only when two strings use the same buffer, so equal texts in
        // separate copies fail. Copying a QString keeps the buffer shared, which is why passing
        // the documents through the hash does not disturb the check.
        EXPECT_TRUE(documents.value(id).id.isSharedWith(id)) << "search document";
        // A clip missing from a map passes, as not every clip has tags, a rating or values. The
        // check of C02 after the loop makes sure that a key was in fact compared in all three
        // maps.
        const auto sharedKey = [&](const auto &map) {
            const auto it = map.constFind(id);
            return it == map.cend() || it.key().isSharedWith(id);
        };
        EXPECT_TRUE(sharedKey(all.tagsByClip)) << "tags";
        EXPECT_TRUE(sharedKey(all.ratingByClip)) << "ratings";
        EXPECT_TRUE(sharedKey(all.valuesByClip)) << "values";
    }
    ASSERT_NE(c02, nullptr);
    ASSERT_EQ(c02->highlights.size(), 1);
    EXPECT_TRUE(c02->highlights[0].clipId.isSharedWith(c02->clip.id)) << "highlight";
    EXPECT_TRUE(all.tagsByClip.contains(QStringLiteral("C02")) && all.ratingByClip.contains(QStringLiteral("C02"))
                && all.valuesByClip.contains(QStringLiteral("C02")))
        << "the fixture gives C02 an entry in every map";
}

// A split read, lent connections or not, lists the clips of the ids it
// reads first, in their order, wherever they lie in the clip table (both of
// its parts); an id given twice is listed twice, an id without a clip is
// left out. Its entries are those a read by id gives, their ids the strings
// its maps are keyed by, and its maps cover every clip, listed or not.
TEST_F(ClipQueryListingTest, ASplitReadListsTheIdsItReadsFirst)
{
    addHighlight(QStringLiteral("C12"), QStringLiteral("late"), 3, 4, 1);
    addHighlight(QStringLiteral("C12"), QStringLiteral("early"), 1, 2, 0);
    addHighlight(QStringLiteral("C01"), QStringLiteral("wave"), 1, 2, 0);
    struct Case
    {
        const char *what;
        // The ids the callback returns, and the clips expected from them. The two differ only
        // where an id has no clip.
        QStringList given, listed;
    };
    const Case cases[] = {
        {"first and last rows, out of table order", ids("C12 C01 C07"), ids("C12 C01 C07")},
        {"every clip", ids("C01 C02 C03 C04 C05 C06 C07 C08 C09 C10 C11 C12"),
         ids("C01 C02 C03 C04 C05 C06 C07 C08 C09 C10 C11 C12")},
        {"an id twice", ids("C11 C05 C11"), ids("C11 C05 C11")},
        {"an id without a clip", ids("C09 MISSING C03"), ids("C09 C03")},
        {"nothing", {}, {}},
    };
    for (const Path lent : {Path::Split, Path::SplitNoneLent}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(lent == Path::Split ? "lent connections" : "lent none");
            // Counts the runs of the id callback: the ids must be read exactly once, even when no
            // connection is lent.
            int asked = 0;
            const auto [listing, expected] = db().read([&](Connection &connection) {
                const ClipQuery::Listing split = ClipQuery::loadEntriesBeside(
                    [&](Connection &) {
                        ++asked;
                        return c.given;
                    },
                    connection, besideFor(lent, db()));
                // The reference is read in the same db().read() call as the split. clipEntries()
                // gets the ids that should be listed; its own handling of order, repeats and
                // unknown ids is checked in ClipEntriesFollowTheGivenOrder.
                return std::pair(split, ClipQuery::clipEntries(c.listed, connection));
            });
            EXPECT_EQ(asked, 1);
            QStringList listed;
            for (const LibraryEntry &entry : listing.entries)
                listed.append(entry.clip.id);
            EXPECT_EQ(listed, c.listed);
            ASSERT_EQ(listing.entries.size(), expected.size());
            for (qsizetype i = 0; i < expected.size(); ++i) {
                const LibraryEntry &entry = listing.entries[i];
                EXPECT_EQ(entry, expected[i]) << entry.clip.id.toStdString();
                // A clip without tags has no key to compare. Where there is one, entry and map
                // must hold the same string, although a split read may gather them on different
                // connections.
                const auto tags = listing.tagsByClip.constFind(entry.clip.id);
                if (tags != listing.tagsByClip.cend())
                    EXPECT_TRUE(tags.key().isSharedWith(entry.clip.id)) << entry.clip.id.toStdString();
            }
            // C06 is listed in only one of the cases, so its tag, rating and values show that the
            // maps do not depend on the ids, even when none were given.
            EXPECT_EQ(listing.tagsByClip.value(QStringLiteral("C06")), QList<qint64>{calm})
                << "an unlisted clip's tags";
            EXPECT_EQ(listing.ratingByClip.value(QStringLiteral("C06")), 5) << "an unlisted clip's rating";
            EXPECT_TRUE(listing.valuesByClip.contains(QStringLiteral("C06"))) << "an unlisted clip's values";
        }
    }
}

// A filter tree with every condition asked alone: each condition on tag
// links or values reads its table into a list of clips, as a lone
// condition is always written.
std::optional<SqlFragment> eachConditionAlone(const FilterNode &node, const ClipQuery::TextScorer &scorer)
{
    // A leaf goes to ClipQuery::sql() by itself, so that function never sees two conditions
    // together. Groups are joined here with plain AND and OR, which gives a simple reference for
    // the SQL it writes for a whole group.
    const Node::Group *group = node.as<Node::Group>();
    if (!group)
        return ClipQuery::sql(node, scorer);
    std::vector<SqlFragment> parts;
    // A condition that sets nothing, such as an empty tag set, gives no part. Leaving it out keeps
    // it from narrowing an all group or widening an any group.
    for (const FilterNode &child : group->children) {
        if (std::optional<SqlFragment> part = eachConditionAlone(child, scorer))
            parts.push_back(std::move(*part));
    }
    // With no part left, the whole group sets no condition. Joining nothing would give no valid
    // SQL, and a group around this one must be able to skip it in turn.
    if (parts.empty())
        return std::nullopt;
    return SqlFragment::joinWrapped(parts, group->op == Node::GroupOp::All ? QStringLiteral(" AND ")
                                                                           : QStringLiteral(" OR "));
}

// Groups of conditions on tag links and values, as the filter builder makes
// them and a saved view keeps them: the clips a group's condition passes are
// those its conditions asked alone pass, and the expected ones, over every
// clip (archived ones included) and through a saved view's row.
TEST_F(ClipQueryListingTest, GroupsOfLinkAndValueConditionsPassTheClipsOfTheirConditionsAlone)
{
    const auto tags = [](std::optional<qint64> field, Node::TagMode mode, QSet<qint64> set) {
        return Node::tags(field, mode, set);
    };
    const auto all = [](QList<FilterNode> children) { return Node::group(Node::GroupOp::All, std::move(children)); };
    const auto any = [](QList<FilterNode> children) { return Node::group(Node::GroupOp::Any, std::move(children)); };
    // Any text is answered with C01 and C03, so the sun condition stands for a fixed pair of
    // clips.
    const ClipQuery::TextScorer scorer = [](const Node::TextTarget &, Node::TextMode,
                                            const QString &) -> std::optional<QSet<QString>> {
        return QSet<QString>{QStringLiteral("C01"), QStringLiteral("C03")};
    };
    const auto sun = Node::text(Node::TextTarget::prose(), Node::TextMode::Fuzzy, QStringLiteral("sun"));
    const auto yes = Node::boolean(drone, BoolFilterState::Yes);
    const auto notSet = Node::boolean(drone, BoolFilterState::NotSet);
    struct Case
    {
        const char *what;
        FilterNode filter;
        // The two lists differ by the archived clips C06 and C12, which a saved view leaves out.
        QStringList everyClip, savedView; // by id
    };
    // Three cases traced. Negations after the first: calm or beta gives C01 C02 C04 C05 C06, no
    // city drops C04, and Drone not set keeps C05 alone, whose row has no value. Negations before
    // the first: Drone not set and no Place tag leave C03 C05 C08 C09 C10 C11 C12, and of these
    // only C10 has a Quality of 3 or more. Clips without the values: Rating at most 5 still needs
    // a Rating, so C04 and C05 drop out, and Drone no leaves C02.
    const Case cases[] = {
        {"a tag set, a yes and a scale", all({tags(mood, Node::TagMode::AnyOf, {calm, beach}), yes,
                                              Node::scale(rating, Node::ScaleOp::AtLeast, 3)}),
         ids("C01 C06"), ids("C01")},
        {"negations after the first condition",
         all({tags({}, Node::TagMode::AnyOf, {calm, beta}), tags({}, Node::TagMode::NoneOf, {city}), notSet}),
         ids("C05"), ids("C05")},
        {"negations before the first condition",
         all({notSet, tags(place, Node::TagMode::NoneInField, {}), Node::scale(quality, Node::ScaleOp::AtLeast, 3)}),
         ids("C10"), ids("C10")},
        {"only negations", all({tags({}, Node::TagMode::NoneOf, {calm}), notSet}),
         ids("C03 C05 C07 C08 C09 C10 C11 C12"), ids("C03 C05 C07 C08 C09 C10 C11")},
        {"one property twice", all({Node::scale(rating, Node::ScaleOp::AtLeast, 3),
                                    Node::scale(rating, Node::ScaleOp::AtMost, 4)}),
         ids("C02 C03"), ids("C02 C03")},
        {"a yes/no both ways", all({yes, Node::boolean(drone, BoolFilterState::No)}), {}, {}},
        {"clips without the values",
         all({tags({}, Node::TagMode::AnyOf, {beta, calm}), Node::scale(rating, Node::ScaleOp::AtMost, 5),
              Node::boolean(drone, BoolFilterState::No)}),
         ids("C02"), ids("C02")},
        {"a property's tags, then all of two tags",
         all({tags(place, Node::TagMode::AnyInField, {}), tags(mood, Node::TagMode::AllOf, {alpha, beta})}),
         ids("C02"), ids("C02")},
        {"any of two all groups", any({all({tags({}, Node::TagMode::AnyOf, {beach}),
                                            Node::scale(rating, Node::ScaleOp::AtLeast, 3)}),
                                       all({yes, tags({}, Node::TagMode::AnyOf, {calm})})}),
         ids("C01 C02 C06"), ids("C01 C02")},
        {"an all group inside an all group",
         all({tags({}, Node::TagMode::AnyOf, {calm}), all({yes, Node::scale(rating, Node::ScaleOp::Exactly, 5)})}),
         ids("C01 C06"), ids("C01")},
        {"beside a text, a status and an any group",
         all({sun, Node::status(Node::MatchOp::Differs, ClipStatus::Draft),
              any({Node::scale(rating, Node::ScaleOp::AtLeast, 4), yes}), tags({}, Node::TagMode::NoneOf, {calm})}),
         ids("C03"), ids("C03")},
    };
    // Runs a bare condition over the whole clip table, with no row's own condition added, which is
    // why archived clips appear. Ordering by id gives lists that can be compared directly.
    const auto clipsOf = [&](const SqlFragment &condition) {
        SqlFragment statement(QStringLiteral("SELECT mediaItem.id FROM mediaItem WHERE "));
        statement.append(condition).append(QStringLiteral(" ORDER BY mediaItem.id"));
        return db().read([&](Connection &c) {
            QStringList out;
            Statement rows = statement.prepare(c);
            while (rows.step())
                out.append(rows.text(0));
            return out;
        });
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<SqlFragment> together = ClipQuery::sql(c.filter, scorer);
        const std::optional<SqlFragment> alone = eachConditionAlone(c.filter, scorer);
        ASSERT_TRUE(together && alone);
        // Compared with each other and then with the fixed list, so a mistake that both forms
        // share is caught too.
        EXPECT_EQ(clipsOf(*together), clipsOf(*alone));
        EXPECT_EQ(clipsOf(*together), c.everyClip);
        // The same filter through a saved view's row, which adds its own condition on archived
        // clips. The listing comes in import order, with C10 right after C03, so it is sorted to
        // match the id order of the table.
        QStringList viewed = db().read([&](Connection &connection) {
            return ClipQuery::listingIds(SidebarSelection::view(1), kImportedAsc, ActiveFilters{c.filter}, scorer,
                                         connection);
        });
        viewed.sort();
        EXPECT_EQ(viewed, c.savedView);
    }
}

// A listing checks the conditions its filter joins by "and" on tag links,
// values, dates and texts against id sets it reads apart, and the rest in
// its statement: over every row, in several orders, the clips and their
// order are those the whole statement lists, for lone conditions and for
// groups that mix both kinds, nested.
TEST_F(ClipQueryListingTest, ConditionsReadApartListWhatTheWholeStatementLists)
{
    const auto tags = [](std::optional<qint64> field, Node::TagMode mode, QSet<qint64> set) {
        return Node::tags(field, mode, set);
    };
    const auto all = [](QList<FilterNode> children) { return Node::group(Node::GroupOp::All, std::move(children)); };
    const auto any = [](QList<FilterNode> children) { return Node::group(Node::GroupOp::Any, std::move(children)); };
    // "sun" matches two clips and an id no clip has; "case" an id in the
    // wrong case only; "nothing" none; anything else is not scored yet.
    const ClipQuery::TextScorer scorer = [](const Node::TextTarget &, Node::TextMode,
                                            const QString &text) -> std::optional<QSet<QString>> {
        if (text == QLatin1String("sun"))
            return QSet<QString>{QStringLiteral("C03"), QStringLiteral("C02"), QStringLiteral("NOPE")};
        // Ids are compared case for case: c02 must not match C02, although the name order treats
        // apple and Apple as equal.
        if (text == QLatin1String("case"))
            return QSet<QString>{QStringLiteral("c02")};
        if (text == QLatin1String("nothing"))
            return QSet<QString>{};
        return std::nullopt;
    };
    const auto text = [](const char *t) {
        return Node::text(Node::TextTarget::prose(), Node::TextMode::Includes, QString::fromLatin1(t));
    };
    const auto createdFrom = [](const char *day) {
        return Node::date(Node::DateField::Created, Node::DateOp::OnOrAfter, berlin(day), berlin(day));
    };
    const auto importedBetween = [](const char *from, const char *to) {
        return Node::date(Node::DateField::Imported, Node::DateOp::Between, berlin(from), berlin(to));
    };
    // One row of each kind, so the filter is combined with each form of row condition.
    // Combinations that list nothing still count, as both sides must then be empty.
    const SidebarSelection rows[] = {
        SidebarSelection::shelf(Shelf::All),     SidebarSelection::shelf(Shelf::Library),
        SidebarSelection::shelf(Shelf::InProgress), SidebarSelection::shelf(Shelf::Archive),
        SidebarSelection::view(1),               SidebarSelection::tag(calm),
        SidebarSelection::boolValue(drone, true), SidebarSelection::scaleAtLeast(rating, 3),
    };
    // Import time, name in both directions, a scale and a duration: between them they cover both
    // ways to break ties and clips without a value.
    const ClipSortOrder orders[] = {
        kImportedAsc,
        ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Name), true},
        ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Name), false},
        ClipSortOrder{ClipSortKey::scale(rating), false},
        ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Duration), true},
    };
    struct Case
    {
        const char *what;
        FilterNode filter;
        QStringList onAllByImport; // the All shelf, oldest import first
    };
    // The import range runs from 01:02 to 01:05 in Berlin, which is 00:02 to 00:05 UTC. Taken as
    // instants it would keep C03, C10, C04, C05 and C06; as whole local days it keeps all twelve.
    // In the nested case the text gives C02 and C03, both rated 4 or less, and square leaves C03.
    // In the any group, beach or yes gives C01 C02 C06 C07, and the text leaves C02.
    const Case cases[] = {
        {"a scale", Node::scale(rating, Node::ScaleOp::AtLeast, 4), ids("C01 C03 C06")},
        {"not set: no row, or a row without a value", Node::boolean(drone, BoolFilterState::NotSet),
         ids("C03 C10 C04 C05 C07 C08 C09 C11 C12")},
        {"any of two tags", tags({}, Node::TagMode::AnyOf, {alpha, calm}), ids("C01 C02 C04 C06 C12")},
        {"all of two tags", tags(mood, Node::TagMode::AllOf, {alpha, beta}), ids("C02")},
        {"none of two tags", tags({}, Node::TagMode::NoneOf, {calm, beach}),
         ids("C03 C10 C05 C08 C09 C11 C12")},
        {"no tag of a property", tags(place, Node::TagMode::NoneInField, {}),
         ids("C01 C03 C10 C05 C06 C08 C09 C11 C12")},
        {"a text, an unknown id left out", text("sun"), ids("C02 C03")},
        {"a text's ids in another case match nothing", text("case"), {}},
        {"a text without a match", text("nothing"), {}},
        {"a text not scored yet", text("later"), ids("C01 C02 C03 C10 C04 C05 C06 C07 C08 C09 C11 C12")},
        {"created on or after a local day, the clips without a capture by their import",
         createdFrom("2024-03-11 08:00:00"), ids("C02")},
        {"imported between two instants, whole local days",
         importedBetween("2024-01-01 01:02:00", "2024-01-01 01:05:00"),
         ids("C01 C02 C03 C10 C04 C05 C06 C07 C08 C09 C11 C12")},
        {"a status beside a negated tag and a date",
         all({Node::status(Node::MatchOp::Differs, ClipStatus::Archive), tags({}, Node::TagMode::NoneOf, {calm}),
              createdFrom("2024-03-10 00:00:00")}),
         ids("C02")},
        {"nested all groups with a text and a value",
         all({all({text("sun"), Node::scale(rating, Node::ScaleOp::AtMost, 4)}),
              all({Node::orientation(MediaItem::Orientation::Square)})}),
         ids("C03")},
        {"an any group of link conditions beside a text",
         all({any({tags({}, Node::TagMode::AnyOf, {beach}), Node::boolean(drone, BoolFilterState::Yes)}),
              text("sun")}),
         ids("C02")},
        {"only negations", all({tags({}, Node::TagMode::NoneOf, {calm}), Node::boolean(drone, BoolFilterState::NotSet)}),
         ids("C03 C10 C05 C07 C08 C09 C11 C12")},
        {"a text not scored yet beside a tag", all({text("later"), tags({}, Node::TagMode::AnyOf, {beta})}),
         ids("C02 C05")},
        {"an empty match empties the whole", all({tags({}, Node::TagMode::AnyOf, {calm}), text("nothing")}), {}},
    };
    // The reference: row, filter and order in a single SQL statement, its ids taken in the order
    // the database returns them.
    const auto wholeStatement = [&](const SidebarSelection &row, const ClipSortOrder &order, const FilterNode &filter) {
        return db().read([&](Connection &c) {
            QStringList out;
            Statement statement = ClipQuery::listingStatement(row, order, ActiveFilters{filter}, scorer).prepare(c);
            while (statement.step())
                out.append(statement.text(0));
            return out;
        });
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Checked first against fixed ids, since the comparison below would not notice a mistake
        // that both ways of listing make.
        EXPECT_EQ(db().read([&](Connection &connection) {
            return ClipQuery::listingIds(SidebarSelection::shelf(Shelf::All), kImportedAsc, ActiveFilters{c.filter},
                                         scorer, connection);
        }),
                  c.onAllByImport);
        // Eight rows by five orders give forty comparisons for each filter. The trace gives the
        // positions in rows and orders, counted from 0.
        for (std::size_t r = 0; r < std::size(rows); ++r) {
            const SidebarSelection &row = rows[r];
            for (std::size_t o = 0; o < std::size(orders); ++o) {
                const ClipSortOrder &order = orders[o];
                SCOPED_TRACE("row " + std::to_string(r) + ", order " + std::to_string(o));
                const QStringList listed = db().read([&](Connection &connection) {
                    return ClipQuery::listingIds(row, order, ActiveFilters{c.filter}, scorer, connection);
                });
                EXPECT_EQ(listed, wholeStatement(row, order, c.filter));
            }
        }
    }
}

TEST_P(ClipQueryListingTest, ALibraryWithoutScalesHasNoRatings)
{
    // Without a scale property there is no primary scale, so the cache paths are filled with no
    // rating field; all the clips must still be listed.
    db().write([](Connection &c) { c.execute(QStringLiteral("DELETE FROM field WHERE type = 'scale'")); });
    const ClipQuery::Listing listing = load(SidebarSelection::shelf(Shelf::All), kImportedAsc);
    EXPECT_EQ(listing.entries.size(), 12);
    EXPECT_TRUE(listing.ratingByClip.isEmpty());
    // No tag has the id 9999: an unknown tag lists nothing and does not fail.
    EXPECT_TRUE(load(SidebarSelection::tag(9999), kImportedAsc).entries.isEmpty());
}

TEST_P(ClipQueryListingTest, ClipEntriesFollowTheGivenOrder)
{
    // The result follows the given list and not the table: an unknown id leaves no gap, and an id
    // given twice gives two entries. The split read test relies on this when it takes
    // clipEntries() as its reference.
    const auto entryIds = [&](const QStringList &given) {
        const QList<LibraryEntry> entries =
            db().read([&](Connection &c) { return ClipQuery::clipEntries(given, c); });
        QStringList out;
        for (const LibraryEntry &e : entries)
            out.append(e.clip.id);
        return out;
    };
    EXPECT_EQ(entryIds(ids("C02 C01")), ids("C02 C01"));
    EXPECT_EQ(entryIds(ids("C09 MISSING C03")), ids("C09 C03"));
    EXPECT_EQ(entryIds(ids("C05 C05")), ids("C05 C05"));
    EXPECT_TRUE(entryIds({}).isEmpty());
}

TEST_P(ClipQueryListingTest, EntriesReadAsTheRecordLayerReadsThem)
{
    // Every field set, and dates stored in the forms other writers use.
    MediaItem full;
    full.id = QStringLiteral("FULL");
    full.filename = QStringLiteral("Füße.mov");
    full.relativePath = QStringLiteral("F/FULL.mov");
    full.fileHash = QStringLiteral("abc");
    // Too large for 32 bits, so a narrowed read would show.
    full.fileSize = 123456789012;
    full.width = 3840;
    full.height = 2160;
    full.durationSeconds = 12.345;
    full.capturedAt = utc("2023-07-01 12:34:56").addMSecs(789);
    full.importedAt = utc("2024-02-29 23:59:59");
    full.description = QStringLiteral("line one\nline two");
    full.name = QStringLiteral("Ünïcode");
    full.cameraMake = QStringLiteral("Apple");
    full.cameraModel = QStringLiteral("iPhone 15 Pro");
    full.lensModel = QString(QLatin1String(""));
    full.videoCodec = QStringLiteral("HEVC");
    full.frameRate = 29.97;
    full.sourceItemId = QStringLiteral("C01");
    full.isHDR = true;
    full.audioChannels = 2;
    full.audioSpatial = false;
    full.status = QStringLiteral("archive");
    full.aiState = QStringLiteral("queued");
    full.aiError = QStringLiteral("boom");
    db().write([&](Connection &c) {
        full.insert(c);
        // The first form has a T, a Z and one digit of fraction, and .5 must be read as 500 ms,
        // not 5. The second has a space and no fraction.
        c.execute(QStringLiteral("UPDATE mediaItem SET capturedAt = '2023-07-01T12:34:56.5Z', "
                                 "importedAt = '2024-03-01 10:00:00' WHERE id = 'C02'"));
    });
    // Both have index 1, so the start time decides: a at 1.5 comes before b at 3, though it is
    // added later.
    addHighlight(QStringLiteral("FULL"), QStringLiteral("b"), 3, 4, 1);
    addHighlight(QStringLiteral("FULL"), QStringLiteral("a"), 1.5, 2.25, 1);

    db().read([&](Connection &c) {
        // C02 brings the other date forms, and C04 has neither a size nor a capture date, so NULLs
        // are read beside the filled columns of FULL.
        const QStringList ids{QStringLiteral("FULL"), QStringLiteral("C02"), QStringLiteral("C04")};
        const QList<LibraryEntry> entries = ClipQuery::clipEntries(ids, c);
        ASSERT_EQ(entries.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Compared with the record layer's own single reads, then below with the object that
            // was written, in case both readers make the same mistake.
            EXPECT_EQ(entries[i].clip, MediaItem::fetchOne(c, ids[i]).value()) << ids[i].toStdString();
            EXPECT_EQ(entries[i].highlights,
                      Highlight::fetch(c, QStringLiteral("WHERE clipId = ? ORDER BY sortIndex, inSeconds"), ids[i]))
                << ids[i].toStdString();
        }
        EXPECT_EQ(entries[0].clip, full);
        EXPECT_EQ(entries[1].clip.capturedAt, utc("2023-07-01 12:34:56").addMSecs(500));
    });
}

TEST_P(ClipQueryListingTest, ADamagedRowFailsTheWholeListing)
{
    // A date that is no date in a required column: the read refuses it
    // rather than returning a plausible record.
    db().write([](Connection &c) {
        c.execute(QStringLiteral("UPDATE mediaItem SET importedAt = 'soon' WHERE id = 'C03'"));
    });
    // One bad date among twelve clips must reach the caller as a DatabaseError on each path. The
    // cache paths read every clip while filling the cache, so they meet the row even before the
    // listing is asked for.
    EXPECT_THROW(load(SidebarSelection::shelf(Shelf::All), kImportedAsc), DatabaseError);
}

std::string listingPathName(Path path)
{
    // In the order of the Path values, which index this array. A new path needs its name at the
    // same position, or tests carry a wrong name or the index runs past the end.
    static const char *const kNames[] = {"Database", "Split", "SplitNoneLent", "Cache", "CacheAfterSplit"};
    return kNames[int(path)];
}

// Runs each TEST_P test five times, once per path. The path's name becomes the end of the test's
// name, so a failure shows which way of reading broke; googletest allows only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(EveryPath, ClipQueryListingTest,
                         ::testing::Values(Path::Database, Path::Split, Path::SplitNoneLent, Path::Cache,
                                           Path::CacheAfterSplit),
                         [](const ::testing::TestParamInfo<Path> &info) { return listingPathName(info.param); });

} // namespace
} // namespace frondel::test
