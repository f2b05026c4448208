// Every kind of file a user can import, played through the real libmpv
// player, each in a process of its own: an abort or a hang inside libmpv
// then fails the row of that file instead of taking the whole test run
// down. The child plays its file, skims and plays it to the end, and
// writes what it saw: the first picture's size, where the white half of
// the test picture came out (so a turned clip must show upright) and which
// corner stands out (so a mirrored clip must show as its thumbnail does);
// a file of sound alone plays to its end without a picture; a file that
// cannot be shown says so and does not play. After the player is gone the
// child checks that no thread it started is left.
#include "Playback/MpvPlayer.h"

#include "Media/ThumbnailWriter.h"

#include "Harness/MediaFixtures.h"
#include "Harness/MirroredClips.h"
#include "Harness/TestEnvironment.h"
#include "Support/WorkPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace frondel {
namespace {

constexpr const char *kClipVar = "FRONDEL_PLAYER_FIXTURE";
constexpr const char *kAnswerVar = "FRONDEL_PLAYER_ANSWER";

int threadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// The side of the picture where it is brightest ("top", "right", "bottom",
// "left"), or "even" when no half stands out.
QString brightSide(const QImage &image)
{
    double top = 0, bottom = 0, left = 0, right = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int g = qGray(image.pixel(x, y));
            (y < image.height() / 2 ? top : bottom) += g;
            (x < image.width() / 2 ? left : right) += g;
        }
    const double area = std::max(1.0, double(image.width()) * image.height() / 2);
    const auto clearly = [area](double a, double b) { return (a - b) / area > 100; };
    if (clearly(top, bottom))
        return QStringLiteral("top");
    if (clearly(bottom, top))
        return QStringLiteral("bottom");
    if (clearly(left, right))
        return QStringLiteral("left");
    if (clearly(right, left))
        return QStringLiteral("right");
    return QStringLiteral("even");
}

// The quarter of the picture clearly brighter than the other three
// ("top-left", "top-right", "bottom-left", "bottom-right"), or "none".
QString brightCorner(const QImage &image)
{
    double quarters[2][2] = {};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            quarters[y < image.height() / 2 ? 0 : 1][x < image.width() / 2 ? 0 : 1] += qGray(image.pixel(x, y));
    const double area = std::max(1.0, double(image.width()) * image.height() / 4);
    const char *names[2][2] = {{"top-left", "top-right"}, {"bottom-left", "bottom-right"}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            bool brightest = true;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    if ((r != row || c != column) && (quarters[row][column] - quarters[r][c]) / area < 100)
                        brightest = false;
            if (brightest)
                return QLatin1String(names[row][column]);
        }
    return QStringLiteral("none");
}

// The child: only when started by the table below.
TEST(PlayerFixtures, DISABLED_PlayOneFile)
{
    const QString clip = qEnvironmentVariable(kClipVar);
    if (clip.isEmpty())
        GTEST_SKIP() << "run by PlayerFixtures.EveryFileShowsPicturesOrFailsWithoutTakingTheProcessDown";
    // Idle pool threads go at once, so a count taken later sees only what
    // is still working (ours, and Qt's that scale and convert pictures).
    workPool().setExpiryTimeout(0);
    QThreadPool::globalInstance()->setExpiryTimeout(0);
    const int before = threadCount();
    QString answer;
    {
        MpvPlayer::Options options;
        options.audioOutput = QStringLiteral("null");
        MpvPlayer player(clip, options);
        // A file of sound alone never shows a picture: its clock running
        // settles it too.
        const auto settled = [&] {
            return !player.frame().isNull() || !player.failure().isEmpty() || player.position() > 0.5;
        };
        // What the player came to (a picture, a failure, sound or nothing)
        // is the answer, so a wait that runs out is no failure of its own.
        (void)QTest::qWaitFor(settled, 20000);
        if (!player.frame().isNull()) {
            const QImage first = player.frame();
            answer = QStringLiteral("picture %1x%2 %3 %4")
                         .arg(first.width())
                         .arg(first.height())
                         .arg(brightSide(first), brightCorner(first));
            // Skimming, an exact seek and playing to the end must hold too.
            player.pause();
            player.seek(0.5, PlayerBackend::SeekMode::Approximate);
            (void)QTest::qWaitFor([&] { return player.position() == 0.5 || !player.failure().isEmpty(); }, 5000);
            player.seek(0.25, PlayerBackend::SeekMode::Exact);
            player.play();
            (void)QTest::qWaitFor([&] { return player.isAtEnd() || !player.failure().isEmpty(); }, 10000);
        } else if (!player.failure().isEmpty()) {
            // Nothing may run behind the failure's text: asked to play, the
            // player stays paused and its clock stands.
            const double at = player.position();
            player.play();
            QTest::qWait(300);
            answer = QStringLiteral("failure ") + player.failure();
            if (!player.isPaused() || player.position() != at)
                answer += QStringLiteral(" (still playing)");
        } else if (player.position() > 0) {
            (void)QTest::qWaitFor([&] { return player.isAtEnd() || !player.failure().isEmpty(); }, 10000);
            // The end pauses, as a movie's does: the play glyph comes back.
            (void)QTest::qWaitFor([&] { return player.isPaused(); }, 2000);
            answer = !player.isAtEnd() ? QStringLiteral("sound, then ") + player.failure()
                : player.isPaused()    ? QStringLiteral("sound to the end, no picture")
                                       : QStringLiteral("sound to the end, still playing");
        } else {
            answer = QStringLiteral("nothing");
        }
    }
    workPool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    if (!QTest::qWaitFor([&] { return threadCount() <= before; }, 10000))
        answer += QStringLiteral(" (%1 threads left)").arg(threadCount() - before);
    QFile out(qEnvironmentVariable(kAnswerVar));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(answer.toUtf8());
}

