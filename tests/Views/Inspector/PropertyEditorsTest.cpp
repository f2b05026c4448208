// The property editors over the browser-state fixture library (clips A–F
// with Places tags, Drone yes/no, Rating scale and Notes text): the text
// block's saving, the tag search field through keys and focus, the tag
// block's chips, and the store-backed panel in both modes.
#include "Harness/BrowserStateFixture.h"
#include "Harness/BusyWriter.h"
#include "Harness/ModelValues.h"
#include "Store/PropertyDraft.h"
#include "Store/PropertyTargets.h"
#include "Support/Alerts.h"
#include "Support/WindowOpener.h"
#include "Support/AppDefaults.h"
#include "Views/Inspector/PropertyPanel.h"
#include "Views/Inspector/NoPropertiesLink.h"
#include "Views/Inspector/ScalarGrid.h"
#include "Views/Inspector/StarRating.h"
#include "Views/Inspector/StorePropertyPanel.h"
#include "Views/Inspector/TagBlock.h"
#include "Views/Inspector/TagSearchField.h"
#include "Views/Inspector/TextPropertyBlock.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace frondel {
namespace {

// Replaces the application's alerts for the test: a question is answered at once with `answer`
// instead of waiting for a click, and its title is kept so a test can tell whether it was asked.
class AnsweringAlerts final : public Alerts
{
public:
    // For the apply-to-all question 0 goes ahead and 1 cancels, so a test that leaves this alone
    // agrees to what it is asked.
    int answer = 0;
    QStringList titles;
    int run(const Alert &alert, QObject *) override
    {
        titles << alert.title;
        return answer;
    }
};

// Counts requests for the settings window and swallows the other two kinds, so no real window
// opens during a test.
class RecordingOpener final : public WindowOpener
{
public:
    int settings = 0;
    void openBrowserWindow(const BrowserRequest &) override {}
    void openPageWindow(const PageRequest &) override {}
    void openSettings() override { ++settings; }
};

// Text values come back in quotes, as in `set Notes "golden hours"`, so a note reading "clear"
// can't be mistaken for a cleared value.
QString valueText(const std::optional<PropertyValue> &value)
{
    return value ? test::valueText(*value) : QStringLiteral("clear");
}

// Both doubles are members installed by address, and hosted widgets belong to `window`, so set-up
// and teardown have to keep their order.
class PropertyEditorsTest : public test::BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        // The doubles go in before the library is opened, so an alert raised while opening is
        // recorded rather than shown.
        Alerts::install(&alerts);
        WindowOpener::install(&opener);
        openFixtureLibrary();
    }
    void TearDown() override
    {
        // Widgets go first, while the store, `calls` and the doubles still exist: the panels were
        // built on the store, and a text block with unsaved typing saves as it is destroyed.
        window.reset();
        // Widgets passed to deleteLater() stay alive until their event is delivered. Delivering it
        // here deletes them before the base class tears down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The doubles die with the fixture, so pointers left installed would dangle into the next
        // test.
        Alerts::install(nullptr);
        WindowOpener::install(nullptr);
        BrowserStateFixture::TearDown();
    }

    // Returns a copy of the property as the store has it now; a later rename does not reach a copy
    // already taken. An unknown id gives a default Field rather than a failure.
    Field field(qint64 id) const
    {
        for (const Field &f : store->fields())
            if (f.id == id)
                return f;
        return {};
    }

    // A target that records its operations as lines.
    PropertyTarget recording(PropertyTarget target = {})
    {
        // The closures capture the fixture and append to `calls`, so a block using this target has
        // to be destroyed before the fixture is. The library's id for Places is written as a word
        // to keep the expected lines readable.
        target.addTagOperation = [this](const QString &name, qint64 fieldId) {
            calls << QStringLiteral("add %1 %2").arg(name).arg(fieldId == places ? QStringLiteral("places") : QString::number(fieldId));
        };
        target.removeTagOperation = [this](const QString &name, qint64) { calls << QStringLiteral("remove ") + name; };
        target.setScalarOperation = [this](const Field &f, const std::optional<PropertyValue> &value) {
            calls << QStringLiteral("set %1 %2").arg(f.name, valueText(value));
        };
        return target;
    }

    // Shows `widget` in an active window, so focus works.
    template <typename W>
    W *host(W *widget)
    {
        // The layout makes `widget` a child of the window, which then owns it, so callers don't
        // delete what they host. A second call in one test destroys the earlier window and
        // everything in it.
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        column->addWidget(widget);
        window->resize(420, 500);
        window->show();
        // Has to be EXPECT: the ASSERT macros return without a value, which doesn't compile in a
        // function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        return widget;
    }

    // Reads the database itself, past the store and the editors, so it shows what was really
    // written. A missing row gives ∅ and stays distinct from a row with empty text.
    QString textOf(const QString &clip, qint64 fieldId) const
    {
        return store->library()->database()->read([&](Connection &c) {
            Statement s = c.prepare(QStringLiteral("SELECT textValue FROM mediaFieldValue WHERE mediaItemId = ? AND fieldId = ?"));
            s.bindAll(clip, fieldId);
            return s.step() ? s.value(0).toString() : QStringLiteral("∅");
        });
    }

    AnsweringAlerts alerts;
    RecordingOpener opener;
    // TearDown resets this explicitly. Left to the destructor it would outlive `calls`, which is
    // declared later and so destroyed first, and a closing text block may still append there.
    std::unique_ptr<QWidget> window;
    QStringList calls;
};

