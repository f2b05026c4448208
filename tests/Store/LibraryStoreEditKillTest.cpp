// Trims, splits, exports and highlight renders killed with SIGKILL, as a
// user's machine would (a crash, a forced quit): the next open must show
// every clip either as it was or as edited, never a mix, with its file's
// size and hash matching its row, its highlights inside it, its thumbnail
// drawn, and nothing of ours left behind (no temporary, no `.previous-`
// copy, no journal, no work folder in the system's temporary folder, no
// partial copy in the export folder).
//
// The edit runs in a child process (a DISABLED_ test of this binary). It is
// killed either by itself, at a named step of the edit (the journal's step
// hook raises SIGKILL there), or by the parent a given time after it
// started the edit.
#include "Store/LibraryStoreFixture.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Harness/TrimFixtures.h"
#include "Library/LibraryPaths.h"
#include "Media/ContentHash.h"
#include "Media/EditJournal.h"
#include "Media/LeftoverFiles.h"
#include "Media/LibraryService.h"
#include "Media/MediaImporter.h"
#include "Models/Highlight.h"
#include "Models/HighlightEntry.h"
#include "Support/AppSettings.h"
#include "Support/WorkPool.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <signal.h>

using namespace frondel;
using namespace frondel::test;

namespace {

constexpr const char *kEditKillLibraryVar = "FRONDEL_EDIT_KILL_LIBRARY";
constexpr const char *kOperationVar = "FRONDEL_EDIT_KILL_OPERATION";
constexpr const char *kStepVar = "FRONDEL_EDIT_KILL_STEP";
constexpr const char *kExportVar = "FRONDEL_EDIT_KILL_EXPORT";
constexpr const char *kNthVar = "FRONDEL_EDIT_KILL_NTH";

char g_killStep[64] = {};
// Killed the n-th time the step is passed (the first unless told).
int g_killAtNth = 1;
std::atomic_int g_killStepsPassed{0};

void killAtStep(const char *step)
{
    if (g_killStep[0] && std::strcmp(step, g_killStep) == 0 && ++g_killStepsPassed >= g_killAtNth)
        ::raise(SIGKILL);
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The child: runs one edit of the library's one clip, telling the parent
// when it starts and ends, and waits to be killed.
TEST(LibraryStoreEditKill, DISABLED_EditUntilKilled)
{
    const QString library = qEnvironmentVariable(kEditKillLibraryVar);
    const QString operation = qEnvironmentVariable(kOperationVar);
    if (library.isEmpty() || operation.isEmpty())
        GTEST_SKIP() << "run by AKilledEditLeavesTheClipWholeAfterTheNextOpen";
    qstrncpy(g_killStep, qgetenv(kStepVar).constData(), sizeof g_killStep);
    g_killAtNth = std::max(1, qEnvironmentVariableIntValue(kNthVar));
    EditJournal::setStepHook(&killAtStep);

    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    LibraryStore store(std::move(options));
    store.open(library);
    const MediaItem clip =
        store.library()->database()->read([](Connection &c) { return MediaItem::fetchAll(c).value(0); });
    const QList<HighlightEntry> entries = LibraryService(*store.library()).highlights(clip.id);
    QList<LibraryStore::HighlightSpec> specs;
    for (const HighlightEntry &e : entries)
        specs.append({e.highlight.id,
                      MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(e.highlight.inSeconds),
                                                   MediaTime::fromSeconds(e.highlight.outSeconds)),
                      e.highlight.name});

    bool done = false;
    std::printf("started\n");
    std::fflush(stdout);
    if (operation == QLatin1String("trim"))
        store.trimClip(clip, 1.0, 5.0, specs, [&](bool) { done = true; });
    else if (operation == QLatin1String("split"))
        store.splitClip(clip, 3.0, specs, [&](std::optional<MediaItem>) { done = true; });
    else if (operation == QLatin1String("render"))
        store.renderHighlights(entries, [&]() { done = true; });
    else if (operation == QLatin1String("audio")) {
        AppSettings::update([](LibraryPrefs &prefs) { prefs.preferredAudioTrack = PreferredAudioTrack::Mono; });
        store.applyPreferredAudioTrack();
        waitUntil([&] { return !LibraryStoreTestAccess::isApplyingAudioTrack(store); }, 120000);
        done = true;
    } else
        store.exportItems({clip.id}, qEnvironmentVariable(kExportVar),
                          operation == QLatin1String("export-mix") ? LibraryStore::ExportAudio::Mix
                                                                   : LibraryStore::ExportAudio::Original);
    waitUntil([&] { return operation.startsWith(QLatin1String("export")) ? !store.isJobRunning() : done; }, 120000);
    std::printf("finished\n");
    std::fflush(stdout);
    waitUntil([] { return false; }, 120000);
}

TEST(LibraryStoreEditKill, AKilledEditLeavesTheClipWholeAfterTheNextOpen)
{
    ScopedTempFolder temp; // the child's work folders land here too
    const QString source = makeTempDir(QStringLiteral("edit-source")) + QStringLiteral("/clip.mov");
    ASSERT_TRUE(makePlayerClip(source, 8.0, 2, QStringLiteral("640x360")));
    const QByteArray sourceBytes = readAll(source);

    struct Case
    {
        const char *operation;
        const char *step; // killed by itself at this step, or
        int afterMs;      // by the parent this long after the edit started
        bool edited;      // the clip shows the edit after the open
    };
    const Case cases[] = {
        {"trim", "exported", 0, false},  {"trim", "prepared", 0, false}, {"trim", "committed", 0, true},
        {"trim", "placed", 0, true},     {"trim", "finished", 0, true},  {"split", "exported", 0, false},
        {"split", "prepared", 0, false}, {"split", "committed", 0, true}, {"split", "placed", 0, true},
        {"split", "finished", 0, true},  {"export", "exporting", 0, false}, {"export-mix", "exporting", 0, false},
        {"trim", nullptr, 40, false},    {"split", nullptr, 40, false},  {"split", nullptr, 150, false},
        {"export-mix", nullptr, 60, false}, {"render", nullptr, 30, false}, {"render", nullptr, 120, false},
    };
    for (const Case &c : cases) {
        const bool timed = c.step == nullptr;
        SCOPED_TRACE(std::string(c.operation) + " " + (timed ? std::to_string(c.afterMs) + " ms" : c.step));

        // A library of one clip, stored and described as the import leaves
        // it, with two highlights.
        const QString root = makeTempDir(QStringLiteral("library"));
        const QString exportFolder = makeTempDir(QStringLiteral("export"));
        const QString clipId = makeRecordId();
        {
            const Library library = Library::openOrCreate(root);
            MediaItem clip;
            clip.id = clipId;
            clip.filename = QStringLiteral("clip.mov");
            clip.name = QStringLiteral("Beach");
            clip.relativePath = QStringLiteral("2024/03/") + clip.id + QStringLiteral(".mov");
            clip.importedAt = QDateTime::currentDateTimeUtc();
            const QString path = library.originalsPath() + QLatin1Char('/') + clip.relativePath;
            QDir().mkpath(QFileInfo(path).path());
            ASSERT_TRUE(QFile::copy(source, path));
            clip = LibraryService::described(clip, path, 8.0);
            MediaImporter::generateThumbnail(path, library.thumbnailPath(clip.id), MediaTime::zero(),
                                             LibraryPaths(library.rootPath()));
            library.database()->write([&](Connection &db) {
                clip.insert(db);
                int index = 0;
                for (const auto &[in, out] : {std::pair{0.5, 2.0}, std::pair{2.5, 6.0}}) {
                    Highlight h;
                    h.id = makeRecordId();
                    h.clipId = clip.id;
                    h.name = QStringLiteral("H%1").arg(index);
                    h.inSeconds = in;
                    h.outSeconds = out;
                    h.sortIndex = index++;
                    h.createdAt = QDateTime::currentDateTimeUtc();
                    h.insert(db);
                }
            });
        }
        const QString originalHash = contentHash(source);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kEditKillLibraryVar), root);
        env.insert(QString::fromLatin1(kOperationVar), QString::fromLatin1(c.operation));
        env.insert(QString::fromLatin1(kStepVar), timed ? QString() : QString::fromLatin1(c.step));
        env.insert(QString::fromLatin1(kExportVar), exportFolder);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=LibraryStoreEditKill.DISABLED_EditUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray output;
        ASSERT_TRUE(waitUntil(
            [&] {
                output += child.readAllStandardOutput();
                return output.contains("started") || child.state() == QProcess::NotRunning;
            },
            60000));
        // processId() is 0 once the child has gone, and kill(0) would hit
        // this process's own group.
        const auto killChild = [&]() {
            if (child.state() != QProcess::NotRunning && child.processId() > 0)
                ::kill(pid_t(child.processId()), SIGKILL);
        };
        if (timed) {
            QThread::msleep(c.afterMs);
            killChild();
        } else {
            // Killed by itself at the step; one that never comes fails below.
            waitUntil([&] {
                output += child.readAllStandardOutput();
                return child.state() == QProcess::NotRunning || output.contains("finished");
            }, 60000);
            killChild();
        }
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(30000));
        output += child.readAllStandardOutput();
        if (!timed) {
            EXPECT_FALSE(output.contains("finished")) << "the step was never reached: " << output.toStdString();
        }

        // Reopened as the app would, once the leftovers are old enough.
        ManualScheduler later(QDateTime::currentDateTimeUtc().addSecs(
            std::chrono::seconds(LeftoverFiles::kMinimumAge).count() + 60));
        Scheduler::install(&later);
        {
            LibraryStore::Options options;
            options.embedder = std::make_unique<HashEmbedder>();
            LibraryStore store(std::move(options));
            store.open(root);
            workPool().waitForDone();
            QCoreApplication::processEvents();
            workPool().waitForDone();
            const Library &library = *store.library();

            const QList<MediaItem> rows = library.database()->read([](Connection &db) { return MediaItem::fetchAll(db); });
            const QList<Highlight> highlights =
                library.database()->read([](Connection &db) { return Highlight::fetchAll(db); });
            QStringList named, thumbnails;
            for (const MediaItem &row : rows) {
                SCOPED_TRACE(row.relativePath.toStdString());
                const QString path = library.originalsPath() + QLatin1Char('/') + row.relativePath;
                named << row.relativePath;
                thumbnails << row.id + QStringLiteral(".jpg");
                EXPECT_EQ(QFileInfo(path).size(), row.fileSize);
                EXPECT_EQ(contentHash(path), row.fileHash);
                if (row.fileHash == originalHash) {
                    EXPECT_EQ(readAll(path), sourceBytes); // the footage as it was, whole
                }
            }
            for (const Highlight &h : highlights) {
                const auto clip = std::find_if(rows.begin(), rows.end(), [&](const MediaItem &r) { return r.id == h.clipId; });
                ASSERT_NE(clip, rows.end());
                EXPECT_GE(h.inSeconds, 0.0);
                EXPECT_LT(h.inSeconds, h.outSeconds);
                EXPECT_LE(h.outSeconds, clip->durationSeconds.value_or(0) + 1e-6) << h.name.toStdString();
            }

            // As it was, or as edited, as the step says.
            const MediaItem first = *std::find_if(rows.begin(), rows.end(), [&](const MediaItem &r) { return r.id == clipId; });
            const bool changed = first.fileHash != originalHash;
            if (!timed) {
                EXPECT_EQ(changed, c.edited);
                const bool split = QByteArray(c.operation) == "split";
                EXPECT_EQ(rows.size(), split && c.edited ? 2 : 1);
                if (c.edited) {
                    EXPECT_NEAR(first.durationSeconds.value_or(0), split ? 3.0 : 4.0, 0.05);
                }
            }

            named.sort();
            thumbnails.sort();
            EXPECT_EQ(lines(filesUnder(library.originalsPath())), lines(named));
            EXPECT_EQ(lines(filesUnder(library.thumbnailsPath())), lines(thumbnails));
            for (const QString &entry : entriesOf(root))
                EXPECT_FALSE(entry.startsWith(QLatin1String(".frondel-edit-"))) << entry.toStdString();
            for (const QString &entry : entriesOf(exportFolder))
                EXPECT_FALSE(entry.startsWith(QLatin1Char('.'))) << entry.toStdString();
            for (const QString &entry : temp.entries())
                EXPECT_FALSE(entry.startsWith(QLatin1String("Frondel-")) || entry.startsWith(QLatin1String("frondel-ai-")))
                    << entry.toStdString();
            // A render folder left is a current render.
            for (const QString &entry : entriesOf(library.rendersPath()))
                EXPECT_TRUE(store.renderedHighlightIDs().contains(entry)) << entry.toStdString();
            store.close();
        }
        Scheduler::install(nullptr);
    }
}