// What the child wrote, or what became of it.
QString playInChild(const QString &clip)
{
    const QString answer = test::makeTempDir(QStringLiteral("answer")) + QStringLiteral("/answer.txt");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kClipVar), clip);
    env.insert(QString::fromLatin1(kAnswerVar), answer);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=PlayerFixtures.DISABLED_PlayOneFile")});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("hung");
    }
    const QByteArray log = child.readAll();
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("crashed: ") + QString::fromUtf8(log.right(400));
    QFile file(answer);
    if (child.exitCode() != 0 || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("child failed: ") + QString::fromUtf8(log.right(400));
    return QString::fromUtf8(file.readAll());
}

bool ffmpeg(const QString &input, const QStringList &options, const QString &path)
{
    QStringList args;
    for (const QString &part : input.split(QLatin1Char('|')))
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << part;
    return test::runFfmpeg(args + options + QStringList{path});
}

TEST(PlayerFixtures, EveryFileShowsPicturesOrFailsWithoutTakingTheProcessDown)
{
    const QString dir = test::makeTempDir(QStringLiteral("fixtures"));
    const auto at = [&](const char *name) { return dir + QLatin1Char('/') + QLatin1String(name); };
    const QStringList x264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                           QStringLiteral("ultrafast")};
    // 320×240, white above and black below, with sound; 1 s at 24 fps.
    const QString halves =
        QStringLiteral("color=c=black:s=320x240:r=24:d=1,drawbox=x=0:y=0:w=320:h=120:color=white:t=fill");
    const QString sound = QStringLiteral("sine=frequency=440:sample_rate=48000:duration=1");
    ASSERT_TRUE(ffmpeg(halves + QLatin1Char('|') + sound,
                       x264 + QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                                          QStringLiteral("aac"), QStringLiteral("-shortest")},
                       at("upright.mp4")));
    // A turn is a tag on the track, kept only by a stream copy. The ffmpeg
    // this runs with writes the tag's angle as a turn counter-clockwise
    // (its own decoder shows "rotate=90" with the top on the left); a phone
    // writes a quarter turn clockwise (the top shows on the right).
    for (const int degrees : {90, 180, 270})
        ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), at("upright.mp4"), QStringLiteral("-c"), QStringLiteral("copy"),
                                     QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(degrees),
                                     dir + QStringLiteral("/turned%1.mp4").arg(degrees)}));
    ASSERT_TRUE(test::makeRotatedClip(at("phone.mp4")));
    ASSERT_TRUE(ffmpeg(QStringLiteral("color=c=white:s=2x2:r=24:d=1"), x264, at("2x2.mp4")));
    ASSERT_TRUE(ffmpeg(QStringLiteral("color=c=white:s=4x4:r=24:d=1"), x264, at("4x4.mp4")));
    // Odd sizes need full chroma.
    ASSERT_TRUE(ffmpeg(QStringLiteral("testsrc=s=1919x1079:r=24:d=0.5"),
                       x264 + QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv444p")}, at("odd.mp4")));
    // Pixels 100 times wider than high: shown 32000 wide.
    ASSERT_TRUE(ffmpeg(halves, x264 + QStringList{QStringLiteral("-vf"), QStringLiteral("setsar=100/1")},
                       at("wide-pixels.mp4")));
    ASSERT_TRUE(test::makeHevcMovie(at("hevc10.mov"), true));
    ASSERT_TRUE(test::makeAudioOnly(at("audio.m4a")));
    // Sound alone under a movie's name passes the import's test.
    ASSERT_TRUE(test::makeAudioOnly(at("audio.mp4")));
    // The top-left quarter white, mirrored as front cameras and editors do.
    ASSERT_TRUE(test::makeMirroredClip(at("mirrored.mp4"), test::Mirror::LeftRight));
    ASSERT_TRUE(test::makeMirroredClip(at("upside-down.mp4"), test::Mirror::UpsideDown));
    ASSERT_TRUE(test::makeMirroredClip(at("diagonal.mp4"), test::Mirror::AcrossDiagonal));
    ASSERT_TRUE(ffmpeg(halves, x264, at("silent.mp4")));
    ASSERT_TRUE(ffmpeg(QStringLiteral("testsrc=s=320x240:r=30:d=1"),
                       x264 + QStringList{QStringLiteral("-vf"), QStringLiteral("select='lt(mod(n,6),2)'"),
                                          QStringLiteral("-fps_mode"), QStringLiteral("vfr")},
                       at("vfr.mp4")));
    // The movie header first, then the media data cut at half its length.
    ASSERT_TRUE(ffmpeg(halves + QLatin1Char('|') + sound,
                       x264 + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-movflags"),
                                          QStringLiteral("+faststart")},
                       at("cut.mp4")));
    ASSERT_TRUE(QFile::resize(at("cut.mp4"), QFileInfo(at("cut.mp4")).size() / 2));
    ASSERT_TRUE(test::writeFile(at("not-video.mp4"), QByteArray("This is a shopping list, not a movie.\n").repeated(50)));

    // Each row: the file and what the child must answer (a prefix, where
    // the rest may vary).
    const struct
    {
        const char *file;
        QString expected;
    } rows[] = {
        {"upright.mp4", QStringLiteral("picture 320x240 top")},
        {"turned90.mp4", QStringLiteral("picture 240x320 left")},
        {"turned180.mp4", QStringLiteral("picture 320x240 bottom")},
        {"turned270.mp4", QStringLiteral("picture 240x320 right")},
        {"phone.mp4", QStringLiteral("picture 240x320 right")},
        {"2x2.mp4", QStringLiteral("picture 2x2 ")},
        {"4x4.mp4", QStringLiteral("picture 4x4 ")},
        {"odd.mp4", QStringLiteral("picture 1919x1079 ")},
        {"wide-pixels.mp4", QStringLiteral("picture 8192x")},
        {"hevc10.mov", QStringLiteral("picture 320x240 ")},
        {"audio.m4a", QStringLiteral("sound to the end, no picture")},
        {"audio.mp4", QStringLiteral("sound to the end, no picture")},
        {"silent.mp4", QStringLiteral("picture 320x240 top")},
        {"vfr.mp4", QStringLiteral("picture 320x240 ")},
        {"cut.mp4", QStringLiteral("picture 320x240 top")},
        {"not-video.mp4", QStringLiteral("failure This clip can't be played.")},
    };
    for (const auto &row : rows) {
        const QString answer = playInChild(at(row.file));
        EXPECT_TRUE(answer.startsWith(row.expected) && !answer.contains(QStringLiteral("threads left"))
                    && !answer.contains(QStringLiteral("still playing")))
            << row.file << ": " << qPrintable(answer) << "\n  expected: " << qPrintable(row.expected);
    }

    // A mirrored clip's first picture shows as its thumbnail does, and both
    // as the matrix says: the white quarter where the mirror puts it.
    const struct
    {
        const char *file;
        QString shown; // size and corner
    } mirrored[] = {
        {"mirrored.mp4", QStringLiteral("320x240 top-right")},
        {"upside-down.mp4", QStringLiteral("320x240 bottom-left")},
        {"diagonal.mp4", QStringLiteral("240x320 top-left")},
    };
    for (const auto &row : mirrored) {
        const QImage thumbnail = ThumbnailWriter::picture(at(row.file), MediaTime::zero(), QSize(800, 800));
        const QString fromThumbnail =
            QStringLiteral("%1x%2 %3").arg(thumbnail.width()).arg(thumbnail.height()).arg(brightCorner(thumbnail));
        EXPECT_EQ(fromThumbnail.toStdString(), row.shown.toStdString()) << row.file << ": the thumbnail";
        const QString answer = playInChild(at(row.file));
        const QStringList words = answer.split(QLatin1Char(' '));
        const QString fromPlayer =
            words.size() == 4 && words[0] == QStringLiteral("picture") ? words[1] + QLatin1Char(' ') + words[3] : answer;
        EXPECT_EQ(fromPlayer.toStdString(), fromThumbnail.toStdString())
            << row.file << ": the player's first picture (" << qPrintable(answer) << ")";
    }
}

} // namespace
} // namespace frondel
