// The highlight render cache: render.json, the index rebuild and its
// deletions, the lookup that follows renames, and rendering.
#include "Store/LibraryStoreEditFixture.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TrimFixtures.h"
#include "Library/LibraryPaths.h"
#include "Media/FFmpegHandles.h"
#include "Store/HighlightRender.h"
#include "Support/AppSettings.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace frondel::test {
namespace {

// Exercises the cached movie of a highlight, from its JSON record up to the store that serves it.
// The first test needs no library. The others share a fixture that opens one, inserts clips and
// highlights straight into the database, and either plants render folders by hand or has the store
// render real ones. Tests that plant folders call reloadRenderIndex before they ask the store for
// anything, then compare its sets with the folders left on disk. Whether a render counts as
// current depends on the exportMono preference, so the fixture turns it on before each test, and a
// test that changes it reloads the index afterwards.
TEST(HighlightRender, ReadsBackWhatItWroteAndRefusesIncompleteRecords)
{
    // The numbers show whether the JSON keeps full double precision: written with six digits,
    // 12345.678901234567 would come back as 12345.7. The null hash may return as an empty string,
    // since Qt treats the two as equal.
    const HighlightRender values[] = {
        {0.1, 2.2, QStringLiteral("abc"), true, QStringLiteral("Intro.mov")},
        {1e-9, 12345.678901234567, QString(), false, QStringLiteral("x – highlight.mp4")},
        {1.0 / 3.0, 2.0 / 3.0, QStringLiteral("h"), false, QStringLiteral("a")},
    };
    for (const HighlightRender &value : values) {
        const QByteArray json = value.toJson();
        EXPECT_FALSE(json.contains('\n'));
        // fromJson returns an optional, and an empty optional never equals a value, so a refused
        // record fails here without being dereferenced.
        EXPECT_EQ(HighlightRender::fromJson(json), value) << json.constData();
    }
    const struct
    {
        const char *json;
        // The first case is a complete record with an unknown key, which is ignored. The next
        // three each spoil one thing: filename absent, inSeconds as a string, mono as a number.
        // Types are therefore checked without conversion, and 0 is not taken for false. The last
        // two are an array and text that isn't JSON.
        bool readable;
    } cases[] = {
        {R"({"inSeconds":1,"outSeconds":2,"fileHash":"h","mono":false,"filename":"a.mov","extra":3})", true},
        {R"({"inSeconds":1,"outSeconds":2,"fileHash":"h","mono":false})", false},
        {R"({"inSeconds":"1","outSeconds":2,"fileHash":"h","mono":false,"filename":"a.mov"})", false},
        {R"({"inSeconds":1,"outSeconds":2,"fileHash":"h","mono":0,"filename":"a.mov"})", false},
        {R"([1,2])", false},
        {"not json", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HighlightRender::fromJson(c.json).has_value(), c.readable) << c.json;
}

// Clips and highlights go in through the database, not through the store's own editing calls, so a
// test decides exactly what is recorded and what lies on disk.
class LibraryStoreRendersTest : public LibraryStoreEditFixture
{
protected:
    // Runs once for the whole suite, so the movie is encoded a single time and addMovieClip copies
    // it for each clip that needs an original.
    static void SetUpTestSuite()
    {
        // Assigned before the assertion, so TearDownTestSuite has a string to delete even when
        // making the clip fails.
        s_stereo = new QString(makeTempDir(QStringLiteral("render-fixtures")) + QStringLiteral("/stereo.mp4"));
        ASSERT_TRUE(makePlayerClip(*s_stereo, 3.0, 2, QStringLiteral("160x120")));
    }
    static void TearDownTestSuite() { delete s_stereo; }

    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        // Must come before setExportMono, which reads the preference back through the store. A
        // fatal failure in there keeps the test body from running.
        openLibrary();
        setExportMono(true);
    }
    void TearDown() override
    {
        // The order matters. Jobs still on the pool can post results to this thread, so they
        // finish first, then what they posted is delivered, and then the base fixture takes its
        // things down. Sending the events first would miss those of a job still running.
        workPool().waitForDone();
        QCoreApplication::sendPostedEvents();
        LibraryStoreEditFixture::TearDown();
    }

    // Changes the preference through AppSettings and checks that the store sees it at once. It
    // doesn't refresh the render index; the caller does that.
    void setExportMono(bool on)
    {
        AppSettings::update([on](LibraryPrefs &prefs) { prefs.exportMono = on; });
        ASSERT_EQ(store->prefs().exportMono, on);
    }

    // A clip whose original is the stereo fixture (or nothing), with
    // `channels` recorded.
    MediaItem addMovieClip(const QString &name, std::optional<qint64> channels, bool withFile = true)
    {
        MediaItem clip;
        clip.id = makeRecordId();
        clip.filename = name + QStringLiteral(".MP4");
        // Built from the id, so two clips with the same name never share an original and the copy
        // below never meets an existing file.
        clip.relativePath = QStringLiteral("2024/01/") + clip.id + QStringLiteral(".mp4");
        // Derived from the id too, so clips differ in hash although their files are copies of one
        // movie. A render is matched against this recorded value.
        clip.fileHash = QStringLiteral("hash-") + clip.id;
        clip.fileSize = 5;
        clip.importedAt = QDateTime::fromSecsSinceEpoch(1700000000 + clipCounter++, QTimeZone::utc());
        clip.name = name;
        clip.description = QLatin1String("");
        // Independent of the file: a clip recorded with 1 channel, or with no count, still gets
        // the stereo movie.
        clip.audioChannels = channels;
        clip.durationSeconds = 3.0;
        database()->write([&](Connection &c) { clip.insert(c); });
        if (withFile) {
            const QString path = store->library()->originalsPath() + QLatin1Char('/') + clip.relativePath;
            // QFile::copy doesn't create folders, so the 2024/01 path has to exist first.
            QDir().mkpath(QFileInfo(path).absolutePath());
            EXPECT_TRUE(QFile::copy(*s_stereo, path));
        }
        return clip;
    }

    Highlight addHighlight(const MediaItem &clip, const QString &name, double in, double out)
    {
        Highlight h;
        h.id = makeRecordId();
        h.clipId = clip.id;
        h.name = name;
        h.inSeconds = in;
        h.outSeconds = out;
        h.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
        database()->write([&](Connection &c) { h.insert(c); });
        return h;
    }

    // The folder is named after the highlight's id, so renaming a highlight changes the file
    // inside it and never the folder.
    QString folderOf(const QString &id) const { return store->library()->rendersPath() + QLatin1Char('/') + id; }

    // A cached render written by hand.
    void cache(const QString &id, const HighlightRender &record, bool withMovie = true)
    {
        const QString folder = folderOf(id);
        QDir().mkpath(folder);
        ASSERT_TRUE(record.write(LibraryPaths(store->library()->rootPath()), folder));
        // A record whose filename isn't plain gets no movie, which keeps this helper from writing
        // outside the render folder.
        if (withMovie && record.hasPlainFilename()) {
            ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + record.filename, "movie"));
        }
    }

    QStringList renderEntries() const
    {
        // Hidden and System matter: without them a leftover .DS_Store or a dangling link would
        // stay out of the list and the test would pass with it still there.
        QStringList names = QDir(store->library()->rendersPath())
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    }

    // The callback also comes when a render in the list fails and when there is nothing to render,
    // so waiting for it is enough in both cases. The limit is a generous minute because real
    // movies are encoded.
    void renderAndWait(const QList<HighlightEntry> &entries)
    {
        bool done = false;
        store->renderHighlights(entries, [&done]() { done = true; });
        ASSERT_TRUE(waitUntil([&done]() { return done; }, 60000));
    }

    static QString *s_stereo;
};
QString *LibraryStoreRendersTest::s_stereo = nullptr;

