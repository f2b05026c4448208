// The quick preview window over a real store and a library of three
// generated clips played by libmpv (no sound device): opening, keys,
// titles, closing, "Open Clip" and the highlight bars; and the grid's Space
// and lead-following that open and steer it.
#include "Browser/BrowserState.h"
#include "Harness/AppTestFixture.h"
#include "Harness/FakePlayer.h"
#include "Harness/HighlightDragRecorder.h"
#include "Harness/MediaFixtures.h"
#include "Playback/MpvPlayer.h"
#include "Playback/TrimController.h"
#include "Support/AppEvents.h"
#include "Views/App/MainView.h"
#include "Views/App/RootView.h"
#include "Views/Browser/BrowserClipArea.h"
#include "Views/Browser/BrowserPlaceholder.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Editor/MediaWindowController.h"
#include "Views/Editor/PreviewHighlightBar.h"
#include "Views/Editor/PreviewPlayerView.h"
#include "Views/Editor/PreviewWindowView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace frondel::test {
namespace {

constexpr int kLongWait = 30000;

// Takes focus and records the keys that reach it.
class KeyRecorder final : public QWidget
{
public:
    explicit KeyRecorder(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The test's own presses of Ctrl, Alt or Meta before the key itself.
        if (event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt || event->key() == Qt::Key_Meta) {
            event->accept();
            return;
        }
        keys << QKeySequence(event->key() | event->modifiers()).toString();
        event->accept();
    }
};

class QuickPreviewTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        PreviewPlayerView::setPlayerFactory([](const QString &path) -> PlayerBackend * {
            MpvPlayer::Options options;
            options.audioOutput = QStringLiteral("null");
            return new MpvPlayer(path, options);
        });
        store->open(makeLibrary());
        // Newest import first in the list: C, B, A.
        ids << addPlayableClip(QStringLiteral("Alpha"), QStringLiteral("alpha.mov"));
        ids << addPlayableClip(QString(), QStringLiteral("bravo.mov"));
        ids << addPlayableClip(QStringLiteral("Charlie"), QStringLiteral("charlie.mov"));
        std::reverse(ids.begin(), ids.end());
        window = openWindow();
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return browser().items().size() == 3; }));
    }
    void TearDown() override
    {
        MediaWindowController::quickView().close();
        settle();
        PreviewPlayerView::setPlayerFactory(nullptr);
        AppFixture::TearDown();
    }

    QString addPlayableClip(const QString &name, const QString &filename)
    {
        const QString id = addClip(name, filename);
        MediaItem clip = store->entry(id)->clip;
        EXPECT_TRUE(makePlayerClip(originalPath(clip), 2.0));
        clip.status = QStringLiteral("ready");
        store->library()->database()->write([&](Connection &c) { clip.update(c); });
        store->reload();
        return id;
    }

    BrowserState &browser() const { return window->browser(); }
    static MediaWindowController &quick() { return MediaWindowController::quickView(); }
    ClipGridView *grid() const { return window->rootView()->mainView()->clipArea()->grid(); }

    PreviewWindowView *openPreview(int index)
    {
        browser().setPreviewItemID(ids[index]);
        quick().open(*store, browser());
        settle();
        return quick().content();
    }

    QStringList ids;
    BrowserWindow *window = nullptr;
};

