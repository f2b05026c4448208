/*
 * Drives the clip page through its window as a user would: viewing, editing, saving, trimming,
 * splitting, dragging and keys. The fixture stores one 4 second clip with a real file and gives
 * each page a fake player, so a test can move the playhead with tick() while trims and splits
 * still work on the file. Edits live in the page's trim controller and the browser's edit session
 * until they are saved; tests compare these with what the store holds. Several tests check the
 * drawing instead, by counting pixels or comparing the places of controls. After writing rows
 * straight to the database, a test has to reload the store before it opens a page.
 */
#include "Browser/BrowserState.h"
#include "Harness/AppTestFixture.h"
#include "Harness/FakePlayer.h"
#include "Harness/HighlightDragRecorder.h"
#include "Harness/MediaFixtures.h"
#include "Harness/PainterWarnings.h"
#include "Harness/RealPlayers.h"
#include "Playback/TrimController.h"
#include "Store/EditSession.h"
#include "Views/App/AppMenus.h"
#include "Views/App/PageWindow.h"
#include "Views/Editor/ClipHighlightRows.h"
#include "Views/Editor/ClipPageView.h"
#include "Views/Editor/EditSheets.h"
#include "Views/Editor/FilmstripTransport.h"
#include "Views/Editor/PageView.h"
#include "Views/Editor/PreviewPlayerView.h"
#include "Views/Editor/TransportPanel.h"
#include "Views/Inspector/AddHighlightButton.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace frondel {
namespace {

using test::waitUntil;

class ClipPageTest : public test::AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Each page plays on a fake that knows the clip's 4 s at once.
        PreviewPlayerView::setPlayerFactory([this](const QString &path) {
            // Players are recorded in the order they are made, so players.last() belongs to the
            // page opened most recently.
            auto *player = new test::FakePlayer(path);
            players.append(player);
            // The length is reported on the next turn of the event loop, after the player has been
            // returned to the page that asked for it. openPage waits for it.
            QTimer::singleShot(0, player, [player] { player->loadDuration(4); });
            return player;
        });
        store->open(makeLibrary());
        clipID = addClip(QStringLiteral("Beach"), QStringLiteral("beach.mov"));
        MediaItem clip = store->entry(clipID)->clip;
        // The fake player does not need the file, but trimming and splitting do. Its 4 seconds
        // match both the stored row and the length the fake reports.
        ASSERT_TRUE(test::makePlayerClip(originalPath(clip), 4.0));
        clip.durationSeconds = 4.0;
        store->library()->database()->write([&](Connection &c) { clip.update(c); });
        store->reload();
    }
    void TearDown() override
    {
        // The factory holds a pointer to this fixture, so it has to be removed before the fixture
        // goes away.
        PreviewPlayerView::setPlayerFactory(nullptr);
        AppFixture::TearDown();
    }

    PageWindow *openPage(bool edit)
    {
        windows->openPageWindow(PageRequest{clipID, edit});
        settle();
        PageWindow *window = windows->pageWindows().last();
        window->show();
        // Returns only once the controller knows the clip's length, since trims, splits and the
        // rows' places are all worked out from it. A timeout is reported as a failure but the
        // window is still returned.
        EXPECT_TRUE(waitUntil([window] {
            ClipPageView *page = window->pageView()->clipPage();
            return page && page->controller().duration() > 0;
        }));
        return window;
    }
    // Needs a window that shows a clip page, as openPage has waited for; the pointer is not
    // checked.
    static ClipPageView &pageOf(PageWindow *window) { return *window->pageView()->clipPage(); }
    QList<Highlight> storedHighlights() const { return store->entry(clipID)->highlights; }
    // `count` highlights stored for the clip, "Wave 0"…, 0.4 s each every
    // 0.5 s, and the store reloaded.
    void addStoredHighlights(int count)
    {
        // The ids are H0, H1 and so on. H0 covers 0 to 0.4 and H1 covers 0.5 to 0.9, which the
        // trim tests rely on. Eight of them fit into the 4 seconds.
        store->library()->database()->write([&](Connection &c) {
            for (int i = 0; i < count; ++i)
                c.execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, createdAt) "
                                         "VALUES (?, ?, ?, ?, ?, '2024-01-01 00:00:00.000')"),
                          QStringLiteral("H%1").arg(i), clipID, QStringLiteral("Wave %1").arg(i), 0.5 * i,
                          0.5 * i + 0.4);
        });
        store->reload();
        settle();
    }

    QString clipID;
    // Guarded pointers, because a player can be deleted with its page while the list still has its
    // entry.
    QList<QPointer<test::FakePlayer>> players;
};

