// FFmpeg's messages, the player's and the sound libraries': quiet on the
// terminal, in the application's log when asked for, whole lines however
// FFmpeg sends them, and still so after a player has come and gone.
#include "Harness/TestEnvironment.h"
#include "Media/FFmpegHandles.h"
#include "Media/FFmpegLog.h"
#include "Playback/MpvPlayer.h"
#include "Playback/PlayerLog.h"
#include "Support/WorkPool.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace frondel {
namespace {

// What reaches the log in the category, as "<level> <text>" lines, and what
// reaches the terminal's error stream, while it lives. Other messages go on
// to the handler that was there before.
class FFmpegLogCapture
{
public:
    explicit FFmpegLogCapture(const char *category = "frondel.ffmpeg") : m_category(category)
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&FFmpegLogCapture::handle);
        std::fflush(stderr);
        m_savedStderr = ::dup(STDERR_FILENO);
        if (::pipe(m_pipe) == 0) {
            ::fcntl(m_pipe[0], F_SETFL, O_NONBLOCK);
            ::dup2(m_pipe[1], STDERR_FILENO);
        }
    }
    ~FFmpegLogCapture()
    {
        restoreStderr();
        ::close(m_pipe[0]);
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // What was written to the error stream so far.
    QByteArray terminal()
    {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_pipe[0], buffer, sizeof buffer)) > 0)
            m_terminal.append(buffer, n);
        return m_terminal;
    }

private:
    void restoreStderr()
    {
        if (m_savedStderr < 0)
            return;
        std::fflush(stderr);
        terminal();
        ::dup2(m_savedStderr, STDERR_FILENO);
        ::close(m_savedStderr);
        ::close(m_pipe[1]);
        m_savedStderr = -1;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (!s_self || qstrcmp(context.category, s_self->m_category) != 0) {
            if (s_self && s_self->m_previous)
                s_self->m_previous(type, context, message);
            return;
        }
        static const char *const names[] = {"debug", "warning", "critical", "fatal", "info"};
        QMutexLocker lock(&s_self->m_mutex);
        s_self->m_lines.append(QString::fromLatin1(names[type]) + QLatin1Char(' ') + message);
    }

    static inline FFmpegLogCapture *s_self = nullptr;
    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
    int m_savedStderr = -1;
    int m_pipe[2] = {-1, -1};
    QByteArray m_terminal;
};

// Turns the category on for as long as it lives.
struct FFmpegLogRules
{
    explicit FFmpegLogRules(const QString &rules) { QLoggingCategory::setFilterRules(rules); }
    ~FFmpegLogRules() { QLoggingCategory::setFilterRules(QString()); }
};

class FFmpegLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FFmpegLog::install();
        folder = test::makeTempDir(QStringLiteral("ffmpeg-log"));
    }

    // A movie whose index sat in the half that is gone.
    QString cutMovie()
    {
        const QString path = folder + QStringLiteral("/cut.mp4");
        if (!test::makeClip(path, 2.0, 160, 120, false))
            return {};
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.resize(file.size() / 2))
            return {};
        return path;
    }

    QString folder;
};

TEST_F(FFmpegLogTest, AnUnreadableMovieIsQuietUnlessTheCategoryIsOn)
{
    const QString path = cutMovie();
    ASSERT_FALSE(path.isEmpty());
    {
        FFmpegLogCapture capture;
        EXPECT_FALSE(ffmpeg::openInput(path));
        EXPECT_EQ(capture.terminal(), QByteArray());
        EXPECT_EQ(capture.lines(), QStringList());
    }
    {
        const FFmpegLogRules on(QStringLiteral("frondel.ffmpeg=true"));
        FFmpegLogCapture capture;
        EXPECT_FALSE(ffmpeg::openInput(path));
        EXPECT_EQ(capture.terminal(), QByteArray());
        const QStringList lines = capture.lines();
        EXPECT_TRUE(lines.filter(QStringLiteral("moov atom not found")).size() == 1
                    && lines.filter(QStringLiteral("moov atom not found")).first().startsWith(QLatin1String("critical [")))
            << lines.join('\n').toStdString();
    }
}

