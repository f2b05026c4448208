/*
 * Drives a real ClipGridView inside a shown window and checks the calls, signals, geometry and
 * painting that come out of it. Synthetic mouse and key events go in at the viewport or the view;
 * the recording target turns the resulting calls into text, which a test takes and compares after
 * a step. Keys the grid leaves unhandled travel up to the parent window, which logs them. The
 * fixture shows and activates the window before focusing the grid, since focus checks and
 * shortcuts depend on an active window. The repaint test builds its own window and counts geometry
 * queries and painted regions instead.
 */
#include "Views/Browser/ClipGridView.h"

#include "Harness/TestEnvironment.h"
#include "Support/ThumbnailCache.h"
#include "Views/Browser/ClipGridFixtures.h"
#include "Views/Browser/ClipGridModel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace frondel {
namespace {

// Records every call as a line; the selection is whatever the test sets.
class RecordingTarget final : public ClipGridTarget
{
public:
    QSet<QString> selected;
    bool editing = false;

    QSet<QString> selectedItemIDs() const override { return selected; }
    // Toggle is written before extend, so Shift and Ctrl together on C give "click C toggle
    // extend". The call leaves `selected` as it was, so a test that needs the state after a click
    // must set it itself.
    void click(const QString &itemID, ClickModifiers modifiers) override
    {
        QString line = QStringLiteral("click ") + itemID;
        if (modifiers & Command)
            line += QStringLiteral(" toggle");
        if (modifiers & Shift)
            line += QStringLiteral(" extend");
        add(line);
    }
    void moveSelection(int offset, bool extend) override
    {
        add(QStringLiteral("move %1%2").arg(offset).arg(extend ? QStringLiteral(" extend") : QString()));
    }
    void selectAll() override { add(QStringLiteral("selectAll")); }
    void clearSelection() override { add(QStringLiteral("clear")); }
    bool hasEditSession() const override { return editing; }
    void requestDeletion(const QSet<QString> &itemIDs) override
    {
        // A QSet has no defined order, so the ids are sorted to give the same text on each run: B
        // and C always read "delete B,C".
        QStringList ids(itemIDs.cbegin(), itemIDs.cend());
        ids.sort();
        add(QStringLiteral("delete ") + ids.join(','));
    }
    void toggleQuickPreview() override { add(QStringLiteral("preview")); }
    void openPage(const QString &itemID) override { add(QStringLiteral("open ") + itemID); }

    // Hands over the log and empties it in one step, so an expectation covers only the calls since
    // the previous take. An empty string means no call was made.
    QString take() { return std::exchange(m_log, QString()); }

private:
    // Calls within one step are joined by "; ", so an unexpected second call makes the comparison
    // fail instead of going unseen.
    void add(const QString &line) { m_log += (m_log.isEmpty() ? QString() : QStringLiteral("; ")) + line; }
    QString m_log;
};

// The window around the grid: records the keys the grid passes on.
class Window final : public QWidget
{
public:
    QStringList passedKeys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // QTest sends separate key events for held modifiers. Without this filter Ctrl+Shift+A
        // would also log the bare Ctrl and Shift presses.
        if (event->key() != Qt::Key_Shift && event->key() != Qt::Key_Control && event->key() != Qt::Key_Alt)
            passedKeys.append(QKeySequence(event->key() | event->modifiers()).toString());
    }
};

// The window owns the view, the search field and the layout through Qt parenting, so the raw
// pointers are never deleted here.
class ClipGridViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.resetEntries(test::entries("A B C D E F G H"));
        view = new ClipGridView(&window);
        view->setModel(&model);
        view->setTarget(&target);
        search = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(search);
        layout->addWidget(view);
        setViewportWidth(900); // three columns
        window.show();
        // Events, focus and grabs need a window that is really on screen, so a failed exposure
        // ends the set-up at once.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        // Comes last because a widget only gains focus in the active window, and the search field
        // above the grid could otherwise hold it. The key tests rely on the grid having focus.
        view->setFocus();
    }

    // Adds room for the vertical scroll bar so that the viewport itself, not the view, gets the
    // given width. This relies on the bar being shown: at 900, eight clips make three rows of 288,
    // with gaps and margins 20 + 864 + 16 = 900 high, more than the 700 of the window.
    void setViewportWidth(int width)
    {
        window.resize(width + view->verticalScrollBar()->sizeHint().width(), 700);
        // Lets the resize and layout events run, so that geometry read right after the call is up
        // to date.
        QApplication::processEvents();
    }

    // In viewport coordinates, so it moves with scrolling and must be asked for again after a
    // resize.
    QPoint centre(int row) const { return view->visualRect(model.index(row)).center(); }

    // Sends the event straight to the viewport, which handles it before the call returns, so the
    // target can be checked on the next line.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
    {
        // Follows Qt's convention: a release no longer counts its button as held, while a move
        // names no button as its cause but still lists the held one. A drag is only recognisable
        // by that held button.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, pos, view->viewport()->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                          buttons, modifiers);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(QEvent::MouseButtonPress, centre(row), Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, centre(row), Qt::LeftButton, modifiers);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(view, key, modifiers); }

    Window window;
    ThumbnailCache cache;
    // Built from the cache, so the cache has to be declared above it.
    ClipGridModel model{cache};
    RecordingTarget target;
    ClipGridView *view = nullptr;
    QLineEdit *search = nullptr;
};