TEST_F(QuickPreviewTest, OpeningRaisesForTheSameBrowserReplacesForAnotherAndClosingDropsTheContent)
{
    PreviewWindowView *content = openPreview(0);
    ASSERT_NE(content, nullptr);
    QPointer<QWidget> first = quick().window();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), MediaWindowController::kSize);
    EXPECT_EQ(first->minimumSize(), MediaWindowController::kMinimumSize);
    EXPECT_EQ(quick().browser(), &browser());
    EXPECT_TRUE(content->showsPlayer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->controller().duration() > 0; }, kLongWait));
    EXPECT_FALSE(content->controller().pausesOnScrub());

    // The same browser: the same window, brought forward.
    quick().open(*store, browser());
    settle();
    EXPECT_EQ(quick().window(), first.data());
    EXPECT_EQ(quick().content(), content);

    // Another browser: the old window closes, a new one shows its clip.
    BrowserState other(*store, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return other.items().size() == 3; }));
    other.setPreviewItemID(ids[2]);
    quick().open(*store, other);
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(quick().window(), nullptr);
    EXPECT_EQ(quick().browser(), &other);
    EXPECT_EQ(quick().content()->shown()->clip.id, ids[2]);

    // Closing destroys the content: the player stops and the rows go.
    QPointer<PreviewWindowView> second = quick().content();
    QPointer<TrimController> controller = &second->controller();
    quick().window()->close();
    EXPECT_EQ(quick().window(), nullptr);
    settle();
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(controller.isNull());
    EXPECT_FALSE(quick().isVisible());
}

TEST_F(QuickPreviewTest, TheWindowsKeysCloseAndStepAndLeaveEverythingElseToTheContent)
{
    // Each case starts on a fresh window showing clip `from`.
    struct Case
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int from;
        bool closes;
        int shows;          // the preview clip after the key
        const char *reached; // what the focused content got
    };
    const Case cases[] = {
        {"space closes", Qt::Key_Space, {}, 1, true, 1, ""},
        {"escape closes", Qt::Key_Escape, {}, 1, true, 1, ""},
        {"right steps on", Qt::Key_Right, {}, 1, false, 2, ""},
        {"left steps back", Qt::Key_Left, {}, 1, false, 0, ""},
        {"right on the last stays", Qt::Key_Right, {}, 2, false, 2, ""},
        {"left on the first stays", Qt::Key_Left, {}, 0, false, 0, ""},
        {"ctrl+right passes", Qt::Key_Right, Qt::ControlModifier, 1, false, 1, "Ctrl+Right"},
        {"alt+space passes", Qt::Key_Space, Qt::AltModifier, 1, false, 1, "Alt+Space"},
        {"meta+left passes", Qt::Key_Left, Qt::MetaModifier, 1, false, 1, "Meta+Left"},
        {"another key passes", Qt::Key_X, {}, 1, false, 1, "X"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreviewWindowView *content = openPreview(c.from);
        ASSERT_NE(content, nullptr);
        auto *recorder = new KeyRecorder(content);
        recorder->show();
        activate(quick().window());
        recorder->setFocus();
        QTest::keyClick(recorder, Qt::Key(c.key), c.modifiers);
        settle();
        EXPECT_EQ(!quick().isVisible(), c.closes);
        EXPECT_EQ(browser().previewItemID(), ids[c.shows]);
        EXPECT_EQ(recorder->keys.join(u' '), QString::fromLatin1(c.reached));
        if (!c.closes) {
            EXPECT_EQ(content->shown()->clip.id, ids[c.shows]);
            EXPECT_EQ(browser().selectedItemIDs(), c.reached[0] ? browser().selectedItemIDs()
                                                                  : QSet<QString>{ids[c.shows]});
        }
        quick().close();
        settle();
    }

    // While a text field is being typed in, the window takes nothing.
    PreviewWindowView *content = openPreview(1);
    auto *field = new QLineEdit(content);
    field->show();
    activate(quick().window());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_Right);
    settle();
    EXPECT_TRUE(quick().isVisible());
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    EXPECT_EQ(browser().previewItemID(), ids[1]);
}

TEST_F(QuickPreviewTest, TheTitleFollowsTheClipAndNothingToPreviewShowsWithoutOne)
{
    PreviewWindowView *content = openPreview(0);
    EXPECT_EQ(quick().window()->windowTitle(), QStringLiteral("Charlie"));
    browser().setPreviewItemID(ids[1]); // no name: its file name
    settle();
    EXPECT_EQ(quick().window()->windowTitle(), QStringLiteral("bravo.mov"));
    EXPECT_TRUE(content->showsPlayer());
    browser().setPreviewItemID(QStringLiteral("NOT-LISTED"));
    settle();
    EXPECT_EQ(quick().window()->windowTitle(), QStringLiteral("Quick Look"));
    EXPECT_FALSE(content->showsPlayer());
    EXPECT_EQ(content->placeholder()->state().title, QStringLiteral("Nothing to Preview"));

    // Closing the library closes the window.
    browser().setPreviewItemID(ids[2]);
    settle();
    ASSERT_TRUE(quick().isVisible());
    store->close();
    settle();
    EXPECT_FALSE(quick().isVisible());
    EXPECT_EQ(quick().window(), nullptr);
}

