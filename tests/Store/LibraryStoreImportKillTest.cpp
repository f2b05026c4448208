// A batch import killed with SIGKILL at several points, as a user's
// machine would (a crash, a forced quit): the next open of the library must
// leave no file without its row, no partial copy and no clip without its
// file, its import defaults and its place in the tagging queue.
//
// The import runs in a child process (a DISABLED_ test of this binary); it
// prints a line as each file starts, and the parent kills it after a given
// number of starts, so the kill lands while up to three files are being
// hashed, copied, described, thumbnailed or inserted.
#include "AI/AITagger.h"
#include "Harness/TestEnvironment.h"
#include "Store/LibraryStoreFixture.h"

#include "Media/LeftoverFiles.h"
#include "Media/MediaImporter.h"
#include "Models/ClipDefaults.h"
#include "Support/WorkPool.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThreadPool>

#include <cstdio>
#include <signal.h>

using namespace frondel;
using namespace frondel::test;

namespace {

constexpr const char *kImportKillLibraryVar = "FRONDEL_KILL_LIBRARY";
constexpr const char *kSourcesVar = "FRONDEL_KILL_SOURCES";
const QString kDescription = QStringLiteral("From the card");

} // namespace

// The child: imports the sources folder with defaults and tagging, telling
// the parent as each file starts, and waits to be killed.
TEST(LibraryStoreImportKill, DISABLED_ImportUntilKilled)
{
    const QString library = qEnvironmentVariable(kImportKillLibraryVar);
    const QString sources = qEnvironmentVariable(kSourcesVar);
    if (library.isEmpty() || sources.isEmpty())
        GTEST_SKIP() << "run by AKilledImportLeavesNothingBehindAfterTheNextOpen";
    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    LibraryStore store(std::move(options));
    store.open(library);
    store.setFileImport([](const MediaImporter &importer, const QString &path, bool allowDuplicates) {
        std::printf("started %s\n", qPrintable(QFileInfo(path).fileName()));
        std::fflush(stdout);
        return importer.importFile(path, allowDuplicates);
    });
    ClipDefaults defaults;
    defaults.description = kDescription;
    store.importFiles({sources}, defaults, true);
    waitUntil([&] { return !store.isJobRunning(); }, 120000);
    std::printf("finished\n");
    std::fflush(stdout);
    waitUntil([] { return false; }, 120000);
}

TEST(LibraryStoreImportKill, AKilledImportLeavesNothingBehindAfterTheNextOpen)
{
    const QString sources = makeTempDir(QStringLiteral("card"));
    constexpr int kFiles = 8;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(makeClip(sources + QStringLiteral("/C%1.mp4").arg(i, 4, 10, QLatin1Char('0')), 1.0,
                             320 + 16 * i, 240, true));

    // Killed as the 1st, 3rd, 6th and last file start: each time with
    // imports in flight at different steps.
    for (const int killAfter : {1, 3, 6, kFiles}) {
        SCOPED_TRACE(killAfter);
        const QString library = makeTempDir(QStringLiteral("library"));
        Library::openOrCreate(library);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kImportKillLibraryVar), library);
        env.insert(QString::fromLatin1(kSourcesVar), sources);
        // The child's own temporary folders go with ours.
        env.insert(QStringLiteral("TMPDIR"), makeTempDir(QStringLiteral("child-tmp")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=LibraryStoreImportKill.DISABLED_ImportUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray output;
        const bool reached = waitUntil(
            [&] {
                output += child.readAllStandardOutput();
                return output.count("started ") >= killAfter || output.contains("finished")
                    || child.state() == QProcess::NotRunning;
            },
            120000);
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_TRUE(reached && output.count("started ") >= killAfter) << output.toStdString();

        // Reopened as the app would, once the leftovers are old enough.
        ManualScheduler later(QDateTime::currentDateTimeUtc().addSecs(
            std::chrono::seconds(LeftoverFiles::kMinimumAge).count() + 60));
        Scheduler::install(&later);
        {
            LibraryStore::Options options;
            options.embedder = std::make_unique<HashEmbedder>();
            LibraryStore store(std::move(options));
            store.open(library);
            // The resumed tagging jobs are held: the rows are looked at as
            // the import left them.
            store.aiTagger()->setRunner([](AITagger &, const AITagger::Job &, std::function<void()>) {});
            workPool().waitForDone();
            QCoreApplication::processEvents();

            const QList<MediaItem> rows = store.library()->database()->read([](Connection &c) { return MediaItem::fetchAll(c); });
            QStringList named;
            QStringList thumbnails;
            for (const MediaItem &row : rows) {
                named << row.relativePath;
                EXPECT_TRUE(QFileInfo(store.library()->originalsPath() + QLatin1Char('/') + row.relativePath).isFile())
                    << row.filename.toStdString();
                EXPECT_EQ(row.description, kDescription) << row.filename.toStdString();
                EXPECT_EQ(row.aiState, QStringLiteral("queued")) << row.filename.toStdString();
                if (QFileInfo::exists(store.library()->thumbnailPath(row.id)))
                    thumbnails << row.id + QStringLiteral(".jpg");
            }
            named.sort();
            thumbnails.sort();
            // No copy without its row, no partial copy, no stray thumbnail.
            EXPECT_EQ(lines(filesUnder(store.library()->originalsPath())), lines(named));
            EXPECT_EQ(lines(filesUnder(store.library()->thumbnailsPath())), lines(thumbnails));
            EXPECT_LE(rows.size(), killAfter);
            store.close();
        }
        Scheduler::install(nullptr);
    }
}
