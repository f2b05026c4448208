// The Ask flow of a browser window with a fake planner, a fake panel host
// and the manual clock, on the six-clip fixture library.
#include "Harness/BrowserStateFixture.h"
#include "Harness/FakeAsk.h"

#include "AI/QuilletError.h"
#include "Search/Ask/SearchPlannerError.h"
#include "Support/AppDefaults.h"

namespace frondel::test {
namespace {

using namespace std::chrono_literals;
using AskClose = BrowserState::AskClose;

// Builds what a plan comes to without going through the planner. A layout or sort left out stands
// for a sentence that did not mention it, and then the browser chooses.
SearchPlan::Outcome outcome(QList<FilterNode> filters, std::optional<BrowserLayout> layout = std::nullopt,
                            std::optional<ClipSortOrder> sort = std::nullopt)
{
    return SearchPlan::Outcome{std::move(filters), layout, sort};
}

// Goes through the real parser, so the tests that use it cover the way from the model's JSON to
// the window.
SearchPlan planWith(const char *json) { return SearchPlan::parse(QString::fromUtf8(json)); }

// The planner answers when a test tells it to, through answer() or fail(), and delays pass when
// the test advances the clock. That way a test can look at the window between the question, the
// answer and the closing of the bar.
class BrowserStateAskTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        // The history is stored in the app's defaults and not in the library, so without this the
        // sentences of an earlier test would still be there.
        AppDefaults::remove(QString::fromLatin1(BrowserState::kAskHistoryKey));
        auto scripted = std::make_unique<ScriptedEmbedder>();
        // The plain pointer is taken before the embedder moves into the options, as the store owns
        // it from then on.
        embedder = scripted.get();
        planner = std::make_shared<FakeSearchPlanner>();
        LibraryStore::Options options;
        options.embedder = std::move(scripted);
        // Shared with the store, so the test can go on answering requests through its own pointer.
        options.planner = planner;
        // Takes the place of the base fixture's store, and must come before the library is opened,
        // since the library has to open in the store that has the fakes.
        store = std::make_unique<LibraryStore>(std::move(options));
        openFixtureLibrary();
    }

    // Opens the bar, asks, and answers with `plan`.
    BrowserState &askAndAnswer(BrowserState &browser, const QString &sentence, const SearchPlan &plan = {})
    {
        browser.setShowAskBar(true);
        browser.ask(sentence);
        // Until this call the request is still running. The default plan is empty, which makes the
        // window search for the sentence by meaning, so it counts as a successful Ask and enters
        // the history.
        planner->answer(plan);
        return browser;
    }

    // Declared before `installed`, which refers to it. Members are destroyed in reverse order, so
    // the host outlives its installation.
    FakeAskPanelHost host;
    InstalledAskPanelHost installed{host};
    std::shared_ptr<FakeSearchPlanner> planner;
};

TEST_F(BrowserStateAskTest, TheStoreAlwaysOffersAPlanner)
{
    EXPECT_EQ(store->searchPlanner(), planner.get());
    // A store made without options has to bring a planner of its own, so callers need not expect
    // null.
    LibraryStore plain;
    EXPECT_NE(plain.searchPlanner(), nullptr);
}

TEST_F(BrowserStateAskTest, AskSendsTheTrimmedSentenceWithTheSidebarCounts)
{
    BrowserState &browser = addBrowser();
    // Only blanks and a newline: nothing is left after trimming, so no request is sent and the
    // window does not start to wait.
    browser.ask(QStringLiteral(" \n "));
    EXPECT_TRUE(planner->requests.isEmpty());
    EXPECT_FALSE(browser.isAsking());

    browser.ask(QStringLiteral("  Beach clips \n"));
    ASSERT_EQ(planner->requests.size(), 1);
    EXPECT_TRUE(browser.isAsking());
    const FakeSearchPlanner::Request &request = planner->requests.first();
    EXPECT_EQ(request.sentence, "Beach clips");
    // Tags no clip carries are not offered; Beach is on two clips.
    ASSERT_FALSE(request.schema.properties.isEmpty());
    EXPECT_EQ(request.schema.properties.first().name, "Places");
    EXPECT_EQ(request.schema.properties.first().options.first().name, "Beach");
    EXPECT_EQ(request.schema.properties.first().options.first().count, 2);
    // The date given to the model comes from the manual clock, which keeps the request the same on
    // each run.
    EXPECT_EQ(request.schema.today, scheduler.now());
}

