/*
 * Drives TrimController through a fake player and checks the time, skim position, kept range and
 * player calls that result. Most playback cases share one table: each builds a Rig, runs a few
 * operations and compares Rig::state(), a single text that also holds the calls the player
 * received, in order. Snapping, highlights, row updates and the mono setting are checked by value
 * instead. The filmstrip tests work across threads, so they hold frames back with semaphores or
 * wait in the event loop until the strip has the expected form.
 */
#include "Playback/TrimController.h"

#include "Harness/FakePlayer.h"
#include "Harness/TestEnvironment.h"
#include "Harness/TrimFixtures.h"
#include "Support/AppSettings.h"

#include <QSemaphore>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using test::FakePlayer;
using Range = TrimController::HighlightRange;

// A controller with a fake player installed on a clip of `duration`
// seconds, its playhead at `at` and paused, the calls so far forgotten.
struct Rig
{
    explicit Rig(double duration = 10, double at = 0)
    {
        // Sets both the stored setting and the controller's own switch, so each rig starts with
        // skimming on, even after a row that turned it off.
        AppSettings::update([](LibraryPrefs &p) { p.skimming = true; });
        trim.setSkimmingEnabled(true);
        trim.setFrameSource([](const QString &) { return TrimController::FilmstripFile(); });
        // Reads the field at each call, so a test changes the held keys by assigning modifiers.
        // The lambda keeps this, so a Rig must stay where it was built and not be copied or moved.
        trim.setModifierSource([this] { return modifiers; });
        trim.setCurrentURL(QStringLiteral("/clip.mov"));
        player = new FakePlayer();
        trim.install(player);
        player->loadDuration(duration);
        player->tick(at);
        player->setPlaying(false);
        player->take();
    }
    // Unset parts are left out, so an expected text without skim= or kept= also checks that there
    // is none. Although const, it empties the player's call record, so a second call in a row
    // shows no calls.
    QString state() const
    {
        QString text = QStringLiteral("t=%1").arg(trim.currentTime(), 0, 'f', 3);
        if (trim.skimTime())
            text += QStringLiteral(" skim=%1").arg(*trim.skimTime(), 0, 'f', 3);
        if (trim.clipRange())
            text += QStringLiteral(" kept=%1..%2")
                        .arg(trim.clipRange()->lower, 0, 'f', 3)
                        .arg(trim.clipRange()->upper, 0, 'f', 3);
        text += trim.isPlaying() ? QStringLiteral(" playing") : QStringLiteral(" paused");
        const QString calls = player ? player->take() : QString();
        if (!calls.isEmpty())
            text += QStringLiteral(" [") + calls + QStringLiteral("]");
        return text;
    }
    TrimController trim;
    FakePlayer *player = nullptr;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct Case
{
    const char *name;
    double duration;
    double at;
    std::function<void(Rig &)> run;
    const char *expected;
};

TEST(TrimControllerTest, PlayerAndTrimOperationsFollowTheirRules)
{
    // The first two rows enclose the margin that counts as the end: 0.03 s before it restarts from
    // 0, 0.1 s before it plays on. A restart needs an exact seek before play; playing on needs
    // none.
    const Case cases[] = {
        {"toggle near the end restarts from 0", 10, 9.97, [](Rig &r) { r.trim.togglePlayback(); },
         "t=0.000 playing [exact 0.000, play]"},
        {"toggle 0.1 s before the end plays on", 10, 9.9, [](Rig &r) { r.trim.togglePlayback(); },
         "t=9.900 playing [play]"},
        // A file whose data ends before the duration it states: the player
        // stops where the data ends, and that is the end.
        {"toggle where the player stopped short of the duration restarts from 0", 10, 0,
         [](Rig &r) {
             r.player->setPlaying(true);
             r.player->tick(4.32);
             r.player->finish();
             r.trim.togglePlayback();
         },
         "t=0.000 playing [exact 0.000, play]"},
        {"after stopping short, skimming and coming back still restarts", 10, 0,
         [](Rig &r) {
             r.player->setPlaying(true);
             r.player->tick(4.32);
             r.player->finish();
             // Skimming moves the player away from 4.32 and back but leaves the playhead alone, so
             // the stop there must still count as the end. The take() drops these seeks from the
             // expected text.
             r.trim.skim(2);
             r.trim.endSkim();
             r.player->take();
             r.trim.togglePlayback();
         },
         "t=0.000 playing [exact 0.000, play]"},
        {"after stopping short, a playhead moved back plays on from there", 10, 0,
         [](Rig &r) {
             r.player->setPlaying(true);
             r.player->tick(4.32);
             r.player->finish();
             // A scrub moves the playhead itself, so the end found at 4.32 no longer applies and
             // the toggle plays from 2 without seeking again.
             r.trim.scrubPlayhead(2);
             r.player->take();
             r.trim.togglePlayback();
         },
         "t=2.000 playing [play]"},
        {"the next clip forgets where the last one stopped", 10, 0,
         [](Rig &r) {
             r.player->tick(4.32);
             r.player->finish();
             // The second player is left at 4.32 without finish(). If the first clip's stop were
             // still remembered, the toggle would restart from 0 instead of playing on.
             r.trim.detach();
             r.player = new FakePlayer();
             r.trim.install(r.player);
             r.player->loadDuration(10);
             r.player->tick(4.32);
             r.player->setPlaying(false);
             r.player->take();
             r.trim.togglePlayback();
         },
         "t=4.320 playing [play]"},
        {"toggle while skimming plays from the skimmed frame", 10, 1,
         [](Rig &r) {
             r.trim.skim(4);
             r.player->take();
             r.trim.togglePlayback();
         },
         "t=4.000 playing [exact 4.000, play]"},
        {"toggle while playing pauses", 10, 1,
         [](Rig &r) {
             r.player->setPlaying(true);
             r.trim.togglePlayback();
         },
         "t=1.000 paused [pause]"},
        {"jump clamps and plays", 10, 1, [](Rig &r) { r.trim.jump(12); }, "t=10.000 playing [exact 10.000, play]"},
        {"scrub pauses and seeks approximately", 10, 1,
         [](Rig &r) {
             r.player->setPlaying(true);
             r.trim.scrubPlayhead(-2);
         },
         "t=0.000 paused [pause, approx 0.000]"},
        {"a second skim 1/240 s away makes no seek", 10, 1,
         [](Rig &r) {
             // 1/240 s is about 0.004 s: the skim position moves to 4.004, but the difference is
             // too small to ask the player for another seek.
             r.trim.skim(4);
             r.trim.skim(4 + 1.0 / 240);
         },
         "t=1.000 skim=4.004 paused [approx 4.000]"},
        {"a skim while playing moves only the line", 10, 1,
         [](Rig &r) {
             r.player->setPlaying(true);
             r.trim.skim(4);
             r.player->tick(1.5);
         },
         "t=1.500 skim=4.000 playing"},
        {"a paused player's ticks leave the playhead while skimming", 10, 1,
         [](Rig &r) {
             r.trim.skim(4);
             // This tick reports the skimmed place. Taken as the playhead, it would lose the 1 s
             // that endSkim() must return to.
             r.player->tick(4);
         },
         "t=1.000 skim=4.000 paused [approx 4.000]"},
        {"end of skimming seeks back exactly", 10, 1,
         [](Rig &r) {
             r.trim.skim(4);
             r.trim.endSkim();
         },
         "t=1.000 paused [approx 4.000, exact 1.000]"},
        {"skimming off ends the skim", 10, 1,
         [](Rig &r) {
             r.trim.skim(4);
             // Switching off seeks back just as endSkim() does, and the skim to 6 that follows
             // leaves no call and no skim position.
             r.trim.setSkimmingEnabled(false);
             r.trim.skim(6);
         },
         "t=1.000 paused [approx 4.000, exact 1.000]"},
        {"start handle past the end stops 0.5 s before it", 10, 1, [](Rig &r) { r.trim.moveClipStart(12); },
         "t=1.000 skim=9.500 kept=9.500..10.000 paused [pause, approx 9.500]"},
        {"start handle below 0 gives 0", 10, 1, [](Rig &r) { r.trim.moveClipStart(-3); },
         "t=1.000 skim=0.000 kept=0.000..10.000 paused [pause, approx 0.000]"},
        {"end handle before the start stops 0.5 s after it", 10, 1,
         [](Rig &r) {
             // The end asked for, 1, lies before the start, so it becomes 3 + 0.5 = 3.5. Above, a
             // start of 12 becomes 10 - 0.5 = 9.5 in the same way. On the 0.3 s clip below, 0 +
             // 0.5 passes the duration, so the end is held to 0.3.
             r.trim.moveClipStart(3);
             r.trim.moveClipEnd(1);
         },
         "t=1.000 skim=3.500 kept=3.000..3.500 paused [pause, approx 3.000, pause, approx 3.500]"},
        {"end handle on a clip shorter than 0.5 s stops at its end", 0.3, 0, [](Rig &r) { r.trim.moveClipEnd(0); },
         "t=0.000 skim=0.300 kept=0.000..0.300 paused [pause, approx 0.300]"},
        {"endSkim during a handle drag does nothing, after it seeks back", 10, 2,
         [](Rig &r) {
             r.trim.moveClipEnd(8);
             // The drag begun by moveClipEnd() owns the skim position: endSkim() and skim(5) leave
             // no call until setDraggingHandle(false). The last endSkim() then returns to the
             // playhead at 2.
             r.trim.endSkim();
             r.trim.skim(5);
             r.trim.setDraggingHandle(false);
             r.trim.endSkim();
         },
         "t=2.000 kept=0.000..8.000 paused [pause, approx 8.000, exact 2.000]"},
        {"no duration: handles do nothing", 0, 0, [](Rig &r) { r.trim.moveClipStart(2); }, "t=0.000 paused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.duration, c.at);
        c.run(rig);
        EXPECT_EQ(rig.state(), QString::fromUtf8(c.expected));
    }
}

// Without a player there is nothing to play or seek, so the playhead stays at 0. The skim line
// still moves, and handleDragged() marks a handle drag as under way by itself.
TEST(TrimControllerTest, WithoutAPlayerOnlySkimStateMoves)
{
    TrimController trim;
    trim.togglePlayback();
    trim.jump(3);
    trim.scrubPlayhead(3);
    EXPECT_EQ(trim.currentTime(), 0);
    trim.skim(2);
    EXPECT_EQ(trim.skimTime(), 2.0);
    trim.handleDragged(5.0);
    EXPECT_TRUE(trim.draggingHandle());
    EXPECT_EQ(trim.skimTime(), 5.0);
}

TEST(TrimControllerTest, SnapsWithinSixPointsToTheFirstNearestCandidate)
{
    // 60 s on 600 points: 10 points a second, so 6 points are 0.6 s.
    struct Snap
    {
        const char *name;
        double t;
        std::optional<QString> excluding;
        bool clipEdges;
        bool alt;
        double expected;
    };
    // At ten points a second, 34.6 is 4 points from the highlight's end at 35, and 50.4 is 4
    // points from the trim end at 50. 30.3 is only 3 points from A's start, but A is excluded, so
    // it stays.
    const Snap cases[] = {
        {"5 points from the playhead snaps", 20.5, std::nullopt, false, false, 20},
        {"7 points from the playhead stays", 20.7, std::nullopt, false, false, 20.7},
        {"Alt turns snapping off", 20.5, std::nullopt, false, true, 20.5},
        {"to a highlight's end", 34.6, std::nullopt, false, false, 35},
        {"never to its own edges", 30.3, QStringLiteral("A"), false, false, 30.3},
        {"to the trim range with clip edges", 50.4, std::nullopt, true, false, 50},
        {"not to the trim range without", 50.4, std::nullopt, false, false, 50.4},
    };
    Rig rig(60, 20);
    rig.trim.setHighlights({{QStringLiteral("A"), 30, 35, QString()}});
    for (const Snap &c : cases) {
        SCOPED_TRACE(c.name);
        rig.trim.setClipRange(TrimController::TimeRange{5, 50});
        rig.modifiers = c.alt ? Qt::AltModifier : Qt::NoModifier;
        EXPECT_DOUBLE_EQ(rig.trim.snapped(c.t, c.excluding, {}, c.clipEdges, 600), c.expected);
    }
    // A tie goes to the playhead before a highlight's edge.
    rig.trim.setHighlights({{QStringLiteral("B"), 21, 22, QString()}});
    EXPECT_DOUBLE_EQ(rig.trim.snapped(20.5, std::nullopt, {}, false, 600), 20);
    // Without a trim range, clip edges give no candidates at 0 or the end.
    rig.trim.setClipRange(std::nullopt);
    EXPECT_DOUBLE_EQ(rig.trim.snapped(59.6, std::nullopt, {}, true, 600), 59.6);
    EXPECT_DOUBLE_EQ(rig.trim.snapped(0.4, std::nullopt, {}, true, 600), 0.4);
}

TEST(TrimControllerTest, AddsHighlightsAtThePlayheadAndTrimsOnlyAwayFromTheEnds)
{
    struct Add
    {
        double duration, at, start, end;
    };
    // With room after the playhead the highlight starts there: 3 to 5.5 on a 10 s clip. At 9.6
    // only 0.4 s remain, so it starts at 0. A 2 s clip gets 1 s, and the 0.6 s clip is covered
    // whole.
    for (const Add &c : {Add{10, 3, 3, 5.5}, Add{10, 9.6, 0, 2.5}, Add{2, 0, 0, 1}, Add{0.6, 0, 0, 0.6}}) {
        SCOPED_TRACE(c.duration);
        Rig rig(c.duration, c.at);
        rig.trim.addHighlight(QStringLiteral("H"));
        ASSERT_EQ(rig.trim.highlights().size(), 1);
        EXPECT_DOUBLE_EQ(rig.trim.highlights()[0].start, c.start);
        EXPECT_DOUBLE_EQ(rig.trim.highlights()[0].end, c.end);
    }
    TrimController unloaded;
    unloaded.addHighlight(QStringLiteral("H"));
    EXPECT_TRUE(unloaded.highlights().isEmpty());

    Rig rig(10);
    // Ends within 0.005 s of the clip's own do not count as a trim; a start at 0.02 does, even
    // with the end at 10.
    rig.trim.setClipRange(TrimController::TimeRange{0.005, 9.995});
    EXPECT_FALSE(rig.trim.trimsClip());
    rig.trim.setClipRange(TrimController::TimeRange{0.02, 10});
    EXPECT_TRUE(rig.trim.trimsClip());
}

TEST(TrimControllerTest, SettingTheSameRowsTwicePublishesOnce)
{
    TrimController trim;
    QSignalSpy spy(&trim, &TrimController::highlightsChanged);
    Highlight h;
    h.id = QStringLiteral("A");
    h.inSeconds = 1;
    h.outSeconds = 2;
    trim.setRows({h});
    // Equal rows raise no second signal. Below, removing an unknown id raises none either, so the
    // count reaches 2 only through the removal of A.
    trim.setRows({h});
    EXPECT_EQ(spy.count(), 1);
    trim.removeHighlight(QStringLiteral("missing"));
    trim.removeHighlight(QStringLiteral("A"));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(trim.highlights().isEmpty());
}

// Filmstrip frames made one per permit: the clip "/a.mov" (10 s) red from
// its own gate, any other (4 s) green from another, whose frame at 1.8 s
// (the sixth of twelve) cannot be made. Every gate opens when it goes, so
// no pool thread is left waiting.
struct GatedFrames
{
    GatedFrames()
    {
        trim.setFrameSource([this](const QString &path) {
            const bool first = path == QStringLiteral("/a.mov");
            // The durations 10 and 4 come with the frames, not from the player, so a strip can be
            // made before the player reports one. The permit is taken first, so a frame that fails
            // uses one up as well.
            return TrimController::FilmstripFile{first ? 10.0 : 4.0, [this, first](double seconds, double, int) {
                                                     (first ? firstGate : secondGate).acquire();
                                                     // 5.5 * 4 / 12 is about 1.833, the middle of the
                                                     // sixth twelfth. The middles lie 0.333 s apart, so
                                                     // the 0.01 tolerance picks out that frame alone.
                                                     if (!first && std::abs(seconds - 5.5 * 4 / 12) < 0.01)
                                                         throw std::runtime_error("no frame there");
                                                     QImage frame(12, 8, QImage::Format_RGB32);
                                                     frame.fill(first ? Qt::red : Qt::green);
                                                     return frame;
                                                 }};
        });
    }
    ~GatedFrames()
    {
        // This body runs before the members are destroyed, while the gates still exist, and trim,
        // declared after them, goes before they do. 1000 permits are far more than the twelve
        // frames of a strip.
        firstGate.release(1000);
        secondGate.release(1000);
    }
    // The strip as "r" (red), "g" (green) and "." (not made yet) per frame.
    QString strip() const
    {
        QString text;
        for (const QImage &frame : trim.filmstrip())
            text += frame.isNull() ? QLatin1Char('.') : frame.pixelColor(0, 0) == Qt::red ? QLatin1Char('r') : QLatin1Char('g');
        return text;
    }

    QSemaphore firstGate, secondGate;
    TrimController trim;
};

TEST(TrimControllerTest, FilmstripFramesShowAsTheyAreMadeAndThoseOfAnEarlierClipNever)
{
    GatedFrames frames;
    TrimController &trim = frames.trim;
    trim.setCurrentURL(QStringLiteral("/a.mov"));
    auto *first = new FakePlayer();
    trim.install(first);
    first->loadDuration(10);
    ASSERT_EQ(trim.duration(), 10);

    // The filmstrip of the first clip is under way; the second clip comes.
    trim.detach();
    trim.setCurrentURL(QStringLiteral("/b.mov"));
    auto *second = new FakePlayer();
    trim.install(second);
    // Frees every frame of the first clip while the second clip's gate stays shut, so any frame
    // that showed up now would belong to the wrong clip.
    frames.firstGate.release(TrimController::kFilmstripFrames);
    first->loadDuration(30); // late, from the earlier clip
    EXPECT_EQ(trim.duration(), 0);
    QTest::qWait(50);
    EXPECT_TRUE(trim.filmstrip().isEmpty());

    // The second clip's frames show one by one, each in its own place, the
    // first while the others are still being made, and whether or not the
    // player knows the duration yet.
    frames.secondGate.release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trim.filmstrip().isEmpty(); }, 10000));
    EXPECT_EQ(frames.strip(), QStringLiteral("g..........."));
    frames.secondGate.release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.strip() == QStringLiteral("ggg........."); }, 10000))
        << qPrintable(frames.strip());
    // The rest; the frame that cannot be made is left out at the end.
    frames.secondGate.release(TrimController::kFilmstripFrames);
    // Three permits are used and twelve more come, enough for the nine frames left, the failing
    // one included. Its place is a dot until the end and is then dropped, so eleven letters
    // remain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.strip() == QStringLiteral("ggggggggggg"); }, 10000))
        << qPrintable(frames.strip());
    QTest::qWait(50);
    EXPECT_EQ(frames.strip(), QStringLiteral("ggggggggggg")) << "nothing of the first clip comes late";
}

