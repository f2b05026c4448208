// Hover playback: the 350 ms arming of grid cards on a manual clock, and
// the hover preview's player: made only for a preview still wanted after
// the file check, silent, looping its range or the whole clip.
#include "Playback/HoverPlaybackCoordinator.h"
#include "Playback/HoverVideoPreview.h"
#include "Playback/MpvPlayer.h"

#include "Harness/FakePlayer.h"
#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using namespace std::chrono_literals;

constexpr int kLongWait = 30000; // ms: generous, for a loaded CI machine

// --- Arming ------------------------------------------------------------------

class HoverArmingTest : public ::testing::Test
{
protected:
    // The coordinator is shared by the whole process, so the active clip is cleared here to keep
    // one test from starting with the clip another left playing.
    void SetUp() override
    {
        Scheduler::install(&clock);
        HoverPlaybackCoordinator::shared().setActiveID(std::nullopt);
    }
    // The scheduler was given a pointer to a member of this fixture, so it has to be taken out
    // before the fixture is destroyed.
    void TearDown() override
    {
        HoverPlaybackCoordinator::shared().setActiveID(std::nullopt);
        Scheduler::install(nullptr);
    }
    static QString active() { return HoverPlaybackCoordinator::shared().activeID().value_or(QStringLiteral("-")); }

    // Time moves only when a test calls advance, which is what lets 349 ms and 350 ms be told
    // apart without real waiting.
    ManualScheduler clock;
};