TEST_F(ClipPageTest, SavingWithoutATrimWritesTheRowsAndTheDraftAtOnce)
{
    PageWindow *window = openPage(true);
    ClipPageView &page = pageOf(window);
    BrowserState &browser = window->browser();
    ASSERT_TRUE(page.isEditing());
    ASSERT_NE(browser.editSession(), nullptr);
    // The session must work on the page's own controller. With another one, the rows shown and the
    // rows saved would drift apart.
    EXPECT_EQ(browser.editSession()->trim(), &page.controller());

    browser.addHighlight();
    ASSERT_EQ(page.controller().highlights().size(), 1);
    EXPECT_EQ(page.controller().highlights()[0].name, QStringLiteral("Highlight 1"));
    browser.editSession()->draft()->setName(QStringLiteral("Beach at dawn"));
    page.saveButton()->click();
    // With no trim there is nothing to confirm, so no sheet opens and edit mode has ended by the
    // time click() returns. The stored rows are waited for separately.
    EXPECT_EQ(page.trimSheet(), nullptr);
    EXPECT_FALSE(browser.page()->edit);
    EXPECT_EQ(browser.editSession(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return storedHighlights().size() == 1; }));
    EXPECT_EQ(storedHighlights()[0].name, QStringLiteral("Highlight 1"));
    EXPECT_EQ(store->entry(clipID)->clip.name, QStringLiteral("Beach at dawn"));
    EXPECT_TRUE(page.editButton()->isVisible());
}

TEST_F(ClipPageTest, ATrimAsksFirstAndItsSheetsCancelKeepsTheEdits)
{
    PageWindow *window = openPage(true);
    ClipPageView &page = pageOf(window);
    // Cuts the first of the 4 seconds, which leaves 3. That is the length checked after the trim.
    page.controller().moveClipStart(1.0);
    page.controller().setDraggingHandle(false);
    ASSERT_TRUE(page.controller().trimsClip());

    page.saveButton()->click();
    ASSERT_NE(page.trimSheet(), nullptr);
    // Rejecting the sheet only closes it: the page still edits, the trim is still set and the
    // store has started nothing.
    page.trimSheet()->reject();
    settle();
    EXPECT_TRUE(page.isEditing());
    EXPECT_TRUE(page.controller().trimsClip());
    EXPECT_TRUE(store->trimmingClipIDs().isEmpty());

    // The page as it is when the trim begins: a short clip's trim can end
    // within one turn of the wait below.
    struct DuringTrim
    {
        bool seen = false;
        bool progressShown = false;
        QString progress;
        // Starts as true so that the later check for a hidden button can't pass on a value that
        // was never recorded.
        bool editShown = true;
    } during;
    // Records the page inside the signal itself. Only the first change that contains this clip
    // counts, so a later signal can't overwrite what was seen.
    QObject::connect(store.get(), &LibraryStore::trimmingClipIDsChanged, &page, [&]() {
        if (!during.seen && store->trimmingClipIDs().contains(clipID))
            during = {true, page.progressLabel()->isVisible(), page.progressLabel()->text(),
                      page.editButton()->isVisible()};
    });
    page.saveButton()->click();
    ASSERT_NE(page.trimSheet(), nullptr);
    // Return presses the sheet's default button, so this confirms the trim by keyboard.
    QTest::keyClick(page.trimSheet(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return during.seen; }));
    EXPECT_TRUE(during.progressShown);
    EXPECT_EQ(during.progress, QStringLiteral("Trimming…"));
    EXPECT_FALSE(during.editShown);
    ASSERT_TRUE(waitUntil([&] { return store->trimmingClipIDs().isEmpty(); }, 60000));
    // 4 seconds less the 1 cut from the start. The tolerance is there because a cut need not fall
    // exactly on the asked time.
    EXPECT_NEAR(*store->entry(clipID)->clip.durationSeconds, 3.0, 0.2);
    // The stored clip is now the shortened one, so a range left over from the old length must not
    // stay in the controller.
    EXPECT_FALSE(page.controller().clipRange());
}