TEST(LibraryStoreEditKill, AKilledAudioTrackEditLeavesEveryRowDescribingItsFileAfterTheNextOpen)
{
    ScopedTempFolder temp;
    struct Case
    {
        int killedAt; // the n-th file edited, before its row is written
    };
    const Case cases[] = {{1}, {2}, {3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.killedAt);
        // Three clips stored and described as the import leaves them, each
        // a movie with an enabled stereo and a disabled mono track.
        const QString root = makeTempDir(QStringLiteral("library"));
        QStringList ids;
        {
            const Library library = Library::openOrCreate(root);
            for (int i = 0; i < 3; ++i) {
                MediaItem clip;
                clip.id = makeRecordId();
                clip.filename = QStringLiteral("clip%1.mov").arg(i);
                clip.relativePath = QStringLiteral("2024/03/") + clip.id + QStringLiteral(".mov");
                clip.importedAt = QDateTime::currentDateTimeUtc();
                const QString path = library.originalsPath() + QLatin1Char('/') + clip.relativePath;
                QDir().mkpath(QFileInfo(path).path());
                ASSERT_TRUE(makeMultiTrackMovie(path, {AudioTrackSpec(2, true), AudioTrackSpec(1, false)}));
                clip = LibraryService::described(clip, path, 2.0);
                ASSERT_EQ(clip.audioChannels.value_or(0), 2);
                library.database()->write([&](Connection &db) { clip.insert(db); });
                ids << clip.id;
            }
        }

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kEditKillLibraryVar), root);
        env.insert(QString::fromLatin1(kOperationVar), QStringLiteral("audio"));
        env.insert(QString::fromLatin1(kStepVar), QStringLiteral("audio track edited"));
        env.insert(QString::fromLatin1(kNthVar), QString::number(c.killedAt));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=LibraryStoreEditKill.DISABLED_EditUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray output;
        waitUntil([&] {
            output += child.readAllStandardOutput();
            return child.state() == QProcess::NotRunning || output.contains("finished");
        }, 120000);
        if (child.state() != QProcess::NotRunning && child.processId() > 0)
            ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(30000));
        output += child.readAllStandardOutput();
        EXPECT_FALSE(output.contains("finished")) << "never killed: " << output.toStdString();

        {
            LibraryStore::Options options;
            options.embedder = std::make_unique<HashEmbedder>();
            LibraryStore store(std::move(options));
            store.open(root);
            const Library &library = *store.library();
            const QList<MediaItem> rows = library.database()->read([](Connection &db) { return MediaItem::fetchAll(db); });
            int edited = 0;
            for (const MediaItem &row : rows) {
                SCOPED_TRACE(row.filename.toStdString());
                const QString path = library.originalsPath() + QLatin1Char('/') + row.relativePath;
                const QString flags = audioEnabledFlags(path);
                // The enabled track's channels, as the file now says.
                const int channels = flags == QStringLiteral("2:off 3:on") ? 1 : 2;
                edited += channels == 1 ? 1 : 0;
                EXPECT_EQ(row.audioChannels.value_or(0), channels) << flags.toStdString();
                EXPECT_EQ(QFileInfo(path).size(), row.fileSize);
                EXPECT_EQ(contentHash(path), row.fileHash);
            }
            // Every file before the one in hand when the kill came was
            // edited, that one too, none after it.
            EXPECT_EQ(edited, c.killedAt);
            for (const QString &entry : entriesOf(root))
                EXPECT_FALSE(entry.startsWith(QLatin1String(".frondel-edit-"))) << entry.toStdString();
            store.close();
        }
    }
}