TEST_F(BrowserStateAskTest, HistoryKeepsFiveSentencesNewestFirstAndIgnoresCaseWhenRemembering)
{
    BrowserState &browser = addBrowser();
    askAndAnswer(browser, QStringLiteral("Drone Shots"));
    // The same sentence in another case replaces the old entry instead of joining it, and the
    // newer spelling is kept.
    askAndAnswer(browser, QStringLiteral("drone shots"));
    EXPECT_EQ(browser.askHistory(), QStringList{"drone shots"});

    // A failed Ask is not remembered; its meaning search instead is.
    browser.setShowAskBar(true);
    browser.ask(QStringLiteral("failing"));
    planner->fail(SearchPlannerError::badResponse(QStringLiteral("x")));
    EXPECT_EQ(browser.askHistory(), QStringList{"drone shots"});
    // The sentence is trimmed here as well before it is remembered.
    browser.askByMeaning(QStringLiteral(" failing "));
    EXPECT_EQ(browser.askHistory(), QStringList({"failing", "drone shots"}));

    for (const char *sentence : {"one", "two", "three", "four", "five", "six"})
        askAndAnswer(browser, QString::fromLatin1(sentence));
    // Eight sentences have been remembered by now. The limit of five drops the oldest three:
    // "drone shots", "failing" and "one".
    EXPECT_EQ(browser.askHistory(), QStringList({"six", "five", "four", "three", "two"}));

    // Forgetting is exact: another case of the sentence stays.
    browser.remember(QStringLiteral("Drone Shots"));
    // Remembering "Drone Shots" pushed out "two", the fifth entry. The small-letter spelling then
    // matches none of the five, so nothing goes.
    browser.forget(QStringLiteral("drone shots"));
    EXPECT_EQ(browser.askHistory(), QStringList({"Drone Shots", "six", "five", "four", "three"}));

    // A single entry reads back after a restart (a new window reads the
    // stored list).
    const QStringList history = browser.askHistory();
    // Loops over a copy, because forget() changes the window's own list.
    for (const QString &sentence : history)
        if (sentence != u"six")
            browser.forget(sentence);
    EXPECT_EQ(addBrowser().askHistory(), QStringList{"six"});
    browser.forget(QStringLiteral("six"));
    EXPECT_EQ(addBrowser().askHistory(), QStringList());
}

// Each Esc takes one step back: first the running request, then the typed text, then the bar. A
// step that leaves the bar open returns Kept, and the one that closes it returns Closed, so the
// caller can tell whether to go on.
TEST_F(BrowserStateAskTest, EscStopsTheAskThenClearsTheTextThenCloses)
{
    BrowserState &browser = addBrowser();
    browser.setShowAskBar(true);
    EXPECT_EQ(host.calls, QStringList{"present"});
    EXPECT_EQ(host.presented, &browser);
    browser.askDraft().setText(QStringLiteral("wide shots"));
    browser.ask(browser.askDraft().text());

    EXPECT_EQ(browser.escapeAsk(), AskClose::Kept);
    EXPECT_FALSE(browser.isAsking());
    EXPECT_TRUE(planner->requests.last().aborted);
    // Stopping keeps the draft, so the sentence can be corrected and asked again.
    EXPECT_EQ(browser.askDraft().text(), "wide shots");
    // The cancelled Ask's late answer changes nothing.
    planner->answer(planWith(R"({"layout": "table"})"));
    EXPECT_FALSE(browser.askSummary());
    EXPECT_FALSE(browser.filters().predicate);

    EXPECT_EQ(browser.escapeAsk(), AskClose::Kept);
    EXPECT_EQ(browser.askDraft().text(), "");
    EXPECT_TRUE(browser.showAskBar());
    EXPECT_EQ(browser.escapeAsk(), AskClose::Closed);
    EXPECT_FALSE(browser.showAskBar());
    // The panel host hears of the bar opening and closing, but not of the two steps between.
    EXPECT_EQ(host.calls, QStringList({"present", "dismiss"}));

    // A click beside the card: stops a running Ask, then closes.
    browser.setShowAskBar(true);
    browser.ask(QStringLiteral("again"));
    // Unlike Esc, this has no step for the text: one call for the request, the next for the bar.
    EXPECT_EQ(browser.requestAskClose(), AskClose::Kept);
    EXPECT_TRUE(browser.showAskBar());
    EXPECT_EQ(browser.requestAskClose(), AskClose::Closed);
    EXPECT_FALSE(browser.showAskBar());
}

