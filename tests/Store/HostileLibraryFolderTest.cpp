// A library folder is outside input, name by name: each place the app keeps
// something in (the database, the settings, a properties file, the guide, an
// edit's journal and its temporaries, a thumbnail, a render's folder and
// render.json, an original and its folder) may hold anything: a link to
// another file of the library, a link out of it, a link to a device, a
// second name of a file outside, a FIFO, a folder, a huge sparse file. Every
// operation that touches the place must end within a bounded time, change no
// byte outside the place, say what it refused where it could not go on, and
// leave a library that still opens.
//
// Each cell (place × kind × operation) runs on its own copy of one library
// the app built itself (created through the store, two clips imported, a
// highlight rendered). The cells run in a child process (a DISABLED_ test of
// this binary), which reports one line per cell; a cell that hangs is killed
// by the parent and reported as hung, and the next cells run in a new child.
#include "Store/LibraryStoreFixture.h"

#include "Harness/FolderFingerprint.h"
#include "Harness/MediaFixtures.h"
#include "Library/LibraryGuide.h"
#include "Media/LeftoverFiles.h"
#include "Media/LibraryService.h"
#include "Models/HighlightEntry.h"
#include "Schema/PropertySchemaDocument.h"
#include "Support/AppError.h"
#include "Support/AppSettings.h"
#include "Support/ThumbnailCache.h"
#include "Support/WorkPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace frondel;
using namespace frondel::test;

namespace hostilefolder {

constexpr const char *kTemplateVar = "FRONDEL_HOSTILE_TEMPLATE";
constexpr const char *kCellsVar = "FRONDEL_HOSTILE_CELLS";
// What one operation of one cell may take, its close and reopen included
// (an export of the huge sparse original copies it whole).
constexpr int kCellLimitMs = 30000;
constexpr qint64 kHugeSize = 1LL << 30;
// A journal and a temporary of an edit that was never finished, by name.
const QString kEditId = QStringLiteral("3F2A9C1E-7B4D-4E5F-8A6B-1C2D3E4F5A6B");

enum class Place {
    Database,
    Settings,
    PropertiesFile,
    Guide,
    Journal,
    JournalTemporary,
    Thumbnail,
    RenderFolder,
    RenderDescription,
    Original,
    OriginalsFolder,
};
enum class Kind { LinkInside, LinkOutside, LinkToDevice, HardLink, Fifo, Folder, HugeSparseFile };
enum class Operation { Open, Trim, Split, Export, AudioEdit, ThumbnailDrawing, Sweep, ImportProperties, Quit };

const char *placeName(Place p)
{
    switch (p) {
    case Place::Database: return "library.db";
    case Place::Settings: return "settings.jsonc";
    case Place::PropertiesFile: return "properties file";
    case Place::Guide: return "guide";
    case Place::Journal: return "journal";
    case Place::JournalTemporary: return "journal temporary";
    case Place::Thumbnail: return "thumbnail";
    case Place::RenderFolder: return "render folder";
    case Place::RenderDescription: return "render.json";
    case Place::Original: return "original";
    case Place::OriginalsFolder: return "originals folder";
    }
    return "?";
}
const char *kindName(Kind k)
{
    switch (k) {
    case Kind::LinkInside: return "link to another file of the library";
    case Kind::LinkOutside: return "link out of the library";
    case Kind::LinkToDevice: return "link to a device";
    case Kind::HardLink: return "second name of a file outside";
    case Kind::Fifo: return "FIFO";
    case Kind::Folder: return "folder";
    case Kind::HugeSparseFile: return "huge sparse file";
    }
    return "?";
}
const char *operationName(Operation o)
{
    switch (o) {
    case Operation::Open: return "open";
    case Operation::Trim: return "trim";
    case Operation::Split: return "split";
    case Operation::Export: return "export";
    case Operation::AudioEdit: return "audio edit";
    case Operation::ThumbnailDrawing: return "thumbnail drawing";
    case Operation::Sweep: return "sweep";
    case Operation::ImportProperties: return "import properties";
    case Operation::Quit: return "quit";
    }
    return "?";
}

struct Cell
{
    Place place;
    Kind kind;
    Operation operation;
};

bool isFolderPlace(Place p) { return p == Place::RenderFolder || p == Place::OriginalsFolder; }

// The table: every place with the operations that touch it, under every
// kind that can stand at its name (a folder has no second name, and is one
// already).
QList<Cell> cells()
{
    const QList<std::pair<Place, QList<Operation>>> touching = {
        {Place::Database, {Operation::Open}},
        {Place::Settings, {Operation::Open, Operation::AudioEdit}},
        {Place::PropertiesFile, {Operation::ImportProperties}},
        {Place::Guide, {Operation::Open}},
        {Place::Journal, {Operation::Open, Operation::Sweep}},
        {Place::JournalTemporary, {Operation::Open, Operation::Sweep}},
        {Place::Thumbnail, {Operation::Trim, Operation::Split, Operation::ThumbnailDrawing, Operation::Sweep,
                            Operation::Quit}},
        {Place::RenderFolder, {Operation::Open, Operation::Trim, Operation::AudioEdit}},
        {Place::RenderDescription, {Operation::Open, Operation::Trim, Operation::AudioEdit}},
        {Place::Original, {Operation::Open, Operation::Trim, Operation::Split, Operation::Export,
                           Operation::AudioEdit, Operation::Quit}},
        {Place::OriginalsFolder, {Operation::Trim, Operation::Split, Operation::Export, Operation::AudioEdit}},
    };
    const Kind kinds[] = {Kind::LinkInside, Kind::LinkOutside, Kind::LinkToDevice, Kind::HardLink,
                          Kind::Fifo,       Kind::Folder,      Kind::HugeSparseFile};
    QList<Cell> all;
    for (const auto &[place, operations] : touching) {
        for (Kind kind : kinds) {
            if (isFolderPlace(place) && (kind == Kind::HardLink || kind == Kind::Folder))
                continue;
            for (Operation operation : operations)
                all.append({place, kind, operation});
        }
    }
    return all;
}

QString cellName(const Cell &c)
{
    return QStringLiteral("%1 as a %2, %3")
        .arg(QLatin1String(placeName(c.place)), QLatin1String(kindName(c.kind)),
             QLatin1String(operationName(c.operation)));
}

// The library a cell works on, as the template left it: clip A (a movie
// with a stereo and an enabled mono track, and a rendered highlight) and
// clip B (a plain clip no operation touches).
struct Layout
{
    QString root;
    MediaItem a;
    MediaItem b;
    QString highlightId;