TEST_F(LibraryStoreRendersTest, TheIndexKeepsCurrentRendersAndDeletesEverythingElse)
{
    // Channel counts of two, one and unrecorded. With exportMono on, only the two-channel clip
    // needs a merged render; the other two are current with mono false.
    const MediaItem stereo = addMovieClip(QStringLiteral("Stereo"), 2);
    const MediaItem single = addMovieClip(QStringLiteral("Single"), 1);
    const MediaItem unknown = addMovieClip(QStringLiteral("Unknown"), std::nullopt);
    // Every highlight here spans 0.5 to 1.5, so what sets them apart is the clip and what is
    // planted in the folder.
    const Highlight current = addHighlight(stereo, QStringLiteral("Current"), 0.5, 1.5);
    const Highlight renamed = addHighlight(stereo, QStringLiteral("Renamed later"), 0.5, 1.5);
    const Highlight moved = addHighlight(stereo, QStringLiteral("Moved"), 0.5, 1.5);
    const Highlight otherFile = addHighlight(stereo, QStringLiteral("Other file"), 0.5, 1.5);
    const Highlight wrongSound = addHighlight(stereo, QStringLiteral("Stereo kept"), 0.5, 1.5);
    const Highlight oneChannel = addHighlight(single, QStringLiteral("One"), 0.5, 1.5);
    const Highlight noCount = addHighlight(unknown, QStringLiteral("None"), 0.5, 1.5);
    const Highlight noMovie = addHighlight(stereo, QStringLiteral("No movie"), 0.5, 1.5);
    const Highlight escaping = addHighlight(stereo, QStringLiteral("Escaping"), 0.5, 1.5);
    const Highlight busy = addHighlight(stereo, QStringLiteral("Busy"), 0.5, 1.5);
    const Highlight linked = addHighlight(stereo, QStringLiteral("Linked"), 0.5, 1.5);
    const QString hash = stereo.fileHash;

    cache(current.id, {0.5, 1.5, hash, true, QStringLiteral("Current.mov")});
    // An outdated file name alone doesn't make a render stale. renderURL puts the name right when
    // the movie is asked for.
    cache(renamed.id, {0.5, 1.5, hash, true, QStringLiteral("Old name.mov")});
    // A start off by one millisecond, 0.501 against 0.5, is enough to make it stale.
    cache(moved.id, {0.501, 1.5, hash, true, QStringLiteral("Moved.mov")});
    cache(otherFile.id, {0.5, 1.5, QStringLiteral("older"), true, QStringLiteral("Other.mov")});
    // Stale through its sound alone: range and hash match, but a two-channel clip needs mono true
    // while the preference is on.
    cache(wrongSound.id, {0.5, 1.5, hash, false, QStringLiteral("Stereo kept.mp4")});
    cache(oneChannel.id, {0.5, 1.5, single.fileHash, false, QStringLiteral("One.mp4")});
    cache(noCount.id, {0.5, 1.5, unknown.fileHash, false, QStringLiteral("None.mp4")});
    cache(noMovie.id, {0.5, 1.5, hash, true, QStringLiteral("Missing.mov")}, false);
    // A recorded name that is a path: stale, and what it names is untouched.
    const QString outside = makeTempDir(QStringLiteral("outside")) + QStringLiteral("/keep.mov");
    ASSERT_TRUE(writeFile(outside, "keep"));
    cache(escaping.id, {0.5, 1.5, hash, true, QStringLiteral("../../") + QFileInfo(outside).fileName()}, false);
    // An empty folder without a record, as a render under way might leave it. Its id in the
    // rendering set is what spares it.
    QDir(folderOf(busy.id)).mkpath(QStringLiteral("."));
    // A link named by a highlight pointing outside: removed as a link.
    const QString target = makeTempDir(QStringLiteral("link-target"));
    // The target holds a matching record and its movie, so an index that followed the link would
    // list it as current, and a deletion that followed it would empty the target.
    ASSERT_TRUE(writeFile(target + QStringLiteral("/render.json"),
                          HighlightRender{0.5, 1.5, hash, true, QStringLiteral("x.mov")}.toJson()));
    ASSERT_TRUE(writeFile(target + QStringLiteral("/x.mov"), "x"));
    ASSERT_TRUE(QFile::link(target, folderOf(linked.id)));
    // Strays: a file the file browser leaves, a folder of no highlight, one
    // of a deleted highlight.
    ASSERT_TRUE(writeFile(store->library()->rendersPath() + QStringLiteral("/.DS_Store"), "x"));
    QDir(store->library()->rendersPath()).mkpath(QStringLiteral("not-a-highlight"));
    // This id is never inserted as a highlight, so a complete render still counts as a stray.
    const QString deleted = makeRecordId();
    cache(deleted, {0.5, 1.5, hash, true, QStringLiteral("Deleted.mov")});

    LibraryStoreTestAccess::setRenderingHighlightIDs(*store, {busy.id});
    execute(QStringLiteral("UPDATE highlight SET name = 'Renamed now' WHERE id = '%1'").arg(renamed.id));
    store->reloadRenderIndex();

    QStringList expected{current.id, renamed.id, oneChannel.id, noCount.id};
    expected.sort();
    QStringList listed(store->renderedHighlightIDs().cbegin(), store->renderedHighlightIDs().cend());
    listed.sort();
    EXPECT_EQ(listed, expected);
    QStringList kept = expected;
    // The busy folder stays on disk but isn't listed, so the disk holds one entry more than the
    // index.
    kept << busy.id;
    kept.sort();
    EXPECT_EQ(renderEntries(), kept);
    EXPECT_EQ(readAll(outside), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/x.mov")).isFile());

    // Turning exportMono off makes the stereo clip's mono render stale and
    // keeps the renders of clips that never merge.
    LibraryStoreTestAccess::setRenderingHighlightIDs(*store, {});
    setExportMono(false);
    store->reloadRenderIndex();
    // The current and renamed renders carry mono true for a two-channel clip, which no longer
    // matches, so four listed renders become two.
    expected = {oneChannel.id, noCount.id};
    expected.sort();
    listed = QStringList(store->renderedHighlightIDs().cbegin(), store->renderedHighlightIDs().cend());
    listed.sort();
    EXPECT_EQ(listed, expected);
}

TEST_F(LibraryStoreRendersTest, AFailedReadListsNothingAndDeletesNothingAndNoLibraryEmptiesBothSets)
{
    const MediaItem clip = addMovieClip(QStringLiteral("Clip"), 1);
    const Highlight h = addHighlight(clip, QStringLiteral("H"), 0.5, 1.5);
    cache(h.id, {0.5, 1.5, clip.fileHash, false, QStringLiteral("H.mp4")});
    store->reloadRenderIndex();
    EXPECT_EQ(store->renderedHighlightIDs(), QSet<QString>{h.id});

    // Makes the query for highlights fail. Taken for an empty result, the failure would turn H's
    // folder into a stray and delete it; instead the listing empties and the folder stays.
    execute(QStringLiteral("ALTER TABLE highlight RENAME TO highlightAway"));
    store->reloadRenderIndex();
    EXPECT_EQ(store->renderedHighlightIDs(), QSet<QString>{});
    EXPECT_EQ(renderEntries(), QStringList{h.id});
    execute(QStringLiteral("ALTER TABLE highlightAway RENAME TO highlight"));

    // Puts something in the rendering set, so finding it empty after the close proves that it was
    // cleared.
    LibraryStoreTestAccess::setRenderingHighlightIDs(*store, {QStringLiteral("X")});
    store->close();
    store->reloadRenderIndex();
    EXPECT_TRUE(store->renderedHighlightIDs().isEmpty());
    EXPECT_TRUE(store->renderingHighlightIDs().isEmpty());
}

TEST_F(LibraryStoreRendersTest, RenamedHighlightsAreHandedOutUnderTheirNewName)
{
    const MediaItem clip = addMovieClip(QStringLiteral("Clip"), 2);
    Highlight h = addHighlight(clip, QStringLiteral("Intro"), 0.5, 1.5);
    cache(h.id, {0.5, 1.5, clip.fileHash, true, QStringLiteral("Intro.mov")});
    store->reloadRenderIndex();
    ASSERT_EQ(store->renderURL(h, clip), folderOf(h.id) + QStringLiteral("/Intro.mov"));

    // Changed in memory only; the database row still says Intro. The lookup takes the name from
    // the highlight it is given.
    h.name = QStringLiteral("Opening");
    EXPECT_EQ(store->renderURL(h, clip), folderOf(h.id) + QStringLiteral("/Opening.mov"));
    // The lookup renames the movie and rewrites its record together, so the next read of the
    // folder finds the file under the recorded name.
    EXPECT_EQ(HighlightRender::read(folderOf(h.id))->filename, QStringLiteral("Opening.mov"));
    EXPECT_FALSE(QFileInfo::exists(folderOf(h.id) + QStringLiteral("/Intro.mov")));
    // A name that would be a path stays one file name.
    h.name = QStringLiteral("a/b");
    EXPECT_EQ(store->renderURL(h, clip), folderOf(h.id) + QStringLiteral("/a-b.mov"));

    // Unlisted, or listed with its files gone: nothing.
    const Highlight other = addHighlight(clip, QStringLiteral("Other"), 0.5, 1.5);
    EXPECT_EQ(store->renderURL(other, clip), std::nullopt);
    // The index isn't reloaded, so the id is still listed. The lookup has to notice on disk that
    // the movie is gone.
    QDir(folderOf(h.id)).removeRecursively();
    EXPECT_EQ(store->renderURL(h, clip), std::nullopt);
}

TEST_F(LibraryStoreRendersTest, RendersFollowTheSoundPreferenceAndReportEachFailureOnce)
{
    const MediaItem stereo = addMovieClip(QStringLiteral("Stereo"), 2);
    const MediaItem gone = addMovieClip(QStringLiteral("Gone"), 2, false);
    const Highlight a = addHighlight(stereo, QStringLiteral("Intro"), 0.5, 1.5);
    // Has neither a name nor an original, so its render fails and the error title falls back to
    // the clip's name.
    const Highlight b = addHighlight(gone, QString(), 0.5, 1.5);
    const Highlight c = addHighlight(stereo, QString(), 1.0, 2.0);

    int renderingChanges = 0;
    QObject::connect(store.get(), &LibraryStore::renderingHighlightIDsChanged, store.get(),
                     [&]() { ++renderingChanges; });
    // The failing entry sits between two good ones, which shows that a failure doesn't stop the
    // renders after it.
    renderAndWait({{a, stereo}, {b, gone}, {c, stereo}});
    EXPECT_EQ(store->renderedHighlightIDs(), (QSet<QString>{a.id, c.id}));
    EXPECT_TRUE(store->renderingHighlightIDs().isEmpty());
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Render \u201CGone\u201D"));

    // Mono: the merged movie, its sound one channel; the unnamed highlight
    // is named after its clip.
    const auto record = HighlightRender::read(folderOf(c.id));
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->mono);
    EXPECT_EQ(record->filename, QStringLiteral("Stereo \u2013 highlight.mov"));
    EXPECT_EQ(record->inSeconds, 1.0);
    EXPECT_EQ(record->fileHash, stereo.fileHash);
    const QString movie = folderOf(c.id) + QLatin1Char('/') + record->filename;
    ffmpeg::FormatContext format = ffmpeg::openInput(movie);
    ASSERT_TRUE(format);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            EXPECT_EQ(format->streams[i]->codecpar->ch_layout.nb_channels, 1);
        }
    }
    // Renders the store made itself must pass its own check for being current, or each reload
    // would throw them away.
    store->reloadRenderIndex();
    EXPECT_EQ(store->renderedHighlightIDs(), (QSet<QString>{a.id, c.id}));

    // Asking again for current renders does nothing and publishes nothing.
    renderingChanges = 0;
    store->setPresentedError(std::nullopt);
    renderAndWait({{a, stereo}, {c, stereo}});
    EXPECT_EQ(renderingChanges, 0);
    EXPECT_FALSE(store->presentedError().has_value());

    // Without mono the passthrough keeps the clip's container.
    setExportMono(false);
    store->reloadRenderIndex();
    EXPECT_TRUE(store->renderedHighlightIDs().isEmpty());
    renderAndWait({{a, stereo}});
    EXPECT_EQ(HighlightRender::read(folderOf(a.id))->filename, QStringLiteral("Intro.mp4"));
    EXPECT_FALSE(HighlightRender::read(folderOf(a.id))->mono);
}