// The clock here moves by scheduler.advance() alone, so the 600 ms pause can be checked to the
// millisecond without real waiting.
TEST_F(PropertyEditorsTest, TextBlockSavesOncePerPauseAndAtOnceOnReturn)
{
    PropertyTarget target = recording();
    target.scalars.insert(notes, PropertyValue::text(QStringLiteral("golden")));
    auto *block = host(new TextPropertyBlock(field(notes), target, true));
    QLineEdit *line = block->lineEditor();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("golden"));
    line->setFocus();

    QTest::keyClicks(line, QStringLiteral(" hour"));
    // Traced from the first typing at 0: nothing at 599, where the "s" restarts the pause; nothing
    // at 1198, which is 599 after it; the save comes at 1199.
    scheduler.advance(std::chrono::milliseconds(599));
    EXPECT_TRUE(calls.isEmpty()) << "no save before the pause";
    QTest::keyClick(line, Qt::Key_S);
    scheduler.advance(std::chrono::milliseconds(599));
    EXPECT_TRUE(calls.isEmpty()) << "a keystroke pushes the save back";
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(calls, QStringList({"set Notes \"golden hours\""}));

    calls.clear();
    // The two spaces start a new pause, and Return then saves without waiting for it. The trimmed
    // text equals the last one saved, yet the operation is still called.
    QTest::keyClicks(line, QStringLiteral("  "));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(calls, QStringList({"set Notes \"golden hours\""})) << "trimmed, at once";
    // Two seconds is well past the pause, so a save still pending after Return would show up as a
    // second line.
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(calls.size(), 1) << "Return cancelled the pending save";

    calls.clear();
    line->selectAll();
    // Whitespace replaces the selected text and trims to nothing, so the operation receives no
    // value instead of an empty text.
    QTest::keyClicks(line, QStringLiteral(" \t "));
    QTest::keyClick(line, Qt::Key_Enter);
    EXPECT_EQ(calls, QStringList({"set Notes clear"})) << "blank clears";
}

TEST_F(PropertyEditorsTest, TextBlockLeftAloneNeverWritesAndMixedStartsEmpty)
{
    PropertyTarget target = recording();
    // Marks Notes as differing between the clips. The target carries no value for it, so the
    // editor starts empty with a placeholder.
    target.mixedScalarFields.insert(notes);
    {
        auto *block = new TextPropertyBlock(field(notes), target, true);
        EXPECT_EQ(block->lineEditor()->text(), QString());
        EXPECT_EQ(block->lineEditor()->placeholderText(), QStringLiteral("Multiple values"));
        // Commits and then destroys the block without any typing. Writing the empty editor in
        // either step would wipe the differing notes of the clips.
        block->commit();
        delete block;
    }
    EXPECT_TRUE(calls.isEmpty()) << "an untouched mixed field keeps the differing values";

    // Typing, then the block going away before the pause: saved as it goes.
    auto *block = new TextPropertyBlock(field(notes), target, true);
    // The key events go straight to the editor, so the block needs no window. The clock isn't
    // advanced, which leaves the destructor as the one thing that can save the "x".
    QTest::keyClicks(block->lineEditor(), QStringLiteral("x"));
    delete block;
    EXPECT_EQ(calls, QStringList({"set Notes \"x\""}));

    // Read-out without a value.
    TextPropertyBlock readout(field(notes), PropertyTarget{}, false);
    // Built with false as its last argument, the block offers a read-out label. A dash marks the
    // missing value and the tooltip says it in words.
    EXPECT_EQ(readout.readout()->text(), QStringLiteral("—"));
    EXPECT_EQ(readout.readout()->toolTip(), QStringLiteral("Not set"));
}