TEST(ClipGridViewGeometryTest, ColumnRule)
{
    // The limits follow from cells of at least 280, margins of 10 on both sides and gaps of 8. Two
    // columns need 2 * 280 + 20 + 8 = 588, so 587 still gives one; three need 3 * 280 + 20 + 16 =
    // 876. Widths that are too small, negative, not a number or too large to give a usable count
    // fall back to one column.
    struct Case
    {
        qreal width;
        int columns;
    } cases[] = {{587, 1}, {588, 2}, {876, 3}, {1000, 3}, {100, 1}, {0, 1}, {-50, 1}, {1e300, 1}, {std::nan(""), 1}};
    for (const Case &c : cases)
        EXPECT_EQ(ClipGridView::columnCountFor(c.width), c.columns) << c.width;
    EXPECT_DOUBLE_EQ(ClipGridView::cellSizeFor(1000, 3), (1000 - 20 - 16) / 3.0);
    // The tightest fit: 300 gives one column, and 300 - 20 leaves exactly 280.
    EXPECT_GE(ClipGridView::cellSizeFor(300, ClipGridView::columnCountFor(300)), 280);
}

TEST_F(ClipGridViewTest, SquareCellsFollowTheWidth)
{
    EXPECT_EQ(view->viewport()->width(), 900);
    EXPECT_EQ(view->columnCount(), 3);
    const QRect first = view->visualRect(model.index(0));
    const QRect fourth = view->visualRect(model.index(3));
    EXPECT_EQ(first.topLeft(), QPoint(10, 10));
    // (900 - 20 - 16) / 3 is 288. The tolerance of 1 allows for rounding to whole pixels.
    EXPECT_NEAR(first.width(), (900 - 20 - 16) / 3.0, 1);
    EXPECT_NEAR(first.height(), first.width(), 1);
    EXPECT_EQ(fourth.left(), 10); // the second row starts again at the left
    EXPECT_NEAR(fourth.top(), 10 + first.height() + 8, 1);
    EXPECT_EQ(view->indexAt(first.center()).row(), 0);
    // The first cell ends at x = 297 and the next starts at 306, so 301 lies in the gap and must
    // hit no clip.
    EXPECT_FALSE(view->indexAt(QPoint(first.right() + 4, first.center().y())).isValid()); // the gap

    // Created after the set-up, so it sees only the change from three columns to two: 600 is above
    // 588 but below 876.
    QSignalSpy columns(view, &ClipGridView::columnCountChanged);
    setViewportWidth(600);
    EXPECT_EQ(view->columnCount(), 2);
    ASSERT_EQ(columns.count(), 1);
    EXPECT_EQ(columns[0][0].toInt(), 2);
}