TEST_F(HoverArmingTest, ACardPlaysAfterTheRestOnlyWhileNothingCalledItOff)
{
    // Each case: steps on one grid's arming, then the active clip ("-":
    // none). Steps: "enter A", "leave A", "enter A nomedia", "press",
    // "gone A", "wait N" (ms on the manual clock).
    struct Case
    {
        const char *name;
        QStringList steps;
        const char *active;
    };
    // The first two cases pin the boundary. Crossing cards quickly adds up to 900 ms of hovering,
    // but each leave cancels its own wait at 300 ms, so none reaches 350. A press cancels a wait
    // but does not stop a clip that already plays. A card going away counts only if it is the card
    // waiting or playing.
    const Case cases[] = {
        {"349 ms arms nothing", {"enter A", "wait 349"}, "-"},
        {"350 ms arms", {"enter A", "wait 349", "wait 1"}, "A"},
        {"leaving before the wait ends", {"enter A", "wait 200", "leave A", "wait 500"}, "-"},
        {"leaving a playing card stops it", {"enter A", "wait 350", "leave A"}, "-"},
        {"a press before the wait ends", {"enter A", "wait 100", "press", "wait 500"}, "-"},
        {"a press after it started", {"enter A", "wait 350", "press", "wait 500"}, "A"},
        {"a second card takes over", {"enter A", "wait 350", "leave A", "enter B", "wait 350"}, "B"},
        {"moving across cards quickly", {"enter A", "wait 300", "leave A", "enter B", "wait 300", "leave B",
                                         "enter C", "wait 300"}, "-"},
        {"no file to play (no library)", {"enter A nomedia", "wait 1000"}, "-"},
        {"a card scrolled away while waiting", {"enter A", "wait 100", "gone A", "wait 500"}, "-"},
        {"a card scrolled away while playing", {"enter A", "wait 400", "gone A"}, "-"},
        {"another card gone leaves the playing one", {"enter A", "wait 400", "gone B"}, "A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The arming is new for each case but the coordinator is not, so a clip left active by the
        // previous case would otherwise pass into this one.
        HoverPlaybackCoordinator::shared().setActiveID(std::nullopt);
        HoverArming arming(HoverPlaybackCoordinator::shared());
        for (const QString &step : c.steps) {
            // "enter A nomedia" splits into three words, so the size test passes false for having
            // media. A word that matches none of the branches is taken as a wait, with the second
            // word as its milliseconds.
            const QStringList words = step.split(u' ');
            if (words[0] == u"enter")
                arming.hoverChanged(words[1], true, words.size() < 3);
            else if (words[0] == u"leave")
                arming.hoverChanged(words[1], false, true);
            else if (words[0] == u"press")
                arming.mousePressed();
            else if (words[0] == u"gone")
                arming.cardGone(words[1]);
            else
                clock.advance(std::chrono::milliseconds(words[1].toInt()));
        }
        EXPECT_EQ(active(), QString::fromLatin1(c.active));
    }
}

TEST_F(HoverArmingTest, OneClipPlaysInTheWholeProcessAndDisarmingAnotherChangesNothing)
{
    // Two armings on one coordinator stand for two grids in the same process.
    HoverArming first(HoverPlaybackCoordinator::shared());
    HoverArming second(HoverPlaybackCoordinator::shared());
    first.hoverChanged(QStringLiteral("A"), true, true);
    clock.advance(350ms);
    EXPECT_EQ(active(), QStringLiteral("A"));
    // The first grid has not yet reported that the pointer left A. B must take over all the same,
    // and the leave that comes later must compare ids before it clears anything.
    second.hoverChanged(QStringLiteral("B"), true, true);
    clock.advance(350ms);
    EXPECT_EQ(active(), QStringLiteral("B"));
    // The first grid's late leave of A does not stop B.
    first.hoverChanged(QStringLiteral("A"), false, true);
    EXPECT_EQ(active(), QStringLiteral("B"));
    // An arming that goes away leaves nothing waiting.
    {
        HoverArming gone(HoverPlaybackCoordinator::shared());
        gone.hoverChanged(QStringLiteral("C"), true, true);
    }
    clock.advance(1s);
    EXPECT_EQ(active(), QStringLiteral("B"));
    // Shows that the wait for C was removed from the scheduler, not merely ignored when it ran
    // out.
    EXPECT_EQ(clock.pendingCount(), 0);
}

// --- The preview's player ------------------------------------------------------

class HoverVideoPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both hooks are static and this one captures the fixture, so TearDown has to reset them
        // before the next test builds its own.
        HoverVideoPreview::setPlayerFactory([this](const QString &path) -> PlayerBackend * {
            ++made;
            auto *player = new test::FakePlayer(path);
            players.append(player);
            return player;
        });
        // Answers yes for every path, so the tests can use paths that do not exist.
        HoverVideoPreview::setProbe([](const QString &) { return true; });
    }
    void TearDown() override
    {
        HoverVideoPreview::setPlayerFactory(nullptr);
        HoverVideoPreview::setProbe(nullptr);
    }

    int made = 0;
    // A QPointer turns null when its player is deleted, so a test can see the release without
    // touching freed memory.
    QList<QPointer<test::FakePlayer>> players;
};

