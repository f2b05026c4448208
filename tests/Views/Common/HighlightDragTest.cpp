// Dragging a highlight out and the export panel: what the drag's data
// hands to a target, and what the folder panel asks and starts.
#include "Views/Common/HighlightDrag.h"

#include "Harness/AppTestFixture.h"
#include "Harness/MediaFixtures.h"
#include "Library/LibraryPaths.h"
#include "Store/HighlightRender.h"
#include "Views/App/ExportPanel.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace frondel::test {
namespace {

// Each test gets a fresh library from the base fixture, while the one short movie is made once for
// the suite and copied in wherever a clip needs a real file. Tests add their own clips through
// addEntry.
class HighlightDragTest : public AppFixture
{
protected:
    static void SetUpTestSuite()
    {
        // The movie is 2 seconds long, so the 0.5 to 1.5 second highlight that addEntry makes lies
        // well inside it.
        s_movie = new QString(makeTempDir(QStringLiteral("drag-fixtures")) + QStringLiteral("/clip.mp4"));
        ASSERT_TRUE(makePlayerClip(*s_movie, 2.0, 1, QStringLiteral("160x120")));
    }
    static void TearDownTestSuite() { delete s_movie; }

    void SetUp() override
    {
        AppFixture::SetUp();
        store->open(makeLibrary());
    }
    void TearDown() override
    {
        // Background work has to finish and its results have to be delivered while the store still
        // exists, so both steps come before the base fixture takes things down.
        workPool().waitForDone();
        settle();
        AppFixture::TearDown();
    }

    // A clip (the fixture movie, or no file) with one highlight.
    HighlightEntry addEntry(const QString &name, bool withFile = true, std::optional<qint64> channels = 1)
    {
        // The entry is built in memory, written to the database and returned, so a test can use
        // its ids and hash without reading the store. Passing false for withFile leaves a row
        // whose original is absent, which is how a failing render is set up.
        HighlightEntry entry;
        MediaItem &clip = entry.clip;
        clip.id = makeRecordId();
        clip.filename = QStringLiteral("A.MOV");
        clip.relativePath = QStringLiteral("2024/01/") + clip.id + QStringLiteral(".mov");
        clip.fileHash = QStringLiteral("hash-") + clip.id;
        clip.fileSize = 1;
        // The counter goes up before it is added, so the first clip is imported at 1700000001 and
        // each later one a second after it. No two clips of a test share an import time.
        clip.importedAt = QDateTime::fromSecsSinceEpoch(1700000000 + ++m_clipCounter, QTimeZone::utc());
        clip.name = QStringLiteral("Clip");
        clip.description = QLatin1String("");
        clip.audioChannels = channels;
        Highlight &h = entry.highlight;
        h.id = makeRecordId();
        h.clipId = clip.id;
        h.name = name;
        h.inSeconds = 0.5;
        h.outSeconds = 1.5;
        h.createdAt = clip.importedAt;
        // Both rows go in with one write, the clip first because the highlight's clipId refers to
        // it.
        store->library()->database()->write([&](Connection &c) {
            clip.insert(c);
            h.insert(c);
        });
        if (withFile) {
            // QFile::copy does not create folders, so the dated folder of the relative path has to
            // exist first.
            QDir().mkpath(QFileInfo(originalPath(clip)).absolutePath());
            EXPECT_TRUE(QFile::copy(*s_movie, originalPath(clip)));
        }
        return entry;
    }

