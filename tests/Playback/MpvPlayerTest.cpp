#include "Playback/MpvPlayer.h"

#include "Playback/TrimController.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Harness/TrimFixtures.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtEndian>
#include <cmath>
#include <memory>
#include <gtest/gtest.h>

namespace frondel {
namespace {

constexpr int kPlayerLongWait = 30000; // ms: generous, for a loaded CI machine

// Waits until `done` holds, letting the player's queued calls run.
bool waitFor(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, kPlayerLongWait);
}

// How much a picture varies: the spread of its grey levels.
int spread(const QImage &image)
{
    int lo = 255, hi = 0;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) {
            const int g = qGray(image.pixel(x, y));
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    return hi - lo;
}

class MpvPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_clip = m_dir.filePath(QStringLiteral("clip.mp4"));
        ASSERT_TRUE(test::makePlayerClip(m_clip));
    }
    QTemporaryDir m_dir;
    QString m_clip;
};

TEST_F(MpvPlayerTest, PlaysSeeksAndStopsOnTheLastFrameWithoutASoundDevice)
{
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    MpvPlayer player(m_clip, options);
    QSignalSpy loaded(&player, &PlayerBackend::durationLoaded);
    ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }));
    EXPECT_NEAR(player.duration(), 4.0, 0.05);
    EXPECT_FALSE(player.isPaused());

    // Time advances and real pictures arrive.
    ASSERT_TRUE(waitFor([&] { return player.position() > 0.3 && !player.frame().isNull(); }));
    EXPECT_EQ(player.frame().size(), QSize(320, 240));
    EXPECT_GT(spread(player.frame()), 40);

    // An exact seek lands within one frame (1/24 s) of its target.
    player.pause();
    player.seek(2.5, PlayerBackend::SeekMode::Exact);
    ASSERT_TRUE(waitFor([&] { return std::abs(player.position() - 2.5) < 1.0 / 24; }));
    // An approximate seek to a keyframe (one a second) lands on it.
    player.seek(1.0, PlayerBackend::SeekMode::Approximate);
    ASSERT_TRUE(waitFor([&] { return std::abs(player.position() - 1.0) <= PlayerBackend::kApproximateTolerance; }));

    // The end pauses on the last frame.
    QSignalSpy ended(&player, &MpvPlayer::reachedEnd);
    player.seek(3.5, PlayerBackend::SeekMode::Exact);
    player.play();
    ASSERT_TRUE(waitFor([&] { return ended.count() > 0; }));
    ASSERT_TRUE(waitFor([&] { return player.isPaused(); }));
    EXPECT_GT(player.position(), 3.8);
    EXPECT_FALSE(player.frame().isNull());
}

// A viewer showing pictures small gets them small, of the video's shape,
// and the whole size again when it asks for it, even while paused.
// A file whose bytes stop halfway states 10 s but holds less: the player's
// duration is where its data ends, playback ends there like at the end of
// any clip, and Play then starts again from the beginning.
TEST(MpvPlayerCutShort, AClipCutShortEndsWhereItsDataEndsAndPlaysAgainFromTheStart)
{
    const QString dir = test::makeTempDir(QStringLiteral("cut-short"));
    for (const bool audio : {false, true}) {
        SCOPED_TRACE(audio ? "with sound" : "pictures only");
        const QString path = dir + (audio ? QStringLiteral("/sound.mp4") : QStringLiteral("/silent.mp4"));
        ASSERT_TRUE(test::makeCutClip(path, 0.5, audio));
        const double decoded = test::decodedEnd(path);
        ASSERT_GT(decoded, 1.0);
        ASSERT_LT(decoded, 9.0);

        // As the clip page installs a player.
        TrimController trim;
        trim.detach();
        trim.setCurrentURL(path);
        MpvPlayer::Options options;
        options.audioOutput = QStringLiteral("null");
        auto *player = new MpvPlayer(path, options);
        trim.install(player);
        ASSERT_TRUE(waitFor([&] { return trim.duration() > 0; }));
        EXPECT_NEAR(trim.duration(), decoded, 0.05);
        EXPECT_NEAR(player->duration(), decoded, 0.05);

        // Played through to where the data ends: the transport stops.
        ASSERT_TRUE(waitFor([&] { return player->isAtEnd() && !trim.isPlaying(); }));
        EXPECT_NEAR(trim.currentTime(), decoded, 0.1);

        // Play starts from the beginning and runs.
        trim.togglePlayback();
        EXPECT_EQ(trim.currentTime(), 0.0);
        EXPECT_TRUE(trim.isPlaying());
        ASSERT_TRUE(waitFor([&] { return trim.currentTime() > 0.3 && trim.currentTime() < decoded - 0.5; }));
        EXPECT_FALSE(player->isAtEnd());
        EXPECT_TRUE(player->failure().isEmpty());
    }
}

