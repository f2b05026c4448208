/*
 * Drives the clip editor's trim handles, highlight bars, highlight rows, filmstrip, split button
 * and confirmation sheets, with a fake player in place of real media. The widget tests share one
 * pattern: a TrimController is loaded with a known duration, mouse events or direct calls change
 * it, and the result is read back from the controller or from the widget's own geometry. Widgets
 * are sized so that seconds map to round numbers of points, which is what makes the expected
 * values exact. The sheet tests need no controller; they compare texts and watch a callback.
 */
#include "Harness/FakePlayer.h"
#include "Playback/TrimController.h"
#include "Support/AppSettings.h"
#include "Views/Editor/ClipHighlightRows.h"
#include "Views/Editor/ClipRangeHandles.h"
#include "Views/Editor/EditSheets.h"
#include "Views/Editor/FilmstripTransport.h"
#include "Views/Editor/HighlightRangeBar.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSemaphore>
#include <QTest>
#include <gtest/gtest.h>

namespace frondel {
namespace {

// A controller on a fake player of `duration` seconds, playhead at `at`.
struct Controller
{
    // The duration is loaded before the playhead is moved, and playback is stopped last, so a test
    // starts from a still playhead at a known time.
    explicit Controller(double duration, double at = 0)
    {
        // An empty filmstrip file: tests using this struct need no frames, and the URL below names
        // no real clip.
        trim.setFrameSource([](const QString &) { return TrimController::FilmstripFile(); });
        // Reports no modifier keys, so a key held on the machine running the test can't change how
        // a drag behaves.
        trim.setModifierSource([] { return Qt::KeyboardModifiers(); });
        trim.setCurrentURL(QStringLiteral("/clip.mov"));
        player = new test::FakePlayer();
        trim.install(player);
        player->loadDuration(duration);
        player->tick(at);
        player->setPlaying(false);
    }
    TrimController trim;
    test::FakePlayer *player;
};

TEST(EditorWidgetsTest, ATrimHandleKeepsItsGrabOffsetAndSnapsWithinSixPoints)
{
    // 60 s over 600 points: 10 points a second.
    Controller c(60, 20);
    // At 10 points a second this highlight starts at x 400, a second snap target beside the
    // playhead at x 200.
    c.trim.setHighlights({{QStringLiteral("A"), 40, 45, QStringLiteral("A")}});
    ClipRangeHandles handles(c.trim);
    handles.resize(600, 36);
    handles.show();

    // Taken 3 points left of the end edge (x 600) and moved 300 points
    // left: the edge stays 3 points right of the pointer, at 300 (30 s).
    QTest::mousePress(&handles, Qt::LeftButton, {}, QPoint(597, 18));
    // The offset is pointer minus edge: 597 - 600 = -3. Later moves subtract it, so a pointer at
    // 297 puts the edge at 300.
    EXPECT_DOUBLE_EQ(*handles.grabOffset(), -3);
    QTest::mouseMove(&handles, QPoint(297, 18));
    EXPECT_DOUBLE_EQ(c.trim.keptRange().upper, 30);
    // 5 points from the playhead (x 200) snaps, 7 points does not.
    QTest::mouseMove(&handles, QPoint(202, 18));
    EXPECT_DOUBLE_EQ(c.trim.keptRange().upper, 20);
    QTest::mouseMove(&handles, QPoint(204, 18));
    EXPECT_DOUBLE_EQ(c.trim.keptRange().upper, 20.7);
    // A highlight's start snaps too.
    QTest::mouseMove(&handles, QPoint(401, 18));
    // The pointer at 401 puts the edge at 404, 4 points from the highlight's start at 400, so it
    // lands on exactly 40 s.
    EXPECT_DOUBLE_EQ(c.trim.keptRange().upper, 40);
    EXPECT_TRUE(c.trim.draggingHandle());
    QTest::mouseRelease(&handles, Qt::LeftButton, {}, QPoint(401, 18));
    EXPECT_FALSE(c.trim.draggingHandle());
    // Release clears the grab offset and the skim time but keeps the trim itself, which ends at 40
    // s of 60.
    EXPECT_FALSE(handles.grabOffset());
    EXPECT_FALSE(c.trim.skimTime());
    EXPECT_TRUE(c.trim.trimsClip());
}

TEST(EditorWidgetsTest, AHighlightBarShowsWhatATrimKeepsAndEditsItsOwnRow)
{
    Controller c(60, 0);
    // The first highlight lasts 0.05 s. On the 300-point track (5 points a second) that is a
    // quarter of a point, so its band falls back to the minimum width.
    c.trim.setHighlights({{QStringLiteral("A"), 10, 10.05, QString()}, {QStringLiteral("B"), 20, 30, QString()}});
    HighlightRangeBar tiny(c.trim, QStringLiteral("A"));
    tiny.resize(324, 14); // a 300-point track
    EXPECT_DOUBLE_EQ(tiny.bandRect().width(), HighlightRangeBar::kMinimumBand);

    HighlightRangeBar bar(c.trim, QStringLiteral("B"));
    bar.resize(624, 14); // 600-point track: 10 points a second
    bar.setEditable(true);
    bar.show();
    // The band covers 20 to 30 s and the trim keeps 25 s onwards, so the kept part is the band's
    // second half: 5 s, or 50 points, starting 250 points into the track after the 12-point
    // margin.
    bar.setKeptRange(TrimController::TimeRange{25, 60});
    EXPECT_DOUBLE_EQ(bar.keptRect().left(), 12 + 250.0);
    EXPECT_DOUBLE_EQ(bar.keptRect().width(), 50);
    // The kept range now only touches the band's end at 30 s; a shared edge counts as nothing
    // kept.
    bar.setKeptRange(TrimController::TimeRange{30, 60});
    EXPECT_TRUE(bar.keptRect().isEmpty());

    // Dragging its start past its end stops 0.1 s before the end; the other
    // highlight's row is left alone.
    const QPoint start(12 + 200, 7);
    QTest::mousePress(&bar, Qt::LeftButton, {}, start);
    // The pointer asks for 50 s, well past the end at 30 s, so the start is held at 29.9.
    QTest::mouseMove(&bar, QPoint(12 + 500, 7));
    EXPECT_DOUBLE_EQ(c.trim.highlights()[1].start, 29.9);
    EXPECT_DOUBLE_EQ(c.trim.highlights()[0].start, 10);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(12 + 500, 7));
    EXPECT_FALSE(c.trim.draggingHandle());
}

TEST(EditorWidgetsTest, TheRowsAreaShowsAtMostThreeRows)
{
    Controller c(60);
    ClipHighlightRows rows(c.trim, {}, {}, [] { return true; });
    rows.resize(600, 400);
    int oneRow = 0;
    // One row has to come first: its measured height is the unit for the later counts.
    for (int count : {1, 3, 5}) {
        SCOPED_TRACE(count);
        QList<TrimController::HighlightRange> list;
        for (int i = 0; i < count; ++i)
            list.append({QStringLiteral("H%1").arg(i), i * 5.0, i * 5.0 + 3, QStringLiteral("H")});
        c.trim.setHighlights(list);
        if (count == 1)
            oneRow = rows.scrollArea()->height();
        // With a height of zero the comparison below would hold for every count and prove nothing.
        ASSERT_GT(oneRow, 0);
        EXPECT_EQ(rows.scrollArea()->height(), std::min(count, 3) * oneRow);
        EXPECT_EQ(rows.scrollArea()->verticalScrollBarPolicy(),
                  count > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
}

// The strip shows each frame in its own cell as soon as it is made; a cell
// whose frame is still being made stays the empty strip's grey.
TEST(EditorWidgetsTest, TheFilmstripShowsEachFrameInItsCellAsSoonAsItIsMade)
{
    // Starts with no permits, so each frame blocks in acquire until the test releases one. Frames
    // must therefore be made off the test's thread, or it would wait on itself. Declared before
    // the controller so that it outlives the frame source that refers to it.
    QSemaphore gate;
    TrimController trim;
    trim.setFrameSource([&gate](const QString &) {
        return TrimController::FilmstripFile{12.0, [&gate](double, double, int) {
                                                 gate.acquire();
                                                 QImage frame(16, 9, QImage::Format_RGB32);
                                                 frame.fill(Qt::red);
                                                 return frame;
                                             }};
    });
    trim.setCurrentURL(QStringLiteral("/clip.mov"));
    FilmstripTransport transport(trim, false, false, false);
    // Twelve cells of 20 points.
    transport.resize(12 * 20 + 2 * FilmstripTransport::kSidePadding, 80);
    transport.show();
    auto *player = new test::FakePlayer();
    trim.install(player);
    player->setPlaying(false);
    player->loadDuration(12);
    // Samples the middle of a cell, x 10 for cell 0 and x 230 for cell 11. The grab is scaled back
    // to the widget's size because on a high-density screen it has more pixels than points.
    const auto cellIsRed = [&](int cell) {
        const QImage shot = transport.strip()->grab().toImage().scaled(transport.strip()->size());
        const QColor c = shot.pixelColor(cell * 20 + 10, shot.height() / 2);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    // One permit lets exactly one frame finish, so the last cell can't be filled yet.
    gate.release(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cellIsRed(0); }, 10000)) << "the first frame shows at once";
    EXPECT_FALSE(cellIsRed(11)) << "the last cell waits for its frame";
    // Far more permits than twelve cells need. The checks above are EXPECT, not ASSERT, so this
    // line is reached even when they fail and no frame is left waiting.
    gate.release(1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cellIsRed(11); }, 10000));
    EXPECT_TRUE(cellIsRed(0));
}