TEST_F(QuickPreviewTest, OpenClipClosesTheWindowAndAsksForTheClipsPageOnce)
{
    PreviewWindowView *content = openPreview(2);
    EXPECT_EQ(content->openClipButton()->toolTip(), QStringLiteral("Open the clip in its own window"));
    QSignalSpy asked(&AppEvents::shared(), &AppEvents::openPageWindow);
    content->openClipButton()->click();
    EXPECT_FALSE(quick().isVisible());
    ASSERT_EQ(asked.count(), 1);
    const PageRequest request = asked.first().first().value<PageRequest>();
    EXPECT_EQ(request.id, ids[2]);
    EXPECT_FALSE(request.edit);
    settle();
}

TEST_F(QuickPreviewTest, HighlightBarsStayOnTheStripAndOnlyStoredHighlightsDrag)
{
    // A 0.01 s highlight with no name on the 2 s clip: a few pixels on a
    // track of any width the window gives it.
    const MediaItem clip = store->entry(ids[0])->clip;
    store->saveHighlights(clip, {{std::nullopt,
                                  MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(1.0), MediaTime::fromSeconds(1.01)),
                                  QString()}});
    ASSERT_TRUE(waitUntil([&] { return store->entry(ids[0])->highlights.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return browser().items().first().highlights.size() == 1; }));
    PreviewWindowView *content = openPreview(0);
    quick().window()->resize(760, 600);
    settle();
    ASSERT_EQ(content->highlightBars().size(), 1);
    PreviewHighlightBar *bar = content->highlightBars().first();
    EXPECT_EQ(bar->label(), QStringLiteral("Highlight"));
    EXPECT_EQ(bar->toolTip(), QStringLiteral("Jump to “this highlight” — drag it out as a file"));
    EXPECT_EQ(PreviewHighlightBar::toolTipFor(QStringLiteral("Dive")),
              QStringLiteral("Jump to “Dive” — drag it out as a file"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->controller().duration() > 0; }, kLongWait));
    const QRectF span = bar->spanRect();
    EXPECT_DOUBLE_EQ(span.width(), PreviewHighlightBar::kMinimumSpan);
    EXPECT_NEAR(span.left() - bar->trackRect().left(), bar->trackRect().width() * 0.5, 8.0);

    // A stored highlight drags out from the view, offering its current
    // render; a row the store does not have neither renders nor drags.
    const LibraryEntry shown = *content->shown();
    ASSERT_EQ(shown.highlights.size(), 1);
    const QString folder = HighlightDragRecorder::withRender(*store, {shown.highlights.first(), shown.clip});
    ASSERT_FALSE(folder.isEmpty());
    HighlightDragRecorder recorder;
    const auto drag = [](QWidget *widget) {
        HighlightDragRecorder::pressMoveRelease(widget, QApplication::startDragDistance() + 10);
    };
    drag(bar);
    ASSERT_EQ(recorder.drags.size(), 1u);
    EXPECT_EQ(recorder.drags[0].source.data(), static_cast<QWidget *>(content));
    EXPECT_EQ(recorder.folders(), QList<QStringList>{QStringList{folder}});
    EXPECT_EQ(content->storedHighlight(shown.highlights.first().id)->clip.id, ids[0]);
    content->controller().addHighlight(QStringLiteral("Unsaved"));
    settle();
    ASSERT_EQ(content->highlightBars().size(), 2);
    PreviewHighlightBar *stored = nullptr;
    for (PreviewHighlightBar *each : content->highlightBars()) {
        if (each->highlight().name == QStringLiteral("Unsaved"))
            drag(each);
        else
            stored = each;
    }
    EXPECT_EQ(recorder.drags.size(), 1u);
    EXPECT_TRUE(store->renderingHighlightIDs().isEmpty());

    // A click jumps to the highlight's start.
    ASSERT_NE(stored, nullptr);
    QTest::mouseClick(stored, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(content->controller().currentTime() - 1.0) < 0.1; }, kLongWait));
}