TEST_F(BrowserStateAskTest, ApplyChoosesTheShelfThenAddsTheEmptyMeaningConditionThenTheSort)
{
    BrowserState &browser = addBrowser();
    // Starts on a saved view with a table layout, so that the test can see the view's look being
    // replaced and not just left at its default.
    browser.setSidebarSelection(SidebarSelection::view(beachView));
    ASSERT_EQ(browser.layout(), BrowserLayout::Table);
    const FilterNode drone = FilterNode::boolean(this->drone, BoolFilterState::Yes);

    // From a saved view to the Library shelf, the view's filters and look
    // gone; an empty meaning condition joins; newest import first.
    browser.apply(outcome({drone}));
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    const FilterNode emptyMeaning =
        FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Meaning, QString());
    // The outcome's filters come first and the empty meaning condition last. Order counts, as the
    // conjunctions are compared child by child.
    EXPECT_EQ(browser.filters().predicate, FilterNode::conjunction({drone, emptyMeaning}));
    EXPECT_EQ(browser.layout(), BrowserLayout::Grid);
    EXPECT_EQ(browser.sortOrder(), ClipSortOrder::newestImportFirst());
    EXPECT_TRUE(browser.showFilterBuilder());
    EXPECT_EQ(listed(browser), "A") << "the Library shelf lists ready clips";

    // A status anywhere in the tree moves to the All shelf; the given sort
    // and layout win.
    const FilterNode nested = FilterNode::group(
        FilterNode::GroupOp::Any, {FilterNode::status(FilterNode::MatchOp::Equals, ClipStatus::Archive), drone});
    const ClipSortOrder byName{ClipSortKey::of(ClipSortKey::Kind::Name), true};
    // The status sits inside a group, so a look at the top level alone would miss it. On the
    // Library shelf, which lists ready clips, the archived ones it asks for could not appear.
    browser.apply(outcome({nested}, BrowserLayout::Table, byName));
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::shelf(Shelf::All));
    EXPECT_EQ(browser.layout(), BrowserLayout::Table);
    EXPECT_EQ(browser.sortOrder(), byName);
    // D and E join A here, and neither is on the Library shelf.
    EXPECT_EQ(listed(browser), "D A E");

    // A meaning text sorts by relevance.
    const FilterNode meaning =
        FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Meaning, QStringLiteral("sunset"));
    // The outcome already has a meaning condition, so no empty one is added and the predicate
    // holds just this child. The shelf goes back to Library, as no status is asked for any more.
    browser.apply(outcome({meaning}));
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(browser.filters().predicate, FilterNode::conjunction({meaning}));
    EXPECT_EQ(browser.sortOrder(), (ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Relevance), false}));
}

