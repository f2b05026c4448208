// The filter builder and its condition rows against a real browser state:
// one filter assignment per edit and none per refresh, the text commit's
// timing on the manual scheduler, pending text meeting other edits, and the
// value controls (tag chips, scale values, dates).
#include "Harness/BrowserStateFixture.h"

#include "Views/Browser/ConditionRow.h"
#include "Views/Browser/FilterBuilderView.h"
#include "Views/Common/MiniSpinner.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace frondel::test {
namespace {

using N = FilterNode;
using Path = FilterTreeEdit::Path;

// Each test works the real widgets with clicks and key presses, then reads the stored filter back
// from the browser, so what a row shows and what was written are checked apart. Time passes for
// the text commit only when a test advances the fixture's scheduler.
class FilterBuilderViewTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
        // The fixture hands back a reference, so this class keeps only a pointer and never deletes
        // the browser.
        browser = &addBrowser(BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    }
    void TearDown() override
    {
        // The builder was constructed on the store and the browser, so it has to go before the
        // base fixture tears its own state down. Leaving it to the member's destructor would be
        // too late, because that runs after TearDown.
        builder.reset();
        BrowserStateFixture::TearDown();
    }

    // The filter is set before the view exists, so the builder starts from it and a spy created
    // afterwards does not count this assignment. The view is shown because isVisible() is false
    // for children of a hidden parent. The returned reference holds until the next call or
    // TearDown.
    FilterBuilderView &makeBuilder(const std::optional<N> &predicate)
    {
        browser->setFilters(ActiveFilters{predicate});
        builder = std::make_unique<FilterBuilderView>(*store, *browser);
        builder->resize(900, 400);
        builder->show();
        return *builder;
    }