TEST_F(LibraryStoreRendersTest, ALibrarySwitchStopsTheRendersNotYetStarted)
{
    const MediaItem stereo = addMovieClip(QStringLiteral("Stereo"), 1);
    const Highlight a = addHighlight(stereo, QStringLiteral("A"), 0.5, 1.5);
    const Highlight b = addHighlight(stereo, QStringLiteral("B"), 1.0, 2.0);
    // Taken before the switch, since library() refers to the second library afterwards.
    const QString first = store->library()->rootPath();
    bool done = false;
    store->renderHighlights({{a, stereo}, {b, stereo}}, [&done]() { done = true; });
    // Both ids are published before the call returns, including the one whose turn hasn't come.
    EXPECT_EQ(store->renderingHighlightIDs(), (QSet<QString>{a.id, b.id}));
    // The first render may already be running here, so the test claims nothing about A's folder,
    // only that B never got one. The callback still arrives after the switch.
    store->open(makeLibrary(QStringLiteral("second")));
    ASSERT_TRUE(waitUntil([&done]() { return done; }, 60000));
    EXPECT_TRUE(store->renderingHighlightIDs().isEmpty());
    EXPECT_TRUE(store->renderedHighlightIDs().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral("/renders/") + b.id));
}

} // namespace
} // namespace frondel::test
