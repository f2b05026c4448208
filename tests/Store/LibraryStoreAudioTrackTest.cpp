// The preferred audio track applied to a whole library: which originals are
// rewritten, what of their rows is refreshed, one reload, renders dropped,
// and the last of two overlapping runs winning on every clip.
#include "Store/LibraryStoreEditFixture.h"

#include "Harness/MediaFixtures.h"
#include "Library/Library.h"
#include "Media/EditJournal.h"
#include "Media/MediaImporter.h"
#include "Support/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>

using namespace frondel;
using namespace frondel::test;

namespace {

// A close asked for from inside the run: at the `g_audioCloseAfter`-th file
// edited, the pool thread asks the GUI thread to close the library and goes
// on only once the close has begun, so the close meets the run between a
// file's edit and its row's refresh.
std::atomic_int g_audioCloseAfter{0};
std::atomic_int g_audioEdited{0};
LibraryStore *g_audioCloseStore = nullptr;
std::optional<Library> g_audioClosedLibrary;

void closeDuringAudioEdit(const char *step)
{
    if (std::strcmp(step, "audio track edited") != 0 || ++g_audioEdited != g_audioCloseAfter)
        return;
    LibraryStore *store = g_audioCloseStore;
    QMetaObject::invokeMethod(store, [store] { store->close(); }, Qt::QueuedConnection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!g_audioClosedLibrary->isClosing() && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(1);
}

class LibraryStoreAudioTrackTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
        browser = &addBrowser(QStringLiteral("browser"));
        setTrack(PreferredAudioTrack::Stereo);
    }
    void TearDown() override
    {
        // A run that failed midway must not outlive the store's files.
        waitUntil([this] { return !LibraryStoreTestAccess::isApplyingAudioTrack(*store); });
        LibraryStoreTestAccess::waitForAudioTrackWork(*store);
        LibraryStoreEditFixture::TearDown();
    }

    static void setTrack(PreferredAudioTrack track)
    {
        AppSettings::update([track](LibraryPrefs &prefs) { prefs.preferredAudioTrack = track; });
    }

    // A clip row whose original is a movie with a stereo and a mono track,
    // the stereo one enabled unless `monoOn`; `extension` picks the
    // container. `withFile` false leaves the original missing.
    QString addMovieClip(const QString &name, const QString &extension, bool monoOn, bool withFile = true)
    {
        const QString id = addClip(name);
        const QString relative = id + QLatin1Char('.') + extension;
        execute(QStringLiteral("UPDATE mediaItem SET relativePath = '%1', fileHash = 'old', fileSize = 1, "
                               "audioChannels = 9 WHERE id = '%2'")
                    .arg(relative, id));
        if (withFile) {
            EXPECT_TRUE(makeMultiTrackMovie(original(id),
                                            {AudioTrackSpec(2, !monoOn), AudioTrackSpec(1, monoOn)}));
        }
        return id;
    }
    QString original(const QString &id) const
    {
        const QString relative = rows(QStringLiteral("SELECT relativePath FROM mediaItem WHERE id = '%1'").arg(id)).value(0);
        return libraryPath + QStringLiteral("/originals/") + relative;
    }
    QString addHighlight(const QString &clipId)
    {
        const QString id = makeRecordId();
        execute(QStringLiteral("INSERT INTO highlight (id, clipId, inSeconds, outSeconds, createdAt) "
                               "VALUES ('%1', '%2', 0, 1, '2024-01-01 00:00:00.000')")
                    .arg(id, clipId));
        EXPECT_TRUE(writeFile(renderOf(id) + QStringLiteral("/render.json"), "{}"));
        return id;
    }
    QString renderOf(const QString &highlightId) const { return libraryPath + QStringLiteral("/renders/") + highlightId; }

    // "hash|size|channels" where the hash and size say whether they match
    // the file now on disk.
    QString fileFacts(const QString &id) const
    {
        const QStringList row =
            rows(QStringLiteral("SELECT fileHash, fileSize, audioChannels FROM mediaItem WHERE id = '%1'").arg(id))
                .value(0)
                .split(QLatin1Char('|'));
        const QString path = original(id);
        const bool hashMatches = QFileInfo::exists(path) && row.value(0) == MediaImporter::contentHash(path);
        const bool sizeMatches = QFileInfo::exists(path) && row.value(1).toLongLong() == QFileInfo(path).size();
        return QStringLiteral("%1|%2|%3")
            .arg(hashMatches ? QStringLiteral("hash=file") : row.value(0))
            .arg(sizeMatches ? QStringLiteral("size=file") : row.value(1))
            .arg(row.value(2));
    }