TEST_F(HoverVideoPreviewTest, ARangeStartsAndLoopsWithExactSeeksAndTheWholeClipLoopsFromZero)
{
    struct Case
    {
        const char *name;
        std::optional<ClosedRange> range;
        const char *start;
        const char *loop;
    };
    // The range needs its end and an exact seek to 2 s before play, or the first frames would come
    // from the start of the clip. The whole clip starts at zero by itself and needs no seek, but
    // after its end it does need one back to zero.
    const Case cases[] = {
        {"2 to 5 s", ClosedRange{2, 5}, "mute, end 5.000, exact 2.000, play", "exact 2.000, play"},
        {"whole clip", std::nullopt, "mute, play", "exact 0.000, play"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        players.clear();
        HoverVideoPreview preview(QStringLiteral("/clip.mov"), c.range);
        preview.start();
        // The player is made only once the file check has answered, so it does not exist yet when
        // start returns.
        ASSERT_TRUE(test::waitUntil([&] { return preview.player() != nullptr; }));
        test::FakePlayer *player = players.last();
        EXPECT_EQ(player->take(), QString::fromLatin1(c.start));
        EXPECT_TRUE(player->isMuted());
        // Two rounds, because a loop that worked only for the first end would pass with one.
        for (int loop = 0; loop < 2; ++loop) {
            player->finish();
            EXPECT_EQ(player->take(), QString::fromLatin1(c.loop));
        }
        preview.tearDown();
        // The preview has already let go of the player here, but its deletion is only queued, so
        // the pointer is still good for reading the pause.
        EXPECT_EQ(player->take(), QStringLiteral("pause"));
        EXPECT_EQ(preview.player(), nullptr);
        // Deferred deletes wait for an event loop, and none is running at this point. Sending them
        // by hand makes the release happen before the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(players.last().isNull()) << "the player is released";
    }
}

TEST_F(HoverVideoPreviewTest, ATearDownBeforeTheCheckEndsMakesNoPlayer)
{
    // The semaphore starts empty, so each check is held until the test lets it go. That makes sure
    // the tear down comes before the answer, with no reliance on timing.
    QSemaphore release;
    std::atomic_bool checked{false};
    HoverVideoPreview::setProbe([&](const QString &) {
        release.acquire();
        checked = true;
        return true;
    });
    {
        HoverVideoPreview kept(QStringLiteral("/kept.mov"), std::nullopt);
        HoverVideoPreview dropped(QStringLiteral("/dropped.mov"), std::nullopt);
        kept.start();
        dropped.start();
        dropped.tearDown();
        // One permit for each of the two previews started.
        release.release(2);
        ASSERT_TRUE(test::waitUntil([&] { return kept.player() != nullptr; }));
        ASSERT_TRUE(checked);
        // The kept player shows only that its own check has answered. The extra wait gives the
        // dropped preview's answer time to arrive and do harm, if it could.
        QTest::qWait(50);
        EXPECT_EQ(dropped.player(), nullptr);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(players.last()->path(), QStringLiteral("/kept.mov"));
    }
    // A preview destroyed while its check runs gets no answer at all.
    std::atomic_bool done{false};
    HoverVideoPreview::setProbe([&](const QString &) {
        release.acquire();
        done = true;
        return true;
    });
    {
        HoverVideoPreview gone(QStringLiteral("/gone.mov"), std::nullopt);
        gone.start();
    }
    // Released only after the scope has ended, so the check finishes when its preview no longer
    // exists.
    release.release();
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
    QTest::qWait(50);
    // Still the one player made for the kept preview in the first half.
    EXPECT_EQ(made, 1);
}

TEST_F(HoverVideoPreviewTest, AMissingOrUnreadableFileMakesNothing)
{
    HoverVideoPreview::setProbe(nullptr); // the real check
    QTemporaryDir dir;
    // Each path fails for its own reason: no file, a file whose bytes are not media, and a real
    // media file with sound but no picture. The fixture's player factory stays in place, so only
    // the check is real here.
    const QString garbage = dir.filePath(QStringLiteral("garbage.mov"));
    ASSERT_TRUE(test::writeFile(garbage, QByteArray(4096, 'x')));
    const QString audioOnly = dir.filePath(QStringLiteral("sound.m4a"));
    ASSERT_TRUE(test::makeAudioOnly(audioOnly));
    const QString good = dir.filePath(QStringLiteral("good.mp4"));
    ASSERT_TRUE(test::makePlayerClip(good, 1.0));
    for (const QString &path : {dir.filePath(QStringLiteral("missing.mov")), garbage, audioOnly}) {
        SCOPED_TRACE(path.toStdString());
        HoverVideoPreview preview(path, std::nullopt);
        // Attached before start, so a player made and dropped again would still be counted, which
        // a look at player() alone would miss.
        QSignalSpy started(&preview, &HoverVideoPreview::playerStarted);
        preview.start();
        // A playable file checked after it shows the queue has moved on.
        HoverVideoPreview control(good, std::nullopt);
        control.start();
        ASSERT_TRUE(test::waitUntil([&] { return control.player() != nullptr; }));
        QTest::qWait(20);
        EXPECT_EQ(started.count(), 0);
        EXPECT_EQ(preview.player(), nullptr);
    }
}

// --- With libmpv ----------------------------------------------------------------

class HoverMpvTest : public ::testing::Test
{
protected:
    // No factory or probe is set, so the default player and the real check run on a real file. The
    // clip lasts 6 s, which leaves a second past the 2 to 5 s range where an overrun would show.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clip = dir.filePath(QStringLiteral("six.mp4"));
        ASSERT_TRUE(test::makePlayerClip(clip, 6.0));
    }
    // One test installs a factory that captures its own local variables, so it must not stay
    // behind.
    void TearDown() override { HoverVideoPreview::setPlayerFactory(nullptr); }

    QTemporaryDir dir;
    QString clip;
};