TEST_F(BrowserStateAskTest, ASuccessfulAskAppliesSummarisesAndClosesTheBarLater)
{
    // The window opens on the page of clip A. The result of an Ask is a list, which the page would
    // hide.
    BrowserState &browser = addBrowser(BrowserRequest{QUuid::createUuid(), Shelf::Library, std::nullopt,
                                                      QStringLiteral("A")});
    ASSERT_TRUE(browser.page());
    browser.setShowAskBar(true);
    browser.askDraft().setText(QStringLiteral("drone clips, as a table"));
    browser.ask(browser.askDraft().text());
    planner->answer(planWith(R"({"conditions": [{"kind": "yesno", "property": "drone", "value": true}],
                                 "layout": "table", "sort": {"by": "longest"}})"));
    EXPECT_FALSE(browser.page()) << "an applied Ask closes the page";
    EXPECT_FALSE(browser.isAsking());
    // The summary gives the conditions, then the sort, then the layout, whatever their order in
    // the JSON.
    EXPECT_EQ(browser.askSummary(), QStringLiteral("Drone: Yes · duration first · as a table"));
    EXPECT_EQ(browser.filterFromAsk(), QStringLiteral("drone clips, as a table"));
    EXPECT_EQ(browser.askHistory(), QStringList{"drone clips, as a table"});
    EXPECT_EQ(listed(browser), "A");

    // The bar closes 750 ms after the answer: at 749 ms it is still up, and one more millisecond
    // closes it. The pause leaves time to read the summary.
    scheduler.advance(749ms);
    EXPECT_TRUE(browser.showAskBar());
    scheduler.advance(1ms);
    EXPECT_FALSE(browser.showAskBar());
    EXPECT_EQ(browser.askDraft().text(), "");
    // The delayed close empties the draft but keeps the summary, which goes when the bar is next
    // opened.
    EXPECT_EQ(browser.askSummary(), QStringLiteral("Drone: Yes · duration first · as a table"));

    // Opening again clears the summary.
    browser.setShowAskBar(true);
    EXPECT_FALSE(browser.askSummary());
}

TEST_F(BrowserStateAskTest, ClosingOrAskingAgainWithinTheDelayCancelsTheClose)
{
    BrowserState &browser = addBrowser();
    askAndAnswer(browser, QStringLiteral("first"));
    // 300 ms into the 750 ms delay the second Ask starts. Had the first close stayed scheduled, it
    // would fall within the second that passes next and close the bar on a running request.
    scheduler.advance(300ms);
    browser.ask(QStringLiteral("second"));
    scheduler.advance(1s);
    EXPECT_TRUE(browser.showAskBar()) << "the new request keeps the bar open";
    EXPECT_TRUE(browser.isAsking());

    // This answer schedules a new close, and the bar is then closed by hand before it is due.
    planner->answer(SearchPlan{});
    browser.closeAskBar();
    const ActiveFilters applied = browser.filters();
    scheduler.advance(1s);
    EXPECT_EQ(browser.filters(), applied) << "closing keeps the applied filters";
    // The opened bar must outlast the close left from the previous answer, so closing by hand has
    // to cancel that one too.
    browser.setShowAskBar(true);
    scheduler.advance(1s);
    EXPECT_TRUE(browser.showAskBar()) << "the old close does not close a new opening";
    EXPECT_FALSE(browser.askSummary());
}