TEST_F(MpvPlayerTest, PicturesAreRenderedOnlyAsLargeAsTheViewerShowsThem)
{
    const struct
    {
        QSize video, cover, expected;
    } sizes[] = {
        {{1920, 1080}, {200, 200}, {355, 200}},  // aspect-fill of a square card
        {{1080, 1920}, {100, 100}, {100, 177}},  // portrait
        {{1920, 1080}, {}, {1920, 1080}},        // no cover: the video's own
        {{320, 240}, {640, 640}, {320, 240}},    // never larger than the video
        {{1920, 1080}, {1920, 1}, {1920, 1080}}, // a cover the video only fills whole
        {{}, {100, 100}, {}},                    // size not known yet
    };
    for (const auto &each : sizes) {
        EXPECT_EQ(MpvPlayer::renderSize(each.video, each.cover), each.expected)
            << each.video.width() << 'x' << each.video.height() << " over " << each.cover.width() << 'x'
            << each.cover.height();
    }

    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    MpvPlayer player(m_clip, options);
    player.setFrameCover(QSize(80, 80));
    ASSERT_TRUE(waitFor([&] { return player.position() > 0.3 && !player.frame().isNull(); }));
    EXPECT_EQ(player.frame().size(), QSize(106, 80));
    EXPECT_GT(spread(player.frame()), 40);
    player.pause();
    ASSERT_TRUE(waitFor([&] { return player.isPaused(); }));
    player.setFrameCover(QSize());
    ASSERT_TRUE(waitFor([&] { return player.frame().size() == QSize(320, 240); }));
}

// The first picture comes before its size is known and is taken unseen so
// that mpv goes on; it must still be drawn once the size comes, also for a
// player started paused, which gets no second picture. A player that goes
// is released on the shared pool, which must leave mpv quit.
TEST_F(MpvPlayerTest, TheFirstPictureShowsPausedOrPlayingAndAClosedPlayerIsReleased)
{
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "started paused" : "playing");
        const QString log = m_dir.filePath(QStringLiteral("mpv-%1.log").arg(paused));
        MpvPlayer::Options options;
        options.audioOutput = QStringLiteral("null");
        options.startPaused = paused;
        options.extra = {QStringLiteral("log-file=") + log};
        {
            MpvPlayer player(m_clip, options);
            player.setFrameCover(QSize(160, 120));
            ASSERT_TRUE(waitFor([&] { return !player.frame().isNull(); }));
            EXPECT_EQ(player.frame().size(), QSize(160, 120));
            EXPECT_GT(spread(player.frame()), 40);
            EXPECT_EQ(player.isPaused(), paused);
            if (!paused) {
                ASSERT_TRUE(waitFor([&] { return player.position() > 0.5; }));
            }
        }
        // mpv closes its log only when its core is torn down, and once the
        // pool is done nothing of the player holds the clip either. (The
        // log's own lines are no proof: under load mpv drops lines it
        // cannot write in time.)
        workPool().waitForDone();
        const QStringList open = test::openFiles();
        EXPECT_FALSE(open.contains(QFileInfo(log).canonicalFilePath())) << test::lines(open);
        EXPECT_FALSE(open.contains(QFileInfo(m_clip).canonicalFilePath())) << test::lines(open);
    }
}