    // Picks an entry the way a user would. setCurrentIndex() does not emit activated(), which Qt
    // keeps for user choices, so it is emitted by hand. A failed assertion leaves only this
    // helper, and the calling test goes on.
    static void choose(QComboBox *box, const QString &title)
    {
        ASSERT_NE(box, nullptr);
        // findText() matches the whole title with case and gives -1 when there is none, which the
        // next check turns into a failure naming the title.
        const int index = box->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    // A live control of the row (replaced ones wait for deletion).
    template <typename T = QComboBox>
    static T *control(ConditionRow *row, const QString &name)
    {
        // A path without a row gives null here, and choose() then reports it as a failed assertion
        // instead of a crash.
        if (!row)
            return nullptr;
        // The listed widget is tested before its descendants because findChild() does not consider
        // the widget it is called on. The cast also passes over a widget with the right name but
        // another type.
        for (QWidget *w : row->controls()) {
            if (auto *hit = qobject_cast<T *>(w); hit && w->objectName() == name)
                return hit;
            if (T *inner = w->findChild<T *>(name))
                return inner;
        }
        return nullptr;
    }
    // A plain string literal selects this overload and looks for a combo box; other widget types
    // go through the template with a QString name.
    static QComboBox *control(ConditionRow *row, const char *name) { return control<QComboBox>(row, QString::fromLatin1(name)); }

    std::optional<N> predicate() const { return browser->filters().predicate; }
    static N prose(const char *text, N::TextMode mode = N::TextMode::Fuzzy)
    {
        return N::text(N::TextTarget::prose(), mode, QString::fromUtf8(text));
    }

    BrowserState *browser = nullptr;
    std::unique_ptr<FilterBuilderView> builder;
};

// The spy's signal count stands for the number of filter writes. The steps build on one another,
// so each path refers to the tree left by the steps before it and reordering them changes what the
// paths mean.
TEST_F(FilterBuilderViewTest, EveryEditIsOneAssignmentAndARefreshIsNone)
{
    const N status = N::status(N::MatchOp::Equals, ClipStatus::Ready);
    FilterBuilderView &view = makeBuilder(N::group(N::GroupOp::All, {status}));
    // Created after makeBuilder(), so the starting filter is not counted.
    QSignalSpy assignments(browser, &BrowserState::filtersChanged);

    struct Step
    {
        const char *what;
        // A function rather than a widget pointer, since the widgets at paths such as {2} exist
        // only after earlier steps have run. Each lookup happens when the step acts.
        std::function<void()> act;
    };
    // The root starts as one status row at {0}. The added condition becomes {1}, the added group
    // {2}, and the group nested in it {2, 1}, whose first row is {2, 1, 0}. Removing {2} at the
    // end leaves {0} and {1}.
    const Step steps[] = {
        {"add condition", [&] { view.addConditionButton({})->click(); }},
        {"add group", [&] { view.addGroupButton({})->click(); }},
        {"add nested group", [&] { view.addGroupButton({2})->click(); }},
        {"nested operator", [&] { choose(view.operatorPicker({2}), QStringLiteral("all")); }},
        {"root operator", [&] { choose(view.operatorPicker({}), QStringLiteral("any")); }},
        {"subject", [&] { choose(view.conditionRow({0})->subjectPicker(), QStringLiteral("Orientation")); }},
        {"value", [&] { choose(control(view.conditionRow({0}), "orientation"), QStringLiteral("is square")); }},
        {"remove nested row", [&] { view.conditionRow({2, 1, 0})->removeButton()->click(); }},
        {"remove group", [&] { view.removeGroupButton({2})->click(); }},
    };
    for (const Step &step : steps) {
        // The count is taken afresh for each step, so one step with a wrong number of writes does
        // not fail the steps after it.
        const int before = int(assignments.count());
        step.act();
        EXPECT_EQ(assignments.count(), before + 1) << step.what;
    }
    // Row {0} went from status to orientation, and {1} is still as it was added: a condition on
    // places with no tags chosen, which is the form a new condition starts in.
    EXPECT_EQ(predicate(), N::group(N::GroupOp::Any, {N::orientation(MediaItem::Orientation::Square),
                                                      N::tags(places, N::TagMode::AnyOf, {})}));

    // Refreshes (a catalog reload, a reload of the clips) write nothing.
    const int before = int(assignments.count());
    store->reloadCatalog();
    browser->reload();
    EXPECT_EQ(assignments.count(), before);
    ASSERT_NE(view.conditionRow({1}), nullptr);
    EXPECT_EQ(view.conditionRow({1})->subjectPicker()->currentText(), QStringLiteral("Places"));
}

// Covers the edges of the tree: no filter at all, a group with a single row, and a predicate that
// is one condition without a group around it.
TEST_F(FilterBuilderViewTest, AddingAndRemovingGroupsKeepsTheTreeShapes)
{
    FilterBuilderView &view = makeBuilder(std::nullopt);
    EXPECT_TRUE(view.emptyNote()->isVisible());
    // Without conditions there is no group to carry an operator, so the choice stores nothing and
    // the picker goes back to "all".
    choose(view.operatorPicker({}), QStringLiteral("any"));
    EXPECT_FALSE(predicate().has_value());
    EXPECT_EQ(view.operatorPicker({})->currentText(), QStringLiteral("all"));

    view.addGroupButton({})->click();
    // A new group is not empty: it holds one fresh condition and joins with "any". As there was no
    // filter yet, the first group also brings the "all" root that wraps it.
    const N fresh = N::tags(places, N::TagMode::AnyOf, {});
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {N::group(N::GroupOp::Any, {fresh})}));
    EXPECT_FALSE(view.emptyNote()->isVisible());
    ASSERT_NE(view.groupBox({0}), nullptr);
    ASSERT_NE(view.conditionRow({0, 0}), nullptr);
    // Removing the only row of the only group clears the filter.
    view.conditionRow({0, 0})->removeButton()->click();
    // The removal carries upwards: group {0} loses its last row, then the root loses its last
    // child, and the result is no predicate rather than an empty group.
    EXPECT_FALSE(predicate().has_value());
    EXPECT_EQ(view.groupBox({0}), nullptr);
    EXPECT_EQ(view.conditionRowCount(), 0);

    // A lone condition shows under "all" and is stored as a group once edited.
    browser->setFilters(ActiveFilters{N::orientation(MediaItem::Orientation::Portrait)});
    // The row answers to {0} as if a root group were there, although the stored predicate is the
    // orientation condition alone.
    ASSERT_NE(view.conditionRow({0}), nullptr);
    choose(control(view.conditionRow({0}), "orientation"), QStringLiteral("is landscape"));
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {N::orientation(MediaItem::Orientation::Landscape)}));
}