TEST_F(PropertyEditorsTest, TextTypedForSomeClipsLandsOnThemBeforeTheClipsChange)
{
    PropertyTarget forA = recording();
    forA.scope = QStringLiteral("A");
    auto *block = host(new TextPropertyBlock(field(notes), forA, true));
    QTest::keyClicks(block->lineEditor(), QStringLiteral("late"));
    PropertyTarget forB;
    forB.scope = QStringLiteral("B");
    // Writes a different line from the recording target, so a save that went to the wrong clips
    // would be visible in `calls`.
    forB.setScalarOperation = [this](const Field &, const std::optional<PropertyValue> &) { calls << QStringLiteral("on B"); };
    // The scope differs from the block's current one, so the waiting text is sent through the old
    // target's operation before the new target takes over.
    block->setTarget(forB);
    EXPECT_EQ(calls, QStringList({"set Notes \"late\""}));
    // Runs past the 600 ms pause to show that the early save used up the pending one.
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(calls.size(), 1) << "nothing lands on the new clips";
}

TEST_F(PropertyEditorsTest, TextTypedJustBeforeApplyIsApplied)
{
    auto *panel = host(new StorePropertyPanel(*store));
    PropertyDraft draft({QStringLiteral("A"), QStringLiteral("B")}, std::nullopt);
    panel->setItemIDs({QStringLiteral("A"), QStringLiteral("B")});
    panel->setDraft(&draft);
    TextPropertyBlock *block = panel->panel()->textBlock(notes);
    ASSERT_TRUE(block);
    QTest::keyClicks(block->lineEditor(), QStringLiteral("shared"));
    // The text still sits in the editor alone, since the pause hasn't run out. Without this check
    // the test could pass by way of an ordinary delayed save.
    ASSERT_TRUE(draft.scalars().isEmpty());
    // Nothing advances the clock here, so applying has to fetch the waiting text into the draft
    // before it writes to the clips.
    draft.apply(*store);
    EXPECT_EQ(textOf(QStringLiteral("A"), notes), QStringLiteral("shared"));
    EXPECT_EQ(textOf(QStringLiteral("B"), notes), QStringLiteral("shared"));
    // The draft is a local, while the panel lives until TearDown. Detaching it keeps the panel
    // from holding a pointer to a destroyed draft.
    panel->setDraft(nullptr);
}