TEST_F(HoverMpvTest, ARangeNeverPlaysPastItsEndAndComesBackToItsStart)
{
    HoverVideoPreview preview(clip, ClosedRange{2, 5});
    preview.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.player() != nullptr; }, kLongWait));
    PlayerBackend *player = preview.player();
    // Each start value lies outside the clip, so the first reported position replaces it. The last
    // one collects positions only after the first end.
    double lowest = 100, highest = 0, afterLoop = 100;
    int ends = 0;
    QObject::connect(player, &PlayerBackend::reachedEnd, player, [&] { ++ends; });
    QObject::connect(player, &PlayerBackend::positionChanged, player, [&](double t) {
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
        if (ends > 0)
            afterLoop = std::min(afterLoop, t);
    });
    // Waiting for a position below 3 s after an end makes sure playback has really gone back; a
    // late report from near 5 s does not count as the loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends >= 1 && afterLoop < 3.0; }, kLongWait))
        << "ends " << ends << " lowest after the loop " << afterLoop;
    // The end allows a thousandth of a second for rounding. The start allows 1/24 s, so 1.958 s is
    // about the lowest position accepted.
    EXPECT_LE(highest, 5.0 + 1e-3);
    EXPECT_GE(lowest, 2.0 - 1.0 / 24);
    EXPECT_NEAR(afterLoop, 2.0, 0.1);
    EXPECT_FALSE(player->frame().isNull());
}

TEST_F(HoverMpvTest, WithoutARangeTheWholeClipLoopsFromZeroAndNoSoundIsMade)
{
    // The default player's options, with the audio output swapped for a
    // file: a silent player never opens it.
    const QString wav = dir.filePath(QStringLiteral("sound.wav"));
    HoverVideoPreview::setPlayerFactory([&](const QString &path) -> PlayerBackend * {
        // Starts from the preview's own options, so whatever keeps it silent stays in force and
        // only the output is swapped.
        MpvPlayer::Options options = HoverVideoPreview::playerOptions();
        options.audioOutput = QStringLiteral("pcm");
        options.extra << QStringLiteral("ao-pcm-file=") + wav;
        return new MpvPlayer(path, options);
    });
    // A 2 s clip reaches its end soon, and with no range set that end is the end of the file.
    const QString shortClip = dir.filePath(QStringLiteral("two.mp4"));
    ASSERT_TRUE(test::makePlayerClip(shortClip, 2.0));
    HoverVideoPreview preview(shortClip, std::nullopt);
    preview.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.player() != nullptr; }, kLongWait));
    PlayerBackend *player = preview.player();
    int ends = 0;
    double highest = 0, afterLoop = 100;
    QObject::connect(player, &PlayerBackend::reachedEnd, player, [&] { ++ends; });
    QObject::connect(player, &PlayerBackend::positionChanged, player, [&](double t) {
        highest = std::max(highest, t);
        if (ends > 0)
            afterLoop = std::min(afterLoop, t);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends >= 1 && afterLoop < 1.0; }, kLongWait));
    // Shows that the clip played nearly to its end, so the return to zero is a loop and not an
    // early restart.
    EXPECT_GT(highest, 1.8);
    EXPECT_LT(afterLoop, 0.1);
    // Asked only after a full pass and a loop, so an output opened late would be found as well.
    EXPECT_FALSE(QFile::exists(wav)) << "an audio output was opened";
}

} // namespace
} // namespace frondel