TEST_F(FilterBuilderViewTest, ABurstOfKeystrokesCommitsOnceAfterThePause)
{
    FilterBuilderView &view = makeBuilder(N::group(N::GroupOp::All, {prose("")}));
    // This pointer is used through several commits and reloads, so those must update the row in
    // place; a rebuilt row would leave it dangling. The last check looks the row up again because
    // the filter is replaced from outside first.
    ConditionRow *row = view.conditionRow({0});
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->textField(), nullptr);
    EXPECT_EQ(row->textField()->placeholderText(), QStringLiteral("words to find"));
    EXPECT_FALSE(browser->isSearching());
    QSignalSpy assignments(browser, &BrowserState::filtersChanged);

    QTest::keyClicks(row->textField(), QStringLiteral("sun"));
    // Searching begins with the keystroke, before any filter is written, so the spinner covers the
    // pause as well as the reload.
    EXPECT_TRUE(browser->isSearching());
    EXPECT_FALSE(row->spinner()->isHidden());
    // The three keys arrive without the scheduler moving, so the commit is due at 300 ms. At 299
    // nothing is written, and one more millisecond writes "sun" in a single assignment.
    scheduler.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(assignments.count(), 0);
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(assignments.count(), 1);
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {prose("sun")}));
    // The spinner turns until the list is published.
    waitForReload(*browser);
    EXPECT_FALSE(browser->isSearching());
    EXPECT_TRUE(row->spinner()->isHidden());

    // Return commits at once, and nothing follows.
    QTest::keyClicks(row->textField(), QStringLiteral("set"));
    QTest::keyClick(row->textField(), Qt::Key_Return);
    EXPECT_EQ(assignments.count(), 2);
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {prose("sunset")}));
    // Twice the pause goes by, which shows that Return also cancelled the commit the keystrokes
    // had scheduled.
    scheduler.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(assignments.count(), 2);

    // Typing back to the same text writes nothing and ends the search.
    QTest::keyClick(row->textField(), Qt::Key_X);
    QTest::keyClick(row->textField(), Qt::Key_Backspace);
    // The text is "sunset" again, yet the edit still counts as pending until the pause ends and it
    // is compared with the stored condition.
    EXPECT_TRUE(browser->isSearching());
    scheduler.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(assignments.count(), 2);
    waitForReload(*browser);
    EXPECT_FALSE(browser->isSearching());

    // The meaning mode changes the placeholder of an empty field.
    browser->setFilters(ActiveFilters{N::group(N::GroupOp::All, {prose("", N::TextMode::Meaning)})});
    EXPECT_EQ(view.conditionRow({0})->textField()->placeholderText(), QStringLiteral("what it shows, in a few words"));
}