TEST_F(PropertyEditorsTest, SearchFieldSuggestsPicksAndCreates)
{
    // Places tags: Beach, City, Mountain, People, Sunrise, Sunset. Clips A
    // (Beach) and C (Beach, People): Beach on both, People on one.
    execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (%1, 'Sunset'), (%1, 'Sunrise')").arg(places));
    // The rows were inserted by plain SQL, which the store doesn't notice, so the catalog has to
    // be read again before the panel can suggest them.
    store->reloadCatalog();
    auto *panel = host(new StorePropertyPanel(*store));
    panel->setItemIDs({QStringLiteral("A"), QStringLiteral("C")});
    PropertyDraft draft(panel->itemIDs(), std::nullopt);
    panel->setDraft(&draft);
    TagBlock *block = panel->panel()->tagBlock(places);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->chipTexts(), QStringList({"Beach", "People (some)"}));
    EXPECT_TRUE(block->showsMixedMark());
    TagSearchField *search = block->searchField();
    QLineEdit *line = search->lineEdit();

    line->setFocus();
    ASSERT_TRUE(search->showsDropdown()) << "focus opens the dropdown";
    // Beach is left out because both clips have it. People is on one of the two, so it stays on
    // offer with a note of what picking it does.
    EXPECT_EQ(search->dropdownTexts(),
              QStringList({"City", "Mountain", "People · on some — apply to all 2", "Sunrise", "Sunset"}));

    struct Step
    {
        const char *what;
        QString typed;
        QStringList dropdown;
    };
    // "cit" is part of City but not its whole name, so a create row follows below a separator.
    // "city" equals the name apart from case, which rules out creating. "beach" is on both clips,
    // so it is neither suggested nor created. "zz" has no match to separate from, so the create
    // row stands alone.
    const Step steps[] = {
        {"spaces around the query are ignored", QStringLiteral("  cit\t"), {"City", "---", "Create “cit”"}},
        {"an exact match offers no create row", QStringLiteral("city"), {"City"}},
        {"a taken tag", QStringLiteral("beach"), {"Already tagged."}},
        {"nothing matches", QStringLiteral("zz"), {"Create “zz”"}},
    };
    for (const Step &step : steps) {
        line->setText(step.typed); // a typed tab would move the focus

        EXPECT_EQ(search->dropdownTexts(), step.dropdown) << step.what;
    }

    // Return on a taken tag only empties the field.
    line->clear();
    QTest::keyClicks(line, QStringLiteral("BEACH"));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(line->text(), QString());
    EXPECT_TRUE(draft.addedTagIDs().isEmpty());

    // Return with one suggestion adds it by its stored name; focus and the
    // dropdown stay.
    QTest::keyClicks(line, QStringLiteral("moun"));
    QTest::keyClick(line, Qt::Key_Return);
    // The pick is collected in the draft, and the chips already show it although the clips
    // themselves haven't been written.
    EXPECT_EQ(draft.addedTagIDs(), QSet<qint64>{mountain});
    EXPECT_TRUE(line->hasFocus());
    EXPECT_TRUE(search->showsDropdown());
    EXPECT_EQ(block->chipTexts(), QStringList({"Beach", "Mountain", "People (some)"}));

    // Picking a partial tag from the dropdown applies it without asking.
    ASSERT_TRUE(search->row(QStringLiteral("People")));
    QTest::mouseClick(search->row(QStringLiteral("People")), Qt::LeftButton);
    EXPECT_TRUE(draft.addedTagIDs().contains(people));
    EXPECT_TRUE(alerts.titles.isEmpty());

    // Return with several partial matches and no exact one creates the name.
    QTest::keyClicks(line, QStringLiteral("sun"));
    QTest::keyClick(line, Qt::Key_Return);
    // The new tag is found in the store before the draft is applied: creating it goes to the
    // catalog at once, while putting it on the clips waits in the draft.
    const std::optional<FieldOption> created = PropertyTargets::tagNamed(*store, QStringLiteral("sun"), places);
    ASSERT_TRUE(created);
    EXPECT_TRUE(draft.addedTagIDs().contains(*created->id));

    // Escape empties, unfocuses and closes, and goes no further.
    QTest::keyClicks(line, QStringLiteral("abc"));
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(line->text(), QString());
    EXPECT_FALSE(line->hasFocus());
    EXPECT_FALSE(search->showsDropdown());
    panel->setDraft(nullptr);
}

TEST_F(PropertyEditorsTest, SearchFieldShowsEightSuggestionsThenHowManyMore)
{
    // Twelve tags give eight rows and "4 more", nine give eight and "1 more". Eight fit exactly,
    // so there is no closing line.
    for (int n : {12, 9, 8}) {
        QList<FieldOption> tags;
        for (int i = 0; i < n; ++i) {
            FieldOption tag;
            tag.id = 100 + i;
            tag.name = QStringLiteral("tag%1").arg(i);
            tag.fieldId = places;
            tags << tag;
        }
        TagSearchField field;
        field.setContext(tags, PropertyTarget{}, places);
        field.lineEdit()->setFocus();
        // The field is never shown in an active window, so setFocus() can't be relied on to
        // deliver the event that opens the dropdown. It is sent by hand.
        QFocusEvent focusIn(QEvent::FocusIn);
        QCoreApplication::sendEvent(field.lineEdit(), &focusIn);
        const QStringList texts = field.dropdownTexts();
        EXPECT_EQ(texts.size(), n > 8 ? 9 : n) << n;
        if (n > 8) {
            EXPECT_EQ(texts.last(), QStringLiteral("%1 more — keep typing…").arg(n - 8));
        }
    }
    TagSearchField empty;
    empty.setContext({}, PropertyTarget{}, places);
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(empty.lineEdit(), &focus);
    // Without tags and without typed text there is nothing to suggest or create, and a message
    // takes the place of the rows.
    EXPECT_EQ(empty.dropdownTexts(), QStringList({"No more tags here."}));
}

