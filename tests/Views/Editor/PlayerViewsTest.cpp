// The pieces shared by the clip page and the quick preview: the transport
// panel's fade, the window key handler and the player view.
#include "Harness/FakePlayer.h"
#include "Harness/TestEnvironment.h"
#include "Playback/TrimController.h"
#include "Views/Editor/PreviewPlayerView.h"
#include "Views/Editor/TransportPanel.h"
#include "Views/Editor/WindowKeyHandler.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace frondel {
namespace {

// A controller on a fake player of 4 s, paused at the start.
struct FourSecondController
{
    FourSecondController()
    {
        trim.setFrameSource([](const QString &, double, int) { return QImage(); });
        trim.setModifierSource([] { return Qt::KeyboardModifiers(); });
        trim.setCurrentURL(QStringLiteral("/clip.mov"));
        player = new test::FakePlayer();
        trim.install(player);
        player->loadDuration(4);
        player->setPlaying(false);
    }
    TrimController trim;
    test::FakePlayer *player;
};

void activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    test::waitUntil([window] { return window->isActiveWindow(); }, 2000);
}

// Runs the panel's fade to its end without waiting on the clock.
void finishFade(TransportPanel &panel)
{
    if (panel.fade()->state() == QAbstractAnimation::Running)
        panel.fade()->setCurrentTime(panel.fade()->duration());
}

TEST(PlayerViewsTest, ThePanelFadesOnlyWhilePlayingWithThePointerAwayAndNotHeld)
{
    struct Case
    {
        bool playing;
        bool inside;
        bool held;
        double rests;
    };
    const double faded = TransportPanel::kFadedOpacity;
    const Case cases[] = {
        {true, false, false, faded}, {true, true, false, 1.0},  {false, false, false, 1.0},
        {false, true, false, 1.0},   {true, false, true, 1.0},  {true, true, true, 1.0},
        {false, false, true, 1.0},   {false, true, true, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "playing " << c.playing << ", inside " << c.inside << ", held " << c.held);
        EXPECT_EQ(TransportPanel::restingOpacity(c.playing, c.inside, c.held), c.rests);

        // The same through a panel, whatever order the conditions arrive in.
        FourSecondController controller;
        TransportPanel panel(controller.trim);
        panel.setHeldOpaque(c.held);
        panel.setPointerInside(c.inside);
        controller.player->setPlaying(c.playing);
        EXPECT_EQ(panel.targetOpacity(), c.rests);
        if (c.rests < 1.0) {
            // A fade, not a jump: half way it lies between the two.
            ASSERT_EQ(panel.fade()->state(), QAbstractAnimation::Running);
            EXPECT_EQ(panel.fade()->duration(), TransportPanel::kFadeMilliseconds);
            EXPECT_EQ(panel.opacity(), 1.0);
            panel.fade()->setCurrentTime(TransportPanel::kFadeMilliseconds / 2);
            EXPECT_GT(panel.opacity(), c.rests);
            EXPECT_LT(panel.opacity(), 1.0);
        }
        finishFade(panel);
        EXPECT_DOUBLE_EQ(panel.opacity(), c.rests);

        // Any one condition undoing the fade brings the panel back in full.
        if (c.rests < 1.0) {
            panel.setHeldOpaque(true);
            finishFade(panel);
            EXPECT_DOUBLE_EQ(panel.opacity(), 1.0);
        }
    }
}

TEST(PlayerViewsTest, AFadeTurnedBackHalfWayStartsFromWhatIsShown)
{
    FourSecondController controller;
    TransportPanel panel(controller.trim);
    controller.player->setPlaying(true);
    panel.setPointerInside(false);
    panel.fade()->setCurrentTime(TransportPanel::kFadeMilliseconds / 2);
    const double halfWay = panel.opacity();
    ASSERT_LT(halfWay, 1.0);

    // The pointer comes back: no jump to either end.
    panel.setPointerInside(true);
    EXPECT_DOUBLE_EQ(panel.opacity(), halfWay);
    EXPECT_DOUBLE_EQ(panel.fade()->startValue().toDouble(), halfWay);
    EXPECT_DOUBLE_EQ(panel.fade()->endValue().toDouble(), 1.0);
    finishFade(panel);
    EXPECT_DOUBLE_EQ(panel.opacity(), 1.0);

    // Pausing while faded brings it back too.
    panel.setPointerInside(false);
    finishFade(panel);
    EXPECT_DOUBLE_EQ(panel.opacity(), TransportPanel::kFadedOpacity);
    controller.player->setPlaying(false);
    finishFade(panel);
    EXPECT_DOUBLE_EQ(panel.opacity(), 1.0);
}

TEST(PlayerViewsTest, ThePanelFollowsThePointerOverTheAreaItTracks)
{
    FourSecondController controller;
    QWidget area;
    auto *panel = new TransportPanel(controller.trim, &area);
    panel->trackPointer(&area);
    controller.player->setPlaying(true);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&area, &leave);
    EXPECT_FALSE(panel->pointerInside());
    EXPECT_EQ(panel->targetOpacity(), TransportPanel::kFadedOpacity);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&area, &enter);
    EXPECT_TRUE(panel->pointerInside());
    EXPECT_EQ(panel->targetOpacity(), 1.0);
}