// Typed text lives in the row until its commit, so any other edit in that time has to take it
// along or drop it on purpose. Each case then lets the pause run out to show that no second write
// follows.
TEST_F(FilterBuilderViewTest, PendingTextLandsOnTheConditionItWasTypedInto)
{
    const N name = N::text(N::TextTarget::name(), N::TextMode::Fuzzy, QStringLiteral("a"));
    FilterBuilderView &view = makeBuilder(N::group(N::GroupOp::All, {name, prose("")}));
    QSignalSpy assignments(browser, &BrowserState::filtersChanged);

    // The row above the typed one goes before the pause ends: one write,
    // and the text stays with its condition.
    QTest::keyClicks(view.conditionRow({1})->textField(), QStringLiteral("sea"));
    // The removal moves the typed condition from {1} to {0}. A pending commit that remembered only
    // the old path would miss it, so the text is written together with the removal.
    view.conditionRow({0})->removeButton()->click();
    EXPECT_EQ(assignments.count(), 1);
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {prose("sea")}));
    scheduler.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(assignments.count(), 1);

    // Removing the typed row drops its text with it.
    view.addConditionButton({})->click();
    ASSERT_EQ(assignments.count(), 2);
    // This leaves "sea!" pending on {0} while the new tag condition sits at {1}. The removal must
    // be the only write, and the later end of the pause must not bring the text back or put it on
    // the condition that moves up to {0}.
    QTest::keyClicks(view.conditionRow({0})->textField(), QStringLiteral("!"));
    view.conditionRow({0})->removeButton()->click();
    EXPECT_EQ(assignments.count(), 3);
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {N::tags(places, N::TagMode::AnyOf, {})}));
    scheduler.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(assignments.count(), 3);

    // A mode change carries the pending text with the new mode, at once.
    browser->setFilters(ActiveFilters{N::group(N::GroupOp::All, {prose("sea")})});
    // Counted after the assignment from outside, which emits the signal too.
    const int before = int(assignments.count());
    QTest::keyClicks(view.conditionRow({0})->textField(), QStringLiteral(" storm"));
    // The pending text is "sea storm" while the stored one is still "sea". Building the new mode
    // from the stored condition would lose the last word.
    choose(control(view.conditionRow({0}), "mode"), QStringLiteral("meaning is"));
    EXPECT_EQ(assignments.count(), before + 1);
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {prose("sea storm", N::TextMode::Meaning)}));
    scheduler.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(assignments.count(), before + 1);

    // Adding a condition while text is pending writes both in one go.
    QTest::keyClicks(view.conditionRow({0})->textField(), QStringLiteral("s"));
    view.addConditionButton({})->click();
    EXPECT_EQ(assignments.count(), before + 2);
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {prose("sea storms", N::TextMode::Meaning),
                                                      N::tags(places, N::TagMode::AnyOf, {})}));
}

TEST_F(FilterBuilderViewTest, TagChipsMenusAndModes)
{
    FilterBuilderView &view = makeBuilder(N::group(N::GroupOp::All, {N::tags(places, N::TagMode::AnyOf, {})}));
    // The row and its controls are looked up on every use, because an edit can replace them and a
    // kept pointer would then refer to an outdated control.
    const auto row = [&] { return view.conditionRow({0}); };
    const auto addMenu = [&] { return control<QToolButton>(row(), QStringLiteral("addTag")); };
    // Triggers the menu action directly, without opening the menu. A failure inside leaves only
    // the lambda, not the test.
    const auto pick = [&](QToolButton *menu, const QString &title) {
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->menu()->actions()) {
            if (action->text() == title) {
                // Nothing touches the menu after this call, since the edit it sets off may replace
                // the menu that is being walked.
                action->trigger();
                return;
            }
        }
        FAIL() << "no item " << title.toStdString();
    };
    // Reads the chip labels in display order, joined by commas, so one comparison checks both the
    // set and its order. Without chips the result is an empty string.
    const auto chips = [&] {
        QStringList names;
        for (QWidget *control : row()->controls()) {
            if (control->objectName().startsWith(QStringLiteral("chip-")))
                names.append(control->findChild<QToolButton *>(QStringLiteral("tagMenu"))->text());
        }
        return names.join(QLatin1Char(','));
    };
    EXPECT_EQ(control(row(), "mode")->currentText(), QStringLiteral("has any of"));
    ASSERT_NE(addMenu(), nullptr);
    EXPECT_EQ(addMenu()->text(), QStringLiteral(u"choose tag\u2026"));

    pick(addMenu(), QStringLiteral("People"));
    pick(addMenu(), QStringLiteral("Beach"));
    EXPECT_EQ(chips(), QStringLiteral("Beach,People")); // ascending ids
    EXPECT_EQ(addMenu()->text(), QStringLiteral(u"add\u2026"));
    // A chip swaps its tag and moves to the new id's place.
    QToolButton *peopleChip = control<QWidget>(row(), QStringLiteral("chip-%1").arg(people))
                                  ->findChild<QToolButton *>(QStringLiteral("tagMenu"));
    // The chip was found by the id in its object name, so after the swap the row has no chip under
    // the id of People.
    pick(peopleChip, QStringLiteral("Mountain"));
    EXPECT_EQ(chips(), QStringLiteral("Beach,Mountain"));
    // City and People bring the chosen tags to four, which leaves nothing to offer, so the add
    // button goes away. Removing City below gives it something to offer again.
    pick(addMenu(), QStringLiteral("City"));
    pick(addMenu(), QStringLiteral("People"));
    EXPECT_EQ(addMenu(), nullptr); // every tag chosen
    control<QWidget>(row(), QStringLiteral("chip-%1").arg(city))
        ->findChild<QToolButton *>(QStringLiteral("removeTag"))
        ->click();
    ASSERT_NE(addMenu(), nullptr);
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {N::tags(places, N::TagMode::AnyOf, {beach, mountain, people})}));

    // Whole-property modes hide the chips but keep the chosen tags.
    choose(control(row(), "mode"), QStringLiteral("has any tag"));
    EXPECT_EQ(chips(), QString());
    EXPECT_EQ(addMenu(), nullptr);
    // The three tags return without being picked again, so the whole-property mode must have left
    // them in the condition.
    choose(control(row(), "mode"), QStringLiteral("has none of"));
    EXPECT_EQ(chips(), QStringLiteral("Beach,Mountain,People"));

    // An unknown tag reads "?"; without a property there is no add menu.
    browser->setFilters(ActiveFilters{N::group(N::GroupOp::All, {N::tags(std::nullopt, N::TagMode::AnyOf, {beach, 9999})})});
    EXPECT_EQ(chips(), QStringLiteral("Beach,?"));
    EXPECT_EQ(addMenu(), nullptr);
    // With no property to show, the picker reads "Name" although the stored condition is still one
    // on tags.
    EXPECT_EQ(row()->subjectPicker()->currentText(), QStringLiteral("Name"));
}

