// The Ask card's rules as pure functions, the card in each state offscreen
// with a fake planner, the panel's geometry on a resized window, and the
// tag-with-AI confirmation of the nothing-tagged advice.
#include "Harness/AppTestFixture.h"
#include "Harness/BrowserStateFixture.h"
#include "Harness/ClipCountsWait.h"
#include "Harness/FakeAsk.h"
#include "Harness/ModelValues.h"

#include "Search/Ask/SearchPlannerError.h"
#include "Store/AIDraftConfirmation.h"
#include "Support/AppDefaults.h"
#include "Views/Ask/AskCard.h"
#include "Views/Ask/AskCardRules.h"
#include "Views/Ask/AskField.h"
#include "Views/Ask/AskPanelPresenter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace frondel::test {
namespace {

using namespace std::chrono_literals;
using AskCardRules::KeyHint;

// Checks how the card turns tag counts into three example sentences. The first joins the top tag
// of each property in field order, the second uses the second of those tags if there is one, and
// the third uses the first again.
TEST(AskCardRulesTest, ExamplesComeFromTheMostUsedTagOfEachSelectProperty)
{
    // Drone is a Boolean and has no tags, so it never adds a word to an example, although it sits
    // between Place and Shot.
    const QList<Field> fields{field(1, "Place"), field(2, "Drone", FieldType::Boolean),
                              field(3, "Shot", FieldType::SingleSelect), field(4, "Mood")};
    // The arguments are tag id, field id and name: 10 and 11 belong to Place (1), 30 and 31 to
    // Shot (3), 40 to Mood (4).
    const QList<FieldOption> tags{tag(10, 1, "Beach"), tag(11, 1, "City"), tag(30, 3, "Wide"),
                                  tag(31, 3, "Close"), tag(40, 4, "Calm")};
    struct Case
    {
        // Keyed by tag id. A tag that is absent or counted 0 is treated as unused.
        QHash<qint64, int> counts;
        QStringList expected;
    };
    // In the last case Beach and City tie at 3 and Beach is listed first, Close has 1 against none
    // for Wide, and Calm has 9. Calm still comes last, because counts choose within a property and
    // not between properties. With City alone, the second example falls back to City.
    const Case cases[] = {
        {{}, AskCardRules::genericExamples()},
        {{{10, 0}, {30, 0}}, AskCardRules::genericExamples()},
        {{{11, 2}},
         {"City", "City from this week, portrait", "City, longest first, as a table"}},
        // Equal counts: the tag listed first wins.
        {{{10, 3}, {11, 3}, {31, 1}, {40, 9}},
         {"Beach, Close, Calm", "Close from this week, portrait", "Beach, longest first, as a table"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AskCardRules::examples(fields, tags, c.counts), c.expected) << c.expected.join(" / ").toStdString();
    // The cases above compare the generic examples only with themselves, so their wording is
    // pinned here.
    EXPECT_EQ(AskCardRules::genericExamples(),
              QStringList({"clips from this week, portrait", "the longest clips, as a table",
                           "clips from last month, newest first"}));
}

// Browsing is a pure step function: the caller passes in the state, the rows and the draft, and
// has to store the state and text that come back. The trace records the highlighted row and the
// draft after each press, so a single comparison covers the whole walk.
TEST(AskCardRulesTest, ArrowKeysWalkTheRowsAndRestoreTheTypedTextPastEitherEnd)
{
    const QStringList rows{"one", "two", "three"};
    AskCardRules::Browsing state;
    QString draft = QStringLiteral("typed");
    QStringList trace;
    const auto press = [&](int step) {
        // The draft goes in with each step because leaving the typed text for a row has to save
        // it. The first press stores "typed", which the second press gives back.
        const AskCardRules::Move m = AskCardRules::move(step, state, rows, false, draft);
        if (!m.handled) {
            trace << QStringLiteral("-");
            return;
        }
        state = m.browsing;
        // The text is optional: the draft is overwritten only when the move supplies a
        // replacement.
        if (m.text)
            draft = *m.text;
        trace << (state.highlighted ? QString::number(*state.highlighted) : QStringLiteral("none")) + u':' + draft;
    };
    press(-1); // Up with nothing chosen: the last row
    press(+1); // Down on the last row: back to the typed text
    press(+1); // a further Down starts at the first row
    press(+1);
    draft = QStringLiteral("two edited"); // typing forgets the saved text
    // An empty state stands for what typing does. Without this reset the last Up would bring back
    // "typed" instead of "two edited".
    state = {};
    press(+1);
    press(-1); // Up on the first row: the edited text comes back
    EXPECT_EQ(trace.join(" | ").toStdString(),
              "2:three | none:typed | 0:one | 1:two | 0:one | none:two edited");

    EXPECT_FALSE(AskCardRules::move(+1, {}, rows, true, draft).handled) << "blocked while asking or with a note";
    // With no rows there is nothing to highlight, so the move reports itself unhandled.
    EXPECT_FALSE(AskCardRules::move(+1, {}, {}, false, draft).handled);
}

TEST(AskCardRulesTest, KeyHintsAndTextsFollowTheState)
{
    using Hints = QList<KeyHint>;
    // The first flag wins over the rest: while asking, only the cancel hint is left, even with a
    // draft present.
    EXPECT_EQ(AskCardRules::keyHints(true, false, true, "x"), (Hints{{"esc", "cancel"}}));
    // The second flag, for an applied answer, gives one line of text with an empty key, as no key
    // is offered in that state.
    EXPECT_EQ(AskCardRules::keyHints(false, true, true, "x"), (Hints{{"", QStringLiteral(u"opening in All Clips\u2026")}}));
    EXPECT_EQ(AskCardRules::keyHints(false, false, true, ""),
              (Hints{{QStringLiteral(u"\u2191\u2193"), "recent"}, {QStringLiteral(u"\u21B5"), "ask"}, {"esc", "close"}}));
    // A single space already counts as typed text here. The hints test for an empty string without
    // trimming, so Escape offers to clear the space before it offers to close.
    EXPECT_EQ(AskCardRules::keyHints(false, false, true, " "),
              (Hints{{QStringLiteral(u"\u2191\u2193"), "recent"}, {QStringLiteral(u"\u21B5"), "ask this"}, {"esc", "clear"}}));

    struct Counts
    {
        int clips, described;
        QHash<qint64, int> byTag;
        bool expected;
    };
    // The advice is due only if there are clips, none is described and no tag is in use. A tag
    // counted 0 does not prevent it, so {3, 0, {{1, 0}}} is true, while one description or a tag
    // on 2 clips makes it false.
    const Counts counts[] = {
        {0, 0, {}, false}, {1, 0, {}, true}, {3, 0, {{1, 0}}, true}, {3, 1, {}, false}, {3, 0, {{1, 2}}, false}};
    for (const Counts &c : counts)
        EXPECT_EQ(AskCardRules::nothingTagged(c.clips, c.described, c.byTag), c.expected) << c.clips << c.described;

    // One clip takes "clip has" and four take "clips have", so both the noun and the verb depend
    // on the count.
    EXPECT_EQ(AskCardRules::nothingTaggedAdvice(1),
              "Nothing to ask about yet. Ask finds clips by their tags and descriptions, and none of your 1 clip has "
              "them.");
    EXPECT_TRUE(AskCardRules::nothingTaggedAdvice(4).endsWith("your 4 clips have them."));
    EXPECT_EQ(AskCardRules::tagButtonTitle(1), "Tag 1 clip with AI");
    EXPECT_EQ(AskCardRules::tagButtonTitle(3), "Tag 3 clips with AI");
    // Spaces and line breaks around the sentence are trimmed before it is quoted.
    EXPECT_EQ(AskCardRules::askingLine(" \n dogs \n"), QStringLiteral(u"Asking about \u201Cdogs\u201D\u2026"));
}

// Pins the button order as well as the wording, since an answer to the alert is a button index: 0
// tags and 1 cancels. The card test further down answers with these indices.
TEST(AIDraftConfirmationTest, TitleMessageAndButtons)
{
    // The second argument says whether existing values would be replaced. It adds the warning, and
    // with false the message stays empty.
    const Alerts::Alert one = AIDraftConfirmation::alert(1, true);
    EXPECT_EQ(one.title, "Tag this clip with AI?");
    EXPECT_EQ(one.message,
              "Tagging with AI will replace the highlights and all the properties except the ones marked as manual.");
    ASSERT_EQ(one.buttons.size(), 2);
    EXPECT_EQ(one.buttons[0].title, "Tag with AI");
    EXPECT_EQ(one.buttons[0].role, Alerts::Role::Destructive);
    EXPECT_EQ(one.buttons[1].title, "Cancel");
    EXPECT_EQ(one.cancelIndex(), 1);
    const Alerts::Alert many = AIDraftConfirmation::alert(4, false);
    EXPECT_EQ(many.title, "Tag 4 clips with AI?");
    EXPECT_EQ(many.message, "");
}

// The card and the panel over a real window on the fixture library.
class AskCardTest : public BrowserStateFixture
{
protected:
    // Order matters here: the saved history goes before the browser exists, so that each test
    // starts with no recent questions, and the store needs its embedder and planner in the options
    // when it is built.
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        AppDefaults::remove(QString::fromLatin1(BrowserState::kAskHistoryKey));
        Alerts::install(&alerts);
        auto scripted = std::make_unique<ScriptedEmbedder>();
        // The plain pointer is taken before the move. Ownership passes to the options and then on
        // to the store, and the fixture keeps only this view of it.
        embedder = scripted.get();
        planner = std::make_shared<FakeSearchPlanner>();
        LibraryStore::Options options;
        options.embedder = std::move(scripted);
        // The planner is shared, so a test can still read its requests and give answers after the
        // store has it.
        options.planner = planner;
        store = std::make_unique<LibraryStore>(std::move(options));
        openFixtureLibrary();
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        browser = new BrowserState(*store, std::nullopt, window.get());
        // The examples and the nothing-tagged advice depend on counts, so no test starts before
        // they have arrived.
        waitForCounts(*browser);
    }
    // The window goes first and takes the browser with it, while the store the browser refers to
    // is still alive. Deferred deletions are then run by hand, and the alerts are uninstalled
    // before the member they point to is destroyed.
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Alerts::install(nullptr);
        BrowserStateFixture::TearDown();
    }

    // Answers holds the button indices to reply with, and shown records the alerts that were
    // raised.
    FakeAlerts alerts;
    std::shared_ptr<FakeSearchPlanner> planner;
    std::unique_ptr<QWidget> window;
    BrowserState *browser = nullptr; // child of the window
};

// Walks one card through idle, typed, asking, failed, applied and reopened. The steps build on
// each other: the planner answers only when told to, and the history row at the end comes from the
// questions asked before it.
TEST_F(AskCardTest, TheCardShowsEachStateOfTheAsk)
{
    FakeAskPanelHost host;
    InstalledAskPanelHost installed(host);
    AskCard card(*store, *browser);
    card.show();
    // Idle: the hint and the examples from the library's tags.
    EXPECT_TRUE(card.statusText().startsWith("Tags, dates, orientation")) << card.statusText().toStdString();
    EXPECT_TRUE(card.statusText().contains("- Beach, longest first, as a table"));
    EXPECT_FALSE(card.statusText().contains("Recent"));
    EXPECT_EQ(card.hintsText(), QStringLiteral(u"\u2191\u2193 recent, \u21B5 ask, esc close"));

    QTest::keyClicks(card.field(), "drone");
    // The field writes to the browser's draft, which is what the card reads back. Later steps set
    // that draft directly instead of typing.
    EXPECT_EQ(browser->askDraft().text(), "drone");
    EXPECT_EQ(card.hintsText(), QStringLiteral(u"\u2191\u2193 recent, \u21B5 ask this, esc clear"));

    // Asking.
    QTest::keyClick(card.field(), Qt::Key_Return);
    ASSERT_EQ(planner->requests.size(), 1);
    EXPECT_EQ(planner->requests[0].sentence, "drone");
    EXPECT_FALSE(card.field()->isEnabled());
    EXPECT_EQ(card.statusText(), QStringLiteral(u"Asking about \u201Cdrone\u201D\u2026"));
    EXPECT_EQ(card.hintsText(), "esc cancel");

    // Failed: the note, the meaning button, one shake per new note; the
    // arrow keys do nothing.
    planner->fail(SearchPlannerError::badResponse("no message in the reply"));
    EXPECT_EQ(card.statusText(),
              "The model's answer couldn't be read: no message in the reply\nSearch by meaning instead");
    EXPECT_EQ(host.calls.count("shake"), 1);
    // Browsing is refused while a note is showing, so an arrow key cannot replace the failed
    // question.
    EXPECT_FALSE(card.browse(+1));
    browser->ask("drone");
    planner->fail(SearchPlannerError::badResponse("no message in the reply"));
    // The second failure has exactly the same text as the first, yet it shakes again: a new note
    // counts even if its words are equal.
    EXPECT_EQ(host.calls.count("shake"), 2);
    browser->askDraft().setText("  ");
    // A draft of only spaces leaves nothing to search for by meaning, so the button goes and the
    // note stays.
    EXPECT_EQ(card.statusText(), "The model's answer couldn't be read: no message in the reply");

    // Applied: the summary; the field is off.
    browser->askDraft().setText("drone");
    browser->ask("drone");
    planner->answer(SearchPlan::parse(R"({"layout": "table"})"));
    EXPECT_EQ(card.statusText(), "as a table");
    EXPECT_EQ(card.hintsText(), QStringLiteral(u"opening in All Clips\u2026"));
    EXPECT_FALSE(card.field()->isEnabled());

    // Reopened: the history rows, browsed with the arrows.
    browser->closeAskBar();
    browser->setShowAskBar(true);
    // Closing and reopening clears the applied summary, and the question asked earlier now shows
    // under Recent.
    EXPECT_TRUE(card.statusText().contains("\nRecent\n- drone")) << card.statusText().toStdString();
    QTest::keyClick(card.field(), Qt::Key_Down);
    EXPECT_EQ(card.field()->text(), "drone");
    // The marker "> " replaces "- " on the highlighted row.
    EXPECT_TRUE(card.statusText().contains("\n> drone"));
    // Every height change was told to the panel.
    EXPECT_TRUE(std::any_of(host.calls.cbegin(), host.calls.cend(),
                            [](const QString &call) { return call.startsWith("resize"); }));
}

// Uses the real presenter in a 1000 by 700 window. The card is 680 wide, so its left edge is (1000
// - 680) / 2 = 160, and after the resize to 1200 it is (1200 - 680) / 2 = 260. The top stays at 96
// throughout.
TEST_F(AskCardTest, ThePanelCentresTheCardBelowTheContentTopAndFollowsTheWindow)
{
    AskPanelPresenter presenter;
    InstalledAskPanelHost installed(presenter);
    window->show();
    browser->setShowAskBar(true);
    ASSERT_NE(presenter.card(), nullptr);
    ASSERT_EQ(presenter.parentWindow(), window.get());
    // Geometry is animated, so the animations are brought to their end before positions are
    // compared.
    presenter.finishAnimations();
    EXPECT_EQ(presenter.backdrop()->geometry(), QRect(0, 0, 1000, 700));
    EXPECT_EQ(presenter.card()->geometry().topLeft(), QPoint(160, 96));
    EXPECT_EQ(presenter.card()->width(), 680);
    EXPECT_GE(presenter.card()->height(), 120);

    // A second browser cannot take the panel.
    BrowserState other(*store, std::nullopt, window.get());
    other.setShowAskBar(true);
    EXPECT_EQ(presenter.card()->geometry().topLeft(), QPoint(160, 96));

    window->resize(1200, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter.backdrop()->geometry(), QRect(0, 0, 1200, 800));
    EXPECT_EQ(presenter.card()->geometry().topLeft(), QPoint(260, 96));

    // Heights: never below 120, changes of half a pixel or less ignored,
    // the top edge kept.
    presenter.resize(100);
    // The target is where the animation is heading, so it can be checked without finishing it. The
    // requested 100 is raised to 120.
    EXPECT_EQ(presenter.cardTarget(), QRect(260, 96, 680, 120));
    presenter.resize(400);
    presenter.finishAnimations();
    EXPECT_EQ(presenter.card()->geometry(), QRect(260, 96, 680, 400));
    // A difference of 0.4 from 400 is ignored, while 0.6 passes the half-pixel limit and rounds to
    // 401.
    presenter.resize(400.4);
    EXPECT_EQ(presenter.cardTarget().height(), 400);
    presenter.resize(400.6);
    EXPECT_EQ(presenter.cardTarget(), QRect(260, 96, 680, 401));

    // The shake: six steps, ending where it began.
    ManualScheduler &clock = scheduler;
    presenter.finishAnimations();
    presenter.shake();
    // Advancing by nothing runs what is already due, which is the first step: 9 pixels left of
    // 260, so 251. The following 200 ms cover the other steps.
    clock.advance(0ms);
    EXPECT_EQ(presenter.card()->x(), 251);
    clock.advance(200ms);
    EXPECT_EQ(presenter.card()->pos(), QPoint(260, 96));

    // A click on the backdrop while asking keeps the panel; the next closes.
    browser->ask("wide");
    // The planner has not answered, so the ask is still running and this click only cancels it.
    QTest::mouseClick(presenter.backdrop(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(browser->showAskBar());
    EXPECT_FALSE(browser->isAsking());
    QTest::mouseClick(presenter.backdrop(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(browser->showAskBar());
    EXPECT_EQ(presenter.backdrop(), nullptr);

    // Closing the window closes the bar.
    browser->setShowAskBar(true);
    ASSERT_NE(presenter.card(), nullptr);
    window->close();
    EXPECT_FALSE(browser->showAskBar());
    EXPECT_EQ(presenter.card(), nullptr);
}

// Follows the tag button through a cancelled and an accepted confirmation. Cancel must leave the
// queue empty and the bar open, while accepting queues the clips and closes the bar.
TEST_F(AskCardTest, TaggingEverythingWithAIAsksBeforeReplacingWhatClipsHold)
{
    FakeAskPanelHost host;
    InstalledAskPanelHost installed(host);
    // Nothing described or tagged; names remain, so tagging would replace.
    execute("DELETE FROM mediaFieldOption");
    execute("UPDATE mediaItem SET description = ''");
    // The rows were changed by SQL behind the store's back, so the counts in both the store and
    // the browser are reloaded and awaited before the card is built.
    store->reloadClipCounts();
    browser->reloadCounts();
    waitForCounts(*browser);
    ASSERT_TRUE(test::waitForClipCounts(*store));
    browser->setShowAskBar(true);
    AskCard card(*store, *browser);
    EXPECT_TRUE(card.statusText().startsWith("Nothing to ask about yet.")) << card.statusText().toStdString();
    // The two numbers differ on purpose: the advice counts all 6 clips, the button only the 5 it
    // would tag. The alert and the queue must agree with the button.
    EXPECT_TRUE(card.statusText().endsWith("none of your 6 clips have them.\nTag 5 clips with AI"))
        << card.statusText().toStdString();
    QPushButton *tag = nullptr;
    for (QPushButton *b : card.findChildren<QPushButton *>())
        if (b->text() == "Tag 5 clips with AI")
            tag = b;
    ASSERT_NE(tag, nullptr);

    alerts.answers.push_back(1); // Cancel
    tag->click();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Tag 5 clips with AI?");
    EXPECT_TRUE(store->clipIDs(FilterNode::AIStatusFilter::Pending).isEmpty()) << "nothing queued";
    EXPECT_TRUE(browser->showAskBar());

    alerts.answers.push_back(0); // Tag with AI
    tag->click();
    // Work may already have begun on a queued clip, so pending and in progress are added together
    // instead of expecting 5 pending.
    EXPECT_EQ(store->clipIDs(FilterNode::AIStatusFilter::Pending).size()
                  + store->clipIDs(FilterNode::AIStatusFilter::InProgress).size(),
              5);
    EXPECT_FALSE(browser->showAskBar());
}

TEST_F(AskCardTest, TheAskFieldOpensTheBarAndNeedsALibrary)
{
    FakeAskPanelHost host;
    InstalledAskPanelHost installed(host);
    AskField field(*store, *browser);
    EXPECT_TRUE(field.isEnabled());
    EXPECT_EQ(field.toolTip(), "Describe the clips you want in a sentence (Ctrl+K)");
    EXPECT_EQ(field.text(), "Ask for clips");
    // The field is never shown, so it gets a size by hand to make its centre a sensible place to
    // click.
    field.resize(field.sizeHint());
    QTest::mouseClick(&field, Qt::LeftButton, {}, field.rect().center());
    EXPECT_TRUE(browser->showAskBar());
    EXPECT_EQ(host.calls, QStringList{"present"});
    store->close();
    EXPECT_FALSE(field.isEnabled());
}

} // namespace
} // namespace frondel::test