TEST_F(ClipPageTest, CancelRestoresTheStoredRowsAndWritesNothing)
{
    PageWindow *window = openPage(false);
    ClipPageView &page = pageOf(window);
    page.editButton()->click();
    ASSERT_TRUE(page.isEditing());
    // One new row and one moved handle, so cancelling has to undo both kinds of edit. Nothing was
    // stored for this clip, so the restored list is empty.
    page.controller().addHighlight(QStringLiteral("New"));
    page.controller().moveClipEnd(2.0);
    page.cancelButton()->click();
    settle();
    EXPECT_FALSE(page.isEditing());
    EXPECT_TRUE(page.controller().highlights().isEmpty());
    EXPECT_FALSE(page.controller().clipRange());
    EXPECT_TRUE(storedHighlights().isEmpty());
    EXPECT_EQ(window->browser().editSession(), nullptr);
}

TEST_F(ClipPageTest, StoredRowsDragOutWhileViewingAndNeverWhileEditing)
{
    PageWindow *window = openPage(true);
    ClipPageView &page = pageOf(window);
    window->browser().addHighlight();
    page.saveButton()->click();
    // The save has to reach both the store and the rows of the page, because the drag begins on a
    // row but offers the stored highlight.
    ASSERT_TRUE(waitUntil([&] { return storedHighlights().size() == 1 && page.highlightRows()->rows().size() == 1; }));
    settle();
    const Highlight stored = storedHighlights().first();
    // Gives the stored highlight a current render, so the drag has a folder to offer at once. An
    // empty result means that the setup failed.
    const QString folder = test::HighlightDragRecorder::withRender(*store, {stored, store->entry(clipID)->clip});
    ASSERT_FALSE(folder.isEmpty());

    test::HighlightDragRecorder recorder;
    const auto drag = &test::HighlightDragRecorder::pressMoveRelease;
    // A short move is a click: it jumps to the highlight and drags nothing.
    drag(page.highlightRows()->rows().first(), 1);
    // A distance of 1 stays below the platform's drag distance, so no drag may have been recorded.
    EXPECT_TRUE(recorder.drags.empty());
    // Far enough, the stored row offers its current render, the page being
    // the drag's source.
    drag(page.highlightRows()->rows().first(), QApplication::startDragDistance() + 10);
    ASSERT_EQ(recorder.drags.size(), 1u);
    // The pointer moves over a row, yet the source must be the page. A row can be replaced when
    // the list changes, which would leave a drag without its source.
    EXPECT_EQ(recorder.drags[0].source.data(), static_cast<QWidget *>(&page));
    EXPECT_EQ(recorder.folders(), QList<QStringList>{QStringList{folder}});

    // While editing, rows are edited, not dragged.
    page.editButton()->click();
    ASSERT_TRUE(page.isEditing());
    // The highlight is still in the store; the page withholds it while editing, and without it
    // there is nothing to drag.
    EXPECT_FALSE(page.storedHighlight(stored.id));
    drag(page.highlightRows()->rows().first(), QApplication::startDragDistance() + 10);
    // Still the one drag from viewing, so the same movement added none.
    EXPECT_EQ(recorder.drags.size(), 1u);
    page.cancelButton()->click();
}