    QString originalOf(const MediaItem &clip) const { return root + QStringLiteral("/originals/") + clip.relativePath; }
    QString thumbnailOf(const MediaItem &clip) const
    {
        return root + QStringLiteral("/thumbnails/") + clip.id + QStringLiteral(".jpg");
    }
    QString renderFolder() const { return root + QStringLiteral("/renders/") + highlightId; }

    QString pathOf(Place p) const
    {
        switch (p) {
        case Place::Database: return root + QStringLiteral("/library.db");
        case Place::Settings: return root + QStringLiteral("/settings.jsonc");
        case Place::PropertiesFile:
            return root + QStringLiteral("/Schema/") + QLatin1String(PropertySchemaDocument::kFileName);
        case Place::Guide: return root + QLatin1Char('/') + QLatin1String(LibraryGuide::kFileName);
        case Place::Journal: return root + QStringLiteral("/.frondel-edit-") + kEditId;
        case Place::JournalTemporary:
            return QFileInfo(originalOf(a)).path() + QStringLiteral("/.") + QFileInfo(originalOf(a)).fileName()
                + QStringLiteral(".edit-") + kEditId;
        case Place::Thumbnail: return thumbnailOf(a);
        case Place::RenderFolder: return renderFolder();
        case Place::RenderDescription: return renderFolder() + QStringLiteral("/render.json");
        case Place::Original: return originalOf(a);
        case Place::OriginalsFolder: return QFileInfo(originalOf(a)).path();
        }
        return {};
    }
};

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Moves whatever stands at `path` aside (into `outside`), then puts the
// cell's kind there. Returns what a failure message should say, or empty.
QString plant(const Layout &layout, const Cell &cell, const QString &outside)
{
    const QString path = layout.pathOf(cell.place);
    const QByteArray name = QFile::encodeName(path);
    QDir().mkpath(QFileInfo(path).path());
    const QString aside = outside + QStringLiteral("/aside");
    // What the place held, kept outside (a moved-out folder, a second name).
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        if (!QFile::rename(path, aside))
            return QStringLiteral("could not move %1 aside").arg(path);
    }
    switch (cell.kind) {
    case Kind::LinkInside: {
        // Another file or folder of the library that no operation of a
        // cell changes: clip B's original, or the thumbnails folder.
        const QString target = isFolderPlace(cell.place) ? layout.root + QStringLiteral("/thumbnails")
                                                         : layout.originalOf(layout.b);
        return QFile::link(target, path) ? QString() : QStringLiteral("link failed");
    }
    case Kind::LinkOutside: {
        QString target = outside + QStringLiteral("/victim");
        if (QFileInfo::exists(aside))
            target = aside; // the place's own content, moved out and linked back
        else if (!writeFile(target, QByteArray("a person's file outside the library\n").repeated(100)))
            return QStringLiteral("victim not written");
        return QFile::link(target, path) ? QString() : QStringLiteral("link failed");
    }
    case Kind::LinkToDevice:
        return QFile::link(QStringLiteral("/dev/zero"), path) ? QString() : QStringLiteral("link failed");
    case Kind::HardLink: {
        QString target = aside;
        if (!QFileInfo::exists(aside)) {
            target = outside + QStringLiteral("/victim");
            if (!writeFile(target, QByteArray("a person's file outside the library\n").repeated(100)))
                return QStringLiteral("victim not written");
        }
        return ::link(QFile::encodeName(target).constData(), name.constData()) == 0 ? QString()
                                                                                      : QStringLiteral("link failed");
    }
    case Kind::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0 ? QString() : QStringLiteral("mkfifo failed");
    case Kind::Folder:
        return QDir().mkpath(path + QStringLiteral("/inside")) ? QString() : QStringLiteral("mkdir failed");
    case Kind::HugeSparseFile: {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return QStringLiteral("sparse file not made");
        const bool sized = ::ftruncate(fd, kHugeSize) == 0;
        ::close(fd);
        return sized ? QString() : QStringLiteral("sparse file not sized");
    }
    }
    return {};
}