TEST_F(MpvPlayerTest, ApproximateSeeksUseKeyframesOnlyWhenTheyLieCloseEnough)
{
    EXPECT_NEAR(MpvPlayer::largestKeyframeGap(m_clip), 1.0, 0.01);
    EXPECT_EQ(MpvPlayer::largestKeyframeGap(m_dir.filePath(QStringLiteral("missing.mp4"))), 0);
    EXPECT_EQ(MpvPlayer::monoFilter(1, QStringLiteral("mono")), QString());
    EXPECT_EQ(MpvPlayer::monoFilter(2, QStringLiteral("stereo")),
              QStringLiteral("@mono:lavfi=[pan=stereo|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1]"));
}

// The RMS of each channel of a 16-bit WAV written by ao=pcm over the
// frames [from, to) seconds.
QList<double> channelLevels(const QString &path, double from, double to)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (data < 0 || bytes.size() < 44)
        return {};
    const int channels = qFromLittleEndian<quint16>(bytes.constData() + 22);
    const int rate = int(qFromLittleEndian<quint32>(bytes.constData() + 24));
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData() + data + 8);
    const qsizetype frames = (bytes.size() - data - 8) / (2 * channels);
    QList<double> sums(channels, 0.0);
    const qsizetype first = qsizetype(from * rate), last = std::min(frames, qsizetype(to * rate));
    for (qsizetype i = first; i < last; ++i)
        for (int c = 0; c < channels; ++c)
            sums[c] += double(samples[i * channels + c]) * samples[i * channels + c];
    for (double &s : sums)
        s = last > first ? std::sqrt(s / double(last - first)) : 0;
    return sums;
}

// Plays the clip to its end into a WAV file and returns its path.
QString playToFile(const QString &clip, const QString &wav, bool mono,
                   const std::function<void(MpvPlayer &)> &midway = {})
{
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("pcm");
    options.extra = {QStringLiteral("ao-pcm-file=") + wav, QStringLiteral("audio-format=s16"),
                     QStringLiteral("vo=null")};
    options.mono = mono;
    MpvPlayer player(clip, options);
    player.setMonoFold(mono);
    QSignalSpy ended(&player, &MpvPlayer::reachedEnd);
    bool switched = false;
    const bool done = waitFor([&] {
        if (midway && !switched && player.position() > 1.5) {
            switched = true;
            midway(player);
        }
        return ended.count() > 0;
    });
    EXPECT_TRUE(done);
    return wav;
}

// The fold is in place before the file loads (from the probed channels),
// so the first sound is already folded, however busy the machine.
TEST_F(MpvPlayerTest, TheMonoFoldGivesBothChannelsTheMeanOfThem)
{
    const QString plain = playToFile(m_clip, m_dir.filePath(QStringLiteral("plain.wav")), false);
    const QList<double> unfolded = channelLevels(plain, 0.5, 3.5);
    ASSERT_EQ(unfolded.size(), 2);
    EXPECT_GT(unfolded[0], 1000);
    EXPECT_LT(unfolded[1], 20); // the right channel is silent

    const QString folded = playToFile(m_clip, m_dir.filePath(QStringLiteral("mono.wav")), true);
    const QList<double> both = channelLevels(folded, 0.5, 3.5);
    ASSERT_EQ(both.size(), 2);
    EXPECT_NEAR(both[0], both[1], both[0] * 0.02);
    EXPECT_NEAR(both[0], unfolded[0] / 2, unfolded[0] * 0.05);

    // Switched on while playing, it takes effect in the same playback.
    const QString switched = playToFile(m_clip, m_dir.filePath(QStringLiteral("switch.wav")), false,
                                        [](MpvPlayer &player) { player.setMonoFold(true); });
    const QList<double> early = channelLevels(switched, 0.2, 1.0);
    const QList<double> late = channelLevels(switched, 3.0, 3.8);
    ASSERT_EQ(late.size(), 2);
    EXPECT_LT(early[1], 20);
    EXPECT_NEAR(late[0], late[1], late[0] * 0.02);

    // A mono track plays as it is.
    const QString monoClip = m_dir.filePath(QStringLiteral("mono.mp4"));
    ASSERT_TRUE(test::makePlayerClip(monoClip, 2.0, 1));
    const QString single = playToFile(monoClip, m_dir.filePath(QStringLiteral("single.wav")), true);
    const QList<double> one = channelLevels(single, 0.5, 1.5);
    ASSERT_FALSE(one.isEmpty());
    EXPECT_GT(one[0], 1000);
}