TEST_F(FFmpegLogTest, PiecesBecomeWholeLinesAtTheLevelsAskedFor)
{
    struct Piece
    {
        int level;
        const char *text;
    };
    struct Case
    {
        const char *rules;
        std::vector<Piece> pieces;
        QStringList expected;
    };
    const Case cases[] = {
        {"frondel.ffmpeg=true",
         {{AV_LOG_WARNING, "codec frame size "}, {AV_LOG_WARNING, "is not set\n"}, {AV_LOG_INFO, "Qavg: 1.0\n"}},
         {"warning codec frame size is not set", "info Qavg: 1.0"}},
        {"frondel.ffmpeg=true",
         {{AV_LOG_ERROR, "two\nlines\n"}, {AV_LOG_VERBOSE, "detail\n"}, {AV_LOG_TRACE, "every packet\n"}},
         {"critical two", "critical lines", "debug detail"}},
        // Only warnings and worse: the info line is left out, whole.
        {"frondel.ffmpeg.warning=true\nfrondel.ffmpeg.critical=true",
         {{AV_LOG_INFO, "Starting "}, {AV_LOG_INFO, "second pass\n"}, {AV_LOG_WARNING, "late\n"}},
         {"warning late"}},
        {"", {{AV_LOG_ERROR, "moov atom not found\n"}}, {}},
    };
    for (const Case &c : cases) {
        const FFmpegLogRules rules(QString::fromLatin1(c.rules));
        FFmpegLogCapture capture;
        for (const Piece &piece : c.pieces)
            av_log(nullptr, piece.level, "%s", piece.text);
        EXPECT_EQ(capture.lines(), c.expected) << c.rules;
        EXPECT_EQ(capture.terminal(), QByteArray()) << c.rules;
    }

    // Threads sending pieces at once each get their own lines.
    const FFmpegLogRules on(QStringLiteral("frondel.ffmpeg=true"));
    FFmpegLogCapture capture;
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([t]() {
            for (int i = 0; i < kLines; ++i) {
                av_log(nullptr, AV_LOG_WARNING, "thread %d ", t);
                av_log(nullptr, AV_LOG_WARNING, "line %d\n", i);
            }
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        thread->wait();
    const QStringList lines = capture.lines();
    EXPECT_EQ(lines.size(), kThreads * kLines);
    for (const QString &line : lines)
        ASSERT_TRUE(QRegularExpression(QStringLiteral("^warning thread \\d line \\d+$")).match(line).hasMatch())
            << line.toStdString();
}

TEST_F(FFmpegLogTest, StaysQuietAfterAPlayerHasComeAndGone)
{
    const QString clip = folder + QStringLiteral("/fine.mp4");
    ASSERT_TRUE(test::makeClip(clip, 1.0, 160, 120, false));
    const QString path = cutMovie();
    ASSERT_FALSE(path.isEmpty());
    {
        MpvPlayer::Options options;
        options.audioOutput = QStringLiteral("null");
        options.silent = true;
        MpvPlayer player(clip, options);
    }
    // The player's handle is let go on the shared pool.
    workPool().waitForDone();

    const FFmpegLogRules on(QStringLiteral("frondel.ffmpeg=true"));
    FFmpegLogCapture capture;
    EXPECT_FALSE(ffmpeg::openInput(path));
    EXPECT_EQ(capture.terminal(), QByteArray());
    EXPECT_EQ(capture.lines().filter(QStringLiteral("moov atom not found")).size(), 1)
        << capture.lines().join('\n').toStdString();
}

// What ALSA says when a sound device is missing (as on a machine without a
// sound card, at every player start), and what the player says of a file it
// cannot play, reach the terminal only through the category "frondel.player".
TEST_F(FFmpegLogTest, ThePlayerAndTheSoundLibrariesAreQuietUnlessTheCategoryIsOn)
{
    PlayerLog::install();
    const QString path = cutMovie();
    ASSERT_FALSE(path.isEmpty());
    // ALSA, loaded with libmpv, asked for a device that does not exist.
    void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_TRUE(alsa);
    using OpenPcm = int (*)(void **, const char *, int, int);
    using ClosePcm = int (*)(void *);
    const auto openPcm = reinterpret_cast<OpenPcm>(dlsym(alsa, "snd_pcm_open"));
    const auto closePcm = reinterpret_cast<ClosePcm>(dlsym(alsa, "snd_pcm_close"));
    ASSERT_TRUE(openPcm && closePcm);
    struct Case
    {
        const char *rules;
        bool logged;
    };
    for (const Case c : {Case{"", false}, Case{"frondel.player=true", true}}) {
        const FFmpegLogRules rules(QString::fromLatin1(c.rules));
        FFmpegLogCapture capture("frondel.player");
        void *pcm = nullptr;
        if (openPcm(&pcm, "frondel_no_such_device", 0, 0) == 0)
            closePcm(pcm);
        MpvPlayer::Options options;
        options.audioOutput = QStringLiteral("null");
        options.silent = true;
        {
            MpvPlayer player(path, options);
            EXPECT_TRUE(test::waitUntil([&]() { return !player.failure().isEmpty(); })) << c.rules;
        }
        workPool().waitForDone();
        EXPECT_EQ(capture.terminal().toStdString(), "") << c.rules;
        const QStringList lines = capture.lines();
        EXPECT_EQ(lines.filter(QStringLiteral("frondel_no_such_device")).size() == 1, c.logged)
            << c.rules << "\n" << lines.join('\n').toStdString();
        EXPECT_EQ(lines.filter(path).size() == 1, c.logged) << c.rules << "\n" << lines.join('\n').toStdString();
    }
    dlclose(alsa);
}

} // namespace
} // namespace frondel