// Collects what the app logged while a cell ran.
QStringList *g_log = nullptr;
QtMessageHandler g_previousHandler = nullptr;
void collectMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_log && type != QtDebugMsg)
        g_log->append(message);
    if (g_previousHandler && type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg)
        g_previousHandler(type, context, message);
}

class HostileLibraryFolderTest : public LibraryStoreFixture
{
protected:
    // The long job has ended and its record's linger is over (the clock
    // is the fixture's manual one).
    void waitForJob()
    {
        waitUntil(
            [this] {
                scheduler.advance(LibraryStore::kJobLinger + std::chrono::milliseconds(1));
                return !store->isJobRunning();
            },
            kCellLimitMs);
    }

    // Everything the pool and the store started has ended.
    bool settle()
    {
        const bool settled = waitUntil(
            [this] {
                return workPool().activeThreadCount() == 0 && !store->isJobRunning()
                    && !LibraryStoreTestAccess::isApplyingAudioTrack(*store);
            },
            kCellLimitMs);
        if (!settled)
            std::fprintf(stderr, "unsettled: pool %d job %d audio %d\n", workPool().activeThreadCount(),
                         int(store->isJobRunning()), int(LibraryStoreTestAccess::isApplyingAudioTrack(*store)));
        return settled;
    }

    Layout layoutOf(const QString &root)
    {
        Layout layout;
        layout.root = root;
        const QList<MediaItem> clips = database()->read([](Connection &c) { return MediaItem::fetchAll(c); });
        for (const MediaItem &clip : clips)
            (clip.filename.startsWith(QLatin1Char('a')) ? layout.a : layout.b) = clip;
        const QList<HighlightEntry> entries = LibraryService(*store->library()).highlights(layout.a.id);
        if (!entries.isEmpty())
            layout.highlightId = entries.first().highlight.id;
        return layout;
    }

