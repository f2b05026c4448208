// Tooltips: where the panel goes, how it comes and goes, and the one
// application filter that hides every window's tip on any press, key or
// wheel without taking the event away.
#include "Views/Common/TooltipLayer.h"

#include "Harness/AppTestFixture.h"
#include "Views/App/PageWindow.h"
#include "Views/App/RootView.h"
#include "Views/App/SettingsWindow.h"

#include <QTest>
#include <functional>
#include <QWheelEvent>

namespace frondel::test {
namespace {

// All rectangles and sizes of a case share the layer's coordinates, with the origin at the layer's
// top left corner.
struct PlacementCase
{
    const char *name;
    QRectF anchor;
    QSizeF panel;
    QSizeF layer;
    QPointF expected;
};

// The panel keeps 8 from its anchor and 6 from the layer's edges. Centred: the anchor's middle is
// 200, less half of 80 gives 160, and its bottom 120 plus 8 gives 128. Near the right edge 340 is
// cut to 400 - 80 - 6 = 314. A height of 166 ends at 294, exactly 6 above the bottom. With the
// anchor at 260 there is no room below, so the top is 260 - 8 - 30 = 222. In the layer 60 high,
// above would be -18, so it is held at 6.
const PlacementCase kPlacementCases[] = {
    {"centred below", {150, 100, 100, 20}, {80, 30}, {400, 300}, {160, 128}},
    {"near the right edge", {370, 100, 20, 20}, {80, 30}, {400, 300}, {314, 128}},
    {"near the left edge", {0, 100, 10, 20}, {80, 30}, {400, 300}, {6, 128}},
    {"wider than the layer", {150, 100, 100, 20}, {420, 30}, {400, 300}, {6, 128}},
    {"exactly fits below", {150, 100, 100, 20}, {80, 166}, {400, 300}, {160, 128}},
    {"no room below", {150, 260, 100, 20}, {80, 30}, {400, 300}, {160, 222}},
    {"room neither way", {150, 20, 100, 20}, {80, 30}, {400, 60}, {160, 6}},
};

TEST(TooltipPlacementTest, CentredBelowKeptInsideAboveOrAtTheTop)
{
    for (const PlacementCase &c : kPlacementCases)
        EXPECT_EQ(TooltipLayer::placement(c.anchor, c.panel, c.layer), c.expected) << c.name;
}

// Records the events that reach it.
class Recorder final : public QWidget
{
public:
    // Kept in order of arrival, so the last entry is the newest input and the size tells whether
    // an input got through.
    QList<QEvent::Type> received;

protected:
    void mousePressEvent(QMouseEvent *) override { received << QEvent::MouseButtonPress; }
    void keyPressEvent(QKeyEvent *) override { received << QEvent::KeyPress; }
    void wheelEvent(QWheelEvent *) override { received << QEvent::Wheel; }
};

class TooltipLayerTest : public AppFixture
{
protected:
    // The anchor is in the coordinates of the window, not of the layer.
    static TooltipState::Tip tipAt(const QString &text, const QRectF &anchor) { return {text, anchor}; }

    static bool waitForOpacity(TooltipLayer *layer, qreal opacity)
    {
        // Comparing exactly is fine for the two ends of a fade, 0 and 1, which the animation
        // reaches precisely. A value in between could be stepped over and never seen.
        return waitUntil([&]() { return layer->panelOpacity() == opacity; }, 5000);
    }
};

TEST_F(TooltipLayerTest, EveryBrowserAndPageWindowHasALayerOverItsContentTheSettingsWindowNone)
{
    BrowserWindow *window = openWindow();
    TooltipLayer *layer = window->tooltipLayer();
    ASSERT_NE(layer, nullptr);
    // Looking the state up from the root view must find the very object the window's layer holds,
    // or tips set by the content would never reach the layer.
    EXPECT_EQ(TooltipState::of(window->rootView()), &layer->state());
    EXPECT_TRUE(TooltipState::isMonitorInstalled());
    EXPECT_EQ(layer->geometry(), window->centralWidget()->geometry());
    // The layer has to follow the central widget's size; otherwise tips near the new edges would
    // be placed by the old ones.
    window->resize(1200, 800);
    settle();
    EXPECT_EQ(layer->geometry(), window->centralWidget()->geometry());
    // Transparent for the mouse: a point under it belongs to the content.
    const QPoint inside = layer->geometry().center();
    // childAt skips widgets that are transparent for the mouse, so it finds the content below
    // although the layer lies on top.
    EXPECT_NE(window->childAt(inside), layer);
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));

    windows->openSettings();
    EXPECT_EQ(TooltipState::of(windows->settingsWindow()), nullptr);

    store->open(makeLibrary());
    windows->openPageWindow(PageRequest{addClip(QStringLiteral("A"), QStringLiteral("a.mov")), false});
    settle();
    ASSERT_EQ(windows->pageWindows().size(), 1);
    EXPECT_NE(windows->pageWindows().at(0)->tooltipLayer(), nullptr);
}