    static QString *s_movie;
    int m_clipCounter = 0;
};
QString *HighlightDragTest::s_movie = nullptr;

TEST_F(HighlightDragTest, ACurrentRenderGoesAtOnceAndAnEmptyListCarriesNothing)
{
    // No entries must give a data object that offers no format at all, rather than an empty list
    // of URLs.
    std::unique_ptr<QMimeData> empty(HighlightDrag::mimeData({}, *store));
    EXPECT_TRUE(empty->formats().isEmpty());

    const HighlightEntry intro = addEntry(QStringLiteral("Intro"));
    const HighlightEntry second = addEntry(QStringLiteral("Second"));
    const QString folder = store->library()->rendersPath() + QLatin1Char('/') + intro.highlight.id;
    QDir().mkpath(folder);
    // The record repeats the highlight's in and out points, the clip's hash and its name, so the
    // render counts as current. Change one of these here and the test would no longer be about a
    // render that is ready.
    const HighlightRender record{0.5, 1.5, intro.clip.fileHash, false, QStringLiteral("Intro.mov")};
    ASSERT_TRUE(record.write(LibraryPaths(store->library()->rootPath()), folder));
    // The content is not a movie on purpose: if the file were rendered again, the bytes read back
    // at the end would no longer be "cached".
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/Intro.mov"), "cached"));
    // The record and file were written behind the store's back, so the index has to be read again
    // before the drag can find them.
    store->reloadRenderIndex();

    int renders = 0;
    QObject::connect(store.get(), &LibraryStore::renderingHighlightIDsChanged, store.get(), [&]() { ++renders; });
    std::unique_ptr<QMimeData> data(HighlightDrag::mimeData({intro, second}, *store));
    // Only the first highlight has a render, and the data carries that one URL. The second is left
    // out instead of making the drag wait for it, which the unchanged signal count confirms.
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(folder + QStringLiteral("/Intro.mov"))});
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(readAll(folder + QStringLiteral("/Intro.mov")), QByteArray("cached"));
}

TEST_F(HighlightDragTest, WithoutARenderTheFileIsMadeOnceWhenAskedAndEveryRequestGetsIt)
{
    const HighlightEntry entry = addEntry(QStringLiteral("Intro"));
    int renders = 0;
    QObject::connect(store.get(), &LibraryStore::renderingHighlightIDsChanged, store.get(), [&]() {
        // The signal tells of any change to the set, including an id leaving it, so only changes
        // that find this highlight in the set are counted.
        if (store->renderingHighlightIDs().contains(entry.highlight.id))
            ++renders;
    });
    // Two separate data objects for the same highlight stand for two drags. Creating them
    // announces the URI list format but starts no render; only asking for the URLs does.
    std::unique_ptr<QMimeData> first(HighlightDrag::mimeData({entry}, *store));
    std::unique_ptr<QMimeData> second(HighlightDrag::mimeData({entry}, *store));
    EXPECT_EQ(first->formats(), QStringList{QStringLiteral("text/uri-list")});
    EXPECT_TRUE(store->renderingHighlightIDs().isEmpty()); // the drag starts without waiting

    // The second drop asks while the first one's render is still running.
    QList<QUrl> secondUrls;
    // The timer can't fire before events are processed, which first happens once the call below is
    // waiting for its render. That puts the second request in the middle of the first.
    QTimer::singleShot(0, store.get(), [&]() { secondUrls = second->urls(); });
    const QList<QUrl> firstUrls = first->urls();
    ASSERT_TRUE(waitUntil([&]() { return !secondUrls.isEmpty(); }, 60000));

    const QString expected = store->library()->rendersPath() + QLatin1Char('/') + entry.highlight.id
        + QStringLiteral("/Intro.mov");
    EXPECT_EQ(firstUrls, QList<QUrl>{QUrl::fromLocalFile(expected)});
    EXPECT_EQ(secondUrls, firstUrls);
    EXPECT_TRUE(QFileInfo(expected).isFile());
    // A URI list ends each line with a carriage return and line feed, so a single file is its
    // encoded URL followed by both.
    EXPECT_EQ(first->data(QStringLiteral("text/uri-list")), QUrl::fromLocalFile(expected).toEncoded() + "\r\n");
    // Two requests and one later read of the raw data still add up to a single render.
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(store->presentedError().has_value());
}

TEST_F(HighlightDragTest, APressStartsTheRenderAndAFailedRenderGivesNoFile)
{
    const HighlightEntry pressed = addEntry(QStringLiteral("Pressed"));
    // The id must be in the rendering set as soon as the call returns, with no events processed in
    // between.
    HighlightDrag::prepare(*store, pressed);
    EXPECT_TRUE(store->renderingHighlightIDs().contains(pressed.highlight.id));
    ASSERT_TRUE(waitUntil([&]() { return store->renderedHighlightIDs().contains(pressed.highlight.id); }, 60000));

    // Without an original there is nothing to render from, so asking for the URLs comes back empty
    // and leaves an error that names the highlight.
    const HighlightEntry broken = addEntry(QStringLiteral("Broken"), false);
    std::unique_ptr<QMimeData> data(HighlightDrag::mimeData({broken}, *store));
    EXPECT_TRUE(data->urls().isEmpty());
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Render \u201CBroken\u201D"));
}