TEST_F(ClipGridViewTest, ClicksBecomeSelectionCalls)
{
    click(0);
    EXPECT_EQ(target.take(), "click A");
    click(1, Qt::ControlModifier);
    EXPECT_EQ(target.take(), "click B toggle");
    click(4, Qt::ShiftModifier);
    EXPECT_EQ(target.take(), "click E extend");
    click(2, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(target.take(), "click C toggle extend");

    // A plain click on the only selected clip acts at once.
    target.selected = {"A"};
    // Checked between press and release, because the call has to come from the press and the
    // release must add nothing.
    mouse(QEvent::MouseButtonPress, centre(0), Qt::LeftButton);
    EXPECT_EQ(target.take(), "click A");
    mouse(QEvent::MouseButtonRelease, centre(0), Qt::LeftButton);
    EXPECT_EQ(target.take(), "");

    // The empty area clears the selection.
    mouse(QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton);
    // (4, 4) lies inside the 10 pixel margin, outside any cell.
    mouse(QEvent::MouseButtonRelease, QPoint(4, 4), Qt::LeftButton);
    EXPECT_EQ(target.take(), "clear");
}

TEST_F(ClipGridViewTest, PlainClickInAMultiSelectionCollapsesOnRelease)
{
    // On a press in a multi-selection the grid can't yet tell a click from a drag of all the
    // selected clips, so the decision falls at the release or when the pointer has moved far
    // enough.
    target.selected = {"A", "B", "C"};
    mouse(QEvent::MouseButtonPress, centre(1), Qt::LeftButton);
    EXPECT_EQ(target.take(), ""); // the selection stays whole while pressed
    mouse(QEvent::MouseButtonRelease, centre(1), Qt::LeftButton);
    EXPECT_EQ(target.take(), "click B");

    // Ctrl never waits for the release.
    click(1, Qt::ControlModifier);
    EXPECT_EQ(target.take(), "click B toggle");

    // A drag keeps the selection: no collapse at the release.
    QSignalSpy drags(view, &ClipGridView::dragRequested);
    mouse(QEvent::MouseButtonPress, centre(2), Qt::LeftButton);
    // Two pixels beyond the platform's drag distance, so this single move is enough to start a
    // drag whatever that setting is.
    mouse(QEvent::MouseMove, centre(2) + QPoint(QApplication::startDragDistance() + 2, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre(2) + QPoint(QApplication::startDragDistance() + 2, 0), Qt::LeftButton);
    EXPECT_EQ(target.take(), "");
    ASSERT_EQ(drags.count(), 1);
    // The signal names the clip that was pressed, not the whole selection.
    EXPECT_EQ(drags[0][0].toString(), "C");
}

TEST_F(ClipGridViewTest, DoubleClickOpensOnTheSecondRelease)
{
    // As Qt delivers it: press, release, double-click press, release.
    mouse(QEvent::MouseButtonPress, centre(3), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre(3), Qt::LeftButton);
    EXPECT_EQ(target.take(), "click D");
    // The recorder doesn't apply the click, so the state it would have led to is set by hand. With
    // D as the only selected clip, the double-click press acts at once.
    target.selected = {"D"};
    mouse(QEvent::MouseButtonDblClick, centre(3), Qt::LeftButton);
    EXPECT_EQ(target.take(), "click D");
    mouse(QEvent::MouseButtonRelease, centre(3), Qt::LeftButton);
    EXPECT_EQ(target.take(), "open D");
    // A third click of the burst is a plain press: no second opening.
    mouse(QEvent::MouseButtonPress, centre(3), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre(3), Qt::LeftButton);
    EXPECT_EQ(target.take(), "click D");

    // In a multi-selection the first release collapses, the second opens
    // without collapsing again.
    target.selected = {"A", "D"};
    mouse(QEvent::MouseButtonPress, centre(0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre(0), Qt::LeftButton);
    // The selection stays {"A", "D"} here, so the double-click press also lands in a
    // multi-selection and would normally leave a collapse for the release. Only "open A" may
    // follow.
    EXPECT_EQ(target.take(), "click A");
    mouse(QEvent::MouseButtonDblClick, centre(0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre(0), Qt::LeftButton);
    EXPECT_EQ(target.take(), "open A");
}

TEST_F(ClipGridViewTest, RightClickNeverChangesTheSelection)
{
    QSignalSpy menus(view, &ClipGridView::contextMenuRequested);
    target.selected = {"A", "B"};
    mouse(QEvent::MouseButtonPress, centre(4), Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, centre(4), Qt::RightButton);
    // Sending mouse events by hand doesn't produce a context menu event, so it is sent separately.
    // E is outside the selection, yet the menu names it and no selection call is made.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, centre(4), view->viewport()->mapToGlobal(centre(4)));
    QApplication::sendEvent(view->viewport(), &menu);
    EXPECT_EQ(target.take(), "");
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus[0][0].toString(), "E");
}

TEST_F(ClipGridViewTest, KeysMoveAndActOnTheSelection)
{
    // Up and Down move by the column count, three at this width, so Up is -3 and Down is 3. Shift
    // extends and Alt is ignored on the arrows, but Ctrl+A must match exactly: an added Shift
    // leaves it unhandled.
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *calls;
    } cases[] = {
        {Qt::Key_Left, {}, "move -1"},
        {Qt::Key_Right, Qt::ShiftModifier, "move 1 extend"},
        {Qt::Key_Up, {}, "move -3"},
        {Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier, "move 3 extend"},
        {Qt::Key_Space, Qt::ShiftModifier, "preview"},
        {Qt::Key_Escape, {}, "clear"},
        {Qt::Key_A, Qt::ControlModifier, "selectAll"},
        {Qt::Key_A, {}, ""},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, ""},
        {Qt::Key_Delete, {}, ""}, // nothing selected
        {Qt::Key_B, {}, ""},
    };
    for (const Case &c : cases) {
        key(c.key, c.modifiers);
        // Taking after each key keeps a failure tied to its own case, which the key name in the
        // message identifies.
        EXPECT_EQ(target.take(), QString::fromLatin1(c.calls)) << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }
    // The keys not handled went on to the window.
    EXPECT_EQ(window.passedKeys.join(' '), "A Ctrl+Shift+A Del B");

    target.selected = {"B", "C"};
    key(Qt::Key_Backspace);
    EXPECT_EQ(target.take(), "delete B,C");
    // The selection is still B and C, so it is the edit session alone that makes the grid let
    // Escape through.
    target.editing = true; // Escape belongs to the clip edit
    key(Qt::Key_Escape);
    EXPECT_EQ(target.take(), "");
    EXPECT_EQ(window.passedKeys.last(), "Esc");
}

// Qt first offers a key to the focused widget as a shortcut override and runs a matching shortcut
// only if the widget declines. The grid therefore has to claim exactly the keys it will handle in
// its current state.
TEST_F(ClipGridViewTest, HandledKeysWinOverWindowShortcuts)
{
    QStringList triggered;
    const auto addAction = [&](const QKeySequence &keys) {
        auto *action = new QAction(&window);
        action->setShortcut(keys);
        window.addAction(action);
        // Copies the key sequence, because the argument is a temporary that is gone by the time
        // the action fires.
        QObject::connect(action, &QAction::triggered, &window, [&triggered, keys] { triggered.append(keys.toString()); });
    };
    addAction(QKeySequence(Qt::CTRL | Qt::Key_A));
    addAction(QKeySequence(Qt::Key_Delete));
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(target.take(), "selectAll");
    key(Qt::Key_Delete); // empty selection: the window's Delete runs
    EXPECT_EQ(target.take(), "");
    // Had the grid not claimed Ctrl+A, its action would be listed here as well.
    EXPECT_EQ(triggered.join(' '), "Del");
}

TEST_F(ClipGridViewTest, NewSelectionFocusesTheGrid)
{
    search->setFocus();
    ASSERT_TRUE(search->hasFocus());
    // An empty selection must not pull focus away, or someone typing in the search field would
    // lose it.
    model.setSelectedItemIDs({});
    EXPECT_TRUE(search->hasFocus());
    model.setSelectedItemIDs({"B"});
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(ClipGridViewTest, ScrollsJustEnoughToShowAClip)
{
    QStringList ids;
    for (int i = 0; i < 60; ++i)
        ids.append(QStringLiteral("C%1").arg(i));
    model.resetEntries(test::entries(ids.join(' ')));
    view->scrollToItem(QStringLiteral("C59"));
    const QRect last = view->visualRect(model.index(59));
    // QRect::bottom() is the last row inside the rectangle, so a cell flush with the lower edge
    // ends at height - 1. The margin below it stays out of view.
    EXPECT_EQ(last.bottom(), view->viewport()->height() - 1);
    // Sixty clips fill twenty rows of three, so C58 shares the last row with C59.
    view->scrollToItem(QStringLiteral("C58")); // already whole: nothing moves
    EXPECT_EQ(view->visualRect(model.index(59)), last);
    view->scrollToItem(QStringLiteral("C0"));
    // Zero rather than the 10 of an unscrolled grid: scrolling stops as soon as the cell is whole,
    // before the top margin appears.
    EXPECT_EQ(view->visualRect(model.index(0)).top(), 0);
    // An unknown id is ignored and the position stays as it is.
    view->scrollToItem(QStringLiteral("missing"));
    EXPECT_EQ(view->visualRect(model.index(0)).top(), 0);
}

TEST_F(ClipGridViewTest, ThumbnailAppearsOnceDecoded)
{
    const QString root = test::makeTempDir(QStringLiteral("library"));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("thumbnails")));
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    ASSERT_TRUE(picture.save(QDir(root).filePath(QStringLiteral("thumbnails/A.jpg")), "JPG"));
    // Set after the picture is saved, so the file is already there when the grid looks for it.
    model.setLibraryRoot(root);

    const QPoint probe = view->visualRect(model.index(0)).center() - QPoint(0, 60);
    QImage frame = view->viewport()->grab().toImage();
    EXPECT_LT(QColor(frame.pixel(probe)).green(), 150); // not there yet
    // Decoding finishes later than the request, and the role gives a null image until then.
    // Waiting on the model avoids a fixed delay.
    ASSERT_TRUE(test::waitUntil([&] {
        return !model.index(0).data(ClipGridModel::ThumbnailRole).value<QImage>().isNull();
    }));
    frame = view->viewport()->grab().toImage();
    const QColor shown(frame.pixel(probe));
    // The picture has green 200 and red 0; the looser limits leave room for JPEG loss and scaling.
    EXPECT_GT(shown.green(), 180);
    EXPECT_LT(shown.red(), 40);
}