TEST_F(PropertyEditorsTest, ImmediatePanelWritesAtOnceAndAsksBeforeApplyingToAll)
{
    auto *panel = host(new StorePropertyPanel(*store));
    panel->setHeader(QStringLiteral("Properties"), std::nullopt);
    // Editable and without a draft, the panel writes its changes straight to the library.
    panel->setEditable(true);
    panel->setItemIDs({QStringLiteral("A"), QStringLiteral("C")});
    TagBlock *block = panel->panel()->tagBlock(places);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->removeButton(QStringLiteral("Beach"))->toolTip(), QStringLiteral("Remove tag from all 2"));
    EXPECT_EQ(block->blockTitle(), QStringLiteral("Places")) << "the only select property, but not the tags property";

    // A dimmed chip asks first; Cancel changes nothing.
    alerts.answer = 1;
    QTest::mouseClick(block->partialChip(QStringLiteral("People")), Qt::LeftButton);
    EXPECT_EQ(alerts.titles, QStringList({"Apply “People” to all 2 selected items?"}));
    EXPECT_EQ(block->chipTexts(), QStringList({"Beach", "People (some)"}));
    alerts.answer = 0;
    // The same click as before, now answered with 0. Both clips then have People, so its chip
    // loses the "(some)".
    QTest::mouseClick(block->partialChip(QStringLiteral("People")), Qt::LeftButton);
    EXPECT_EQ(block->chipTexts(), QStringList({"Beach", "People"})) << "written, reloaded, shown";
    EXPECT_FALSE(block->showsMixedMark());

    QTest::mouseClick(block->removeButton(QStringLiteral("Beach")), Qt::LeftButton);
    EXPECT_EQ(block->chipTexts(), QStringList({"People"}));

    // The grid: Drone yes on A, none on C, so mixed; Rating 5 and 4.
    ScalarGrid *grid = panel->panel()->scalarGrid();
    ASSERT_TRUE(grid);
    // This local hides the property id of the same name, which is why the id is written
    // `this->drone` below.
    QComboBox *drone = grid->picker(this->drone);
    ASSERT_TRUE(drone);
    EXPECT_EQ(drone->itemText(0), QStringLiteral("Mixed"));
    // Emits the signal a user's choice would cause; setting the current index from code doesn't
    // emit it.
    drone->activated(drone->findText(QStringLiteral("No")));
    EXPECT_EQ(grid->picker(this->drone)->count(), 3) << "no longer mixed: no \"Mixed\" item";
    EXPECT_EQ(grid->boolChoice(this->drone), ScalarGrid::BoolChoice::No);
    StarRating *stars = grid->rating(rating);
    // Ratings of 5 and 4 have no common value, so no star is lit and the label says why.
    EXPECT_EQ(stars->rating(), 0);
    EXPECT_EQ(grid->valueLabel(rating)->text(), QStringLiteral("Mixed"));
    QTest::mouseClick(stars, Qt::LeftButton, {}, stars->stepRect(3).center());
    EXPECT_EQ(grid->rating(rating)->rating(), 3);
    QTest::mouseClick(stars, Qt::LeftButton, {}, stars->stepRect(3).center());
    EXPECT_EQ(grid->rating(rating)->rating(), 0) << "clicking the value again clears it";
    EXPECT_EQ(grid->valueLabel(rating)->text(), QStringLiteral("—"));
    // The display runs ahead of the writes. Once the 3 and the clearing have both landed, the
    // label must still be a dash and not fall back to the 3.
    ASSERT_TRUE(test::waitUntil([&] { return !store->isWritingValues(); }));
    EXPECT_EQ(grid->valueLabel(rating)->text(), QStringLiteral("—"));
    EXPECT_FALSE(store->presentedError());
}

