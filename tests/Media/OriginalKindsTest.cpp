// What a clip's original may turn out to be (a FIFO, a folder, a link to a
// device, a link to a movie elsewhere) against every reader of originals:
// a FIFO with no writer must never hold a thread (a close would then wait
// for ever), anything but a regular file is refused with a message that
// says so, nothing else on disk changes, and a link to a real movie
// still works.
#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Media/AudioMerger.h"
#include "Media/AudioTrackEditor.h"
#include "Media/ClipExporter.h"
#include "Media/ContentHash.h"
#include "Media/FileTransfer.h"
#include "Media/LibraryService.h"
#include "Media/MetadataExtractor.h"
#include "Media/PictureGeometry.h"
#include "Media/PlayabilityProbe.h"
#include "Media/SkimDecoder.h"
#include "Media/ThumbnailWriter.h"
#include "Playback/MonoAudioTap.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace frondel;
using namespace frondel::test;

namespace {

// How long an operation may take on a 2-second clip before it counts as
// held by what it reads.
constexpr auto kFootageDeadline = std::chrono::seconds(20);

// "refused: <message>" for a failure, the operation's own answer else.
using FootageOperation = std::function<QString(const QString &path, const QString &scratch)>;

QString footageOutcome(const FootageOperation &operation, const QString &path, const QString &scratch)
{
    try {
        return operation(path, scratch);
    } catch (const std::exception &error) {
        return QStringLiteral("refused: ") + QString::fromUtf8(error.what());
    }
}

struct FootageCase
{
    const char *operation;
    FootageOperation run;
};

const QList<FootageCase> &footageOperations()
{
    static const QList<FootageCase> cases{
        {"content hash", [](const QString &path, const QString &) { contentHash(path); return QStringLiteral("ok"); }},
        {"copy",
         [](const QString &path, const QString &scratch) {
             files::copyFile(path, scratch + QStringLiteral("/copy.mov"));
             return QStringLiteral("ok");
         }},
        {"metadata probe",
         [](const QString &path, const QString &) {
             return MetadataExtractor::extract(path).duration ? QStringLiteral("ok") : QStringLiteral("refused: no facts");
         }},
        {"thumbnail from the original",
         [](const QString &path, const QString &) {
             ThumbnailWriter::picture(path, MediaTime::zero(), QSize(64, 64));
             return QStringLiteral("ok");
         }},
        {"trim",
         [](const QString &path, const QString &) {
             const QString cut = ClipExporter::exportTrim(
                 path, MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(0.5), MediaTime::fromSeconds(1.5)),
                 QStringLiteral("cut"));
             LibraryService::discard(cut);
             return QStringLiteral("ok");
         }},
        {"audio-track listing",
         [](const QString &path, const QString &) {
             AudioTrackEditor::audioTracks(path);
             return QStringLiteral("ok");
         }},
        {"mono merge for an export",
         [](const QString &path, const QString &) {
             LibraryService::discard(AudioMerger::render(path, AudioMerger::ChannelSelection::Mix, QStringLiteral("m")));
             return QStringLiteral("ok");
         }},
        {"skimming",
         [](const QString &path, const QString &) {
             SkimDecoder decoder(path);
             return QStringLiteral("ok");
         }},
        {"player probes",
         [](const QString &path, const QString &) {
             const bool playable = PlayabilityProbe::isPlayable(path);
             const bool shaped = PictureGeometry::of(path).has_value();
             const int channels = MonoAudioTap::probe(path).channels;
             return playable && shaped && channels == 2 ? QStringLiteral("ok") : QStringLiteral("refused: no facts");
         }},
    };
    return cases;
}

// Every file below `root` (links not followed) with a digest of its bytes.
QStringList footageSnapshot(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString line = QDir(root).relativeFilePath(path);
        if (info.isSymLink())
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isFile() && QFileInfo(path).size() < (64 << 20) && !path.endsWith(QLatin1String(".fifo.mov")))
            line += QLatin1Char(' ')
                + QString::fromLatin1(QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex());
        out << line;
    }
    out.sort();
    return out;
}

class OriginalKindsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_elsewhere = new QString(makeTempDir(QStringLiteral("footage-elsewhere")) + QStringLiteral("/movie.mov"));
        ASSERT_TRUE(makeMultiTrackMovie(*s_elsewhere, {AudioTrackSpec(2, true), AudioTrackSpec(1, false)}));
    }
    static void TearDownTestSuite() { delete s_elsewhere; }

    static QString *s_elsewhere;
};

QString *OriginalKindsTest::s_elsewhere = nullptr;

TEST_F(OriginalKindsTest, AnythingButARegularFileIsRefusedAtOnceAndALinkToAMovieWorks)
{
    struct Kind
    {
        const char *label;
        std::function<bool(const QString &path)> make;
        bool isMovie;
    };
    const QString elsewhere = *s_elsewhere;
    const QList<Kind> kinds{
        {"a FIFO", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, false},
        {"a folder", [](const QString &p) { return QDir().mkpath(p); }, false},
        {"a link to /dev/zero", [](const QString &p) { return QFile::link(QStringLiteral("/dev/zero"), p); }, false},
        {"a link to a movie elsewhere", [elsewhere](const QString &p) { return QFile::link(elsewhere, p); }, true},
    };
    const QStringList before = footageSnapshot(QFileInfo(elsewhere).path());

    for (const Kind &kind : kinds) {
        for (const FootageCase &operation : footageOperations()) {
            SCOPED_TRACE(std::string(kind.label) + " × " + operation.operation);
            const QString folder = makeTempDir(QStringLiteral("footage"));
            const QString scratch = makeTempDir(QStringLiteral("footage-scratch"));
            const QString path = folder + QStringLiteral("/clip.fifo.mov");
            ASSERT_TRUE(kind.make(path));

            std::packaged_task<QString()> task([&] { return footageOutcome(operation.run, path, scratch); });
            std::future<QString> outcome = task.get_future();
            std::thread worker(std::move(task));
            const bool ended = outcome.wait_for(kFootageDeadline) == std::future_status::ready;
            if (!ended) {
                // Held in open(2) or read(2) of the FIFO: a writer that comes
                // and goes lets it go, so the test itself never hangs.
                const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    ::close(writer);
            }
            worker.join();
            EXPECT_TRUE(ended) << "held by what it reads";
            const QString answer = outcome.get();
            if (kind.isMovie) {
                EXPECT_EQ(answer, QStringLiteral("ok"));
            } else {
                EXPECT_TRUE(answer.startsWith(QLatin1String("refused: "))) << answer.toStdString();
                if (answer != QLatin1String("refused: no facts")) {
                    EXPECT_TRUE(answer.contains(QLatin1String("is not a regular file"))) << answer.toStdString();
                }
            }
            EXPECT_EQ(footageSnapshot(QFileInfo(elsewhere).path()), before);
            const QStringList left = QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_TRUE(left.isEmpty() || (kind.isMovie && left == QStringList{QStringLiteral("copy.mov")}))
                << left.join(QLatin1Char(' ')).toStdString();
        }
    }
}

} // namespace