TEST(EditorWidgetsTest, TheSplitButtonFollowsATrim)
{
    Controller c(10, 5);
    // The rows ask this function whether a split is allowed. The test never tells them to refresh,
    // so the button has to follow the controller's change by itself.
    ClipHighlightRows rows(c.trim, {}, {}, [&c] { return !c.trim.trimsClip(); });
    rows.setEditable(true);
    EXPECT_TRUE(rows.splitButton()->isEnabled());
    EXPECT_EQ(rows.splitButton()->toolTip(),
              QStringLiteral("Cut the clip in two at the playhead: two clips, each with its footage and highlights"));
    c.trim.setClipRange(TrimController::TimeRange{2, 10});
    EXPECT_FALSE(rows.splitButton()->isEnabled());
    EXPECT_EQ(rows.splitButton()->toolTip(),
              QStringLiteral("Put the clip's handles back first — a trim and a split don't mix"));
}

TEST(EditorWidgetsTest, SheetTextsCountTheHighlightsTheCutTouches)
{
    using Range = TrimController::HighlightRange;
    // The second highlight ends at 12 and the third starts there, so a cut at 12 crosses neither,
    // while a cut at 6 crosses the first two. A trim to 10–25 drops the first, shortens the second
    // to 10–12 and leaves the third whole.
    const QList<Range> trimRows{{QStringLiteral("a"), 2, 8, {}}, {QStringLiteral("b"), 5, 12, {}},
                                {QStringLiteral("c"), 12, 20, {}}};
    struct Row
    {
        const char *name;
        QStringList texts;
        QStringList expected;
    };
    const QList<Row> rows{
        {"trim with one removed and one shortened",
         TrimSheet(QStringLiteral("Beach"), {10, 25}, trimRows, true, {}, nullptr).texts(),
         {QStringLiteral("Trim “Beach” to 0:15?"),
          QStringLiteral("The original file is cut to 0:10 – 0:25. The footage outside can't be recovered."),
          QStringLiteral("1 highlight removed, 1 shortened.")}},
        {"trim touching nothing",
         TrimSheet(QStringLiteral("Beach"), {0, 30}, trimRows, false, {}, nullptr).texts(),
         {QStringLiteral("Trim “Beach” to 0:30?"),
          QStringLiteral("The original file is cut to 0:00 – 0:30. The footage outside can't be recovered.")}},
        {"trim whose ends touch highlights",
         TrimSheet(QStringLiteral("Beach"), {8, 12}, {{QStringLiteral("a"), 2, 8, {}}, {QStringLiteral("c"), 12, 20, {}}},
                   false, {}, nullptr)
             .texts(),
         {QStringLiteral("Trim “Beach” to 0:04?"),
          QStringLiteral("The original file is cut to 0:08 – 0:12. The footage outside can't be recovered."),
          QStringLiteral("2 highlights removed.")}},
        {"split at an edge and inside one",
         SplitSheet(QStringLiteral("Beach"), 12, 30, trimRows, true, {}, nullptr).texts(),
         {QStringLiteral("Split “Beach” at 0:12?"),
          QStringLiteral("Two clips: 0:00 – 0:12 and 0:12 – 0:30, each with its highlights. The cut lands on the "
                         "nearest keyframe and can't be undone.")}},
        {"split across two",
         SplitSheet(QStringLiteral("Beach"), 6, 30, trimRows, true, {}, nullptr).texts(),
         {QStringLiteral("Split “Beach” at 0:06?"),
          QStringLiteral("Two clips: 0:00 – 0:06 and 0:06 – 0:30, each with its highlights. The cut lands on the "
                         "nearest keyframe and can't be undone."),
          QStringLiteral("2 highlights lie across the cut and become one on each side.")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.texts, row.expected);
    }
}

TEST(EditorWidgetsTest, SheetsConfirmWithReturnAndCancelWithEscape)
{
    for (bool confirm : {true, false}) {
        // Stays empty unless the callback runs, which tells a cancel apart from a confirm that
        // passes false.
        std::optional<bool> called;
        TrimSheet sheet(QStringLiteral("Beach"), {1, 5}, {}, true, [&](bool retag) { called = retag; }, nullptr);
        sheet.show();
        sheet.retagToggle()->setChecked(true);
        QTest::keyClick(&sheet, confirm ? Qt::Key_Return : Qt::Key_Escape);
        EXPECT_FALSE(sheet.isVisible());
        // Return passes on the toggle's state; Escape must not call back at all, even with the
        // toggle on.
        EXPECT_EQ(called, confirm ? std::optional<bool>(true) : std::nullopt);
    }
    // With false as the fourth argument the sheet has no toggle, so code using retagToggle() has
    // to allow for null.
    SplitSheet noLibrary(QStringLiteral("Beach"), 3, 6, {}, false, {}, nullptr);
    EXPECT_EQ(noLibrary.retagToggle(), nullptr);
}

} // namespace
} // namespace frondel