TEST_F(ClipPageTest, ASplitCutsWhereTheSheetShowedAndOpensTheNewClip)
{
    PageWindow *window = openPage(true);
    ClipPageView &page = pageOf(window);
    ASSERT_FALSE(players.isEmpty());
    // At 0.4 seconds the playhead is too close to the start to split, while at 2.0, the middle of
    // the clip, it is allowed.
    players.last()->tick(0.4);
    EXPECT_FALSE(page.canSplit());
    players.last()->tick(2.0);
    ASSERT_TRUE(page.canSplit());
    page.highlightRows()->splitButton()->click();
    ASSERT_NE(page.splitSheet(), nullptr);
    // Opening the sheet pauses the player, so the picture behind it stays at the place of the cut.
    EXPECT_TRUE(players.last()->calls.contains(QStringLiteral("pause")));
    // The playhead moving on after the sheet showed does not move the cut.
    players.last()->tick(3.0);
    QTest::keyClick(page.splitSheet(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return windows->pageWindows().size() == 2; }, 60000));
    PageWindow *second = windows->pageWindows().last();
    // The new clip opens for viewing although the page it was split from was in edit mode.
    EXPECT_FALSE(second->request().edit);
    // The first part keeps 2.0 seconds, the playhead's place when the sheet opened. Had the later
    // tick to 3.0 counted, it would be about 3.
    EXPECT_NEAR(*store->entry(clipID)->clip.durationSeconds, 2.0, 0.1);
}

TEST_F(ClipPageTest, EditIsRefusedWhileTheAIHasTheClip)
{
    MediaItem clip = store->entry(clipID)->clip;
    // Stored and reloaded before the page opens, so the page sees the clip as queued from the
    // start.
    clip.aiState = QStringLiteral("queued");
    store->library()->database()->write([&](Connection &c) { clip.update(c); });
    store->reload();
    PageWindow *window = openPage(false);
    ClipPageView &page = pageOf(window);
    EXPECT_FALSE(page.editButton()->isEnabled());
    EXPECT_EQ(page.editButton()->toolTip(), QStringLiteral("With the AI — wait for it, or cancel"));
    // Goes past the disabled button to the browser state, which has to refuse by itself, since a
    // menu or shortcut could get there without the button.
    window->browser().beginEditing(&page.controller());
    EXPECT_FALSE(window->browser().page()->edit);
    EXPECT_EQ(window->browser().editSession(), nullptr);
}

// Where a control of the page lies, in the page; empty while hidden.
QRect placeOn(const ClipPageView &page, const QWidget *control)
{
    // Asks whether the control would be visible with the page shown, so a window that is not on
    // screen does not count as a hidden control.
    if (!control->isVisibleTo(&page))
        return {};
    return QRect(control->mapTo(&page, QPoint(0, 0)), control->size());
}