TEST_F(BrowserStateAskTest, AFailedAskLeavesTheFiltersAndShowsTheError)
{
    BrowserState &browser = addBrowser();
    // Set by hand before the Ask, to show that a failure leaves earlier filters in place and not
    // an empty set.
    const ActiveFilters mine{FilterNode::boolean(drone, BoolFilterState::No)};
    browser.setFilters(mine);
    browser.setShowAskBar(true);
    browser.ask(QStringLiteral("wide"));
    planner->fail(QuilletError::http(500, QStringLiteral("busy")));
    EXPECT_FALSE(browser.isAsking());
    // The note is the error's own description, so the text is compared with a like error and not
    // spelled out here.
    EXPECT_EQ(browser.askNote(), QuilletError::http(500, QStringLiteral("busy")).description());
    EXPECT_EQ(browser.filters(), mine);
    EXPECT_TRUE(browser.askHistory().isEmpty());
    // A second is longer than the 750 ms of a successful Ask, so no close was scheduled and the
    // note stays readable.
    scheduler.advance(1s);
    EXPECT_TRUE(browser.showAskBar());

    // The next Ask clears the note; reopening clears it too.
    browser.ask(QStringLiteral("wide"));
    // The note goes as soon as the next request starts, before its answer is known.
    EXPECT_FALSE(browser.askNote());
    planner->fail(SearchPlannerError::badResponse(QStringLiteral("no message in the reply")));
    EXPECT_EQ(browser.askNote(), QStringLiteral("The model's answer couldn't be read: no message in the reply"));
    browser.closeAskBar();
    browser.setShowAskBar(true);
    EXPECT_FALSE(browser.askNote());
}

TEST_F(BrowserStateAskTest, SummariesNameEachPartOfTheOutcome)
{
    BrowserState &browser = addBrowser();
    const auto meaning = [](const char *text) {
        return FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Meaning, QString::fromUtf8(text));
    };
    struct Case
    {
        SearchPlan::Outcome outcome;
        const char *expected;
    };
    // A blank meaning text counts as no condition, but one with words is quoted with its blanks as
    // they are. Parts are joined by a middle dot. A grid goes unmentioned, so with nothing else it
    // reads "Every clip". The direction of the sort does not show: one case passes false and the
    // other true, and both read "first".
    const Case cases[] = {
        {outcome({}), "Every clip"},
        {outcome({meaning(" \t ")}), "Every clip"},
        {outcome({meaning(" waves ")}), "about “ waves ”"},
        {outcome({}, BrowserLayout::Table), "as a table"},
        {outcome({}, BrowserLayout::Grid), "Every clip"},
        {outcome({FilterNode::tags(places, FilterNode::TagMode::AnyOf, {beach}), meaning("sea")}, std::nullopt,
                 ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Imported), false}),
         "Places: Beach · about “sea” · imported first"},
        {outcome({FilterNode::status(FilterNode::MatchOp::Differs, ClipStatus::Archive)}, BrowserLayout::Table,
                 ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Duration), true}),
         "Status is not Archived · duration first · as a table"},
    };
    // summary() is handed the outcome directly and nothing is applied, so the cases do not affect
    // one another.
    for (const Case &c : cases)
        EXPECT_EQ(browser.summary(c.outcome).toStdString(), c.expected);
}

TEST_F(BrowserStateAskTest, AnEmptyPlanSearchesTheWholeSentenceByMeaning)
{
    BrowserState &browser = addBrowser();
    // The parser drops a condition of unknown kind, which leaves this plan as empty as one without
    // conditions. The sentence is then searched for itself, trimmed, so the user still gets a
    // result.
    askAndAnswer(browser, QStringLiteral("  quiet forest  "), planWith(R"({"conditions": [{"kind": "nope"}]})"));
    EXPECT_EQ(browser.filters().predicate,
              FilterNode::conjunction({FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Meaning,
                                                        QStringLiteral("quiet forest"))}));
    EXPECT_EQ(browser.sortOrder().key.kind(), ClipSortKey::Kind::Relevance);
    EXPECT_EQ(browser.layout(), BrowserLayout::Grid);
    EXPECT_EQ(browser.askSummary(), QStringLiteral("about “quiet forest”"));

    // Only a table layout: the Library shelf with the empty meaning
    // condition, newest import first.
    askAndAnswer(browser, QStringLiteral("as a table"), planWith(R"({"layout": "table"})"));
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(browser.sortOrder(), ClipSortOrder::newestImportFirst());
    EXPECT_EQ(browser.layout(), BrowserLayout::Table);
    EXPECT_EQ(browser.askSummary(), QStringLiteral("as a table"));
}

} // namespace
} // namespace frondel::test