    // The library every cell copies: made by the store, as a person would.
    void buildTemplate(const QString &root)
    {
        const QString sources = makeTempDir(QStringLiteral("hostile-sources"));
        const QString a = sources + QStringLiteral("/a-two-tracks.mov");
        const QString b = sources + QStringLiteral("/b-plain.mp4");
        ASSERT_TRUE(makeMultiTrackMovie(a, {AudioTrackSpec(2, false), AudioTrackSpec(1, true)}));
        ASSERT_TRUE(makeClip(b, 1.0, 160, 120, true, 10));
        makeStore();
        store->open(root);
        store->importFiles({a, b});
        waitForJob();
        ASSERT_EQ(database()->read([](Connection &c) { return MediaItem::fetchAll(c).size(); }), 2);
        Layout layout = layoutOf(root);
        ASSERT_FALSE(layout.a.id.isEmpty());
        ASSERT_FALSE(layout.b.id.isEmpty());
        store->saveHighlights(layout.a, {{std::nullopt,
                                          MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(0.2),
                                                                       MediaTime::fromSeconds(0.8)),
                                          QStringLiteral("Moment")}});
        ASSERT_TRUE(waitUntil(
            [&] { return !LibraryService(*store->library()).highlights(layout.a.id).isEmpty(); }, kCellLimitMs));
        bool rendered = false;
        store->renderHighlights(LibraryService(*store->library()).highlights(layout.a.id),
                                [&rendered] { rendered = true; });
        ASSERT_TRUE(waitUntil([&rendered] { return rendered; }, kCellLimitMs));
        ASSERT_TRUE(settle());
        layout = layoutOf(root);
        ASSERT_FALSE(layout.highlightId.isEmpty());
        ASSERT_TRUE(QFileInfo::exists(layout.pathOf(Place::RenderDescription)))
            << (store->presentedError() ? store->presentedError()->message.toStdString() : std::string("no error"))
            << " " << filesUnder(root).join(QLatin1Char(' ')).toStdString();
        // A properties file the person exported, then kept in the library
        // folder (the export itself refuses a folder inside the library).
        const QString schemaFolder = makeTempDir(QStringLiteral("hostile-schema"));
        store->exportPropertySchema(schemaFolder);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(layout.pathOf(Place::PropertiesFile)).path()));
        ASSERT_TRUE(QFile::copy(schemaFolder + QLatin1Char('/') + QLatin1String(PropertySchemaDocument::kFileName),
                                layout.pathOf(Place::PropertiesFile)));
        store->close();
        store.reset();
    }

    // Runs one cell on a fresh copy of the template; returns its problems.
    QStringList runCell(const QString &templateRoot, const Cell &cell, bool *quit)
    {
        QStringList problems;
        const QString folder = makeTempDir(QStringLiteral("hostile-cell"));
        const QString root = folder + QStringLiteral("/Library");
        const QString outside = folder + QStringLiteral("/Outside");
        const QString exported = folder + QStringLiteral("/Exported");
        QDir().mkpath(outside);
        QDir().mkpath(exported);
        if (!run(QStringLiteral("cp"), {QStringLiteral("-a"), templateRoot, root}))
            return {QStringLiteral("the template could not be copied")};

        // The template's ids and names, read without opening it in a store.
        makeStore();
        store->open(root);
        const Layout layout = layoutOf(root);
        store->close();
        store.reset();

        const QString planted = plant(layout, cell, outside);
        if (!planted.isEmpty())
            return {planted};
        const QString place = layout.pathOf(cell.place);
        // What must not change: everything outside the library, and clip B's
        // files (a link inside leads to B's original).
        // A folder of the library moved out and linked back is still the
        // library's: what lies in it is the place's own.
        const bool asideIsThePlace = isFolderPlace(cell.place) && cell.kind == Kind::LinkOutside;
        const auto watched = [&]() {
            QMap<QString, QString> all = folderFingerprint(outside);
            if (asideIsThePlace) {
                for (auto it = all.begin(); it != all.end();)
                    it = it.key().startsWith(QLatin1String("aside")) ? all.erase(it) : std::next(it);
            }
            for (const QString &path : {layout.originalOf(layout.b), layout.thumbnailOf(layout.b)}) {
                const QMap<QString, QString> one = folderFingerprint(QFileInfo(path).path());
                const QString key = QFileInfo(path).fileName();
                all.insert(QStringLiteral("library:") + key, one.value(key));
            }
            return all;
        };
        const QMap<QString, QString> before = watched();

        QStringList log;
        g_log = &log;
        makeStore();
        std::optional<QString> opened;
        try {
            store->open(root);
        } catch (const std::exception &e) {
            opened = describe(e);
        }
        const auto said = [&]() {
            QStringList texts = log;
            if (opened)
                texts << *opened;
            if (store && store->presentedError())
                texts << store->presentedError()->title << store->presentedError()->message;
            if (store) {
                for (const LibraryStore::ImportFailure &failure : store->importFailures())
                    texts << failure.message;
            }
            return texts.join(QLatin1Char('\n'));
        };
        if (cell.place == Place::Database) {
            g_log = nullptr;
            if (!opened)
                problems << QStringLiteral("the open was not refused");
            else if (!opened->contains(place))
                problems << QStringLiteral("the refusal does not name library.db: ") + *opened;
        } else if (opened) {
            problems << QStringLiteral("the open failed: ") + *opened;
        }
        if (!store->library()) {
            g_log = nullptr;
            const QMap<QString, QString> after = watched();
            if (after != before)
                problems << QStringLiteral("changed outside the place: ") + fingerprintChanges(before, after);
            return problems;
        }
        settle();
        const MediaItem a = layout.a;
        switch (cell.operation) {
        case Operation::Open:
            break;
        case Operation::Trim: {
            bool done = false;
            store->trimClip(a, 0.2, 0.8, {}, [&done](bool) { done = true; });
            if (!waitUntil([&done] { return done; }, kCellLimitMs))
                problems << QStringLiteral("the trim never ended");
            break;
        }
        case Operation::Split: {
            bool done = false;
            store->splitClip(a, 0.5, {}, [&done](std::optional<MediaItem>) { done = true; });
            if (!waitUntil([&done] { return done; }, kCellLimitMs))
                problems << QStringLiteral("the split never ended");
            break;
        }
        case Operation::Export:
            store->exportItems({a.id}, exported, LibraryStore::ExportAudio::Original);
            waitForJob();
            break;
        case Operation::AudioEdit:
            // Two choices, each written to settings.jsonc; the last (stereo)
            // edits clip A, whose mono track is the enabled one.
            for (PreferredAudioTrack track : {PreferredAudioTrack::Mono, PreferredAudioTrack::Stereo})
                AppSettings::update([track](LibraryPrefs &prefs) { prefs.preferredAudioTrack = track; });
            store->applyPreferredAudioTrack();
            break;
        case Operation::ThumbnailDrawing:
        case Operation::Quit: {
            int drawn = 0;
            for (const MediaItem &clip : {layout.a, layout.b})
                ThumbnailCache::shared().decode(layout.thumbnailOf(clip), store.get(), [&drawn](QImage) { ++drawn; });
            if (cell.operation == Operation::Quit) {
                bool done = false;
                store->trimClip(a, 0.2, 0.8, {}, [&done](bool) { done = true; });
                // Quit at once: the store goes as at the end of main, and the
                // process must then end (the parent waits for it).
                g_log = nullptr;
                store.reset();
                *quit = true;
                return problems;
            }
            if (!waitUntil([&drawn] { return drawn == 2; }, kCellLimitMs))
                problems << QStringLiteral("a thumbnail was never drawn");
            break;
        }
        case Operation::Sweep: {
            const LeftoverFiles::Report report = LeftoverFiles::sweep(*store->library(), Scheduler::shared().now());
            Q_UNUSED(report);
            break;
        }
        case Operation::ImportProperties:
            (void)store->previewPropertySchemaImport(place);
            break;
        }
        if (!settle())
            problems << QStringLiteral("work on the pool never ended");
        const QString text = said();
        g_log = nullptr;
        store->close();
        store.reset();
        const QMap<QString, QString> after = watched();
        if (after != before)
            problems << QStringLiteral("changed outside the place: ") + fingerprintChanges(before, after);
        // Refused work names what it refused: a trim, split or export of a
        // clip whose original is not a regular file cannot go on.
        const bool mustSay = cell.place == Place::Original
            && (cell.kind == Kind::Fifo || cell.kind == Kind::Folder || cell.kind == Kind::LinkToDevice)
            && (cell.operation == Operation::Trim || cell.operation == Operation::Split
                || cell.operation == Operation::Export);
        if (mustSay && !text.contains(QFileInfo(place).fileName()) && !text.contains(layout.a.name)
            && !text.contains(layout.a.filename))
            problems << QStringLiteral("nothing said what was refused (said: %1)").arg(text.left(300));

        // The library still opens, with both clips.
        makeStore();
        try {
            store->open(root);
            const qint64 clips = database()->read([](Connection &c) {
                return c.scalarInt(QStringLiteral("SELECT count(*) FROM mediaItem")).value_or(0);
            });
            if (clips < 2)
                problems << QStringLiteral("the library reopened with %1 clips").arg(clips);
            if (!settle())
                problems << QStringLiteral("the reopen's work never ended");
            store->close();
        } catch (const std::exception &e) {
            problems << QStringLiteral("the library no longer opens: ") + describe(e);
        }
        store.reset();
        if (problems.isEmpty())
            QDir(folder).removeRecursively();
        return problems;
    }
};

} // namespace hostilefolder