// A yes/no picked for several clips shows at once while its write waits for
// the library's writer, is in the database once it has landed, and, when
// it fails to land, gives way to the stored value again with the error.
TEST_F(PropertyEditorsTest, ImmediatePanelShowsAValueOnItsWayAndTheStoredOneIfItFails)
{
    auto *panel = host(new StorePropertyPanel(*store));
    panel->setEditable(true);
    panel->setItemIDs({QStringLiteral("A"), QStringLiteral("C")});
    const auto pick = [&](const QString &text) {
        // Asks for the picker on each call instead of keeping a pointer, so it holds even when the
        // grid has replaced the picker since the last pick.
        QComboBox *picker = panel->panel()->scalarGrid()->picker(drone);
        picker->activated(picker->findText(text));
    };
    const auto shown = [&]() { return panel->panel()->scalarGrid()->boolChoice(drone); };
    const auto stored = [&]() {
        return store->library()->database()->read([&](Connection &c) {
            QStringList values;
            // Gives one "clip:value" entry per stored row, in clip order. A clip without a row is
            // absent, so "A:1" means that C has no value.
            Statement s = c.prepare(QStringLiteral("SELECT mediaItemId || ':' || boolValue FROM mediaFieldValue "
                                                   "WHERE fieldId = ? AND mediaItemId IN ('A', 'C') ORDER BY 1"));
            s.bindAll(drone);
            while (s.step())
                values << s.text(0);
            return values.join(QLatin1Char(' '));
        });
    };
    ASSERT_EQ(stored(), QStringLiteral("A:1"));

    {
        // Holds the library's writer until the end of this scope. Reads still get through, which
        // lets the test compare the shown value with the stored one.
        test::BusyWriter busy(store->library()->database());
        pick(QStringLiteral("No"));
        // Makes sure the writer is still held after the pick. Had it been let go, the two checks
        // below would prove nothing about a waiting write.
        EXPECT_TRUE(busy.isHeld()) << "the pick waited for the writer";
        EXPECT_EQ(shown(), ScalarGrid::BoolChoice::No) << "shown while on its way";
        EXPECT_EQ(stored(), QStringLiteral("A:1"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return !store->isWritingValues(); }));
    EXPECT_EQ(shown(), ScalarGrid::BoolChoice::No);
    EXPECT_EQ(stored(), QStringLiteral("A:0 C:0"));
    EXPECT_FALSE(store->presentedError());

    // The first pick gave both A and C a row, so the next one changes existing rows and runs into
    // this trigger.
    execute(QStringLiteral("CREATE TRIGGER no_updates BEFORE UPDATE ON mediaFieldValue "
                           "BEGIN SELECT RAISE(ABORT, 'disk on fire'); END"));
    pick(QStringLiteral("Yes"));
    EXPECT_EQ(shown(), ScalarGrid::BoolChoice::Yes) << "shown while on its way";
    ASSERT_TRUE(test::waitUntil([&] { return !store->isWritingValues(); }));
    EXPECT_EQ(shown(), ScalarGrid::BoolChoice::No) << "the stored value again";
    EXPECT_EQ(stored(), QStringLiteral("A:0 C:0"));
    ASSERT_TRUE(store->presentedError());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Save Value"));
}

TEST_F(PropertyEditorsTest, ReadOnlyPanelListsOnlyWhatTheClipsCarry)
{
    auto *panel = host(new StorePropertyPanel(*store));
    panel->setItemIDs({QStringLiteral("F")}); // no tags, Drone no
    // A stored No counts as a value, so Drone is listed; the properties F has nothing for are left
    // out.
    EXPECT_EQ(panel->panel()->shown().size(), 1);
    EXPECT_EQ(panel->panel()->shown().first().id, drone);
    ASSERT_TRUE(panel->panel()->scalarGrid());
    EXPECT_EQ(panel->panel()->scalarGrid()->valueLabel(drone)->text(), QStringLiteral("No"));
    EXPECT_FALSE(panel->panel()->tagBlock(places));

    panel->setItemIDs({QStringLiteral("E")}); // City, Rating 5
    EXPECT_TRUE(panel->panel()->tagBlock(places));
    EXPECT_FALSE(panel->panel()->textBlock(notes));

    // Nothing at all: the link, which opens settings on the properties tab.
    execute(QStringLiteral("DELETE FROM mediaFieldOption WHERE mediaItemId = 'E'"));
    execute(QStringLiteral("DELETE FROM mediaFieldValue WHERE mediaItemId = 'E'"));
    // The rows were deleted behind the store's back, so the panel learns of it through this
    // reload.
    store->reload();
    NoPropertiesLink *link = panel->panel()->noPropertiesLink();
    ASSERT_TRUE(link);
    EXPECT_FALSE(panel->panel()->scalarGrid());
    QTest::mouseClick(link->button(), Qt::LeftButton);
    EXPECT_EQ(opener.settings, 1);
    // The opener's call carries no tab, so the link leaves its choice in the defaults for the
    // settings window to read.
    EXPECT_EQ(AppDefaults::string(QString::fromLatin1(WindowOpener::kSettingsTabKey)), QStringLiteral("properties"));
}