TEST_F(ClipPageTest, EditModeLaysOutTheSameHoweverItIsEnteredAndEveryControlFitsTheSmallestWindow)
{
    // Five stored highlights: more than the area shows at once.
    addStoredHighlights(5);

    struct Size
    {
        const char *name;
        QSize size;
    };
    for (const Size &size : {Size{"smallest", QSize(PageWindow::kMinimumWidth, PageWindow::kMinimumHeight)},
                             Size{"default", QSize(PageWindow::kDefaultWidth, PageWindow::kDefaultHeight)}}) {
        // Names the window size in each failure below, as the same checks run for both sizes.
        SCOPED_TRACE(size.name);
        QStringList layouts;
        // Opens the page once straight in edit mode and once by viewing first and pressing Edit.
        // Each pass adds one line to layouts, and the two lines must be equal.
        for (const bool straightIntoEdit : {true, false}) {
            PageWindow *window = openPage(straightIntoEdit);
            window->resize(size.size);
            settle();
            ClipPageView &page = pageOf(window);
            ClipHighlightRows &rows = *page.highlightRows();
            if (!straightIntoEdit) {
                // Viewing first: the filmstrip and the rows fit too.
                EXPECT_TRUE(page.rect().contains(placeOn(page, page.transport())));
                EXPECT_TRUE(page.rect().contains(placeOn(page, rows.scrollArea())));
                page.editButton()->click();
                settle();
            }
            ASSERT_TRUE(page.isEditing());
            const QRect strip = placeOn(page, page.transport());
            const QRect play = placeOn(page, page.playButton());
            const QRect add = placeOn(page, rows.addButton()->button());
            const QRect split = placeOn(page, rows.splitButton());
            const QRect area = placeOn(page, rows.scrollArea());
            for (const QRect &control : {strip, play, add, split, area}) {
                EXPECT_FALSE(control.isEmpty());
                EXPECT_TRUE(page.rect().contains(control)) << control.y() << "+" << control.height() << " in "
                                                            << page.height();
            }
            // Being inside the page is not enough, since a strip pressed flat would be too. It
            // must keep at least the height it asks for.
            EXPECT_GE(strip.height(), page.transport()->sizeHint().height()) << "the filmstrip is never squashed";
            EXPECT_GE(area.height(), rows.rows().first()->sizeHint().height()) << "at least one row shows";
            // Five rows must not fit, or the check would not show that the area scrolls. The inner
            // widget is therefore taller than the area.
            EXPECT_GT(rows.scrollArea()->widget()->height(), area.height()) << "the rest scroll";
            QStringList places;
            // Each place is written as "x,y widthxheight", so a mismatch prints the numbers of
            // every control.
            for (const QRect &control : {strip, play, add, split, area})
                places << QStringLiteral("%1,%2 %3x%4").arg(control.x()).arg(control.y()).arg(control.width()).arg(
                    control.height());
            layouts << places.join(QLatin1Char(' '));
            // Edit mode is left before closing, so no open session stands in the way of the window
            // or reaches the next pass.
            page.cancel();
            window->close();
            settle();
        }
        EXPECT_EQ(layouts.first(), layouts.last()) << "opened to edit, then entered by the Edit button";
    }
}

TEST_F(ClipPageTest, ThePlayButtonKeepsItsIconUnderThePointerAndThePlayheadStopsAboveTheAddButton)
{
    PageWindow *window = openPage(true);
    ClipPageView &page = pageOf(window);
    settle();

    // Under the pointer the button shows its light icon on the dark panel,
    // not a light plate: few light pixels, as without the pointer.
    const auto lightShare = [](QWidget *widget) {
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int light = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Adds 1 for a pixel that is more than half opaque and light. The opacity test
                // keeps transparent corners, whose colour means nothing, out of the count.
                light += pixel.alpha() > 128 && pixel.lightness() > 180;
            }
        return double(light) / (image.width() * image.height());
    };
    QToolButton *play = page.playButton();
    const double resting = lightShare(play);
    // The attribute is set by hand, which draws the hovered look without moving the real pointer.
    // It is cleared again right after the picture.
    play->setAttribute(Qt::WA_UnderMouse, true);
    const double hovered = lightShare(play);
    play->setAttribute(Qt::WA_UnderMouse, false);
    // Two limits: no more than 0.3 of the button may be light, and hovering may add at most 0.1 to
    // the resting share. A light plate would break both.
    EXPECT_LT(hovered, 0.3);
    EXPECT_LT(hovered, resting + 0.1);

    // The line runs down the filmstrip and the rows, and ends above the add
    // and split row with the hint under "Add Highlight".
    TransportPanel *panel = page.controlPanel();
    // The playhead's geometry is relative to the panel, so the other controls are mapped into the
    // panel before they are compared.
    const QRect line = panel->playhead()->geometry();
    const auto inPanel = [panel](const QWidget *w) { return QRect(w->mapTo(panel, QPoint(0, 0)), w->size()); };
    ClipHighlightRows &rows = *page.highlightRows();
    // A hidden hint would make the overlap check below pass without testing anything.
    ASSERT_TRUE(rows.addButton()->note()->isVisible());
    EXPECT_FALSE(line.intersects(inPanel(rows.addButton()->note())));
    EXPECT_FALSE(line.intersects(inPanel(rows.editRow())));
    // The line must not end too early either: it has to reach at least the bottom of the
    // filmstrip.
    EXPECT_GE(line.bottom(), inPanel(page.transport()).bottom());
}