TEST_F(QuickPreviewTest, BarsBeforeTheDurationIsKnownStayOnTheStrip)
{
    TrimController controller;
    QWidget host;
    host.resize(600, 40);
    // Before the duration: no span at all, wherever the highlight lies.
    for (const double start : {0.0, 1.0, 30.0}) {
        PreviewHighlightBar bar(controller, {QStringLiteral("H"), start, start + 0.5, QStringLiteral("H")}, &host);
        bar.resize(600, bar.height());
        EXPECT_TRUE(bar.spanRect().isEmpty()) << start;
    }
    // Once known, spans lie on the track even for rows past the end.
    auto *player = new FakePlayer(QStringLiteral("/clip.mov"));
    controller.install(player);
    player->loadDuration(10);
    ASSERT_TRUE(waitUntil([&] { return controller.duration() > 0; }));
    struct Case
    {
        double start, end;
        double left, width; // in track fractions / points
    };
    const Case cases[] = {{0, 5, 0, 288}, {9.99, 10, 1, 4}, {20, 30, 1, 4}};
    for (const Case &c : cases) {
        PreviewHighlightBar bar(controller, {QStringLiteral("H"), c.start, c.end, QString()}, &host);
        bar.resize(600, bar.height());
        const QRectF track = bar.trackRect();
        const QRectF span = bar.spanRect();
        SCOPED_TRACE(c.start);
        EXPECT_GE(span.left(), track.left());
        EXPECT_LE(span.right(), track.right() + 1e-9);
        EXPECT_DOUBLE_EQ(span.width(), c.width);
    }
}

TEST_F(QuickPreviewTest, TheGridsSpaceOpensOrClosesThePreviewAndItFollowsTheLead)
{
    ClipGridView *view = grid();
    activate(window);
    view->setFocus();

    // Empty selection: the first listed clip, selected alone.
    QTest::keyClick(view, Qt::Key_Space);
    settle();
    ASSERT_TRUE(quick().isVisible());
    EXPECT_EQ(browser().previewItemID(), ids[0]);
    EXPECT_EQ(browser().selectedItemIDs(), QSet<QString>{ids[0]});

    // While it shows, a new lead becomes the preview.
    browser().click(ids[2], {});
    settle();
    EXPECT_EQ(browser().previewItemID(), ids[2]);
    EXPECT_EQ(quick().content()->shown()->clip.id, ids[2]);

    // Space closes it, even when another browser opened it.
    BrowserState other(*store, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return other.items().size() == 3; }));
    other.setPreviewItemID(ids[1]);
    quick().open(*store, other);
    settle();
    activate(window);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    settle();
    EXPECT_FALSE(quick().isVisible());
    // With the window closed the lead no longer moves the preview.
    browser().click(ids[1], {});
    EXPECT_EQ(browser().previewItemID(), ids[2]);

    // Again: the lead clip, and only it selected.
    browser().click(ids[0], {});
    browser().click(ids[2], LibraryStore::ClickModifier::Command);
    QTest::keyClick(view, Qt::Key_Space);
    settle();
    EXPECT_TRUE(quick().isVisible());
    EXPECT_EQ(browser().previewItemID(), ids[2]);
    EXPECT_EQ(browser().selectedItemIDs(), QSet<QString>{ids[2]});
    quick().close();

    // An empty list: nothing opens, the key is still taken.
    browser().choose(SidebarSelection::shelf(Shelf::Archive)); // the clips are all ready
    ASSERT_TRUE(waitUntil([&] { return browser().items().isEmpty(); }));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(view, &space);
    EXPECT_TRUE(space.isAccepted());
    EXPECT_FALSE(quick().isVisible());
}

} // namespace
} // namespace frondel::test