TEST_F(HighlightDragTest, TheExportPanelAsksForAFolderAndTheSoundOnlyForClipsWithChannelsToMerge)
{
    // Positions 0 to 3 follow the order of the panel's items. Anything outside that range, such as
    // 4 or -1, falls back to the original tracks.
    const struct
    {
        int position;
        LibraryStore::ExportAudio audio;
    } positions[] = {
        {0, LibraryStore::ExportAudio::Original}, {1, LibraryStore::ExportAudio::Mix},
        {2, LibraryStore::ExportAudio::Left},     {3, LibraryStore::ExportAudio::Right},
        {4, LibraryStore::ExportAudio::Original}, {-1, LibraryStore::ExportAudio::Original},
    };
    for (const auto &p : positions)
        EXPECT_EQ(ExportPanel::audioAt(p.position), p.audio) << p.position;

    const HighlightEntry mono = addEntry(QStringLiteral("m"), true, 1);
    const HighlightEntry unknown = addEntry(QStringLiteral("u"), true, std::nullopt);
    const HighlightEntry stereo = addEntry(QStringLiteral("s"), true, 2);

    // One channel and an unknown channel count both leave nothing to merge, so the panel has no
    // sound choice even though the mono preference is on.
    const Panels::OpenPanel plain = ExportPanel::panel({{mono.clip, {}}, {unknown.clip, {}}}, true);
    EXPECT_FALSE(plain.choice.has_value());
    EXPECT_FALSE(plain.canChooseFiles);
    EXPECT_TRUE(plain.canChooseDirectories);
    EXPECT_TRUE(plain.canCreateDirectories);
    EXPECT_EQ(plain.prompt, QStringLiteral("Export"));
    EXPECT_EQ(plain.message, QStringLiteral("Choose a folder to copy the selected items into."));
    // One stereo clip among the items is enough to bring up the choice. The preference only sets
    // the item selected first: 1, the merged one, when it is on, and 0 when it is off.
    for (const bool exportMono : {true, false}) {
        const Panels::OpenPanel withSound = ExportPanel::panel({{mono.clip, {}}, {stereo.clip, {}}}, exportMono);
        ASSERT_TRUE(withSound.choice.has_value());
        EXPECT_EQ(withSound.choice->label, QStringLiteral("Audio:"));
        EXPECT_EQ(withSound.choice->items,
                  (QStringList{QStringLiteral("Original tracks"), QStringLiteral("Both mics merged (mono)"),
                               QStringLiteral("Left mic only (mono)"), QStringLiteral("Right mic only (mono)")}));
        EXPECT_EQ(withSound.choice->selected, exportMono ? 1 : 0);
    }

    // Cancelled: nothing starts. Chosen: the export runs into that folder.
    ExportPanel::present(*store, {stereo.clip.id});
    // No answer has been queued at this point, which the panel treats as a cancel.
    EXPECT_FALSE(store->isJobRunning());
    const QString folder = makeTempDir(QStringLiteral("export-panel"));
    // The folder and the sound choice have to be queued before the panel is presented, because it
    // takes its answer during that call.
    panels.answers.push_back({folder});
    panels.choices.push_back(0);
    ExportPanel::present(*store, {stereo.clip.id});
    ASSERT_TRUE(store->importProgress().has_value());
    EXPECT_EQ(store->importProgress()->kind, LibraryStore::ImportProgress::Kind::Exporting);
    // The folder is revealed once the export is done, so waiting for that also means the copied
    // file is in place.
    ASSERT_TRUE(waitUntil([&]() { return desktop.revealed == QStringList{folder}; }, 60000));
    // The exported name joins the clip's name, "Clip", with the extension of its original
    // filename, "A.MOV", keeping the capitals.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Clip.MOV")});
    store->cancelJob();
}

} // namespace
} // namespace frondel::test