TEST_F(ClipPageTest, TheHighlightRowsLieOnTheDarkPanelInBothModes)
{
    // Four rows: more than the area shows, so it scrolls.
    addStoredHighlights(4);
    PageWindow *window = openPage(false);
    // At the smallest size the area is shortest, so the four rows are sure to need scrolling.
    window->resize(PageWindow::kMinimumWidth, PageWindow::kMinimumHeight);
    settle();
    ClipPageView &page = pageOf(window);
    // The share of light pixels where the rows lie, as the page draws them:
    // their names and bars are a small part; a filled light ground is most.
    const auto lightShare = [&page] {
        QScrollArea *area = page.highlightRows()->scrollArea();
        const QRect place(area->mapTo(&page, QPoint(0, 0)), area->size());
        // Grabs this part of the page, not the scroll area alone, so the picture includes whatever
        // the page draws behind the rows.
        const QImage image = page.grab(place).toImage().convertToFormat(QImage::Format_ARGB32);
        int light = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                light += image.pixelColor(x, y).lightness() > 200;
        return double(light) / (image.width() * image.height());
    };
    EXPECT_LT(lightShare(), 0.25) << "viewing";
    page.editButton()->click();
    settle();
    EXPECT_LT(lightShare(), 0.25) << "editing";
}

TEST_F(ClipPageTest, ThePanelStaysOpaqueWhileEditingAndFadesOnceViewing)
{
    PageWindow *window = openPage(true);
    ClipPageView &page = pageOf(window);
    // A playing clip with the pointer gone is what fades the panel while viewing, so both are set
    // here to show that editing overrides them.
    players.last()->setPlaying(true);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&page, &leave);
    // This is the opacity the panel is heading for, so there is no need to wait for a fade.
    EXPECT_EQ(page.controlPanel()->targetOpacity(), 1.0);

    page.cancel();
    settle();
    ASSERT_FALSE(page.isEditing());
    players.last()->setPlaying(true);
    // Nothing has been sent since the pointer left, so the page still counts it as outside; with
    // edit mode over, the panel now fades.
    EXPECT_EQ(page.controlPanel()->targetOpacity(), TransportPanel::kFadedOpacity);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&page, &enter);
    // The pointer coming back brings the panel to full strength while the clip still plays.
    EXPECT_EQ(page.controlPanel()->targetOpacity(), 1.0);
}