    bool waitForRuns()
    {
        return waitUntil([this] { return !LibraryStoreTestAccess::isApplyingAudioTrack(*store); }, 60000);
    }

    FakeBrowser *browser = nullptr;
};

TEST_F(LibraryStoreAudioTrackTest, RewritesOnlyWhatDiffersRefreshesThoseRowsAndReloadsOnce)
{
    const QString toChange = addMovieClip(QStringLiteral("a"), QStringLiteral("mov"), false);
    const QString alreadyMono = addMovieClip(QStringLiteral("b"), QStringLiteral("mov"), true);
    const QString mp4 = addMovieClip(QStringLiteral("c"), QStringLiteral("mp4"), false);
    const QString missing = addMovieClip(QStringLiteral("d"), QStringLiteral("mov"), false, false);
    const QString rendered = addMovieClip(QStringLiteral("e"), QStringLiteral("mov"), false);
    const QString changedHighlight = addHighlight(rendered);
    const QString keptHighlight = addHighlight(alreadyMono);
    settle();
    browser->takeCalls();

    setTrack(PreferredAudioTrack::Mono);
    store->applyPreferredAudioTrack();
    // A name typed while the files are worked on.
    store->setName(QStringLiteral("Typed meanwhile"), *store->entry(toChange));
    browser->takeCalls();
    ASSERT_TRUE(waitForRuns());

    EXPECT_EQ(audioEnabledFlags(original(toChange)), QStringLiteral("2:off 3:on"));
    EXPECT_EQ(audioEnabledFlags(original(alreadyMono)), QStringLiteral("2:off 3:on"));
    EXPECT_EQ(audioEnabledFlags(original(mp4)), QStringLiteral("2:on 3:off"));
    EXPECT_EQ(audioEnabledFlags(original(rendered)), QStringLiteral("2:off 3:on"));

    // Changed files: the row describes the new file; the others keep their
    // stored facts (the 9 channels stand for "not refreshed").
    EXPECT_EQ(fileFacts(toChange), QStringLiteral("hash=file|size=file|1"));
    EXPECT_EQ(fileFacts(rendered), QStringLiteral("hash=file|size=file|1"));
    EXPECT_EQ(fileFacts(alreadyMono), QStringLiteral("old|1|9"));
    EXPECT_EQ(fileFacts(mp4), QStringLiteral("old|1|9"));
    EXPECT_EQ(fileFacts(missing), QStringLiteral("old|1|9"));

    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM mediaItem WHERE id = '%1'").arg(toChange)),
              QStringList{QStringLiteral("Typed meanwhile")});
    EXPECT_EQ(browser->count(QStringLiteral("reload")), 1) << lines(browser->calls());
    EXPECT_FALSE(QFileInfo::exists(renderOf(changedHighlight)));
    EXPECT_TRUE(QFileInfo::exists(renderOf(keptHighlight)));
    EXPECT_FALSE(store->presentedError());
}

TEST_F(LibraryStoreAudioTrackTest, NothingToChangeWritesNothingAndDoesNotReload)
{
    const QString mono = addMovieClip(QStringLiteral("a"), QStringLiteral("mov"), true);
    const QString mp4 = addMovieClip(QStringLiteral("b"), QStringLiteral("mp4"), false);
    addMovieClip(QStringLiteral("c"), QStringLiteral("mov"), false, false);
    settle();
    browser->takeCalls();

    setTrack(PreferredAudioTrack::Mono);
    store->applyPreferredAudioTrack();
    ASSERT_TRUE(waitForRuns());

    EXPECT_EQ(fileFacts(mono), QStringLiteral("old|1|9"));
    EXPECT_EQ(fileFacts(mp4), QStringLiteral("old|1|9"));
    EXPECT_EQ(browser->count(QStringLiteral("reload")), 0) << lines(browser->calls());
    EXPECT_FALSE(store->presentedError());
}