// The grid, counting the cell rectangles asked of it.
class CountingGridView final : public ClipGridView
{
public:
    using ClipGridView::ClipGridView;
    // Mutable because visualRect() is const. Being virtual, it also counts the calls that the base
    // class makes through it.
    mutable int rectsAsked = 0;
    QRect visualRect(const QModelIndex &index) const override
    {
        ++rectsAsked;
        return ClipGridView::visualRect(index);
    }
};

// The regions the viewport paints.
class PaintLog final : public QObject
{
public:
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Only listens: returning true would swallow the paint event and leave the viewport
        // undrawn.
        return false;
    }
};

// A change to every clip of a big list (its values arriving with the whole
// list) is one signal: the grid repaints the cells on screen without asking
// where each of the others lies, and a change to clips off screen only
// repaints nothing.
TEST(ClipGridViewChangesTest, ChangesRepaintOnlyTheCellsOnScreen)
{
    // As the application goes: the window is up before the list arrives.
    ThumbnailCache cache;
    ClipGridModel model{cache};
    // Declared after the model, so the window and its view are destroyed first, while the model
    // still exists.
    QWidget window;
    auto *view = new CountingGridView(&window);
    view->setModel(&model);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStringList ids;
    for (int i = 0; i < 20000; ++i)
        ids.append(QStringLiteral("C%1").arg(i));
    model.resetEntries(test::entries(ids.join(' ')));
    // Lets the layout and first paint of the long list finish before the log is attached.
    QApplication::processEvents();
    PaintLog log;
    view->viewport()->installEventFilter(&log);

    // Each case scrolls a clip into view, lets the grid paint, then
    // changes a range of clips.
    struct Case
    {
        const char *name;
        int shown, first, last;
        bool repaintsTheShownCell;
    };
    const Case cases[] = {
        {"every clip", 0, 0, 19999, true},
        {"clips below the screen only", 0, 1000, 19999, false},
        {"one clip on screen", 0, 0, 0, true},
        {"every clip, scrolled far down", 12000, 0, 19999, true},
        {"clips above the screen only, scrolled far down", 12000, 0, 11000, false},
    };
    for (const Case &c : cases) {
        view->scrollToItem(QStringLiteral("C%1").arg(c.shown));
        // Flushes the painting caused by the scroll, which would otherwise be counted as a repaint
        // for the change.
        QApplication::processEvents();
        log.painted = QRegion();
        view->rectsAsked = 0;
        // Emitted directly, with no data altered, since only the grid's reaction to the reported
        // range matters.
        emit model.dataChanged(model.index(c.first), model.index(c.last));
        // Checked before events run, so it measures the handling of the signal and not the
        // painting. The limit leaves room for the cells on screen but is far below the 19,000 or
        // more clips of the large ranges.
        EXPECT_LT(view->rectsAsked, 200) << c.name;
        QApplication::processEvents();
        const QRect shownCell = view->visualRect(model.index(c.shown));
        // Painted regions are clipped to the viewport, so a cell partly outside it could never be
        // fully contained and the next check would mislead.
        ASSERT_TRUE(view->viewport()->rect().contains(shownCell)) << c.name;
        EXPECT_EQ(log.painted.contains(shownCell), c.repaintsTheShownCell) << c.name;
        if (!c.repaintsTheShownCell) {
            // The check above would also pass if only part of the cell had been painted, so here
            // nothing at all may be.
            EXPECT_TRUE(log.painted.isEmpty()) << c.name;
        }
    }
}

} // namespace
} // namespace frondel