// While the clip plays the playhead, the bars and the fading panel repaint
// many times a second; each of those paints must draw, not fail with a
// warning on the log (the panel and a row fading through nested graphics
// effects did: the panel's playhead then never drew).
// A clip whose file lost the second half of its bytes (its row still says
// the 10 s the header states): the page plays it to where its data ends
// and stops there, and pressing Play plays it from the start.
TEST_F(ClipPageTest, AClipCutShortPlaysToItsDataEndAndThenFromTheStart)
{
    // This test needs actual decoding to find where the data ends, so real players take the place
    // of the fakes for as long as this object lives.
    test::RealPlayers real;
    const QString id = addClip(QStringLiteral("Cut"), QStringLiteral("cut.mp4"));
    MediaItem clip = store->entry(id)->clip;
    ASSERT_TRUE(test::makeCutClip(originalPath(clip), 0.5));
    // Measured from the file, since the header still claims 10 seconds. All later times are
    // compared with this value.
    const double decoded = test::decodedEnd(originalPath(clip));
    // The checks below need room between 0.3 seconds and half a second before the end. More than 1
    // second of data guarantees it.
    ASSERT_GT(decoded, 1.0);
    clip.durationSeconds = 10.0;
    store->library()->database()->write([&](Connection &c) { clip.update(c); });
    store->reload();

    windows->openPageWindow(PageRequest{id, false});
    settle();
    PageWindow *window = windows->pageWindows().last();
    window->show();
    ClipPageView &page = pageOf(window);
    TrimController &trim = page.controller();
    ASSERT_TRUE(waitUntil([&] { return trim.duration() > 0; }, 30000));
    // The controller must take the length the data really has and not the 10 seconds of the row.
    EXPECT_NEAR(trim.duration(), decoded, 0.05);

    // The page starts playing by itself, so it only has to be waited for: close to the end of the
    // data and stopped there.
    ASSERT_TRUE(waitUntil([&] { return trim.currentTime() > decoded - 0.2 && !trim.isPlaying(); }, 30000));
    // The pointer crosses the filmstrip on its way to the button.
    trim.skim(decoded / 2);
    // Skimming shows another frame for a moment. Ending it must bring back the stopped state at
    // the end, or Play would go on from the middle.
    trim.endSkim();
    settle();
    page.playButton()->click();
    // Checked straight after the click, before any playback could move it: the position is exactly
    // the start.
    EXPECT_EQ(trim.currentTime(), 0.0);
    ASSERT_TRUE(waitUntil([&] { return trim.isPlaying() && trim.currentTime() > 0.3; }, 30000));
    // Past 0.3 but well short of the end, so it is really playing again and has not jumped back to
    // where it stopped.
    EXPECT_LT(trim.currentTime(), decoded - 0.5);
    window->close();
    settle();
}