// Two windows, each with a focusable field that takes no text and a menu
// action on S; the handler lives in the first and takes S and Space.
struct TwoWindows
{
    struct Window
    {
        Window()
        {
            top = std::make_unique<QWidget>();
            auto *layout = new QVBoxLayout(top.get());
            target = new QWidget(top.get());
            target->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(target);
            text = new QLineEdit(top.get());
            layout->addWidget(text);
            action = new QAction(top.get());
            action->setShortcut(QKeySequence(Qt::Key_S));
            top->addAction(action);
            QObject::connect(action, &QAction::triggered, [this] { ++actionFired; });
        }
        std::unique_ptr<QWidget> top;
        QWidget *target;
        QLineEdit *text;
        QAction *action;
        int actionFired = 0;
    };

    TwoWindows()
    {
        const auto takes = [](const QKeyEvent &event) {
            return event.modifiers() == Qt::NoModifier && (event.key() == Qt::Key_S || event.key() == Qt::Key_Space);
        };
        handler = new WindowKeyHandler(
            own.target,
            [this, takes](const QKeyEvent &event) {
                if (!takes(event))
                    return false;
                taken << QKeySequence(event.key()).toString();
                return true;
            },
            takes, QString(), [this] { ++closes; });
    }
    // Declared before the windows: the handler reports into them until the
    // windows go.
    QStringList taken;
    int closes = 0;
    Window own;
    Window other;
    WindowKeyHandler *handler;
};

TEST(PlayerViewsTest, WindowKeysActOnlyInTheirOwnWindowAndNeverOnText)
{
    struct Case
    {
        const char *name;
        bool inOwn;
        bool onText;
        Qt::Key key;
        QStringList taken;
        int ownAction;
        int otherAction;
    };
    const Case cases[] = {
        {"S in its window beats the menu shortcut", true, false, Qt::Key_S, {QStringLiteral("S")}, 0, 0},
        {"space in its window", true, false, Qt::Key_Space, {QStringLiteral("Space")}, 0, 0},
        {"S in another window reaches that window's menu", false, false, Qt::Key_S, {}, 0, 1},
        {"space in another window", false, false, Qt::Key_Space, {}, 0, 0},
        {"S typed in its window's field", true, true, Qt::Key_S, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwoWindows windows;
        windows.own.top->show();
        windows.other.top->show();
        TwoWindows::Window &at = c.inOwn ? windows.own : windows.other;
        activate(at.top.get());
        QWidget *focus = c.onText ? static_cast<QWidget *>(at.text) : at.target;
        focus->setFocus();
        ASSERT_TRUE(test::waitUntil([focus] { return focus->hasFocus(); }, 2000));
        QTest::keyClick(focus, c.key);
        EXPECT_EQ(windows.taken, c.taken);
        EXPECT_EQ(windows.own.actionFired, c.ownAction);
        EXPECT_EQ(windows.other.actionFired, c.otherAction);
        if (c.onText) {
            EXPECT_EQ(at.text->text(), QStringLiteral("s"));
        }
    }
}

TEST(PlayerViewsTest, TheWindowsCloseIsReportedOnceAndNoOtherClose)
{
    TwoWindows windows;
    windows.own.top->show();
    windows.other.top->show();
    const auto sendClose = [](QWidget *widget) {
        QCloseEvent close;
        QApplication::sendEvent(widget, &close);
    };
    sendClose(windows.other.top.get());
    sendClose(windows.own.target);
    EXPECT_EQ(windows.closes, 0);
    windows.own.top->close();
    EXPECT_EQ(windows.closes, 1);
    sendClose(windows.own.top.get());
    windows.own.top->show();
    windows.own.top->close();
    EXPECT_EQ(windows.closes, 1);
}

TEST(PlayerViewsTest, TheWheelOverThePlayerNeverScrollsWhatHoldsIt)
{
    FourSecondController controller;
    QScrollArea scroll;
    scroll.resize(300, 200);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *player = new PreviewPlayerView(controller.trim, content);
    player->setFixedHeight(150);
    layout->addWidget(player);
    auto *plain = new QWidget(content);
    plain->setFixedHeight(1500);
    layout->addWidget(plain);
    scroll.setWidget(content);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));

    // The plain area beside it does scroll: the wheel would reach the page.
    for (QWidget *target : {static_cast<QWidget *>(player), plain}) {
        SCOPED_TRACE(target == player ? "over the player" : "over the plain area");
        scroll.verticalScrollBar()->setValue(0);
        const QPointF at(20, 20);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Only a wheel event from the system travels up to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(target, &wheel);
        if (target == player)
            EXPECT_EQ(scroll.verticalScrollBar()->value(), 0);
        else
            EXPECT_GT(scroll.verticalScrollBar()->value(), 0);
    }
}

} // namespace
} // namespace frondel