// Made from the file itself: each of the twelve frames shows a moment of
// its own twelfth of the clip, at most 120 pixels wide and never enlarged
// (this clip is 64 wide).
TEST(TrimControllerTest, EachFilmstripFrameShowsItsOwnStretchOfTheClip)
{
    const QString clip = test::makeTempDir(QStringLiteral("strip")) + QStringLiteral("/counting.mp4");
    ASSERT_TRUE(test::makeCountingClip(clip, 4.0, false));
    TrimController trim;
    trim.setCurrentURL(clip);
    // No frame source is set in this test, so the controller's own one reads the file.
    auto *player = new FakePlayer(clip);
    trim.install(player);
    player->loadDuration(4);
    const auto done = [&] {
        const QList<QImage> &frames = trim.filmstrip();
        return frames.size() == TrimController::kFilmstripFrames
            && std::none_of(frames.begin(), frames.end(), [](const QImage &f) { return f.isNull(); });
    };
    ASSERT_TRUE(QTest::qWaitFor(done, 30000));
    // 24 frames a second: the twelfth of 4 s is 8 frames.
    for (int i = 0; i < TrimController::kFilmstripFrames; ++i) {
        const QImage &frame = trim.filmstrip()[i];
        EXPECT_EQ(frame.width(), 64) << "frame " << i;
        const int shown = test::pictureFrame(frame);
        // Frame i covers pictures 8i to 8i + 7, with one picture of leeway on both sides: the
        // fourth, i = 3, may show 23 to 32.
        EXPECT_TRUE(shown >= i * 8 - 1 && shown <= (i + 1) * 8) << "frame " << i << " shows frame " << shown;
    }
}

TEST(TrimControllerTest, TheMonoPreferenceFollowsTheSettingsWhilePlaying)
{
    // Set before the rig is built, so the first check covers a player installed when mono is
    // already on; the later ones cover changes that reach a player already in place.
    AppSettings::update([](LibraryPrefs &p) { p.playbackMono = true; });
    Rig rig(10);
    EXPECT_TRUE(rig.player->monoFold());
    AppSettings::update([](LibraryPrefs &p) { p.playbackMono = false; });
    EXPECT_EQ(rig.player->take(), QStringLiteral("mono off"));
    AppSettings::update([](LibraryPrefs &p) { p.playbackMono = true; });
    EXPECT_EQ(rig.player->take(), QStringLiteral("mono on"));
}

} // namespace
} // namespace frondel