TEST_F(FilterBuilderViewTest, ScaleValuesAndDates)
{
    FilterBuilderView &view = makeBuilder(N::group(N::GroupOp::All, {N::scale(rating, N::ScaleOp::AtLeast, 3)}));
    QComboBox *value = control(view.conditionRow({0}), "value");
    ASSERT_NE(value, nullptr);
    // One entry for each value from one to five stars, so the stored 3 shows as three stars.
    ASSERT_EQ(value->count(), 5);
    EXPECT_EQ(value->currentText(), QStringLiteral(u"\u2605\u2605\u2605"));
    choose(value, QStringLiteral(u"\u2605\u2605\u2605\u2605\u2605"));
    // The operator change must keep the value just chosen, so the stored condition is exactly 5
    // and not the initial 3.
    choose(control(view.conditionRow({0}), "operator"), QStringLiteral("is exactly"));
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {N::scale(rating, N::ScaleOp::Exactly, 5)}));

    // A fresh date condition starts today at both ends; the dates stay in order.
    choose(view.conditionRow({0})->subjectPicker(), QStringLiteral("Created"));
    // Dates are compared as the start of the local day converted to UTC, the form in which the
    // condition stores them.
    const QDateTime today = QDate::currentDate().startOfDay().toUTC();
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {N::date(N::DateField::Created, N::DateOp::OnOrAfter, today, today)}));
    // The end date is already stored but has no editor under this operator. It gives "is between"
    // a valid range from the start.
    EXPECT_EQ(control<QDateEdit>(view.conditionRow({0}), QStringLiteral("to")), nullptr);
    choose(control(view.conditionRow({0}), "operator"), QStringLiteral("is between"));
    auto *from = control<QDateEdit>(view.conditionRow({0}), QStringLiteral("from"));
    ASSERT_NE(from, nullptr);
    // This puts the start five days past the end, which is still today. The end is pulled along to
    // the same day, both in the stored condition and in its editor.
    from->setDate(QDate::currentDate().addDays(5));
    const QDateTime later = QDate::currentDate().addDays(5).startOfDay().toUTC();
    EXPECT_EQ(predicate(), N::group(N::GroupOp::All, {N::date(N::DateField::Created, N::DateOp::Between, later, later)}));
    auto *to = control<QDateEdit>(view.conditionRow({0}), QStringLiteral("to"));
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->date(), QDate::currentDate().addDays(5));
}

} // namespace
} // namespace frondel::test