TEST_F(LibraryStoreAudioTrackTest, ALaterCallWinsOnEveryClip)
{
    QStringList ids;
    for (int i = 0; i < 4; ++i)
        ids << addMovieClip(QStringLiteral("clip%1").arg(i), QStringLiteral("mov"), false);
    settle();

    setTrack(PreferredAudioTrack::Mono);
    store->applyPreferredAudioTrack();
    setTrack(PreferredAudioTrack::Stereo);
    store->applyPreferredAudioTrack();
    ASSERT_TRUE(waitForRuns());

    for (const QString &id : std::as_const(ids)) {
        EXPECT_EQ(audioEnabledFlags(original(id)), QStringLiteral("2:on 3:off")) << id.toStdString();
        // Whatever the older run did, the row describes the file as it ends.
        const QString facts = fileFacts(id);
        EXPECT_TRUE(facts == QStringLiteral("old|1|9") || facts == QStringLiteral("hash=file|size=file|2"))
            << facts.toStdString();
    }
}

TEST_F(LibraryStoreAudioTrackTest, ARunStopsWhenAnotherLibraryOpens)
{
    QStringList ids;
    for (int i = 0; i < 4; ++i)
        ids << addMovieClip(QStringLiteral("clip%1").arg(i), QStringLiteral("mov"), false);
    settle();

    setTrack(PreferredAudioTrack::Mono);
    store->applyPreferredAudioTrack();
    const QString first = libraryPath;
    store->open(makeLibrary(QStringLiteral("other")));
    ASSERT_TRUE(waitForRuns());

    // At most the file already being edited when the library changed.
    int changed = 0;
    for (const QString &id : std::as_const(ids)) {
        if (audioEnabledFlags(first + QStringLiteral("/originals/") + id + QStringLiteral(".mov"))
            == QStringLiteral("2:off 3:on"))
            ++changed;
    }
    EXPECT_LE(changed, 1);
}

TEST_F(LibraryStoreAudioTrackTest, WithoutALibraryNothingRuns)
{
    store->close();
    store->applyPreferredAudioTrack();
    EXPECT_FALSE(LibraryStoreTestAccess::isApplyingAudioTrack(*store));
}

} // namespace

TEST_F(LibraryStoreAudioTrackTest, ACloseDuringTheRunLeavesEveryRowDescribingItsFile)
{
    // 0 closes right after the run starts (its first file already handed
    // to a thread); n closes once the n-th file is edited and before its
    // row is refreshed.
    for (const int closeAfter : {0, 1, 2, 4}) {
        SCOPED_TRACE(closeAfter);
        // A library of its own for each moment: the run goes over every clip.
        libraryPath = makeLibrary();
        store->open(libraryPath);
        QStringList ids;
        for (int i = 0; i < 4; ++i)
            ids << addMovieClip(QStringLiteral("clip%1").arg(i), QStringLiteral("mov"), false);
        settle();

        g_audioCloseAfter = closeAfter;
        g_audioEdited = 0;
        g_audioCloseStore = store.get();
        g_audioClosedLibrary.emplace(*store->library());
        EditJournal::setStepHook(&closeDuringAudioEdit);
        const auto unhook = qScopeGuard([] {
            EditJournal::setStepHook(nullptr);
            g_audioClosedLibrary.reset();
        });

        setTrack(PreferredAudioTrack::Mono);
        store->applyPreferredAudioTrack();
        if (closeAfter == 0)
            store->close();
        ASSERT_TRUE(waitUntil([this] { return !store->library(); }, 60000));
        ASSERT_TRUE(waitForRuns());
        LibraryStoreTestAccess::waitForAudioTrackWork(*store);

        store->open(libraryPath);
        ASSERT_TRUE(store->library());
        int edited = 0;
        for (const QString &id : std::as_const(ids)) {
            const QString flags = audioEnabledFlags(original(id));
            const QString facts = fileFacts(id);
            if (flags == QStringLiteral("2:off 3:on")) {
                ++edited;
                EXPECT_EQ(facts, QStringLiteral("hash=file|size=file|1")) << id.toStdString();
            } else {
                EXPECT_EQ(flags, QStringLiteral("2:on 3:off")) << id.toStdString();
                EXPECT_EQ(facts, QStringLiteral("old|1|9")) << id.toStdString();
            }
        }
        // The file in hand when the close came is finished, row and all;
        // no further file is begun.
        EXPECT_EQ(edited, std::max(closeAfter, 1));
        setTrack(PreferredAudioTrack::Stereo);
    }
}