// A read-only panel following one selection after another, with nothing
// shown between them as while the inspector reads a new selection: each
// time it shows what a panel made for those clips alone shows, also after
// a property was renamed while the panel showed none of it.
TEST_F(PropertyEditorsTest, ReadOnlyPanelShowsEachSelectionAsANewPanelWould)
{
    auto *panel = host(new StorePropertyPanel(*store));
    // Boils a panel down to one comparable line: property names, then chips such as "Spots:City",
    // then the value labels by id. For notes it records that there is a block, not its text.
    const auto describe = [this](StorePropertyPanel &p) {
        QStringList out;
        for (const Field &f : p.panel()->shown())
            out << f.name;
        if (TagBlock *block = p.panel()->tagBlock(places))
            out << block->blockTitle() + QLatin1Char(':') + block->chipTexts().join(QLatin1Char(','));
        if (ScalarGrid *grid = p.panel()->scalarGrid()) {
            for (const qint64 id : {drone, rating}) {
                if (QLabel *value = grid->valueLabel(id))
                    out << QString::number(id) + QLatin1Char('=') + value->text();
            }
        }
        if (p.panel()->textBlock(notes))
            out << QStringLiteral("notes block");
        return out.join(QStringLiteral(" | "));
    };
    struct Case
    {
        const char *label;
        QSet<QString> clips;
        std::function<void()> before;
    };
    // The order matters: the rename comes right after an empty selection, when the panel has no
    // Places block on show to update.
    const Case cases[] = {
        {"A and C", {"A", "C"}, {}},
        {"nothing", {}, {}},
        {"F: a value, no tags", {"F"}, {}},
        {"D: a tag and every value", {"D"}, {}},
        {"B and D", {"B", "D"}, {}},
        {"nothing", {}, {}},
        {"E, Places renamed first", {"E"}, [this] { store->renameField(field(places), QStringLiteral("Spots")); }},
        {"A to F", {"A", "B", "C", "D", "E", "F"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.before)
            c.before();
        panel->setItemIDs(c.clips);
        // Built anew for each case, so it can't carry anything over from an earlier selection,
        // unlike the panel under test.
        StorePropertyPanel fresh(*store);
        fresh.setItemIDs(c.clips);
        EXPECT_EQ(describe(*panel), describe(fresh));
        // Two blank descriptions would compare equal, so any case with clips must also show
        // something.
        if (!c.clips.isEmpty()) {
            EXPECT_FALSE(describe(*panel).isEmpty());
        }
    }
    ASSERT_TRUE(panel->panel()->tagBlock(places));
    // The comparison alone would pass if both panels kept the old name, so the new one is checked
    // outright.
    EXPECT_EQ(panel->panel()->tagBlock(places)->field().name, QStringLiteral("Spots"));
}

TEST_F(PropertyEditorsTest, StorePanelReadsAgainOnlyWhenClipsOrRevisionChange)
{
    auto *panel = host(new StorePropertyPanel(*store));
    panel->setItemIDs({QStringLiteral("A"), QStringLiteral("B")});
    // Taken after the first selection, so the checks below don't depend on how many reads building
    // the panel took.
    const int reads = panel->readCount();
    // The ids form a set, so the other order is the same selection and causes no read.
    panel->setItemIDs({QStringLiteral("B"), QStringLiteral("A")});
    panel->setHeader(QStringLiteral("Properties"), std::nullopt);
    EXPECT_EQ(panel->readCount(), reads);
    // Causes a read although the clips are the same and no data was edited.
    store->reload();
    EXPECT_EQ(panel->readCount(), reads + 1);
    panel->setItemIDs({QStringLiteral("A")});
    EXPECT_EQ(panel->readCount(), reads + 2);
    // A tag is partial when some of the selected clips have it and others don't, which a single
    // clip can't produce.
    EXPECT_TRUE(panel->baseTarget().partialTagIDs.isEmpty());
}

} // namespace
} // namespace frondel