// On a clip whose keyframes lie a second apart, approximate seeks made
// while paused are answered off mpv. Their pictures show the frame near
// the target; an exact seek made after one wins even when the skim's
// picture comes later; playing goes on from the last skim target.
TEST(MpvPlayerSkimming, SkimPicturesShowNearTheTargetAndGiveWayToExactSeeksAndPlay)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("counting.mp4"));
    ASSERT_TRUE(test::makeCountingClip(clip, 4.0, false));
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    options.startPaused = true;
    MpvPlayer player(clip, options);
    ASSERT_TRUE(waitFor([&] { return !player.frame().isNull() && player.duration() > 0; }));
    // The counting clip: frame n (24 a second) shows grey n; a picture may
    // read one frame off.
    const auto shownSeconds = [&] { return test::pictureFrame(player.frame()) / 24.0; };
    const double near = PlayerBackend::kApproximateTolerance + 1.0 / 24 + 1e-6;

    player.seek(2.5, PlayerBackend::SeekMode::Approximate);
    ASSERT_TRUE(waitFor([&] {
        return player.position() == 2.5 && std::abs(shownSeconds() - 2.5) <= near;
    })) << shownSeconds();
    EXPECT_FALSE(player.seeksToKeyframes());

    QList<int> shown;
    QObject::connect(&player, &PlayerBackend::frameChanged, &player,
                     [&] { shown.append(test::pictureFrame(player.frame())); });
    player.seek(3.5, PlayerBackend::SeekMode::Approximate);
    player.seek(1.0, PlayerBackend::SeekMode::Exact);
    ASSERT_TRUE(waitFor([&] { return std::abs(shownSeconds() - 1.0) < 0.05 && std::abs(player.position() - 1.0) < 0.05; }));
    // A later skim shows: the worker has answered everything asked before.
    player.seek(2.0, PlayerBackend::SeekMode::Approximate);
    ASSERT_TRUE(waitFor([&] { return player.position() == 2.0 && std::abs(shownSeconds() - 2.0) <= near; }));
    for (const int frame : shown)
        EXPECT_GT(std::abs(frame - 84), 4) << "the skim to 3.5 s showed after the exact seek";
    EXPECT_EQ(player.position(), 2.0);

    QList<double> positions;
    QObject::connect(&player, &PlayerBackend::positionChanged, &player, [&](double seconds) { positions.append(seconds); });
    player.play();
    ASSERT_TRUE(waitFor([&] { return player.position() > 2.4; }));
    for (const double seconds : positions)
        EXPECT_GE(seconds, 1.9) << "playing started from where mpv was before the skims";
}

TEST(MpvPlayerSkimming, APlayerGoesWhileItsSkimIsUnderWay)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(test::makePlayerClip(clip, 4.0, 2, QStringLiteral("640x480")));
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    options.startPaused = true;
    for (const double target : {3.6, 0.9, 2.2}) {
        auto player = std::make_unique<MpvPlayer>(clip, options);
        ASSERT_TRUE(waitFor([&] { return !player->frame().isNull(); }));
        player->seek(target - 0.5, PlayerBackend::SeekMode::Approximate);
        player->seek(target, PlayerBackend::SeekMode::Approximate);
        player.reset();
    }
    // The workers end on the shared pool; their late pictures go nowhere.
    workPool().waitForDone();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace frondel