TEST_F(TooltipLayerTest, APanelIsMeasuredBeforeItShowsAndANewTextIsANewPanel)
{
    BrowserWindow *window = openWindow();
    TooltipLayer *layer = window->tooltipLayer();
    // Tips are given in window coordinates and placed in layer coordinates. The offset between the
    // two is added to the anchor here and taken off again wherever the expected place is worked
    // out.
    const QPoint origin = layer->mapTo(window, QPoint(0, 0));
    const QRectF anchor(QPointF(origin) + QPointF(200, 100), QSizeF(120, 24));

    layer->state().setTip(tipAt(QStringLiteral("Show in File Manager"), anchor));
    // Nothing is drawn until the fade has begun, and then at once at the
    // measured size and final place.
    EXPECT_TRUE(layer->panelRect().isEmpty());
    ASSERT_TRUE(waitForOpacity(layer, 1));
    const QSizeF size = layer->measure(QStringLiteral("Show in File Manager"));
    EXPECT_EQ(layer->panelRect(), QRectF(TooltipLayer::placement(anchor.translated(-QPointF(origin)), size,
                                                                 QSizeF(layer->size())),
                                         size));
    // The measured size includes the padding on both sides, so any text at all makes it larger
    // than twice the padding.
    EXPECT_GT(size.width(), 2 * TooltipLayer::kPaddingX);
    EXPECT_GT(size.height(), 2 * TooltipLayer::kPaddingY);

    // The same text elsewhere moves the panel without fading it.
    layer->state().setTip(tipAt(QStringLiteral("Show in File Manager"), anchor.translated(40, 0)));
    // Read straight after the change with no events processed, so a fade that had started over
    // would show here as less than 1.
    EXPECT_EQ(layer->panelOpacity(), 1);
    EXPECT_EQ(layer->panelRect().left(), TooltipLayer::placement(anchor.translated(-QPointF(origin)).translated(40, 0),
                                                                 size, QSizeF(layer->size()))
                                             .x());

    // A new text is a new panel, measured afresh and faded in.
    const QString longText = QStringLiteral("A much longer tip that needs more than one line to say what it has "
                                            "to say about the control beneath it");
    layer->state().setTip(tipAt(longText, anchor));
    // The old panel's rectangle must not be used for the new text, not even for a moment; it is
    // empty until the new fade begins.
    EXPECT_TRUE(layer->panelRect().isEmpty());
    ASSERT_TRUE(waitForOpacity(layer, 1));
    EXPECT_EQ(layer->panelText(), longText);
    EXPECT_LE(layer->panelRect().width(), TooltipLayer::kMaxWidth);
    // Lines break between words, so the widest one can fall short of the limit. The 80 allows for
    // a word that did not fit.
    EXPECT_GT(layer->panelRect().width(), TooltipLayer::kMaxWidth - 80) << "wrapped at the widest line";
    EXPECT_GT(layer->panelRect().height(), size.height());

    layer->state().setTip(std::nullopt);
    // The rectangle is cleared only when the fade out is over, so the opacity is waited for first.
    ASSERT_TRUE(waitForOpacity(layer, 0));
    EXPECT_TRUE(layer->panelRect().isEmpty());
}

TEST_F(TooltipLayerTest, AClickKeyOrWheelAnywhereHidesEveryTipAndStillArrives)
{
    store->open(makeLibrary());
    BrowserWindow *first = openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    BrowserWindow *second = windows->browserWindows().at(1);
    // A window of its own, outside both browser windows, so an input sent to it shows that the
    // filter covers the whole application and not just the window with the tip.
    Recorder other;
    other.resize(200, 200);
    other.show();
    other.setFocus();
    settle();

    const std::function<void()> inputs[] = {
        [&]() { QTest::mousePress(&other, Qt::LeftButton, {}, QPoint(10, 10)); },
        [&]() { QTest::mousePress(&other, Qt::RightButton, {}, QPoint(10, 10)); },
        [&]() { QTest::keyPress(&other, Qt::Key_A); },
        [&]() {
            // The wheel event is built by hand and sent through the application, so it passes the
            // application's event filters like the other inputs.
            QWheelEvent wheel(QPointF(10, 10), other.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&other, &wheel);
        },
    };
    const QList<QEvent::Type> expected = {QEvent::MouseButtonPress, QEvent::MouseButtonPress, QEvent::KeyPress,
                                          QEvent::Wheel};
    // Each input clears both tips, so they are set again every time. The count has to match the
    // number of inputs and of expected types.
    for (int i = 0; i < 4; ++i) {
        first->tooltipLayer()->state().setTip(tipAt(QStringLiteral("one"), QRectF(10, 10, 10, 10)));
        second->tooltipLayer()->state().setTip(tipAt(QStringLiteral("two"), QRectF(10, 10, 10, 10)));
        inputs[i]();
        EXPECT_FALSE(first->tooltipLayer()->state().tip().has_value()) << "input " << i;
        EXPECT_FALSE(second->tooltipLayer()->state().tip().has_value()) << "input " << i;
        // Exactly one more event must have arrived. This one stops the test on failure, because
        // last() below must not be called on an empty list.
        ASSERT_EQ(other.received.size(), i + 1) << "input " << i << " was taken away";
        EXPECT_EQ(other.received.last(), expected[i]) << "input " << i;
    }

    // A middle press is no dismissal.
    first->tooltipLayer()->state().setTip(tipAt(QStringLiteral("one"), QRectF(10, 10, 10, 10)));
    // Only the left and right buttons hide tips, so the tip set just before has to survive this
    // press.
    QTest::mousePress(&other, Qt::MiddleButton, {}, QPoint(10, 10));
    EXPECT_TRUE(first->tooltipLayer()->state().tip().has_value());
}

} // namespace
} // namespace frondel::test