using hostilefolder::HostileLibraryFolderTest;

// The child: runs the cells the parent names, one line per cell.
TEST_F(HostileLibraryFolderTest, DISABLED_RunCells)
{
    using namespace hostilefolder;
    const QString templateRoot = qEnvironmentVariable(kTemplateVar);
    if (templateRoot.isEmpty())
        GTEST_SKIP() << "run by EveryCellEndsInTimeChangesNothingOutsideItsPlaceAndTheLibraryStillOpens";
    g_previousHandler = qInstallMessageHandler(&collectMessage);
    const QList<Cell> all = cells();
    for (const QString &index : qEnvironmentVariable(kCellsVar).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int i = index.toInt();
        std::printf("BEGIN %d\n", i);
        std::fflush(stdout);
        bool quit = false;
        const QStringList problems = runCell(templateRoot, all.at(i), &quit);
        std::printf("END %d %s\n", i,
                    problems.isEmpty() ? "ok" : problems.join(QStringLiteral(" | ")).simplified().toUtf8().constData());
        std::fflush(stdout);
        if (quit)
            return; // the process ends now, whatever still runs
    }
}

TEST_F(HostileLibraryFolderTest, EveryCellEndsInTimeChangesNothingOutsideItsPlaceAndTheLibraryStillOpens)
{
    using namespace hostilefolder;
    const QString templateRoot = makeTempDir(QStringLiteral("hostile-template")) + QStringLiteral("/Library");
    buildTemplate(templateRoot);
    if (HasFatalFailure())
        return;

    const QList<Cell> all = cells();
    QMap<int, QString> failures;
    int next = 0;
    while (next < all.size()) {
        // A quit cell runs alone: its process must end on its own.
        QStringList batch;
        for (int i = next; i < all.size(); ++i) {
            if (all.at(i).operation == Operation::Quit && !batch.isEmpty())
                break;
            batch << QString::number(i);
            if (all.at(i).operation == Operation::Quit)
                break;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kTemplateVar), templateRoot);
        env.insert(QString::fromLatin1(kCellsVar), batch.join(QLatin1Char(',')));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=HostileLibraryFolderTest.DISABLED_RunCells")});
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray output;
        int current = -1;
        int ended = -1;
        QElapsedTimer sinceBegin;
        sinceBegin.start();
        const auto kill = [&child] {
            if (child.state() != QProcess::NotRunning && child.processId() > 0)
                ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished(10000);
        };
        for (;;) {
            child.waitForReadyRead(200);
            output += child.readAllStandardOutput();
            qsizetype newline;
            while ((newline = output.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(output.left(newline));
                output.remove(0, newline + 1);
                if (line.startsWith(QLatin1String("BEGIN "))) {
                    current = line.mid(6).toInt();
                    sinceBegin.restart();
                } else if (line.startsWith(QLatin1String("END "))) {
                    const int space = int(line.indexOf(QLatin1Char(' '), 4));
                    ended = line.mid(4, space - 4).toInt();
                    const QString verdict = line.mid(space + 1);
                    if (verdict != QLatin1String("ok"))
                        failures.insert(ended, verdict);
                }
            }
            if (child.state() == QProcess::NotRunning && child.bytesAvailable() == 0)
                break;
            const bool quitting = current >= 0 && ended == current && all.at(current).operation == Operation::Quit;
            if (sinceBegin.elapsed() > (quitting ? 20000 : kCellLimitMs + 5000)) {
                kill();
                failures.insert(current < 0 ? next : current,
                                quitting ? QStringLiteral("the process never ended after the quit")
                                         : QStringLiteral("hung (killed after %1 s)").arg(kCellLimitMs / 1000 + 5));
                if (ended != current)
                    ended = current;
                break;
            }
        }
        if (ended < current || (current < 0)) {
            // Ended without a verdict: a crash.
            const int at = current < 0 ? next : current;
            failures.insert(at, QStringLiteral("the child ended without a verdict: ")
                                    + QString::fromUtf8(child.readAllStandardError().right(400)).simplified());
            ended = at;
        }
        next = std::max(next + 1, ended + 1);
    }
    QStringList report;
    for (auto it = failures.begin(); it != failures.end(); ++it)
        report << cellName(all.at(it.key())) + QStringLiteral(": ") + it.value();
    EXPECT_TRUE(report.isEmpty()) << "failed cells:\n" << report.join(QLatin1Char('\n')).toStdString();
}