TEST_F(ClipPageTest, PlayingRepaintsThePanelAndItsRowsCleanly)
{
    addStoredHighlights(2);
    // Covers the two ways parts of the page are drawn half transparent: the whole panel fading
    // while viewing, and a single row made faint by a trim while editing.
    const struct
    {
        const char *name;
        bool edit;
        std::optional<TrimController::TimeRange> trim;
    } cases[] = {
        {"viewing, the panel fading", false, std::nullopt},
        {"editing, the first row removed by a trim", true, TrimController::TimeRange{0.45, 4.0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PageWindow *window = openPage(c.edit);
        ClipPageView &page = pageOf(window);
        page.controller().setClipRange(c.trim);
        settle();
        const QList<ClipHighlightRow *> rows = page.highlightRows()->rows();
        ASSERT_EQ(rows.size(), 2);
        // The trim starts at 0.45. The first row ends at 0.4 and is removed; the second starts at
        // 0.5 and stays. Without a trim neither is removed.
        EXPECT_EQ(rows[0]->removedByTrim(), c.trim.has_value());
        // Throws away warnings from opening and laying out the page, so the check after the loop
        // is only about the frames played there.
        test::PainterWarnings::take();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&page, &leave);
        players.last()->setPlaying(true);
        // Thirty steps of 0.1 take the playhead to 3.0, inside the 4 seconds. Events are processed
        // after every step so that each one is painted; otherwise Qt would merge the repaints into
        // one.
        for (int frame = 1; frame <= 30; ++frame) {
            players.last()->tick(frame * 0.1);
            QApplication::processEvents();
        }
        EXPECT_EQ(test::lines(test::PainterWarnings::take()), "");
        players.last()->setPlaying(false);
        if (c.edit)
            page.cancel();
        window->close();
        settle();
    }
}

// A row the trim removes is drawn faint: each of its parts at 0.4 opacity
// (where two overlap, as a handle's chevron on the handle, they add up a
// little), while a kept row draws its text at full strength.
TEST_F(ClipPageTest, ARowTheTrimRemovesIsDrawnFaint)
{
    addStoredHighlights(2);
    PageWindow *window = openPage(true);
    ClipPageView &page = pageOf(window);
    // Starting at 0.45 removes the row that ends at 0.4 and keeps the one that starts at 0.5, so
    // both kinds are on the page together.
    page.controller().setClipRange(TrimController::TimeRange{0.45, 4.0});
    settle();
    const QList<ClipHighlightRow *> rows = page.highlightRows()->rows();
    ASSERT_EQ(rows.size(), 2);
    const auto strongest = [](QWidget *row) {
        QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Draws only the row's children and not its background, onto a transparent image. The
        // alpha of a pixel then tells how strongly the parts were drawn.
        row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int alpha = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
        return alpha;
    };
    EXPECT_TRUE(rows[0]->removedByTrim());
    // One part at 0.4 gives an alpha of 102. Two on top of each other give 1 - 0.6 x 0.6 = 0.64,
    // about 163, which is just under the limit of 165.
    EXPECT_LE(strongest(rows[0]), int(0.65 * 255));
    EXPECT_FALSE(rows[1]->removedByTrim());
    EXPECT_GT(strongest(rows[1]), 200);
}

TEST_F(ClipPageTest, PageKeysActOnlyWithoutModifiersOutsideTextFields)
{
    PageWindow *window = openPage(true);
    ClipPageView &page = pageOf(window);
    activate(window);
    page.setFocus();
    TrimController &trim = page.controller();
    const bool skimming = trim.skimmingEnabled();
    QTest::keyClick(window, Qt::Key_S);
    EXPECT_NE(trim.skimmingEnabled(), skimming);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    // Still only flipped once: the plain key changed it and the key with Ctrl did nothing.
    EXPECT_NE(trim.skimmingEnabled(), skimming);
    // Empties the list of calls made so far, so the next take holds just what the space bar
    // caused.
    players.last()->take();
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(players.last()->take(), QStringLiteral("pause")); // it played since it was loaded

    // Typing a highlight's name reaches the field.
    trim.addHighlight(QStringLiteral(""));
    settle();
    QLineEdit *field = page.highlightRows()->rows().first()->nameField();
    field->setFocus();
    // The letter is also the page's key for skimming. It must end up in the field and leave the
    // skimming setting as it was.
    QTest::keyClick(field, Qt::Key_S);
    EXPECT_EQ(field->text(), QStringLiteral("s"));
    EXPECT_NE(trim.skimmingEnabled(), skimming);
}

TEST_F(ClipPageTest, EditClipOpensEditsOrAsksForTheBulkSheet)
{
    const QString second = addClip(QStringLiteral("Dunes"), QStringLiteral("dunes.mov"));
    // The Library shelf lists ready clips.
    store->setStatus(ClipStatus::Ready, {clipID, second});
    BrowserWindow *browserWindow = openWindow();
    activate(browserWindow);
    BrowserState &browser = browserWindow->browser();
    QAction *editClip = browserWindow->menus()->action(AppMenus::Command::EditClip);
    ASSERT_NE(editClip, nullptr);
    EXPECT_EQ(editClip->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));

    // With two clips selected the command can't open one page, so it asks for the bulk sheet. The
    // flag is put back afterwards so that the single clip starts fresh.
    browser.select({clipID, second});
    editClip->trigger();
    EXPECT_TRUE(browser.showBulkEdit());
    browser.setShowBulkEdit(false);

    // With one clip the command opens a page window that is already in edit mode.
    browser.select({clipID});
    editClip->trigger();
    settle();
    ASSERT_EQ(windows->pageWindows().size(), 1);
    PageWindow *window = windows->pageWindows().first();
    EXPECT_TRUE(window->browser().page()->edit);

    // With the page active, the command puts its page into edit mode.
    window->browser().endEditing(false);
    activate(window);
    // Taken from the page window's own menus, since each window has its own action for the
    // command. No second window is needed: the page that is open changes mode.
    window->menus()->action(AppMenus::Command::EditClip)->trigger();
    EXPECT_TRUE(window->browser().page()->edit);
}

} // namespace
} // namespace frondel
